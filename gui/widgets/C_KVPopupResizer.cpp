/*
 * Lays out a popup again at each resize event seen by its event filter. Place() adds the growth
 * since construction to the stored base rectangle of each follower, never to its current geometry,
 * so repeated resizing adds up no rounding errors.
 */
#include "gui/widgets/C_KVPopupResizer.h"

#include <QDialog>
#include <QEvent>
#include <QSizeGrip>

C_KVPopupResizer::C_KVPopupResizer(QDialog* popup)
    : QObject(popup)
    , m_popup(popup)
    , m_base(popup->size())
    , m_grip(new QSizeGrip(popup))
{
    m_grip->setObjectName(QStringLiteral("PopupGrip"));
    popup->setMinimumSize(m_base);
    // Lifts the limit of a popup built at a fixed size, which the grip could not enlarge
    // otherwise.
    popup->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    popup->setSizeGripEnabled(false);
    popup->installEventFilter(this);
    Place();
}

void C_KVPopupResizer::Follow(QWidget* widget, e_Anchor anchor)
{
    m_followers.append({ widget, widget->geometry(), anchor });
    Place();
}

bool C_KVPopupResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && event->type() == QEvent::Resize)
        Place();
    return QObject::eventFilter(watched, event);
}

void C_KVPopupResizer::Place()
{
    // A popup grown from 400 x 300 to 500 x 360 gives 100 and 60; a row of buttons anchored at the
    // bottom centre then moves by 50 and 60.
    const int dx = qMax(0, m_popup->width() - m_base.width());
    const int dy = qMax(0, m_popup->height() - m_base.height());
    for (const s_Follower& follower : qAsConst(m_followers)) {
        // The pointer turns null when its widget is deleted; the entry stays and is passed over.
        if (!follower.widget)
            continue;
        QRect at = follower.base;
        switch (follower.anchor) {
        case KVANCHOR_GROW:
            at.setSize(at.size() + QSize(dx, dy));
            break;
        case KVANCHOR_WIDEN:
            at.setWidth(at.width() + dx);
            break;
        case KVANCHOR_BOTTOM_CENTRE:
            at.translate(dx / 2, dy);
            break;
        case KVANCHOR_RIGHT:
            at.translate(dx, 0);
            break;
        case KVANCHOR_BOTTOM:
            at.translate(0, dy);
            break;
        }
        follower.widget->setGeometry(at);
    }
    const QSize grip = m_grip->sizeHint();
    m_grip->setGeometry(
        m_popup->width() - grip.width(), m_popup->height() - grip.height(), grip.width(), grip.height());
    // Keeps a follower that reaches into the corner, such as a background, from covering the grip.
    m_grip->raise();
}
