#include "gui/widgets/C_KVTreeItem4State.h"

#include "gui/widgets/C_KVTree4State.h"

void C_KVTreeItem4State::addChild(QTreeWidgetItem* child)
{
    auto* item = dynamic_cast<C_KVTreeItem4State*>(child);
    if (!item) {
        QTreeWidgetItem::addChild(child);
        return;
    }
    if (item->getState() >= 0 || getState() >= 0)
        item->MakeCheckable();
    if (item->getState() == -1 && getState() >= 0) {
        item->setState(getState() % 2);
        QTreeWidgetItem::addChild(child);
        return;
    }
    QTreeWidgetItem::addChild(child);
    if (auto* tree = qobject_cast<C_KVTree4State*>(treeWidget()))
        tree->FixParentState(item, item->getState());
}
