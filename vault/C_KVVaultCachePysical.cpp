/*
 * Puts a stored copy of the service's tree in front of a remote vault, so that listings, existence
 * tests and child queries can be answered without a request. Init has to succeed first, because it
 * supplies both the vault and the cache. Reads load the cache through Prepare and use it under the
 * read lock, and go to the vault where the cache cannot answer. Changes go to the vault first and
 * are copied into the cache under the write lock according to its answer. A process-wide flag
 * decides whether proxies use one cache and lock together or each their own.
 */
#include "vault/C_KVVaultCachePysical.h"

#include "core/C_KVAppCenter.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVChildInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultResult.h"
#include "foundation/KVReport.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultCachePysicalInfo.h"

#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>

namespace {
constexpr unsigned long kErrorTag = 2048;
// Counts the repeats after the first request, so a failing listing is asked for six times at most.
constexpr int kListRetries = 5;
constexpr unsigned long kOnlinePollMs = 250;

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVVaultCachePysical::") + text, KVREPORT_ERROR,
        kErrorTag);
}

const C_KVDataFolderInfo* AsFolder(const I_KVDataInfo* record)
{
    // Null for a record that is no folder, so callers need to test only the returned pointer.
    return C_KVDataUtils::IsFolder(record) ? dynamic_cast<const C_KVDataFolderInfo*>(record) : nullptr;
}

QString FoldSlashes(QString path)
{
    // One pass can leave new pairs behind: "////" becomes "//" first and "/" only in the second
    // round.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}
} // namespace

std::atomic<bool> C_KVVaultCachePysical::s_useShared { false };
// Created by the first Init that runs in shared mode. Later proxies reuse it with the init folder
// it was created for, whatever their own.
C_KVDataInfoCachePhysical* C_KVVaultCachePysical::s_shared = nullptr;

C_KVVaultCachePysical::C_KVVaultCachePysical() = default;

C_KVVaultCachePysical::~C_KVVaultCachePysical()
{
    m_cache.reset();
    delete m_vault;
}

void C_KVVaultCachePysical::SetStaticCache(bool on)
{
    // Belongs before Init. Switched on after a proxy made its own cache, it sends that proxy to
    // the shared one, which may still be null, and its requests are then refused.
    s_useShared = on;
}

// Tells whether a result means that the item is no longer there. Req_DELETE uses it to pick the
// records to drop from the cache, and Req_LIST to see that asking again would be pointless.
bool C_KVVaultCachePysical::IsADeleteResult(e_KVNetResult result)
{
    return result == KVNET_OK || result == KVNET_LOCAL_FS_FAILURE || result == KVNET_DELETED_30
        || result == KVNET_ITEM_MISSING || result == KVNET_DELETED_34;
}

C_KVDataInfoCachePhysical* C_KVVaultCachePysical::GetCache() const
{
    return s_useShared ? s_shared : m_cache.get();
}

QReadWriteLock& C_KVVaultCachePysical::Lock() const
{
    // Proxies sharing one cache must share its lock too.
    static QReadWriteLock sharedLock;
    // The flag is read here and again in GetCache. It must not change while a request runs, or the
    // lock held would no longer be the one that guards the cache in use.
    return s_useShared ? sharedLock : m_lock;
}

e_KVType C_KVVaultCachePysical::GetType() const
{
    // Once initialised, the proxy passes for the vault behind it; its own type shows only while it
    // has none.
    return m_vault ? m_vault->GetType() : KVTYPE_VAULT_CACHE_CONFIG;
}

long C_KVVaultCachePysical::GetVaultID()
{
    return m_vault ? m_vault->GetVaultID() : -1;
}

bool C_KVVaultCachePysical::GetVaultCapability(e_KVVaultCap cap)
{
    return m_vault && m_vault->GetVaultCapability(cap);
}

bool C_KVVaultCachePysical::Init(const I_KVVaultInfo* config)
{
    if (!config || config->GetType() != KVTYPE_VAULT_CACHE_CONFIG) {
        ReportError(QStringLiteral("Init() bad vaultinfo"));
        return false;
    }
    I_KVVault* vault = static_cast<const C_KVVaultCachePysicalInfo*>(config)->GetVault();
    if (!vault || vault->GetVaultID() == -1) {
        ReportError(QStringLiteral("Init() bad vault"));
        return false;
    }
    // Only a remote vault has an init folder, whose stored tree the cache holds.
    const auto* remote = dynamic_cast<const C_KVVault*>(vault);
    // The cast doubles as the test: a vault of another class gives null and is refused before any
    // member is set.
    if (!remote) {
        ReportError(QStringLiteral("Init() bad vault"));
        return false;
    }
    m_vault = vault;
    m_initDir = remote->GetInitDir();
    QWriteLocker locker(&Lock());
    // In private mode a repeated Init replaces the cache with a new one, whereas the shared cache,
    // once made, is kept.
    if (!s_useShared)
        m_cache = std::make_unique<C_KVDataInfoCachePhysical>(m_initDir);
    else if (!s_shared)
        s_shared = new C_KVDataInfoCachePhysical(m_initDir);
    return true;
}

bool C_KVVaultCachePysical::Shut()
{
    // Requests made after this fail their vault check; the cache object itself stays.
    m_vault = nullptr;
    return true;
}

bool C_KVVaultCachePysical::HasVaultAndCache(const QString& operation) const
{
    if (m_vault && GetCache())
        return true;
    ReportError(operation + QStringLiteral("() vault or cache si NULL !"));
    return false;
}

// Decides how a record relates to the stored tree. A vault ID equal to the init folder means it
// lies in that tree directly, and root stays null. Any other ID must belong to a remote
// configuration with the same init folder, a view on part of the tree, and root then receives the
// folder where the view begins. Callers therefore use a non-null root as the sign of a view.
e_KVNetResult C_KVVaultCachePysical::ViewRoot(
    const I_KVDataInfo* record, const QString& operation, std::unique_ptr<C_KVDataFolderInfo>& root) const
{
    root.reset();
    if (record->GetVaultID() == m_initDir)
        return KVNET_OK;
    I_KVMetaVaultInfo* registry = KVGetMetaVaultInfo();
    const std::unique_ptr<I_KVVaultInfo> config(registry ? registry->GetVaultInfo(record->GetVaultID()) : nullptr);
    if (!config || config->GetType() != KVTYPE_VAULT_REMOTE_CONFIG) {
        ReportError(operation + QStringLiteral("() param is a bad vault for cahcePhysical !"));
        return KVNET_BAD_PARAMETER;
    }
    if (static_cast<const C_KVVaultRemoteConfig*>(config.get())->GetInitId() != m_initDir) {
        ReportError(operation + QStringLiteral("() bad vault init code for cahcePhysical !"));
        return KVNET_BAD_PARAMETER;
    }
    root.reset(C_KVDataUtils::GetRoot(static_cast<int32_t>(m_initDir)));
    // The view's paths start at its own root; this path is what leads from the stored tree to
    // them.
    root->SetAbsoluteName(config->GetRoot());
    return KVNET_OK;
}

bool C_KVVaultCachePysical::Prepare(bool view, bool* wasLoaded)
{
    // A write lock even for requests that only read, since cleaning, loading and reloading all
    // change the cache. It is released on return, so callers take a lock of their own afterwards
    // and cannot assume that nothing changed between.
    QWriteLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    if (cache->IsInError())
        cache->CleanCache();
    // Taken after the cleaning and before the loading: false tells the caller that this very call
    // had to load the cache.
    if (wasLoaded)
        *wasLoaded = cache->IsLoaded();
    if (!cache->IsLoaded() && !cache->InitFromDisk())
        return false;
    if (view)
        cache->ReLoad();
    return true;
}

void C_KVVaultCachePysical::WaitOnline() const
{
    C_KVAppCenter* centre = GetAppCenter();
    I_KVInternetCheckConnexion* check = centre ? centre->GetInternetCheckConnexion() : GetStandaloneInternetCheck();
    // Without a connection check there is nothing to wait for, and the caller's retries follow
    // each other at once.
    if (!check)
        return;
    // An engine that shuts down stops the cache and must not wait here for the service.
    while (check->GetCurrentStatus() != KVCHECK_CONNECTED && !C_KVDataInfoCachePhysical::IsStopped())
        QThread::msleep(kOnlinePollMs);
}

e_KVNetResult C_KVVaultCachePysical::Req_LIST(
    uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    if (!m_vault || !GetCache() || !item) {
        ReportError(QStringLiteral("Req_LIST() param is NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    std::unique_ptr<C_KVDataFolderInfo> root;
    const e_KVNetResult view = ViewRoot(item, QStringLiteral("Req_LIST"), root);
    if (view != KVNET_OK)
        return view;
    const C_KVDataFolderInfo* folder = AsFolder(item);
    // Anything but a folder, such as a file whose versions are wanted, bypasses the cache.
    if (!folder)
        return m_vault->Req_LIST(transaction, item, out, options);
    if (!Prepare(root != nullptr))
        return KVNET_FAILURE;

    {
        // The lock covers only the look into the cache. It is gone before the service is asked, so
        // a slow listing does not hold up other requests.
        QReadLocker locker(&Lock());
        C_KVDataInfoCachePhysical* cache = GetCache();
        // Only a folder marked as completely stored may answer; otherwise a partly filled one
        // would pass for the whole content.
        if (cache->IsDirInit(folder, root.get())) {
            I_KVDataContainer* cached = nullptr;
            if (cache->List(folder, root.get(), cached, options)) {
                out = cached;
                return KVNET_OK;
            }
            // A listing that failed may still have produced a container, which nobody else would
            // free.
            delete cached;
        }
    }

    e_KVNetResult result = m_vault->Req_LIST(transaction, item, out, options);
    // A result that says the folder is gone is an answer, not a disturbance, so it is not asked
    // for again.
    if (!IsADeleteResult(result)) {
        for (int retry = 0; retry < kListRetries && result != KVNET_OK; ++retry) {
            // Drops what the failed attempt may have left, so that the next one starts from null.
            delete out;
            out = nullptr;
            WaitOnline();
            result = m_vault->Req_LIST(transaction, item, out, options);
        }
        if (result != KVNET_OK)
            return result;
    }
    // A folders-only listing lacks the files. Stored, it would mark the folder as known and hide
    // them from later full listings.
    if (options.foldersOnly || !out)
        return result;

    QWriteLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    // Another worker may have stored the same folder meanwhile.
    if (!cache->IsDirInit(folder, root.get()))
        cache->AddList(folder, root.get(), out, options.depth == 0);
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_PUT(
    uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto)
{
    if (!m_vault || !GetCache() || !target) {
        ReportError(QStringLiteral("Req_PUT() a param NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    // The version the cache holds, as it was before the upload changed the record.
    std::unique_ptr<I_KVDataInfo> previous(replace ? target->Clone() : nullptr);
    // No lock is held during the upload; the cache is touched only once the service has accepted
    // the file.
    const e_KVNetResult result = m_vault->Req_PUT(transaction, localPath, target, replace, crypto);
    if (result != KVNET_OK)
        return result;

    std::unique_ptr<C_KVDataFolderInfo> root;
    const e_KVNetResult view = ViewRoot(target, QStringLiteral("Req_PUT"), root);
    if (view != KVNET_OK)
        return view;
    // A view root "/a/" and a record path "/b/" join to "/a//b/", which is folded to "/a/b/". The
    // target is the caller's own record and keeps the rewritten path after the call.
    if (root) {
        // Both the record and the cached version it replaces are looked up in the stored tree.
        target->SetAbsolutePath(FoldSlashes(root->GetAbsoluteName() + target->GetAbsolutePath()));
        if (previous)
            previous->SetAbsolutePath(FoldSlashes(root->GetAbsoluteName() + previous->GetAbsolutePath()));
    }

    QWriteLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    if (previous) {
        // A replaced file may be unknown to the cache; then there is nothing to update and the
        // record is added like a new one.
        const std::unique_ptr<I_KVDataInfo> cached(cache->Exists(previous.get()));
        if (cached) {
            cache->Update(previous.get(), target);
            return KVNET_OK;
        }
    }
    return AddToCache(transaction, target);
}

// Stores one record and, when the cache refuses it, throws the cache away and builds it again from
// the service. The caller must hold the write lock, which stays held through all the listings of a
// rebuild.
e_KVNetResult C_KVVaultCachePysical::AddToCache(uint64_t transaction, const I_KVDataInfo* record)
{
    C_KVDataInfoCachePhysical* cache = GetCache();
    // The second form is tried only when the first is refused.
    if (cache->AddData(record, false, false) || cache->AddData(record, false, true))
        return KVNET_OK;
    ReportError(QStringLiteral("AddToCache() Clean Cache"));
    cache->CleanCache();
    if (!cache->InitFromDisk())
        return KVNET_FAILURE;
    const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(record->GetVaultID()));
    // The root goes in before the listing that adds its children.
    cache->AddData(root.get(), false, true);
    return AddRecursiveListToCache(transaction, root.get());
}

// Reads the tree below a folder with one request per folder and stores every entry as it comes.
// The caller must hold the write lock. The result returned is that of this folder alone: a
// subfolder that fails is not marked as complete, but its parent still can be, and the subfolder
// is then asked for again when someone lists it.
e_KVNetResult C_KVVaultCachePysical::AddRecursiveListToCache(uint64_t transaction, const C_KVDataFolderInfo* folder)
{
    s_KVLISTOptions options;
    // Direct children only, since the recursion below does the descending.
    options.depth = 1;
    options.sort = true;
    options.attributeMask = 0;
    options.initId = -1;
    I_KVDataContainer* listing = nullptr;
    const e_KVNetResult result = m_vault->Req_LIST(transaction, folder, listing, options);
    const std::unique_ptr<I_KVDataContainer> owned(listing);
    if (result != KVNET_OK || !listing)
        return result;
    C_KVDataInfoCachePhysical* cache = GetCache();
    const unsigned long count = listing->Count();
    bool whole = true;
    for (unsigned long i = 0; i < count; ++i) {
        // The extracted entry belongs to this loop and is freed at the end of each round.
        const std::unique_ptr<I_KVDataInfo> entry(listing->Extract(i));
        if (!entry) {
            whole = false;
            continue;
        }
        // AddData stands on the left of the && so that it runs for each entry, even after an
        // earlier one failed.
        whole = cache->AddData(entry.get(), false, true) && whole;
        if (const C_KVDataFolderInfo* subfolder = AsFolder(entry.get()))
            AddRecursiveListToCache(transaction, subfolder);
    }
    // Only a folder whose every child was stored may answer for the service.
    if (whole)
        cache->DirHasBeenInit(cache->GetFolderID(folder));
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!m_vault || !GetCache() || !item || !out) {
        ReportError(QStringLiteral("Req_EXIST() vault or cache or par_infoExist si NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    // A vault ID other than the init folder means a view on the stored tree, for which Prepare
    // also reloads a loaded cache.
    const bool view = item->GetVaultID() != m_initDir;
    const std::unique_ptr<C_KVDataFolderInfo> top(C_KVDataUtils::GetRoot(item->GetVaultID()));
    bool wasLoaded = true;
    // When the cache cannot be loaded, the filling is skipped and the question ends at the vault
    // in the last line.
    if (Prepare(view, &wasLoaded)) {
        // A cache another request loaded may not hold the service's tree yet (a first start, or one
        // after the cache was thrown away): only a complete tree can tell that an item is absent.
        bool complete = false;
        if (wasLoaded && top) {
            QReadLocker locker(&Lock());
            C_KVDataInfoCachePhysical* cache = GetCache();
            // An unloaded cache counts as complete here only to skip the filling; the check
            // further down then sends the request to the vault.
            complete = !cache->IsLoaded() || cache->IsDirInit(top.get(), nullptr);
        }
        if (!complete && top) {
            QWriteLocker locker(&Lock());
            C_KVDataInfoCachePhysical* cache = GetCache();
            // Everything is tested again because the lock was free in between: another thread may
            // have filled or cleaned the cache. If this call loaded the cache, the tree is read
            // from the service in any case.
            if (cache->IsLoaded() && (!wasLoaded || !cache->IsDirInit(top.get(), nullptr))) {
                cache->AddData(top.get(), false, true);
                // The write lock stays held while the whole tree is fetched, so other users of
                // this cache wait until it is done.
                AddRecursiveListToCache(transaction, top.get());
            }
        }
    }
    {
        QReadLocker locker(&Lock());
        C_KVDataInfoCachePhysical* cache = GetCache();
        // From a loaded cache, KVNET_OK with a null record means that the item does not exist.
        if (cache->IsLoaded()) {
            *out = cache->Exists(item);
            const C_KVVersionInfo* version = item->GetVersionInfo();
            // When a particular version is asked for, the caller gets a copy of its own record
            // instead of the cached one, so the version number asked for is kept.
            if (*out && version && version->GetVersionID() != 0) {
                delete *out;
                *out = item->Clone();
            }
            return KVNET_OK;
        }
    }
    return m_vault->Req_EXIST(transaction, item, out);
}

// Answered from the cache alone. A folder that is not completely stored gives a failure and no
// request to the service; the transaction and both flags are ignored.
e_KVNetResult C_KVVaultCachePysical::Req_GETCHILDINFO(
    uint64_t, const I_KVDataInfo* folder, I_KVChildInfo** out, bool, bool)
{
    const C_KVDataFolderInfo* asFolder = AsFolder(folder);
    if (!asFolder || !out || !m_vault || !GetCache()) {
        ReportError(QStringLiteral("Req_GETCHILDINFO() param or vault or cache si NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    *out = nullptr;
    if (!Prepare(false))
        return KVNET_FAILURE;
    QReadLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    if (cache->IsDirInit(asFolder, nullptr) && cache->GetChildInfo(asFolder, out))
        return KVNET_OK;
    // The cache may have set a record before it failed; if not, the pointer is still null and the
    // delete does nothing.
    delete *out;
    *out = nullptr;
    return KVNET_FAILURE;
}

e_KVNetResult C_KVVaultCachePysical::Req_IS_EMPTY(bool& empty)
{
    if (!m_vault || !GetCache()) {
        ReportError(QStringLiteral("Req_IS_EMPTY() internal error !"));
        return KVNET_FAILURE;
    }
    {
        QReadLocker locker(&Lock());
        C_KVDataInfoCachePhysical* cache = GetCache();
        // The cache is not loaded for this question: if it is not in memory already, the vault is
        // asked.
        if (cache->IsLoaded()) {
            empty = cache->IsEmpty();
            return KVNET_OK;
        }
    }
    return m_vault->Req_IS_EMPTY(empty);
}

e_KVNetResult C_KVVaultCachePysical::Req_COPY(
    uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
{
    if (!HasVaultAndCache(QStringLiteral("Req_COPY")))
        return KVNET_BAD_PARAMETER;
    // The service decides first and without a lock. Whether the cache then manages its copy does
    // not alter the result returned, which also holds for moving, renaming and creating.
    const e_KVNetResult result = m_vault->Req_COPY(transaction, source, target, move);
    if (result == KVNET_OK) {
        QWriteLocker locker(&Lock());
        GetCache()->Copy(source, target, move);
    }
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    if (!HasVaultAndCache(QStringLiteral("Req_MOVE")))
        return KVNET_BAD_PARAMETER;
    const e_KVNetResult result = m_vault->Req_MOVE(transaction, source, target);
    if (result == KVNET_OK) {
        QWriteLocker locker(&Lock());
        // The last argument makes it a move, so the source entry is meant to leave its old place
        // in the cache.
        GetCache()->Copy(source, target, true);
    }
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed)
{
    if (!HasVaultAndCache(QStringLiteral("Req_RENAME")))
        return KVNET_BAD_PARAMETER;
    const e_KVNetResult result = m_vault->Req_RENAME(transaction, item, renamed);
    if (result == KVNET_OK) {
        QWriteLocker locker(&Lock());
        GetCache()->Update(item, renamed);
    }
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_CREATE(uint64_t transaction, I_KVDataInfo* folder)
{
    if (!HasVaultAndCache(QStringLiteral("Req_CREATE")))
        return KVNET_BAD_PARAMETER;
    const e_KVNetResult result = m_vault->Req_CREATE(transaction, folder);
    if (result == KVNET_OK && folder) {
        QWriteLocker locker(&Lock());
        // A single attempt whose outcome is not looked at, unlike the upload, which falls back to
        // a rebuild.
        GetCache()->AddData(folder, false, false);
    }
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_DELETE(
    uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results)
{
    if (!HasVaultAndCache(QStringLiteral("Req_DELETE")))
        return KVNET_BAD_PARAMETER;
    const e_KVNetResult result = m_vault->Req_DELETE(transaction, items, toTrash, results);
    // Without the list of results nothing tells which items went, so the cache is left as it is.
    if (!results)
        return result;
    QWriteLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    // Goes by each item's own result and not by the overall one, so a partly failed request still
    // updates the cache. Of three items answered KVNET_OK, KVNET_ITEM_MISSING and KVNET_FAILURE,
    // the first two are dropped and the third stays.
    for (uint32_t i = 0; i < results->count(); ++i) {
        const I_KVDataInfo* record = results->getResultData(i);
        if (!record || !IsADeleteResult(results->getResult(i)))
            continue;
        // What the cache never held needs no removal.
        const std::unique_ptr<I_KVDataInfo> cached(cache->Exists(record));
        if (!cached)
            continue;
        // The second call runs only when the first one failed, as one more try.
        if (!cache->Remove(record) && !cache->Remove(record)) {
            ReportError(QStringLiteral("Req_DELETE() cannot remove from cache !"));
            // Only this item's entry turns into a failure; the value returned remains the
            // service's own.
            results->setResult(i, KVNET_FAILURE);
        }
    }
    return result;
}

e_KVNetResult C_KVVaultCachePysical::Req_EXIST_LIST(uint64_t, QList<const I_KVDataInfo*>, I_KVVaultResult*)
{
    return KVNET_NOT_SUPPORTED;
}

e_KVNetResult C_KVVaultCachePysical::Req_GET(
    uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role)
{
    if (!HasVaultAndCache(QStringLiteral("Req_GET")))
        return KVNET_BAD_PARAMETER;
    // The cache holds the tree and not the files' contents, so downloads go straight to the vault.
    return m_vault->Req_GET(transaction, item, localPath, role);
}

e_KVNetResult C_KVVaultCachePysical::Req_INFO(
    uint64_t transaction, unsigned long long* used, unsigned long long* maximum)
{
    if (!HasVaultAndCache(QStringLiteral("Req_INFO")))
        return KVNET_BAD_PARAMETER;
    return m_vault->Req_INFO(transaction, used, maximum);
}

e_KVNetResult C_KVVaultCachePysical::Req_GETSIZE(
    uint64_t transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile)
{
    if (!HasVaultAndCache(QStringLiteral("Req_GETSIZE")))
        return KVNET_BAD_PARAMETER;
    return m_vault->Req_GETSIZE(transaction, path, name, size, isFile);
}

e_KVNetResult C_KVVaultCachePysical::Req_LINK_CREATE(uint64_t transaction, QStringList ids, QStringList types,
    QString& link, QString& second, const QString& comment, bool writable)
{
    // Links need nothing from the cache, so here a missing cache does not refuse the request.
    if (!m_vault) {
        ReportError(QStringLiteral("Req_LINK_CREATE() vault or cache si NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    return m_vault->Req_LINK_CREATE(transaction, ids, types, link, second, comment, writable);
}

e_KVNetResult C_KVVaultCachePysical::Req_LINK_UPDATE(
    uint64_t transaction, const QString& hashCode, const QString& text, bool writable)
{
    if (!m_vault) {
        ReportError(QStringLiteral("Req_LINK_UPDATE() vault or cache si NULL !"));
        return KVNET_BAD_PARAMETER;
    }
    return m_vault->Req_LINK_UPDATE(transaction, hashCode, text, writable);
}

e_KVNetResult C_KVVaultCachePysical::Req_EMPTY_TRASH(uint64_t transaction)
{
    if (!HasVaultAndCache(QStringLiteral("Req_EMPTY_TRASH")))
        return KVNET_BAD_PARAMETER;
    return m_vault->Req_EMPTY_TRASH(transaction);
}

e_KVNetResult C_KVVaultCachePysical::Req_RESTORE_TRASH(
    uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    if (!HasVaultAndCache(QStringLiteral("Req_RESTORE_TRASH")))
        return KVNET_BAD_PARAMETER;
    return m_vault->Req_RESTORE_TRASH(transaction, items, results);
}

void C_KVVaultCachePysical::CheckCache()
{
    QWriteLocker locker(&Lock());
    C_KVDataInfoCachePhysical* cache = GetCache();
    // Throws away only a cache that reports an error; a sound one keeps its content.
    if (cache && cache->IsInError())
        cache->CleanCache();
}

// Empties the cache whatever its state. The object itself remains, and the next Prepare loads it
// again if it is no longer loaded.
void C_KVVaultCachePysical::ResetCache()
{
    QWriteLocker locker(&Lock());
    if (C_KVDataInfoCachePhysical* cache = GetCache())
        cache->CleanCache();
}
