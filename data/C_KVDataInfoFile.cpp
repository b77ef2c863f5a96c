/*
 * Keeps a list of records either in memory or in three files: a data file of serialised texts that
 * grows at its end, an index of offsets and lengths in list order, and a count file that says how
 * many index entries belong to the list. On disk, an operation first has other objects on the same
 * file write back, then takes the object's lock and attaches, which loads the index into blocks.
 * New texts wait in a buffer and changed entries in the blocks until a flush writes data, index
 * and count in that order, so that what is written last refers only to what is already written. In
 * memory, m_order gives for each position the slot of its record in m_records. Searches are binary
 * and rely on the order CompareID defines; removed texts keep their room in the data file until
 * Compact or Clear.
 */
#include "data/C_KVDataInfoFile.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoFileRegistry.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVFileIO.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QReadLocker>
#include <QWriteLocker>

#include <atomic>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Numbers the temporary lists of the process. The constructor reads and raises it under
// m_tempMutex, so that two lists made at once on different threads do not get the same file name.
unsigned int C_KVDataInfoFile::m_tempCounter = 0;
QMutex C_KVDataInfoFile::m_tempMutex;

namespace {
// Blocks split above this many positions; an index read from disk is cut into half-full blocks so
// that the first insertions do not split at once.
constexpr size_t kBlockMax = 128;
constexpr size_t kBlockLoad = 64;
// Appended texts are written in runs of at least this size.
constexpr int kPendingMax = 1 << 20;
// Index entries, and the texts copied by Compact, are gathered up to about this size before each
// write.
constexpr int kIoChunk = 1 << 16;

void ReportError(const QString& message)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + message, KVREPORT_ERROR, 2048);
}

long long NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Without a centre access the answer is no, and lists go to disk.
bool MemoryModeWanted()
{
    const I_KVCentreAccess* access = GetCentreAccess();
    return access && access->ListInRAM();
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Falls back to reading only, so a list whose files cannot be written can still be attached and
// read. The result is negative when both attempts fail.
int OpenFile(const QString& path, bool& readOnly)
{
    readOnly = false;
    int fd = ::open(Native(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
        readOnly = fd >= 0;
    }
    return fd;
}

// Creates the file empty, or empties it.
bool CreateEmpty(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

// Writes the offset in four bytes and the length in two, low byte first, whatever the byte order
// of the machine. Offset 0x00012345 with length 300 (0x012C) becomes 45 23 01 00 2C 01. GetEntry
// reads the same layout, so the two change together.
void PutEntry(char* out, const C_KVDataInfoFile::pos_fichier& entry)
{
    out[0] = static_cast<char>(entry.offset & 0xFF);
    out[1] = static_cast<char>((entry.offset >> 8) & 0xFF);
    out[2] = static_cast<char>((entry.offset >> 16) & 0xFF);
    out[3] = static_cast<char>((entry.offset >> 24) & 0xFF);
    out[4] = static_cast<char>(entry.length & 0xFF);
    out[5] = static_cast<char>((entry.length >> 8) & 0xFF);
}

C_KVDataInfoFile::pos_fichier GetEntry(const char* in)
{
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    C_KVDataInfoFile::pos_fichier entry;
    entry.offset = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8)
        | (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    entry.length = static_cast<uint16_t>(b[4] | (b[5] << 8));
    return entry;
}

// The compaction copy is named after the original; once its index has replaced the original's,
// only its data file is left, and the next opening finishes the swap.
QString CompactName(const QString& name)
{
    return name + QStringLiteral("tmp");
}

// A rewritten index is written to a copy of a name of its own beside the index, which the count file
// names (key "idx") from the moment it counts the copy's entries until the copy has replaced the index.
const char* const kIndexCopyKey = "idx";

// Never the name of a copy that a count file may still name: a copy is named only until it replaces
// the index, and a run's copies carry its process number.
QString NewIndexCopySuffix()
{
    // The counter keeps the copies of one run apart, as the process number does for different
    // runs. The leading "c" must stay in step with the pattern in RemoveIndexCopies, which finds
    // stray copies by it.
    static std::atomic<unsigned int> counter { 0 };
    return QStringLiteral("c") + QString::number(::getpid()) + QStringLiteral("_") + QString::number(counter++);
}

QString IndexCopyName(const QString& indexName, const QString& suffix)
{
    return indexName + QStringLiteral(".") + suffix;
}

// Copies the count file does not name: left by a run killed while it wrote one.
void RemoveIndexCopies(const QString& indexName)
{
    // For an index "12.idx" this removes names such as "12.idx.c4711_0". The named copy matches
    // the pattern too, so FinishIndexSwap puts it in place before calling here.
    const QString folder = ExtractPath(indexName);
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList copies
        = dir.entryList(QStringList { ExtractFileName(indexName) + QStringLiteral(".c*") }, QDir::Files | QDir::Hidden);
    for (const QString& copy : copies)
        dir.remove(copy);
}

// Tells a compaction whose index was already replaced from one stopped earlier: Compact creates
// the index copy before the data copy and moves it away first, so a data copy standing alone holds
// the texts the current index points to.
bool IsCommittedCompaction(const QString& name)
{
    const QString copy = CompactName(name);
    return FileExists(copy) && !FileExists(copy + QStringLiteral(".idx"))
        && !FileExists(copy + QStringLiteral(".count"));
}
} // namespace

// Opens the list kept under this name, or starts an empty one. In memory mode no file is read, so
// the list begins empty even when files of that name exist.
C_KVDataInfoFile::C_KVDataInfoFile(const QString& name)
    : m_countFile(new ValueList(name + QStringLiteral(".count")))
    , m_name(name)
    , m_indexName(name + QStringLiteral(".idx"))
{
    m_memory = MemoryModeWanted();
    if (!m_memory)
        InitNamed();
}

// Makes a temporary list whose files go with the object. Memory mode is used when asked for here
// or wanted by the centre access; the name is still made up then, because the count file object
// needs one.
C_KVDataInfoFile::C_KVDataInfoFile(bool inMemory)
    : m_deleteOnDestroy(true)
{
    m_memory = inMemory || MemoryModeWanted();
    unsigned int number;
    {
        QMutexLocker locker(&m_tempMutex);
        number = m_tempCounter++;
    }
    m_name = tmppath() + QStringLiteral("di") + QString::number(number);
    m_indexName = m_name + QStringLiteral(".idx");
    m_countFile.reset(new ValueList(m_name + QStringLiteral(".count")));
    InitTemporary();
}

void C_KVDataInfoFile::InitNamed()
{
    if (m_name.isEmpty()) {
        ReportError(QStringLiteral("C_KVDataInfoFile::_open() filename is empty"));
        return;
    }
    // Registering comes before SyncOthers, which does nothing while m_registered is unset. Other
    // objects on this file have to write their changes back before the counts are read below, or
    // this object would start from an old list.
    C_KVDataInfoFileRegistry::Instance().Register(this);
    SyncOthers();
    // Finishes a compaction stopped between its two replacements. It has to happen before the data
    // file is used, since the index on disk already holds offsets into the copy.
    if (IsCommittedCompaction(m_name))
        C_KVDurableFile::Rename(CompactName(m_name), m_name);
    if (FileExists(m_name) && FileExists(m_indexName) && m_countFile->Load(true, false)) {
        // Puts a named index copy in place before any Attach can read the index, so that the
        // entries and the count loaded here describe the same list.
        FinishIndexSwap();
        m_count
            = static_cast<unsigned int>(KVStrToInt(m_countFile->Exists("count") ? (*m_countFile)["count"] : QString()));
        m_fileCount = static_cast<unsigned int>(
            KVStrToInt(m_countFile->Exists("fcount") ? (*m_countFile)["fcount"] : QString()));
        m_size = static_cast<unsigned long long>(
            KVStrToInt(m_countFile->Exists("size") ? (*m_countFile)["size"] : QString()));
        return;
    }
    // A list whose count file is missing or does not decrypt cannot be trusted: it starts over.
    Reset();
}

void C_KVDataInfoFile::InitTemporary()
{
    ForcePrivateDirectory(ExtractPath(m_name));
    if (m_memory)
        return;
    C_KVDataInfoFileRegistry::Instance().Register(this);
    Reset();
}

// Starts an empty list on disk. Only the time and the flag are set for the count file; with no
// entries attached, the next flush has nothing but the counts to save.
void C_KVDataInfoFile::Reset()
{
    m_count = 0;
    m_fileCount = 0;
    m_size = 0;
    ForcePrivateDirectory(ExtractPath(m_name));
    CreateEmpty(m_name);
    CreateEmpty(m_indexName);
    // The count file is the last to reach the disk; until then a reader sees no complete list.
    m_countDirty = true;
    m_dirtySince = NowMs();
}

// A named list is flushed durably before it leaves the registry and closes its files. A temporary
// list skips the flush, because its files are deleted just after. In memory mode the object owns
// the records, and slots emptied by removals are null, which delete accepts.
C_KVDataInfoFile::~C_KVDataInfoFile()
{
    if (m_memory) {
        for (const I_KVDataInfo* record : m_records)
            delete record;
        m_records.clear();
        if (FileExists(m_name + QStringLiteral(".count")))
            DelFile(m_name + QStringLiteral(".count"));
        return;
    }
    if (!m_deleteOnDestroy) {
        QWriteLocker locker(&m_lock);
        FlushLocked(true);
    }
    C_KVDataInfoFileRegistry::Instance().Unregister(this);
    CloseFiles();
    if (m_deleteOnDestroy) {
        for (const QString& path : { m_name, m_indexName, m_name + QStringLiteral(".count") }) {
            if (FileExists(path))
                DelFile(path);
        }
    }
}

// Must be called before m_lock is taken. SyncForOther takes the lock of the object it runs on, so
// two objects that each held their own lock while syncing the other would wait for each other for
// ever.
void C_KVDataInfoFile::SyncOthers()
{
    if (!m_memory && m_registered)
        C_KVDataInfoFileRegistry::Instance().Sync(this, m_name, false);
}

// Run on this object for the sake of another user of the same file. With discard the unsaved
// changes are thrown away, as DeleteDataInfoFile wants before it removes the files. Otherwise they
// are flushed. Detaching makes the next operation read the index from disk again instead of using
// blocks that may be out of date.
void C_KVDataInfoFile::SyncForOther(bool discard)
{
    QWriteLocker locker(&m_lock);
    if (discard) {
        m_pendingData.clear();
        m_indexDirty = false;
        m_countDirty = false;
        m_dirtySince = 0;
        Detach();
        return;
    }
    // A list that could not be written back stays as it is rather than lose its changes.
    if (FlushLocked(!m_deleteOnDestroy))
        Detach();
}

// Takes over the counts another object has saved. Attach reads the index up to m_count but does
// not read the count file, so the counts have to be refreshed here. The object's own changes are
// flushed first, and if the count file does not load, the list stays as it was.
void C_KVDataInfoFile::Reload()
{
    if (m_memory)
        return;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    FlushLocked(!m_deleteOnDestroy);
    ValueList counts(m_name + QStringLiteral(".count"));
    if (!counts.Load(true, false))
        return;
    Detach();
    m_count = static_cast<unsigned int>(KVStrToInt(counts.Exists("count") ? counts["count"] : QString()));
    m_fileCount = static_cast<unsigned int>(KVStrToInt(counts.Exists("fcount") ? counts["fcount"] : QString()));
    m_size = static_cast<unsigned long long>(KVStrToInt(counts.Exists("size") ? counts["size"] : QString()));
}

// Open objects are told to discard their changes first, or a later flush of theirs would write
// into the deleted list. A data copy left by a finished compaction goes too, because the next
// opening of this name would otherwise move it into place. The result covers the data and index
// files only.
bool C_KVDataInfoFile::DeleteDataInfoFile(const QString& name)
{
    C_KVDataInfoFileRegistry::Instance().Sync(nullptr, name, true);
    const bool data = DelFile(name);
    const bool index = DelFile(name + QStringLiteral(".idx"));
    DelFile(name + QStringLiteral(".count"));
    RemoveIndexCopies(name + QStringLiteral(".idx"));
    if (IsCommittedCompaction(name))
        DelFile(CompactName(name));
    return data && index;
}

// The source is flushed before copying, so that the three files on disk belong together. The
// result tells whether the data and index files were copied; the count file does not enter into
// it.
bool C_KVDataInfoFile::CopyDataInfoFile(const QString& from, const QString& to)
{
    C_KVDataInfoFileRegistry::Instance().Sync(nullptr, from, false);
    const bool data = FileCopy(from, to);
    const bool index = FileCopy(from + QStringLiteral(".idx"), to + QStringLiteral(".idx"));
    FileCopy(from + QStringLiteral(".count"), to + QStringLiteral(".count"));
    return data && index;
}

// Orders by letters without case first, then by length, and uses case only to break a tie. "abc"
// against "ABD" gives -1 because c comes before d, although the first difference in case points
// the other way; "Ab" against "aB" gives -1 through exact. Zero comes back only for identical
// texts, so equal identifiers and only those share a place in the order.
int C_KVDataInfoFile::CompareID(const QString& a, const QString& b)
{
    // Identifiers of one list share long prefixes, and where they part in plain ASCII the units
    // fold and order exactly as QString folds them; a part outside ASCII goes the long way.
    const auto* x = reinterpret_cast<const ushort*>(a.constData());
    const auto* y = reinterpret_cast<const ushort*>(b.constData());
    const int common = std::min(a.size(), b.size());
    int exact = 0;
    for (int i = 0; i < common; ++i) {
        const ushort p = x[i];
        const ushort q = y[i];
        if (p == q)
            continue;
        if ((p | q) >= 0x80) {
            const int folded = QString::compare(a, b, Qt::CaseInsensitive);
            return folded != 0 ? folded : QString::compare(a, b, Qt::CaseSensitive);
        }
        const ushort fp = (p >= 'A' && p <= 'Z') ? p + 32 : p;
        const ushort fq = (q >= 'A' && q <= 'Z') ? q + 32 : q;
        if (fp != fq)
            return fp < fq ? -1 : 1;
        if (exact == 0)
            exact = p < q ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return exact;
}

// Must give the same order as CompareID, since lists are searched with both. Unlike there, a byte
// outside ASCII takes the long way even when both sides agree on it, because a later difference
// may lie within the same character.
int C_KVDataInfoFile::CompareUtf8(const char* a, uint32_t length, const QByteArray& key, const QString& keyText)
{
    // Plain ASCII folds and orders byte by byte exactly as QString does; anything else goes the
    // long way.
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(key.constData());
    const uint32_t keyLength = static_cast<uint32_t>(key.size());
    const uint32_t common = std::min(length, keyLength);
    // Identifiers of one list share long prefixes: equal ASCII runs are passed eight bytes at a time.
    uint32_t i = 0;
    // The skipped runs are equal on both sides, so exact can start at 0 after them. With 20 equal
    // ASCII bytes the loop passes 16 and leaves 4 to the loop below. memcpy is used because the
    // identifiers in a block start at any address.
    for (; i + 8 <= common; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, left + i, 8);
        std::memcpy(&y, right + i, 8);
        if (x != y || (x & 0x8080808080808080ull) != 0)
            break;
    }
    int exact = 0;
    for (; i < common; ++i) {
        const unsigned char x = left[i];
        const unsigned char y = right[i];
        if ((x | y) & 0x80)
            return CompareID(QString::fromUtf8(a, static_cast<int>(length)), keyText);
        if (x == y)
            continue;
        const unsigned char fx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (fx != fy)
            return fx < fy ? -1 : 1;
        if (exact == 0)
            exact = x < y ? -1 : 1;
    }
    if (length != keyLength)
        return length < keyLength ? -1 : 1;
    return exact;
}

// Opens both files and loads the index; it does nothing when that is already done. The caller
// holds m_lock for writing. A failure closes whatever was opened, so the object is either wholly
// attached or not at all.
bool C_KVDataInfoFile::Attach()
{
    if (m_attached)
        return true;
    if (m_name.isEmpty()) {
        ReportError(QStringLiteral("C_KVDataInfoFile::_open() filename is empty"));
        return false;
    }
    bool dataReadOnly = false;
    bool indexReadOnly = false;
    m_dataFd = OpenFile(m_name, dataReadOnly);
    m_indexFd = OpenFile(m_indexName, indexReadOnly);
    if (m_dataFd < 0 || m_indexFd < 0) {
        CloseFiles();
        return false;
    }
    struct stat info;
    if (::fstat(m_dataFd, &info) != 0) {
        CloseFiles();
        return false;
    }
    // New texts go after everything in the data file, including bytes no entry refers to, such as
    // texts written by a run that ended before its index was saved. Those bytes stay unused until
    // a compaction.
    m_pendingBase = static_cast<unsigned long long>(info.st_size);
    m_pendingData.clear();
    if (!LoadIndex()) {
        CloseFiles();
        return false;
    }
    // The blocks now equal the index on disk, so a flush needs to write only entries added beyond
    // this count, as long as none before it moves.
    m_flushedCount = m_count;
    m_appendOnly = true;
    m_indexDirty = false;
    m_attached = true;
    return true;
}

// Cuts the first m_count entries into blocks of kBlockLoad; further entries in the file are
// ignored, because the count file decides what belongs to the list. With a count of 150 the blocks
// hold 64, 64 and 22. If the file has only 100 entries, the second block takes 36 from it and the
// third none.
bool C_KVDataInfoFile::LoadIndex()
{
    m_blocks.clear();
    m_idCacheBytes = 0;
    InvalidateStarts();
    struct stat info;
    if (::fstat(m_indexFd, &info) != 0)
        return false;
    const unsigned int count = m_count;
    const unsigned long long stored = static_cast<unsigned long long>(info.st_size) / kIndexEntrySize;
    const unsigned int readable = static_cast<unsigned int>(std::min<unsigned long long>(count, stored));
    std::vector<char> chunk(kBlockLoad * kIndexEntrySize);
    for (unsigned int done = 0; done < count;) {
        const unsigned int n = std::min<unsigned int>(kBlockLoad, count - done);
        s_Block block;
        block.entries.resize(n);
        // Positions past the end of the index file read as no record.
        const unsigned int inFile = done < readable ? std::min(n, readable - done) : 0;
        if (inFile > 0
            && !ReadAllAt(m_indexFd, chunk.data(), static_cast<size_t>(inFile) * kIndexEntrySize,
                static_cast<unsigned long long>(done) * kIndexEntrySize))
            return false;
        for (unsigned int i = 0; i < inFile; ++i)
            block.entries[i] = GetEntry(chunk.data() + static_cast<size_t>(i) * kIndexEntrySize);
        m_blocks.push_back(std::move(block));
        done += n;
    }
    return true;
}

// Closes the descriptors but keeps the blocks, which Compact relies on when it reopens the files
// afterwards with the same order of entries.
void C_KVDataInfoFile::CloseFiles()
{
    if (m_dataFd >= 0 && ::close(m_dataFd) != 0)
        ReportError(QStringLiteral("C_KVDataInfoFile::_close() error ") + m_name);
    if (m_indexFd >= 0 && ::close(m_indexFd) != 0)
        ReportError(QStringLiteral("C_KVDataInfoFile::_close() error ") + m_indexName);
    m_dataFd = -1;
    m_indexFd = -1;
    m_attached = false;
}

// Forgets the index and the texts not yet written as well, so the caller has flushed before, or
// wants the changes gone. The counts stay, and the next Attach loads the index by them.
void C_KVDataInfoFile::Detach()
{
    CloseFiles();
    m_idCacheBytes = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_starts.clear();
    m_startsValid = false;
    m_pendingData.clear();
}

// One change that moves entries clears m_appendOnly until the index has been written whole,
// however many appends follow. m_dirtySince keeps the time of the first unsaved change, so steady
// changes cannot keep putting the flush off.
void C_KVDataInfoFile::MarkDirty(bool appendOnly)
{
    m_indexDirty = true;
    if (!appendOnly)
        m_appendOnly = false;
    m_countDirty = true;
    if (m_dirtySince.load() == 0)
        m_dirtySince = NowMs();
}

// Called at the end of changing operations, with m_lock held. No timer stands behind it here:
// after the last change, the rest is written by Flush, Release, a sync for another object or the
// destructor.
void C_KVDataInfoFile::FlushIfDue()
{
    const long long since = m_dirtySince.load();
    if (since != 0 && NowMs() - since >= kFlushDelayMs)
        FlushLocked(!m_deleteOnDestroy);
}

bool C_KVDataInfoFile::Flush()
{
    if (m_memory)
        return true;
    QWriteLocker locker(&m_lock);
    return FlushLocked(!m_deleteOnDestroy);
}

bool C_KVDataInfoFile::Release()
{
    if (m_memory)
        return true;
    QWriteLocker locker(&m_lock);
    // Written back, the list lets go of its files and index too: a tree of thousands of folders
    // would otherwise hold two descriptors and the index of every folder stored since the start.
    if (FlushLocked(!m_deleteOnDestroy)) {
        Detach();
        QByteArray().swap(m_pendingData);
        return true;
    }
    // The list could not be written, so its entries and texts have to stay in memory. Only the
    // cached identifiers are given up, since they can be read again from the texts.
    for (s_Block& block : m_blocks)
        DropBlockIds(block);
    return false;
}

// Needs m_lock held for writing. Each step runs only if the one before succeeded: texts, then the
// entries that point at them, then the counts that make the entries valid. With durable the texts
// and the index are also forced to disk in that order; temporary lists pass false, as they need
// not outlive the process.
bool C_KVDataInfoFile::FlushLocked(bool durable)
{
    if (m_memory || m_dirtySince.load() == 0)
        return true;
    bool ok = true;
    // A list that is not attached has no texts or entries to write, but may still owe its count
    // file, as after Reset or FinishIndexSwap.
    if (m_attached) {
        ok = WritePendingData(durable);
        if (ok && m_indexDirty)
            ok = WriteIndex(durable);
    }
    if (ok && m_countDirty) {
        ok = SaveCount();
        if (ok)
            m_countDirty = false;
    }
    // A failed write is tried again after the delay, not on every operation.
    m_dirtySince = ok ? 0 : NowMs();
    return ok;
}

// On failure the buffer and m_pendingBase stay unchanged, so the same bytes go to the same place
// at the next attempt, and ReadText still finds them in memory.
bool C_KVDataInfoFile::WritePendingData(bool durable)
{
    if (!m_pendingData.isEmpty()) {
        if (!WriteAllAt(
                m_dataFd, m_pendingData.constData(), static_cast<size_t>(m_pendingData.size()), m_pendingBase)) {
            ReportError(QStringLiteral("C_KVDataInfoFile::Add() cannot write ") + m_name);
            return false;
        }
        // Entries hold offsets in the whole data file. Moving the base by exactly what was written
        // keeps them valid: a text at offset 1040 is read from the buffer while the base is 1000,
        // and from the file once the base has passed it.
        m_pendingBase += static_cast<unsigned long long>(m_pendingData.size());
        // Keeps its capacity for the next run of texts.
        m_pendingData.resize(0);
    }
    // The texts must reach the disk before an index that refers to them, or a crash could leave
    // entries pointing at bytes that were never stored.
    if (durable && m_indexDirty && !C_KVDurableFile::SyncData(m_dataFd))
        return false;
    return true;
}

bool C_KVDataInfoFile::WriteIndex(bool durable)
{
    const unsigned int count = m_count;
    std::vector<char> chunk;
    chunk.reserve(kIoChunk);
    // With 100 entries on disk and 103 in the list, three are written from 100 * kIndexEntrySize
    // on. If the run ends before the count file is saved, that file still says 100 and the three
    // extra entries are ignored at the next opening.
    if (m_appendOnly && m_flushedCount <= count) {
        // Positions below the count on disk are untouched: the new ones go after them in place, and
        // the count file, written last, makes them part of the list.
        size_t block = 0;
        size_t inBlock = 0;
        if (m_flushedCount < count)
            LocatePosition(m_flushedCount, block, inBlock);
        unsigned long long offset = static_cast<unsigned long long>(m_flushedCount) * kIndexEntrySize;
        for (unsigned int position = m_flushedCount; position < count; ++position) {
            char bytes[kIndexEntrySize];
            PutEntry(bytes, m_blocks[block].entries[inBlock]);
            chunk.insert(chunk.end(), bytes, bytes + kIndexEntrySize);
            if (++inBlock == m_blocks[block].entries.size()) {
                ++block;
                inBlock = 0;
            }
            if (chunk.size() >= static_cast<size_t>(kIoChunk) || position + 1 == count) {
                if (!WriteAllAt(m_indexFd, chunk.data(), chunk.size(), offset))
                    return false;
                offset += chunk.size();
                chunk.clear();
            }
        }
        if (durable && !C_KVDurableFile::SyncData(m_indexFd))
            return false;
    } else {
        // Entries moved: a whole new index replaces the old one, so that a crash never leaves a
        // half-shifted one. The count file names the copy before it replaces the index: a run killed
        // in between leaves the copy for the next opening to put in place, never an index and a
        // count of two different lists.
        const QString suffix = NewIndexCopySuffix();
        const QString temporary = IndexCopyName(m_indexName, suffix);
        // The order from here on is: write the copy and keep it under its own name, save the count
        // file naming it, move it over the index, save the count file without the name. Before the
        // first save the old index and old count still belong together; after it the copy can be
        // found by name.
        C_KVDurableFile file(m_indexName, 0600);
        file.SetTemporaryName(temporary);
        file.SetSynced(durable);
        file.SetReplaceReadOnly(true);
        bool ok = file.Open();
        for (const s_Block& block : m_blocks) {
            for (const pos_fichier& entry : block.entries) {
                char bytes[kIndexEntrySize];
                PutEntry(bytes, entry);
                chunk.insert(chunk.end(), bytes, bytes + kIndexEntrySize);
                if (chunk.size() >= static_cast<size_t>(kIoChunk)) {
                    ok = ok && file.Write(chunk.data(), static_cast<qint64>(chunk.size()));
                    chunk.clear();
                }
            }
        }
        if (!chunk.empty())
            ok = ok && file.Write(chunk.data(), static_cast<qint64>(chunk.size()));
        ok = ok && file.Keep() && (!durable || C_KVDurableFile::SyncFolderOf(temporary));
        // Nothing names the copy yet if this fails, so it can be deleted and the old index goes on
        // being the list on disk. The flags stay set and a later flush tries again with a new
        // copy.
        if (!ok || !SaveCount(suffix)) {
            file.Cancel();
            ::unlink(Native(temporary).constData());
            ReportError(QStringLiteral("C_KVDataInfoFile cannot write ") + m_indexName);
            return false;
        }
        // The count file is saved again, without the copy's name, by the rest of the flush.
        m_countDirty = true;
        const bool replaced = durable ? C_KVDurableFile::Rename(temporary, m_indexName)
                                      : ::rename(Native(temporary).constData(), Native(m_indexName).constData()) == 0;
        // A rename that reports failure although the copy is gone from its name counts as done.
        // Only a copy still there is treated as not put in place, and it must not be deleted,
        // because the count file just saved describes its entries and not those of the index.
        if (!replaced && FileExists(temporary)) {
            // Named by the count file, the copy is the list now: the next opening puts it in place.
            ReportError(QStringLiteral("C_KVDataInfoFile cannot replace ") + m_indexName);
            // An earlier copy that failed the same way is no longer named by the count file, which
            // now names the new one.
            DropFailedCopy();
            m_failedCopy = temporary;
            return false;
        }
        DropFailedCopy();
        bool readOnly = false;
        ::close(m_indexFd);
        // The old descriptor still refers to the file that was replaced, and later appends through
        // it would be lost.
        m_indexFd = OpenFile(m_indexName, readOnly);
        if (m_indexFd < 0) {
            CloseFiles();
            return false;
        }
    }
    m_flushedCount = count;
    m_appendOnly = true;
    m_indexDirty = false;
    return true;
}

// Saves the counts as they stand in memory. An index copy is named only when given; otherwise the
// key is removed, so that the next opening does not look for a copy already in place.
bool C_KVDataInfoFile::SaveCount(const QString& indexCopy)
{
    if (m_memory)
        return true;
    (*m_countFile)["count"] = IntToStr(m_count.load());
    (*m_countFile)["fcount"] = IntToStr(m_fileCount.load());
    (*m_countFile)["size"] = IntToStr(m_size.load());
    if (indexCopy.isEmpty())
        m_countFile->Delete(QLatin1String(kIndexCopyKey));
    else
        (*m_countFile)[QLatin1String(kIndexCopyKey)] = indexCopy;
    if (m_countFile->Save(true, 3))
        return true;
    ReportError(QStringLiteral("C_KVDataInfoFile cannot write ") + m_countFile->GetFileName());
    return false;
}

// Completes a rewrite of the index that stopped after the count file had named the copy. If the
// copy is no longer there, the rename had already happened and only the key is left to remove.
void C_KVDataInfoFile::FinishIndexSwap()
{
    const QString named
        = m_countFile->Exists(QLatin1String(kIndexCopyKey)) ? (*m_countFile)[QLatin1String(kIndexCopyKey)] : QString();
    // A name with a slash is not followed, so the copy comes from the folder of the index itself.
    if (!named.isEmpty() && !named.contains(QLatin1Char('/'))) {
        const QString copy = IndexCopyName(m_indexName, named);
        if (FileExists(copy))
            C_KVDurableFile::Rename(copy, m_indexName);
    }
    RemoveIndexCopies(m_indexName);
    if (!named.isEmpty()) {
        // The key is removed in memory here and on disk at the next flush. If the run ends before
        // that, the next opening finds the key but no copy and comes through here again with the
        // same result.
        m_countFile->Delete(QLatin1String(kIndexCopyKey));
        m_countDirty = true;
        m_dirtySince = NowMs();
    }
}

void C_KVDataInfoFile::DropFailedCopy()
{
    if (m_failedCopy.isEmpty())
        return;
    ::unlink(Native(m_failedCopy).constData());
    m_failedCopy.clear();
}

// Gives the list position of a block's first entry. The table is rebuilt only after entries were
// added or taken away, so every change to the number or size of blocks has to call
// InvalidateStarts.
unsigned int C_KVDataInfoFile::BlockStart(size_t block)
{
    if (!m_startsValid) {
        m_starts.resize(m_blocks.size());
        unsigned int start = 0;
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            m_starts[i] = start;
            start += static_cast<unsigned int>(m_blocks[i].entries.size());
        }
        m_startsValid = true;
    }
    return block < m_starts.size() ? m_starts[block] : m_count.load();
}

// The position must be below the count, so that there is at least one block. Blocks are not kept
// empty, hence the starts rise strictly. With starts 0, 64 and 128, position 64 gives block 1 and
// place 0, and position 130 gives block 2 and place 2.
void C_KVDataInfoFile::LocatePosition(unsigned int position, size_t& block, size_t& inBlock)
{
    // Called only to rebuild m_starts when it is out of date.
    BlockStart(0);
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    block = static_cast<size_t>(it - m_starts.begin()) - 1;
    inBlock = position - m_starts[block];
}

const C_KVDataInfoFile::pos_fichier& C_KVDataInfoFile::EntryAt(unsigned int position)
{
    size_t block;
    size_t inBlock;
    LocatePosition(position, block, inBlock);
    return m_blocks[block].entries[inBlock];
}

// Puts an entry into a block and keeps the cached identifiers in line with it. id is null when the
// identifier is not known, which costs the block its cache. The caller raises m_count and marks
// the list changed.
void C_KVDataInfoFile::InsertEntry(size_t block, size_t inBlock, const pos_fichier& entry, const QByteArray* id)
{
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        block = 0;
        inBlock = 0;
    }
    s_Block& target = m_blocks[block];
    target.entries.insert(target.entries.begin() + static_cast<std::ptrdiff_t>(inBlock), entry);
    if (inBlock == 0) {
        target.firstKnown = id != nullptr;
        if (id)
            target.firstUtf8.assign(id->constData(), static_cast<size_t>(id->size()));
        else
            target.firstUtf8.clear();
    }
    if (target.idsKnown) {
        if (id) {
            // ids holds the identifiers of the block end to end, and idEnds says where each one
            // ends. Inserting 4 bytes at place 1 of ends {3, 5} first gives {3, 3, 5}, then {3, 7,
            // 9} once every end from that place on is raised by 4.
            const uint32_t at = inBlock == 0 ? 0 : target.idEnds[inBlock - 1];
            const uint32_t length = static_cast<uint32_t>(id->size());
            target.ids.insert(at, id->constData(), length);
            target.idEnds.insert(target.idEnds.begin() + static_cast<std::ptrdiff_t>(inBlock), at);
            for (size_t i = inBlock; i < target.idEnds.size(); ++i)
                target.idEnds[i] += length;
            m_idCacheBytes += static_cast<size_t>(length) + sizeof(uint32_t);
        } else {
            DropBlockIds(target);
        }
    }
    // A block of 129 entries is cut into 64 and 65. The cached identifiers are divided at the same
    // place, with the second block's ends counted from its own start, so m_idCacheBytes stays the
    // same.
    if (target.entries.size() > kBlockMax) {
        const bool appended = block + 1 == m_blocks.size() && inBlock + 1 == target.entries.size();
        const size_t half = target.entries.size() / 2;
        s_Block second;
        second.entries.assign(target.entries.begin() + static_cast<std::ptrdiff_t>(half), target.entries.end());
        target.entries.resize(half);
        if (target.idsKnown) {
            const uint32_t cut = target.idEnds[half - 1];
            second.idsKnown = true;
            second.ids = target.ids.substr(cut);
            for (size_t i = half; i < target.idEnds.size(); ++i)
                second.idEnds.push_back(target.idEnds[i] - cut);
            second.firstUtf8 = second.ids.substr(0, second.idEnds.front());
            second.firstKnown = true;
            target.ids.resize(cut);
            target.idEnds.resize(half);
        }
        // A list that grows at its end searches its last block alone: the identifiers of the full
        // blocks behind it are read again only when a search lands there.
        if (appended) {
            DropBlockIds(target);
            target.entries.shrink_to_fit();
        }
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(second));
    }
    InvalidateStarts();
}

// The reverse of InsertEntry. A block that loses its last entry is removed, because LocatePosition
// and the searches expect every block to have a first entry.
void C_KVDataInfoFile::EraseEntry(size_t block, size_t inBlock)
{
    s_Block& target = m_blocks[block];
    target.entries.erase(target.entries.begin() + static_cast<std::ptrdiff_t>(inBlock));
    if (target.entries.empty()) {
        DropBlockIds(target);
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block));
        InvalidateStarts();
        return;
    }
    if (target.idsKnown) {
        // Taking out place 1 from ends {3, 7, 9} removes bytes 3 to 7 and leaves {3, 5}.
        const uint32_t from = inBlock == 0 ? 0 : target.idEnds[inBlock - 1];
        const uint32_t length = target.idEnds[inBlock] - from;
        target.ids.erase(from, length);
        target.idEnds.erase(target.idEnds.begin() + static_cast<std::ptrdiff_t>(inBlock));
        for (size_t i = inBlock; i < target.idEnds.size(); ++i)
            target.idEnds[i] -= length;
        m_idCacheBytes -= length + sizeof(uint32_t);
    }
    // The second entry has become the first. Its identifier is known only if the whole block was
    // cached; otherwise the old one must be forgotten, or the search would compare with a record
    // that is gone.
    if (inBlock == 0) {
        target.firstKnown = target.idsKnown;
        target.firstUtf8 = target.idsKnown ? target.ids.substr(0, target.idEnds.front()) : std::string();
    }
    InvalidateStarts();
}

// Removes the first n entries at the cost of the blocks touched. With blocks of 64, 64 and 30 and
// n = 70, the first block goes whole and the second loses six entries. Its cached identifiers are
// dropped rather than shifted.
void C_KVDataInfoFile::EraseFront(unsigned int n)
{
    size_t whole = 0;
    while (whole < m_blocks.size() && n >= m_blocks[whole].entries.size()) {
        n -= static_cast<unsigned int>(m_blocks[whole].entries.size());
        DropBlockIds(m_blocks[whole]);
        ++whole;
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(whole));
    if (n > 0 && !m_blocks.empty()) {
        s_Block& first = m_blocks.front();
        first.entries.erase(first.entries.begin(), first.entries.begin() + n);
        DropBlockIds(first);
        first.firstKnown = false;
    }
    InvalidateStarts();
}

// Gives the memory back by swapping with empty containers, as clear() may keep the capacity.
// firstUtf8 stays, because the search among blocks needs just that one, and it is not part of
// m_idCacheBytes.
void C_KVDataInfoFile::DropBlockIds(s_Block& block)
{
    if (!block.idsKnown)
        return;
    m_idCacheBytes -= block.ids.size() + block.idEnds.size() * sizeof(uint32_t);
    block.idsKnown = false;
    std::string().swap(block.ids);
    std::vector<uint32_t>().swap(block.idEnds);
}

// Drops cached identifiers block by block until the budget holds. m_evictHand is kept between
// calls, so the next trimming goes on from where this one stopped. The block named by keep is
// spared, since the caller is about to search it.
void C_KVDataInfoFile::TrimIdCache(size_t keep)
{
    while (m_idCacheBytes > kIdCacheBudget && !m_blocks.empty()) {
        m_evictHand = (m_evictHand + 1) % m_blocks.size();
        if (m_evictHand != keep)
            DropBlockIds(m_blocks[m_evictHand]);
        else if (m_blocks.size() == 1)
            break;
    }
}

QString C_KVDataInfoFile::CachedID(const s_Block& block, size_t inBlock) const
{
    const uint32_t from = inBlock == 0 ? 0 : block.idEnds[inBlock - 1];
    return QString::fromUtf8(block.ids.data() + from, static_cast<int>(block.idEnds[inBlock] - from));
}

// Reads the identifiers of a whole block. They are gathered apart and swapped in only when all
// were read, so a failure leaves the block as it was. LowerBound does not look at the result and
// then probes single entries instead.
bool C_KVDataInfoFile::LoadBlockIds(size_t block)
{
    s_Block& target = m_blocks[block];
    if (target.idsKnown)
        return true;
    std::string ids;
    std::vector<uint32_t> ends;
    ends.reserve(target.entries.size());
    for (const pos_fichier& entry : target.entries) {
        QString id;
        if (!TextID(entry, id))
            return false;
        ids += id.toStdString();
        ends.push_back(static_cast<uint32_t>(ids.size()));
    }
    target.ids.swap(ids);
    target.idEnds.swap(ends);
    target.idsKnown = true;
    target.firstUtf8 = target.ids.substr(0, target.idEnds.front());
    target.firstKnown = true;
    m_idCacheBytes += target.ids.size() + target.idEnds.size() * sizeof(uint32_t);
    TrimIdCache(block);
    return true;
}

// Gets the identifier from the text without building the record. In "type=3|ver=1|#id=5|a/b/c|",
// the number 5 is the length in bytes of what follows the next bar. A text that does not fit this
// shape is rebuilt as a record and asked for its identifier; false means that this failed too.
bool C_KVDataInfoFile::TextID(const pos_fichier& entry, QString& id)
{
    // Record texts of this system open with their envelope and then the identifier's FLU entry.
    static const QByteArray kVersion1("|ver=1|#id=");
    QByteArray bytes;
    if (entry.length > 0) {
        if (entry.offset >= m_pendingBase) {
            const unsigned long long from = entry.offset - m_pendingBase;
            if (from + entry.length <= static_cast<unsigned long long>(m_pendingData.size()))
                bytes = m_pendingData.mid(static_cast<int>(from), entry.length);
        } else {
            bytes.resize(entry.length);
            if (!ReadAllAt(m_dataFd, bytes.data(), entry.length, entry.offset))
                bytes.clear();
        }
    }
    if (bytes.startsWith("type=")) {
        int at = 5;
        while (at < bytes.size() && bytes.at(at) >= '0' && bytes.at(at) <= '9')
            ++at;
        if (at > 5 && bytes.mid(at, kVersion1.size()) == kVersion1) {
            at += kVersion1.size();
            long long length = 0;
            const int digits = at;
            while (at < bytes.size() && bytes.at(at) >= '0' && bytes.at(at) <= '9' && length < 0xFFFFF)
                length = length * 10 + (bytes.at(at++) - '0');
            // The length must leave at least one byte after the identifier, which rules out a text
            // cut short within it. A text with a zero byte goes the long way, because ReadText
            // ends a text at the first such byte.
            if (at > digits && at < bytes.size() && bytes.at(at) == '|' && at + 1 + length < bytes.size()
                && memchr(bytes.constData(), 0, static_cast<size_t>(bytes.size())) == nullptr) {
                id = QString::fromUtf8(bytes.constData() + at + 1, static_cast<int>(length));
                return true;
            }
        }
    }
    const QString text = bytes.isEmpty()
        ? QString()
        : QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), entry.length)));
    const std::unique_ptr<I_KVDataInfo> record(Rebuild(text));
    if (!record)
        return false;
    id = record->GetID();
    return true;
}

// Returns an empty text for an entry without length and for any failed read. A text lies wholly in
// the file or wholly in the buffer, because the buffer is written out as a whole. With a base of
// 1000, offset 1040 and length 60, it is bytes 40 to 99 of the buffer.
QString C_KVDataInfoFile::ReadText(const pos_fichier& entry)
{
    if (entry.length == 0)
        return QString();
    try {
        QByteArray bytes;
        const unsigned long long end = static_cast<unsigned long long>(entry.offset) + entry.length;
        if (entry.offset >= m_pendingBase) {
            const unsigned long long from = entry.offset - m_pendingBase;
            if (end - m_pendingBase > static_cast<unsigned long long>(m_pendingData.size()))
                return QString();
            bytes = m_pendingData.mid(static_cast<int>(from), entry.length);
        } else {
            bytes.resize(entry.length);
            if (!ReadAllAt(m_dataFd, bytes.data(), entry.length, entry.offset))
                return QString();
        }
        return QString::fromUtf8(bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), entry.length)));
    } catch (const std::bad_alloc& failure) {
        ReportError(QStringLiteral("Erreur C_KVDataInfoFile._Get (") + QString::fromLatin1(failure.what())
            + QStringLiteral(")"));
        return QString();
    }
}

I_KVDataInfo* C_KVDataInfoFile::Rebuild(const QString& text) const
{
    return KVRebuildDataInfo(text);
}

// The caller owns the result. Null stands for a position past the end, for a place without a
// record such as incCount leaves, and for a text no record can be built from.
I_KVDataInfo* C_KVDataInfoFile::RecordAt(unsigned int position)
{
    if (position >= m_count)
        return nullptr;
    if (m_memory) {
        if (position >= m_order.size())
            return nullptr;
        const I_KVDataInfo* held = m_records[m_order[position]];
        return held ? held->Clone() : nullptr;
    }
    return Rebuild(ReadText(EntryAt(position)));
}

// Learns only the first identifier of a block and remembers it. The search among blocks needs no
// more, so it reads one text per block it probes rather than all of them.
bool C_KVDataInfoFile::BlockFirstID(size_t block, QString& id)
{
    s_Block& target = m_blocks[block];
    if (!target.firstKnown) {
        if (!TextID(target.entries.front(), id))
            return false;
        target.firstUtf8 = id.toStdString();
        target.firstKnown = true;
        return true;
    }
    id = QString::fromStdString(target.firstUtf8);
    return true;
}

// Takes the cheapest source there is: the block's cache, then the remembered first identifier,
// then the text itself. Reading a single text does not fill the cache.
bool C_KVDataInfoFile::EntryID(size_t block, size_t inBlock, QString& id)
{
    const s_Block& target = m_blocks[block];
    if (target.idsKnown) {
        id = CachedID(target, inBlock);
        return true;
    }
    if (inBlock == 0)
        return BlockFirstID(block, id);
    return TextID(target.entries[inBlock], id);
}

C_KVDataInfoFile::s_Where C_KVDataInfoFile::AtEnd()
{
    s_Where where;
    where.position = m_count;
    if (!m_blocks.empty()) {
        where.block = m_blocks.size() - 1;
        where.inBlock = m_blocks.back().entries.size();
    }
    return where;
}

// LowerBound sets position in memory mode, and block and inBlock on disk; this makes one number of
// either. Place 5 in a block that starts at 128 is position 133.
unsigned int C_KVDataInfoFile::PositionOf(const s_Where& where)
{
    return m_memory ? where.position : BlockStart(where.block) + static_cast<unsigned int>(where.inBlock);
}

bool C_KVDataInfoFile::LowerBound(const QString& id, s_Where& where, std::unique_ptr<I_KVDataInfo>* equal)
{
    return LowerBound(id, m_memory ? QByteArray() : id.toUtf8(), where, equal);
}

// Finds the first position whose identifier is not below id, which is also where a new record
// belongs. True says that the search worked, not that id is present: for that, equal is given and
// must come back filled. False means that an identifier on the way could not be read.
bool C_KVDataInfoFile::LowerBound(
    const QString& id, const QByteArray& key, s_Where& where, std::unique_ptr<I_KVDataInfo>* equal)
{
    where = s_Where();
    if (equal)
        equal->reset();
    const unsigned int count = m_count;
    if (count == 0)
        return true;
    // In memory, equal receives a clone, since the list goes on owning its record. A place without
    // a record stops the search, as there is no identifier to compare with.
    if (m_memory) {
        unsigned int low = 0;
        unsigned int high = std::min<unsigned int>(count, static_cast<unsigned int>(m_order.size()));
        // A list filled in its own order grows at its end: one comparison with the last record.
        const I_KVDataInfo* last = high > 0 ? m_records[m_order[high - 1]] : nullptr;
        if (last && CompareID(last->GetID(), id) < 0)
            low = high;
        while (low < high) {
            const unsigned int mid = low + (high - low) / 2;
            const I_KVDataInfo* held = m_records[m_order[mid]];
            if (!held)
                return false;
            if (CompareID(held->GetID(), id) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        where.position = low;
        if (equal && low < m_order.size() && m_records[m_order[low]] && m_records[m_order[low]]->GetID() == id)
            equal->reset(m_records[m_order[low]]->Clone());
        return true;
    }

    // A list filled in its own order grows at its end: one comparison with the last identifier.
    if (!m_blocks.empty() && m_blocks.back().idsKnown && !m_blocks.back().entries.empty()) {
        const s_Block& last = m_blocks.back();
        const size_t n = last.entries.size();
        const uint32_t from = n > 1 ? last.idEnds[n - 2] : 0;
        if (CompareUtf8(last.ids.data() + from, last.idEnds[n - 1] - from, key, id) < 0) {
            where.block = m_blocks.size() - 1;
            where.inBlock = n;
            return true;
        }
    }
    // The last block that begins below id holds the lower bound, or it is the next block's first.
    size_t low = 0;
    size_t high = m_blocks.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (!m_blocks[mid].firstKnown) {
            QString first;
            if (!BlockFirstID(mid, first))
                return false;
        }
        const std::string& first = m_blocks[mid].firstUtf8;
        if (CompareUtf8(first.data(), static_cast<uint32_t>(first.size()), key, id) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low > 0) {
        where.block = low - 1;
        // A search that lands in a block once is likely to land there again: learn all of it.
        LoadBlockIds(where.block);
        const s_Block& target = m_blocks[where.block];
        // Entry 0 is already known to be below id, from the search among blocks.
        size_t l = 1;
        size_t h = target.entries.size();
        while (l < h) {
            const size_t mid = l + (h - l) / 2;
            int order;
            if (target.idsKnown) {
                const uint32_t from = target.idEnds[mid - 1];
                order = CompareUtf8(target.ids.data() + from, target.idEnds[mid] - from, key, id);
            } else {
                QString probed;
                if (!EntryID(where.block, mid, probed))
                    return false;
                order = CompareID(probed, id);
            }
            if (order < 0) {
                l = mid + 1;
            } else {
                h = mid;
            }
        }
        where.inBlock = l;
        if (l == target.entries.size() && where.block + 1 < m_blocks.size()) {
            ++where.block;
            where.inBlock = 0;
        }
    }
    if (!equal || where.block >= m_blocks.size() || where.inBlock >= m_blocks[where.block].entries.size())
        return true;
    QString atLower;
    if (!EntryID(where.block, where.inBlock, atLower))
        return true;
    if (atLower == id)
        equal->reset(Rebuild(ReadText(m_blocks[where.block].entries[where.inBlock])));
    return true;
}

// True only when a record with exactly this identifier exists and could be rebuilt. On false,
// where may still hold the place at which the search ended and must not be taken for a match.
bool C_KVDataInfoFile::Find(const QString& id, s_Where& where, std::unique_ptr<I_KVDataInfo>* found)
{
    std::unique_ptr<I_KVDataInfo> equal;
    if (!LowerBound(id, where, &equal) || !equal)
        return false;
    if (found)
        *found = std::move(equal);
    return true;
}

bool C_KVDataInfoFile::FindPosition(const QString& id, unsigned int& position)
{
    s_Where where;
    if (m_memory) {
        if (!Find(id, where, nullptr))
            return false;
        position = where.position;
        return true;
    }
    // Compares the identifier alone and does not rebuild the record, which Find would do on disk.
    if (!LowerBound(id, where, nullptr) || where.block >= m_blocks.size()
        || where.inBlock >= m_blocks[where.block].entries.size())
        return false;
    QString stored;
    if (!EntryID(where.block, where.inBlock, stored) || stored != id)
        return false;
    position = PositionOf(where);
    return true;
}

// Takes out one entry but leaves the file count and size alone: the caller subtracts them first
// with the stored record, which memory mode deletes here.
void C_KVDataInfoFile::EraseAt(const s_Where& where)
{
    if (m_memory) {
        const unsigned int slot = m_order[where.position];
        m_order.erase(m_order.begin() + where.position);
        delete m_records[slot];
        // The slot is emptied but stays in m_records, because m_order refers to the other records
        // by slot number and removing it would shift them.
        m_records[slot] = nullptr;
    } else {
        EraseEntry(where.block, where.inBlock);
        MarkDirty(false);
    }
    m_count = m_count - 1;
}

I_KVDataInfo* C_KVDataInfoFile::GetDataInfo(unsigned int index)
{
    SyncOthers();
    // Even a reading operation takes the lock for writing, since attaching and searching change
    // the blocks and the cached identifiers.
    QWriteLocker locker(&m_lock);
    if (index >= m_count || (!m_memory && !Attach()))
        return nullptr;
    return RecordAt(index);
}

// The caller owns the records. Those that cannot be rebuilt are left out, so the result can be
// shorter than the count; only the first of them is reported, to keep a damaged list from flooding
// the report.
QList<const I_KVDataInfo*> C_KVDataInfoFile::GetAll(bool slow)
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    QList<const I_KVDataInfo*> all;
    if (m_count == 0)
        return all;
    if (m_memory) {
        for (unsigned int slot : m_order) {
            if (const I_KVDataInfo* held = m_records[slot])
                all.append(held->Clone());
        }
        return all;
    }
    if (!Attach())
        return all;
    std::unique_ptr<C_KVSlowDown> throttle(slow ? new C_KVSlowDown(50, 10) : nullptr);
    bool logged = false;
    for (const s_Block& block : m_blocks) {
        for (const pos_fichier& entry : block.entries) {
            if (throttle)
                ++*throttle;
            const QString text = ReadText(entry);
            if (I_KVDataInfo* record = Rebuild(text)) {
                all.append(record);
            } else if (!logged) {
                logged = true;
                ReportError(QStringLiteral("C_KVDataInfoFile::GetAll() > datainfo read error : ") + text);
            }
        }
    }
    return all;
}

// Returns a new record that the caller owns, taken from the list, so it may differ from the one
// passed in everything but the identifier.
I_KVDataInfo* C_KVDataInfoFile::Exists(const I_KVDataInfo* record)
{
    if (!record)
        return nullptr;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (!m_memory && !Attach())
        return nullptr;
    std::unique_ptr<I_KVDataInfo> found;
    s_Where where;
    Find(record->GetID(), where, &found);
    return found.release();
}

int C_KVDataInfoFile::GetDataInfoIndex(const I_KVDataInfo* record)
{
    if (!record)
        return -1;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_count == 0 || (!m_memory && !Attach()))
        return -1;
    unsigned int position = 0;
    return FindPosition(record->GetID(), position) ? static_cast<int>(position) : -1;
}

// Looks for the parent's record in this same list. -1 covers a record without a parent as well as
// a parent that is not listed.
int C_KVDataInfoFile::GetParentDataInfoIndex(const I_KVDataInfo* record)
{
    const I_KVDataInfo* parent = record ? record->GetParent() : nullptr;
    if (!parent)
        return -1;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_count == 0 || (!m_memory && !Attach()))
        return -1;
    unsigned int position = 0;
    return FindPosition(parent->GetID(), position) ? static_cast<int>(position) : -1;
}

// Folders and null count for nothing. A file counts once for itself and once for each version: 100
// bytes with two versions of 50 bytes together make 3 files and 150 bytes. Subtraction stops at 0
// instead of wrapping round, and it should be given the stored record, whose amounts were the ones
// added.
void C_KVDataInfoFile::AddAmounts(const I_KVDataInfo* record, bool add)
{
    if (!record || C_KVDataUtils::IsFolder(record))
        return;
    unsigned long long files = 1;
    unsigned long long bytes = record->GetSize();
    if (const C_KVVersionInfo* versions = record->GetVersionInfo()) {
        files += static_cast<unsigned long long>(std::max(0, versions->GetNbVersions()));
        bytes += versions->GetSizeVersions();
    }
    const unsigned long long fileCount = m_fileCount.load();
    const unsigned long long size = m_size.load();
    if (add) {
        m_fileCount = static_cast<unsigned int>(fileCount + files);
        m_size = size + bytes;
    } else {
        m_fileCount = static_cast<unsigned int>(fileCount > files ? fileCount - files : 0);
        m_size = size > bytes ? size - bytes : 0;
    }
}

// Puts the text in the buffer and fills the entry with its final offset in the data file: with a
// base of 1000 and 40 bytes waiting, that is 1040. Refused are empty texts, texts over
// kMaxTextLength, and texts that would end beyond the 32 bits of an offset; room taken by removed
// records counts towards that limit.
bool C_KVDataInfoFile::AppendText(const QString& text, pos_fichier& entry)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return false;
    if (bytes.size() > kMaxTextLength) {
        ReportError(QStringLiteral("C_KVDataInfoFile::Add() record text too long (") + QString::number(bytes.size())
            + QStringLiteral(" bytes) in ") + m_name);
        return false;
    }
    const unsigned long long offset = m_pendingBase + static_cast<unsigned long long>(m_pendingData.size());
    if (offset + static_cast<unsigned long long>(bytes.size()) > 0xFFFFFFFFull) {
        ReportError(QStringLiteral("C_KVDataInfoFile::Add() data file full ") + m_name);
        return false;
    }
    try {
        m_pendingData.append(bytes);
    } catch (const std::bad_alloc& failure) {
        ReportError(QStringLiteral("Erreur C_KVDataInfoFile.Add(") + text + QStringLiteral(") (")
            + QString::fromLatin1(failure.what()) + QStringLiteral(")"));
        return false;
    }
    entry.offset = static_cast<uint32_t>(offset);
    entry.length = static_cast<uint16_t>(bytes.size());
    // The result is not needed here: after a failed write the text is still in the buffer, and the
    // next flush tries again.
    if (m_pendingData.size() >= kPendingMax)
        WritePendingData(false);
    return true;
}

// Stores a record at a place already found. In memory mode a given owned pointer is emptied into
// the list, otherwise a clone is stored; on disk only the text is kept. atEnd tells MarkDirty
// whether existing entries keep their positions, so a wrong true would leave moved entries
// unwritten.
bool C_KVDataInfoFile::InsertAt(const s_Where& where, bool atEnd, const I_KVDataInfo* record, const QByteArray* key,
    std::unique_ptr<I_KVDataInfo>* owned)
{
    if (m_memory) {
        if (where.position > m_order.size())
            return false;
        m_records.push_back(owned ? owned->release() : record->Clone());
        m_order.insert(m_order.begin() + where.position, static_cast<unsigned int>(m_records.size() - 1));
    } else {
        pos_fichier entry;
        if (!AppendText(record->Serialize(), entry))
            return false;
        const QByteArray id = key ? *key : record->GetID().toUtf8();
        InsertEntry(where.block, where.inBlock, entry, &id);
        MarkDirty(atEnd);
    }
    m_count = m_count + 1;
    // The record is still valid here after owned was released, because the list now holds that
    // same object.
    AddAmounts(record, true);
    return true;
}

bool C_KVDataInfoFile::Add(const I_KVDataInfo* record)
{
    if (!record)
        return true;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (!m_memory && !Attach())
        return false;
    const bool stored = AddLocked(record);
    FlushIfDue();
    return stored;
}

// Saves the clone in memory mode by taking the record itself. On disk the text is all that is
// needed, and the record is destroyed on return.
bool C_KVDataInfoFile::Add(std::unique_ptr<I_KVDataInfo> record)
{
    if (!m_memory)
        return Add(record.get());
    if (!record)
        return true;
    QWriteLocker locker(&m_lock);
    return AddLocked(record.get(), &record);
}

// Removes the record of the old identifier and any record already under the new one, then adds.
// Renaming "a" to "b" thus leaves a single "b" even if one was listed before. When both
// identifiers are the same, the second search looks for a further record under it.
bool C_KVDataInfoFile::Replace(const I_KVDataInfo* oldRecord, const I_KVDataInfo* record)
{
    if (!oldRecord || !record)
        return false;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (!m_memory && !Attach())
        return false;
    for (const QString& id : { oldRecord->GetID(), record->GetID() }) {
        std::unique_ptr<I_KVDataInfo> stored;
        s_Where where;
        if (Find(id, where, &stored)) {
            AddAmounts(stored.get(), false);
            EraseAt(where);
        }
    }
    const bool added = AddLocked(record);
    FlushIfDue();
    return added;
}

// In a sorted list a folder already present is kept as it is and reported as stored. Files are not
// tested: one with an identifier already listed is inserted before the older one, and searches
// then find the newer. An unsorted list just grows at its end.
bool C_KVDataInfoFile::AddLocked(const I_KVDataInfo* record, std::unique_ptr<I_KVDataInfo>* owned)
{
    bool stored = true;
    if (m_sorted) {
        s_Where where;
        std::unique_ptr<I_KVDataInfo> equal;
        const bool folder = C_KVDataUtils::IsFolder(record);
        const QString& id = record->GetID();
        const QByteArray key = m_memory ? QByteArray() : id.toUtf8();
        if (!LowerBound(id, key, where, folder ? &equal : nullptr))
            return false;
        if (equal)
            return true;
        const bool atEnd = m_memory
            ? where.position == m_count
            : (m_blocks.empty()
                || (where.block + 1 == m_blocks.size() && where.inBlock == m_blocks.back().entries.size()));
        stored = InsertAt(where, atEnd, record, &key, owned);
    } else {
        stored = InsertAt(AtEnd(), true, record, nullptr, owned);
    }
    return stored;
}

// Refused for sorted lists, where the identifier decides the place. Unless the list is empty every
// entry moves, so the next flush rewrites the whole index.
bool C_KVDataInfoFile::push_front(const I_KVDataInfo* record)
{
    if (!record || m_sorted)
        return false;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (!m_memory && !Attach())
        return false;
    const bool stored = InsertAt(s_Where(), m_count == 0, record);
    FlushIfDue();
    return stored;
}

// Nothing to remove in an empty list counts as success, while a record missing from a filled one
// is an error. The amounts are taken from the stored record, as the one passed may carry another
// size.
bool C_KVDataInfoFile::Delete(const I_KVDataInfo* record)
{
    if (!record)
        return false;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_count == 0)
        return true;
    if (!m_memory && !Attach()) {
        ReportError(QStringLiteral("C_KVDataInfoFile::Delete() stream null"));
        return false;
    }
    std::unique_ptr<I_KVDataInfo> stored;
    s_Where where;
    if (!Find(record->GetID(), where, &stored)) {
        ReportError(QStringLiteral("C_KVDataInfoFile::Delete() index over count"));
        return false;
    }
    AddAmounts(stored.get(), false);
    EraseAt(where);
    FlushIfDue();
    return true;
}

// The entry is removed even if its record cannot be rebuilt, so null does not prove that the list
// was empty. In memory mode the caller gets a clone, as the original is deleted with the entry.
I_KVDataInfo* C_KVDataInfoFile::TakeFirst()
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_count == 0 || (!m_memory && !Attach()))
        return nullptr;
    I_KVDataInfo* record = RecordAt(0);
    AddAmounts(record, false);
    EraseAt(s_Where());
    FlushIfDue();
    return record;
}

QList<const I_KVDataInfo*> C_KVDataInfoFile::TakeFirsts(unsigned int n, bool slow)
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    QList<const I_KVDataInfo*> taken;
    n = std::min(n, m_count.load());
    if (n == 0 || (!m_memory && !Attach()))
        return taken;
    std::unique_ptr<C_KVSlowDown> throttle(slow ? new C_KVSlowDown(5, 30) : nullptr);
    if (m_memory) {
        for (unsigned int i = 0; i < n; ++i) {
            if (throttle)
                ++*throttle;
            const unsigned int slot = m_order[i];
            // The record itself passes to the caller without a clone; its slot is emptied so that
            // the destructor does not delete it a second time.
            if (const I_KVDataInfo* held = m_records[slot]) {
                taken.append(held);
                m_records[slot] = nullptr;
            }
        }
        m_order.erase(m_order.begin(), m_order.begin() + n);
    } else {
        bool logged = false;
        unsigned int position = 0;
        for (const s_Block& block : m_blocks) {
            for (const pos_fichier& entry : block.entries) {
                // With n = 70 and blocks of 64, 64 and 30, the first block gives 64 records and
                // the second six before both loops end.
                if (position++ >= n)
                    break;
                if (throttle)
                    ++*throttle;
                const QString text = ReadText(entry);
                if (I_KVDataInfo* record = Rebuild(text)) {
                    taken.append(record);
                } else if (!logged) {
                    logged = true;
                    ReportError(QStringLiteral("C_KVDataInfoFile::TakeFirsts() > datainfo read error : ") + text);
                }
            }
            if (position >= n)
                break;
        }
        EraseFront(n);
        MarkDirty(false);
    }
    // Only records that could be rebuilt are subtracted from the amounts, but the count goes down
    // by all n entries, since unreadable ones were removed too.
    for (const I_KVDataInfo* record : qAsConst(taken))
        AddAmounts(record, false);
    m_count = m_count - n;
    FlushIfDue();
    return taken;
}

void C_KVDataInfoFile::Clear()
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_memory) {
        for (const I_KVDataInfo* record : m_records)
            delete record;
        m_records.clear();
        m_order.clear();
        m_count = 0;
        m_fileCount = 0;
        m_size = 0;
        return;
    }
    // The unsaved changes are dropped rather than flushed, as nothing of the old list is to
    // remain. Closing first also keeps later operations from using descriptors of the deleted
    // files.
    Detach();
    DropFailedCopy();
    if (FileExists(m_name))
        DelFile(m_name);
    if (FileExists(m_indexName))
        DelFile(m_indexName);
    CreateEmpty(m_name);
    CreateEmpty(m_indexName);
    m_count = 0;
    m_fileCount = 0;
    m_size = 0;
    m_indexDirty = false;
    // The count file is saved at once and not after the delay, so that an old count does not stand
    // beside an empty index. If that fails, the flag and the time leave it to a later flush.
    m_countDirty = !SaveCount();
    m_dirtySince = m_countDirty ? NowMs() : 0;
}

// Swaps two places without comparing identifiers, so the caller answers for the order that
// searches rely on. Positions out of range or equal change nothing.
void C_KVDataInfoFile::Exchange(unsigned int a, unsigned int b)
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (a == b || a >= m_count || b >= m_count)
        return;
    if (m_memory) {
        if (a < m_order.size() && b < m_order.size())
            std::swap(m_order[a], m_order[b]);
        return;
    }
    if (!Attach())
        return;
    size_t blockA;
    size_t inA;
    size_t blockB;
    size_t inB;
    LocatePosition(a, blockA, inA);
    LocatePosition(b, blockB, inB);
    std::swap(m_blocks[blockA].entries[inA], m_blocks[blockB].entries[inB]);
    // The cached identifiers no longer match the entries. The block starts stay valid, since no
    // block changed its size.
    DropBlockIds(m_blocks[blockA]);
    DropBlockIds(m_blocks[blockB]);
    if (inA == 0)
        m_blocks[blockA].firstKnown = false;
    if (inB == 0)
        m_blocks[blockB].firstKnown = false;
    MarkDirty(false);
    FlushIfDue();
}

// Adds a place without a record at the end of the list. It counts as a position, reads back as
// null and leaves the file count and size alone.
void C_KVDataInfoFile::incCount()
{
    SyncOthers();
    QWriteLocker locker(&m_lock);
    if (m_memory) {
        m_records.push_back(nullptr);
        m_order.push_back(static_cast<unsigned int>(m_records.size() - 1));
        m_count = m_count + 1;
        return;
    }
    if (!Attach())
        return;
    const size_t last = m_blocks.empty() ? 0 : m_blocks.size() - 1;
    InsertEntry(last, m_blocks.empty() ? 0 : m_blocks[last].entries.size(), pos_fichier(), nullptr);
    m_count = m_count + 1;
    MarkDirty(true);
}

// Rewrites the data file with just the texts still listed, in list order, and an index to match.
// Positions do not change. Until the index is replaced, a failure leaves the list as it was.
bool C_KVDataInfoFile::Compact()
{
    if (m_memory)
        return true;
    SyncOthers();
    QWriteLocker locker(&m_lock);
    // The buffer has to be empty before copying, because m_pendingBase is set to the new end of
    // the file below and offsets of waiting texts would no longer fit.
    if (!Attach() || !WritePendingData(true))
        return false;

    const QString copyData = CompactName(m_name);
    const QString copyIndex = copyData + QStringLiteral(".idx");
    for (const QString& leftover : { copyIndex, copyData, copyData + QStringLiteral(".count") }) {
        if (FileExists(leftover))
            DelFile(leftover);
    }
    // The index first: a copy's data file without its index means a finished compaction.
    C_KVDurableFile indexCopy(m_indexName, 0600);
    indexCopy.SetTemporaryName(copyIndex);
    indexCopy.SetReplaceReadOnly(true);
    C_KVDurableFile dataCopy(m_name, 0600);
    dataCopy.SetTemporaryName(copyData);
    dataCopy.SetReplaceReadOnly(true);
    auto abandon = [&](const QString& why) {
        indexCopy.Cancel();
        dataCopy.Cancel();
        ReportError(QStringLiteral("C_KVDataInfoFile::Compact() ") + why + QStringLiteral(" ") + m_name);
        return false;
    };
    if (!indexCopy.Open() || !dataCopy.Open())
        return abandon(QStringLiteral("cannot create the copy of"));

    std::vector<pos_fichier> entries;
    entries.reserve(m_count);
    QByteArray data;
    std::vector<char> index;
    unsigned long long dataOffset = 0;
    bool ok = true;
    for (const s_Block& block : m_blocks) {
        for (const pos_fichier& entry : block.entries) {
            // An entry that cannot be read keeps its position and reads back as no record.
            const QByteArray bytes = ReadText(entry).toUtf8();
            // Each text moves up behind the one before it: texts of 40 and 60 bytes at offsets 0
            // and 500 end up at 0 and 40. Entries without a readable text get length 0 and take no
            // room.
            pos_fichier moved;
            moved.offset = static_cast<uint32_t>(dataOffset);
            moved.length = static_cast<uint16_t>(bytes.size() <= kMaxTextLength ? bytes.size() : 0);
            if (moved.length > 0) {
                data.append(bytes);
                dataOffset += moved.length;
            }
            entries.push_back(moved);
            char raw[kIndexEntrySize];
            PutEntry(raw, moved);
            index.insert(index.end(), raw, raw + kIndexEntrySize);
            if (data.size() >= kIoChunk) {
                ok = ok && dataCopy.Write(data);
                data.clear();
            }
            if (index.size() >= static_cast<size_t>(kIoChunk)) {
                ok = ok && indexCopy.Write(index.data(), static_cast<qint64>(index.size()));
                index.clear();
            }
        }
    }
    if (!data.isEmpty())
        ok = ok && dataCopy.Write(data);
    if (!index.empty())
        ok = ok && indexCopy.Write(index.data(), static_cast<qint64>(index.size()));
    // Both copies are whole on disk before either replaces anything; the data copy stays under its name
    // until the index has replaced the original's.
    ok = ok && indexCopy.Sync() && dataCopy.Keep();
    if (!ok)
        return abandon(QStringLiteral("cannot write the copy of"));

    // If the index was not replaced, the data copy has to go as well: left alone without its index
    // copy, it would pass for a finished compaction, and the next opening would put it beside the
    // old index.
    if (!indexCopy.Commit()) {
        ::unlink(Native(copyData).constData());
        ReportError(QStringLiteral("C_KVDataInfoFile::Compact() cannot replace ") + m_indexName);
        return false;
    }
    // The compacted index is the list now, not a copy an earlier flush failed to put in place.
    DropFailedCopy();
    const bool swapped = C_KVDurableFile::Rename(copyData, m_name);
    CloseFiles();
    if (!swapped) {
        // The next opening finishes the swap; until then this object knows no list.
        ReportError(QStringLiteral("C_KVDataInfoFile::Compact() cannot replace ") + m_name);
        Detach();
        return false;
    }
    // entries was filled in the order of the blocks, so one running number matches them up. Only
    // offsets and lengths change; the cached identifiers stay valid because the order is the same.
    size_t next = 0;
    for (s_Block& block : m_blocks) {
        for (pos_fichier& entry : block.entries)
            entry = entries[next++];
    }
    bool readOnly = false;
    m_dataFd = OpenFile(m_name, readOnly);
    m_indexFd = OpenFile(m_indexName, readOnly);
    if (m_dataFd < 0 || m_indexFd < 0 || !FileExists(m_name)) {
        ReportError(QStringLiteral("Erreur lors du compactage ! C_KVDataInfoFile perdu"));
        Detach();
        CreateEmpty(m_name);
        CreateEmpty(m_indexName);
        m_count = 0;
        m_fileCount = 0;
        m_size = 0;
        m_countDirty = !SaveCount();
        return false;
    }
    m_attached = true;
    // The new data file ends here, and texts added from now on follow it.
    m_pendingBase = dataOffset;
    m_flushedCount = m_count;
    m_appendOnly = true;
    m_indexDirty = false;
    // The new index already holds every entry of the list, so counts not saved yet are written now
    // instead of after the delay.
    if (m_countDirty)
        FlushLocked(true);
    return true;
}
