/*
 * Feeds the running backup with items that change while it works. ReceiveCommand() sorts change
 * reports into lists under m_mutex, and the loop in Action() takes them one at a time, checks that
 * each still lies below a selected root and hands it to a scanner that fills the shared scan
 * queue. The scanner belongs to one queue: when the current queue changes, it is dropped and
 * CreateScan() makes it again at the next item. m_scanMutex guards the scanner pointer, so that a
 * cancel can reach a scan in progress.
 */
#include "engine/actions/C_KVActionSmartScan.h"

#include "core/C_KVAppCenter.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVDataWithName.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVActionSwitch.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemExclusion.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoScan.h"

#include <QFileInfo>
#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr int kLocalDiskType = 100;

QString Conf(const QString& key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(key) : QString();
}

// The caller owns the record returned. An object of another type is deleted here, since nobody
// else would free it.
I_KVDataInfo* RecordParam(I_KVCommand* command, unsigned int index)
{
    I_KVSerialize* object = nullptr;
    if (!command->GetParam(index, &object) || !object)
        return nullptr;
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    if (!record)
        delete object;
    return record;
}

// Records without a name of their own are known by their ID. The record must not be null.
QString AbsoluteName(const I_KVDataInfo* record)
{
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    return named ? named->GetAbsoluteName() : record->GetID();
}

// Whether path lies in or at root (both canonical, root ending without "/") and the system-exclusion
// rules let it in, as they let in or keep out each entry of a full scan's walk: a link may lead a
// changed item of the HOME into a system folder or another user's HOME.
bool Below(const QString& path, const QString& root)
{
    // The slash is added so that "/data/work2" does not pass as lying below "/data/work". The root
    // "/" is let through separately, because adding a slash would give "//", which no canonical
    // path starts with.
    if (root != QLatin1String("/") && path != root && !path.startsWith(root + QLatin1Char('/')))
        return false;
    return !IsSystemExclusion(
        path, StrToBool(Conf(QStringLiteral("hidden"))), StrToBool(Conf(QStringLiteral("system"))));
}

} // namespace

C_KVActionSmartScan::C_KVActionSmartScan() = default;

// The lists own their records, so those still waiting when the action ends are freed here.
C_KVActionSmartScan::~C_KVActionSmartScan()
{
    QMutexLocker locker(&m_mutex);
    for (QList<I_KVDataInfo*>* list :
        { &m_updates, &m_removals, &m_moveSources, &m_moveTargets, &m_renameSources, &m_renameTargets }) {
        qDeleteAll(*list);
        list->clear();
    }
}

I_KVAction* C_KVActionSmartScan::Clone() const
{
    return new C_KVActionSmartScan;
}

QString C_KVActionSmartScan::GetActionName() const
{
    return QStringLiteral("C_KVActionSmartScan");
}

bool C_KVActionSmartScan::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return true;
    switch (command->GetCommandID()) {
    case CMD_TOOL_FILE_CHANGED: {
        uint16_t kind = 0;
        const bool hasKind = command->GetParam(0, &kind);
        // Held by a smart pointer until a list takes it, so a report of a kind not handled below
        // frees its record.
        std::unique_ptr<I_KVDataInfo> first(RecordParam(command, 1));
        if (!hasKind || !first)
            break;
        QMutexLocker locker(&m_mutex);
        if (kind == 1 || kind == 16) {
            m_updates.append(first.release());
        } else if (kind == 2) {
            m_removals.append(first.release());
        } else if (kind == 4 || kind == 8) {
            // Both records must be there before either is added. The source and target lists stay
            // equally long that way, and the first entries of both belong to the same report.
            std::unique_ptr<I_KVDataInfo> second(RecordParam(command, 2));
            if (!second)
                break;
            (kind == 4 ? m_renameSources : m_moveSources).append(first.release());
            (kind == 4 ? m_renameTargets : m_moveTargets).append(second.release());
        }
        break;
    }
    case CMD_TOOL_BACKUP_PARALLEL_ENDED:
    case CMD_TOOL_CANCEL_BACKUP:
        Cancel_old(0);
        StopScanner();
        break;
    default:
        break;
    }
    return true;
}

// Flags the scanner and takes its queue away, but does not delete it: Action() may be inside
// Scan() at this moment and still be using it.
void C_KVActionSmartScan::StopScanner()
{
    QMutexLocker locker(&m_scanMutex);
    if (m_scan) {
        m_scan->m_cancel = true;
        m_scan->SetUniqueContainer(nullptr);
    }
}

// Does nothing when a scanner is there. Without a strategy or a queue, or when Init() fails,
// m_scan stays null and the next item tries again.
void C_KVActionSmartScan::CreateScan()
{
    QMutexLocker locker(&m_scanMutex);
    if (m_scan)
        return;
    const C_KVBackupSelection* selection = GetBackupSelection();
    const std::shared_ptr<C_KVBackupStrategy> strategy = selection ? selection->GetStrategyToBackup() : nullptr;
    std::shared_ptr<C_KVDataQueue> queue = C_KVBackupQueues::GetScanContainer();
    if (!strategy || !queue)
        return;
    auto scan = std::make_unique<C_KVDataInfoScan>();
    scan->m_hidden = StrToBool(Conf(QStringLiteral("hidden")));
    scan->SetUniqueContainer(queue.get());
    if (!scan->Init(strategy.get(), false, false, false))
        return;
    // A cancel that came before m_scan was set found no scanner to stop in StopScanner(), so it is
    // applied here, under the same lock.
    if (IsCancel()) {
        scan->m_cancel = true;
        scan->SetUniqueContainer(nullptr);
    }
    // The scanner was given a bare pointer to the queue. Keeping the shared pointer holds the
    // queue alive, and Action() compares it with the current one.
    m_queue = std::move(queue);
    m_scan = std::move(scan);
}

// Returns a null string for a vault that is not a local disk. The root is looked up once per vault
// and kept, null included.
QString C_KVActionSmartScan::DiskPath(long vault, const QString& absolute)
{
    auto known = m_diskRoots.constFind(vault);
    if (known == m_diskRoots.constEnd()) {
        QString root;
        C_KVAppCenter* centre = GetAppCenter();
        I_KVMetaVaultInfo* registry = centre ? centre->GetMetaVaultInfo() : KVGetMetaVaultInfo();
        std::unique_ptr<I_KVVaultInfo> config(registry ? registry->GetVaultInfo(vault) : nullptr);
        // An empty root becomes "/", so that null keeps its one meaning of "not a local disk". The
        // root "/" and the name "/home/a" first join to "//home/a", which the loop below reduces
        // to "/home/a".
        if (config && config->GetType() == static_cast<e_KVType>(kLocalDiskType))
            root = config->GetRoot().isEmpty() ? QStringLiteral("/") : config->GetRoot();
        known = m_diskRoots.insert(vault, root);
    }
    if (known.value().isNull())
        return QString();
    QString path = known.value() + absolute;
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

bool C_KVActionSmartScan::LiesUnderSelectedRoot(const I_KVDataInfo* record)
{
    const QString disk = DiskPath(record->GetVaultID(), AbsoluteName(record));
    // An item that is not on a local disk has no path to follow, so it is accepted.
    if (disk.isNull())
        return true;
    // A link inside a selected folder must not lead the scan to a file outside the selection.
    const QString canonical = QFileInfo(disk).canonicalFilePath();
    // Qt returns an empty canonical path for a file that does not exist, so an item deleted since
    // its report is left out.
    if (canonical.isEmpty())
        return false;
    // The lock covers just the copying of the lists, so a cancel does not wait for the disk
    // lookups in the loop below.
    QList<I_KVDataInfo*> roots;
    {
        QMutexLocker locker(&m_scanMutex);
        if (!m_scan)
            return false;
        roots = m_scan->GetIncludeList() + m_scan->GetCanIncludeList();
    }
    for (const I_KVDataInfo* root : roots) {
        const QString rootDisk = DiskPath(root->GetVaultID(), AbsoluteName(root));
        if (rootDisk.isNull())
            continue;
        const QString rootCanonical = QFileInfo(rootDisk).canonicalFilePath();
        if (!rootCanonical.isEmpty() && Below(canonical, rootCanonical))
            return true;
    }
    return false;
}

void C_KVActionSmartScan::UpdateDataInfo(const I_KVDataInfo* record)
{
    if (IsCancel() || !record)
        return;
    // Drops a repeat of the last item within kBurstSeconds. A dropped repeat does not move
    // m_lastTime, so a file that changes without pause is still scanned again once that time has
    // passed. One item is remembered: reports for A, B and A in quick succession all go through.
    const QDateTime now = QDateTime::currentDateTime();
    if (!m_lastID.isEmpty() && record->GetID() == m_lastID && m_lastTime.secsTo(now) < kBurstSeconds)
        return;
    CreateScan();
    C_KVDataInfoScan* scan = nullptr;
    {
        // Just the pointer is read under the lock. StopScanner() needs the same mutex to stop the
        // scan that follows.
        QMutexLocker locker(&m_scanMutex);
        scan = m_scan.get();
    }
    if (scan) {
        if (LiesUnderSelectedRoot(record)) {
            scan->Scan(record, false);
        } else {
            KVReport(QStringLiteral("C_KVActionSmartScan::UpdateDataInfo() > outside the selection, not scanned: ")
                    + AbsoluteName(record),
                KVREPORT_PRIMARY, kGeneralTag);
        }
    }
    // Also set for an item outside the selection, so that a burst of its changes is not checked
    // and reported each time.
    m_lastID = record->GetID();
    m_lastTime = now;
}

// The caller must hold m_mutex and owns the record returned, which is null for an empty list.
I_KVDataInfo* C_KVActionSmartScan::TakeFirst(QList<I_KVDataInfo*>& list)
{
    return list.isEmpty() ? nullptr : list.takeFirst();
}

// The record is taken under the lock and scanned after it, so new reports can come in during a
// long scan. UpdateDataInfo() accepts the null of an empty list.
void C_KVActionSmartScan::Update()
{
    std::unique_ptr<I_KVDataInfo> record;
    {
        QMutexLocker locker(&m_mutex);
        record.reset(TakeFirst(m_updates));
    }
    UpdateDataInfo(record.get());
}

void C_KVActionSmartScan::Delete()
{
    QMutexLocker locker(&m_mutex);
    // Deleted items leave the service through the purge.
    delete TakeFirst(m_removals);
}

// The item is scanned under its new name. The source is taken too, and freed, so that the two
// lists stay in step. Move() works the same way.
void C_KVActionSmartScan::Rename()
{
    std::unique_ptr<I_KVDataInfo> source, target;
    {
        QMutexLocker locker(&m_mutex);
        source.reset(TakeFirst(m_renameSources));
        target.reset(TakeFirst(m_renameTargets));
    }
    UpdateDataInfo(target.get());
}

void C_KVActionSmartScan::Move()
{
    std::unique_ptr<I_KVDataInfo> source, target;
    {
        QMutexLocker locker(&m_mutex);
        source.reset(TakeFirst(m_moveSources));
        target.reset(TakeFirst(m_moveTargets));
    }
    UpdateDataInfo(target.get());
}

void C_KVActionSmartScan::Action()
{
    CreateScan();
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (selection) {
        // These records pass the same burst and root checks as the reported changes.
        for (const auto& record : selection->GetBackupNowDatas()) {
            if (IsCancel())
                break;
            UpdateDataInfo(record.get());
        }
    }
    KVJoinSwitch(this, { CMD_TOOL_FILE_CHANGED, CMD_TOOL_CANCEL_BACKUP, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    while (!IsCancel()) {
        const std::shared_ptr<C_KVDataQueue> current = C_KVBackupQueues::GetScanContainer();
        {
            // A run that freed its queue must see it written out: the scanner lets go of it and is
            // made again over the next queue.
            QMutexLocker locker(&m_scanMutex);
            if (m_scan && m_queue != current) {
                m_scan.reset();
                m_queue.reset();
            }
        }
        if (!current) {
            // Nothing is taken from the lists while there is no queue, so changes reported in the
            // meantime wait for the next one.
            QThread::msleep(kIdleMs);
            continue;
        }
        // One item is chosen per turn, updates first, then removals, renames and moves. The cancel
        // and the current queue are therefore tested again between two items.
        enum { None, Updates, Removals, Renames, Moves } work = None;
        {
            QMutexLocker locker(&m_mutex);
            work = !m_updates.isEmpty()      ? Updates
                : !m_removals.isEmpty()      ? Removals
                : !m_renameTargets.isEmpty() ? Renames
                : !m_moveTargets.isEmpty()   ? Moves
                                             : None;
        }
        switch (work) {
        case Updates:
            Update();
            break;
        case Removals:
            Delete();
            break;
        case Renames:
            Rename();
            break;
        case Moves:
            Move();
            break;
        case None:
            QThread::msleep(kIdleMs);
            break;
        }
    }
    // Leaves the switch before the scanner is given up. The scanner goes before the queue, to
    // which it holds a bare pointer.
    KVLeaveSwitch(this);
    QMutexLocker locker(&m_scanMutex);
    m_scan.reset();
    m_queue.reset();
}
