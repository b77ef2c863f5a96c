/*
 * Turns the interface's account requests into engine commands, and the commands that come back
 * through ReceiveCommand into signals. Sizes and counts per category are held under m_mutex,
 * stored in the configuration as two lists joined by '|', and read back when UIConnected runs.
 * Frequent changes are gathered and shown at intervals on the object's own thread; the set's own
 * figures do the same under a separate lock, m_infoLock. UpdateAccount and AddAccount leave their
 * mark in m_restore, which the next SetCurrentAccount reads to choose how the set is started.
 */
#include "behavior/C_KVPrivateBehaviorAccountInfo.h"

#include "behavior/KVBehaviorBus.h"
#include "behavior/KVBridgeConverters.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVMachineID.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "vault/C_KVLSBackupCache.h"
#include "vault/C_KVVaultCachePysical.h"

#include <QMetaType>
#include <QStringList>
#include <QTimer>

namespace {

// First parameter of the calculation commands that OnCalculation accepts; figures of other scans
// are ignored.
constexpr int32_t kRemoteCalculation = 10000;
// Second parameter of CMD_ACTION_BACKUP_INIT: kSetTakenUp when m_restore is set or the set is
// opened read-only, kSetChosen otherwise.
constexpr uint32_t kSetChosen = 45;
constexpr uint32_t kSetTakenUp = 46;

// Qt can queue a signal to another thread only if it knows the argument types by name.
void RegisterMetaTypes()
{
    qRegisterMetaType<s_computerInfo>("s_computerInfo");
    qRegisterMetaType<s_KVBackupInfo>("s_KVBackupInfo");
    qRegisterMetaType<e_KVAccountError>("e_KVAccountError");
}

// Without an application centre the path stays empty, and DelDirectory is then not called at all.
void DeleteRecoveryFolder()
{
    C_KVAppCenter* centre = GetAppCenter();
    const QString folder = centre ? centre->GetRecoveryPath() : QString();
    if (!folder.isEmpty())
        DelDirectory(folder);
}

} // namespace

C_KVPrivateBehaviorAccountInfo::C_KVPrivateBehaviorAccountInfo()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_BACKUP_COUNTERS, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_CALCULATE_END, CMD_TOOL_CALC_END,
            CMD_TOOL_CALC_FOUND, CMD_TOOL_RET_BACKUP_INFO, CMD_TOOL_START_LOGIN_ERROR, CMD_RET_CREATE_BACKUP,
            CMD_RET_REMOVE_BACKUP, CMD_RET_UPDATE_BACKUP });
    RegisterMetaTypes();
    // The object is already attached at this point, so the figures are read under the lock.
    QMutexLocker locker(&m_mutex);
    for (int category = 0; category < kCategories; ++category)
        EmitCategory(category);
}

C_KVPrivateBehaviorAccountInfo::~C_KVPrivateBehaviorAccountInfo()
{
    // Done in the destructor's body, while the mutexes and figures that ReceiveCommand uses still
    // exist.
    kvbehavior::Detach(this);
}

// Results 8, 145 and 0 decide by themselves; for any other the network status at this moment
// decides. Result 12 gives KVACCOUNT_MAINTENANCE while the status is 3, but KVACCOUNT_FAILED while
// it is 1.
e_KVAccountError C_KVPrivateBehaviorAccountInfo::GetAccountError(e_KVNetResult result)
{
    if (result == 8)
        return KVACCOUNT_NO_INTERNET;
    if (result == 145)
        return KVACCOUNT_NAME_EXISTS;
    if (result == 0)
        return KVACCOUNT_OK;
    const int status = kvbehavior::NetworkStatus();
    if (status == 2 || status == 0)
        return KVACCOUNT_NO_INTERNET;
    if (status == 3)
        return KVACCOUNT_MAINTENANCE;
    return KVACCOUNT_FAILED;
}

// Takes effect at the next SetCurrentAccount; AddAccount and UpdateAccount overwrite it.
void C_KVPrivateBehaviorAccountInfo::SetRestore(bool restore)
{
    m_restore = restore;
}

// Filled on first use and then kept. An empty machineID is the sign that it is not filled yet, so
// if GetMachineID gives nothing, the next call tries again.
const s_computerInfo& C_KVPrivateBehaviorAccountInfo::ThisComputer()
{
    if (m_thisComputer.machineID.isEmpty()) {
        m_thisComputer.machineID = GetMachineID();
        m_thisComputer.computerName = GetComputerName();
        m_thisComputer.session = GetUserName();
    }
    return m_thisComputer;
}

void C_KVPrivateBehaviorAccountInfo::AskThisComputerInfo()
{
    emit Ret_AskThisComputerInfo(ThisComputer());
}

// Whatever computer the caller's copy names is replaced by this one, which is how a set from
// another machine is taken over.
s_KVBackupInfo C_KVPrivateBehaviorAccountInfo::OnThisComputer(const s_KVBackupInfo& set)
{
    ThisComputer();
    s_KVBackupInfo chosen = set;
    chosen.computer = m_thisComputer;
    return chosen;
}

// Has no Ret_ signal: the figures reach the interface as Update_BackupInfo, once OnBackupInfo has
// received them.
void C_KVPrivateBehaviorAccountInfo::AskAccountInfo()
{
    C_KVCommand ask(CMD_TOOL_ASK_BACKUP_INFO);
    kvbehavior::Send(ask);
}

void C_KVPrivateBehaviorAccountInfo::SetCurrentAccount(s_KVBackupInfo set, bool par_readOnly)
{
    const s_KVBackupInfo chosen = OnThisComputer(set);
    // Without a stored login the call ends here, before any setting is written or command sent.
    std::unique_ptr<C_KVDataLoginInfo> login = kvbehavior::StoredLogin("UserInfo");
    if (!login) {
        emit Ret_SetCurrentAccount(KVACCOUNT_NO_LOGIN, chosen);
        return;
    }
    kvbehavior::SetConf("Backup_in_ReadOnly", BoolToStr(par_readOnly), KVCONF_LOCAL);
    login->SetSSOMode(kvbehavior::CoreOption("SSO_MODE"));
    login->SetDomain(kvbehavior::CoreOption("SSO_DOMAIN"));
    // Compared before SetBackupInfo replaces the old set. Going from "Laptop" to "Desktop" zeroes
    // the figures; choosing "Laptop" again, or a first set when none was stored, keeps them.
    if (login->GetBackupInfo() && !login->GetBackupInfo()->m_name.isEmpty()
        && login->GetBackupInfo()->m_name != chosen.name)
        ClearFigures();
    const std::unique_ptr<C_KVDataBackupInfo> record(StructToBackupInfo(chosen));
    login->SetBackupInfo(record.get());
    C_KVCommand init(CMD_ACTION_BACKUP_INIT);
    init.AddParam(static_cast<const I_KVSerialize*>(login.get()));
    // The || binds tighter than the ?:, so either flag alone is enough for kSetTakenUp.
    init.AddParam(m_restore || par_readOnly ? kSetTakenUp : kSetChosen);
    kvbehavior::Send(init);
    // Says that the command was handed to Send; no result of the initialisation is looked at here.
    emit Ret_SetCurrentAccount(KVACCOUNT_OK, chosen);
}

void C_KVPrivateBehaviorAccountInfo::AddAccount(s_KVBackupInfo set)
{
    // The folder goes before the service has answered. The outcome of the creation comes later,
    // through OnSetAnswer.
    DeleteRecoveryFolder();
    // A set made now has nothing to take up again: its first backup is not held back.
    m_restore = false;
    const std::unique_ptr<C_KVDataBackupInfo> record(StructToBackupInfo(OnThisComputer(set)));
    C_KVCommand create(CMD_ASK_CREATE_BACKUP);
    create.AddParam(static_cast<const I_KVSerialize*>(record.get()));
    kvbehavior::Send(create);
}

void C_KVPrivateBehaviorAccountInfo::UpdateAccount(s_KVBackupInfo par_old, s_KVBackupInfo par_new)
{
    DeleteRecoveryFolder();
    // Set even when the comparison below finds nothing to change, so that the following
    // SetCurrentAccount still sends kSetTakenUp.
    m_restore = true;
    const s_KVBackupInfo chosen = OnThisComputer(par_new);
    // The request is skipped only if the name and all four computer fields match. The same name
    // under another session still goes to the service, because the set then has to move to this
    // one.
    if (par_old.name == chosen.name && par_old.computer.machineID == chosen.computer.machineID
        && par_old.computer.computerName == chosen.computer.computerName
        && par_old.computer.session == chosen.computer.session && par_old.computer.network == chosen.computer.network) {
        kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorAccountInfo::UpdateAccount() : no need of udate - already ")
            + chosen.name + QLatin1Char(' ') + chosen.computer.machineID + QLatin1Char(' ')
            + chosen.computer.computerName + QLatin1Char(' ') + chosen.computer.session);
        emit Ret_UpdateAccount(KVACCOUNT_OK, chosen);
        return;
    }
    const std::unique_ptr<C_KVDataBackupInfo> record(StructToBackupInfo(chosen));
    C_KVCommand update(CMD_ASK_UPDATE_BACKUP);
    // The old name goes separately, since the record carries only the new one.
    update.AddParam(par_old.name);
    update.AddParam(static_cast<const I_KVSerialize*>(record.get()));
    kvbehavior::Send(update);
}

void C_KVPrivateBehaviorAccountInfo::RemoveAccount(s_KVBackupInfo set)
{
    // Sent as given, without OnThisComputer, so the record keeps the computer the set belongs to.
    const std::unique_ptr<C_KVDataBackupInfo> record(StructToBackupInfo(set));
    C_KVCommand remove(CMD_ASK_REMOVE_BACKUP);
    remove.AddParam(static_cast<const I_KVSerialize*>(record.get()));
    kvbehavior::Send(remove);
}

// Call with m_mutex held. A directly connected receiver therefore runs inside the lock and must
// not call back into a method that takes it. Clearing the bit spares a paced display of the same
// figure; the count is kept in 64 bits and narrowed for the signal.
void C_KVPrivateBehaviorAccountInfo::EmitCategory(int category)
{
    m_pendingCategories &= ~(1u << category);
    emit Update_CategoryInfo(
        static_cast<e_KVBackupCategory>(category), m_size[category], static_cast<ulong32>(m_count[category]));
}

// Call with m_mutex held. Each category has one bit, 8 for category 3, and the first one marked
// schedules a single display; later ones only add their bit until it runs.
void C_KVPrivateBehaviorAccountInfo::ShowCategoryPaced(int category)
{
    m_pendingCategories |= 1u << category;
    if (m_categoriesQueued)
        return;
    m_categoriesQueued = true;
    // What is left of the interval since the last display. With an interval of 500 ms, a display
    // at 10000 and a change at 10200 leave 300; after a longer pause the result is negative and
    // becomes 0.
    const qint64 wait = qMax(qint64(0), m_categoriesShownMs + kCategoriesEveryMs - kvbehavior::NowMs());
    // Shown on the behaviour's own thread, so that a figure shown later never overtakes it there.
    QMetaObject::invokeMethod(
        this,
        [this, wait] {
            // Even with no wait this runs from the event queue, after the caller has had the
            // chance to release m_mutex, which ShowPendingCategories takes itself.
            if (wait == 0)
                ShowPendingCategories();
            else
                QTimer::singleShot(int(wait), this, &C_KVPrivateBehaviorAccountInfo::ShowPendingCategories);
        },
        Qt::QueuedConnection);
}

void C_KVPrivateBehaviorAccountInfo::ShowPendingCategories()
{
    QMutexLocker locker(&m_mutex);
    // Reset under the same lock that guards the bits, so a change arriving after this display
    // schedules a new one.
    m_categoriesQueued = false;
    m_categoriesShownMs = kvbehavior::NowMs();
    for (int category = 0; category < kCategories; ++category)
        if (m_pendingCategories & (1u << category))
            EmitCategory(category);
}

// Takes m_mutex itself. Only the figures in memory are zeroed; the stored lists follow at the next
// save.
void C_KVPrivateBehaviorAccountInfo::ClearFigures()
{
    QMutexLocker locker(&m_mutex);
    for (int category = 0; category < kCategories; ++category) {
        m_size[category] = 0;
        m_count[category] = 0;
        EmitCategory(category);
    }
}

// For callers without the lock; those already holding m_mutex use SaveSizesLocked.
void C_KVPrivateBehaviorAccountInfo::SaveSizes()
{
    QMutexLocker locker(&m_mutex);
    SaveSizesLocked();
}

// The position in each list is the category: sizes 100, 0 and 25 begin the list as "100|0|25".
// Both lists get kCategories entries, so LoadSizes can check one against the other. A paced save
// suits the counters, which change with each stored or purged item.
void C_KVPrivateBehaviorAccountInfo::SaveSizesLocked(bool paced)
{
    QStringList sizes;
    QStringList counts;
    for (int category = 0; category < kCategories; ++category) {
        sizes << QString::number(m_size[category]);
        counts << QString::number(m_count[category]);
    }
    kvbehavior::SetConf("RemoteSizeHash", sizes.join(QLatin1Char('|')), KVCONF_LOCAL);
    kvbehavior::SetConf("RemoteNbHash", counts.join(QLatin1Char('|')), KVCONF_LOCAL);
    if (paced)
        kvbehavior::SaveConfPaced();
    else
        kvbehavior::SaveConf();
}

void C_KVPrivateBehaviorAccountInfo::LoadSizes()
{
    // Saved first: a reload alone would drop what was set in memory and not yet written.
    if (C_KVAppCenter* centre = GetAppCenter()) {
        centre->SaveConf(false);
        centre->LoadConf(true);
    }
    const QStringList sizes = kvbehavior::Conf("RemoteSizeHash").split(QLatin1Char('|'));
    const QStringList counts = kvbehavior::Conf("RemoteNbHash").split(QLatin1Char('|'));
    QMutexLocker locker(&m_mutex);
    // Lists of different lengths cannot be paired by position, so they count as no known plain
    // form.
    const int known = sizes.size() == counts.size() ? static_cast<int>(sizes.size()) : 0;
    // Shorter plain lists are accepted too. With 5 entries, categories from 5 on start at 0, and
    // the lists are then written again at full length.
    if (known == 7 || known == 6 || known == 5) {
        for (int category = 0; category < kCategories; ++category) {
            m_size[category] = category < known ? sizes.at(category).toULongLong() : 0;
            m_count[category] = category < known ? counts.at(category).toULongLong() : 0;
            EmitCategory(category);
        }
        if (known != 7)
            SaveSizesLocked();
        return;
    }
    // The older form: identifier and value pairs, the category in the identifier's high bits.
    if (counts.size() <= 1)
        return;
    // Adds up, since several identifiers can share a category. Identifier 67108869 shifted right
    // by 25 gives category 2. A last identifier without a value is left out, as are categories out
    // of range.
    const auto add = [](const QStringList& pairs, quint64* figures) {
        for (int index = 0; index + 1 < pairs.size(); index += 2) {
            const qint64 category = pairs.at(index).toLongLong() >> 25;
            if (category >= 0 && category < kCategories)
                figures[category] += pairs.at(index + 1).toULongLong();
        }
    };
    add(sizes, m_size);
    add(counts, m_count);
    // Rewrites the pairs in the plain form, one entry per category.
    SaveSizesLocked();
    for (int category = 0; category < kCategories; ++category)
        EmitCategory(category);
}

// Returns false only for a null command; an identifier without a case of its own still gives true.
bool C_KVPrivateBehaviorAccountInfo::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_CALC_FOUND:
    case CMD_TOOL_CALC_END:
        OnCalculation(command);
        break;
    case CMD_TOOL_CALCULATE_END:
        // The totals taken in by OnCalculation are written once here, at the end, not at each one.
        SaveSizes();
        break;
    case CMD_TOOL_BACKUP_COUNTERS:
        OnBackupCounters(command);
        break;
    case CMD_TOOL_PURGE_COUNTERS:
        OnPurgeCounters(command);
        break;
    case CMD_TOOL_RET_BACKUP_INFO:
        OnBackupInfo(command);
        break;
    case CMD_TOOL_START_LOGIN_ERROR: {
        uint16_t result = 0;
        command->GetParam(0, &result);
        // Results 0 and 17 keep the figures on screen; any other sign-in result zeroes them.
        if (result != 0 && result != 17)
            ClearFigures();
        break;
    }
    case CMD_RET_CREATE_BACKUP:
    case CMD_RET_UPDATE_BACKUP:
    case CMD_RET_REMOVE_BACKUP:
        OnSetAnswer(command);
        break;
    default:
        break;
    }
    return true;
}

// These are totals, so they replace the figures, whereas OnBackupCounters adds to them. Both
// calculation commands share this parameter layout.
void C_KVPrivateBehaviorAccountInfo::OnCalculation(I_KVCommand* command)
{
    int32_t scan = 0;
    int32_t category = -1;
    uint32_t count = 0;
    uint64_t size = 0;
    if (!command->GetParam(0, &scan) || !command->GetParam(1, &category) || !command->GetParam(2, &count)
        || !command->GetParam(3, &size))
        return;
    if (scan != kRemoteCalculation || category < 0 || category >= kCategories)
        return;
    QMutexLocker locker(&m_mutex);
    m_size[category] = size;
    m_count[category] = count;
    EmitCategory(category);
}

void C_KVPrivateBehaviorAccountInfo::OnBackupCounters(I_KVCommand* command)
{
    int32_t vault = 0;
    int32_t category = -1;
    uint64_t size = 0;
    // Preset to 1 because the fourth parameter is optional: its read below is not checked, and one
    // file is assumed without it.
    uint32_t count = 1;
    if (!command->GetParam(0, &vault) || !command->GetParam(1, &category) || !command->GetParam(2, &size)
        || category < 0) {
        kvbehavior::Error(
            QStringLiteral("C_KVPrivateBehaviorAccountInfo::ReceiveCommand() > CMD_TOOL_BACKUP_COUNTERS out of step"));
        return;
    }
    // A category above the range is passed over quietly, while a negative one is logged as an
    // error above.
    if (category >= kCategories)
        return;
    command->GetParam(3, &count);
    QMutexLocker locker(&m_mutex);
    m_size[category] += size;
    m_count[category] += count;
    ShowCategoryPaced(category);
    // Counted for every stored item; the statistics run counts them again on the service.
    SaveSizesLocked(true);
}

void C_KVPrivateBehaviorAccountInfo::OnPurgeCounters(I_KVCommand* command)
{
    uint16_t result = 0;
    uint32_t category = 0;
    uint64_t size = 0;
    uint32_t count = 0;
    if (!command->GetParam(0, &result) || !command->GetParam(1, &category) || !command->GetParam(2, &size)
        || !command->GetParam(3, &count) || !C_KVVaultCachePysical::IsADeleteResult(result))
        return;
    // Comes before the category check, so a purge in a category not shown here still lowers the
    // cache. The casts come before the minus: negating an unsigned 5 would give
    // 18446744073709551611.
    if (C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache())
        cache->incSize(-static_cast<long long>(size), -static_cast<long>(count));
    if (category >= static_cast<uint32_t>(kCategories))
        return;
    QMutexLocker locker(&m_mutex);
    // The figures are unsigned: taking 150 from 100 would wrap to 18446744073709551566, so the
    // size stops at 0 and the mismatch is logged. The count below is checked separately, as one
    // can be out of step without the other.
    if (m_size[category] >= size) {
        m_size[category] -= size;
    } else {
        m_size[category] = 0;
        kvbehavior::Error(QStringLiteral("C_KVPrivateBehaviorAccountInfo::ReceiveCommand() > purged size out of step "
                                         "for category ")
            + QString::number(category));
    }
    if (m_count[category] >= count) {
        m_count[category] -= count;
    } else {
        m_count[category] = 0;
        kvbehavior::Error(QStringLiteral("C_KVPrivateBehaviorAccountInfo::ReceiveCommand() > purged file count out of "
                                         "step for category ")
            + QString::number(category));
    }
    ShowCategoryPaced(static_cast<int>(category));
    SaveSizesLocked(true);
}

void C_KVPrivateBehaviorAccountInfo::OnBackupInfo(I_KVCommand* command)
{
    // Preset to a failure, so a command without a readable result changes nothing.
    uint16_t result = 1;
    if (!command->GetParam(0, &result) || result != 0)
        return;
    const std::unique_ptr<C_KVDataBackupInfo> received = kvbehavior::RecordParam<C_KVDataBackupInfo>(*command, 1);
    if (!received)
        return;
    std::unique_ptr<C_KVDataLoginInfo> login = kvbehavior::StoredLogin("LoginInfo");
    if (login && login->GetBackupInfo()) {
        // Only the figures are copied over; the name and computer of the stored set stay as they
        // were.
        C_KVDataBackupInfo* stored = login->GetBackupInfo();
        stored->m_used = received->m_used;
        const quint64 free = received->GetSizeFree();
        // The stored field is signed, so a free size above INT64_MAX is capped there and cannot
        // turn negative.
        stored->m_free = free > quint64(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(free);
        stored->m_quota = received->m_quota;
        stored->m_unlimited = received->m_unlimited;
        stored->m_nbFiles = received->m_nbFiles;
        kvbehavior::SetConf("LoginInfo", login->Serialize(), KVCONF_KEEP);
        // Follows every stored item; the next sign-in brings the service's figures again.
        kvbehavior::SaveConfPaced();
    }
    // Reached without a stored login too: the interface gets the figures even when there is no
    // record to update.
    ShowBackupInfo(BackupInfoToStruct(received.get()));
}

// Gathers bursts: three calls before the event loop gets its turn give one Update_BackupInfo, with
// the third call's values.
void C_KVPrivateBehaviorAccountInfo::ShowBackupInfo(const s_KVBackupInfo& info)
{
    {
        QMutexLocker locker(&m_infoLock);
        m_latestInfo = info;
        if (m_infoQueued)
            return;
        m_infoQueued = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            s_KVBackupInfo latest;
            {
                QMutexLocker locker(&m_infoLock);
                latest = m_latestInfo;
                // Cleared in the same locked step as the copy, so a newer value is either in this
                // copy or queues its own signal. The emit follows after unlocking, leaving
                // receivers free to cause another update.
                m_infoQueued = false;
            }
            emit Update_BackupInfo(latest);
        },
        Qt::QueuedConnection);
}

void C_KVPrivateBehaviorAccountInfo::OnSetAnswer(I_KVCommand* command)
{
    // Preset to 1, so an answer without a readable result is not reported as KVACCOUNT_OK.
    uint16_t result = 1;
    command->GetParam(0, &result);
    const std::unique_ptr<C_KVDataBackupInfo> record = kvbehavior::RecordParam<C_KVDataBackupInfo>(*command, 1);
    const e_KVAccountError error = GetAccountError(result);
    const s_KVBackupInfo set = BackupInfoToStruct(record.get());
    switch (command->GetCommandID()) {
    case CMD_RET_CREATE_BACKUP:
        emit Ret_AddAccount(error, set);
        break;
    case CMD_RET_UPDATE_BACKUP:
        emit Ret_UpdateAccount(error, set);
        break;
    // ReceiveCommand passes on three identifiers, so what remains here is CMD_RET_REMOVE_BACKUP.
    default:
        emit Ret_RemoveAccount(error, set);
        break;
    }
}

void C_KVPrivateBehaviorAccountInfo::UIConnected()
{
    AskThisComputerInfo();
    // Emits the stored category figures itself, for an interface that connected after they were
    // last shown.
    LoadSizes();
    // Shows the set as last stored, without asking the service.
    if (std::unique_ptr<C_KVDataLoginInfo> login = kvbehavior::StoredLogin("LoginInfo")) {
        if (login->GetBackupInfo())
            emit Update_BackupInfo(BackupInfoToStruct(login->GetBackupInfo()));
    }
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorAccountInfo::UIConnected()"));
}
