/*
 * Produces the encrypted form of a local file piece by piece, as a header followed by enciphered
 * chunks, so that it can be sent without a complete encrypted copy being required. The calls go
 * Open, SetKey, Prepare when the digest is needed beforehand, then Read until it returns 0.
 * Prepare runs through the whole file once for the digest and tries to keep the encrypted bytes in
 * a spool; Read then takes them from the spool, or enciphers the file again. m_made counts the
 * bytes handed on in the current pass, and m_chunkAt and m_chunkLength mark what is left of the
 * current chunk.
 */
#include "vault/C_KVRemoteUploadStream.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVFileUtils.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {
constexpr const char* kWhere = "C_KVToolCrypt::cryptFile";

// The last report of any stream, in milliseconds of the monotonic clock: the limit holds for the
// process, as the transport's own does, or a run of small files would send a report at the start of
// each one on top of its final report.
std::atomic<qint64> g_lastReportMs { std::numeric_limits<qint64>::min() / 2 };

// The steady clock does not jump when the system time is set, so the interval between reports
// holds.
qint64 MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// The chunk has 8 bytes beyond kChunkSize, room for the zeros Fill adds to complete a block.
C_KVRemoteUploadStream::C_KVRemoteUploadStream(
    QString source, e_KVCrypto mode, QString spool, std::function<bool()> cancelled)
    : m_source(std::move(source))
    , m_mode(mode)
    , m_spoolFolder(std::move(spool))
    , m_cancelled(std::move(cancelled))
    , m_chunk(kChunkSize + 8)
{
}

C_KVRemoteUploadStream::~C_KVRemoteUploadStream()
{
    // The last chunk may hold plain bytes.
    std::fill(m_chunk.begin(), m_chunk.end(), 0);
}

// Must come before SetKey, whose Rewind writes the plain length found here into the header.
bool C_KVRemoteUploadStream::Open()
{
    if (m_mode != KV3DES2 && m_mode != KV3DESCBC) {
        KVCipherError("C_KVToolCrypt::cryptFile >> bad crypto version");
        return false;
    }
    if (!KVCipherSourceReadable(m_source, kWhere))
        return false;
    m_file.reset(std::fopen(QFile::encodeName(m_source).constData(), "rb"));
    if (!m_file)
        return false;
    unsigned long long size = 0;
    GetFileSize(m_source, size);
    m_plainLength = size;
    // Must equal what Restart and Fill produce, the header plus the plain bytes rounded up to a
    // multiple of 8, since the loops of Prepare and Read run until m_made reaches it.
    m_length = static_cast<qint64>(C_KVToolCrypt::GetCryptedSize(m_plainLength, m_mode));
    return true;
}

bool C_KVRemoteUploadStream::SetKey(const unsigned char* key)
{
    // Only the key schedules stay, for posts made again; the key itself is wiped at once.
    unsigned char copy[16];
    std::memcpy(copy, key, sizeof(copy));
    m_cipher.reset(new DesContext);
    const bool allocated = CipherAlloc(m_cipher.get(), copy, m_mode) == 0;
    std::memset(copy, 0, sizeof(copy));
    // Dropping the cipher makes a later Restart refuse instead of using half-made key schedules.
    if (!allocated) {
        m_cipher.reset();
        return false;
    }
    return Rewind();
}

bool C_KVRemoteUploadStream::Prepare()
{
    // Fails when no key was set. It also returns to the header, so the digest covers the stream
    // from its first byte.
    if (!Restart())
        return false;
    m_twoPasses = true;
    if (!m_spoolFolder.isEmpty())
        m_spool = OpenSpool();
    // Without an unnamed file the second pass enciphers again and must come to the same digest.
    bool made = true;
    while (made && m_made < m_length) {
        made = m_chunkAt < m_chunkLength || Fill();
        if (!made)
            break;
        const size_t step = m_chunkLength - m_chunkAt;
        // A short write, on a full disk for example, gives up the spool but not the pass: the
        // digest is still completed and the file is enciphered again when sent.
        if (m_spool
            && m_spool->write(reinterpret_cast<const char*>(m_chunk.data() + m_chunkAt), static_cast<qint64>(step))
                != static_cast<qint64>(step))
            m_spool.reset();
        m_chunkAt = m_chunkLength;
        m_made += static_cast<qint64>(step);
        Report();
    }
    if (!made) {
        m_failed = true;
        return false;
    }
    m_sha.Stop();
    // Kept apart from m_digest, which Restart clears, so that Read can compare the two passes.
    m_prepared = m_sha.GetHexResult();
    // The spool makes the source unnecessary; without a spool, Restart opens it again by its path.
    m_file.reset();
    m_sending = true;
    return Rewind();
}

void C_KVRemoteUploadStream::SetProgress(std::function<void(quint64, quint64)> report)
{
    m_report = std::move(report);
}

void C_KVRemoteUploadStream::Report()
{
    if (!m_report)
        return;
    const quint64 length = static_cast<quint64>(m_length);
    // With two passes the scale is doubled and the second starts halfway: for a length of 1000,
    // 250 bytes into the sending gives 1250 of 2000.
    const quint64 total = m_twoPasses ? 2 * length : length;
    const quint64 done = static_cast<quint64>(m_made) + (m_sending ? length : 0);
    const qint64 now = MonotonicMs();
    if (done < total) {
        // The starting value is half the smallest qint64: far enough back to let the first report
        // through, yet the subtraction below does not overflow.
        qint64 previous = g_lastReportMs.load();
        // Of two streams seeing the second come round, one reports.
        if (now - previous < kReportEveryMs || !g_lastReportMs.compare_exchange_strong(previous, now))
            return;
    } else {
        g_lastReportMs.store(now);
    }
    m_report(done, total);
}

std::unique_ptr<QIODevice> C_KVRemoteUploadStream::OpenSpool() const
{
    if (m_length <= kMemorySpool) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->buffer().reserve(static_cast<int>(m_length));
        if (buffer->open(QIODevice::ReadWrite))
            return buffer;
        return nullptr;
    }
    // O_TMPFILE makes a file without a directory entry, which vanishes once closed, even if the
    // process dies. Where the file system does not support it the open fails, and the caller goes
    // on without a spool.
    const int fd = ::open(QFile::encodeName(m_spoolFolder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to QFile only if this open succeeds; otherwise it has
    // to be closed here.
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Returns to the first byte for another sending. With a spool only the position and the count
// change; without one the file is enciphered from the start.
bool C_KVRemoteUploadStream::Rewind()
{
    m_failed = false;
    if (!m_spool)
        return Restart();
    m_made = 0;
    return m_spool->seek(0);
}

bool C_KVRemoteUploadStream::Restart()
{
    if (!m_cipher)
        return false;
    if (!m_file)
        m_file.reset(std::fopen(QFile::encodeName(m_source).constData(), "rb"));
    if (!m_file)
        return false;
    if (std::fseek(m_file.get(), 0, SEEK_SET) != 0)
        return false;
    // Chaining makes each block depend on the one before, so the IV must be set anew; otherwise a
    // second pass would give other bytes and another digest.
    if (m_mode == KV3DESCBC) {
        unsigned char iv[8];
        GetFileCipherIV(iv);
        CipherSetIV(m_cipher.get(), iv, true);
    }
    m_slowDown.reset(new C_KVSlowDown(1, 40));
    m_failed = false;
    m_digest.clear();
    m_plainRead = 0;
    m_made = 0;
    // The header first: identity (application 6, version = mode), then the plain length.
    const C_IDDravonix id(6, static_cast<unsigned char>(m_mode));
    for (int i = 0; i < 4; ++i)
        m_chunk[i] = id.GetBuffer()[i];
    // Lowest byte first: a length of 258 is written as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        m_chunk[4 + i] = static_cast<unsigned char>(m_plainLength >> (8 * i));
    // The header is set up as the first chunk, so Read and Prepare hand it on like any other; it
    // is digested but not enciphered.
    m_chunkLength = C_KVToolCrypt::kHeaderSize;
    m_chunkAt = 0;
    m_sha.Start();
    m_sha.ComputeInputBuffer(m_chunk.data(), static_cast<uint32_t>(m_chunkLength));
    return true;
}

// Overwrites the chunk, so it may be called only once the current one is used up.
bool C_KVRemoteUploadStream::Fill()
{
    ++*m_slowDown;
    if (m_cancelled && m_cancelled())
        return false;
    // Exactly the length the header gives: a file that shrank meanwhile is a failed read, the bytes
    // a growing file gained wait for the next upload.
    const size_t wanted = static_cast<size_t>(std::min<quint64>(kChunkSize, m_plainLength - m_plainRead));
    const size_t read = std::fread(m_chunk.data(), 1, wanted, m_file.get());
    if (read != wanted) {
        KVCipherError(QString(kWhere) + " >> error while reading input file");
        return false;
    }
    m_plainRead += read;
    size_t padded = read;
    // The cipher works on blocks of 8 bytes: 13 bytes read get 3 zeros and make 2 blocks. The
    // plain length in the header tells the padding from the content.
    while (padded % 8 != 0)
        m_chunk[padded++] = 0;
    CipherEncrypt(m_cipher.get(), m_chunk.data(), m_chunk.data(), static_cast<int>(padded / 8));
    if (!m_sha.ComputeInputBuffer(m_chunk.data(), static_cast<uint32_t>(padded)))
        return false;
    m_chunkLength = padded;
    m_chunkAt = 0;
    return true;
}

qint64 C_KVRemoteUploadStream::ReadSpool(char* into, qint64 max)
{
    // At the end wanted is 0, and the 0 returned marks the end of the stream.
    const qint64 wanted = std::min(max, m_length - m_made);
    if (m_spool->read(into, wanted) != wanted) {
        m_failed = true;
        return -1;
    }
    m_made += wanted;
    Report();
    return wanted;
}

qint64 C_KVRemoteUploadStream::Read(char* into, qint64 max)
{
    if (m_failed)
        return -1;
    if (m_spool)
        return ReadSpool(into, max);
    if (!m_file)
        return -1;
    qint64 moved = 0;
    while (moved < max && m_made < m_length) {
        // A failure drops what this call had already copied: the caller gets -1, not a short
        // count.
        if (m_chunkAt == m_chunkLength && !Fill()) {
            m_failed = true;
            return -1;
        }
        const size_t step = std::min<size_t>(m_chunkLength - m_chunkAt, static_cast<size_t>(max - moved));
        std::memcpy(into + moved, m_chunk.data() + m_chunkAt, step);
        m_chunkAt += step;
        moved += static_cast<qint64>(step);
        m_made += static_cast<qint64>(step);
    }
    // The empty digest makes this run once per pass, even if Read is called again at the end. The
    // comparison applies only after Prepare; m_prepared is empty otherwise.
    if (m_made == m_length && m_digest.isEmpty()) {
        m_sha.Stop();
        m_digest = m_sha.GetHexResult();
        // The file changed since the first pass: what went out is not what its digest says.
        if (!m_prepared.isEmpty() && m_digest != m_prepared) {
            KVCipherError(QString(kWhere) + " >> input file changed while sent");
            m_failed = true;
            return -1;
        }
    }
    Report();
    return moved;
}
