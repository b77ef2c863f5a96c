// The four-state check tree that shows vault content: rows built from data records with their size,
// modification and upload dates in the multi-column form, version rows below files, header sizing and the
// sort order. Its controller fills it; the tree only asks it whether a record is force-checked.
#pragma once

#include "gui/widgets/C_KVDataTree.h"

class C_KVDataInfoTreeBehavior;
class C_KVDataInfoTreeItem;
class C_KVTreesIcon;

class C_KVDataInfoTree : public C_KVDataTree
{
    Q_OBJECT
public:
    explicit C_KVDataInfoTree(QWidget* parent = nullptr);

    // The images (unchecked, checked, grayed, semi-checked), the icon cache and the controller stay the
    // caller's. Returns 0.
    int Init(const QString& rootName, QPixmap* images, C_KVTreesIcon* icons, C_KVDataInfoTreeBehavior* behavior,
        bool uploadedColumn, bool multiColumn);
    bool IsMultiColomn() const { return m_multiColumn; }
    C_KVTreesIcon* GetIconCache() const { return m_iconCache; }
    // Sizes the sections from the tree's width; wideDate gives the date column more room. Then each
    // column gets the room its texts need, the names what the others leave.
    void ResizeHeader(bool wideDate);

    void SetRootName(const QString& name) override;
    // Unchecks a file row and every one of its versions, through the controller.
    void uncheckAllVersion(C_KVDataInfoTreeItem* fileRow);

    void SendSignalChecked(C_KVTreeItem* item, int state) override;
    void FixChildState(C_KVTreeItem4State* item, int state) override;

    static constexpr int kMarkerSize = 10;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void MakeRoomForNames();
    void MakeRoomForNamesLater();

    bool m_fitPending = false;
    bool IsForceChecked(C_KVDataInfoTreeItem* row) const;

    C_KVTreesIcon* m_iconCache = nullptr;
    C_KVDataInfoTreeBehavior* m_behavior = nullptr;
    bool m_uploadedColumn = false;
    bool m_multiColumn = false;
    QPixmap m_versionMarker;
};
