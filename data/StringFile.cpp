/*
 * Keeps a list of strings either in memory or in two files: a data file with the UTF-8 bytes end
 * to end, and an index of 6-byte entries giving each string's offset and length. Adding appends
 * bytes and one entry, while exchanging, deleting and sorting touch entries only, so the bytes of
 * deleted strings stay until Compact copies the live ones. In memory, m_positions plays the index
 * over m_strings. A closed index ends with the count, and _open works the count out from the
 * entries when that trailer is absent.
 */
#include "data/StringFile.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A count above this read from a trailer is taken for garbage.
constexpr unsigned kMaxCount = 10000000;
// With this many entries, more than kGuardErrors failed reads mean a damaged list.
constexpr unsigned kGuardCount = 10000;
constexpr int kGuardErrors = 10;
// The length has two bytes in an index entry, so this is the longest string an entry can describe.
constexpr int kMaxLength = 0xFFFF;
// Entries moved per read or write while sorting and recovering.
constexpr unsigned kBlockEntries = 4096;

// Where the k-th entry of a block starts, counted in size_t as the block is.
constexpr size_t EntryAt(size_t k)
{
    return k * StringFile::off_size;
}

// Numbers the temporary lists; atomic, so that lists made on different threads do not get the same
// name.
std::atomic<unsigned> g_id { 0 };

// Low byte first whatever the machine: 0x01020304 is stored as 04 03 02 01.
void Put32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offset in bytes 0 to 3, length in bytes 4 and 5, low byte first: a length of 300 (0x012C) is
// stored as 2C 01.
void PutEntry(unsigned char* p, const StringFile::pos_fichier& entry)
{
    Put32(p, entry.offset);
    p[4] = static_cast<unsigned char>(entry.length & 0xFF);
    p[5] = static_cast<unsigned char>((entry.length >> 8) & 0xFF);
}

StringFile::pos_fichier GetEntry(const unsigned char* p)
{
    return StringFile::pos_fichier { Get32(p), uint32_t(p[4]) | uint32_t(p[5]) << 8 };
}

FILE* Open(const QString& path, const char* mode)
{
    return OpenPrivateFile(path, mode);
}

// Reads errno, so it has to run before another library call can change it.
QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes first, because fstat sees only what has left the stream's buffer. Gives -1 on failure.
long long StreamSize(FILE* file)
{
    struct stat info;
    if (std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0)
        return -1;
    return info.st_size;
}

// Besides moving, this is the repositioning that C requires between a read and a write on one
// update stream.
bool Seek(FILE* file, long long offset)
{
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The stream's buffer goes to the system first; syncing the descriptor alone would miss the bytes
// still held in it.
bool Sync(FILE* file)
{
    return std::fflush(file) == 0 && C_KVDurableFile::SyncData(::fileno(file));
}

bool CentreKeepsListsInRam()
{
    const I_KVCentreAccess* access = GetCentreAccess();
    return access && access->ListInRAM();
}

QString CutAtZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return KVFromUtf8(zero < 0 ? bytes : bytes.left(zero));
}
} // namespace

StringFile::StringFile(const QString& name, bool truncate, bool deleteOnDestroy, bool stayOnDisk)
    : m_deleteOnDestroy(deleteOnDestroy)
    , m_data(nullptr)
    , m_index(nullptr)
    , m_count(0)
    , m_name(name)
    , m_indexName(name + QStringLiteral(".idx"))
    , m_readErrors(0)
    , m_caseSensitivity(Qt::CaseSensitive)
    , m_sorted(false)
    , m_inRam(!stayOnDisk && CentreKeepsListsInRam())
    , m_slots(0)
{
    if (m_inRam)
        return;
    const QString folder = ExtractPath(name);
    if (!folder.isEmpty() && !DirExists(folder))
        ForcePrivateDirectory(folder);
    // An empty name passes as existing and is then refused by _open before a file is touched. Only
    // the data file is looked for: if it exists without its index, opening fails.
    const bool existing = !truncate && (name.isEmpty() || FileExists(name));
    _open(true, !existing);
}

StringFile::StringFile(bool deleteOnDestroy, bool stayOnDisk)
    : m_deleteOnDestroy(deleteOnDestroy)
    , m_data(nullptr)
    , m_index(nullptr)
    , m_count(0)
    , m_readErrors(0)
    , m_caseSensitivity(Qt::CaseSensitive)
    , m_sorted(false)
    , m_inRam(!stayOnDisk && CentreKeepsListsInRam())
    , m_slots(0)
{
    m_name = tmppath() + QStringLiteral("S") + QString::number(g_id++);
    m_indexName = m_name + QStringLiteral(".idx");
    if (m_inRam)
        return;
    if (!DirExists(tmppath()))
        ForcePrivateDirectory(tmppath());
    _open(true, true);
}

StringFile::~StringFile()
{
    if (m_inRam)
        return;
    // Nothing reads a list of this kind again, so no count is written and nothing is synced before
    // both files go.
    if (m_deleteOnDestroy) {
        _close();
        QFile::remove(m_name);
        QFile::remove(m_indexName);
        return;
    }
    if (IsOpen()) {
        QString reason;
        // The count goes behind the entry places, so that the next _open takes the list as
        // properly closed and need not work the count out.
        if (!WriteCount(m_count, reason) || !Sync(m_index) || !Sync(m_data))
            ReportError(QStringLiteral("StringFile::_close() ") + m_name + QStringLiteral(" this ") + Identity()
                + QStringLiteral(" ") + (reason.isEmpty() ? SystemError() : reason));
    }
    _close();
}

void StringFile::ReportError(const QString& text) const
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

QString StringFile::Identity() const
{
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(this), 16);
}

// Opens or creates both files; on failure both are closed again. It sets two numbers: m_slots, the
// 6-byte places the index holds, and m_count, how many of them are in use from the start.
// Deletions make the second smaller than the first.
bool StringFile::_open(bool trace, bool create)
{
    if (m_name.isEmpty()) {
        ReportError(QStringLiteral("StringFile::_open() filename is empty"));
        return false;
    }
    if (trace)
        KVReport(
            QStringLiteral("StringFile::_open() ") + m_name + QStringLiteral(" this ") + Identity(), KVREPORT_FULL, 1);
    if (m_data || m_index)
        _close();
    m_count = 0;
    m_slots = 0;

    const char* mode = create ? "wb+" : "rb+";
    if (create) {
        // Removing the names first gives new files instead of truncating the old ones in place, so
        // a handle still open on an old file keeps its contents.
        QFile::remove(m_name);
        QFile::remove(m_indexName);
    }
    m_data = Open(m_name, mode);
    if (!m_data) {
        ReportError(QStringLiteral("StringFile::_open() cannot fopen ") + m_name);
        _close();
        return false;
    }
    m_index = Open(m_indexName, mode);
    if (!m_index) {
        ReportError(QStringLiteral("StringFile::_open() cannot fopen ") + m_indexName);
        _close();
        return false;
    }

    QString reason;
    if (create) {
        if (KeepsCount() && !WriteCount(m_count, reason)) {
            ReportError(
                QStringLiteral("StringFile::_open() cannot write ") + m_indexName + QStringLiteral(" ") + reason);
            _close();
            return false;
        }
        return true;
    }

    const long long size = StreamSize(m_index);
    if (size < 0) {
        ReportError(QStringLiteral("StringFile::_open() cannot fopen ") + m_indexName);
        _close();
        return false;
    }
    // A closed list ends with its count: 6 bytes per entry place, then 4. An index of whole entries
    // only was left by a run that never closed it; its entries are taken up again.
    bool trailer = false;
    bool tooBig = false;
    // Three places and a count make 3 * 6 + 4 = 22 bytes, and 22 % 6 is 4. The same index without
    // its count has 18 bytes, remainder 0, and takes the other branch.
    if (size % off_size == 4) {
        m_slots = static_cast<unsigned>((size - 4) / off_size);
        unsigned char bytes[4];
        if (Seek(m_index, size - 4) && std::fread(bytes, 1, 4, m_index) == 4) {
            const uint32_t count = Get32(bytes);
            // Such a count leaves the list empty and also rules out the recovery below.
            if (count > kMaxCount) {
                ReportError(QStringLiteral("StringFile is too big ! must be an error"));
                tooBig = true;
            } else if (count <= m_slots) {
                // A count below the number of places is normal after deletions. One above it
                // cannot be right and is left to the recovery.
                m_count = count;
                trailer = true;
            }
        }
    } else {
        // The division drops an incomplete last entry: 20 bytes give 3 places, and the 2 bytes
        // over are cut off further down.
        m_slots = static_cast<unsigned>(size / off_size);
    }
    if (!trailer && !tooBig && size > 0) {
        m_count = RecoverCount(m_slots);
        ReportError(QStringLiteral("StringFile::_open() ") + m_name + QStringLiteral(" has no count, ")
            + QString::number(m_count) + QStringLiteral(" entries taken up again"));
    }

    // The count lives in memory while the list is open, unless the list keeps it on disk as it goes.
    const long long entriesEnd = static_cast<long long>(m_slots) * off_size;
    // A list that keeps its count on disk may leave a valid trailer where it is. Otherwise the
    // trailer is cut off, so that a run ending without a close leaves whole entries only; an old
    // count still standing there could be believed next time.
    const bool keep = KeepsCount() && trailer;
    if (!keep && size != entriesEnd) {
        // ftruncate works on the descriptor, so the stream must hold no unwritten bytes when the
        // file is cut.
        if (std::fflush(m_index) != 0 || ::ftruncate(::fileno(m_index), static_cast<off_t>(entriesEnd)) != 0) {
            ReportError(QStringLiteral("StringFile::StringFile() cannot fopen ") + m_indexName);
            _close();
            return false;
        }
    }
    if (KeepsCount() && !keep && !WriteCount(m_count, reason)) {
        ReportError(QStringLiteral("StringFile::_open() cannot write ") + m_indexName + QStringLiteral(" ") + reason);
        _close();
        return false;
    }
    return true;
}

// Switches the list to the data file dataPath while the index keeps the name it had. The count is
// taken from the caller as given. Data is opened for reading only but the index for writing, so
// entries can still be exchanged and sorted.
bool StringFile::TakeOver(const QString& dataPath, unsigned count)
{
    _close();
    m_inRam = false;
    m_sorted = false;
    m_name = dataPath;
    m_count = 0;
    m_slots = 0;
    m_data = Open(m_name, "rb");
    m_index = m_data ? Open(m_indexName, "rb+") : nullptr;
    if (!m_data || !m_index) {
        ReportError(QStringLiteral("StringFile::TakeOver() cannot fopen ") + (m_data ? m_indexName : m_name));
        _close();
        return false;
    }
    m_count = count;
    // As many places as entries: a count or a new entry will be written right behind the last one
    // the caller counted.
    m_slots = count;
    return true;
}

// Counts the entries from the start whose bytes lie wholly inside the data file and stops at the
// first that reaches past its end, since the text it refers to is not there. A failed read ends
// the count at the blocks before it.
unsigned StringFile::RecoverCount(unsigned places)
{
    const long long dataSize = StreamSize(m_data);
    if (dataSize < 0 || !Seek(m_index, 0))
        return 0;
    std::vector<unsigned char> block(EntryAt(kBlockEntries));
    unsigned count = 0;
    while (count < places) {
        // The last block is shorter: 5000 places are read as 4096 and then 904.
        const unsigned n = std::min(kBlockEntries, places - count);
        if (std::fread(block.data(), off_size, n, m_index) != n)
            return count;
        for (unsigned k = 0; k < n; ++k) {
            const pos_fichier entry = GetEntry(block.data() + EntryAt(k));
            // Added in 64 bits, as an offset near 4 GiB plus a length would wrap in 32. With 100
            // data bytes, an entry at 96 of length 5 ends at 101 and stops the count.
            if (static_cast<long long>(entry.offset) + entry.length > dataSize)
                return count;
            ++count;
        }
    }
    return count;
}

// Closes the streams only: it writes no count and syncs nothing, which the destructor does
// beforehand. The names stay, so _open can take up the same pair again.
void StringFile::_close()
{
    KVReport(
        QStringLiteral("StringFile::_close() ") + m_name + QStringLiteral(" this ") + Identity(), KVREPORT_FULL, 1);
    for (FILE** file : { &m_data, &m_index }) {
        // fclose ends the stream even when it fails, so the pointer is cleared either way and is
        // not closed twice.
        if (*file && std::fclose(*file) != 0)
            ReportError(QStringLiteral("StringFile::_close() ") + m_name + QStringLiteral(" this ") + Identity()
                + QStringLiteral(" ") + QString::number(errno) + QStringLiteral(" / 0"));
        *file = nullptr;
    }
}

// Reads place i without comparing it with m_count; the callers see to that. The error state is
// cleared so that one failed read does not make a later one look failed.
bool StringFile::ReadEntry(unsigned i, pos_fichier& entry, QString& reason)
{
    unsigned char bytes[off_size];
    if (!Seek(m_index, static_cast<long long>(i) * off_size) || std::fread(bytes, 1, off_size, m_index) != off_size) {
        reason = std::ferror(m_index) ? SystemError() : QStringLiteral("end of file");
        std::clearerr(m_index);
        return false;
    }
    entry = GetEntry(bytes);
    return true;
}

// Writing at place m_slots adds a place and runs over a count stored there, so a list that keeps
// its count on disk must write it again afterwards.
bool StringFile::WriteEntry(unsigned i, const pos_fichier& entry, QString& reason)
{
    unsigned char bytes[off_size];
    PutEntry(bytes, entry);
    if (!Seek(m_index, static_cast<long long>(i) * off_size) || std::fwrite(bytes, 1, off_size, m_index) != off_size) {
        reason = SystemError();
        std::clearerr(m_index);
        return false;
    }
    if (i >= m_slots)
        m_slots = i + 1;
    return true;
}

// Writes behind the last place, not the last entry in use, so that the size keeps its remainder of
// 4. With 5 places and 3 entries in use the count lies at byte 30 and the index ends at 34.
// m_count itself is left to the caller.
bool StringFile::WriteCount(unsigned count, QString& reason)
{
    unsigned char bytes[4];
    Put32(bytes, count);
    if (!Seek(m_index, static_cast<long long>(m_slots) * off_size) || std::fwrite(bytes, 1, 4, m_index) != 4
        || std::fflush(m_index) != 0) {
        reason = SystemError();
        std::clearerr(m_index);
        return false;
    }
    return true;
}

QByteArray StringFile::StoredBytes(const QString& s) const
{
    QByteArray bytes = s.toUtf8();
    // Reading ends a string at its first NUL, so nothing behind one is stored.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    if (bytes.size() > kMaxLength) {
        int cut = kMaxLength;
        // The byte at cut is the first one dropped. While it is a UTF-8 continuation byte the cut
        // lies inside a character and moves back: a 3-byte character starting at 65533 moves it
        // from 65535 to 65533.
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
        ReportError(QStringLiteral("Erreur StringFile.Add(") + s + QStringLiteral(") (cut to ") + QString::number(cut)
            + QStringLiteral(" bytes)"));
    }
    return bytes;
}

// Appends the bytes, then writes the entry at place m_count. m_count rises only when all of it has
// succeeded, so after a failure the list in memory is as before and bytes already appended are
// referred to by no counted entry. The files must be open.
bool StringFile::AddBytes(const QString& s)
{
    const QByteArray bytes = StoredBytes(s);
    QString reason;
    bool written = false;
    long long offset = -1;
    if (::fseeko(m_data, 0, SEEK_END) == 0)
        offset = ::ftello(m_data);
    if (offset < 0) { // NOLINT(bugprone-branch-clone): a failed seek and a failed write report alike
        reason = SystemError();
    } else if (offset + bytes.size() > 0xFFFFFFFFLL) {
        // Offsets have 32 bits, so the data file may not grow past 0xFFFFFFFF bytes.
        reason = QStringLiteral("data file full");
    } else if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_data)
            != static_cast<size_t>(bytes.size())
        || (KeepsCount() && std::fflush(m_data) != 0)) {
        reason = SystemError();
    } else {
        const pos_fichier entry { static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size()) };
        if (KeepsCount() && m_count >= m_slots) {
            // A new last place: the entry and the count behind it go out in one write.
            unsigned char tail[off_size + 4];
            PutEntry(tail, entry);
            Put32(tail + off_size, m_count + 1);
            // With 2 entries in 2 places, the 10 bytes start at byte 12, over the old count, and
            // the index then ends at 22: three entries and the new count.
            written = Seek(m_index, static_cast<long long>(m_count) * off_size)
                && std::fwrite(tail, 1, sizeof tail, m_index) == sizeof tail && std::fflush(m_index) == 0;
            if (written)
                m_slots = m_count + 1;
            else
                reason = SystemError();
        } else if (WriteEntry(m_count, entry, reason)) {
            // Reached by a counting list when a deletion has left a free place: the entry fills it
            // and the count is rewritten behind all places.
            written = !KeepsCount() || WriteCount(m_count + 1, reason);
        }
    }
    std::clearerr(m_data);
    std::clearerr(m_index);
    if (!written) {
        ReportError(
            QStringLiteral("Erreur StringFile.Add(") + s + QStringLiteral(") (") + reason + QStringLiteral(")"));
        return false;
    }
    ++m_count;
    // The new last string may be out of order, so IndexOf goes back to searching from the start
    // until the next Sort.
    m_sorted = false;
    return true;
}

bool StringFile::Add(const QString& s)
{
    if (m_inRam) {
        // Cut at a NUL as on disk, so both kinds of list give back the same text; the length limit
        // of the files does not apply here.
        const int zero = s.indexOf(QChar(0));
        m_strings.append(zero < 0 ? s : s.left(zero));
        // Each position names an element of m_strings, so reordering or deleting entries never
        // moves the strings themselves.
        m_positions.append(static_cast<unsigned>(m_strings.size() - 1));
        ++m_count;
        m_sorted = false;
        return true;
    }
    if (!IsOpen())
        return false;
    return AddBytes(s);
}

// On disk the strings go out as one block of data and one of entries, and m_count rises for all of
// them or for none. In memory, or for a single string, they pass through Add one by one, and those
// added before a failure stay.
bool StringFile::AddAll(const QStringList& strings)
{
    if (m_inRam || strings.size() == 1) {
        for (const QString& s : strings)
            if (!Add(s))
                return false;
        return true;
    }
    if (!IsOpen())
        return false;
    if (strings.isEmpty())
        return true;

    QString reason;
    long long offset = -1;
    if (::fseeko(m_data, 0, SEEK_END) == 0)
        offset = ::ftello(m_data);
    QByteArray data;
    QByteArray entries(strings.size() * static_cast<int>(off_size), Qt::Uninitialized);
    bool written = false;
    if (offset < 0) {
        reason = SystemError();
    } else {
        // Both blocks are built in memory first, so a data file that would become too large is
        // noticed before anything is written.
        for (int i = 0; i < strings.size() && reason.isEmpty(); ++i) {
            const QByteArray bytes = StoredBytes(strings.at(i));
            if (offset + data.size() + bytes.size() > 0xFFFFFFFFLL) {
                reason = QStringLiteral("data file full");
                break;
            }
            const pos_fichier entry { static_cast<uint32_t>(offset + data.size()),
                static_cast<uint32_t>(bytes.size()) };
            PutEntry(reinterpret_cast<unsigned char*>(entries.data()) + EntryAt(i), entry);
            data += bytes;
        }
    }
    // The data reaches the file before the entries and the count that refer to it.
    if (reason.isEmpty()
        && (std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), m_data)
                != static_cast<size_t>(data.size())
            || (KeepsCount() && std::fflush(m_data) != 0)))
        reason = SystemError();
    const unsigned added = static_cast<unsigned>(strings.size());
    if (reason.isEmpty()) {
        // With 3 of 5 places in use, adding 2 strings ends exactly at the last place, so the count
        // can follow them in the same write. Adding 1 leaves a free place between, and the count
        // is written on its own further down.
        if (KeepsCount() && m_count + added >= m_slots) {
            // New last places: the entries and the count behind them go out in one write.
            unsigned char count[4];
            Put32(count, m_count + added);
            entries.append(reinterpret_cast<const char*>(count), 4);
        }
        written = Seek(m_index, static_cast<long long>(m_count) * off_size)
            && std::fwrite(entries.constData(), 1, static_cast<size_t>(entries.size()), m_index)
                == static_cast<size_t>(entries.size());
        if (written) {
            // The old number of places is kept because the test below must decide as the one above
            // did: either the count went out with the entries and a flush is enough, or it is
            // still to be written.
            const unsigned previousSlots = m_slots;
            m_slots = qMax(m_slots, m_count + added);
            if (KeepsCount())
                written = m_count + added >= previousSlots ? std::fflush(m_index) == 0
                                                           : WriteCount(m_count + added, reason);
        }
        if (!written && reason.isEmpty())
            reason = SystemError();
    }
    std::clearerr(m_data);
    std::clearerr(m_index);
    if (!written) {
        ReportError(QStringLiteral("Erreur StringFile.Add(") + strings.first() + QStringLiteral(" and ")
            + QString::number(strings.size() - 1) + QStringLiteral(" more) (") + reason + QStringLiteral(")"));
        return false;
    }
    m_count += added;
    m_sorted = false;
    return true;
}

// Adds through a data stream newly opened by name in append mode and flushes both files before
// returning. The stream stays in that mode for later calls.
bool StringFile::VF_Add(const QString& s)
{
    if (m_inRam)
        return Add(s);
    if (!IsOpen())
        return false;
    // Closing writes out what the old stream still held, so the end of the file found through the
    // new one includes it.
    std::fclose(m_data);
    m_data = Open(m_name, "ab+");
    if (!m_data) {
        ReportError(
            QStringLiteral("Erreur StringFile.Add(") + s + QStringLiteral(") (") + SystemError() + QStringLiteral(")"));
        return false;
    }
    const bool added = AddBytes(s);
    std::fflush(m_data);
    std::fflush(m_index);
    return added;
}

void StringFile::CountReadError(const char* where)
{
    ++m_readErrors;
    if (m_readErrors > kGuardErrors && m_count > kGuardCount) {
        ReportError(QStringLiteral("Erreur StringFile.") + QLatin1String(where)
            + QStringLiteral("() huge count and 10 errors ! consider bad stringfile"));
        // With no entries left, further calls of Get return at once instead of failing read after
        // read. Shorter lists keep their count however many reads fail.
        m_count = 0;
    }
}

// Gives the string at position i of the present order. Out of range, closed and failed reads all
// give an empty string, which a caller cannot tell from a stored empty one.
QString StringFile::Get(unsigned i)
{
    if (i >= m_count)
        return QString();
    if (m_inRam)
        return m_strings.value(static_cast<int>(m_positions.value(static_cast<int>(i))));
    if (!IsOpen())
        return QString();
    pos_fichier entry;
    QString reason;
    if (!ReadEntry(i, entry, reason)) {
        ReportError(QStringLiteral("Erreur StringFile.Get Lecture index ") + QString::number(i) + QStringLiteral("(")
            + reason + QStringLiteral(")"));
        CountReadError("Get");
        return QString();
    }
    return _Get(entry);
}

// Takes an entry instead of a position, so that MergeSort can read strings while their new order
// exists only in m_sortBuffer. In memory the entry's offset is the index into m_strings.
QString StringFile::_Get(const pos_fichier& entry)
{
    if (m_inRam)
        return m_strings.value(static_cast<int>(entry.offset));
    if (!m_data || entry.length == 0)
        return QString();
    QByteArray bytes(static_cast<int>(entry.length), Qt::Uninitialized);
    if (!Seek(m_data, entry.offset) || std::fread(bytes.data(), 1, entry.length, m_data) != entry.length) {
        const QString reason = std::ferror(m_data) ? SystemError() : QStringLiteral("end of file");
        std::clearerr(m_data);
        ReportError(QStringLiteral("Erreur StringFile._Get (") + reason + QStringLiteral(")"));
        CountReadError("_Get");
        return QString();
    }
    return CutAtZero(bytes);
}

void StringFile::Exchange(unsigned a, unsigned b)
{
    if (a >= m_count || b >= m_count || a == b)
        return;
    // Dropped before anything is written, so the list does not pass for sorted even when the
    // exchange fails halfway.
    m_sorted = false;
    if (m_inRam) {
        m_positions.swapItemsAt(static_cast<int>(a), static_cast<int>(b));
        return;
    }
    if (!IsOpen())
        return;
    pos_fichier first, second;
    QString reason;
    // Both entries are read before either is written; otherwise the second write would copy back
    // what the first had just stored.
    const bool done = ReadEntry(a, first, reason) && ReadEntry(b, second, reason) && WriteEntry(a, second, reason)
        && WriteEntry(b, first, reason);
    if (!done || std::fflush(m_index) != 0)
        ReportError(QStringLiteral("Erreur StringFile.Exchange(") + QString::number(a) + QStringLiteral(",")
            + QString::number(b) + QStringLiteral(") (") + (reason.isEmpty() ? SystemError() : reason)
            + QStringLiteral(")"));
}

// Puts s at i and moves the entry that was there to the end; the others do not shift. Inserting x
// at 1 into a, b, c gives a, x, c, b. With i past the end, s stays last.
void StringFile::Insert(unsigned i, const QString& s)
{
    if (Add(s))
        Exchange(i, m_count - 1);
}

// Moves the last entry into the gap: deleting 0 from a, b, c leaves c, b. Deleting the last entry
// keeps a sorted list sorted. The text stays stored, and on disk the place stays too, free for the
// next Add.
void StringFile::Delete(unsigned i)
{
    if (m_count == 0 || i >= m_count)
        return;
    if (i != m_count - 1)
        Exchange(i, m_count - 1);
    --m_count;
    if (m_inRam) {
        m_positions.removeLast();
        return;
    }
    QString reason;
    if (KeepsCount() && IsOpen() && !WriteCount(m_count, reason))
        ReportError(
            QStringLiteral("StringFile::Delete() ") + m_name + QStringLiteral(" (") + reason + QStringLiteral(")"));
}

// Loads the entries into m_sortBuffer, sorts them there and writes them back in their new order;
// the strings are read for comparing but never moved. A failure before the writing back leaves the
// order of the list as it was.
void StringFile::Sort(bool caseSensitive)
{
    if (m_count == 0 || (!m_inRam && !IsOpen()))
        return;
    const auto fail = [this](const char* what, const QString& reason) {
        ReportError(QLatin1String(what) + reason + QStringLiteral(")"));
        // Swapping with an empty vector gives the memory back, where clear() would keep it
        // reserved.
        std::vector<pos_fichier>().swap(m_sortBuffer);
    };

    try {
        m_sortBuffer.assign(m_count, pos_fichier { 0, 0 });
    } catch (const std::bad_alloc& error) {
        fail("Erreur Lecture des Indexs - Impossible de trier StringFile (", QLatin1String(error.what()));
        return;
    }
    std::vector<unsigned char> block;
    if (m_inRam) {
        for (unsigned i = 0; i < m_count; ++i)
            m_sortBuffer[i].offset = m_positions.at(static_cast<int>(i));
    } else {
        block.resize(EntryAt(kBlockEntries));
        bool read = Seek(m_index, 0);
        for (unsigned i = 0; read && i < m_count; i += kBlockEntries) {
            const unsigned n = std::min(kBlockEntries, m_count - i);
            read = std::fread(block.data(), off_size, n, m_index) == n;
            for (unsigned k = 0; read && k < n; ++k)
                m_sortBuffer[i + k] = GetEntry(block.data() + EntryAt(k));
        }
        if (!read) {
            const QString reason = std::ferror(m_index) ? SystemError() : QStringLiteral("end of file");
            std::clearerr(m_index);
            fail("Erreur Lecture des Indexs - Impossible de trier StringFile (", reason);
            return;
        }
    }

    // Kept in a member because find has to compare in the same way as the sort that made the
    // order.
    m_caseSensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    try {
        MergeSort(0, m_count - 1);
    } catch (const std::bad_alloc& error) {
        fail("Erreur durant le tri StringFile (", QLatin1String(error.what()));
        return;
    }

    if (m_inRam) {
        for (unsigned i = 0; i < m_count; ++i)
            m_positions[static_cast<int>(i)] = m_sortBuffer[i].offset;
    } else {
        bool written = Seek(m_index, 0);
        for (unsigned i = 0; written && i < m_count; i += kBlockEntries) {
            const unsigned n = std::min(kBlockEntries, m_count - i);
            for (unsigned k = 0; k < n; ++k)
                PutEntry(block.data() + EntryAt(k), m_sortBuffer[i + k]);
            written = std::fwrite(block.data(), off_size, n, m_index) == n;
        }
        if (!written || std::fflush(m_index) != 0) {
            const QString reason = SystemError();
            std::clearerr(m_index);
            fail("Erreur Ecriture des Indexs - Impossible de trier StringFile (", reason);
            return;
        }
    }
    std::vector<pos_fichier>().swap(m_sortBuffer);
    m_sorted = true;
}

// Sorts the entries first to last, both included, by sorting each half and merging them.
void StringFile::MergeSort(unsigned first, unsigned last)
{
    if (first >= last)
        return;
    // Added in 64 bits so that the sum of two large positions cannot wrap.
    const unsigned mid = static_cast<unsigned>((static_cast<uint64_t>(first) + last) / 2);
    MergeSort(first, mid);
    MergeSort(mid + 1, last);

    // The merge reads from this copy, since its output overwrites the same range of m_sortBuffer.
    const std::vector<pos_fichier> scratch(m_sortBuffer.begin() + first, m_sortBuffer.begin() + last + 1);
    const size_t leftEnd = mid - first + 1;
    size_t left = 0, right = leftEnd, out = first;
    // Each string is read once per merge, when it becomes a candidate.
    QString leftText = _Get(scratch[left]);
    QString rightText = _Get(scratch[right]);
    while (left < leftEnd && right < scratch.size()) {
        // Only a strictly greater left string gives way, so equal strings keep the order they had
        // before.
        if (QString::compare(leftText, rightText, m_caseSensitivity) > 0) {
            m_sortBuffer[out++] = scratch[right++];
            if (right < scratch.size())
                rightText = _Get(scratch[right]);
        } else {
            m_sortBuffer[out++] = scratch[left++];
            if (left < leftEnd)
                leftText = _Get(scratch[left]);
        }
    }
    while (left < leftEnd)
        m_sortBuffer[out++] = scratch[left++];
    while (right < scratch.size())
        m_sortBuffer[out++] = scratch[right++];
}

// A sorted list is searched by halving, under the case rule of the last Sort, and may give any one
// of several equal strings. An unsorted list is read from the start, compared exactly, and gives
// the first match.
int StringFile::IndexOf(const QString& s)
{
    if (m_count == 0)
        return -1;
    if (m_sorted)
        return find(s, 0, m_count - 1);
    for (unsigned i = 0; i < m_count; ++i) {
        if (Get(i) == s)
            return static_cast<int>(i);
    }
    return -1;
}

// Needs the range to be in the order Sort left. Each step reads one string, so a list of 1000
// takes at most 10 reads.
int StringFile::find(const QString& s, unsigned first, unsigned last)
{
    if (m_count == 0)
        return -1;
    // Signed, because a search ending before the first entry sets high to -1, which an unsigned
    // value would turn into a huge position.
    long long low = first;
    long long high = std::min<long long>(last, static_cast<long long>(m_count) - 1);
    while (low <= high) {
        const long long mid = (low + high) / 2;
        const int order = QString::compare(Get(static_cast<unsigned>(mid)), s, m_caseSensitivity);
        if (order == 0)
            return static_cast<int>(mid);
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

void StringFile::Clear()
{
    m_sorted = false;
    if (m_inRam) {
        m_strings.clear();
        m_positions.clear();
        m_count = 0;
        return;
    }
    // Starting a new pair also drops the stored bytes, which deleting the entries one by one would
    // leave in the data file.
    _close();
    QFile::remove(m_name);
    QFile::remove(m_indexName);
    _open(false, true);
}

// Copies the strings still in the list, in list order, into the two new files and syncs both. The
// present pair is only read; putting the new one in its place is left to Compact.
bool StringFile::CompactInto(C_KVDurableFile& data, C_KVDurableFile& index, QString& reason)
{
    bool done = data.Open() && index.Open();
    if (!done)
        reason = data.ErrorString() + index.ErrorString();
    uint32_t offset = 0;
    for (unsigned i = 0; done && i < m_count; ++i) {
        pos_fichier entry;
        done = ReadEntry(i, entry, reason);
        QByteArray bytes(static_cast<int>(entry.length), Qt::Uninitialized);
        if (done && entry.length > 0) {
            done = Seek(m_data, entry.offset) && std::fread(bytes.data(), 1, entry.length, m_data) == entry.length;
            if (!done) {
                reason = std::ferror(m_data) ? SystemError() : QStringLiteral("end of file");
                std::clearerr(m_data);
            }
        }
        if (!done)
            break;
        unsigned char bytesOut[off_size];
        // Offsets become a running sum: strings of 3, 5 and 2 bytes get 0, 3 and 8, with no gaps
        // between them.
        PutEntry(bytesOut, pos_fichier { offset, entry.length });
        done = data.Write(bytes) && index.Write(reinterpret_cast<const char*>(bytesOut), off_size);
        if (!done)
            reason = data.ErrorString() + index.ErrorString();
        offset += entry.length;
    }
    if (done) {
        unsigned char trailer[4];
        // The new index has no free places, so the count follows directly behind the last entry,
        // where _open looks for it.
        Put32(trailer, m_count);
        done = index.Write(reinterpret_cast<const char*>(trailer), 4) && data.Sync() && index.Sync();
        if (!done)
            reason = data.ErrorString() + index.ErrorString();
    }
    return done;
}

void StringFile::Compact()
{
    if (m_inRam || !IsOpen())
        return;
    C_KVDurableFile data(m_name, 0600);
    C_KVDurableFile index(m_indexName, 0600);
    data.SetReplaceReadOnly(true);
    index.SetReplaceReadOnly(true);
    QString reason;
    if (!CompactInto(data, index, reason)) {
        // The old pair is still open at this point, so the list simply goes on with it.
        data.Cancel();
        index.Cancel();
        ReportError(QStringLiteral("Erreur lors du compactage (") + reason + QStringLiteral(")"));
        return;
    }
    const bool wasSorted = m_sorted;
    // The open streams belong to the old files, so they are closed before the replacement and the
    // new pair is opened by name.
    _close();
    // Both files are replaced only once the new pair is whole on disk.
    const bool moved = index.Commit() && data.Commit();
    if (moved && FileExists(m_name) && _open(false, false)) {
        m_sorted = wasSorted;
        return;
    }
    data.Cancel();
    ReportError(QStringLiteral("Erreur lors du compactage ! stringfile perdu"));
    // Create mode removes what lies under both names, so the list goes on empty.
    _open(false, true);
}
