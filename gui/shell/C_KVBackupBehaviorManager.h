// The interface-side hub between the window and its panels: creates each panel with its controller,
// holds the interface state and hands every change of it to all controllers, and turns the engine's
// start result, notifications, connection status, update progress and share answers into what the
// user sees.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/KVShellTypes.h"

#include <QList>
#include <QObject>
#include <QStringList>

class C_KVBackupGUI;
class I_KVInstallController;
class C_KVBackupPanelBehavior;
class C_KVPanel;
class C_KVBackupMainPanel;

class C_KVBackupBehaviorManager : public QObject
{
    Q_OBJECT
public:
    C_KVBackupBehaviorManager();
    ~C_KVBackupBehaviorManager() override = default;

    void SetMainWindow(C_KVBackupGUI* gui) { m_gui = gui; }
    C_KVBackupGUI* GetMainWindow() const { return m_gui; }
    void CreatePanelAndBehavior(E_KVBackupGUIType type, C_KVPanel** panel, C_KVBackupPanelBehavior** behavior);
    // False when there is no General behaviour to listen to.
    bool Connect();
    C_KVBackupPanelBehavior* GetBehaviorByType(E_KVBackupGUIType type) const;
    virtual void SetState(E_KVBackupGUIState state);
    E_KVBackupGUIState GetState() const { return m_state; }
    e_KVNetworkStatus GetConnexionStatus() const { return m_status; }
    int ControllerCount() const { return m_behaviors.size(); }

    // 2 the standard wizard, 1 the single-session one, 0 the reinstall one: the core option
    // INSTALL_MODE, 2 when absent.
    static int InstallMode();

    bool m_reinstallPending = false;

public slots:
    void Start(e_KVStart value);
    void GUINotify(e_KVGUINotify value);
    void UpdateStart();
    void UpdateEnd(bool ok);
    void NetworkStatusChanged(e_KVNetworkStatus status);
    void ShareCreated(bool ok, const QString& link, const QStringList& items);

private:
    I_KVInstallController* Install() const;
    C_KVBackupMainPanel* MainPanel() const;
    // The modal notice of the manager; its parent is the window when given.
    int Notice(const QString& text, int icon, bool countdown, QWidget* parent = nullptr);

    e_KVNetworkStatus m_status = KVNETSTATUS_ONLINE;
    E_KVBackupGUIState m_state = KVGUISTATE_INITIAL;
    // The start result the wizard on show was opened for; -1 while no wizard is shown.
    int m_wizardStart = -1;
    C_KVBackupGUI* m_gui = nullptr;
    QList<C_KVBackupPanelBehavior*> m_behaviors;
};
