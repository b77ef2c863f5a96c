// Shared pieces of the tree tests: the four check images in colours of their own, and clicks on a row's
// check box or expander where a user would click them.
#pragma once

#include "gui/widgets/C_KVTree.h"
#include "gui/widgets/C_KVTreeItem.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <array>

namespace kvtest {

// Unchecked, checked, grayed, semi-checked, told apart by colour on screen.
inline std::array<QColor, 4> StateColours()
{
    return { QColor(255, 240, 160), QColor(0, 160, 0), QColor(150, 150, 150), QColor(0, 0, 200) };
}

inline std::array<QPixmap, 4> StateImages()
{
    std::array<QPixmap, 4> images;
    const auto colours = StateColours();
    for (int i = 0; i < 4; ++i) {
        QImage image(13, 13, QImage::Format_ARGB32);
        image.fill(colours[i]);
        images[i] = QPixmap::fromImage(image);
    }
    return images;
}

// The centre of the state image of a row, in viewport coordinates: the row's rectangle starts where its
// first cell does, after the indentation.
inline QPoint CheckPoint(QTreeWidget& tree, QTreeWidgetItem* item)
{
    const QRect cell = tree.visualItemRect(item);
    return QPoint(cell.left() + 3 + 6, cell.center().y());
}

inline void ClickCheck(QTreeWidget& tree, QTreeWidgetItem* item)
{
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, CheckPoint(tree, item));
}

// The expander sits in the indentation left of the row's first cell.
inline void ClickExpander(QTreeWidget& tree, QTreeWidgetItem* item)
{
    tree.scrollToItem(item);
    const QRect cell = tree.visualItemRect(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(cell.left() - tree.indentation() / 2, cell.center().y()));
}

// The column-0 texts of a row's children, in order.
inline QStringList Names(QTreeWidgetItem* parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(0);
    return names;
}

// The child row showing the name, or null.
template <typename Row = QTreeWidgetItem> Row* Child(QTreeWidgetItem* parent, const QString& name)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return dynamic_cast<Row*>(parent->child(i));
    return nullptr;
}

// The four check images of the shipped skin: unchecked, checked, grayed, semi-checked.
template <typename Centre> std::array<QPixmap, 4> SkinStateImages(const Centre& centre)
{
    const char* files[] = { "Widget/img_tree_unchecked.png", "Widget/img_tree_checked.png",
        "Widget/img_tree_grayed.png", "Widget/img_tree_semi_checked.png" };
    std::array<QPixmap, 4> images;
    for (int i = 0; i < 4; ++i)
        images[i] = centre.GetPixmap(QString::fromLatin1(files[i]));
    return images;
}

inline int State(QTreeWidgetItem* item)
{
    return dynamic_cast<C_KVTreeItem*>(item)->getState();
}

} // namespace kvtest
