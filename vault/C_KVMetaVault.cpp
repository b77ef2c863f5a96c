/*
 * Routes requests to the vault that a record or a number names, and starts, cancels, pauses and
 * shuts down the work around them. Commands from the service bus go to a worker thread; a request
 * method gets its vault from CreateVault, calls it and gives it back through DeleteVault, which
 * frees only vaults not kept in m_table. Copies and moves of files between two vaults pass through
 * a temporary file. Remote vaults in a transfer are also listed in m_transfering, so that a
 * cancel, pause or resume reaches them as well as the kept ones.
 */
#include "vault/C_KVMetaVault.h"

#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "data/I_KVWatchFileSystem.h"
#include "data/KVSelectionParts.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "vault/C_KVCommandThread.h"
#include "vault/C_KVNotifyThread.h"
#include "vault/C_KVVault.h"
#include "vault/C_KVVaultCachePysical.h"
#include "vault/C_KVVaultCachePysicalInfo.h"
#include "vault/C_KVVaultLocal.h"
#include "vault/C_KVVaultResult.h"
#include "vault/KVSourceVaults.h"
#include "vault/KVVaultLayer.h"

#include <QDir>
#include <QThread>

#include <memory>

// Shared by the meta vaults of the process, so that two of them never get the same number for a
// temporary name. It is raised before use: the first name ends in 1.
std::atomic<unsigned long long> C_KVMetaVault::s_tmpIdx { 0 };

namespace {

constexpr int kRemoteType = 101;
constexpr int kLocalType = 100;

// The command numbers the constructor registers on the service bus. ReceiveCommand queues what
// arrives without looking at its number, so a command to be served over the bus must be entered
// here.
const uint32_t kRegistered[] = { CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_ASK_VAULT_EXEC, CMD_TOOL_ASK_VAULT_GET_ALT,
    CMD_TOOL_ASK_VAULT_PUT, CMD_TOOL_ASK_VAULT_INFO, CMD_TOOL_ASK_VAULT_COPY, CMD_TOOL_ASK_VAULT_REMOVE,
    CMD_TOOL_ASK_VAULT_RENAME, CMD_TOOL_ASK_VAULT_CREATE, CMD_TOOL_ASK_VAULT_RESTORE_TRASH,
    CMD_TOOL_ASK_VAULT_EMPTY_TRASH, CMD_TOOL_ASK_LOGIN, CMD_TOOL_ASK_VAULT_GET, CMD_TOOL_ASK_VAULT_EXIST,
    CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_UNCANCEL, CMD_TOOL_CANCEL_ALL, CMD_TOOL_ASK_BACKUP_MODIFIED,
    CMD_TOOL_RESET_CACHE, CMD_TOOL_ASK_VAULT_CHILDINFO, CMD_TOOL_RET_VAULT_CHILDINFO, CMD_TOOL_ASK_CREATEACCOUNT,
    CMD_TOOL_WATCH_SELECTION, CMD_TOOL_ASK_CRYPTKEY, CMD_TOOL_ASK_MKBACKUPACCOUNT, CMD_TOOL_ASK_RMBACKUPACCOUNT,
    CMD_TOOL_ASK_WHEREISMYPASS, CMD_TOOL_ASK_SETCONF, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_BACKUP_INFO,
    CMD_TOOL_ASK_DELETEVFILE, CMD_TOOL_ASK_CHANGEPASSWORD, CMD_TOOL_ASK_SERVERTIMESTAMP, CMD_TOOL_ASK_LIST,
    CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, CMD_TOOL_ASK_VAULT_ISEMPTY, CMD_TOOL_ASK_SERVERTIME, CMD_ASK_SHARE,
    CMD_TOOL_ASK_ACCOUNT_LIST, CMD_ASK_CREATE_BACKUP, CMD_ASK_UPDATE_BACKUP, CMD_ASK_REMOVE_BACKUP };

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, 0);
}

void Trace(const QString& text, e_KVReportType level = KVREPORT_SECONDARY, unsigned long tag = 16)
{
    if (KVReportLevel() >= level)
        KVReport(text, level, tag, 0);
}

bool IsRemote(I_KVVault* vault)
{
    return vault && static_cast<int>(vault->GetType()) == kRemoteType;
}

C_KVServer* ServerOf(I_KVVault* vault)
{
    return dynamic_cast<C_KVServer*>(vault);
}

// Sends a command without parameters; a null receiver, or a number for which KVNewCommand makes
// nothing, is passed over. The command dies when this returns, so the receiver must not keep the
// pointer.
void SendTo(I_KVCommandReceive* receiver, uint32_t id)
{
    if (!receiver)
        return;
    std::unique_ptr<I_KVCommand> command(KVNewCommand(id));
    if (command)
        receiver->ReceiveCommand(command.get());
}

// Sends the bare busy notices around a request to a remote vault.
class C_BusyNotice
{
public:
    // Whether the vault is remote is settled here, once: for another vault m_gui is null and both
    // notices fall away. The destructor then needs only the receiver, not the vault.
    C_BusyNotice(I_KVCommandReceive* gui, I_KVVault* vault, uint32_t before, uint32_t after)
        : m_gui(IsRemote(vault) ? gui : nullptr)
        , m_after(after)
    {
        SendTo(m_gui, before);
    }
    ~C_BusyNotice() { SendTo(m_gui, m_after); }
    C_BusyNotice(const C_BusyNotice&) = delete;
    C_BusyNotice& operator=(const C_BusyNotice&) = delete;

private:
    I_KVCommandReceive* m_gui;
    uint32_t m_after;
};

// Gives the path that Req_COPY sets on the children of a new folder: GetAbsoluteName for a record
// with a name, otherwise GetAbsolutePath, with a final "/" added when missing, so "/a/b" becomes
// "/a/b/".
QString FolderOfChildren(const I_KVDataInfo* folder)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(folder);
    QString path = named ? named->GetAbsoluteName() : folder->GetAbsolutePath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

// The worker is running before this object goes on the bus, because a command may arrive as soon
// as it is registered there. Without a bus m_registered stays false and Shut has nothing to
// remove. The worker starts with no receiver; SetReceive initialises it again with the real one.
C_KVMetaVault::C_KVMetaVault(bool watch)
{
    KVReport(QStringLiteral("C_KVMetaVault creation ..."), KVREPORT_PRIMARY, 8194, 0);
    // The stop of an earlier meta vault's shut-down is for the process, not for this one: its
    // listings would come back empty.
    C_KVDataInfoCachePhysical::RestartCache();
    m_registry = KVGetMetaVaultInfo();
    if (!m_registry)
        m_registry = KVMakeMetaVaultInfo();
    m_pool = new C_KVCommandThread;
    m_pool->Init(this, nullptr);
    m_pool->start(QThread::InheritPriority);
    if (I_KVCommandSwitch* bus = GetServiceCommandSwitch()) {
        bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : kRegistered)
            bus->RegisterCommandID(id, this);
        m_registered = true;
    }
    // The notification thread is bound to the watcher before the watcher starts, so that it is in
    // place for the first change. The thread itself runs only after AddWatchMultiSelection has
    // given it a selection. Without an installed maker no thread is made, and a selection given
    // later is deleted.
    if (watch) {
        const KVWatcherMaker maker = GetWatcherMaker();
        m_watcher = maker ? maker() : nullptr;
        if (m_watcher) {
            m_notifyThread = new C_KVNotifyThread;
            m_notifyThread->Init(m_watcher);
            m_watcher->SetDrive(QStringList { QStringLiteral("/") });
            m_watcher->Start();
        } else {
            Error(QStringLiteral("C_KVMetaVault > no change watcher installed"));
        }
    }
    KVReport(QStringLiteral("C_KVMetaVault creation ok"), KVREPORT_PRIMARY, 8194, 0);
}

// Calls Shut first unless the worker is already stopped. The worker is deleted before the vaults
// in m_table because the requests it runs use them.
C_KVMetaVault::~C_KVMetaVault()
{
    KVReport(QStringLiteral("C_KVMetaVault closing ..."), KVREPORT_PRIMARY, 8208, 0);
    if (m_pool && !m_pool->IsStopped())
        Shut();
    delete m_pool;
    m_pool = nullptr;
    // The watcher feeds the notification thread's filter, so it goes first.
    delete m_watcher;
    m_watcher = nullptr;
    delete m_notifyThread;
    m_notifyThread = nullptr;
    // Kept vaults live as long as the process in the system; here they go with their owner, so that a
    // test or a second meta vault leaves nothing registered on the bus.
    for (I_KVVault* vault : qAsConst(m_table))
        delete vault;
    m_table.clear();
    KVReport(QStringLiteral("C_KVMetaVault closing ok"), KVREPORT_PRIMARY, 8208, 0);
}

bool C_KVMetaVault::Init(const I_KVVaultInfo*)
{
    Trace(QStringLiteral(" C_KVMetaVault::Init()"));
    return true;
}

// Ends the work in a fixed order: off the bus first, so that no new command comes from there; then
// the cancel, so that running transfers break off; then the listing cache; then the worker.
// m_registered makes a second call skip the bus. The cancel flag stays set afterwards, so Req_GET
// and Req_PUT answer KVNET_CANCELLED until UnCancel.
bool C_KVMetaVault::Shut()
{
    Trace(QStringLiteral(" C_KVMetaVault::Shut()"));
    if (m_registered) {
        if (I_KVCommandSwitch* bus = GetServiceCommandSwitch())
            bus->RemoveReceive(this);
        m_registered = false;
    }
    Cancel_old(0);
    // A worker waiting for the service to come back, or a listing cache still loading, would hold
    // up the shut-down.
    C_KVDataInfoCachePhysical::StopCache();
    m_pool->Shut();
    // Up to 100 waits of 10 ms, about one second, for the worker to end by itself; after that it
    // is terminated, and wait returns only when it is gone, so its object can then be deleted.
    for (int i = 0; i < 100 && m_pool->isRunning(); ++i)
        QThread::msleep(10);
    if (m_pool->isRunning()) {
        m_pool->terminate();
        m_pool->wait();
    }
    return true;
}

// Takes ownership of the strategy: it goes to the notification thread, or is deleted here when
// there is no such thread. QThread::start does nothing on a thread already running, so the method
// can be called again with a new selection.
void C_KVMetaVault::AddWatchMultiSelection(C_KVBackupStrategy* strategy)
{
    if (!strategy) {
        Error(QStringLiteral("C_KVMetaVault::AddWatchMultiSelection() Backup Strategy is NULL"));
        return;
    }
    if (!m_notifyThread) {
        delete strategy;
        return;
    }
    m_notifyThread->SetSelection(strategy);
    m_notifyThread->start(QThread::InheritPriority);
}

void C_KVMetaVault::SetReceive(I_KVCommandReceive* receiver)
{
    m_receiver.store(receiver);
    m_pool->Init(this, receiver);
}

void C_KVMetaVault::SetGuiReceive(I_KVCommandReceive* receiver)
{
    m_guiReceiver.store(receiver);
    Trace(QStringLiteral(" C_KVMetaVault::SetGuiReceive() > connected with receiver"));
}

// Only queues the command, so true says nothing of its outcome. With neither a receiver nor a
// service bus the command is reported and not queued, also with true; false means a null command.
bool C_KVMetaVault::ReceiveCommand(I_KVCommand* command)
{
    if (!command) {
        Error(QStringLiteral("C_KVMetaVault::ReceiveCommand() > par_command NULL"));
        return false;
    }
    if (!m_receiver.load() && !GetServiceCommandSwitch()) {
        Error(QStringLiteral("C_KVMetaVault::ReceiveCommand() > m_receiver NULL"));
        return true;
    }
    m_pool->AddCommand(command);
    return true;
}

// The caller owns the returned configuration and must delete it, as the callers here do through
// unique_ptr. Null when there is no registry or it has nothing for the number.
I_KVVaultInfo* C_KVMetaVault::GetVaultConfig(int vaultID)
{
    return m_registry ? m_registry->GetVaultInfo(vaultID) : nullptr;
}

int C_KVMetaVault::GetVaultType(int vaultID)
{
    std::unique_ptr<I_KVVaultInfo> config(GetVaultConfig(vaultID));
    if (!config) {
        Error(QStringLiteral(" C_KVMetaVault::GetVaultType > no vault with this name "));
        return -5;
    }
    return static_cast<int>(config->GetType());
}

// False also when the vault cannot be created, so a false does not prove that the vault lacks the
// capability.
bool C_KVMetaVault::GetVaultCapability(int vaultID, e_KVVaultCap cap)
{
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::GetVaultCapability() > cannot create vault"));
        return false;
    }
    const bool answer = vault->GetVaultCapability(cap);
    DeleteVault(vault);
    return answer;
}

// Hands out the vault for a number: the kept one from m_table if there is one, otherwise a new one
// made from its configuration. The pointer must be given back to DeleteVault, which knows whether
// it is kept. The lock is held throughout, so two threads asking for the same number cannot make
// two kept vaults. Null when the configuration, the maker or the proxy fails.
I_KVVault* C_KVMetaVault::CreateVault(long vaultID)
{
    QMutexLocker lock(&m_tableMutex);
    if (I_KVVault* kept = m_table.value(vaultID, nullptr))
        return kept;
    std::unique_ptr<I_KVVaultInfo> config(GetVaultConfig(static_cast<int>(vaultID)));
    if (!config) {
        Error(QStringLiteral("C_KVMetaVault::CreateVault() vault config NULL"));
        return nullptr;
    }
    I_KVVault* vault = nullptr;
    // Local vaults and those from a maker are kept. A remote vault is kept only behind the caching
    // proxy; without the cache each request gets a vault of its own, which DeleteVault frees.
    bool keep = true;
    switch (static_cast<int>(config->GetType())) {
    case kLocalType:
        vault = new C_KVVaultLocal;
        vault->Init(config.get());
        break;
    case kRemoteType: {
        vault = new C_KVVault;
        vault->Init(config.get());
        // Set before wrapping: the proxy takes this vault over through its configuration, and the
        // common SetVaultID after the switch is then called on the proxy instead.
        vault->SetVaultID(vaultID);
        const auto* remote = dynamic_cast<const C_KVVaultRemoteConfig*>(config.get());
        keep = remote && remote->UseCache();
        if (keep) {
            // The proxy owns the remote vault from here on and stays for the whole process.
            C_KVVaultCachePysicalInfo proxyConfig(vault);
            auto* proxy = new C_KVVaultCachePysical;
            if (!proxy->Init(&proxyConfig)) {
                Error(QStringLiteral("C_KVMetaVault::CreateVault() cannot set up the caching proxy"));
                delete proxy;
                delete vault;
                return nullptr;
            }
            vault = proxy;
        }
        break;
    }
    default: {
        // Mail, contact and bookmark vaults come from the layers above, through their makers.
        const int type = static_cast<int>(config->GetType());
        const KVSourceVaultMaker maker = KVSourceVaultMakerFor(type);
        if (!maker) {
            if (KVIsSourceVaultType(type))
                Error(QStringLiteral("C_KVMetaVault::CreateVault() no vault maker for type %1").arg(type));
            return nullptr;
        }
        vault = maker();
        if (!vault) {
            Error(QStringLiteral("C_KVMetaVault::CreateVault() the maker of type %1 made no vault").arg(type));
            return nullptr;
        }
        vault->Init(config.get());
        break;
    }
    }
    vault->SetVaultID(vaultID);
    if (keep)
        m_table.insert(vaultID, vault);
    return vault;
}

// Frees the vault only when m_table does not hold this very pointer under its number. The vault
// must therefore still carry the number CreateVault gave it. Null is accepted.
void C_KVMetaVault::DeleteVault(I_KVVault* vault)
{
    if (!vault)
        return;
    QMutexLocker lock(&m_tableMutex);
    if (m_table.value(vault->GetVaultID(), nullptr) != vault)
        delete vault;
}

void C_KVMetaVault::ResetCache(int vaultID)
{
    I_KVVault* vault = CreateVault(vaultID);
    if (auto* proxy = dynamic_cast<C_KVVaultCachePysical*>(vault))
        proxy->ResetCache();
    DeleteVault(vault);
}

e_KVNetResult C_KVMetaVault::Req_LIST(
    uint64_t t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    if (!item) {
        Error(QStringLiteral("C_KVMetaVault::Req_LIST() > invalid data info"));
        return KVNET_FAILURE;
    }
    I_KVVault* vault = CreateVault(item->GetVaultID());
    if (!vault) {
        Error(
            QStringLiteral("C_KVMetaVault::Req_LIST() > cannot create vault : ") + QString::number(item->GetVaultID()));
        return KVNET_FAILURE;
    }
    e_KVNetResult result;
    {
        // The block makes the closing notice go out as soon as the answer is there, before
        // DeleteVault may free the vault; the requests below that send busy notices use it the
        // same way.
        C_BusyNotice busy(m_guiReceiver.load(), vault, CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_RET_VAULT_LIST);
        result = vault->Req_LIST(t, item, out, options);
    }
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_CREATE(uint64_t t, I_KVDataInfo* folder)
{
    if (!folder)
        return KVNET_FAILURE;
    I_KVVault* vault = CreateVault(folder->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_CREATE() > cannot create vault"));
        return KVNET_FAILURE;
    }
    e_KVNetResult result;
    {
        C_BusyNotice busy(m_guiReceiver.load(), vault, CMD_TOOL_ASK_VAULT_CREATE, CMD_TOOL_RET_VAULT_CREATE);
        result = vault->Req_CREATE(t, folder);
    }
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_RENAME(uint64_t t, const I_KVDataInfo* item, I_KVDataInfo* renamed)
{
    if (!item)
        return KVNET_BAD_PARAMETER;
    I_KVVault* vault = CreateVault(item->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_RENAME() > cannot create vault"));
        return KVNET_FAILURE;
    }
    e_KVNetResult result;
    {
        C_BusyNotice busy(m_guiReceiver.load(), vault, CMD_TOOL_ASK_VAULT_RENAME, CMD_TOOL_RET_VAULT_RENAME);
        result = vault->Req_RENAME(t, item, renamed);
    }
    DeleteVault(vault);
    return result;
}

// The whole list goes to the vault of the first item, so the items must belong to one vault. Only
// the first is checked for null here. When no vault can be made, results is set up from the items
// before the failure is set for all of them.
e_KVNetResult C_KVMetaVault::Req_DELETE(
    uint64_t t, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results)
{
    if (!results)
        return KVNET_FAILURE;
    if (items.isEmpty() || !items.first()) {
        Error(QStringLiteral("C_KVMetaVault::Req_DELETE : KVNetBadParam"));
        results->setAllResult(KVNET_BAD_PARAMETER);
        return KVNET_BAD_PARAMETER;
    }
    I_KVVault* vault = CreateVault(items.first()->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_DELETE() > cannot create vault"));
        results->Init(items);
        results->setAllResult(KVNET_FAILURE);
        return KVNET_FAILURE;
    }
    e_KVNetResult result;
    {
        C_BusyNotice busy(m_guiReceiver.load(), vault, CMD_TOOL_ASK_VAULT_REMOVE, CMD_TOOL_RET_VAULT_REMOVE);
        result = vault->Req_DELETE(t, items, toTrash, results);
    }
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_EXIST(uint64_t t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out)
        return KVNET_FAILURE;
    I_KVVault* vault = CreateVault(item->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_EXIST() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const e_KVNetResult result = vault->Req_EXIST(t, item, out);
    DeleteVault(vault);
    return result;
}

// Asks the vault of the first item that is not null for the whole list at once. Only when it
// answers KVNET_NOT_SUPPORTED are the items asked for one by one, each from its own vault, so that
// the list may then mix vaults; a null item counts as a failure but does not stop the rest.
e_KVNetResult C_KVMetaVault::Req_EXIST_LIST(uint64_t t, QList<const I_KVDataInfo*> items, I_KVVaultResult* results)
{
    if (!results)
        return KVNET_BAD_PARAMETER;
    const I_KVDataInfo* first = nullptr;
    for (const I_KVDataInfo* item : qAsConst(items)) {
        if (item) {
            first = item;
            break;
        }
    }
    if (!first) {
        Error(items.isEmpty() ? QStringLiteral("C_KVMetaVault::Req_EXIST_LIST : List is empty")
                              : QStringLiteral("C_KVMetaVault::Req_EXIST_LIST : List is full of NULL"));
        results->setAllResult(KVNET_BAD_PARAMETER);
        return KVNET_BAD_PARAMETER;
    }
    I_KVVault* vault = CreateVault(first->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_EXIST_LIST() > cannot create vault"));
        results->setAllResult(KVNET_FAILURE);
        return KVNET_FAILURE;
    }
    const e_KVNetResult result = vault->Req_EXIST_LIST(t, items, results);
    DeleteVault(vault);
    if (result != KVNET_NOT_SUPPORTED)
        return result;

    C_KVSlowDown pace(5, 40);
    for (const I_KVDataInfo* item : qAsConst(items)) {
        pace++;
        if (!item) {
            results->addResult(nullptr, KVNET_FAILURE);
            continue;
        }
        I_KVVault* own = CreateVault(item->GetVaultID());
        if (!own) {
            results->addResult(item, KVNET_FAILURE);
            continue;
        }
        I_KVDataInfo* found = nullptr;
        const e_KVNetResult one = own->Req_EXIST(t, item, &found);
        // Success without a record means that the vault answered but has no such item, which is
        // entered as KVNET_ITEM_MISSING. An error is entered as it came.
        if (one == KVNET_OK && found)
            results->addResult(found, KVNET_OK);
        else if (one == KVNET_OK)
            results->addResult(item, KVNET_ITEM_MISSING);
        else
            results->addResult(item, one);
        delete found;
        DeleteVault(own);
    }
    return results->getGlobalResult();
}

e_KVNetResult C_KVMetaVault::Req_GETCHILDINFO(
    uint64_t t, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem)
{
    if (!folder || !out) {
        Error(QStringLiteral("C_KVMetaVault::Req_GETCHILDINFO param is null"));
        return KVNET_BAD_PARAMETER;
    }
    I_KVVault* vault = CreateVault(folder->GetVaultID());
    if (!vault)
        return KVNET_FAILURE;
    const e_KVNetResult result = vault->Req_GETCHILDINFO(t, folder, out, withHidden, withSystem);
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_INFO(uint64_t t, int vaultID, unsigned long long* used, unsigned long long* maximum)
{
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_INFO() > cannot create vault"));
        return KVNET_FAILURE;
    }
    e_KVNetResult result;
    {
        C_BusyNotice busy(m_guiReceiver.load(), vault, CMD_TOOL_ASK_VAULT_INFO, CMD_TOOL_RET_VAULT_INFO);
        result = vault->Req_INFO(t, used, maximum);
    }
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_GETSIZE(
    uint64_t t, int vaultID, const QString& path, const QString& name, unsigned long long* size, bool isFile)
{
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault)
        return KVNET_FAILURE;
    const e_KVNetResult result = vault->Req_GETSIZE(t, path, name, size, isFile);
    DeleteVault(vault);
    return result;
}

// Only remote vaults are asked for links: another vault gets KVNET_LINK_NOT_SUPPORTED without a
// call. Req_LINK_UPDATE follows the same rule.
e_KVNetResult C_KVMetaVault::Req_LINK_CREATE(uint64_t t, int vaultID, QStringList ids, QStringList types, QString& link,
    QString& second, const QString& comment, bool writable)
{
    Trace(QStringLiteral(" C_KVMetaVault::Req_LINK_CREATE > obsolete..."));
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_LINK_CREATE() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const e_KVNetResult result = IsRemote(vault)
        ? vault->Req_LINK_CREATE(t, ids, types, link, second, comment, writable)
        : KVNET_LINK_NOT_SUPPORTED;
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_LINK_UPDATE(
    uint64_t t, int vaultID, const QString& hashCode, const QString& text, bool writable)
{
    Trace(QStringLiteral(" C_KVMetaVault::Req_LINK_UPDATE > obsolete..."));
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_LINK_UPDATE() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const e_KVNetResult result
        = IsRemote(vault) ? vault->Req_LINK_UPDATE(t, hashCode, text, writable) : KVNET_LINK_NOT_SUPPORTED;
    DeleteVault(vault);
    return result;
}

// The item serves only to name the vault; the vault itself is not told which item it was.
e_KVNetResult C_KVMetaVault::Req_EMPTY_TRASH(uint64_t t, const I_KVDataInfo* anyItem)
{
    if (!anyItem)
        return KVNET_BAD_PARAMETER;
    I_KVVault* vault = CreateVault(anyItem->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_EMPTY_TRASH() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const e_KVNetResult result = vault->Req_EMPTY_TRASH(t);
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_RESTORE_TRASH(
    uint64_t t, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
{
    if (!results || items.isEmpty() || !items.first())
        return KVNET_FAILURE;
    I_KVVault* vault = CreateVault(items.first()->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_RESTORE_TRASH() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const e_KVNetResult result = vault->Req_RESTORE_TRASH(t, items, results);
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_IS_EMPTY(int vaultID, bool& empty)
{
    I_KVVault* vault = CreateVault(vaultID);
    if (!vault)
        return KVNET_FAILURE;
    const e_KVNetResult result = vault->Req_IS_EMPTY(empty);
    DeleteVault(vault);
    return result;
}

// Gives the vault behind the proxy for a cached remote vault, otherwise the remote vault itself.
// Null for a null or other vault and when its configuration is not found. The result is not the
// caller's to delete. ForEachRemoteVault calls this while holding m_tableMutex, so nothing in here
// may call CreateVault or DeleteVault, which take the same lock.
I_KVVault* C_KVMetaVault::GetARemoteVault(I_KVVault* vault)
{
    if (!IsRemote(vault))
        return nullptr;
    std::unique_ptr<I_KVVaultInfo> config(GetVaultConfig(static_cast<int>(vault->GetVaultID())));
    if (!config) {
        Error(QStringLiteral("C_KVMetaVault::GetARemoteVault() > no vault config"));
        return nullptr;
    }
    const auto* remote = dynamic_cast<const C_KVVaultRemoteConfig*>(config.get());
    if (remote && remote->UseCache()) {
        auto* proxy = dynamic_cast<C_KVVaultCachePysical*>(vault);
        return proxy ? proxy->GetVault() : vault;
    }
    return vault;
}

// Runs step on the transferring vaults, then on the kept ones, holding one lock at a time. A kept
// vault that is in a transfer is visited more than once, so step must bear being repeated. It must
// not call methods that take these locks, such as CreateVault or EndTransferingVault.
void C_KVMetaVault::ForEachRemoteVault(const std::function<void(I_KVVault*)>& step)
{
    {
        QMutexLocker lock(&m_transferingMutex);
        for (I_KVVault* vault : qAsConst(m_transfering))
            if (I_KVVault* remote = GetARemoteVault(vault))
                step(remote);
    }
    QMutexLocker lock(&m_tableMutex);
    for (I_KVVault* vault : qAsConst(m_table))
        if (I_KVVault* remote = GetARemoteVault(vault))
            step(remote);
}

// The flags are set before the vaults are told: a Req_GET or Req_PUT that has not yet called its
// vault then sees m_cancelled, and a remote one already inside the call is reached through its
// server.
void C_KVMetaVault::Cancel_old(unsigned char code)
{
    m_cancelled.store(true);
    CancelCopy();
    ForEachRemoteVault([code](I_KVVault* remote) {
        if (C_KVServer* server = ServerOf(remote))
            server->Cancel_old(code);
    });
    SendTo(m_receiver.load(), CMD_TOOL_CANCEL_ALL);
}

// Undoes Cancel_old for the flag and the servers. The copy cancel is separate: StartNewCopy clears
// it, or TakeCopyCancel takes it.
void C_KVMetaVault::UnCancel()
{
    m_cancelled.store(false);
    ForEachRemoteVault([](I_KVVault* remote) {
        if (C_KVServer* server = ServerOf(remote))
            server->UnCancel();
    });
}

void C_KVMetaVault::Pause(uint64_t t)
{
    C_KVCancel::Pause(t);
    ForEachRemoteVault([](I_KVVault* remote) { remote->Pause(0); });
    m_paused.store(true);
}

void C_KVMetaVault::Resume(uint64_t t)
{
    C_KVCancel::Resume(t);
    ForEachRemoteVault([](I_KVVault* remote) { remote->Resume(0); });
    m_paused.store(false);
}

bool C_KVMetaVault::BufferCommand(I_KVCommand*)
{
    return false;
}

void C_KVMetaVault::AddBuffer(I_KVCommandReceive* receiver, const QString& text)
{
    if (!receiver)
        return;
    std::unique_ptr<I_KVCommand> command(KVNewCommand(CMD_TOOL_ADD_BUFFER));
    if (!command)
        return;
    command->AddParam(text);
    receiver->ReceiveCommand(command.get());
}

void C_KVMetaVault::EndBuffer(I_KVCommandReceive* receiver)
{
    SendTo(receiver, CMD_TOOL_END_BUFFER);
}

void C_KVMetaVault::SendGenericCommand(unsigned long id)
{
    SendTo(m_guiReceiver.load(), static_cast<uint32_t>(id));
}

// Hands out a name and deletes what an earlier run may have left under it, since the counter
// starts again with each process. The file itself is not made here, and the caller deletes it when
// done. The directory is ensured on each call, so it may vanish between two of them.
QString C_KVMetaVault::GetATempFileName()
{
    QMutexLocker lock(&m_tempNameMutex);
    QString name = tmppath() + QStringLiteral("metatmpfile") + QString::number(++s_tmpIdx);
    ForcePrivateDirectory(tmppath());
    DelATempFileName(name);
    return name;
}

// A path that is not a file is handled as a directory, also when nothing is there, which is the
// usual case for a new name from GetATempFileName.
bool C_KVMetaVault::DelATempFileName(const QString& path)
{
    if (IsFile(path)) {
        Trace(QStringLiteral(" FS > C_KVMetaVault::DelATempFileName DelFile : ") + path, KVREPORT_FULL, 192);
        return DelFile(path);
    }
    Trace(QStringLiteral(" FS > C_KVMetaVault::DelATempFileName DelDirectory : ") + path, KVREPORT_FULL, 192);
    return DelDirectory(path);
}

void C_KVMetaVault::SetServerReceive(I_KVVault* vault, I_KVCommandReceive* receiver)
{
    if (C_KVServer* server = ServerOf(GetARemoteVault(vault)))
        server->SetReceive(receiver);
}

// Enters a remote vault in the list that cancel and pause walk, which is how they reach a vault
// not kept in m_table. Each call needs its EndTransferingVault before DeleteVault, or the list
// would hold a freed pointer. A kept vault may be listed several times, once for each transfer.
void C_KVMetaVault::AddTransferingVault(I_KVVault* vault)
{
    if (!IsRemote(vault))
        return;
    {
        QMutexLocker lock(&m_transferingMutex);
        m_transfering.append(vault);
    }
    std::unique_ptr<I_KVVaultInfo> config(GetVaultConfig(static_cast<int>(vault->GetVaultID())));
    const auto* remote = dynamic_cast<const C_KVVaultRemoteConfig*>(config.get());
    // Without the cache the vault's server gets the interface as its receiver; Req_GET and Req_PUT
    // then put m_receiver in its place when one is set.
    if (remote && !remote->UseCache()) {
        if (I_KVCommandReceive* gui = m_guiReceiver.load())
            SetServerReceive(vault, gui);
    }
}

// Removes one entry only, so that other transfers of the same kept vault stay listed. The server's
// cancel is cleared too, because a kept vault goes on to serve later requests.
void C_KVMetaVault::EndTransferingVault(I_KVVault* vault)
{
    QMutexLocker lock(&m_transferingMutex);
    const int at = m_transfering.indexOf(vault);
    if (at < 0)
        return;
    if (C_KVServer* server = ServerOf(GetARemoteVault(vault)))
        server->UnCancel();
    m_transfering.remove(at);
}

namespace {
// The item's ID, when there is one, is the first parameter and t the second; an end notice carries
// t alone.
void SendTransfer(I_KVCommandReceive* gui, uint32_t id, unsigned long long t, const QString* itemId)
{
    if (!gui)
        return;
    std::unique_ptr<I_KVCommand> command(KVNewCommand(id));
    if (!command)
        return;
    if (itemId)
        command->AddParam(*itemId);
    command->AddParam(static_cast<uint64_t>(t));
    gui->ReceiveCommand(command.get());
}
} // namespace

void C_KVMetaVault::AddUpload(unsigned long long t, const QString& id)
{
    SendTransfer(m_guiReceiver.load(), CMD_TOOL_ADD_UPLOAD, t, &id);
}

void C_KVMetaVault::AddDownload(unsigned long long t, const QString& id)
{
    SendTransfer(m_guiReceiver.load(), CMD_TOOL_ADD_DOWNLOAD, t, &id);
}

void C_KVMetaVault::EndUpload(unsigned long long t)
{
    SendTransfer(m_guiReceiver.load(), CMD_TOOL_END_UPLOAD, t, nullptr);
}

void C_KVMetaVault::EndDownload(unsigned long long t)
{
    SendTransfer(m_guiReceiver.load(), CMD_TOOL_END_DOWNLOAD, t, nullptr);
}

// Called before a copy, with EndCopy after it. Clearing the flag keeps a cancel meant for an
// earlier copy from stopping this one.
void C_KVMetaVault::StartNewCopy()
{
    ++m_copyCount;
    m_copyCancelled.store(false);
}

void C_KVMetaVault::EndCopy()
{
    // A cancel has set the count to 0 under the copies still running; were their ends to take it
    // below 0, the next copy would count 0 and no later cancel could stop it.
    int32_t count = m_copyCount.load();
    // When another thread changed the count in between, the exchange fails and loads the new
    // value, and the test against 0 is made again. With two copies running, a cancel takes the
    // count from 2 to 0, both ends leave it at 0, and the next StartNewCopy makes it 1.
    while (count > 0 && !m_copyCount.compare_exchange_weak(count, count - 1)) { }
}

// A cancel with no copy running sets no flag, so it cannot stop a copy that starts later.
void C_KVMetaVault::CancelCopy()
{
    if (m_copyCount.load() > 0)
        m_copyCancelled.store(true);
    m_copyCount.store(0);
}

bool C_KVMetaVault::TakeCopyCancel()
{
    return m_copyCancelled.exchange(false);
}

// Fetches an item through its vault. path goes in as the wanted place and may come back naming a
// file the vault itself owns, so a caller must compare the two before deleting it. For a remote
// vault the transfer is listed and announced before the call, and both are ended after it,
// whatever the result.
e_KVNetResult C_KVMetaVault::Req_GET(uint64_t t, const I_KVDataInfo* item, QString& path, e_KVGetRole role)
{
    if (!item) {
        Error(QStringLiteral("C_KVMetaVault::Req_GET() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (m_cancelled.load())
        return KVNET_CANCELLED;
    if (item->GetVaultID() < 0)
        return KVNET_FAILURE;
    I_KVVault* vault = CreateVault(item->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_GET() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const bool remote = IsRemote(vault);
    if (remote) {
        AddTransferingVault(vault);
        AddDownload(t, item->GetID());
        if (I_KVCommandReceive* receiver = m_receiver.load())
            SetServerReceive(vault, receiver);
    }
    // Asked again because a cancel may have come while the transfer was being set up. A remote
    // vault is listed by now, so a later cancel reaches its server directly.
    const e_KVNetResult result = m_cancelled.load() ? KVNET_CANCELLED : vault->Req_GET(t, item, path, role);
    if (remote) {
        EndTransferingVault(vault);
        EndDownload(t);
    }
    DeleteVault(vault);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_PUT(
    uint64_t t, const QString& path, I_KVDataInfo* target, bool replace, e_KVCrypto crypto)
{
    if (path.isEmpty() || !target) {
        Error(QStringLiteral("C_KVMetaVault::Req_PUT() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral(" C_KVMetaVault::Req_PUT() > ") + path, KVREPORT_FULL, 192);
    if (m_cancelled.load())
        return KVNET_CANCELLED;
    I_KVVault* vault = CreateVault(target->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_PUT() > cannot create vault"));
        return KVNET_FAILURE;
    }
    const bool remote = IsRemote(vault);
    if (remote) {
        AddTransferingVault(vault);
        AddUpload(t, target->GetID());
        if (I_KVCommandReceive* receiver = m_receiver.load())
            SetServerReceive(vault, receiver);
    }
    // The second cancel test serves the same end as in Req_GET; when it hits, nothing is stored,
    // but the listing and the upload notice are still ended below.
    const e_KVNetResult result
        = m_cancelled.load() ? KVNET_CANCELLED : vault->Req_PUT(t, path, target, replace, crypto);
    if (remote) {
        EndTransferingVault(vault);
        EndUpload(t);
    }
    DeleteVault(vault);
    return result;
}

// The common end of a copy between two vaults: closes the notice, gives both vaults back and lets
// a pending copy cancel override the result, even a success. Neither vault may be used after it.
e_KVNetResult C_KVMetaVault::EndOfCopy(bool notice, I_KVVault* source, I_KVVault* target, e_KVNetResult result)
{
    if (notice)
        SendTo(m_guiReceiver.load(), CMD_TOOL_RET_VAULT_COPY);
    DeleteVault(source);
    DeleteVault(target);
    return TakeCopyCancel() ? KVNET_CANCELLED : result;
}

// Within one vault that vault does the copy itself. Between two, a file goes through a temporary
// file, while a folder is created in the target and its children are copied by calling this method
// again, so a tree is worked through depth first. Req_PUT is asked not to replace an existing
// item.
e_KVNetResult C_KVMetaVault::Req_COPY(uint64_t t, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
{
    if (!source || !target) {
        Error(QStringLiteral("C_KVMetaVault::Req_COPY() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (source->GetVaultID() < 0)
        return KVNET_FAILURE;
    I_KVVault* to = CreateVault(target->GetVaultID());
    if (!to) {
        Error(QStringLiteral("C_KVMetaVault::Req_COPY() > cannot create vault"));
        return KVNET_FAILURE;
    }
    if (source->GetVaultID() == target->GetVaultID()) {
        const bool notice = IsRemote(to);
        if (notice)
            SendTo(m_guiReceiver.load(), CMD_TOOL_ASK_VAULT_COPY);
        const e_KVNetResult result = to->Req_COPY(t, source, target, move);
        if (notice)
            SendTo(m_guiReceiver.load(), CMD_TOOL_RET_VAULT_COPY);
        DeleteVault(to);
        return result;
    }
    I_KVVault* from = CreateVault(source->GetVaultID());
    if (!from) {
        Error(QStringLiteral("C_KVMetaVault::Req_COPY() > cannot create vault"));
        DeleteVault(to);
        return KVNET_FAILURE;
    }
    const bool notice = IsRemote(from) || IsRemote(to);
    if (notice)
        SendTo(m_guiReceiver.load(), CMD_TOOL_ASK_VAULT_COPY);

    const bool folder = C_KVDataUtils::IsFolder(source);
    const QString temporary = GetATempFileName();
    QString path = temporary;
    if (IsRemote(from)) {
        AddTransferingVault(from);
        AddDownload(t, source->GetID());
    }
    // KVNET_OK stands in for the download of a folder, which is not fetched, so that the code goes
    // on to Req_CREATE.
    const e_KVNetResult fetched = folder ? KVNET_OK : from->Req_GET(t, source, path, KVGETROLE_FETCH);
    if (IsRemote(from)) {
        EndTransferingVault(from);
        EndDownload(t);
    }
    // A failed download ends the copy: uploading a missing or partial file would at best fail
    // later, at worst store a truncated item.
    e_KVNetResult result = fetched;
    if (fetched != KVNET_OK) {
        Error(QStringLiteral("C_KVMetaVault::Req_COPY() > download failed"));
    } else {
        if (IsRemote(to)) {
            AddTransferingVault(to);
            AddUpload(t, target->GetID());
        }
        // A folder is made rather than stored: the local disk stores file records only, and the
        // children then go into the new folder one by one.
        result = folder ? to->Req_CREATE(t, target) : to->Req_PUT(t, path, target, false, static_cast<e_KVCrypto>(0));
        if (IsRemote(to)) {
            EndTransferingVault(to);
            EndUpload(t);
        }
    }
    // A path the source vault handed out is its own file and stays.
    if (path == temporary)
        DelATempFileName(temporary);
    // A file is finished here, and so is a folder that could not be made: its children would have
    // nowhere to go.
    if (result != KVNET_OK || !folder)
        return EndOfCopy(notice, from, to, result);

    s_KVLISTOptions options;
    // Depth 1 asks for the direct children only, as the recursion lists each subfolder itself.
    // Hidden and system items are not asked for.
    options.depth = 1;
    options.filesOnly = false;
    options.foldersOnly = false;
    options.sort = false;
    options.firstOnly = false;
    options.withHidden = false;
    options.slowDown = false;
    options.attributeMask = 0;
    options.reserved = false;
    options.withSystem = false;
    options.initId = -1;
    I_KVDataContainer* listing = nullptr;
    const e_KVNetResult listed = from->Req_LIST(t, source, listing, options);
    if (listed != KVNET_OK || !listing) {
        delete listing;
        // Without a container nothing below the folder was copied: that is no success.
        Error(QStringLiteral("C_KVMetaVault::Req_COPY() > list for recusirve copy failed"));
        return EndOfCopy(notice, from, to, listed == KVNET_OK ? KVNET_FAILURE : listed);
    }
    std::unique_ptr<I_KVDataContainer> children(listing);
    const QString into = FolderOfChildren(target);
    // One child's failure does not stop its siblings; it is remembered and turns the final answer
    // into KVNET_FAILURE. With three children of which the second fails, the first and third are
    // still copied.
    bool failed = false;
    const unsigned long count = children->Count();
    for (unsigned long i = 0; i < count; ++i) {
        if (m_copyCancelled.load())
            return EndOfCopy(notice, from, to, KVNET_CANCELLED);
        std::unique_ptr<I_KVDataInfo> child(children->Extract(i));
        if (!child) {
            Error(QStringLiteral("C_KVMetaVault::Req_COPY() > Req_LIST > loc_dataInfo invalid"));
            failed = true;
            continue;
        }
        I_KVDataInfo* built = nullptr;
        C_KVDataUtils::BuildDataInfo(child.get(), target->GetVaultID(), &built);
        std::unique_ptr<I_KVDataInfo> childTarget(built);
        if (!childTarget) {
            failed = true;
            continue;
        }
        childTarget->SetVaultID(target->GetVaultID());
        childTarget->SetAbsolutePath(into);
        childTarget->SetAllAttributes(child->GetAllAttributes());
        const e_KVNetResult one = Req_COPY(t, child.get(), childTarget.get(), move);
        // The inner call may already have taken the flag in EndOfCopy, so its KVNET_CANCELLED is
        // what carries the cancel up through the levels; the flag is tested too, for a cancel that
        // came since.
        if (one == KVNET_CANCELLED || m_copyCancelled.load())
            return EndOfCopy(notice, from, to, KVNET_CANCELLED);
        if (one != KVNET_OK)
            failed = true;
    }
    children.reset();
    return EndOfCopy(notice, from, to, failed ? KVNET_FAILURE : KVNET_OK);
}

// Within one vault that vault moves the item itself. Between two, the item is fetched, stored and
// then deleted at the source, each step only after the one before succeeded. When the delete
// fails, its error is returned although the target already has its copy.
e_KVNetResult C_KVMetaVault::Req_MOVE(uint64_t t, const I_KVDataInfo* source, I_KVDataInfo* target)
{
    if (!source || !target) {
        Error(QStringLiteral("C_KVMetaVault::Req_MOVE() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (source->GetVaultID() < 0)
        return KVNET_FAILURE;
    I_KVVault* from = CreateVault(source->GetVaultID());
    if (!from) {
        Error(QStringLiteral("C_KVMetaVault::Req_MOVE() > cannot create vault"));
        return KVNET_FAILURE;
    }
    if (source->GetVaultID() == target->GetVaultID()) {
        const bool notice = IsRemote(from);
        if (notice)
            SendTo(m_guiReceiver.load(), CMD_TOOL_ASK_VAULT_COPY);
        const e_KVNetResult result = from->Req_MOVE(t, source, target);
        if (notice)
            SendTo(m_guiReceiver.load(), CMD_TOOL_RET_VAULT_COPY);
        DeleteVault(from);
        return result;
    }
    I_KVVault* to = CreateVault(target->GetVaultID());
    if (!to) {
        DeleteVault(from);
        return KVNET_FAILURE;
    }
    // Through a temporary file like a copy, so that the target vault writes the item where its own
    // record names it; the local disk may hand out its stored file instead.
    const QString temporary = GetATempFileName();
    QString path = temporary;
    if (IsRemote(from)) {
        AddTransferingVault(from);
        AddDownload(t, source->GetID());
    }
    e_KVNetResult result = from->Req_GET(t, source, path, KVGETROLE_FETCH);
    if (IsRemote(from)) {
        EndTransferingVault(from);
        EndDownload(t);
    }
    if (result == KVNET_OK) {
        if (IsRemote(to)) {
            AddTransferingVault(to);
            AddUpload(t, target->GetID());
        }
        result = to->Req_PUT(t, path, target, false, static_cast<e_KVCrypto>(0));
        if (IsRemote(to)) {
            EndTransferingVault(to);
            EndUpload(t);
        }
    }
    if (path == temporary)
        DelATempFileName(temporary);
    // The source goes only once its copy is stored.
    if (result == KVNET_OK) {
        C_KVVaultResult deleted;
        result = from->Req_DELETE(t, { source }, false, &deleted);
    }
    DeleteVault(to);
    DeleteVault(from);
    return result;
}

e_KVNetResult C_KVMetaVault::Req_GET_PREVIEW(uint64_t t, const I_KVDataInfo* item, const QString& fileName)
{
    if (!item) {
        Error(QStringLiteral("C_KVMetaVault::Req_GET_PREVIEW() : I_KVDataInfo == NULL"));
        return KVNET_BAD_PARAMETER;
    }
    if (item->GetVaultID() < 0)
        return KVNET_FAILURE;
    I_KVVault* vault = CreateVault(item->GetVaultID());
    if (!vault) {
        Error(QStringLiteral("C_KVMetaVault::Req_GET_PREVIEW() > cannot create vault"));
        return KVNET_FAILURE;
    }
    // Only a remote vault behind it holds thumbnails; no transfer notices, no transferring list.
    auto* remote = dynamic_cast<C_KVVault*>(GetARemoteVault(vault));
    const e_KVNetResult result = remote ? remote->Req_GET_PREVIEW(t, item, fileName) : KVNET_NOT_SUPPORTED;
    // The vault from CreateVault goes back, not the one taken out from behind the proxy: that one
    // is not in m_table and would be deleted under a proxy still using it.
    DeleteVault(vault);
    return result;
}
