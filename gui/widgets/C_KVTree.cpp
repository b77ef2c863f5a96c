/*
 * Paints each row as usual, then lays the image of the item's state over it. The image array given
 * to Init is only pointed to, so it must live as long as rows are painted. Without images, or for
 * a state outside the count, the row stays as the base drew it.
 */
#include "gui/widgets/C_KVTree.h"

#include "gui/widgets/C_KVTreeItem.h"

#include <QHeaderView>
#include <QPainter>

C_KVTree::C_KVTree(QWidget* parent)
    : QTreeWidget(parent)
{
}

bool C_KVTree::Init(int count, QPixmap* images)
{
    header()->setSectionsMovable(false);
    m_imageCount = count;
    m_images = images;
    return true;
}

void C_KVTree::SendSignalChecked(C_KVTreeItem* item, int state)
{
    emit isChecked(item, state);
}

int C_KVTree::CellLeft(const QModelIndex& index) const
{
    return visualRect(index.sibling(index.row(), 0)).left();
}

int C_KVTree::FirstSectionEnd() const
{
    return header()->sectionViewportPosition(0) + header()->sectionSize(0);
}

void C_KVTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    const auto* item = dynamic_cast<const C_KVTreeItem*>(itemFromIndex(index.sibling(index.row(), 0)));
    if (!item || !m_images || item->getState() < 0 || item->getState() >= m_imageCount)
        return;
    const QPixmap& image = m_images[item->getState()];
    const int left = CellLeft(index);
    // With the cell at 95 and the section ending at 100, only 5 of the 13 pixels are drawn.
    const int width = qMin(kStateImageSize, FirstSectionEnd() - left);
    if (width <= 0)
        return;
    const QRect row = option.rect;
    // Row 20 to 37, image 13 high: 20 + 8 - 6 + 1 = 23.
    const int top = row.top() + (row.bottom() - row.top()) / 2 - image.height() / 2 + 1;
    painter->drawPixmap(left + 3, top, image, 0, 0, width, kStateImageSize);
}
