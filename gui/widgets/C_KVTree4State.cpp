/*
 * Carries a check through the tree, first down to the children and then up to the ancestors.
 * Parents take the mixed states 2 and 3, or -2 in place of -1, from what their children hold. The
 * upward pass reads the children's stored states, so each item is set before its parent is worked
 * out.
 */
#include "gui/widgets/C_KVTree4State.h"

#include "gui/widgets/C_KVTreeItem4State.h"

#include <QMouseEvent>

C_KVTree4State::C_KVTree4State(QWidget* parent)
    : C_KVTree(parent)
{
}

bool C_KVTree4State::Init(QPixmap* images)
{
    return C_KVTree::Init(4, images);
}

void C_KVTree4State::mousePressEvent(QMouseEvent* event)
{
    // Recorded before the base handles the press, so that a check change raised by it already sees
    // which button was used.
    m_userAction = event->button() != Qt::RightButton;
    C_KVTree::mousePressEvent(event);
}

// States 0 and 2 become 1, states 1 and 3 become 0.
void C_KVTree4State::SendSignalChecked(C_KVTreeItem* item, int state)
{
    auto* item4 = dynamic_cast<C_KVTreeItem4State*>(item);
    if (!m_userAction || !item4)
        return;
    // The remainder keeps the sign of the dividend: the states without check box give -1.
    const int newState = (state + 1) % 2;
    bool allowed = true;
    emit isChecked(item4, newState, allowed);
    if (!allowed)
        return;
    // Holds back painting so that the whole change shows at once.
    setUpdatesEnabled(false);
    item4->setState(newState);
    FixChildState(item4, newState);
    FixParentState(item4, newState);
    setUpdatesEnabled(true);
}

void C_KVTree4State::FixChildState(C_KVTreeItem4State* item, int state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        auto* child = dynamic_cast<C_KVTreeItem4State*>(item->child(i));
        // An item in state -10 keeps it, and nothing below it is visited.
        if (!child || child->getState() == -10)
            continue;
        child->setState(state);
        if (child->childCount() > 0)
            FixChildState(child, state);
    }
}

// Climbs until a parent keeps its state or there is none. If a child of a parent in state 1
// becomes 0, the parent becomes 3, and so does a grandparent in state 1. State 2 returns only to 0
// and state 3 only to 1, so a mixed parent still tells which it was before.
void C_KVTree4State::FixParentState(C_KVTreeItem4State* item, int state)
{
    auto* parent = dynamic_cast<C_KVTreeItem4State*>(item->parent());
    if (!parent)
        return;
    int next = parent->getState();
    switch (parent->getState()) {
    case 0:
        if (state == 1 || state == 2 || state == 3)
            next = 2;
        break;
    case 1:
        if (state == 0 || state == 3)
            next = 3;
        break;
    case 2:
        if (state == 0 && !HasCheckedChild(parent))
            next = 0;
        break;
    case 3:
        if (state == 1 && HasAllCheckedChild(parent))
            next = 1;
        break;
    case -2:
        if ((state == -1 || state == 0) && !HasCheckedChild(parent))
            next = -1;
        break;
    case -1:
        if (state == -2 || state == 1 || state == 2 || state == 3)
            next = -2;
        break;
    default:
        break;
    }
    if (next == parent->getState())
        return;
    parent->setState(next);
    FixParentState(parent, next);
}

// State -2 counts too, as it marks an item that got a checked or mixed child while in state -1.
bool C_KVTree4State::HasCheckedChild(C_KVTreeItem4State* item)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const auto* child = dynamic_cast<const C_KVTreeItem*>(item->child(i));
        if (child && (child->getState() > 0 || child->getState() == -2))
            return true;
    }
    return false;
}

// Only an exact 1 passes: a single child in state 2, 3, -1 or -10 keeps the parent at 3.
bool C_KVTree4State::HasAllCheckedChild(C_KVTreeItem4State* item)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const auto* child = dynamic_cast<const C_KVTreeItem*>(item->child(i));
        if (!child || child->getState() != 1)
            return false;
    }
    return true;
}
