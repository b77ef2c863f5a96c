/*
 * Keeps the listings of a vault's folders on disk or in memory. The folder list, dir.list, gives a
 * folder's name a number, that number leads to the folder's own file of records, and cache.cfg
 * marks the folders whose listing is complete. Lookups resolve a record or its parent to the
 * number through m_dirList and then take the file from m_files; 0 means no folder. Storing methods
 * work between BeginStore and EndStore, which gathers the marks and writes them after the records
 * they vouch for. m_loadMutex covers opening and closing the files, m_marksMutex the marks.
 */
#include "data/C_KVDataInfoCachePhysical.h"

#include "core/ValueList.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QMutexLocker>

#include <memory>

// Shared by all cache objects. The RAM flag is read whenever a file object is made, so it has to
// be set before the first cache is constructed; no method here sets it back.
std::atomic<bool> C_KVDataInfoCachePhysical::s_stop { false };
std::atomic<bool> C_KVDataInfoCachePhysical::s_inRAM { false };

namespace {
// Key of the next free folder number in cache.cfg. It lives beside the marks, whose keys are
// folder numbers and whose value is "1".
const QString kDirID = QStringLiteral("dirID");
constexpr unsigned long kErrorTag = 2048;
// A renamed tree deeper than this is taken for a loop in a damaged cache.
constexpr int kMaxDepth = 4096;

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

QString Folded(QString path)
{
    return FoldSlashRuns(std::move(path));
}

// The root's name ends in "/" and the path begins with one, so the joint is folded: "/v/" and
// "/a/" give "/v//a/" and then "/v/a/". Without a root the record keeps its path.
void PutUnderRoot(I_KVDataInfo* record, const C_KVDataFolderInfo* root)
{
    if (root)
        record->SetAbsolutePath(Folded(root->GetAbsoluteName() + record->GetAbsolutePath()));
}

// A copy of the record whose path lies under the root's absolute name.
template <typename T> std::unique_ptr<T> Rooted(const T* record, const C_KVDataFolderInfo* root)
{
    // The cast relies on Clone giving a record of the same kind as the one it is called on.
    std::unique_ptr<T> copy(static_cast<T*>(record->Clone()));
    PutUnderRoot(copy.get(), root);
    return copy;
}

// Stores a record in a folder file, in place of the one of the same identity if there is one: a
// folder listed again, or a file uploaded again, is held once, as it now is.
bool Store(C_KVDataInfoFile* file, const I_KVDataInfo* record)
{
    return C_KVDataUtils::IsFolder(record) ? file->Add(record) : file->Replace(record, record);
}

// For lists from GetAll, whose records belong to the caller. Null entries, which the loops below
// allow for, do no harm to the delete.
void DeleteAll(QList<const I_KVDataInfo*>& records)
{
    qDeleteAll(records);
    records.clear();
}
} // namespace

C_KVDataInfoCachePhysical::C_KVDataInfoCachePhysical(long id)
    : m_id(id)
    , m_folder(cachepath() + QStringLiteral("#") + QString::number(id) + QStringLiteral("/"))
{
    // The directory has to exist before cache.cfg is saved into it.
    ForcePrivateDirectory(m_folder);
    m_marks = new ValueList(m_folder + QStringLiteral("cache.cfg"));
    m_marks->Load(true);
    // Counting starts at 1 because 0 stands for "no folder" in the lookups.
    if (!m_marks->Exists(kDirID))
        (*m_marks)[kDirID] = QStringLiteral("1");
    m_marks->Save(true, 3);
    InitFromDisk();
}

C_KVDataInfoCachePhysical::~C_KVDataInfoCachePhysical()
{
    // False keeps the files on disk for the next run; only the objects go.
    DeleteDataInfoFiles(false);
    delete m_marks;
}

void C_KVDataInfoCachePhysical::StopCache()
{
    s_stop = true;
}

void C_KVDataInfoCachePhysical::RestartCache()
{
    s_stop = false;
}

void C_KVDataInfoCachePhysical::SetChacheInRAM()
{
    s_inRAM = true;
}

bool C_KVDataInfoCachePhysical::IsStopped()
{
    return s_stop;
}

// The caller puts the object into m_files, which owns it from then on. Folder 7 has its records in
// "#7/data.list" below the cache directory; in RAM mode no file is named.
C_KVDataInfoFile* C_KVDataInfoCachePhysical::NewFolderFile(unsigned long folderId) const
{
    if (s_inRAM)
        return new C_KVDataInfoFile(true);
    return new C_KVDataInfoFile(
        m_folder + QStringLiteral("#") + QString::number(folderId) + QStringLiteral("/data.list"));
}

// Null for an unknown number and for 0, which is never put into m_files, so a failed lookup can be
// passed straight in.
C_KVDataInfoFile* C_KVDataInfoCachePhysical::FolderFile(unsigned long folderId) const
{
    return m_files.value(folderId, nullptr);
}

// A mark still waiting for its commit counts already: within one store, records can follow the
// folder stored just before them. No lock is taken here, since IsDirInit calls this with
// m_marksMutex held.
bool C_KVDataInfoCachePhysical::IsMarkedComplete(unsigned long folderId) const
{
    if (m_pendingMarks.contains(folderId))
        return true;
    const QString key = QString::number(folderId);
    return m_marks && m_marks->Exists(key) && (*m_marks)[key] == QLatin1String("1");
}

// True for a record lying directly in a root that is known but has neither a mark nor a record, as
// when only "/" itself was stored. StoreRecord then marks the root, as it would otherwise turn
// down the first record; from then on the answer is false.
bool C_KVDataInfoCachePhysical::IsBareRoot(const I_KVDataInfo* record, unsigned long parentId) const
{
    if (IsMarkedComplete(parentId))
        return false;
    const C_KVDataInfoFile* file = FolderFile(parentId);
    if (!file || file->count() != 0)
        return false;
    const C_KVDataFolderInfo* parent = record->GetParent();
    return parent && C_KVDataUtils::IsRoot(parent);
}

bool C_KVDataInfoCachePhysical::InitFromDisk()
{
    bool failed = false;
    {
        QMutexLocker locker(&m_loadMutex);
        delete m_dirList;
        if (s_inRAM) {
            m_dirList = new C_KVDataInfoFile(true);
        } else {
            m_dirList = new C_KVDataInfoFile(m_folder + QStringLiteral("dir.list"));
            m_dirList->Compact();
        }
        const unsigned int count = m_dirList->count();
        for (unsigned int i = 0; i < count; ++i) {
            // A stop is not an error: the folders read so far stay usable, and neither m_loaded
            // nor m_error is set.
            if (s_stop)
                return true;
            std::unique_ptr<I_KVDataInfo> folder(m_dirList->GetDataInfo(i));
            if (!folder)
                continue;
            // In dir.list the application data of a folder is its number, put there by AddFolder.
            const unsigned long folderId = static_cast<unsigned long>(KVStrToInt(folder->GetApplicationData()));
            if (folderId == 0) {
                ReportError(QStringLiteral("C_KVDataInfoCachePhysical::InitFromDisk() dir with no id !"));
                failed = true;
                continue;
            }
            C_KVDataInfoFile* file = NewFolderFile(folderId);
            if (!s_inRAM)
                file->Compact();
            if (file->count() > 0)
                m_empty = false;
            // Two entries with one number mean the same file on disk. The object opened first is
            // dropped, so that m_files holds one per number; this is reported but does not fail
            // the load.
            if (C_KVDataInfoFile* held = m_files.value(folderId, nullptr)) {
                ReportError(QStringLiteral("C_KVDataInfoCachePhysical::InitFromDisk() dir with duplicate id !"));
                delete held;
            }
            m_files.insert(folderId, file);
        }
    }
    if (failed)
        m_error = true;
    else
        m_loaded = true;
    ReLoad();
    return !failed;
}

void C_KVDataInfoCachePhysical::ReLoad()
{
    // Another object over the same folder may have removed marks: the file's content replaces
    // what this one holds, unless the file cannot be read.
    if (m_marks) {
        // Read into a list of its own, because the marks held so far may be cleared only once the
        // read has succeeded.
        ValueList onDisk(m_marks->GetFileName());
        if (onDisk.Load(true)) {
            m_marks->Clear();
            for (const QString& key : onDisk.GetKeys())
                (*m_marks)[key] = onDisk[key];
        }
    }
    if (m_dirList)
        m_dirList->Reload();
    for (C_KVDataInfoFile* file : qAsConst(m_files))
        file->Reload();
}

// Leaves an empty directory, fresh marks and no folder list: m_dirList stays null until
// InitFromDisk is called, and the lookups report an error until then. Numbering can start again at
// 1 because the old folder files are gone.
C_KVDataInfoCachePhysical* C_KVDataInfoCachePhysical::CleanCache()
{
    KVReport(QStringLiteral("C_KVDataInfoCachePhysical::CleanCache() !"), KVREPORT_PRIMARY, 1);
    {
        // While m_marks is null, DirHasBeenInit and GetANewfolderID turn their callers away, so no
        // mark or number is given out for files about to be deleted.
        QMutexLocker locker(&m_marksMutex);
        delete m_marks;
        m_marks = nullptr;
        m_pendingMarks.clear();
    }
    DeleteDataInfoFiles(true);
    {
        QMutexLocker locker(&m_marksMutex);
        m_marks = new ValueList(m_folder + QStringLiteral("cache.cfg"));
        m_marks->Load(true);
        (*m_marks)[kDirID] = QStringLiteral("1");
        m_marks->Save(true, 3);
    }
    m_error = false;
    m_loaded = false;
    m_empty = true;
    return this;
}

void C_KVDataInfoCachePhysical::DeleteDataInfoFiles(bool deleteFiles)
{
    QMutexLocker locker(&m_loadMutex);
    if (m_dirList) {
        m_dirList->SetDeleteOnDestroy(deleteFiles);
        delete m_dirList;
        m_dirList = nullptr;
    }
    for (C_KVDataInfoFile* file : qAsConst(m_files)) {
        file->SetDeleteOnDestroy(deleteFiles);
        delete file;
    }
    m_files.clear();
    // The whole directory goes, cache.cfg included, and is made again at once, since the new marks
    // are saved into it.
    if (deleteFiles) {
        DelDirectory(m_folder);
        ForcePrivateDirectory(m_folder);
    }
}

// Only notes the mark. Inside a store the outermost EndStore writes it; outside one it is written
// right away. Number 0, from a failed AddFolder, is ignored.
void C_KVDataInfoCachePhysical::DirHasBeenInit(unsigned long folderId)
{
    if (folderId == 0)
        return;
    {
        // The block ends before CommitMarks, which locks the same mutex.
        QMutexLocker locker(&m_marksMutex);
        if (!m_marks)
            return;
        m_pendingMarks.insert(folderId);
    }
    if (m_storeDepth == 0)
        CommitMarks();
}

// Needs exactly one EndStore. Stores nest: a recursive AddList counts 1, its AddRecursiveList 2
// and back to 1, and only AddList's own EndStore reaches 0 and commits. A long listing is thus
// flushed once, not for each record.
void C_KVDataInfoCachePhysical::BeginStore()
{
    ++m_storeDepth;
}

bool C_KVDataInfoCachePhysical::EndStore(bool ok)
{
    if (--m_storeDepth > 0)
        return ok;
    // CommitMarks stands first, so it also runs after a failed store: the other way round, &&
    // would skip it and the waiting marks would stay behind.
    return CommitMarks() && ok;
}

// Writes records first and marks second. An interruption in between leaves a folder with records
// but no mark, which is merely listed again; the reverse would pass off a partial listing as
// complete.
bool C_KVDataInfoCachePhysical::CommitMarks()
{
    QList<unsigned long> folders;
    {
        QMutexLocker locker(&m_marksMutex);
        folders = m_pendingMarks.values();
    }
    if (folders.isEmpty())
        return true;
    // The folder list too: a mark of a folder the next run cannot find would be lost anyway.
    bool written = !m_dirList || m_dirList->Flush();
    // Flush stands before the &&, so the remaining files are still written after one has failed.
    for (unsigned long folderId : qAsConst(folders)) {
        if (C_KVDataInfoFile* file = FolderFile(folderId))
            written = file->Flush() && written;
    }
    // The waiting marks are dropped whatever the outcome. If one flush failed, none of this batch
    // is written, and those folders count as not listed.
    QMutexLocker locker(&m_marksMutex);
    m_pendingMarks.clear();
    if (!m_marks)
        return false;
    if (!written) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::DirHasBeenInit() cannot write the listings to mark"));
        m_error = true;
        return false;
    }
    for (unsigned long folderId : qAsConst(folders))
        (*m_marks)[QString::number(folderId)] = QStringLiteral("1");
    return m_marks->Save(true, 3);
}

// Takes the mark off on disk before a listing is stored again, so that a store cut short does not
// leave the folder looking complete. With "below" the known folders under it lose theirs too. True
// also when there was no mark to remove; false means the caller must not go on.
bool C_KVDataInfoCachePhysical::Unmark(const C_KVDataFolderInfo* folder, unsigned long folderId, bool below)
{
    QList<unsigned long> folders { folderId };
    if (below) {
        const QString name = folder->GetAbsoluteName();
        QList<const I_KVDataInfo*> known = m_dirList->GetAll(false);
        // Names end in "/", so the prefix "/a/" takes in "/a/b/" but not "/ab/". The folder itself
        // may turn up a second time; by then its mark is gone and it is skipped.
        for (const I_KVDataInfo* entry : qAsConst(known)) {
            if (entry && C_KVDataUtils::IsFolder(entry)
                && static_cast<const C_KVDataFolderInfo*>(entry)->GetAbsoluteName().startsWith(name))
                folders << static_cast<unsigned long>(KVStrToInt(entry->GetApplicationData()));
        }
        DeleteAll(known);
    }
    QMutexLocker locker(&m_marksMutex);
    if (!m_marks)
        return false;
    bool changed = false;
    for (unsigned long id : qAsConst(folders)) {
        const QString key = QString::number(id);
        if (id != 0 && m_marks->Exists(key)) {
            m_marks->Delete(key);
            changed = true;
        }
    }
    if (changed && !m_marks->Save(true, 3)) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddList() cannot take the mark off ")
            + folder->GetAbsoluteName());
        m_error = true;
        return false;
    }
    return true;
}

// Hands out the stored number and saves the next one: with "7" in cache.cfg the caller gets 7 and
// the file then says "8". 0 tells the caller that no number could be given.
unsigned long C_KVDataInfoCachePhysical::GetANewfolderID()
{
    QMutexLocker locker(&m_marksMutex);
    if (!m_marks)
        return 0;
    const unsigned long long n = static_cast<unsigned long long>(KVStrToInt((*m_marks)[kDirID]));
    // This call still fails, but the counter is set back to 1, so a later one can succeed.
    if (n == 0) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::GetANewfolderID() ID 0 !! Cache corrupted !"));
        m_error = true;
        (*m_marks)[kDirID] = QStringLiteral("1");
        m_marks->Save(true, 3);
        return 0;
    }
    // 4294967295 is the largest 32-bit value, and unsigned long has 32 bits on Windows, so the
    // next number would not fit. The count goes back to 1, not to 0, which means "none".
    if (n >= 4294967295ULL) {
        (*m_marks)[kDirID] = QStringLiteral("1");
        m_marks->Save(true, 3);
        return 4294967295UL;
    }
    (*m_marks)[kDirID] = QString::number(n + 1);
    if (!m_marks->Save(true, 3)) {
        // An identifier whose allocation is not on disk could be given out again after a restart.
        m_error = true;
        return 0;
    }
    return static_cast<unsigned long>(n);
}

// Finds the folder by its entry in dir.list. The application data of the folder passed in is not
// looked at; only the stored entry carries the number.
unsigned long C_KVDataInfoCachePhysical::GetFolderID(const C_KVDataFolderInfo* folder)
{
    if (!m_dirList || !folder) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::GetFolderID() param null or not a node"));
        return 0;
    }
    return FolderIDAt(m_dirList->GetDataInfoIndex(folder));
}

unsigned long C_KVDataInfoCachePhysical::GetParentFolderID(const I_KVDataInfo* record)
{
    if (!m_dirList || !record) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::GetParentFolderID() param null"));
        return 0;
    }
    return FolderIDAt(m_dirList->GetParentDataInfoIndex(record));
}

// 0 for a position below zero, which is how the index lookups say "not found", and for an entry
// that cannot be read.
unsigned long C_KVDataInfoCachePhysical::FolderIDAt(int position) const
{
    if (position < 0)
        return 0;
    std::unique_ptr<I_KVDataInfo> stored(m_dirList->GetDataInfo(static_cast<unsigned int>(position)));
    return stored ? static_cast<unsigned long>(KVStrToInt(stored->GetApplicationData())) : 0;
}

bool C_KVDataInfoCachePhysical::IsDirInit(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root)
{
    if (!m_dirList || !folder) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::IsDirInit() param null"));
        return false;
    }
    // Callers name the folder relative to the root, but dir.list holds full names, hence the
    // rooted copy for the lookup.
    const unsigned long folderId = GetFolderID(Rooted(folder, root).get());
    if (folderId == 0)
        return false;
    QMutexLocker locker(&m_marksMutex);
    return IsMarkedComplete(folderId);
}

I_KVDataInfo* C_KVDataInfoCachePhysical::Exists(const I_KVDataInfo* record)
{
    if (!record) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Exists() > param null"));
        return nullptr;
    }
    // A known folder is answered with a copy of the record asked about, not of the stored entry,
    // so the internal number stays inside. A file is looked for in the file of its parent folder.
    if (C_KVDataUtils::IsFolder(record))
        return GetFolderID(static_cast<const C_KVDataFolderInfo*>(record)) != 0 ? record->Clone() : nullptr;
    C_KVDataInfoFile* file = FolderFile(GetParentFolderID(record));
    return file ? file->Exists(record) : nullptr;
}

// Goes once through dir.list instead of down the tree: a folder whose name begins with the given
// one, that folder included, adds its file count and size. An unreadable entry makes the answer
// false, yet the totals of the others are still handed out in a new object.
bool C_KVDataInfoCachePhysical::GetChildInfo(const C_KVDataFolderInfo* folder, I_KVChildInfo** out)
{
    if (!folder || !out || !m_dirList) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::GetChildInfo() > bad param"));
        return false;
    }
    const QString name = folder->GetAbsoluteName();
    uint32_t count = 0;
    uint64_t size = 0;
    bool ok = true;
    const unsigned int entries = m_dirList->count();
    for (unsigned int i = 0; i < entries; ++i) {
        std::unique_ptr<I_KVDataInfo> stored(m_dirList->GetDataInfo(i));
        if (!stored) {
            ReportError(QStringLiteral("C_KVDataInfoCachePhysical::GetChildInfo() > data retreive invalid"));
            m_error = true;
            ok = false;
            continue;
        }
        if (!C_KVDataUtils::IsFolder(stored.get())
            || !static_cast<const C_KVDataFolderInfo*>(stored.get())->GetAbsoluteName().startsWith(name))
            continue;
        if (C_KVDataInfoFile* file = FolderFile(static_cast<unsigned long>(KVStrToInt(stored->GetApplicationData())))) {
            count += file->getFileCount();
            size += file->getSize();
        }
    }
    *out = new C_KVChildInfo(count, size);
    return ok;
}

// Hands out a new container in any case, even when the listing fails, so the caller has one to
// delete. A null folder is reported further down and answered with false.
bool C_KVDataInfoCachePhysical::List(
    const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer*& out, s_KVLISTOptions options)
{
    out = new C_KVDataContainer(options.depth != 0, options.sort);
    if (!folder)
        return AddListToContainer(nullptr, root, out, options);
    return AddListToContainer(Rooted(folder, root).get(), root, out, options);
}

bool C_KVDataInfoCachePhysical::AddListToContainer(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root,
    I_KVDataContainer* container, s_KVLISTOptions options)
{
    // Worked out once here and passed down through the recursion, as it is the same for the whole
    // listing.
    QString rootName = root ? root->GetAbsoluteName() : QString();
    return AddRecordsTo(folder, root, container, options, rootName);
}

// A depth of 0 means no limit, 1 this folder alone, 2 its direct subfolders as well. The folder
// must be given by its full name, while the records come out relative to the root.
bool C_KVDataInfoCachePhysical::AddRecordsTo(const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root,
    I_KVDataContainer* container, const s_KVLISTOptions& options, QString& rootName)
{
    if (!folder || !container) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddListToContainer() > bad param"));
        return false;
    }
    const unsigned long folderId = GetFolderID(folder);
    if (folderId == 0) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddListToContainer() > cannot get folder src"));
        return false;
    }
    C_KVDataInfoFile* file = FolderFile(folderId);
    if (!file)
        return false;

    // False when the record lies outside the root: the listing of this folder ends there.
    auto adapt = [&](I_KVDataInfo* record) {
        if (!root)
            return true;
        // One character less than the root's length is cut off, to keep the leading slash: with
        // root "/v/" the path "/v/a/" loses 2 characters and becomes "/a/".
        const QString path = record->GetAbsolutePath();
        if (!path.startsWith(rootName))
            return false;
        record->SetAbsolutePath(path.mid(rootName.size() - 1));
        return true;
    };
    auto invalid = [&]() {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddListToContainer() > data retreive invalid"));
        m_error = true;
    };

    C_KVSlowDown throttle(50, 10);
    bool result = true;
    // Reads record by record and leaves at the first one of the wanted kind, which spares loading
    // the whole file. Unreadable records before it are passed over but make the answer false.
    if (options.firstOnly) {
        const unsigned int count = file->count();
        for (unsigned int i = 0; i < count; ++i) {
            if (options.slowDown)
                ++throttle;
            std::unique_ptr<I_KVDataInfo> record(file->GetDataInfo(i));
            if (!record) {
                invalid();
                result = false;
                continue;
            }
            const bool isFolder = C_KVDataUtils::IsFolder(record.get());
            if ((isFolder && options.filesOnly) || (!isFolder && options.foldersOnly))
                continue;
            if (adapt(record.get()))
                container->Add(record.get());
            break;
        }
        return result;
    }

    QList<const I_KVDataInfo*> records;
    // A stop leaves the list empty, or ends the loop below early, without turning the answer to
    // false.
    if (!s_stop)
        records = file->GetAll(options.slowDown);
    s_KVLISTOptions below = options;
    below.firstOnly = false;
    if (below.depth != 0)
        --below.depth;
    for (const I_KVDataInfo* stored : qAsConst(records)) {
        if (s_stop)
            break;
        if (options.slowDown)
            ++throttle;
        if (!stored) {
            invalid();
            result = false;
            continue;
        }
        const bool isFolder = C_KVDataUtils::IsFolder(stored);
        if (!isFolder && options.foldersOnly)
            continue;
        // With filesOnly a folder is left out of the container but still entered below, as the
        // files under it are wanted.
        if (!(isFolder && options.filesOnly)) {
            std::unique_ptr<I_KVDataInfo> copy(stored->Clone());
            if (!adapt(copy.get()))
                break;
            container->Add(copy.get());
        }
        // Descends with the stored record, not with the copy: the copy has lost the root from its
        // path, and GetFolderID would not find it under the short name.
        if (isFolder && options.depth != 1) {
            result = AddRecordsTo(static_cast<const C_KVDataFolderInfo*>(stored), root, container, below, rootName)
                && result;
            if (!result)
                break;
        }
    }
    DeleteAll(records);
    return result;
}

unsigned long C_KVDataInfoCachePhysical::AddFolder(const C_KVDataFolderInfo* folder)
{
    if (!m_dirList || !folder) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddFolder() param null"));
        return 0;
    }
    // A folder already known keeps its identifier, its records and its mark: a second identifier
    // would leave a folder file that nothing finds and put marks where no lookup reads them.
    if (const unsigned long known = GetFolderID(folder)) {
        // A folder can be in dir.list without an open file, for instance when a stop cut
        // InitFromDisk short.
        if (!m_files.contains(known))
            m_files.insert(known, NewFolderFile(known));
        // The root alone does not count as content: a cache that knows only "/" still passes for
        // empty.
        if (folder->GetAbsoluteName() != QLatin1String("/"))
            m_empty = false;
        return known;
    }
    const unsigned long folderId = GetANewfolderID();
    if (folderId == 0) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddFolder() GetANewfolderID return ID<=0 "));
        return 0;
    }
    // The number replaces the application data in a copy meant for dir.list. The caller's record,
    // and with it what goes into the parent's file, keeps its own.
    std::unique_ptr<I_KVDataInfo> copy(folder->Clone());
    copy->SetApplicationData(QString::number(folderId));
    if (!m_dirList->Add(copy.get())) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddFolder() Cannot add ") + folder->GetAbsoluteName());
        m_error = true;
        return 0;
    }
    delete m_files.value(folderId, nullptr);
    m_files.insert(folderId, NewFolderFile(folderId));
    if (folder->GetAbsoluteName() != QLatin1String("/"))
        m_empty = false;
    return folderId;
}

// Stores without asking for the folder's mark. StoreRecord checks that before it calls; StoreList
// and Copy come here directly.
bool C_KVDataInfoCachePhysical::AddData(unsigned long folderId, const I_KVDataInfo* record)
{
    if (!record) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData at folderID > param null"));
        return false;
    }
    C_KVDataInfoFile* file = FolderFile(folderId);
    if (!file) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData at folderID > unknow folderID"));
        return false;
    }
    const bool ok = Store(file, record);
    if (ok)
        m_empty = false;
    // Uploads go folder by folder: the folder left behind gives back what it kept for more changes, so
    // that the cache holds the memory of one folder, not of every folder stored since the start.
    const unsigned long left = m_lastStored.exchange(folderId);
    // The folder left behind may have been removed since, or there may have been none yet;
    // FolderFile then gives null and there is nothing to release.
    if (left != folderId)
        if (C_KVDataInfoFile* previous = FolderFile(left))
            previous->Release();
    return ok;
}

bool C_KVDataInfoCachePhysical::AddData(const I_KVDataInfo* record, bool markComplete, bool force)
{
    BeginStore();
    return EndStore(StoreRecord(record, markComplete, force));
}

bool C_KVDataInfoCachePhysical::StoreRecord(const I_KVDataInfo* record, bool markComplete, bool force)
{
    if (!record) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData() param null"));
        return false;
    }
    const bool isFolder = C_KVDataUtils::IsFolder(record);
    // An unknown root goes into the folder list alone, as it has no parent file to be recorded in.
    // This is also where the climb through missing parents ends.
    if (C_KVDataUtils::IsRoot(record) && GetFolderID(static_cast<const C_KVDataFolderInfo*>(record)) == 0) {
        const unsigned long folderId = AddFolder(static_cast<const C_KVDataFolderInfo*>(record));
        if (markComplete && folderId != 0)
            DirHasBeenInit(folderId);
        return folderId != 0;
    }
    unsigned long parentId = GetParentFolderID(record);
    if (parentId == 0) {
        if (record->GetAbsolutePath().isEmpty()) {
            ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData() empty path"));
            return false;
        }
        // Creates missing parents from the path: for a file in "/a/b/" this goes up over "/a/b/"
        // and "/a/" to "/" and adds them on the way back down. They are marked complete, otherwise
        // the check below would refuse the record. The result is not used, since the lookup that
        // follows decides.
        StoreRecord(record->GetParent(), true, false);
        parentId = GetParentFolderID(record);
        if (parentId == 0) {
            ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData() cannot get id for parent folder"));
            return false;
        }
    }
    if (IsBareRoot(record, parentId))
        DirHasBeenInit(parentId);
    // A single record in a folder never listed would look like that folder's whole content, so it
    // is refused. With force it is stored all the same, and the folder stays unmarked.
    if (!IsMarkedComplete(parentId)) {
        ReportError(
            QStringLiteral("C_KVDataInfoCachePhysical::AddData() parent dir not init in the cache, cannot add"));
        if (!force)
            return false;
    }
    const bool ok = AddData(parentId, record);
    // A folder is held twice: as a record in its parent's file, which listings show, and as an
    // entry in dir.list, which gives it a number and a file of its own.
    if (ok && isFolder) {
        const unsigned long folderId = AddFolder(static_cast<const C_KVDataFolderInfo*>(record));
        if (markComplete)
            DirHasBeenInit(folderId);
        return folderId != 0;
    }
    if (force) {
        if (ok) {
            KVReport(QStringLiteral("C_KVDataInfoCachePhysical::AddData() force Add OK"), KVREPORT_PRIMARY, 1);
            return true;
        }
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddData() force Add error"));
    }
    return ok || isFolder;
}

// Takes the records out of the container and stores folders as complete, since a recursive listing
// brings their content along. A record that fails makes the result false, but the ones after it
// are still stored.
bool C_KVDataInfoCachePhysical::AddRecursiveList(I_KVDataContainer* container, const C_KVDataFolderInfo* root)
{
    if (!container)
        return false;
    BeginStore();
    bool result = true;
    const unsigned long count = container->Count();
    for (unsigned long i = 0; i < count; ++i) {
        std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
        if (!record) {
            result = false;
            continue;
        }
        PutUnderRoot(record.get(), root);
        result = StoreRecord(record.get(), true, false) && result;
    }
    return EndStore(result);
}

bool C_KVDataInfoCachePhysical::AddList(
    const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer* container, bool recursive)
{
    BeginStore();
    return EndStore(StoreList(folder, root, container, recursive));
}

// Replaces what is known of one listing: find or add the folder, take its mark off, store the
// records, set the mark again. The records are taken out of the container and owned here.
bool C_KVDataInfoCachePhysical::StoreList(
    const C_KVDataFolderInfo* folder, const C_KVDataFolderInfo* root, I_KVDataContainer* container, bool recursive)
{
    if (!folder || !container) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddList() param null"));
        return false;
    }
    const std::unique_ptr<C_KVDataFolderInfo> listed = Rooted(folder, root);
    unsigned long folderId = GetFolderID(listed.get());
    if (folderId == 0) {
        // An unknown folder with an empty listing is not recorded, and that counts as success. The
        // root is the exception, so that an empty vault can be remembered as listed.
        if (container->Count() == 0 && listed->GetAbsoluteName() != QLatin1String("/"))
            return true;
        folderId = AddFolder(listed.get());
        if (folderId == 0) {
            ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddList() cannot add src folder"));
            m_error = true;
            return false;
        }
    }
    // Has to come before the first record is stored. If the mark cannot be taken off on disk, the
    // old listing is left untouched.
    if (!Unmark(listed.get(), folderId, recursive))
        return false;
    bool result = true;
    if (recursive) {
        // Marked ahead of its records, because StoreRecord refuses records whose parent has no
        // mark. The mark is only waiting at this point and reaches the disk after the flush in the
        // outermost EndStore.
        DirHasBeenInit(folderId);
        result = AddRecursiveList(container, root);
    } else {
        const unsigned long count = container->Count();
        for (unsigned long i = 0; i < count; ++i) {
            std::unique_ptr<I_KVDataInfo> record(container->Extract(i));
            if (!record) {
                result = false;
                continue;
            }
            PutUnderRoot(record.get(), root);
            result = AddData(folderId, record.get()) && result;
            // A subfolder gets its number and file but no mark: it is known by name, while its own
            // content has not been listed, so IsDirInit still answers false for it.
            if (C_KVDataUtils::IsFolder(record.get()))
                result = AddFolder(static_cast<const C_KVDataFolderInfo*>(record.get())) != 0 && result;
        }
    }
    // A plain listing is marked only when all its records went in. After a failure the folder
    // stays unmarked and counts as not listed.
    if (result) {
        if (!recursive)
            DirHasBeenInit(folderId);
    } else {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::AddList() cannot store the listing of ")
            + listed->GetAbsoluteName());
    }
    return result;
}

// Removes a record from its parent's file; for a folder, first the whole tree below it with
// entries, marks and files. Calls itself for the subfolders.
bool C_KVDataInfoCachePhysical::Remove(const I_KVDataInfo* record)
{
    if (!record || !m_dirList) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Remove() > param null"));
        return false;
    }
    bool result = true;
    if (C_KVDataUtils::IsFolder(record)) {
        // Looked up before the entry is deleted, as afterwards the name no longer leads to the
        // number.
        const unsigned long folderId = GetFolderID(static_cast<const C_KVDataFolderInfo*>(record));
        C_KVDataInfoFile* file = FolderFile(folderId);
        if (!file)
            return false;
        // Gone before the subfolders are visited, so their own Remove finds no number for this
        // parent and returns once their tree is cleared. Their records need no deleting one by
        // one, since this folder's whole file goes below.
        result = m_dirList->Delete(record);
        if (m_marks) {
            m_marks->Delete(QString::number(folderId));
            m_marks->Save(true, 3);
        }
        QList<const I_KVDataInfo*> children = file->GetAll(false);
        for (const I_KVDataInfo* child : qAsConst(children)) {
            if (child && C_KVDataUtils::IsFolder(child))
                Remove(child);
        }
        DeleteAll(children);
        // Only after the loop, with the subfolders done, do the object and its file go, and then
        // the directory, for instance "#7/".
        file->SetDeleteOnDestroy(true);
        delete file;
        m_files.remove(folderId);
        DelDirectory(m_folder + QStringLiteral("#") + QString::number(folderId) + QStringLiteral("/"));
        if (m_files.isEmpty())
            m_empty = true;
    }
    const unsigned long parentId = GetParentFolderID(record);
    // No parent in the folder list: there is no record to take out, as for a root or a subfolder
    // reached through the recursion above, and the folder's own result stands.
    if (parentId == 0)
        return result;
    C_KVDataInfoFile* parent = FolderFile(parentId);
    const bool deleted = parent && parent->Delete(record);
    if (deleted && result) {
        // The last record directly under "/" is gone, so the cache counts as empty again.
        if (record->GetAbsolutePath() == QLatin1String("/") && parent->count() == 0)
            m_empty = true;
        return true;
    }
    return false;
}

// Gives a folder's dir.list entry a new name but its old number, so file and mark stay with it:
// when "/a/" with number 7 becomes "/b/", "#7/data.list" remains in use and nothing is moved on
// disk.
bool C_KVDataInfoCachePhysical::ReplaceFolderEntry(const I_KVDataInfo* oldRecord, const I_KVDataInfo* newRecord)
{
    const int position = m_dirList->GetDataInfoIndex(oldRecord);
    if (position < 0) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Update() > cannot find folder in dir list"));
        m_error = true;
        return false;
    }
    // Read before the deletion, because this entry is the one that carries the number.
    std::unique_ptr<I_KVDataInfo> stored(m_dirList->GetDataInfo(static_cast<unsigned int>(position)));
    if (!stored) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Update() > folder data null in dir list"));
        m_error = true;
        return false;
    }
    m_dirList->Delete(stored.get());
    std::unique_ptr<I_KVDataInfo> copy(newRecord->Clone());
    copy->SetApplicationData(stored->GetApplicationData());
    if (!m_dirList->Add(copy.get())) {
        m_error = true;
        return false;
    }
    return true;
}

// Rewrites the records of a folder file, and of the folders below it, under the folder's new name.
bool C_KVDataInfoCachePhysical::MoveChildren(unsigned long folderId, const QString& newParentName, int depth)
{
    // No open file means there is nothing to rewrite, which is not a failure.
    C_KVDataInfoFile* file = FolderFile(folderId);
    if (!file)
        return true;
    if (depth > kMaxDepth) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Update() > folder tree too deep, the cache loops"));
        m_error = true;
        return false;
    }
    QList<const I_KVDataInfo*> children = file->GetAll(false);
    bool result = true;
    for (const I_KVDataInfo* child : qAsConst(children)) {
        if (!child) {
            m_error = true;
            result = false;
            continue;
        }
        std::unique_ptr<I_KVDataInfo> moved(child->Clone());
        // A record's path is the full name of the folder it lies in, so the new parent name
        // replaces it as a whole. When "/a/" becomes "/b/", the folder x in it turns into "/b/x/",
        // and that name is passed on as the path for x's own records.
        moved->SetAbsolutePath(newParentName);
        if (!file->Replace(child, moved.get())) {
            m_error = true;
            result = false;
            continue;
        }
        if (!C_KVDataUtils::IsFolder(child))
            continue;
        // Taken with the old name while dir.list still has it; after ReplaceFolderEntry only the
        // new name is found.
        const unsigned long childId = GetFolderID(static_cast<const C_KVDataFolderInfo*>(child));
        if (!ReplaceFolderEntry(child, moved.get())) {
            result = false;
            continue;
        }
        if (childId != 0)
            result = MoveChildren(childId, static_cast<C_KVDataFolderInfo*>(moved.get())->GetAbsoluteName(), depth + 1)
                && result;
    }
    DeleteAll(children);
    return result;
}

bool C_KVDataInfoCachePhysical::Update(const I_KVDataInfo* oldRecord, const I_KVDataInfo* newRecord)
{
    if (!oldRecord || !newRecord || !m_dirList) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Update() > param null"));
        return false;
    }
    // Only a rename or changed fields within one folder are handled here. Another path means
    // another parent file, which is Copy's work.
    if (oldRecord->GetAbsolutePath() != newRecord->GetAbsolutePath()) {
        ReportError(QStringLiteral(
            "C_KVDataInfoCachePhysical::Update() > datainfos not in same folder, cannot update, make a copy/move"));
        return false;
    }
    const bool isFolder = C_KVDataUtils::IsFolder(oldRecord);
    if (isFolder != C_KVDataUtils::IsFolder(newRecord)) {
        ReportError(QStringLiteral(
            "C_KVDataInfoCachePhysical::Update() > not two node or two leaf, cannot make such an update"));
        return false;
    }
    const unsigned long parentId = GetParentFolderID(oldRecord);
    C_KVDataInfoFile* parent = FolderFile(parentId);
    if (parentId == 0 || !parent) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Update() > cannot get the folder id"));
        return false;
    }
    if (!isFolder) {
        parent->Replace(oldRecord, newRecord);
        return true;
    }
    // Found before the entry changes: the identifier the renamed folder keeps.
    const unsigned long folderId = GetFolderID(static_cast<const C_KVDataFolderInfo*>(oldRecord));
    // A folder stands in two places, so both its record in the parent's file and its entry in
    // dir.list are changed.
    parent->Replace(oldRecord, newRecord);
    if (!ReplaceFolderEntry(oldRecord, newRecord))
        return false;
    const QString oldName = static_cast<const C_KVDataFolderInfo*>(oldRecord)->GetAbsoluteName();
    const QString newName = static_cast<const C_KVDataFolderInfo*>(newRecord)->GetAbsoluteName();
    // With the name unchanged, the paths of the records below still hold and need no rewriting.
    if (folderId == 0 || oldName == newName)
        return true;
    return MoveChildren(folderId, newName, 0);
}

bool C_KVDataInfoCachePhysical::Copy(const I_KVDataInfo* source, const I_KVDataInfo* destination, bool move)
{
    if (!source || !destination) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Copy() > param null"));
        return false;
    }
    // Each level of a folder copied into its own tree would hold the level below it: the copy would
    // never end.
    if (C_KVDataUtils::IsFolder(source) && C_KVDataUtils::IsFolder(destination)
        && static_cast<const C_KVDataFolderInfo*>(destination)
               ->GetAbsoluteName()
               .startsWith(static_cast<const C_KVDataFolderInfo*>(source)->GetAbsoluteName())) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Copy() > dst is inside src"));
        m_error = true;
        return false;
    }
    // The folder that receives the copy must be known already; unlike StoreRecord, this does not
    // create missing parents.
    const unsigned long parentId = GetParentFolderID(destination);
    if (parentId == 0) {
        ReportError(QStringLiteral("C_KVDataInfoCachePhysical::Copy() > cannot get folder for dst"));
        return false;
    }
    bool result = AddData(parentId, destination);
    if (!C_KVDataUtils::IsFolder(source)) {
        if (move)
            result = Remove(source) && result;
        if (!result)
            m_error = true;
        return result;
    }
    auto fail = [&](const char* text) {
        ReportError(QLatin1String(text));
        m_error = true;
        return false;
    };
    if (!C_KVDataUtils::IsFolder(destination))
        return fail("C_KVDataInfoCachePhysical::Copy() > src is a folder but not dst!");
    const auto* destinationFolder = static_cast<const C_KVDataFolderInfo*>(destination);
    // The copy gets a number and a file of its own. It is not marked complete here, so IsDirInit
    // does not vouch for a new folder made this way.
    if (AddFolder(destinationFolder) == 0)
        return fail("C_KVDataInfoCachePhysical::Copy() > cannot add the folder");
    const unsigned long sourceId = GetFolderID(static_cast<const C_KVDataFolderInfo*>(source));
    if (sourceId == 0)
        return fail("C_KVDataInfoCachePhysical::Copy() > cannot get folder src");
    C_KVDataInfoFile* file = FolderFile(sourceId);
    if (!file)
        return false;
    // GetAll gives separate records, so a move can remove the originals from the cache while this
    // loop is still running.
    QList<const I_KVDataInfo*> children = file->GetAll(false);
    const QString destinationName = destinationFolder->GetAbsoluteName();
    for (const I_KVDataInfo* child : qAsConst(children)) {
        if (!child) {
            result = false;
            continue;
        }
        std::unique_ptr<I_KVDataInfo> copy(child->Clone());
        // Only the path changes: a child of "/a/" copied to "/b/" keeps its name and gets the path
        // "/b/". Subfolders repeat this one level down.
        copy->SetAbsolutePath(destinationName);
        result = Copy(child, copy.get(), move) && result;
    }
    DeleteAll(children);
    // The source folder goes last, since its number and file were needed to reach the children.
    if (move)
        result = Remove(source) && result;
    if (!result)
        m_error = true;
    return result;
}
