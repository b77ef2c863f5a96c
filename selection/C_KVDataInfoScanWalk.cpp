// The walk of the selection scanner: the order of roots and children, the combined verdict, the resume
// point, the listing and existence requests, and what happens to each selected record.
#include "selection/C_KVDataInfoScan.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVCommandBuildLIST.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/C_KVVaultToRestore.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataFilter.h"
#include "data/I_KVDataInfoSelection.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVPriority.h"
#include "data/I_KVVaultInfo.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "platform/I_KVVolumeTable.h"

#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace {

constexpr unsigned long kTopicWalk = 8192;
constexpr unsigned long kTopicFolders = 1;
// Listing requests a walk keeps on their way beyond the one it waits for: a few vault workers list
// while the walk handles records, and each folder level holds at most this many listings more.
constexpr size_t kListAhead = 4;

void WalkError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// Path and name followed by "/", every "//" folded.
QString AbsoluteName(const I_KVDataInfo* record)
{
    const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(record);
    QString name = folder ? folder->GetAbsoluteName() : record->GetID() + QLatin1Char('/');
    // One pass is not enough: "a///b" first becomes "a//b" and then "a/b".
    while (name.contains(QLatin1String("//")))
        name.replace(QLatin1String("//"), QLatin1String("/"));
    return name;
}

// Counts the slashes of a name: "/" gives 1 and "/a/b/" splits into four parts and gives 3.
int Depth(const QString& name)
{
    return name.split(QLatin1Char('/')).size() - 1;
}

// Compares by item identity and not by pointer, since a listing delivers new record objects for
// items that are also in the selections' lists.
bool Contains(const QList<I_KVDataInfo*>& list, const I_KVDataInfo* record)
{
    for (const I_KVDataInfo* entry : list) {
        if (entry->IsSameID(record))
            return true;
    }
    return false;
}

// Folders never entered: the trash, the temporary folders, the applications and the kinds beside them.
bool IsNeverEntered(const C_KVDataFolderInfo* folder)
{
    // This stops the descent alone: ScanFolder hands a selected folder record on before it asks
    // here. Roots passed to StartScanRoot are not tested.
    switch (static_cast<int>(folder->IsSpecialFolder())) {
    case 1:
    case 21:
    case 23:
    case 24:
    case 26:
        return true;
    default:
        return false;
    }
}

bool IsRemoteRecord(const I_KVDataInfo* record)
{
    // Either sign is enough, the record's own type or the type derived from its metadata.
    return record->GetType() == KVTYPE_REMOTE_FILE
        || C_KVDataUtils::MetaDataToType(record->GetMetaData()) == KVTYPE_REMOTE_FILE;
}

// The closing slash puts a parent before what lies below it: path "/a/" with caption "b" gives
// "/a/b/", which sorts before "/a/b/c/".
QString OrderKey(const I_KVDataInfo* record)
{
    const C_KVDisplayInfo* display = record->GetDisplayInfo();
    return record->GetAbsolutePath() + (display ? display->GetCaption() : QString()) + QLatin1Char('/');
}

} // namespace

bool C_KVDataInfoScan::SystemItems() const
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre && StrToBool(centre->GetConfValue(QStringLiteral("system")));
}

// The entry must not be null; callers test that first. Selections of the concrete class also get a
// folder verdict slot of their own, so one selection's remembered verdict never serves another.
// Init empties the slots, and the first call after it makes them again.
int C_KVDataInfoScan::Verdict(int i, const I_KVDataInfo* record)
{
    auto* selection = dynamic_cast<C_KVDataInfoSelection*>(m_selections[i]);
    if (!selection)
        return m_selections[i]->GetSelectedStatus(record);
    if (m_folderVerdicts.size() < static_cast<size_t>(m_selections.size()))
        m_folderVerdicts.resize(static_cast<size_t>(m_selections.size()));
    return selection->GetSelectedStatus(record, m_folderVerdicts[static_cast<size_t>(i)]);
}

// Combines the verdicts of all bound selections. The first one that selects the record wins and
// takes it, so a record is attributed once even if several would select it. Otherwise "descend"
// beats "excluded", which beats "no opinion": a folder that one selection excludes may still hold
// items another one wants.
int C_KVDataInfoScan::GetSelectedStatus(const I_KVDataInfo* record, int* including)
{
    if (including)
        *including = -1;
    if (!record)
        return KVFILTER_NO_OPINION;
    // A file that was handed on as a selected root must not be counted again when a walk later
    // meets it in its folder.
    if (!C_KVDataUtils::IsFolder(record) && Contains(m_doneLeafs, record))
        return KVFILTER_NO_OPINION;
    bool descend = false;
    bool excluded = false;
    for (int i = 0; i < m_selections.size(); ++i) {
        if (!m_selections[i])
            continue;
        const int verdict = Verdict(i, record);
        if (verdict == KVFILTER_SELECTED) {
            if (including)
                *including = i;
            return KVFILTER_SELECTED;
        }
        descend = descend || verdict == KVFILTER_DESCEND;
        excluded = excluded || verdict == KVFILTER_EXCLUDED;
    }
    return descend ? KVFILTER_DESCEND : excluded ? KVFILTER_EXCLUDED : KVFILTER_NO_OPINION;
}

// Asks in the same order as GetSelectedStatus, so both name the same selection for a record.
// Unlike that method it does not look at the finished leaves.
int C_KVDataInfoScan::GetSelectectionThatInclude(const I_KVDataInfo* record)
{
    for (int i = 0; i < m_selections.size(); ++i) {
        if (m_selections[i] && Verdict(i, record) == KVFILTER_SELECTED)
            return i;
    }
    return -1;
}

int C_KVDataInfoScan::GetSelectectionThatExclude(const I_KVDataInfo* record)
{
    for (int i = 0; i < m_selections.size(); ++i) {
        if (m_selections[i] && Verdict(i, record) == KVFILTER_EXCLUDED)
            return i;
    }
    return -1;
}

// Merges the include lists without duplicates, highest priority first and then by path regardless
// of case. Without m_priority all entries rank 0, which leaves path order. The result holds the
// selections' own pointers, not copies.
QList<I_KVDataInfo*> C_KVDataInfoScan::GetIncludeList() const
{
    struct s_Placed {
        I_KVDataInfo* record;
        uint64_t priority;
        QString key;
    };
    QList<s_Placed> placed;
    for (I_KVDataInfoSelection* selection : m_selections) {
        if (!selection)
            continue;
        for (I_KVDataInfo* entry : selection->GetIncludeList()) {
            const s_Placed candidate { entry, m_priority ? m_priority->Evaluate(entry) : 0, OrderKey(entry) };
            bool known = false;
            // For an item listed by several selections, the entry met first stays.
            for (const s_Placed& one : qAsConst(placed))
                known = known || one.record->IsSameID(entry);
            if (known)
                continue;
            // Ends up as the last position that must come before the candidate. With priorities 5
            // and 3 placed, a candidate of 4 finds position 0 and goes in at 1; if nothing
            // outranks it, -1 + 1 puts it at the front.
            int after = -1;
            for (int i = 0; i < placed.size(); ++i) {
                const s_Placed& one = placed[i];
                const bool outranks = one.priority > candidate.priority
                    || (one.priority == candidate.priority
                        && QString::compare(candidate.key, one.key, Qt::CaseInsensitive) > 0);
                if (outranks)
                    after = i;
            }
            placed.insert(after + 1, candidate);
        }
    }
    QList<I_KVDataInfo*> list;
    for (const s_Placed& one : qAsConst(placed))
        list << one.record;
    return list;
}

QList<I_KVDataInfo*> C_KVDataInfoScan::GetCanIncludeList() const
{
    QList<I_KVDataInfo*> list;
    for (I_KVDataInfoSelection* selection : m_selections) {
        if (!selection)
            continue;
        for (I_KVDataInfo* entry : selection->GetCanIncludeList()) {
            if (!Contains(list, entry))
                list << entry;
        }
    }
    return list;
}

QList<I_KVDataInfo*> C_KVDataInfoScan::GetExcludeList() const
{
    QList<I_KVDataInfo*> list;
    for (I_KVDataInfoSelection* selection : m_selections) {
        if (selection)
            list += selection->GetExcludeList();
    }
    return list;
}

std::unique_ptr<C_KVCommandBuildLIST> C_KVDataInfoScan::StartList(const I_KVDataInfo* folder)
{
    s_KVLISTOptions options;
    options.depth = m_noRecursion ? 0 : 1;
    options.filesOnly = false;
    options.foldersOnly = false;
    options.sort = false;
    options.firstOnly = false;
    options.withHidden = m_hidden;
    options.slowDown = m_slowMode;
    options.attributeMask = 0;
    options.reserved = false;
    options.withSystem = SystemItems();
    options.initId = -1;
    auto request = std::make_unique<C_KVCommandBuildLIST>(folder, options);
    request->Start();
    return request;
}

I_KVDataContainer* C_KVDataInfoScan::REQ_LIST(const I_KVDataInfo* folder)
{
    I_KVDataContainer* list = nullptr;
    // The temporary request lives until the end of this statement, so it is still there while
    // GetLIST waits for the answer and fills the pointer.
    StartList(folder)->GetLIST(list);
    return list;
}

// Null is a strong answer here: TestForPurge reads it as "the item is gone" and collects the
// remote copy. That is why a failed request, a bad status or an object of the wrong kind returns a
// copy of the record instead.
I_KVDataInfo* C_KVDataInfoScan::REQ_EXIST(const I_KVDataInfo* record)
{
    if (!record) {
        WalkError(QStringLiteral("C_KVDataInfoScan::REQ_EXIST() param is null !"));
        return nullptr;
    }
    C_KVCommand request(CMD_TOOL_ASK_VAULT_EXIST);
    request.AddParam(static_cast<const I_KVSerialize*>(record));
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    if (!waiter.Send(&request, CMD_TOOL_RET_VAULT_EXIST, answer, C_KVCommandSynchrone::kNoTimeout)) {
        delete answer;
        WalkError(QStringLiteral("C_KVDataInfoScan::REQ_EXIST() CMD_TOOL_RET_VAULT_EXIST send error"));
        return record->Clone();
    }
    const std::unique_ptr<I_KVCommand> reply(answer);
    // Starts as a failure, so a reply whose status cannot be read is treated like an error and not
    // as "does not exist".
    uint16_t status = 1;
    if (!reply->GetParam(0, &status) || status != 0) {
        WalkError(QStringLiteral("C_KVDataInfoScan::REQ_EXIST() error on req_exist for ") + record->GetID());
        return record->Clone();
    }
    I_KVSerialize* object = nullptr;
    // Status 0 without an object is the vault's way of saying that the item does not exist.
    if (reply->GetNbParam() < 2 || !reply->GetParam(1, &object) || !object)
        return nullptr;
    if (auto* found = dynamic_cast<I_KVDataInfo*>(object))
        return found;
    // Not a record: the vault could not be understood, so the item stays as it was.
    delete object;
    WalkError(QStringLiteral("C_KVDataInfoScan::REQ_EXIST() error on req_exist for ") + record->GetID());
    return record->Clone();
}

// A record from a selection may be out of date, so the vault is asked for its present state before
// it is counted or stored. For an item that no longer exists, the null record is passed on and
// FindAResult returns at once.
void C_KVDataInfoScan::HandOnRecord(const I_KVDataInfo* record)
{
    if (IsRemoteRecord(record)) {
        FindAResult(record);
        return;
    }
    const std::unique_ptr<I_KVDataInfo> present(REQ_EXIST(record));
    if (!present)
        WalkError(
            QStringLiteral(" C_KVDataInfoScan::Start() > ") + record->GetID() + QStringLiteral(" does not exist"));
    FindAResult(present.get());
}

// Polls every 100 ms until the pause ends. A cancel ends the wait too, so callers must test
// m_cancel afterwards. With vault -1 no skip is looked for, as Start does between roots.
void C_KVDataInfoScan::WaitWhilePaused(long vault)
{
    while (m_pause.load() && !m_cancel.load()) {
        if (vault >= 0 && m_recoverMode && IsSkipped(vault))
            return;
        QThread::msleep(100);
    }
}

// Start writes "#5" = "1" when vault 5 is finished; the same file holds the folder position of
// that vault under plain "5". Outside resume mode the answer is false.
bool C_KVDataInfoScan::IsTerminated(long vault)
{
    const QString key = QLatin1Char('#') + QString::number(vault);
    return m_recoverMode && m_recoverFile.Exists(key) && StrToBool(m_recoverFile[key]);
}

bool C_KVDataInfoScan::IsPlainFileVault(long vault)
{
    auto known = m_plainFiles.constFind(vault);
    if (known != m_plainFiles.constEnd())
        return known.value();
    C_KVAppCenter* centre = GetAppCenter();
    I_KVMetaVaultInfo* registry = centre ? centre->GetMetaVaultInfo() : KVGetMetaVaultInfo();
    // Without a registry the answer is false, and that is remembered like any other answer.
    const bool plain = registry && static_cast<int>(registry->GetDataType(vault)) == 0;
    m_plainFiles.insert(vault, plain);
    return plain;
}

// Changes the path in place. Root "/data" and path "/docs/" give "/data/docs/"; root "/" first
// gives "//docs/", which the loop folds to "/docs/".
bool C_KVDataInfoScan::LocalRoot(long vault, QString& path)
{
    auto known = m_localRoots.constFind(vault);
    if (known == m_localRoots.constEnd()) {
        // Only the local disk has a disk path; any other vault gets a null root and is never asked again.
        QString root;
        C_KVAppCenter* centre = GetAppCenter();
        I_KVMetaVaultInfo* registry = centre ? centre->GetMetaVaultInfo() : KVGetMetaVaultInfo();
        std::unique_ptr<I_KVVaultInfo> config(registry ? registry->GetVaultInfo(vault) : nullptr);
        // An empty root is replaced by "/", because a null string in the cache means that the
        // vault is not a local disk.
        if (config && config->GetType() == static_cast<e_KVType>(100))
            root = config->GetRoot().isEmpty() ? QStringLiteral("/") : config->GetRoot();
        known = m_localRoots.insert(vault, root);
    }
    if (known.value().isNull()) {
        path.clear();
        return false;
    }
    path = known.value() + path;
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return true;
}

bool C_KVDataInfoScan::IsLinkedFolder(const C_KVDataFolderInfo* folder)
{
    QString disk = folder->GetAbsoluteName();
    if (!LocalRoot(folder->GetVaultID(), disk))
        return false;
    // With a trailing slash lstat would follow the link and report the folder behind it. A bare
    // "/" is left alone.
    if (disk.size() > 1 && disk.endsWith(QLatin1Char('/')))
        disk.chop(1);
    struct stat info;
    // A path that lstat cannot read counts as not linked, and the walk then tries to list it as
    // usual.
    return ::lstat(QFile::encodeName(disk).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Runs one walk in phases: single files, folders that may contain selected items, selected root
// folders, then the correction for exclusions in a count. After that it marks finished vaults and
// moves the strategy on. A cancel in the earlier phases returns directly, so no vault is marked
// finished and no end message goes out.
void C_KVDataInfoScan::Start()
{
    m_proceed = false;
    m_bannishVault = false;
    m_doneRoots.clear();
    if (m_slowMode && !m_slowDown)
        m_slowDown = std::make_unique<C_KVSlowDown>(4, 20);
    m_includeRoots = GetIncludeList();
    m_doneLeafs.clear();

    if (m_dataInfo) {
        if (const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(m_dataInfo))
            StartScanRoot(folder);
        else
            HandOnRecord(m_dataInfo);
    } else {
        // The index moves on for folders alone, since removing a file shifts the next entry into
        // its place. From file, folder, file, only the folder is left, at position 0.
        for (int i = 0; i < m_includeRoots.size();) {
            if (m_cancel.load())
                return;
            I_KVDataInfo* entry = m_includeRoots[i];
            if (C_KVDataUtils::IsFolder(entry)) {
                ++i;
                continue;
            }
            KVReport(QStringLiteral(" C_KVDataInfoScan::Start() > [leafs] selection=")
                    + C_KVDataUtils::LogVaultDefine(static_cast<uint32_t>(entry->GetVaultID())) + QStringLiteral("..."),
                KVREPORT_PRIMARY, kTopicWalk);
            if (GetSelectedStatus(entry) == KVFILTER_SELECTED)
                HandOnRecord(entry);
            m_includeRoots.removeAt(i);
            // Added after the file has been handed on, because GetSelectedStatus gives no opinion
            // on files in this list.
            m_doneLeafs.append(entry);
        }

        // These folders are walked before the selected roots. Roots met on the way are entered in
        // m_doneRoots by ScanFolder and passed over further down.
        const QList<I_KVDataInfo*> canInclude = GetCanIncludeList();
        for (I_KVDataInfo* entry : canInclude) {
            WaitWhilePaused(-1);
            if (m_cancel.load())
                return;
            KVReport(QStringLiteral(" C_KVDataInfoScan::Start() > [nodes1] selection=")
                    + C_KVDataUtils::LogVaultDefine(static_cast<uint32_t>(entry->GetVaultID())) + QStringLiteral("..."),
                KVREPORT_PRIMARY, kTopicWalk);
            const int verdict = GetSelectedStatus(entry);
            const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(entry);
            if ((verdict == KVFILTER_SELECTED || verdict == KVFILTER_DESCEND) && folder)
                StartScanRoot(folder);
        }

        // Tells whether a plain count may ask the vault for a root's totals instead of walking it.
        // That holds for the two ID ranges, bounds included, and for every vault when there are no
        // folders that merely may contain selected items.
        auto shortcutVault = [&](long vault) {
            return (vault >= 11001 && vault <= 11500) || (vault >= 20001 && vault <= 25000) || canInclude.isEmpty();
        };
        // Roots whose shortcut failed are walked, and the walk already leaves excluded items out.
        // Subtracting their exclusions afterwards would take them off twice, so those vaults are
        // remembered.
        QList<long> failedShortcuts;
        const QList<I_KVDataInfo*> roots = m_includeRoots;
        for (I_KVDataInfo* root : roots) {
            KVReport(QStringLiteral(" C_KVDataInfoScan::Start() > [nodes2] selection=")
                    + C_KVDataUtils::LogVaultDefine(static_cast<uint32_t>(root->GetVaultID())) + QStringLiteral("..."),
                KVREPORT_PRIMARY, kTopicWalk);
            WaitWhilePaused(-1);
            if (m_cancel.load())
                return;
            if (m_calculate && !m_purge && shortcutVault(root->GetVaultID())) {
                if (GetChildInfo(root)) {
                    m_doneRoots.append(root);
                    continue;
                }
                failedShortcuts.append(root->GetVaultID());
            }
            // The root may have been walked as a subfolder of another one, such as "/a/b/" below
            // "/a/".
            if (Contains(m_doneRoots, root))
                continue;
            if (const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(root))
                StartScanRoot(folder);
        }

        // Totals taken over the shortcut include what the selections exclude. If a root reports
        // 100 files and an excluded folder below it 20, this brings the count to 80.
        if (m_calculate && !m_purge) {
            for (I_KVDataInfo* entry : GetExcludeList()) {
                if (m_cancel.load())
                    break;
                if (shortcutVault(entry->GetVaultID()) && !failedShortcuts.contains(entry->GetVaultID()))
                    GetExcludeChildInfo(entry);
            }
        }
    }

    if (m_recoverMode) {
        for (uint32_t vault : qAsConst(m_vaults)) {
            // A skipped vault gets no mark. As the step does not change either, the next scan
            // passes over the marked vaults and goes on with the skipped one from its saved
            // folder.
            if (m_cancel.load() || IsSkipped(vault))
                continue;
            // Saved after each mark, so an interruption here loses no mark already set.
            m_recoverFile[QLatin1Char('#') + QString::number(vault)] = QStringLiteral("1");
            SaveRecoverFile();
        }
    }

    bool ended = false;
    if (m_dataInfo) {
        const C_KVDisplayInfo* display = m_dataInfo->GetDisplayInfo();
        KVReport(QStringLiteral(" C_KVDataInfoScan::Start() > SmartScan ") + m_dataInfo->GetAbsolutePath()
                + (display ? display->GetCaption() : QString()) + QStringLiteral(" Ok"),
            KVREPORT_PRIMARY, kTopicWalk);
    } else if (!m_cancel.load() && !HasSkipVaults()) {
        ended = true;
        // The totals must go out before StepTransition, which may bind another step and set them
        // to zero.
        SendEndCommands();
        StepTransition();
    }
    // In this mode Scan returns no texts, so the partly filled containers are dropped here. After
    // a complete walk the new binding has already replaced them.
    if (!ended && m_recoverMode && m_strategy) {
        for (auto& container : m_containers)
            container.reset();
    }
}

// Gate in front of the walk: it drops roots on plain-file vaults in a smart scan, on vaults to be
// skipped and on vaults finished before an interruption.
void C_KVDataInfoScan::StartScanRoot(const C_KVDataFolderInfo* root)
{
    if (!root)
        return;
    const long vault = root->GetVaultID();
    KVReport(QStringLiteral("C_KVDataInfoScan::StartScanRoot() ")
            + C_KVDataUtils::LogVaultDefine(static_cast<uint32_t>(vault)),
        KVREPORT_SECONDARY, kTopicWalk);
    if (m_smartScan && IsPlainFileVault(vault))
        return;
    if (m_recoverMode && IsSkipped(vault))
        return;
    if (IsTerminated(vault))
        return;
    ScanRecursiveFolder(root);
}

// The listing's records in listing order. A list kept in memory hands its own records over: taking
// a copy of each and deleting the list with the originals doubled the cost of every item.
std::vector<std::unique_ptr<I_KVDataInfo>> C_KVDataInfoScan::TakeChildren(I_KVDataContainer* listing)
{
    std::vector<std::unique_ptr<I_KVDataInfo>> children;
    auto* held = dynamic_cast<C_KVDataContainer*>(listing);
    if (held && held->TakeAll(children))
        return children;
    // Other kinds of container are read entry by entry. Entries that come back null stay in the
    // list, and WorkList drops them.
    const unsigned long count = listing->Count();
    children.reserve(count);
    for (unsigned long i = 0; i < count; ++i)
        children.emplace_back(listing->Extract(i));
    return children;
}

// The listing's children in the order the walk takes them.
std::vector<std::unique_ptr<I_KVDataInfo>> C_KVDataInfoScan::WorkList(I_KVDataContainer* listing, bool resumable)
{
    std::vector<std::unique_ptr<I_KVDataInfo>> work;
    int folders = 0;
    std::vector<std::unique_ptr<I_KVDataInfo>> children = TakeChildren(listing);
    work.reserve(children.size());
    for (std::unique_ptr<I_KVDataInfo>& child : children) {
        if (!child)
            continue;
        const auto* childFolder = dynamic_cast<const C_KVDataFolderInfo*>(child.get());
        // Without a resume point the order does not matter, so the listing order is kept and the
        // sorting is spared.
        if (!resumable || !childFolder) {
            work.push_back(std::move(child));
            continue;
        }
        // Subfolders first, in name order, so that the saved folder marks what is done.
        const QString key = childFolder->GetName() + QLatin1Char('/');
        // The first "folders" slots are the sorted subfolders, with the files behind them. For b,
        // file, a, c the list grows as b; b, file; a, b, file; a, b, c, file. The search runs from
        // the last folder back, and position 0 is used when no smaller name is found.
        int at = 0;
        for (int j = folders - 1; j >= 0; --j) {
            // The cast needs no check, because these front slots receive folders alone.
            const auto* placed = static_cast<const C_KVDataFolderInfo*>(work[j].get());
            // The slash is part of the comparison because PassResumePoint compares whole paths.
            // "a-b/" sorts before "a/", although "a" sorts before "a-b"; with bare names "a" would
            // be walked first, and a resume at "/a/" would take "/a-b/" for finished.
            if (QString::compare(placed->GetName() + QLatin1Char('/'), key, Qt::CaseSensitive) < 0) {
                at = j + 1;
                break;
            }
        }
        work.insert(work.begin() + at, std::move(child));
        ++folders;
    }
    return work;
}

std::vector<size_t> C_KVDataInfoScan::FoldersToEnter(const std::vector<std::unique_ptr<I_KVDataInfo>>& work)
{
    std::vector<size_t> folders;
    // With an empty result ScanFolder sends no request ahead: without recursion no subfolder is
    // entered, and in slow mode the vaults get one listing at a time.
    if (m_noRecursion || m_slowMode)
        return folders;
    for (size_t i = 0; i < work.size(); ++i) {
        const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(work[i].get());
        if (!folder || IsNeverEntered(folder))
            continue;
        const int verdict = GetSelectedStatus(folder);
        // The same tests as in the loop of ScanFolder, with the link test last because it goes to
        // the disk. A folder may still be turned away on entry, for instance as a root already
        // done; its early listing is then simply dropped.
        if ((verdict == KVFILTER_SELECTED || verdict == KVFILTER_DESCEND) && !IsLinkedFolder(folder))
            folders.push_back(i);
    }
    return folders;
}

bool C_KVDataInfoScan::ScanRecursiveFolder(const C_KVDataFolderInfo* folder)
{
    return ScanFolder(folder, nullptr);
}

// With "/a/c/x/" saved, "/a/b/" is compared with "/a/c/", is smaller and was finished earlier.
// "/a/c/" and "/a/c/x/" are entered again, since their contents may be incomplete, and leave the
// saved point alone. "/a/d/" is larger, so it is entered and becomes the new saved point.
bool C_KVDataInfoScan::PassResumePoint(long vault, const QString& name)
{
    // Paths compare with case, in the same order as the subfolders are walked below.
    const QString key = QString::number(vault);
    if (m_recoverFile.Exists(key)) {
        const QString saved = m_recoverFile[key];
        const QStringList parts = saved.split(QLatin1Char('/'));
        QString prefix;
        // The saved path is cut to the depth of the folder being tested. Compared with the full
        // path, "/a/" would be smaller than "/a/c/x/" and the way down to the saved folder would
        // be closed.
        for (int i = 0; i < Depth(name) && i < parts.size(); ++i)
            prefix += parts[i] + QLatin1Char('/');
        while (prefix.contains(QLatin1String("//")))
            prefix.replace(QLatin1String("//"), QLatin1String("/"));
        if (QString::compare(name, prefix, Qt::CaseSensitive) < 0)
            return false;
        // The point moves forward only: on the way down, the parents of the saved folder must not
        // overwrite it.
        if (QString::compare(name, saved, Qt::CaseSensitive) > 0) {
            m_recoverFile[key] = name;
            SaveRecoverFile();
        }
    } else {
        m_recoverFile[key] = name;
        SaveRecoverFile();
    }
    return true;
}

// Walks one folder and, through itself, everything below it. False means no folder, a skipped
// vault or a failed listing; the recursive call ignores it, so one unreadable subfolder does not
// stop its siblings. A request passed in is owned here and dropped on every early return.
bool C_KVDataInfoScan::ScanFolder(const C_KVDataFolderInfo* folder, std::unique_ptr<C_KVCommandBuildLIST> started)
{
    if (!folder)
        return false;
    const long vault = folder->GetVaultID();
    if (m_recoverMode && IsSkipped(vault))
        return false;
    const QString name = AbsoluteName(folder);
    if (Contains(m_doneRoots, folder)) {
        KVReport(QStringLiteral("C_KVDataInfoScan::ScanRecursiveFolder() > ") + name + QStringLiteral(" already scan"),
            KVREPORT_PRIMARY, kTopicFolders);
        return true;
    }
    for (I_KVDataInfo* root : qAsConst(m_includeRoots)) {
        if (root->IsSameID(folder)) {
            // The root's own pointer is stored and not the folder's, because the folder can be a
            // listing child that is deleted as soon as its turn in the walk is over.
            m_doneRoots.append(root);
            break;
        }
    }

    // A count neither uses nor moves the resume point: passing over folders would make its totals
    // too small, and the position belongs to the scan.
    const bool resumable = m_recoverMode && !m_calculate;
    if (resumable && !PassResumePoint(vault, name))
        return true;
    // Keeps the log short: "/a/b/" has depth 3 and is reported, "/a/b/c/" is not.
    if (Depth(name) <= 3)
        KVReport(QStringLiteral(" C_KVDataInfoScan::ScanRecursiveFolder() ") + name, KVREPORT_PRIMARY, kTopicFolders);

    I_KVDataContainer* listed = nullptr;
    if (started)
        started->GetLIST(listed);
    else
        listed = REQ_LIST(folder);
    started.reset();
    std::unique_ptr<I_KVDataContainer> listing(listed);
    if (!listing)
        return false;
    std::vector<std::unique_ptr<I_KVDataInfo>> work = WorkList(listing.get(), resumable);
    // The children are in memory by now, so the listing and its file go before the descent;
    // otherwise each level of the recursion would keep one open.
    listing->DeleteContainerFile();
    listing.reset();

    // The listings of the next few subfolders are made by the vault workers while the walk handles
    // what comes before them; the walk still takes them one by one, in its own order.
    const std::vector<size_t> ahead = FoldersToEnter(work);
    // One slot per child, at the same index as in the work list; a slot stays null until a listing
    // is sent ahead for that child.
    std::vector<std::unique_ptr<C_KVCommandBuildLIST>> requests(work.size());
    size_t nextAhead = 0;
    for (size_t at = 0; at < work.size(); ++at) {
        std::unique_ptr<I_KVDataInfo>& slot = work[at];
        // A request sent for a child that is not entered after all is given up with it.
        std::unique_ptr<C_KVCommandBuildLIST> request(std::move(requests[at]));
        while (m_pause.load() && !m_cancel.load()) {
            if (m_recoverMode && IsSkipped(vault))
                break;
            QThread::msleep(100);
        }
        // Taking the record out of the list frees it at the end of this turn instead of after the
        // whole folder.
        const std::unique_ptr<I_KVDataInfo> child(std::move(slot));
        // After a cancel or a skip the loop runs on without handling anything; the remaining
        // records and requests are just released.
        if (m_cancel.load() || (m_recoverMode && IsSkipped(vault)))
            continue;
        if (m_slowDown)
            ++*m_slowDown;
        // The selection that selects the child is kept: asking them all again per result doubled
        // the cost of a walk.
        int including = -1;
        const int verdict = GetSelectedStatus(child.get(), &including);
        const auto* childFolder = dynamic_cast<const C_KVDataFolderInfo*>(child.get());
        // A folder that is merely on the way to selected items has the verdict "descend" and is
        // not handed on itself.
        if (verdict == KVFILTER_SELECTED && (m_withFolders || !childFolder))
            FindAResult(child.get(), including);
        if (m_noRecursion)
            continue;
        if (childFolder && (verdict == KVFILTER_SELECTED || verdict == KVFILTER_DESCEND)
            && !IsNeverEntered(childFolder)) {
            // A link to a folder leads back up (a cycle) or out of the selected root.
            if (IsLinkedFolder(childFolder)) {
                KVReport(QStringLiteral(" C_KVDataInfoScan::ScanRecursiveFolder() > link not followed: ")
                        + AbsoluteName(childFolder),
                    KVREPORT_PRIMARY, kTopicFolders);
                continue;
            }
            // Passes over positions already reached. Records up to this one have been moved out of
            // the list, so only later ones may be used for requests below.
            while (nextAhead < ahead.size() && ahead[nextAhead] <= at)
                ++nextAhead;
            // The listing needed now is requested before those of the later siblings.
            if (!request)
                request = StartList(childFolder);
            // Keeps a sliding window of requests. With folders at 0, 2, 3, 5, 6 and 8, handling 0
            // sends 2, 3, 5 and 6; handling 2 moves the window to 3, 5, 6 and 8, and just 8 is
            // new.
            for (size_t sent = nextAhead; sent < ahead.size() && sent < nextAhead + kListAhead; ++sent) {
                if (!requests[ahead[sent]])
                    requests[ahead[sent]] = StartList(work[ahead[sent]].get());
            }
            ScanFolder(childFolder, std::move(request));
        }
    }
    return true;
}

// Every selected record ends here: strategy filters first, then totals, the hook, and finally the
// purge test, progress message, queue or container. A null record or a cancelled run is ignored,
// which HandOnRecord relies on for items that no longer exist.
void C_KVDataInfoScan::FindAResult(const I_KVDataInfo* record, int including)
{
    if (!record || m_cancel.load())
        return;
    if (m_recoverMode && m_strategy) {
        for (const I_KVDataFilter* filter : m_strategy->GetGlobalFilter(m_globalStep)) {
            // One excluding filter of the current global step is enough to drop the record before
            // it reaches the totals or the hook.
            if (filter && filter->ApplyFilter(record) == KVFILTER_EXCLUDED)
                return;
        }
    }
    const int a = including >= 0 ? including : GetSelectectionThatInclude(record);
    if (a < 0 || a >= m_nbSelection)
        return;
    // Folders go on to the hook and the outputs but never into the totals.
    if (!C_KVDataUtils::IsFolder(record)) {
        m_nbFound[a] += 1;
        // A counting run totals what the service holds, as its vault totals and the versions do; a
        // scan for a restore totals what the restore writes back, the user's sizes.
        m_sizeFound[a] += m_calculate ? record->GetSize() : C_KVDataUtils::UserSize(record);
        if (m_calculate) {
            // Versions are counted as items of their own: a file of 100 bytes with three versions
            // of 240 bytes in total adds 4 to the count and 340 to the size.
            if (const C_KVVersionInfo* versions = record->GetVersionInfo()) {
                m_nbFound[a] += static_cast<uint32_t>(versions->GetNbVersions());
                m_sizeFound[a] += versions->GetSizeVersions();
            }
        }
    }
    if (m_resultHook)
        m_resultHook(record, a);
    if (m_calculate) {
        if (m_purge) {
            TestForPurge(record, a);
        } else {
            const QDateTime now = QDateTime::currentDateTime();
            // secsTo yields whole seconds, so progress goes out about once a second at most, for
            // the selection of the current record. The absolute value keeps messages coming when
            // the clock is set back.
            if (qAbs(m_lastProgress.secsTo(now)) > 0) {
                m_lastProgress = now;
                SendCounters(CMD_TOOL_CALC_FOUND, a);
            }
        }
        return;
    }
    if (C_KVDataQueue* queue = m_uniqueContainer.load()) {
        std::unique_ptr<I_KVDataInfo> copy(record->Clone());
        // One queue serves all selections, so the copy carries the ID of the selection it was
        // attributed to.
        copy->SetApplicationData(QString::number(m_selections[a]->GetID()));
        queue->Enqueue(copy.get());
    } else if (a < static_cast<int>(m_containers.size()) && m_containers[a]) {
        // The container keeps a copy of its own.
        m_containers[a]->AddCopy(record);
    }
}

// The result is owned through the base type in which the reply delivers it; callers cast it to the
// child information to read it. Null covers a failed request, a bad status, too few parameters and
// an object of another kind.
std::unique_ptr<I_KVSerialize> C_KVDataInfoScan::AskChildInfo(
    const I_KVDataInfo* folder, unsigned long long timeout, const QString& who, bool& sent)
{
    C_KVCommand request(CMD_TOOL_ASK_VAULT_CHILDINFO);
    request.AddParam(static_cast<const I_KVSerialize*>(folder));
    request.AddParam(m_hidden);
    request.AddParam(SystemItems());
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    sent = waiter.Send(&request, CMD_TOOL_RET_VAULT_CHILDINFO, answer, timeout);
    std::unique_ptr<I_KVSerialize> owned;
    if (!sent) {
        delete answer;
        WalkError(who + QStringLiteral(" CMD_TOOL_ASK_VAULT_CHILDINFO send error"));
        return owned;
    }
    const std::unique_ptr<I_KVCommand> reply(answer);
    uint16_t status = 1;
    I_KVSerialize* object = nullptr;
    if (reply->GetParam(0, &status) && status == 0 && reply->GetNbParam() > 2 && reply->GetParam(2, &object))
        owned.reset(object);
    if (!dynamic_cast<const I_KVChildInfo*>(owned.get())) {
        owned.reset();
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + who + QStringLiteral(" cannot get children info"),
            KVREPORT_FULL_ERROR, 4096);
    }
    return owned;
}

// Adds the totals the vault reports for a whole root instead of walking it. False tells Start to
// walk the root after all.
bool C_KVDataInfoScan::GetChildInfo(const I_KVDataInfo* root)
{
    if (!root)
        return true;
    KVReport(QStringLiteral("C_KVDataInfoScan::GetChildInfo()"), KVREPORT_FULL, 1);
    bool sent = false;
    const std::unique_ptr<I_KVSerialize> owned(
        AskChildInfo(root, C_KVCommandSynchrone::kNoTimeout, QStringLiteral("C_KVDataInfoScan::GetChildInfo()"), sent));
    const auto* info = dynamic_cast<const I_KVChildInfo*>(owned.get());
    if (!info)
        return false;
    const int a = GetSelectectionThatInclude(root);
    if (a < 0 || a >= m_nbSelection) {
        WalkError(QStringLiteral("C_KVDataInfoScan::GetChildInfo() unknow selection !"));
        return false;
    }
    // Changed after all checks have passed, so a false return leaves the totals alone and the walk
    // that follows does not count the root twice.
    m_nbFound[a] += info->Count();
    m_sizeFound[a] += info->GetSize();
    SendCounters(m_calculate ? CMD_TOOL_CALC_FOUND : CMD_TOOL_SCAN_FOUND, a);
    return true;
}

// Takes an excluded item off the totals again, attributed to the first selection that excludes it.
// A folder is subtracted with the totals the vault reports for it, a single file as one item with
// its present size.
bool C_KVDataInfoScan::GetExcludeChildInfo(const I_KVDataInfo* item)
{
    if (!item)
        return true;
    KVReport(QStringLiteral("C_KVDataInfoScan::GetExcludeChildInfo()"), KVREPORT_PRIMARY, 1);
    if (C_KVDataUtils::IsFolder(item)) {
        bool sent = false;
        const std::unique_ptr<I_KVSerialize> owned(
            AskChildInfo(item, 100000, QStringLiteral("C_KVDataInfoScan::GetExcludeChildInfo()"), sent));
        const auto* info = dynamic_cast<const I_KVChildInfo*>(owned.get());
        if (!info)
            return false;
        const int a = GetSelectectionThatExclude(item);
        if (a < 0 || a >= m_nbSelection) {
            WalkError(QStringLiteral("C_KVDataInfoScan::GetExcludeChildInfo() unknow selection !"));
            return false;
        }
        // The totals are unsigned, so the result is held at 0: taking 12 from 10 would otherwise
        // wrap round to a huge number.
        m_nbFound[a] = info->Count() > m_nbFound[a] ? 0 : m_nbFound[a] - info->Count();
        m_sizeFound[a] = info->GetSize() > m_sizeFound[a] ? 0 : m_sizeFound[a] - info->GetSize();
        SendCounters(m_calculate ? CMD_TOOL_CALC_FOUND : CMD_TOOL_SCAN_FOUND, a);
        return true;
    }
    const std::unique_ptr<I_KVDataInfo> present(REQ_EXIST(item));
    // A file that no longer exists was not part of the vault's totals, so nothing has to be taken
    // off.
    if (!present)
        return true;
    const int a = GetSelectectionThatExclude(present.get());
    if (a < 0 || a >= m_nbSelection) {
        WalkError(QStringLiteral("C_KVDataInfoScan::GetExcludeChildInfo() unknow selection !"));
        return false;
    }
    m_nbFound[a] = m_nbFound[a] > 1 ? m_nbFound[a] - 1 : 0;
    m_sizeFound[a] = present->GetSize() > m_sizeFound[a] ? 0 : m_sizeFound[a] - present->GetSize();
    return true;
}

bool C_KVDataInfoScan::IsOnMissingVolume(const I_KVDataInfo* local)
{
    const auto* named = dynamic_cast<const C_KVDataFolderInfo*>(local);
    QString path = named ? named->GetAbsoluteName() : local->GetID();
    // For a vault that is not a local disk this empties the path, and the answer below is then
    // false.
    LocalRoot(local->GetVaultID(), path);
    if (path.isEmpty())
        return false;
    // Removable and network volumes are mounted below these folders; a path there that crosses no
    // mount point lies on a volume that is not mounted now.
    static const char* const kMountBases[] = { "/media/", "/run/media/", "/mnt/", "/Volumes/" };
    for (const char* base : kMountBases) {
        const QString prefix = QLatin1String(base);
        if (!path.startsWith(prefix))
            continue;
        const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString folder = prefix;
        // The last part is the item itself and is not tested. For "/media/u/disk/f.txt" the
        // folders "/media/u" and "/media/u/disk" are asked; if neither is a mount point, the
        // volume counts as missing. An item directly below a base has no folder to ask and counts
        // as missing too.
        for (int i = 0; i + 1 < parts.size(); ++i) {
            folder += parts[i];
            if (GetVolumeTable()->IsMountPoint(folder))
                return false;
            folder += QLatin1Char('/');
        }
        return true;
    }
    return false;
}

// Collects a remote record whose local counterpart is gone, and returns true just in that case.
// The tests run from the volume to the parent folder to the item, and any failure or doubt returns
// false, which keeps the copy on the service.
bool C_KVDataInfoScan::TestForPurge(const I_KVDataInfo* remoteRecord, int selection)
{
    if (!remoteRecord || selection < 0 || selection >= m_nbSelection) {
        WalkError(QStringLiteral("C_KVDataInfoScan::TestForPurge() bad param"));
        return false;
    }
    if (!m_vaultToRestore) {
        WalkError(QStringLiteral("C_KVDataInfoScan::TestForPurge() buildobject error : bad restoring vault in config"));
        return false;
    }
    const long localVault = m_vaultToRestore->GetVaultToRestoreID(remoteRecord->GetVaultID());
    if (localVault == -1) {
        WalkError(QStringLiteral("C_KVDataInfoScan::TestForPurge() bad vault association"));
        return false;
    }
    I_KVDataInfo* built = nullptr;
    const bool made = C_KVDataUtils::BuildDataInfo(remoteRecord, static_cast<int32_t>(localVault), &built);
    // Takes ownership before the result is checked, so an object built by a failed call is freed
    // as well.
    const std::unique_ptr<I_KVDataInfo> local(built);
    if (!made || !local) {
        WalkError(QStringLiteral("C_KVDataInfoScan::TestForPurge() cannot create datainfo dst"));
        return false;
    }
    // Asked before the vault requests below, which wait without a time limit.
    if (m_cancel.load())
        return false;
    // "No record" for an item on an unplugged disk, or below a folder that is gone as a whole, says
    // nothing of the user's choice: its copies on the service must stay.
    if (IsOnMissingVolume(local.get()))
        return false;
    const QString parentName = local->GetAbsolutePath();
    // An item at the top of its vault has no parent folder to ask about.
    if (!parentName.isEmpty() && parentName != QLatin1String("/")) {
        const C_KVDataFolderInfo parent(parentName, local->GetVaultID(), QStringLiteral("-"));
        const std::unique_ptr<I_KVDataInfo> folder(REQ_EXIST(&parent));
        if (!folder)
            return false;
    }
    const std::unique_ptr<I_KVDataInfo> present(REQ_EXIST(local.get()));
    // Also taken when the vault could not be asked, since REQ_EXIST then returns a copy and not
    // null.
    if (present)
        return false;
    if (C_KVDataQueue* queue = m_uniqueContainer.load()) {
        queue->Enqueue(remoteRecord);
    } else if (selection < static_cast<int>(m_containers.size()) && m_containers[selection]) {
        const std::unique_ptr<I_KVDataInfo> copy(remoteRecord->Clone());
        m_containers[selection]->Add(copy.get());
    }
    return true;
}
