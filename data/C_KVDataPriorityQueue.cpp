/*
 * Holds records in a bounded binary heap, highest priority first, and carries them over a restart
 * in a file when persistent. Enqueue clones a record, Hold packs it as compressed text where that
 * loses nothing, and Insert sifts it up; taking one runs through ExtractMax, which rebuilds the
 * record and sifts the last entry down from the top. One mutex guards the heap, with one condition
 * for room and one for records. Insert, Heapify, ExtractMax and Empty take no lock themselves.
 */
#include "data/C_KVDataPriorityQueue.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVQueueTake.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVPriority.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVFLU.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>
#include <QMutexLocker>

#include <memory>
#include <typeinfo>
#include <zlib.h>

namespace {
// Mail records of this mail-client code are not kept over a restart.
constexpr int kUnsavedMailer = 5;

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// The mail-client code as a mail record's text carries it: "mailer" among the kind's own fields.
int MailerKind(const QString& recordText)
{
    QString body = recordText;
    e_KVType type;
    int version = 0;
    if (!C_KVSerialize::ExtractString(body, type, version))
        return -1;
    C_KVFLU fields;
    if (fields.SetFLUString(body) != KVNET_OK)
        return -1;
    C_KVFLU child;
    if (child.SetFLUString(fields.GetParam(QStringLiteral("child"))) != KVNET_OK)
        return -1;
    const QString mailer = child.GetParam(QStringLiteral("mailer"));
    return mailer.isEmpty() ? -1 : static_cast<int>(KVStrToInt(mailer));
}

// Lowest byte first, whatever the machine's own order: 258 in 4 bytes becomes 02 01 00 00. ReadLe
// is its counterpart.
QByteArray Le(uint64_t value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The coder's window and state: a record text is a few hundred bytes.
constexpr int kWindowBits = 11;
constexpr int kMemLevel = 4;
// Longer texts are held as records: they are rare, and their coding would cost more than it saves.
constexpr int kMaxCodedText = 65536;

// The words of a file record's text, then the record's folder, prime the coder: what is left of a
// record is mostly its name, size and date. Only how well it codes depends on these words.
QByteArray Primer(const QString& path)
{
    static const QByteArray words("type=0|ver=1|#id=|#hash=|#path=|#size=|#date=|#att=1|0|#vault=6|100001|"
                                  "#display=48|type=22|ver=1|#caption=|#ico=1|3|#;|#child=|#name=|#permissions=5|"
                                  "24576|#;|#;");
    return words + path.toUtf8();
}

// The negative window bits give a raw stream without header or checksum, which would weigh heavily
// on texts this short. An empty result means the text could not be coded, and Hold then keeps the
// record itself.
QByteArray Deflated(const QByteArray& bytes, const QByteArray& primer)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // With room for the worst case, a single deflate call with Z_FINISH can take the whole text.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    int result = deflateSetDictionary(
        &stream, reinterpret_cast<const Bytef*>(primer.constData()), static_cast<uInt>(primer.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (result == Z_OK)
        result = deflate(&stream, Z_FINISH);
    const auto length = static_cast<int>(stream.total_out);
    deflateEnd(&stream);
    // A copy of its own size: the bound is larger than the coded text.
    return result == Z_STREAM_END ? QByteArray(out.constData(), length) : QByteArray();
}

QByteArray Inflated(const QByteArray& coded, const QByteArray& primer)
{
    z_stream stream {};
    if (inflateInit2(&stream, -kWindowBits) != Z_OK)
        return QByteArray();
    // A raw stream never asks for its dictionary, so it is set before the first byte is read.
    int result = inflateSetDictionary(
        &stream, reinterpret_cast<const Bytef*>(primer.constData()), static_cast<uInt>(primer.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.constData()));
    stream.avail_in = static_cast<uInt>(coded.size());
    QByteArray out;
    // Z_OK means there is more to come, so the buffer doubles: 100 coded bytes start with 464,
    // then 928. The loop ends once the buffer exceeds the longest text Hold codes, and a stream
    // not finished by then gives an empty result.
    while (result == Z_OK && out.size() <= kMaxCodedText) {
        const int done = out.size();
        out.resize(done == 0 ? 4 * coded.size() + 64 : 2 * done);
        // Worked out anew in each round, since resize may have moved the buffer. Output goes on
        // behind the bytes already there.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        stream.avail_out = static_cast<uInt>(out.size() - done);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const auto length = static_cast<int>(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out.left(length) : QByteArray();
}

// A plain file record carries nothing beside its text, unless it was built from another record or
// was given a parent of its own; its text must also make the same record again.
bool TextSaysAll(const I_KVDataInfo* record, const QString& text)
{
    // typeid compares the exact class, so a record of a derived class is held as an object and
    // keeps what its text may not say.
    if (typeid(*record) != typeid(C_KVDataFileInfo) || record->GetBuiltFrom()
        || static_cast<const C_KVDataFileInfo*>(record)->HasParentOfItsOwn())
        return false;
    const std::unique_ptr<I_KVDataInfo> again(KVRebuildDataInfo(text));
    return again && again->Serialize() == text;
}

bool ReadLe(QFile& file, int width, uint64_t& value)
{
    const QByteArray bytes = file.read(width);
    if (bytes.size() != width)
        return false;
    value = 0;
    // The cast to unsigned char matters: a byte from 0x80 up could otherwise be negative, and its
    // sign would fill all the higher bits.
    for (int i = 0; i < width; ++i)
        value |= uint64_t(static_cast<unsigned char>(bytes.at(i))) << (8 * i);
    return true;
}
} // namespace

// The slots are allocated once for the full capacity, so the heap can index them without growing.
// The capacity is clamped first: -5 becomes 0, and such a queue never has room. The priority
// source is cloned, so the caller keeps its own.
C_KVDataPriorityQueue::C_KVDataPriorityQueue(
    const QString& name, I_KVPriority* source, int capacity, bool blocking, bool persistent)
    : m_count(0)
    , m_capacity(capacity > kMaxCapacity ? kMaxCapacity
              : capacity < 0             ? 0
                                         : capacity)
    , m_blocking(blocking)
    , m_persistent(persistent)
    , m_name(name)
    , m_entries(static_cast<size_t>(m_capacity))
    , m_source(source ? source->Clone() : nullptr)
    , m_cancelled(false)
    , m_empty(true)
{
    if (m_persistent)
        RecoverFromFile();
}

// Threads waiting for room or records are woken with the cancel flag already set. The first lock
// ends before SaveToFile, which takes the mutex itself, and the entries are freed only after they
// have been written.
C_KVDataPriorityQueue::~C_KVDataPriorityQueue()
{
    {
        QMutexLocker locker(&m_mutex);
        m_cancelled = true;
        m_notFull.wakeAll();
        m_notEmpty.wakeAll();
    }
    if (m_persistent)
        SaveToFile();
    QMutexLocker locker(&m_mutex);
    Empty();
}

// Of two entries with priority 5, the one with path "/a" comes before "/b". Entries equal in both
// have no order between them.
bool C_KVDataPriorityQueue::Greater(const s_Entry& a, const s_Entry& b)
{
    if (a.priority != b.priority)
        return a.priority > b.priority;
    return a.path < b.path;
}

// After true the entry holds either coded text or an owned record, never both, and Release and
// Text choose by whether the record pointer is set. The caller's record is only read. False means
// that no copy could be made.
bool C_KVDataPriorityQueue::Hold(const I_KVDataInfo* record, uint64_t priority, s_Entry& entry)
{
    // The copy is what the queue has always handed out; held as text, it must come back the same.
    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    if (!copy)
        return false;
    entry.priority = priority;
    entry.path = copy->GetAbsolutePath();
    const QString text = copy->Serialize();
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kMaxCodedText && TextSaysAll(copy.get(), text)) {
        entry.coded = Deflated(bytes, Primer(entry.path));
        if (!entry.coded.isEmpty())
            return true;
    }
    entry.record = copy.release();
    return true;
}

// Ownership passes to the caller. Resetting the entry does not delete the record, which is why
// Empty has to do so explicitly.
I_KVDataInfo* C_KVDataPriorityQueue::Release(s_Entry& entry)
{
    I_KVDataInfo* record = entry.record ? entry.record : KVRebuildDataInfo(QString::fromUtf8(Text(entry)));
    entry = s_Entry();
    return record;
}

QByteArray C_KVDataPriorityQueue::Text(const s_Entry& entry)
{
    return entry.record ? entry.record->Serialize().toUtf8() : Inflated(entry.coded, Primer(entry.path));
}

// Assigning an equal string looks idle, but QString shares its data: the entry drops its own
// buffer and uses the one of the last path. A run of records from one folder thus keeps the path
// in memory once.
void C_KVDataPriorityQueue::SharePath(s_Entry& entry)
{
    if (entry.path == m_lastPath)
        entry.path = m_lastPath;
    else
        m_lastPath = entry.path;
}

// Needs a free slot, which Enqueue has made sure of. Smaller parents move down into the gap until
// the entry fits: from position 4 the parent is 1, then 0. The entry itself is written only once,
// at the end.
void C_KVDataPriorityQueue::Insert(s_Entry entry)
{
    SharePath(entry);
    int position = count();
    SetCount(position + 1);
    while (position > 0) {
        const int parent = (position - 1) / 2;
        if (!Greater(entry, m_entries[parent]))
            break;
        m_entries[position] = std::move(m_entries[parent]);
        position = parent;
    }
    m_entries[position] = std::move(entry);
}

// Sifts one entry down by swapping it with the greater child, for index 1 the greater of 3 and 4.
// Both subtrees below the index must already be heaps.
void C_KVDataPriorityQueue::Heapify(int index)
{
    const int size = count();
    for (;;) {
        int largest = index;
        const int left = 2 * index + 1;
        const int right = 2 * index + 2;
        if (left < size && Greater(m_entries[left], m_entries[index]))
            largest = left;
        if (right < size && Greater(m_entries[right], m_entries[largest]))
            largest = right;
        if (largest == index)
            return;
        std::swap(m_entries[index], m_entries[largest]);
        index = largest;
    }
}

I_KVDataInfo* C_KVDataPriorityQueue::ExtractMax()
{
    const int size = count();
    if (size == 0)
        return nullptr;
    I_KVDataInfo* record = Release(m_entries[0]);
    // The last entry fills the gap at the top. Its old slot is then cleared, so no second entry
    // points at the same record, and the count shrinks before Heapify, which must not look at that
    // slot.
    if (size > 1)
        m_entries[0] = std::move(m_entries[size - 1]);
    m_entries[size - 1] = s_Entry();
    SetCount(size - 1);
    if (size - 1 > 0)
        Heapify(0);
    return record;
}

void C_KVDataPriorityQueue::Empty()
{
    for (int i = 0; i < count(); ++i) {
        delete m_entries[i].record;
        m_entries[i] = s_Entry();
    }
    SetCount(0);
    m_empty = true;
}

bool C_KVDataPriorityQueue::Enqueue(const I_KVDataInfo* record, bool waitForRoom)
{
    // Lets a cancelled queue refuse without waiting for the mutex. The flag is checked again under
    // the lock, as it may change in between.
    if (!record || m_cancelled)
        return false;
    QMutexLocker locker(&m_mutex);
    // The wait gives up the mutex, so after each wake-up both the flag and the room are checked
    // afresh; another producer may have taken the slot. It waits only if the queue blocks and the
    // caller agrees to it.
    for (;;) {
        if (m_cancelled)
            return false;
        if (count() < m_capacity)
            break;
        if (!m_blocking || !waitForRoom)
            return false;
        m_notFull.wait(&m_mutex);
    }
    s_Entry entry;
    // Without a source every priority is 0 and the path alone decides the order. A failed Hold
    // leaves the queue unchanged.
    if (!Hold(record, m_source ? m_source->Evaluate(record) : 0, entry))
        return false;
    Insert(std::move(entry));
    m_empty = false;
    // Unlocked before the wake-up, so that the woken thread does not run straight into a mutex
    // still held here.
    locker.unlock();
    m_notEmpty.wakeOne();
    return true;
}

// Neither locks nor wakes a producer waiting for room; both are left to the caller.
I_KVDataInfo* C_KVDataPriorityQueue::TakeLocked()
{
    I_KVDataInfo* record = ExtractMax();
    if (count() == 0)
        m_empty = true;
    return record;
}

I_KVDataInfo* C_KVDataPriorityQueue::Dequeue()
{
    if (m_cancelled)
        return nullptr;
    return C_KVQueueTake::One(*this, m_blocking);
}

QList<I_KVDataInfo*> C_KVDataPriorityQueue::Dequeue(int n)
{
    return C_KVQueueTake::Some(*this, n);
}

// Entries stay in the queue. The flag is set under the mutex, so a thread cannot miss it between
// its own check and its wait.
void C_KVDataPriorityQueue::Cancel()
{
    QMutexLocker locker(&m_mutex);
    m_cancelled = true;
    m_notFull.wakeAll();
    m_notEmpty.wakeAll();
}

void C_KVDataPriorityQueue::Uncancel()
{
    QMutexLocker locker(&m_mutex);
    m_cancelled = false;
}

// Writes the number of records in 4 bytes, then for each its priority in 8, its length in 4 and
// its text. A single text of 300 bytes makes a file of 316. The queue keeps its entries.
bool C_KVDataPriorityQueue::SaveToFile()
{
    QMutexLocker locker(&m_mutex);
    QByteArray records;
    int saved = 0;
    for (int i = 0; i < count(); ++i) {
        const s_Entry& entry = m_entries[i];
        const QByteArray bytes = Text(entry);
        // Only records held as themselves can be mail.
        if (entry.record && entry.record->GetType() == KVTYPE_MAIL
            && MailerKind(QString::fromUtf8(bytes)) == kUnsavedMailer)
            continue;
        // The reader refuses what is longer, and would refuse the whole file with it.
        if (bytes.size() > kMaxTextLength) {
            // A coded entry is rebuilt only to name its ID in the report; the smart pointer frees
            // that record, while one held by the entry stays with it.
            const std::unique_ptr<I_KVDataInfo> again(
                entry.record ? nullptr : KVRebuildDataInfo(QString::fromUtf8(bytes)));
            const I_KVDataInfo* record = entry.record ? entry.record : again.get();
            ReportError(QStringLiteral("C_KVDataPriorityQueue::SaveToFile() > record too long, left out: ")
                + (record ? record->GetID() : QString()));
            continue;
        }
        records += Le(entry.priority, 8) + Le(static_cast<uint32_t>(bytes.size()), 4) + bytes;
        ++saved;
    }

    // The number goes in front last, since it counts the records really written and not those left
    // out.
    if (!C_KVDurableFile::Replace(m_name, Le(static_cast<uint32_t>(saved), 4) + records)) {
        ReportError(QStringLiteral("C_KVDataPriorityQueue::SaveToFile() > cannot write ") + m_name);
        return false;
    }
    return true;
}

// Fills the heap from the file with the priorities as saved; the source is not asked again.
// Entries are gathered aside first, so damage anywhere in the file leaves the queue as it was.
// Without a file it returns false and changes nothing.
bool C_KVDataPriorityQueue::RecoverFromFile()
{
    QMutexLocker locker(&m_mutex);
    QFile file(m_name);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    uint64_t value = 0;
    bool whole = ReadLe(file, 4, value);
    const auto saved = static_cast<int32_t>(value);
    // A number from 2^31 up turns negative in the cast and is refused, as is one above the
    // capacity, for which there would be no slots.
    whole = whole && saved >= 0 && saved <= m_capacity;
    std::vector<s_Entry> entries;
    int skipped = 0;
    for (int i = 0; whole && i < saved; ++i) {
        uint64_t priority = 0, length = 0;
        // The length is checked before the read, so a damaged one cannot ask for a huge buffer.
        whole = ReadLe(file, 8, priority) && ReadLe(file, 4, length) && length <= uint64_t(kMaxTextLength);
        if (!whole)
            break;
        const QByteArray bytes = file.read(static_cast<qint64>(length));
        whole = bytes.size() == static_cast<int>(length);
        if (!whole)
            break;
        const std::unique_ptr<I_KVDataInfo> record(KVRebuildDataInfo(QString::fromUtf8(bytes)));
        s_Entry entry;
        // A record the factory cannot rebuild is framed like any other: only it is lost.
        if (!record || !Hold(record.get(), priority, entry)) {
            ++skipped;
            continue;
        }
        entries.push_back(std::move(entry));
    }
    file.close();
    // Removed whether it was whole or not, so the same records are not read a second time. From
    // here on they exist only in memory until the next save.
    C_KVDurableFile::Remove(m_name);

    if (!whole) {
        // These entries never reached the queue, so nothing else would free the records they hold.
        for (const s_Entry& entry : entries)
            delete entry.record;
        ReportError(QStringLiteral("C_KVDataPriorityQueue::RecoverFromFile() > bad file ") + m_name);
        return false;
    }
    // No bounds check is needed: there are at most as many entries as the file's number says, and
    // that is within the capacity.
    for (size_t i = 0; i < entries.size(); ++i) {
        SharePath(entries[i]);
        m_entries[i] = std::move(entries[i]);
    }
    SetCount(static_cast<int>(entries.size()));
    m_empty = entries.empty();
    if (skipped > 0) {
        // The heap is rebuilt from the last entry that has a child up to the top, so that the
        // subtrees are in order before their parent: with 5 entries, index 1 and then 0.
        ReportError(QStringLiteral("C_KVDataPriorityQueue::RecoverFromFile() > ") + QString::number(skipped)
            + QStringLiteral(" records could not be rebuilt from ") + m_name);
        // The saved order was a heap with those records in it.
        for (int i = count() / 2 - 1; i >= 0; --i)
            Heapify(i);
    }
    return true;
}
