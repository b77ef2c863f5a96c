// The panel that fills the main window: a header with the login text, a tab bar, the central area
// the panel manager places the tab panels in, and a footer with the activity text. The activity
// shown before a temporary display (offline, maintenance, paused) is kept to come back to.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/KVShellTypes.h"
#include "gui/widgets/C_KVPanel.h"

#include <QDateTime>
#include <QMutex>

#include <functional>

class C_KVBackupGUI;
class C_KVActivityLabel;
class C_KVBackupHelpPanel;
class C_KVBackupSystray;
class C_KVPauseButton;
class C_KVBackupMainPanelBehavior;
class I_KVBackupWarningDlg;
class C_KVPie;
class QLabel;
class QTimer;
class QPushButton;

class C_KVBackupMainPanel : public C_KVPanel
{
    Q_OBJECT
public:
    C_KVBackupMainPanel();
    ~C_KVBackupMainPanel() override;

    bool Init(C_KVBackupGUI* gui);
    bool Shut() override;
    void LoadPanelConfig() { }

    // 1 accepted, 0 refused, -1 when a log-in dialog is already open.
    int ShowLoginDlg(s_KVLoginInfo* info);
    void HidePie();
    void SetConnected(e_KVNetworkStatus status);
    // 0 idle, 1 offline or paused, 2 restoring, 3 backing up; 1 is never kept to return to.
    void SetAnimState(int state);
    void SetPrevState();
    void SetFooterLabelText(const QString& text);
    void SetFooterSpeedLabelText(const QString& text);
    void SetPrevText();
    void SetHeaderLoginText(const QString& login, const QString& tooltip);
    void SetGUIModalMode(bool on);
    void SetGUItoPause(bool paused);
    void showSystrayBalloon(const QString& title, const QString& text);
    void showWarningSystrayBalloon(const QString& title, const QString& text);
    void ActivateSystray();
    // True when the space does not hold what waits for upload (also when no dialog is due yet).
    bool CheckStatusInsufficientSpace(quint64 quota, quint64 used, quint64 free, quint64 pending, int count);
    // The clock of the warning schedule; tests give their own.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    int WarningInterval() const { return m_warningInterval; }
    C_KVPie* Pie() const { return m_pie; }
    I_KVBackupWarningDlg* WarningDialog() const { return m_warningDlg; }

    // Held around every balloon, taken with tryLock only: a balloon that finds it held is dropped.
    static QMutex m_mutexSystray;

    void SetTabSaveButtonHidden(bool hidden);
    void SetTabRestoreButtonHidden(bool hidden);
    void SetTabConfigButtonHidden(bool hidden);
    void SetTabInstallButtonHidden(bool hidden);
    void SetPauseButtonHidden(bool hidden);
    void SetFooterInfosHidden(bool hidden);
    void SetQuitButtonHidden(bool hidden);
    // Only the tab of the state looks pressed.
    void ActivateTab(int state);

    int AnimState() const { return m_animState; }
    QString FooterText() const;
    QPushButton* TabButton(int state) const;
    QWidget* QuitButton() const;
    QStringList Balloons() const { return m_balloons; }
    // The tray icon, once the window runs.
    C_KVBackupSystray* Tray() const { return m_tray; }
    C_KVPauseButton* PauseButton() const { return m_pause; }
    QWidget* Shade() const { return m_shade; }
    QPushButton* HelpLink() const { return m_helpLink; }
    C_KVBackupHelpPanel* HelpWindow() const { return m_help; }
    // The skin's help page, or the help window in place of the main window when it names none.
    void OpenHelp();
    QWidget* LoginLabel() const;

    C_KVBackupMainPanelBehavior* m_behavior = nullptr;

public slots:
    void UpdateStatus(const s_KVBackupInfo& info);
    void ResumeIn(int seconds);
    void timeout();

private:
    QPushButton* MakeTab(const QString& name, const QString& text, int state);

    C_KVBackupGUI* m_gui = nullptr;
    QLabel* m_login = nullptr;
    C_KVActivityLabel* m_footer = nullptr;
    QLabel* m_speed = nullptr;
    C_KVPauseButton* m_pause = nullptr;
    QPushButton* m_quit = nullptr;
    QPushButton* m_minimize = nullptr;
    QList<QPair<int, QPushButton*>> m_tabs;
    QWidget* m_shade = nullptr;
    QPushButton* m_helpLink = nullptr;
    C_KVBackupHelpPanel* m_help = nullptr;
    C_KVBackupSystray* m_tray = nullptr;
    bool m_loginOpen = false;
    int m_animState = 0;
    int m_prevState = 0;
    QStringList m_balloons;
    QString m_lastBalloon;
    QTimer* m_balloonTimer = nullptr;
    C_KVPie* m_pie = nullptr;
    I_KVBackupWarningDlg* m_warningDlg = nullptr;
    int m_warningInterval = 0;
    QDateTime m_lastWarning;
    std::function<QDateTime()> m_clock;
};
