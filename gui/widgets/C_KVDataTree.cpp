/*
 * Registers tree rows under string keys in two parallel lists, keys and nodes, which must match
 * index for index. AddPrimaryNode() fills them, DeleteNode() takes single entries out together
 * with their rows, clear() empties both, and GetPath() reads them to turn a row into a path.
 * SetRootName() belongs before the first AddPrimaryNode(), which takes top-level row 0 as the
 * root. A header press sorts at once and leaves the indicator ready for the release.
 */
#include "gui/widgets/C_KVDataTree.h"

#include "foundation/KVReport.h"
#include "gui/widgets/C_KVDataTreeItem.h"

#include <QHeaderView>

C_KVDataTree::C_KVDataTree(QWidget* parent)
    : C_KVTree4State(parent)
{
}

bool C_KVDataTree::Init(QPixmap* images, QVector<QIcon*>* icons)
{
    // A failed connection is only reported in the result; the rest of the setup still takes place.
    const bool connected = connect(header(), &QHeaderView::sectionPressed, this, &C_KVDataTree::clickHeaderSort);
    header()->setSortIndicatorShown(true);
    header()->setSectionsClickable(true);
    m_sortColumn = 0;
    m_icons = icons;
    C_KVTree4State::Init(images);
    return connected;
}

void C_KVDataTree::SetRootName(const QString& name)
{
    auto* root = new C_KVDataTreeItem;
    // State -10 is where GetPath() stops, so the root's own name never enters a path.
    root->Init(name, true, 0, -10, QString(), 0);
    addTopLevelItem(root);
}

void C_KVDataTree::AddPrimaryNode(const QString& key, C_KVDataTreeItem* item, const QString& parentKey, bool topLevel)
{
    item->SetPrimaryNode(true);
    const int existing = m_keys.indexOf(key);
    if (existing < 0) {
        m_keys.append(key);
        m_nodes.append(item);
    } else if (m_nodes.at(existing) != item) {
        DeleteNode(m_nodes.at(existing));
        const int again = m_keys.indexOf(key);
        if (again < 0) {
            m_keys.append(key);
            m_nodes.append(item);
        } else {
            m_nodes[again] = item;
        }
    }
    // Looked up only after the replacement above: a parent that went with the old subtree is no
    // longer found, and the item falls back to the root or the top level.
    if (C_KVDataTreeItem* parent = parentKey.isEmpty() ? nullptr : GetPrimaryNode(parentKey)) {
        parent->addChild(item);
        return;
    }
    auto* root = dynamic_cast<C_KVDataTreeItem*>(topLevelItem(0));
    if (topLevel || !root)
        addTopLevelItem(item);
    else
        root->addChild(item);
}

C_KVDataTreeItem* C_KVDataTree::GetPrimaryNode(const QString& key) const
{
    const int index = m_keys.indexOf(key);
    return index < 0 ? nullptr : m_nodes.at(index);
}

void C_KVDataTree::RemovePrimaryNode(const QString& key)
{
    if (C_KVDataTreeItem* node = GetPrimaryNode(key))
        DeleteNode(node);
}

// Walks up from each registered node and drops those that are the node or lie below it. This runs
// before the delete because the walk needs live rows, and backwards so that a removal does not
// shift entries still to be checked.
void C_KVDataTree::DeleteNode(C_KVDataTreeItem* node)
{
    // Nodes registered below it would otherwise be left as dangling registrations.
    for (int i = m_nodes.size() - 1; i >= 0; --i) {
        for (QTreeWidgetItem* up = m_nodes.at(i); up; up = up->parent()) {
            if (up == node) {
                m_nodes.remove(i);
                m_keys.removeAt(i);
                break;
            }
        }
    }
    delete node;
}

QString C_KVDataTree::GetPath(C_KVDataTreeItem* item) const
{
    if (!item || item->getState() == -10)
        return QString();
    const QString above = GetPath(dynamic_cast<C_KVDataTreeItem*>(item->parent()));
    const int index = m_nodes.indexOf(item);
    // A key is added as it stands, without a slash: key "V/", folder "a" and file "b" give
    // "V/a/b".
    if (index >= 0)
        return above + m_keys.at(index);
    if (item->IsFolder())
        return above + item->GetRealName() + QLatin1Char('/');
    return above + item->GetRealName();
}

void C_KVDataTree::clear()
{
    // The registrations go first, since the base call deletes the rows they point to.
    m_keys.clear();
    m_nodes.clear();
    QTreeWidget::clear();
}

void C_KVDataTree::sortItems(int column, Qt::SortOrder order)
{
    QTreeWidget::sortItems(column, order);
}

void C_KVDataTree::sortByColumn(int column)
{
    QTreeWidget::sortByColumn(column, header()->sortIndicatorOrder());
}

void C_KVDataTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* item = dynamic_cast<const C_KVDataTreeItem*>(itemFromIndex(index.sibling(index.row(), 0)));
    // The same test as in C_KVDataTreeItem::data(); change both together, or names are measured in
    // another weight than they are drawn in.
    if (item && item->IsFolder() && (item->getState() > 0 || item->getState() == -2)) {
        QStyleOptionViewItem bold = option;
        bold.font.setWeight(QFont::Bold);
        C_KVTree4State::drawRow(painter, bold, index);
        return;
    }
    C_KVTree4State::drawRow(painter, option, index);
}

void C_KVDataTree::clickHeaderSort(int column)
{
    if (KVReportLevel() > KVREPORT_ERROR)
        KVReport(QStringLiteral("C_KVDataTree::clickHeaderSort()"), KVREPORT_PRIMARY, 1);
    m_sortColumn = column;
    // Reads the indicator afresh on each call. From ascending, the first call gives descending,
    // which sortItems() applies and shows; the second then gives ascending, which the release
    // flips to descending.
    const auto opposite = [this] {
        return header()->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    sortItems(column, opposite());
    // The header flips its indicator itself on release, so it ends up showing the order just applied.
    header()->setSortIndicator(column, opposite());
}
