// The base of the check trees: a tree widget whose items carry the trees' own check state, drawn as one
// of the owner's state images over the row's check box.
#pragma once

#include <QPixmap>
#include <QTreeWidget>

class C_KVTreeItem;

class C_KVTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit C_KVTree(QWidget* parent = nullptr);

    // The images stay the caller's and must hold count pixmaps, one per drawn state from 0 on.
    bool Init(int count, QPixmap* images);

    // A click on an item's check box, with the state it had.
    virtual void SendSignalChecked(C_KVTreeItem* item, int state);

    static constexpr int kStateImageSize = 13;

signals:
    void isChecked(C_KVTreeItem* par_item, int old_state);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The left edge of the row's first cell (after the indentation) and where the first section ends.
    int CellLeft(const QModelIndex& index) const;
    int FirstSectionEnd() const;

private:
    int m_imageCount = 0;
    QPixmap* m_images = nullptr;
};
