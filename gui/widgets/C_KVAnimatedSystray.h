// A tray icon with one list of images per state, cycled by a frame timer that its owner starts and
// stops; the application's tray icon fills it from the customisation or from fixed images.
#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

class C_KVAnimatedSystray : public QSystemTrayIcon
{
    Q_OBJECT
public:
    C_KVAnimatedSystray();

    void AppendAnimations(const QList<QPixmap>& frames);
    // Each file through the customisation centre's images; a missing one gives a transparent pixel.
    void AppendAnimations(const QStringList& files);
    // The string list key names one list of files per state, in state order. True when it and every
    // list it names hold something; an empty list is appended all the same, so states keep their numbers.
    bool Customize(const QString& key);
    void SetAnimationState(int state);
    void SetTimeInterval(int milliseconds);
    void StartAnimation();
    void StopAnimation();

    int AnimationCount() const { return m_animations.size(); }
    const QList<QList<QPixmap>>& Animations() const { return m_animations; }
    int TimeInterval() const { return m_timer.interval(); }
    const QList<QPixmap>& Animation(int state) const { return m_animations.at(state); }
    int State() const { return m_state; }
    bool IsAnimating() const { return m_timer.isActive(); }

public slots:
    void Animate();

private:
    QList<QList<QPixmap>> m_animations;
    int m_state = 0;
    int m_frameIndex = 0;
    QTimer m_timer;
};
