// The four-state check tree: a click on a check box asks the owner (which may refuse it), then checks or
// unchecks the item with everything below it and updates the states of its parents.
#pragma once

#include "gui/widgets/C_KVTree.h"

class C_KVTreeItem4State;

class C_KVTree4State : public C_KVTree
{
    Q_OBJECT
public:
    explicit C_KVTree4State(QWidget* parent = nullptr);

    bool Init(QPixmap* images);

    void SendSignalChecked(C_KVTreeItem* item, int state) override;
    // Gives the item's children, down the whole subtree, the state; fixed roots (-10) are left alone with
    // everything below them.
    virtual void FixChildState(C_KVTreeItem4State* item, int state);
    // Updates the parents of an item that just took the state, as far up as they change.
    virtual void FixParentState(C_KVTreeItem4State* item, int state);

    static bool HasCheckedChild(C_KVTreeItem4State* item);
    static bool HasAllCheckedChild(C_KVTreeItem4State* item);

signals:
    // Set allowed to false to refuse the change.
    void isChecked(C_KVTreeItem4State* par_item, int new_state, bool& allowed);

protected:
    void mousePressEvent(QMouseEvent* event) override;

    // Only a click that follows a press of another button than the right one changes anything.
    bool m_userAction = false;
};
