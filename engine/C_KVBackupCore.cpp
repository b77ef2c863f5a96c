/*
 * Brings the backup engine up and down around one core object. The constructor publishes the core
 * and its factory through process-wide pointers, Init takes the instance guard and wires
 * dispatcher, scheduler, selection, state log and actions together, and Run starts the work. Shut
 * stops it, records a normal end and releases the guard; the destructor then frees the parts. The
 * calls belong in that order, and m_initialised and m_refused carry the outcome of Init to the
 * later ones. Core options decide whether the updater and the overlay link exist, so Run and Shut
 * test their pointers.
 */
#include "engine/C_KVBackupCore.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVConnectToSwitch.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVConnectConfigMemory.h"
#include "core/command/C_KVConnectMemory.h"
#include "core/command/C_KVDispatch.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "engine/C_KVBackupClientFactory.h"
#include "engine/C_KVBackupScheduler.h"
#include "engine/C_KVCreateSystemExclusionAutomat.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/C_KVInstanceGuard.h"
#include "engine/C_KVStateLog.h"
#include "engine/KVCrashReport.h"
#include "engine/actions/C_KVActionBuildCache.h"
#include "engine/actions/C_KVActionLogRam.h"
#include "engine/actions/C_KVActionUpdate.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "selection/C_KVBackupSelection.h"
#include "service/C_KVInstall.h"
#include "service/C_KVUpgrade.h"

namespace {

constexpr unsigned long kGeneralTag = 1;

// These pointers own nothing. Being atomic, they can be read while another thread stores them, but
// a load does not keep the object alive: nobody may use the result past the destruction of the
// core behind it.
std::atomic<C_KVBackupCore*> s_core { nullptr };
std::atomic<C_KVStateLog*> g_stateLog { nullptr };
std::atomic<I_KVBackupClientFactory*> g_KVBackupFactory { nullptr };

void Log(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, kGeneralTag);
}

// Reads as false when there is no application centre or no option store, so an optional feature
// stays off in that case.
bool CoreOption(const char* name)
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QLatin1String(name));
}

// Null without an application centre; each caller here tests the result.
I_KVCommandSwitch* Switch()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetCmdSwitch() : nullptr;
}

} // namespace

C_KVBackupCore* GetBackupCore()
{
    return s_core.load();
}

// Null until Init has made the log, and again once the destructor is about to free it.
C_KVStateLog* GetStateLog()
{
    return g_stateLog.load();
}

I_KVBackupClientFactory* GetKVBackupFactory()
{
    return g_KVBackupFactory.load();
}

QString C_KVBackupCore::InstanceLockPath()
{
    return userpath() + C_KVInstanceGuard::LockFileName();
}

C_KVBackupCore::C_KVBackupCore()
    : m_exclusionBuilder(std::make_unique<C_KVCreateSystemExclusionAutomat>())
    , m_currentUpload(std::make_unique<C_KVCurrentUploadManager>(C_KVStrategyUploadSelection::Instance()))
{
    Log(QStringLiteral("C_KVBackupCore creation ..."));
    // Published before the factory is made, so GetBackupCore already returns this object during
    // the rest of its construction. A later core overwrites the pointer.
    s_core.store(this);
    // Each core owns its factory; the newest core's is the one handed out.
    m_factory.reset(I_KVBackupClientFactory::CreateFactory());
    if (!m_factory)
        m_factory = std::make_unique<C_KVBackupClientFactory>();
    g_KVBackupFactory.store(m_factory.get());
    if (I_KVCommandSwitch* commandSwitch = Switch())
        m_joinedSwitch = commandSwitch->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
    Log(QStringLiteral("C_KVBackupCore creation ok"));
}

C_KVBackupCore::~C_KVBackupCore()
{
    Log(QStringLiteral("C_KVBackupCore closing ..."));
    // The updater's thread ends before anything it reaches goes.
    m_upgrade = nullptr;
    m_updateAction.reset();
    delete m_scheduler;
    m_scheduler = nullptr;
    m_dispatch.reset();
    // The published pointer is cleared before the log is freed, so a later GetStateLog gets null
    // and not a dangling address.
    g_stateLog.store(nullptr);
    m_stateLog.reset();
    m_overlayAdapter.reset();
    m_overlayConfig.reset();
    m_overlayLink.reset();
    if (m_exclusionBuilder) {
        // A build still under way is of no use to a client that ends: told to stop, it ends at
        // its next state.
        m_exclusionBuilder->Stop();
        // There is no overall time limit: the loop repeats until wait reports the end, so the
        // destructor lasts as long as the builder needs to leave its current state.
        while (!m_exclusionBuilder->wait(100)) { }
        m_exclusionBuilder.reset();
    }
    m_currentUpload.reset();
    // Set from AddReceive's result in the constructor, so a core that never joined the switch does
    // not try to leave it.
    if (m_joinedSwitch) {
        if (I_KVCommandSwitch* commandSwitch = Switch())
            commandSwitch->RemoveReceive(this);
    }
    Log(QStringLiteral("C_KVBackupCore closing ok"));
    // Comes after the parts above are freed and the closing is logged. Without a centre both names
    // are passed as empty strings.
    if (m_installOnExit.load()) {
        C_KVAppCenter* centre = GetAppCenter();
        C_KVInstall install(true);
        install.SetExeGuiName(centre ? centre->GetExeGuiName() : QString());
        install.SetAppName(centre ? centre->GetAppName() : QString());
        install.Install();
    }
    // Each pointer is cleared only if it still names this core's own object. If core A is built,
    // then core B, destroying A finds B in s_core, the exchange fails and B stays published.
    // m_factory is freed after this body ends, when its published pointer is already gone.
    C_KVBackupCore* self = this;
    s_core.compare_exchange_strong(self, nullptr);
    I_KVBackupClientFactory* own = m_factory.get();
    g_KVBackupFactory.compare_exchange_strong(own, nullptr);
}

// Takes ownership. Call it before Init, since AcquireGuard makes its own guard only when none is
// set; a later call would destroy the guard in use.
void C_KVBackupCore::SetInstanceGuard(std::unique_ptr<C_KVInstanceGuard> guard)
{
    m_guard = std::move(guard);
}

// Uses the centre without a test, so Init checks it first. The key joins client, application and
// user name with no separator: "Cl", "App" and "user1" give "ClAppuser1", so another user gets
// another key.
bool C_KVBackupCore::AcquireGuard()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!m_guard)
        m_guard = std::make_unique<C_KVInstanceGuard>(InstanceLockPath());
    return m_guard->Acquire(centre->GetClient() + centre->GetAppName() + GetUserName(), centre->GetExeGuiName());
}

// False without a centre or when the guard is not acquired; only the second case sets m_refused.
// Either way m_initialised stays false, so Run does nothing and Shut just drops the guard.
bool C_KVBackupCore::Init()
{
    Log(QStringLiteral("C_KVBackupCore init ..."));
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre)
        return false;
    // A refused start touches nothing the running engine owns.
    if (!AcquireGuard()) {
        m_refused = true;
        return false;
    }
    // The temporary folder is emptied and made anew, so this has to come before any step that puts
    // files there.
    DelDirectory(tmppath());
    ForcePrivateDirectory(tmppath());
    ForcePrivateDirectory(userpath() + QStringLiteral("Selection/Manual/"));
    Log(QStringLiteral(" C_KVBackupCore init  del tmppath ok"));

    // The current-upload record exists since construction: the upload and migration steps reach it
    // through the core at any time.
    m_dispatch = std::make_unique<C_KVDispatch>();
    m_scheduler = C_KVBackupScheduler::GetKVScheduler();
    Log(QStringLiteral(" C_KVBackupCore init  dispatch and scheduler create"));

    SetDefaultConfig();
    Log(QStringLiteral(" C_KVBackupCore init  SetDefaultConfig Ok"));

    RegisterCommands();
    CreateBackupSelection();
    InitBackupSelection();
    Log(QStringLiteral(" C_KVBackupCore init  BackupSelection Ok"));

    m_stateLog = std::make_unique<C_KVStateLog>();
    g_stateLog.store(m_stateLog.get());

    if (m_scheduler)
        m_scheduler->InstallRules();
    // Rules and action prototypes are in place before the dispatcher and the scheduler are
    // initialised with each other. With no scheduler the dispatcher is still initialised, with
    // null.
    RegisterActions();
    m_dispatch->Init(m_scheduler);
    if (m_scheduler)
        m_scheduler->Init(nullptr, m_dispatch.get());

    CreateUpdater();
    CreateOverlayLink();
    // Set last, so Run and Shut treat the core as started only when every step above has been
    // passed.
    m_initialised = true;
    Log(QStringLiteral("C_KVBackupCore init ok"));
    return true;
}

void C_KVBackupCore::RegisterCommands()
{
    I_KVCommandSwitch* commandSwitch = Switch();
    if (!commandSwitch)
        return;
    // The same option decides whether CreateOverlayLink builds the link, so the overlay commands
    // are registered only when there is a link to serve.
    const bool overlay = CoreOption("ICON_OVERLAY");
    commandSwitch->RegisterCommandID(CMD_TOOL_UPDATE, this);
    commandSwitch->RegisterCommandID(CMD_TOOL_NETWORK_STATUS, this);
    commandSwitch->RegisterCommandID(CMD_TOOL_CONF_CHANGED, this);
    commandSwitch->RegisterCommandID(CMD_TOOL_RET_GETCONF, this);
    if (overlay)
        commandSwitch->RegisterCommandID(CMD_IS_LOCALDATA_BACKUP, this);
    commandSwitch->RegisterCommandID(CMD_TOOL_SESSION_EXPIRED, this);
    if (overlay)
        commandSwitch->RegisterCommandID(CMD_TOOL_ASK_OVERLAY_DISPLAY, this);
}

// Each call makes fresh prototypes and hands them to the caller; the table does not free them. It
// has 15 entries with the update action and 14 without. An entry may hold null if the factory
// returns null, so the caller tests each one.
QList<C_KVBackupCore::s_ActionPrototype> C_KVBackupCore::MakeActionTable(
    I_KVBackupClientFactory& factory, bool withUpdate)
{
    QList<s_ActionPrototype> table;
    if (withUpdate)
        table.append({ CMD_ACTION_UPDATE, factory.CreateActionUpdate() });
    table.append({ CMD_ACTION_BACKUP_INIT, factory.CreateActionBackupInit() });
    table.append({ CMD_ACTION_PURGE, factory.CreateActionPurge() });
    table.append({ CMD_ACTION_PURGE_CLEANUP, factory.CreateActionPurgeCleanUp() });
    table.append({ CMD_ACTION_BACKUP, factory.CreateActionBackupParallel() });
    table.append({ CMD_ACTION_SCAN_TO_PRIORITY, factory.CreateActionScanToPriority() });
    table.append({ CMD_ACTION_SMART_SCAN, factory.CreateActionSmartScan() });
    table.append({ CMD_ACTION_COMPARE, factory.CreateActionCompareParallel() });
    table.append({ CMD_ACTION_MULTI_BACKUP, factory.CreateActionMultiBackupParallel() });
    table.append({ CMD_ACTION_WAIT_FOR_BACKUP, factory.CreateActionWaitForBackup() });
    table.append({ CMD_ACTION_RESTORE, factory.CreateActionRestore() });
    table.append({ CMD_ACTION_CALCULATE, factory.CreateActionCalculate() });
    table.append({ CMD_ACTION_SELECTION_CALCULATE, factory.CreateActionSelectionCalculate() });
    // Made by the core itself: a customised factory cannot replace them.
    table.append({ CMD_ACTION_LOG_RAM, new C_KVActionLogRam });
    table.append({ CMD_ACTION_BUILD_CACHE, new C_KVActionBuildCache });
    return table;
}

void C_KVBackupCore::RegisterActions()
{
    I_KVBackupClientFactory* factory = GetKVBackupFactory();
    if (!factory)
        return;
    for (const s_ActionPrototype& entry : MakeActionTable(*factory, CoreOption("ENABLE_UPDATE"))) {
        // An action this build does not have yet starts nothing: the scheduler's after rules run.
        if (entry.prototype)
            m_dispatch->RegisterAction(entry.id, entry.prototype);
        else
            KVReport(QStringLiteral(" C_KVBackupCore::Init() > no action for ") + QString::number(entry.id),
                KVREPORT_SECONDARY, kGeneralTag);
    }
}

// This update action is separate from the prototype in the action table and lives as long as the
// core. m_upgrade is borrowed from it, which is why the destructor nulls the pointer before
// freeing the action. With the option off both stay unset.
void C_KVBackupCore::CreateUpdater()
{
    if (!CoreOption("ENABLE_UPDATE"))
        return;
    C_KVAppCenter* centre = GetAppCenter();
    m_updateAction = std::make_unique<C_KVActionUpdate>();
    m_upgrade = m_updateAction->GetUpgrade();
    m_upgrade->Init();
    const C_KVCoreOption* options = centre->GetCoreOption();
    m_upgrade->EnableUpdateThread(true, options ? options->GetInt(QStringLiteral("UPGRADE_EVERY_MIN")) : 0, false);
}

// Builds the link and adds it to the switch; it connects only in Run. The name is made per client
// and user: CLIENT_NAME "X1" and user "user1" give "KVOVERLAYX1user1".
void C_KVBackupCore::CreateOverlayLink()
{
    if (!CoreOption("ICON_OVERLAY"))
        return;
    C_KVAppCenter* centre = GetAppCenter();
    const C_KVCoreOption* options = centre->GetCoreOption();
    m_overlayLink = std::make_unique<C_KVConnectMemory>();
    m_overlayAdapter = std::make_unique<C_KVConnectToSwitch>(m_overlayLink.get());
    m_overlayConfig = std::make_unique<C_KVConnectConfigMemory>(m_overlayAdapter.get(), KVCONNECT_MODE_CLIENT,
        QStringLiteral("KVOVERLAY") + (options ? options->GetString(QStringLiteral("CLIENT_NAME")) : QString())
            + GetUserName());
    if (I_KVCommandSwitch* commandSwitch = Switch())
        commandSwitch->AddConnect(m_overlayLink.get());
}

// False unless Init succeeded. The overlay is connected before the scheduler runs, and the
// exclusion builder is started last, in the background; the destructor stops it and waits for it.
bool C_KVBackupCore::Run()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre || !m_initialised)
        return false;
    if (I_KVInternetCheckConnexion* checker = centre->GetInternetCheckConnexion())
        checker->CheckInternetConnexion();
    if (m_overlayLink) {
        m_overlayLink->Init(m_overlayConfig.get());
        m_overlayLink->Connect();
        OnOverlayDisplay();
    }
    KVReportCrash();
    if (m_scheduler)
        m_scheduler->Run();
    m_exclusionBuilder->start();
    return true;
}

bool C_KVBackupCore::Shut()
{
    // A core that never finished Init has nothing to stop and must not save settings or write the
    // "closed" mark, which belong to the engine that is running.
    if (m_refused || !m_initialised) {
        m_guard.reset();
        return true;
    }
    Log(QStringLiteral("C_KVBackupCore Shutting ..."));
    C_KVDataInfoCachePhysical::StopCache();
    if (m_overlayLink) {
        // The switch lets go of the link before the link is shut, so it no longer holds a
        // connection that is closing.
        if (I_KVCommandSwitch* commandSwitch = Switch())
            commandSwitch->RemoveConnect(m_overlayLink.get());
        m_overlayLink->Shut();
    }
    C_KVAppCenter* centre = GetAppCenter();
    // Settings are saved once before the threads are stopped and again below, because the "closed"
    // mark is set only after the scheduler and dispatcher have shut. A run that breaks off in
    // between therefore does not write the mark.
    centre->SaveConf(false);
    if (m_upgrade)
        m_upgrade->Stop();
    if (m_scheduler)
        m_scheduler->Shut();
    if (m_dispatch)
        m_dispatch->Shut();
    Log(QStringLiteral("C_KVBackupCore Shutting ok"));
    // The next start sees a normal end.
    centre->SetConf(QStringLiteral("closed"), QStringLiteral("1"), KVCONF_LOCAL);
    centre->SaveConf(false);
    // Released after the last save, so the guard is held for as long as this instance still writes
    // its settings.
    m_guard.reset();
    return true;
}
