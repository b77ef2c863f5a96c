/*
 * Owns a growing list of icons, reached by index or by a name that ignores case. Nothing is
 * removed before destruction, so an index stays valid.
 */
#include "gui/custo/C_KVTreesIcon.h"

#include <QImage>

C_KVTreesIcon::C_KVTreesIcon() = default;

C_KVTreesIcon::~C_KVTreesIcon()
{
    qDeleteAll(m_icons);
}

// Cells are added row by row, blank ones too, so a cell's index is the list size before the call +
// row * kSheetColumns + column.
int C_KVTreesIcon::AddSheet(const QPixmap& sheet)
{
    // QImage::copy leaves what lies outside the sheet transparent.
    const QImage image = sheet.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < kSheetRows; ++row)
        for (int column = 0; column < kSheetColumns; ++column)
            AddIco(
                new QIcon(QPixmap::fromImage(image.copy(column * kCellSize, row * kCellSize, kCellSize, kCellSize))));
    return kSheetRows * kSheetColumns;
}

int C_KVTreesIcon::AddIco(QIcon* icon)
{
    m_icons.append(icon);
    return m_icons.size() - 1;
}

int C_KVTreesIcon::AddIco(QIcon* icon, const QString& name)
{
    const int index = AddIco(icon);
    m_names.insert(name.toLower(), index);
    return index;
}

QIcon* C_KVTreesIcon::GetIcon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : nullptr;
}

// Unknown names give -1, which GetIcon turns into null.
int C_KVTreesIcon::GetIcoIdx(const QString& name) const
{
    return m_names.value(name.toLower(), -1);
}

QPixmap* C_KVTreesIcon::NewPixmap(int size)
{
    auto* pixmap = new QPixmap(size, size);
    // A new QPixmap holds undefined pixels until filled.
    pixmap->fill(Qt::transparent);
    return pixmap;
}
