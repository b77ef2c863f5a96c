/*
 * Changes the tray icon's image by state and by timer tick. Each append adds the list for the next
 * state number, so the order of calls fixes the numbering. SetAnimationState picks a list and
 * shows its first image at once; Animate moves on from there while the timer runs, and changing
 * the state neither starts nor stops the timer.
 */
#include "gui/widgets/C_KVAnimatedSystray.h"

#include "gui/custo/C_KVGUICenter.h"

#include <QIcon>

C_KVAnimatedSystray::C_KVAnimatedSystray()
    : QSystemTrayIcon(nullptr)
{
    // Zero makes the timer fire whenever the event loop is idle, so an interval is wanted before
    // StartAnimation.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &C_KVAnimatedSystray::Animate);
}

void C_KVAnimatedSystray::AppendAnimations(const QList<QPixmap>& frames)
{
    m_animations.append(frames);
}

void C_KVAnimatedSystray::AppendAnimations(const QStringList& files)
{
    const C_KVGUICenter* centre = GetGUICenter();
    QList<QPixmap> frames;
    for (const QString& file : files) {
        if (centre) {
            frames.append(centre->GetPixmap(file));
        } else {
            QPixmap none(1, 1);
            none.fill(Qt::transparent);
            frames.append(none);
        }
    }
    AppendAnimations(frames);
}

bool C_KVAnimatedSystray::Customize(const QString& key)
{
    const C_KVGUICenter* centre = GetGUICenter();
    if (!centre)
        return false;
    const QStringList names = centre->GetStringList(key);
    bool complete = !names.isEmpty();
    for (const QString& name : names) {
        const QStringList files = centre->GetStringList(name);
        complete = complete && !files.isEmpty();
        AppendAnimations(files);
    }
    return complete;
}

void C_KVAnimatedSystray::SetAnimationState(int state)
{
    if (state < 0)
        return;
    m_state = state;
    m_frameIndex = 0;
    // A state without images is still stored, but the earlier icon stays.
    if (state < m_animations.size() && !m_animations.at(state).isEmpty())
        setIcon(QIcon(m_animations.at(state).first()));
}

void C_KVAnimatedSystray::SetTimeInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void C_KVAnimatedSystray::StartAnimation()
{
    if (m_timer.isActive())
        return;
    m_frameIndex = 0;
    m_timer.start();
}

void C_KVAnimatedSystray::StopAnimation()
{
    if (m_timer.isActive())
        m_timer.stop();
}

void C_KVAnimatedSystray::Animate()
{
    if (m_state >= m_animations.size() || m_animations.at(m_state).size() < 2)
        return;
    const QList<QPixmap>& frames = m_animations.at(m_state);
    // Steps before it shows, since SetAnimationState already put image 0 up: three images go 1, 2,
    // 0.
    m_frameIndex = (m_frameIndex + 1) % frames.size();
    setIcon(QIcon(frames.at(m_frameIndex)));
}
