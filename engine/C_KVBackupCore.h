// The engine's core object, one per process and reached through GetBackupCore(): it sets the engine up
// in a fixed order (single-instance guard, folders, dispatcher and scheduler, settings, command
// registrations, backup selection, state log, rules, actions, updater, icon-overlay link), starts it
// and stops it; it gives every user setting its kind and default, owns the record of the interrupted
// upload, and applies the engine-wide consequences of a few commands.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <QDateTime>
#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>

class C_KVActionUpdate;
class C_KVBackupScheduler;
class C_KVConnectConfigMemory;
class C_KVConnectMemory;
class C_KVConnectToSwitch;
class C_KVCreateSystemExclusionAutomat;
class C_KVCurrentUploadManager;
class C_KVDispatch;
class C_KVInstanceGuard;
class C_KVStateLog;
class I_KVBackupClientFactory;
class C_KVUpgrade;
class I_KVAction;
class I_KVBackupClientFactory;

class C_KVBackupCore : public I_KVCommandReceive
{
public:
    // Becomes the process's core; makes the action factory and joins the command switch.
    C_KVBackupCore();
    // Ends the threads, deletes what the core made, and starts the installer when an update waits.
    ~C_KVBackupCore() override;
    C_KVBackupCore(const C_KVBackupCore&) = delete;
    C_KVBackupCore& operator=(const C_KVBackupCore&) = delete;

    // False, before any folder or setting is touched, when another engine runs on the same data.
    bool Init();
    // The guard InitCore took before the centre existed; without one, Init makes its own.
    void SetInstanceGuard(std::unique_ptr<C_KVInstanceGuard> guard);
    // Connectivity check, crash report, first scheduler command, exclusion builder.
    bool Run();
    // Saves, stops the scheduler and the actions, records the normal end ("closed" = "1") and releases
    // the guard. After a refused Init it only releases the guard.
    bool Shut();

    bool ReceiveCommand(I_KVCommand* command) override;

    // Defaults, saved settings, crash detection and clean-up, derived settings, local migration,
    // HTTP configuration, the uninstall record and the speed limits.
    void SetDefaultConfig();
    // Writes every engine setting's default with its kind, then takes over an older client's
    // "config.cfg". Runs before the saved settings are loaded, so the kinds given here hold for the run.
    void ResetConf();

    bool HasCrashed() const { return m_hasCrashed.load(); }
    bool WasRefused() const { return m_refused; }
    C_KVCurrentUploadManager* GetCurrentUploadManager() const { return m_currentUpload.get(); }
    C_KVUpgrade* GetUpgrade() const { return m_upgrade; }
    C_KVDispatch* GetDispatcher() const { return m_dispatch.get(); }
    C_KVBackupScheduler* GetBackupScheduler() const { return m_scheduler; }

    // A downloaded update is installed once the application has closed.
    bool InstallsOnExit() const { return m_installOnExit.load(); }

    // The lock file of the single-instance guard.
    static QString InstanceLockPath();
    // How long a lost session is remembered before the next one asks for the figures again.
    static constexpr qint64 kSessionLossSeconds = 180;

    // One row of the action table: the command and the prototype that starts for it, null when this
    // build has no such action (its command then starts nothing).
    struct s_ActionPrototype {
        uint32_t id;
        I_KVAction* prototype;
    };
    // The action table in registration order, prototypes owned by the caller. The update action only
    // with updates enabled; the memory log and the cache rebuild are made by the core, whatever the
    // factory.
    static QList<s_ActionPrototype> MakeActionTable(I_KVBackupClientFactory& factory, bool withUpdate);

protected:
    // The clock that spaces the requests after a lost session; a test puts its own behind it.
    virtual QDateTime CurrentTime() const;

private:
    bool AcquireGuard();
    void RegisterCommands();
    void RegisterActions();
    void CreateUpdater();
    void CreateOverlayLink();
    void WriteUninstallRecord();
    void ApplySpeedLimits();

    void OnUpdate(I_KVCommand* command);
    void OnNetworkStatus(I_KVCommand* command);
    void OnRemoteConf();
    void OnConfChanged(I_KVCommand* command);
    void OnSessionExpired();
    void OnLocalDataBackup(I_KVCommand* command);
    void OnOverlayDisplay();

    std::unique_ptr<C_KVStateLog> m_stateLog;
    std::unique_ptr<C_KVActionUpdate> m_updateAction;
    C_KVUpgrade* m_upgrade = nullptr;
    C_KVBackupScheduler* m_scheduler = nullptr;
    std::unique_ptr<C_KVDispatch> m_dispatch;
    std::atomic<bool> m_installOnExit { false };
    QMutex m_sessionLock;
    QDateTime m_lastSessionLoss;
    std::unique_ptr<C_KVCreateSystemExclusionAutomat> m_exclusionBuilder;
    std::unique_ptr<C_KVConnectToSwitch> m_overlayAdapter;
    std::unique_ptr<C_KVConnectConfigMemory> m_overlayConfig;
    std::unique_ptr<C_KVConnectMemory> m_overlayLink;
    std::unique_ptr<C_KVCurrentUploadManager> m_currentUpload;
    std::unique_ptr<I_KVBackupClientFactory> m_factory;
    std::atomic<bool> m_hasCrashed { false };
    std::unique_ptr<C_KVInstanceGuard> m_guard;
    bool m_refused = false;
    bool m_initialised = false;
    bool m_joinedSwitch = false;
};

// The core; null before it is created and once it is gone.
C_KVBackupCore* GetBackupCore();
// The state log of the running engine; null before Init and after the core is gone.
C_KVStateLog* GetStateLog();
