#include "engine/KVEngine.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVInstanceGuard.h"
#include "engine/I_KVBehaviorManager.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVReport.h"
#include "vault/C_KVMetaVault.h"

#include <QMetaType>

#include <atomic>

namespace {

constexpr unsigned char kClientApp = 15;
constexpr unsigned long kStartFlags = 39;

C_KVBackupCore* s_core = nullptr;
C_KVMetaVault* s_metaVault = nullptr;
std::atomic<I_KVBehaviorManager*> s_behaviorManager { nullptr };
std::atomic<bool> s_shut { false };

void Banner(const char* step)
{
    KVReport(KVCoreBanner(step), KVREPORT_PRIMARY, 1);
}

// The types the behaviours registered when they were made. Qt keeps a type declared to it for the
// rest of the process (its id is cached where it was declared) and lets go only of names registered
// alone, so a later engine in the same process finds every declared type as it was.
void UnregisterBehaviorTypes()
{
    static const char* const kNames[] = { "s_computerInfo", "s_KVBackupInfo", "e_KVAccountError",
        "e_KVRestoreOverwriteType", "e_KVVersionningError", "e_KVProxyError", "s_KVSSO_Conf", "ulong64", "long64",
        "ulong32", "long32", "e_KVNetworkStatus", "e_KVNetworkType", "e_KVStart", "s_KVTranslation", "e_KVGUINotify",
        "QList<s_KVLoginInfo>", "QList<s_KVData>", "e_KVUser_Type", "e_KVLoginError", "s_KVLoginInfo",
        "QList<s_KVBackupInfo>", "e_KVRestoreMessage", "e_KVRoot", "e_KVRestoreDataResult", "e_KVBackupCategory",
        "e_KVBackupSelectMode", "e_KVBackupAutoManualMode", "s_KVData", "s_KVDataSelection", "e_KVModelType" };
    for (const char* name : kNames) {
        // A typedef of a built-in type (ulong64) names the built-in, which is never unregistered.
        const int id = QMetaType::type(name);
        if (id >= QMetaType::User)
            QMetaType::unregisterType(id);
    }
}

} // namespace

QString KVCoreBanner(const char* step)
{
    return QStringLiteral("--++************  ") + QLatin1String(step) + QStringLiteral("  *********************++--");
}

namespace {

// The data lock of the folder the centre will take, held before the centre exists: making the centre
// already empties staging folders of the temporary folder, which a running engine may be using.
// Null, after the refusal line, when another engine holds it.
std::unique_ptr<C_KVInstanceGuard> LockData(const QString& customisationFolder, bool& refused)
{
    refused = false;
    const std::unique_ptr<C_KVCoreOption> options(
        C_KVCoreOption::CreateCoreOption(C_KVAppCenter::CoreOptionsFolder(customisationFolder)));
    if (!options || !options->GetError().isEmpty())
        return nullptr;
    const QString client = options->GetString(QStringLiteral("CLIENT_NAME"));
    const QString appName = options->GetString(QStringLiteral("APP_NAME"));
    const auto lock = [&](const QString& userPath) {
        auto guard = std::make_unique<C_KVInstanceGuard>(userPath + C_KVInstanceGuard::LockFileName());
        if (!guard->Lock() && guard->HeldElsewhere()) {
            C_KVInstanceGuard::ReportRefusal(options->GetString(QStringLiteral("EXE_NAME")));
            refused = true;
            return std::unique_ptr<C_KVInstanceGuard>();
        }
        return guard;
    };
    // An engine of an older layout holds the lock of its own folder: that folder moves only once it
    // is free, and the lock then follows it.
    const QString before = C_KVAppCenter::UserPathFor(client, appName);
    std::unique_ptr<C_KVInstanceGuard> guard = lock(before);
    if (refused)
        return nullptr;
    MigrateConfFolder(options.get());
    const QString after = C_KVAppCenter::UserPathFor(client, appName);
    if (after == before)
        return guard;
    guard.reset();
    return lock(after);
}

} // namespace

bool InitCore(const QString& customisationFolder)
{
    s_shut = false;
    // The stop of an earlier engine of this process would leave every listing cache unloaded.
    C_KVDataInfoCachePhysical::RestartCache();
    if (!KVInstallEngineLayers())
        return false;
    bool refused = false;
    std::unique_ptr<C_KVInstanceGuard> guard = LockData(customisationFolder, refused);
    if (refused)
        return false;
    CreateAppCenter(kClientApp, kStartFlags, customisationFolder);
    C_KVAppCenter* centre = GetAppCenter();
    if (!centre || !centre->GetCoreOption())
        return false;
    Banner("InitCore");
    // The meta vault takes the process's registry: make it this data folder's one, not the one an
    // earlier engine of this process left there (its file may be gone).
    centre->GetMetaVaultInfo();
    s_core = new C_KVBackupCore;
    s_core->SetInstanceGuard(std::move(guard));
    s_metaVault = new C_KVMetaVault(true);
    const s_KVEngineParts* parts = KVGetEngineParts();
    if (parts && parts->makeBehaviorManager)
        s_behaviorManager = parts->makeBehaviorManager();
    else
        KVReport(QStringLiteral("InitCore() > no behaviour layer: the engine runs without behaviours"),
            KVREPORT_SECONDARY, 1);
    return s_core->Init();
}

bool StartCore()
{
    if (!s_core)
        return false;
    Banner("StartCore");
    return s_core->Run();
}

void ShutCore()
{
    s_shut = true;
    Banner("ShutCore");
    const bool refused = s_core && s_core->WasRefused();
    if (s_core)
        s_core->Shut();
    if (s_metaVault)
        s_metaVault->Shut();
    delete s_core;
    s_core = nullptr;
    delete s_metaVault;
    s_metaVault = nullptr;
    delete s_behaviorManager.exchange(nullptr);
    C_KVAppCenter* centre = GetAppCenter();
    // The store of a refused start was never loaded: saving it would overwrite the running engine's.
    if (centre && refused)
        centre->DiscardConfOnClose();
    delete centre;
    UnregisterBehaviorTypes();
}

I_KVBehaviorManager* GetBehaviorManager()
{
    return s_shut.load() ? nullptr : s_behaviorManager.load();
}

C_KVMetaVault* GetEngineMetaVault()
{
    return s_shut.load() ? nullptr : s_metaVault;
}
