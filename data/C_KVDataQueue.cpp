/*
 * Stores records in a ring, each as a 4-byte length followed by its coded text; memory and data
 * file share this layout. Enqueue codes a record, waits for room and policy, and writes at
 * m_write; a take goes through TakeLocked, which reads at m_read, moves that offset and rebuilds
 * the record. One mutex guards the offsets and the total size, and m_empty is kept in step with a
 * count of zero. A persistent disk queue leaves its offsets in an .idx file when destroyed, and
 * Init tries that file before it creates a fresh data file.
 */
#include "data/C_KVDataQueue.h"

#include "data/C_KVQueueTake.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "data/KVHuffman.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVFileIO.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int C_KVDataQueue::m_id = 0;
QMutex C_KVDataQueue::m_idMutex;

namespace {
// Four 32-bit fields and one 64-bit total: 4 * 4 + 8 = 24 bytes. WriteRecoveryFile and
// RecoverDataFile must agree on this layout.
constexpr int kRecoverySize = 24;
// TakeLocked runs these tries with the mutex held, so an unreadable record can hold up other users
// of the queue for about 6 * 100 ms.
constexpr int kReadTries = 6;
constexpr int kReadRetryMs = 100;
// RestartEmpty may spend 100 * 200 ms, about 20 seconds, before it gives up on a new data file.
constexpr int kCreateTries = 100;
constexpr int kCreateRetryMs = 200;
// Stands where a length would and sends the reader back to offset 0; a real length is not
// negative, so the two cannot be confused.
constexpr int32_t kWrapMarker = -1;

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// Lowest byte first whatever the machine's own order, so that Get32 reads the same value back:
// 4096 becomes the bytes 0, 16, 0, 0.
void Put32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put64(unsigned char* p, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const unsigned char* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

QByteArray Path(const QString& name)
{
    return QFile::encodeName(name);
}

// a * b, held at the largest value instead of wrapping.
uint64_t SaturatedProduct(uint64_t a, uint64_t b)
{
    // The quotient is tested because the product itself would already have wrapped; the test of a
    // also keeps the division from a zero divisor.
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

I_KVDataInfo* Rebuild(const QByteArray& coded)
{
    // A record text has many distinct bytes, so each costs at least a bit: a longer length field
    // belongs to a damaged stream and would only make a huge allocation.
    if (coded.size() < 4)
        return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(coded.constData());
    // 100 coded bytes admit a stated length of up to 800. The mask leaves the top two bits of the
    // field out of the comparison.
    if ((Get32(p) & 0x3FFFFFFF) > 8ULL * static_cast<unsigned long long>(coded.size()))
        return nullptr;
    unsigned char* decoded = nullptr;
    int decodedLength = 0;
    if (!Huf_Decode(reinterpret_cast<const unsigned char*>(coded.constData()), coded.size(), &decoded, &decodedLength))
        return nullptr;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(decoded), decodedLength);
    delete[] decoded;
    return KVRebuildDataInfo(text);
}
} // namespace

C_KVDataQueue::C_KVDataQueue(const QString& name, int capacity, int flags)
    : m_read(0)
    , m_write(0)
    , m_count(0)
    , m_capacity(kMinCapacity)
    , m_flags(0)
    , m_countLimit(-1)
    , m_sizeLimit(-1)
    , m_backlogLimit(-1)
    , m_totalSize(0)
    , m_cancelled(false)
    , m_empty(true)
{
    Init(name, capacity, flags);
}

C_KVDataQueue::C_KVDataQueue(int capacity, int flags)
    : C_KVDataQueue(QString(), capacity, flags)
{
}

// Waiting threads are told to stop first, and the lock is kept until the recovery file is written,
// so no enqueue or take can move an offset in between.
C_KVDataQueue::~C_KVDataQueue()
{
    QMutexLocker locker(&m_mutex);
    m_cancelled = true;
    m_notFull.wakeAll();
    m_notEmpty.wakeAll();
    if (Persistent())
        WriteRecoveryFile();
}

// Offsets, count and total are zeroed before the storage is chosen, because RecoverDataFile may
// then set them from the saved values. Records held in memory go with the old buffer.
void C_KVDataQueue::Init(const QString& name, int capacity, int flags)
{
    QMutexLocker locker(&m_mutex);
    m_read = 0;
    m_write = 0;
    SetCount(0);
    m_totalSize = 0;
    m_countLimit = m_sizeLimit = m_backlogLimit = -1;
    // With no take measured yet the sizes sum to 0, so the backlog policy allows no bytes beyond
    // the first queued record until one has been taken.
    for (int i = 0; i < kHistory; ++i) {
        m_lastSizes[i] = 0;
        m_lastIntervals[i] = 1;
    }
    m_capacity = capacity > kMaxCapacity ? kMaxCapacity : capacity < kMinCapacity ? kMinCapacity : capacity;
    // Only the storage and blocking bits are kept; a policy comes on through SetPolicy, which
    // stores its limit too. Flags of 19 (1 + 2 + 16) end up as 3.
    m_flags = static_cast<uint8_t>(flags & 0x0F);
    m_empty = true;
    m_buffer.reset();

    if (!OnDisk()) {
        m_buffer.reset(new unsigned char[static_cast<size_t>(m_capacity)]());
        m_name.clear();
    } else {
        m_name = name;
        if (m_name.isEmpty()) {
            // The counter is shared by all queues of the process while m_mutex belongs to one
            // object, so it needs a mutex of its own to give each unnamed queue a different
            // number.
            QMutexLocker idLocker(&m_idMutex);
            m_name = tmppath() + QStringLiteral("data_") + QString::number(m_id++);
        }
        const QString recovery = m_name + QStringLiteral(".idx");
        // A recovered file keeps its own capacity. When recovery is refused, m_capacity still
        // holds the requested size, since RecoverDataFile assigns members only after its checks,
        // and the fresh file gets that size.
        if (!Persistent() || !FileExists(recovery) || !RecoverDataFile(recovery))
            CreateDataFile();
    }
    m_takeTimer.start();
    m_cancelled = false;
}

bool C_KVDataQueue::CreateDataFile()
{
    // A fresh buffer of zeros, written beside the old file and put in its place once whole.
    const QString folder = ExtractPath(m_name);
    if (!folder.isEmpty() && !DirExists(folder))
        ForcePrivateDirectory(folder);
    C_KVDurableFile file(m_name, 0600);
    file.SetReplaceReadOnly(true);
    bool done = file.Open();
    if (done) {
        std::unique_ptr<char[]> zeros(new char[65536]());
        // The last piece is cut to fit: a capacity of 100000 is written as 65536 and then 34464
        // bytes. The file size must equal the capacity, or RecoverDataFile turns it down.
        for (off_t offset = 0; done && offset < m_capacity; offset += 65536)
            done = file.Write(zeros.get(), std::min<off_t>(65536, m_capacity - offset));
    }
    if (!done || !file.Commit()) {
        // An empty name marks a disk queue without a data file; WriteDisk, ReadDisk and Dump treat
        // it like a failed open.
        m_name.clear();
        return false;
    }
    m_empty = true;
    return true;
}

bool C_KVDataQueue::RecoverDataFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kRecoverySize);
    file.close();
    // Read once: a run that ends without an orderly stop must not find these offsets again.
    C_KVDurableFile::Remove(path);
    if (bytes.size() != kRecoverySize)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int capacity = static_cast<int32_t>(Get32(p));
    const int count = static_cast<int32_t>(Get32(p + 4));
    const int read = static_cast<int32_t>(Get32(p + 8));
    const int write = static_cast<int32_t>(Get32(p + 12));
    const uint64_t total = Get64(p + 16);
    unsigned long long dataSize = 0;
    // Every record takes its 4-byte length field at least: a larger count belongs to a damaged file
    // and would only send readers round the ring for ages.
    if (capacity < kMinCapacity || capacity > kMaxCapacity || read < 0 || read > capacity || write < 0
        || write > capacity || count < 0 || count > capacity / 4 || !GetFileSize(m_name, dataSize)
        || dataSize != static_cast<unsigned long long>(capacity))
        return false;
    m_capacity = capacity;
    SetCount(count);
    // An offset at the very end means the start of the ring, and is held as 0 so that m_read and
    // m_write can be compared directly.
    m_read = read == capacity ? 0 : read;
    m_write = write == capacity ? 0 : write;
    m_totalSize = count == 0 ? 0 : total;
    m_empty = count == 0;
    return true;
}

void C_KVDataQueue::WriteRecoveryFile()
{
    if (m_name.isEmpty())
        return;
    // The records must be on disk before the offsets that point at them.
    const int fd = ::open(Path(m_name).constData(), O_RDWR | O_CLOEXEC);
    bool done = C_KVDurableFile::SyncData(fd);
    if (fd >= 0)
        ::close(fd);

    unsigned char bytes[kRecoverySize];
    Put32(bytes, static_cast<uint32_t>(m_capacity));
    Put32(bytes + 4, static_cast<uint32_t>(count()));
    Put32(bytes + 8, static_cast<uint32_t>(m_read));
    Put32(bytes + 12, static_cast<uint32_t>(m_write));
    Put64(bytes + 16, m_totalSize);
    // The offsets are saved only when the data sync succeeded, so they do not point at records
    // that may not have reached the disk.
    done = done
        && C_KVDurableFile::Replace(
            m_name + QStringLiteral(".idx"), QByteArray(reinterpret_cast<const char*>(bytes), kRecoverySize));
    if (!done)
        ReportError(QStringLiteral("C_KVDataQueue::~C_KVDataQueue() > cannot save ") + m_name + QStringLiteral(".idx"));
}

// Equal offsets mean full or empty, and the count tells which. A record is never split: it goes
// whole into the tail or to offset 0. With capacity 4096, m_write 4000 and 200 coded bytes, n is
// 204; the tail of 96 is too short, so m_read must be at least 204.
bool C_KVDataQueue::CheckSpaceToEnqueue(int codedLength) const
{
    const int n = codedLength + 4;
    if (count() > 0 && m_write == m_read)
        return false;
    if (m_write < m_read)
        return m_read - m_write > n;
    return m_capacity - m_write >= n || m_read >= n;
}

// The size and backlog limits are not applied to an empty queue; otherwise a record larger than
// the limit could never pass and its producer would wait for nothing.
bool C_KVDataQueue::CheckForPolicy(uint64_t size) const
{
    const int queued = count();
    if ((m_flags & KVQUEUE_POLICY_COUNT) && queued >= m_countLimit)
        return false;
    if (queued > 0 && (m_flags & (KVQUEUE_POLICY_SIZE | KVQUEUE_POLICY_BACKLOG))) {
        // A sum that wraps counts as the largest value, so it fails the limit instead of slipping
        // under it.
        const uint64_t wanted = m_totalSize + size < m_totalSize ? UINT64_MAX : m_totalSize + size;
        if ((m_flags & KVQUEUE_POLICY_SIZE) && (m_sizeLimit < 0 || wanted > static_cast<uint64_t>(m_sizeLimit)))
            return false;
        if (m_flags & KVQUEUE_POLICY_BACKLOG) {
            uint64_t sizes = 0, intervals = 0;
            for (int i = 0; i < kHistory; ++i) {
                sizes += m_lastSizes[i];
                intervals += m_lastIntervals[i];
            }
            // Size taken per millisecond over the recent takes; the + 1 rules out a zero divisor.
            // Sizes of 10000000 over 4999 ms give 2000, and a limit of 60 then allows 2000 * 1000
            // * 60 = 120000000, so the limit is in seconds of work at the recent pace. A pace
            // below 1 per millisecond rounds down to 0.
            const uint64_t rate = sizes / (intervals + 1);
            const uint64_t allowance = m_backlogLimit < 0
                ? 0
                : SaturatedProduct(SaturatedProduct(rate, 1000), static_cast<uint64_t>(m_backlogLimit));
            if (wanted > allowance)
                return false;
        }
    }
    return true;
}

// Does not check for room: the caller must have had a yes from CheckSpaceToEnqueue under the same
// lock, or unread records would be overwritten.
bool C_KVDataQueue::WriteRAM(const unsigned char* coded, int length)
{
    int w = m_write;
    if (m_capacity - w < length + 4) {
        // A tail of fewer than 4 bytes cannot hold the marker. ReadRecord skips such a tail by the
        // same test, so the two must change together.
        if (m_capacity - w > 3) {
            Put32(m_buffer.get() + w, static_cast<uint32_t>(kWrapMarker));
            std::memset(m_buffer.get() + w + 4, 0, static_cast<size_t>(m_capacity - w - 4));
        }
        w = 0;
    }
    Put32(m_buffer.get() + w, static_cast<uint32_t>(length));
    std::memcpy(m_buffer.get() + w + 4, coded, static_cast<size_t>(length));
    m_write = w + length + 4;
    return true;
}

// m_write moves only once marker, record and close have all succeeded, so a failed write leaves
// the offsets and the count as they were.
bool C_KVDataQueue::WriteDisk(const unsigned char* coded, int length)
{
    const int fd = m_name.isEmpty() ? -1 : ::open(Path(m_name).constData(), O_RDWR | O_CLOEXEC);
    bool done = fd >= 0;
    int w = m_write;
    if (done && m_capacity - w < length + 4) {
        if (m_capacity - w > 3) {
            std::unique_ptr<unsigned char[]> tail(new unsigned char[static_cast<size_t>(m_capacity - w)]());
            Put32(tail.get(), static_cast<uint32_t>(kWrapMarker));
            done = WriteAllAt(fd, tail.get(), static_cast<size_t>(m_capacity - w), w);
        }
        w = 0;
    }
    if (done) {
        std::unique_ptr<unsigned char[]> record(new unsigned char[static_cast<size_t>(length) + 4]);
        Put32(record.get(), static_cast<uint32_t>(length));
        std::memcpy(record.get() + 4, coded, static_cast<size_t>(length));
        done = WriteAllAt(fd, record.get(), static_cast<size_t>(length) + 4, w);
    }
    // Closing can report a write error that surfaced late, so its result counts as part of the
    // write.
    if (fd >= 0 && ::close(fd) != 0)
        done = false;
    if (!done) {
        ReportError(QStringLiteral("C_KVDataQueue::WriteDisk() > BAD WRITE"));
        return false;
    }
    m_write = w + length + 4;
    return true;
}

C_KVDataQueue::e_Read C_KVDataQueue::ReadRecord(const ByteReader& reader, int* offset, QByteArray& coded) const
{
    int at = *offset;
    if (m_capacity - at < 4)
        at = 0;
    unsigned char field[4];
    if (!reader(at, 4, field))
        return e_Read::NoFile;
    int32_t length = static_cast<int32_t>(Get32(field));
    // The marker is followed once. A second one found at offset 0 is a negative length and ends as
    // BadLength, so damaged data cannot keep the reader looping.
    if (length == kWrapMarker) {
        at = 0;
        if (!reader(at, 4, field))
            return e_Read::NoFile;
        length = static_cast<int32_t>(Get32(field));
    }
    // Summed in 64 bits, because a damaged length near the int limit would overflow a 32-bit sum
    // and might pass the test.
    if (length < 0 || static_cast<long long>(at) + 4 + length > m_capacity)
        return e_Read::BadLength;
    coded.resize(length);
    const bool read = reader(at + 4, length, reinterpret_cast<unsigned char*>(coded.data()));
    *offset = at + 4 + length;
    return read ? e_Read::Ok : e_Read::BadBytes;
}

// Copying from memory cannot fail, so the result here is either Ok or BadLength.
C_KVDataQueue::e_Read C_KVDataQueue::ReadRAM(int* offset, QByteArray& coded) const
{
    const unsigned char* buffer = m_buffer.get();
    return ReadRecord(
        [buffer](int at, int length, unsigned char* into) {
            std::memcpy(into, buffer + at, static_cast<size_t>(length));
            return true;
        },
        offset, coded);
}

// The file is opened for each read, so every retry in TakeLocked starts with a new descriptor.
C_KVDataQueue::e_Read C_KVDataQueue::ReadDisk(int* offset, QByteArray& coded) const
{
    const int fd = m_name.isEmpty() ? -1 : ::open(Path(m_name).constData(), O_RDONLY | O_CLOEXEC);
    e_Read result = e_Read::NoFile;
    if (fd >= 0) {
        result = ReadRecord(
            [fd](int at, int length, unsigned char* into) { return ReadAllAt(fd, into, length, at); }, offset, coded);
        ::close(fd);
    }
    if (result != e_Read::Ok)
        ReportError(QStringLiteral("C_KVDataQueue::ReadDisk() > BAD READ"));
    return result;
}

bool C_KVDataQueue::Enqueue(const I_KVDataInfo* record, bool waitForRoom)
{
    if (!record)
        return false;
    // Coding needs nothing of the queue, so it runs before the lock is taken.
    const QByteArray text = record->Serialize().toUtf8();
    // The policies and m_totalSize work with this size, not the coded length. TakeLocked subtracts
    // the size of the rebuilt record, so the total stays right only if the size survives
    // serialization.
    const uint64_t size = record->GetSize();
    unsigned char* coded = nullptr;
    int codedLength = 0;
    if (!Huf_Encode(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), &coded, &codedLength))
        return false;
    const std::unique_ptr<unsigned char[]> codedOwner(coded);

    QMutexLocker locker(&m_mutex);
    if (m_cancelled)
        return false;
    // Refused at once, since no number of takes would make room: a capacity of 4096 holds at most
    // 4092 coded bytes in one record.
    if (codedLength + 4 > m_capacity) {
        ReportError(QStringLiteral("C_KVDataQueue::Enqueue() > record of ") + QString::number(codedLength)
            + QStringLiteral(" bytes larger than the queue"));
        return false;
    }
    // Example: capacity 4096, both offsets at 2000, 3000 coded bytes. Neither the tail of 2096 nor
    // the 2000 bytes in front can take 3004, but after the reset to 0 the tail is 4096 and the
    // record fits.
    const auto full = [&] {
        // An empty queue has room for any record that fits the buffer, wherever its offsets stand.
        if (count() == 0 && !CheckSpaceToEnqueue(codedLength))
            m_read = m_write = 0;
        return !CheckSpaceToEnqueue(codedLength) || !CheckForPolicy(size);
    };
    // Settles the matter for callers that may not wait. The loop below tests again after each
    // wake, since another producer may have used the room or the queue may have been cancelled.
    if (full() && (!waitForRoom || !(m_flags & KVQUEUE_BLOCK_ENQUEUE)))
        return false;
    for (;;) {
        if (m_cancelled)
            return false;
        if (!full())
            break;
        m_notFull.wait(&m_mutex);
    }

    const bool written = OnDisk() ? WriteDisk(coded, codedLength) : WriteRAM(coded, codedLength);
    if (!written)
        return false;
    m_totalSize += size;
    SetCount(count() + 1);
    // Keeps m_write below the capacity. If m_read is 0 as well, the offsets are now equal and the
    // nonzero count marks the ring as full.
    if (m_write == m_capacity)
        m_write = 0;
    m_empty = false;
    locker.unlock();
    m_notEmpty.wakeOne();
    return true;
}

void C_KVDataQueue::RestartEmpty()
{
    if (OnDisk()) {
        const QString name = m_name;
        for (int attempt = 0; attempt < kCreateTries; ++attempt) {
            // CreateDataFile clears the name when it fails, so it is put back for each try. After
            // the last failure it stays empty.
            m_name = name;
            if (CreateDataFile())
                break;
            QThread::msleep(kCreateRetryMs);
        }
    }
    m_read = m_write = 0;
    SetCount(0);
    m_totalSize = 0;
    m_empty = true;
}

// A null result costs one record when its place was known, but the whole content when it was not.
// The caller holds the lock throughout, retries and pauses included.
I_KVDataInfo* C_KVDataQueue::TakeLocked()
{
    const int queued = count();
    int next = m_read;
    QByteArray coded;
    e_Read result = e_Read::Ok;
    if (OnDisk()) {
        for (int attempt = 0; attempt < kReadTries; ++attempt) {
            // Set again for each try, because a read that ends as BadBytes has already moved the
            // offset past the record.
            next = m_read;
            result = ReadDisk(&next, coded);
            if (result == e_Read::Ok)
                break;
            QThread::msleep(kReadRetryMs);
        }
    } else {
        result = ReadRAM(&next, coded);
    }

    if (result == e_Read::NoFile || result == e_Read::BadLength) {
        // Without the record's length the records behind it cannot be found.
        ReportError(QStringLiteral("C_KVDataQueue::Dequeue() > ") + m_name + QStringLiteral(" beyond use, ")
            + QString::number(queued) + QStringLiteral(" records lost"));
        RestartEmpty();
        return nullptr;
    }

    m_read = next == m_capacity ? 0 : next;
    SetCount(queued - 1);
    if (queued - 1 == 0) {
        m_empty = true;
        m_totalSize = 0;
    }
    if (result == e_Read::BadBytes) {
        ReportError(QStringLiteral("C_KVDataQueue::Dequeue() > unreadable record skipped in ") + m_name);
        return nullptr;
    }

    I_KVDataInfo* record = Rebuild(coded);
    if (record) {
        const uint64_t size = record->GetSize();
        // Held at 0, since the total is unsigned and going below zero would wrap to a huge value
        // that the size limits would refuse.
        m_totalSize = size > m_totalSize ? 0 : m_totalSize - size;
        // The history slides by one so that the newest take stands last. Its interval runs from
        // the previous rebuilt record, or from Init, and includes time in which the queue stood
        // empty.
        std::memmove(m_lastSizes, m_lastSizes + 1, sizeof(uint64_t) * (kHistory - 1));
        std::memmove(m_lastIntervals, m_lastIntervals + 1, sizeof(uint64_t) * (kHistory - 1));
        m_lastSizes[kHistory - 1] = size;
        m_lastIntervals[kHistory - 1] = static_cast<uint64_t>(m_takeTimer.restart());
    }
    return record;
}

I_KVDataInfo* C_KVDataQueue::Dequeue()
{
    return C_KVQueueTake::One(*this, (m_flags & KVQUEUE_BLOCK_DEQUEUE) != 0);
}

QList<I_KVDataInfo*> C_KVDataQueue::Dequeue(int n)
{
    return C_KVQueueTake::Some(*this, n);
}

// Walks with an offset of its own, so m_read and the count stay untouched. The lock is held for
// the whole walk, which keeps the buffer and the records in place. Records that cannot be read or
// rebuilt are left out, so the list may be shorter than asked.
QList<I_KVDataInfo*> C_KVDataQueue::Dump(int n)
{
    QList<I_KVDataInfo*> records;
    QMutexLocker locker(&m_mutex);
    const int queued = count();
    const int wanted = n < 0 || n > queued ? queued : n;
    if (wanted == 0)
        return records;

    int fd = -1;
    ByteReader reader;
    if (OnDisk()) {
        fd = m_name.isEmpty() ? -1 : ::open(Path(m_name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ReportError(QStringLiteral("C_KVDataQueue::Dump() > BAD READ"));
            return records;
        }
        reader = [fd](int at, int length, unsigned char* into) { return ReadAllAt(fd, into, length, at); };
    } else {
        const unsigned char* buffer = m_buffer.get();
        reader = [buffer](int at, int length, unsigned char* into) {
            std::memcpy(into, buffer + at, static_cast<size_t>(length));
            return true;
        };
    }
    int offset = m_read;
    QByteArray coded;
    for (int i = 0; i < wanted; ++i) {
        const e_Read result = ReadRecord(reader, &offset, coded);
        if (offset == m_capacity)
            offset = 0;
        if (result != e_Read::Ok) {
            ReportError(QStringLiteral("C_KVDataQueue::Dump() > BAD READ"));
            // After BadBytes the offset already points at the next record; after any other failure
            // that place is unknown and the walk must end.
            if (result != e_Read::BadBytes)
                break;
            continue;
        }
        if (I_KVDataInfo* record = Rebuild(coded))
            records.append(record);
    }
    if (fd >= 0)
        ::close(fd);
    return records;
}

// The old bytes stay in the ring; equal offsets with a count of 0 make the space free again.
void C_KVDataQueue::Empty()
{
    QMutexLocker locker(&m_mutex);
    if (m_empty)
        return;
    // Reading every record to its end leaves the read offset where the next record will be written.
    m_read = m_write;
    SetCount(0);
    m_totalSize = 0;
    m_empty = true;
    locker.unlock();
    m_notFull.wakeOne();
}

// Queued records are kept. The flag makes Enqueue return false until Uncancel or Init clears it.
void C_KVDataQueue::Cancel()
{
    QMutexLocker locker(&m_mutex);
    m_cancelled = true;
    m_notFull.wakeAll();
    m_notEmpty.wakeAll();
}

void C_KVDataQueue::Uncancel()
{
    QMutexLocker locker(&m_mutex);
    m_cancelled = false;
}

// Takes one policy at a time: 48, size and backlog together, is refused. Limit and flag change
// under one lock, so CheckForPolicy sees them as a pair.
bool C_KVDataQueue::SetPolicy(int kind, long long limit)
{
    if (kind != KVQUEUE_POLICY_COUNT && kind != KVQUEUE_POLICY_SIZE && kind != KVQUEUE_POLICY_BACKLOG)
        return false;
    QMutexLocker locker(&m_mutex);
    long long& stored = kind == KVQUEUE_POLICY_COUNT ? m_countLimit
        : kind == KVQUEUE_POLICY_SIZE                ? m_sizeLimit
                                                     : m_backlogLimit;
    stored = limit;
    if (limit == -1)
        m_flags = static_cast<uint8_t>(m_flags & ~kind);
    else
        m_flags = static_cast<uint8_t>(m_flags | kind);
    return true;
}

// -1 stands for a policy that is off as well as for an unknown kind.
long long C_KVDataQueue::GetPolicy(int kind) const
{
    if (kind != KVQUEUE_POLICY_COUNT && kind != KVQUEUE_POLICY_SIZE && kind != KVQUEUE_POLICY_BACKLOG)
        return -1;
    QMutexLocker locker(&m_mutex);
    if (!(m_flags & kind))
        return -1;
    return kind == KVQUEUE_POLICY_COUNT ? m_countLimit : kind == KVQUEUE_POLICY_SIZE ? m_sizeLimit : m_backlogLimit;
}

// Locked because Init and CreateDataFile can change the name while other threads use the queue.
QString C_KVDataQueue::GetName() const
{
    QMutexLocker locker(&m_mutex);
    return m_name;
}
