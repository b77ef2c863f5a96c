// The panel that fills the main window: a header with the login text and the window's minimise and
// quit images, a tab bar, the central area the panel manager places the tab panels in, and a footer
// with the activity animation and text. The activity shown before a temporary display (offline,
// maintenance, paused) is kept to come back to.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/C_KVBackupTabBarButton.h"
#include "gui/shell/KVShellTypes.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"

#include <QDateTime>
#include <QMutex>

#include <functional>

class C_KVBackupGUI;
class C_KVActivityIcon;
class C_KVActivityLabel;
class C_KVLabel;
class C_KVLink;
class C_KVBackupHelpPanel;
class C_KVBackupSystray;
class C_KVPauseButton;
class C_KVBackupMainPanelBehavior;
class I_KVBackupWarningDlg;
class C_KVPie;
class QLabel;
class QTimer;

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
    // The skin's "Login Welcome" text with $LOGIN and $BACKUP_NAME filled in.
    void SetHeaderLoginText(const QString& login, const QString& backupName);
    void SetGUIModalMode(bool on);
    void SetGUItoPause(bool paused);
    void showSystrayBalloon(const QString& title, const QString& text);
    void showWarningSystrayBalloon(const QString& title, const QString& text);
    void ActivateSystray();
    void ShowGui();

    // Modal information boxes with one "Ok" button.
    void Popup(const QString& text, e_KVMessageBoxIcon icon);
    void LinkPopup(const QString& text, const QString& linkText, const QString& link, e_KVMessageBoxIcon icon);
    // refused: the initial backup could not start (else it was stopped); wait in milliseconds.
    void ShowPeakHoursPopup(bool refused, unsigned long waitMs);
    static QString PeakHoursText(bool refused, unsigned long waitMs);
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

    int AnimState() const;
    QString FooterText() const;
    C_KVBackupTabBarButton* TabButton(int state) const;
    QWidget* QuitButton() const;
    QStringList Balloons() const { return m_balloons; }
    // The tray icon, once the window runs.
    C_KVBackupSystray* Tray() const { return m_tray; }
    C_KVPauseButton* PauseButton() const { return m_pause; }
    C_KVLabel* Shade() const { return m_shade; }
    C_KVLink* HelpLink() const { return m_helpLink; }
    C_KVActivityIcon* ActivityIcon() const { return m_icon; }
    C_KVLabel* MinimizeButton() const { return m_minimize; }
    // Null unless the skin asks for the header's free-space text.
    C_KVLabel* HeaderSpaceLabel() const { return m_space; }
    C_KVPanel* HeaderPanel() const { return m_header; }
    C_KVPanel* TabBarPanel() const { return m_tabBar; }
    C_KVPanel* CentralPanel() const { return m_central; }
    C_KVPanel* FooterPanel() const { return m_footerPanel; }
    QLabel* SpeedLabel() const;
    C_KVBackupHelpPanel* HelpWindow() const { return m_help; }
    // The skin's help page, or the help window in place of the main window when it names none.
    void OpenHelp();
    QWidget* LoginLabel() const;

    C_KVBackupMainPanelBehavior* m_behavior = nullptr;

public slots:
    void UpdateStatus(const s_KVBackupInfo& info);
    void ResumeIn(int seconds);
    void timeout();

private slots:
    void GUIMinimizeClicked();
    void GUIQuitClicked();
    void HelpClick(const QString& link);

private:
    void InitHeader();
    bool InitTabBar(C_KVPanel* bar);
    void ShutTabBar();
    void InitFooter();
    C_KVBackupTabBarButton* MakeTab(C_KVPanel* bar, const QString& name, const QString& text, int state);
    void RunOkBox(C_KVMessageBox& box);
    QString FreeSpaceText(quint64 free, quint64 quota) const;
    void PlaceSpaceLabel();
    void FitLogin();
    void UpdateHeaderSpace(const s_KVBackupInfo& info);

    C_KVBackupGUI* m_gui = nullptr;
    C_KVPanel* m_header = nullptr;
    C_KVPanel* m_tabBar = nullptr;
    C_KVPanel* m_central = nullptr;
    C_KVPanel* m_footerPanel = nullptr;
    C_KVLabel* m_login = nullptr;
    C_KVLabel* m_space = nullptr;
    C_KVActivityLabel* m_footer = nullptr;
    C_KVActivityIcon* m_icon = nullptr;
    C_KVLabel* m_speed = nullptr;
    C_KVPauseButton* m_pause = nullptr;
    C_KVLabel* m_quit = nullptr;
    C_KVLabel* m_minimize = nullptr;
    QList<QPair<int, C_KVBackupTabBarButton*>> m_tabs;
    C_KVLabel* m_shade = nullptr;
    C_KVLink* m_helpLink = nullptr;
    C_KVBackupHelpPanel* m_help = nullptr;
    C_KVBackupSystray* m_tray = nullptr;
    bool m_loginOpen = false;
    QStringList m_balloons;
    QString m_lastBalloon;
    QTimer* m_balloonTimer = nullptr;
    C_KVPie* m_pie = nullptr;
    I_KVBackupWarningDlg* m_warningDlg = nullptr;
    int m_warningInterval = 0;
    QDateTime m_lastWarning;
    std::function<QDateTime()> m_clock;
};
