// The client's single top-level window: frameless, skinned, dragged by its background. It owns the
// behaviour manager, the panel manager, every panel with its controller, the Help menu and the two
// diagnostic shortcuts, and gives panels their fonts, layout values and modal mode.
#pragma once

#include "gui/shell/I_KVABackupGUI.h"
#include "gui/shell/KVShellTypes.h"
#include "gui/widgets/C_KVFont.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class C_KVBackupBehaviorManager;
class C_KVBackupConfigPanel;
class C_KVBackupMainPanel;
class C_KVBackupPanelBehavior;
class C_KVBackupPanelManager;
class C_KVPanel;
class C_KVRaiseBox;
class QAction;
class QApplication;
class QShortcut;

class C_KVBackupGUI : public QMainWindow, public I_KVABackupGUI
{
    Q_OBJECT
public:
    explicit C_KVBackupGUI(QApplication* app);
    ~C_KVBackupGUI() override;

    bool Init() override;
    bool Run() override;
    bool Shut() override;
    void ShowGUI() override;

    C_KVFont GetFont(e_KVFont role) const;
    void SetGUIModalMode(bool on) { m_modal = on; }
    bool GetGUIModalMode() const { return m_modal; }
    bool IsUnlimited() const;
    void raiseBox(const QString& text);
    void HideGUI(bool force);
    void Exit();
    QString FormatBackupNameWithoutTimestamp(const QString& name) const;
    QString CreateBackupNameWithTimestamp(const QString& name) const;

    C_KVBackupBehaviorManager* GetBehaviorManager() const { return m_behaviorManager; }
    C_KVBackupMainPanel* GetMainPanel() const { return m_mainPanel; }
    QMenuBar* GetMenuBar() const { return m_menuBar; }
    QAction* GetQuitAction() const { return m_quitAction; }
    QMenu* GetDockMenu() const { return m_dockMenu; }
    // The notices posted so far, newest last (each rises in a box of its own while a slot is free).
    QStringList Notices() const { return m_notices; }

    // The texts of the information box (Ctrl+Shift+F5), one per line.
    QStringList InfoLines() const;

    // Set by the behaviour manager when the engine's start result arrives.
    bool m_started = false;
    // The start result was a normal one (0 or 16): Preferences works.
    bool m_ready = false;
    // The backup is paused; the restore tab reads it before a restore.
    bool m_backupPaused = false;

    // Layout values of the customisation, with the built-in ones where it has none.
    int POPUP_BORDER = 2;
    int APP_WIDTH = 760;
    int APP_HEIGHT = 600;
    int KVBACKUP_RIGHT_LEFT_MARGIN = 10;
    int KVBACKUP_HEADER_MARGIN = 10;
    int KVBACKUP_FOOTER_MARGIN = 10;
    int KVBACKUP_HEADER_HEIGHT = 36;
    int KVBACKUP_TABBAR_HEIGHT = 35;
    int KVBACKUP_FOOTER_HEIGHT = 35;
    int KVBACKUP_TABBAR_OFFSET = 10;
    int KVBACKUP_TABBAR_SPACIN = 7;
    int KVBACKUP_TABBAR_BUTTON_WIDTH = 145;
    int KVBACKUP_TABBAR_BUTTON_HEIGHT = 29;
    int KVBACKUP_CENTRAL_RIGHT_PANEL_MARGIN = 5;
    int KVBACKUP_CENTRAL_LEFT_PANEL_MARGIN = 5;
    int KVBACKUP_CENTRAL_RIGHT_PANEL_POS_X = 255;

public slots:
    void InfoReport();
    void CrashReport();
    void About();
    void Help();
    void Quit();
    void Preferences();
    void DockViewApp();
    void aboutToQuit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void InitSizes();
    void CreateMenus();
    // Where the desktop shows no global menu bar, the Help menu's bar goes into the header.
    void PlaceMenuBar();
    void DeleteAllBehaviors();
    void DeleteAllPanels();
    QString BuildStamp() const;
    // The rising notices' class-wide size, skin, speeds, wait and slots, with this window as parent.
    void InitNoticeBox();
    void ShutNoticeBox();

    QApplication* m_app = nullptr;
    QShortcut* m_infoShortcut = nullptr;
    QShortcut* m_supportShortcut = nullptr;
    C_KVBackupBehaviorManager* m_behaviorManager = nullptr;
    C_KVBackupPanelManager* m_panelManager = nullptr;
    C_KVBackupMainPanel* m_mainPanel = nullptr;
    C_KVPanel* m_configPanel = nullptr;
    C_KVPanel* m_restorePanel = nullptr;
    C_KVPanel* m_savePanel = nullptr;
    C_KVPanel* m_installPanel = nullptr;
    C_KVBackupPanelBehavior* m_mainBehavior = nullptr;
    C_KVBackupPanelBehavior* m_configBehavior = nullptr;
    C_KVBackupPanelBehavior* m_restoreBehavior = nullptr;
    C_KVBackupPanelBehavior* m_saveBehavior = nullptr;
    C_KVBackupPanelBehavior* m_installBehavior = nullptr;
    QPointer<QMenu> m_helpMenu;
    QMenu* m_dockMenu = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_preferencesAction = nullptr;
    QAction* m_dockAction = nullptr;
    // In the header it goes with the main panel.
    QPointer<QMenuBar> m_menuBar;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_modal = false;
    QStringList m_notices;
    C_KVRaiseBox* m_raiseBox = nullptr;
};

// The main window; null before its constructor ran.
C_KVBackupGUI* Application();
