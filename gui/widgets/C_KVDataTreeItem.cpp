/*
 * Holds what a data row adds to a check item, and supplies its icon when it is added to a parent
 * and its bold font when the view asks for it.
 */
#include "gui/widgets/C_KVDataTreeItem.h"

#include "gui/widgets/C_KVDataTree.h"

#include <QFont>
#include <QIcon>
#include <QTreeWidget>

C_KVDataTreeItem::C_KVDataTreeItem() = default;

void C_KVDataTreeItem::Init(
    const QString& name, bool folder, int iconIndex, int state, const QString& displayName, int rank)
{
    C_KVTreeItem::Init(state);
    if (displayName.isEmpty() || displayName == name) {
        setText(0, name);
        // Empty means that column 0 is the real name, so GetRealName() then follows any later
        // change of that text.
        m_storedName.clear();
    } else {
        setText(0, displayName);
        m_storedName = name;
    }
    m_folder = folder;
    m_iconIndex = iconIndex;
    m_rank = rank;
    // Init() clears the mark that AddPrimaryNode() sets, so it has to run before the registration.
    m_primary = false;
}

QString C_KVDataTreeItem::GetRealName() const
{
    return m_storedName.isEmpty() ? text(0) : m_storedName;
}

// The icons are reached through the parent's tree, so a parent not yet in a data tree gives its
// children none; an index outside the cache leaves the icon unset.
void C_KVDataTreeItem::addChild(QTreeWidgetItem* child)
{
    auto* item = dynamic_cast<C_KVDataTreeItem*>(child);
    auto* tree = qobject_cast<C_KVDataTree*>(treeWidget());
    if (item && tree && tree->GetIcons()) {
        const QVector<QIcon*>& icons = *tree->GetIcons();
        const int index = item->GetIconIndex();
        if (index >= 0 && index < icons.size() && icons.at(index))
            item->setIcon(0, *icons.at(index));
    }
    C_KVTreeItem4State::addChild(child);
}

QVariant C_KVDataTreeItem::data(int column, int role) const
{
    if (role != Qt::FontRole || !m_folder || (getState() <= 0 && getState() != -2))
        return C_KVTreeItem4State::data(column, role);
    const QVariant own = C_KVTreeItem4State::data(column, role);
    // Starts from the row's own font, else the tree's, so that only the weight changes.
    QFont font = own.isValid() ? own.value<QFont>() : (treeWidget() ? treeWidget()->font() : QFont());
    font.setWeight(QFont::Bold);
    return font;
}
