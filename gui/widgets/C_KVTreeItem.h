// An item of the check trees: a Qt tree item with a check state of the trees' own (0 unchecked, 1 checked,
// 2 unchecked with something checked below, 3 checked with something unchecked below, -1 and -2 the same
// without a check box, -10 a fixed root). A click on its check box reaches the tree instead of Qt's state.
#pragma once

#include <QObject>
#include <QTreeWidgetItem>

class C_KVTreeItem : public QObject, public QTreeWidgetItem
{
public:
    enum e_KVTreeItemRole : int {
        // The item's own address, for code that only holds a model index.
        KVROLE_ITEM = Qt::UserRole,
        // A new value at every state change, so that the view repaints the row.
        KVROLE_CHANGE = Qt::UserRole + 1,
    };

    C_KVTreeItem();
    // The parent row, not the QObject parent.
    using QTreeWidgetItem::parent;

    // A state of 0 or more gives column 0 a check box.
    void Init(int state);
    void setState(int state);
    int getState() const { return m_state; }

    // A check-state change of an item inside a C_KVTree goes to the tree as a click; Qt's own check state
    // stays as Init made it, since the trees draw theirs.
    void setData(int column, int role, const QVariant& value) override;

    void SetNormal();
    void SetGrayed();

protected:
    // Column 0 gets a check box, without passing for a click.
    void MakeCheckable();

private:
    int m_state = -1;
};
