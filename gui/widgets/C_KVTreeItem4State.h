// An item of the four-state check trees: a child added below it takes part in the propagation of the
// check states.
#pragma once

#include "gui/widgets/C_KVTreeItem.h"

class C_KVTreeItem4State : public C_KVTreeItem
{
public:
    // A child without check box below an item that has one inherits its checked or unchecked state;
    // any other child updates this item's state (and its parents') inside a tree.
    void addChild(QTreeWidgetItem* child);
};
