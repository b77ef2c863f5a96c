// Lets a skinned popup of fixed layout be made larger than the size it is built at: a grip in its
// bottom-right corner, and each registered widget following the growth as its anchor says. The
// size the popup is built at stays its smallest.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

class QDialog;
class QSizeGrip;
class QWidget;

class C_KVPopupResizer : public QObject
{
    Q_OBJECT
public:
    enum e_Anchor {
        // Grows with the popup in both directions (backgrounds, trees, tables).
        KVANCHOR_GROW,
        // Grows in width only (texts above a tree).
        KVANCHOR_WIDEN,
        // Follows the bottom edge and stays centred (a row of buttons).
        KVANCHOR_BOTTOM_CENTRE,
        // Follows the right edge (a right-aligned link).
        KVANCHOR_RIGHT,
        // Follows the bottom edge, at its own x (a control below a tree).
        KVANCHOR_BOTTOM,
    };

    // The popup keeps its current size as the smallest and gets a grip; the resizer is its child.
    explicit C_KVPopupResizer(QDialog* popup);

    // The widget's geometry now is the one it has at the smallest size.
    void Follow(QWidget* widget, e_Anchor anchor);

    QSize SmallestSize() const { return m_base; }
    QSizeGrip* Grip() const { return m_grip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct s_Follower {
        QPointer<QWidget> widget;
        QRect base;
        e_Anchor anchor;
    };
    void Place();

    QDialog* m_popup;
    QSize m_base;
    QSizeGrip* m_grip;
    QVector<s_Follower> m_followers;
};
