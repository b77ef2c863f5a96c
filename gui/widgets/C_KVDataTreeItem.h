// An item of the data trees: a named row (files, folders, vault roots) with its icon index into the
// shared icon cache, its folder flag and, for the primary nodes the tree registers by key, a sort rank.
#pragma once

#include "gui/widgets/C_KVTreeItem4State.h"

#include <QString>

class C_KVDataTreeItem : public C_KVTreeItem4State
{
public:
    C_KVDataTreeItem();

    // Column 0 shows the display name when it is not empty and differs from the name, which is then kept
    // as the real name; otherwise it shows the name.
    void Init(const QString& name, bool folder, int iconIndex, int state, const QString& displayName, int rank);

    void SetFolder(bool folder) { m_folder = folder; }
    bool IsFolder() const { return m_folder; }
    void SetPrimaryNode(bool primary) { m_primary = primary; }
    bool IsPrimaryNode() const { return m_primary; }
    int GetIconIndex() const { return m_iconIndex; }
    int GetRank() const { return m_rank; }
    // The name the row stands for, whatever column 0 shows.
    QString GetRealName() const;

    // Inside a data tree, the child shows the icon of its index first.
    void addChild(QTreeWidgetItem* child);
    // A folder with something checked below it reads bold, as the tree draws it, so that the room its
    // name needs is measured in the font it is shown in.
    QVariant data(int column, int role) const override;

private:
    QString m_storedName;
    bool m_primary = false;
    bool m_folder = false;
    int m_iconIndex = 0;
    int m_rank = 0;
};
