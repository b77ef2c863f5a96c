// The Pause/Resume button with its menu of timed choices: it pauses the restore and the backup for
// 1, 3 or 24 hours (or without end), resumes them at once or later, and counts the seconds down.
#pragma once

#include "gui/widgets/C_KVButton.h"

#include <QPointer>

class QAction;
class QMenu;
class QTimer;

class C_KVPauseButton : public C_KVButton
{
    Q_OBJECT
public:
    explicit C_KVPauseButton(QWidget* parent = nullptr);
    C_KVPauseButton(const QString& text, QWidget* parent = nullptr);
    C_KVPauseButton(const QPixmap& pixmap, const QString& text, QWidget* parent = nullptr);
    ~C_KVPauseButton() override;

    void Init();
    // The engine reports transfers paused (true) or running again (false).
    void SetToPause(bool paused);

    // The objects whose Pause()/Resume() slots the choices call; by default the engine's restore and
    // save behaviours. Either may be null.
    void SetTransferTargets(QObject* restore, QObject* save);

    QMenu* Menu() const { return m_menu; }
    QTimer* CountdownTimer() const { return m_countdown; }
    int SecondsLeft() const { return m_secondsLeft; }

signals:
    void ResumeIn(int seconds);

private slots:
    void PauseResumeClicked();
    void PauseResumeMenuTriggered(QAction* entry);
    void CheckPauseResumeTimer();
    void InitTimerTriggered();

private:
    void Transfers(const char* slot);
    void StartCountdown(int seconds);
    void RememberUnlimited(const QString& value);

    QMenu* m_menu = nullptr;
    QAction* m_first = nullptr;
    QAction* m_second = nullptr;
    QAction* m_third = nullptr;
    QAction* m_unlimited = nullptr;
    QTimer* m_countdown = nullptr;
    QTimer* m_startup = nullptr;
    int m_secondsLeft = 0;
    bool m_targetsSet = false;
    QPointer<QObject> m_restore;
    QPointer<QObject> m_save;
};
