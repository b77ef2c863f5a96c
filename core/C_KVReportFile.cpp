#include "core/C_KVReportFile.h"

#include "core/C_KVAppCenter.h"
#include "core/KVSecretMask.h"
#include "foundation/C_KVDurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scrambler's constants: whatever reads uploaded logs undoes exactly these. Addend and mask turn
// only 0xFF, which UTF-8 never holds, into zero, so every line can be read back.
constexpr unsigned char kAddend = 0x4D;
constexpr unsigned char kMask = 0x4C;
constexpr int kRotation = 3;
constexpr unsigned char kZeroSubstitute = 0x5C;

// Nothing here may log: a line is being written on behalf of the logger itself.
bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The reverse of the scrambler, used only to mask secrets in a copy of a log. 0xFF, the one byte
// that shares its scrambled form, is no UTF-8.
const unsigned char* UnscrambleTable()
{
    static const auto table = [] {
        std::array<unsigned char, 256> inverse {};
        for (int b = 0; b < 0xFF; ++b)
            inverse[C_KVReportFile::ScrambleByte(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
        return inverse;
    }();
    return table.data();
}

bool ArchiveLogRequested()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre && centre->GetOptions(QStringLiteral("ArchiveLog")) == QLatin1String("YES");
}

} // namespace

C_KVReportFile::C_KVReportFile(const QString& path, e_KVReportType maxLevel, bool noErrors, unsigned long tagMask,
    unsigned long long sizeLimit, bool scramble)
    : m_path(path)
    , m_noErrors(noErrors)
    , m_maxLevel(maxLevel)
    , m_scramble(scramble)
    , m_tagMask(tagMask)
    , m_sizeLimit(sizeLimit)
{
}

bool C_KVReportFile::IsReporting(e_KVReportType level) const
{
    if (m_maxLevel < level)
        return false;
    return !m_noErrors || (level != KVREPORT_ERROR && level != KVREPORT_FULL_ERROR);
}

bool C_KVReportFile::IsTagReporting(unsigned long tag) const
{
    if ((tag & m_tagMask) != 0)
        return true;
    return m_tagMask == 0 && (tag & m_excludedTags) == 0;
}

unsigned char C_KVReportFile::ScrambleByte(unsigned char byte)
{
    unsigned char value = static_cast<unsigned char>(byte + kAddend) ^ kMask;
    // Lines reach the file as zero-terminated byte strings.
    if (value == 0)
        value = kZeroSubstitute;
    return static_cast<unsigned char>((value << kRotation) | (value >> (8 - kRotation)));
}

QByteArray C_KVReportFile::toCrypt(const QString& line)
{
    QByteArray bytes = line.toUtf8();
    for (char& c : bytes)
        c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
    return bytes;
}

void C_KVReportFile::Report(const QString& line)
{
    const QByteArray bytes = m_scramble ? toCrypt(line) : line.toLocal8Bit();
    QMutexLocker locker(&m_lock);
    const QByteArray path = QFile::encodeName(m_path);
    // Logs name the account: owner only.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat info;
    bool measured = false;
    if (fd >= 0) {
        WriteAll(fd, bytes);
        measured = ::fstat(fd, &info) == 0;
        ::close(fd);
    } else {
        measured = ::stat(path.constData(), &info) == 0;
    }
    if (measured && static_cast<unsigned long long>(info.st_size) > m_sizeLimit)
        KeepUnderLimit();
}

void C_KVReportFile::KeepUnderLimit()
{
    if (ArchiveLogRequested() && Archive())
        return;
    CutToNewest();
}

bool C_KVReportFile::Archive()
{
    QString archive;
    for (unsigned n = 0;; ++n) {
        archive = m_path + QString::number(n);
        if (!QFileInfo::exists(archive))
            break;
    }
    // The log goes only once its copy is whole; otherwise the caller cuts it instead.
    if (!QFile::copy(m_path, archive)) {
        QFile::remove(archive);
        return false;
    }
    QFile::remove(m_path);
    return true;
}

void C_KVReportFile::CutToNewest()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const qint64 keep = static_cast<qint64>(m_sizeLimit * 3 / 4);
    if (file.size() > keep && !file.seek(file.size() - keep))
        return;
    // The newest part goes over in pieces: a log of megabytes cut all at once held the whole of it
    // twice, and the allocator kept that room for good. The cut replaces the file in one step: a
    // crash leaves the old log or the cut one, never none.
    C_KVDurableFile newest(m_path, 0600);
    if (!newest.Open())
        return;
    constexpr qint64 kPiece = qint64 { 64 } * 1024;
    QByteArray piece(static_cast<int>(kPiece), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), kPiece);
        // A file that cannot be read back stays as it is and is tried again with the next line.
        if (read < 0)
            return;
        if (read == 0)
            break;
        if (!newest.Write(piece.constData(), read))
            return;
    }
    newest.Commit();
}

QByteArray C_KVReportFile::MaskSecrets(const QByteArray& stored, bool scrambled)
{
    QByteArray plain = stored;
    if (scrambled) {
        const unsigned char* inverse = UnscrambleTable();
        for (char& c : plain)
            c = static_cast<char>(inverse[static_cast<unsigned char>(c)]);
    }
    QByteArray out;
    out.reserve(stored.size());
    qsizetype start = 0;
    while (start < plain.size()) {
        const qsizetype feed = plain.indexOf('\n', static_cast<int>(start));
        const qsizetype end = feed < 0 ? plain.size() : feed + 1;
        const QString line = QString::fromUtf8(plain.constData() + start, static_cast<int>(end - start));
        const QString masked = MaskSecretsInText(line);
        if (masked == line)
            out.append(stored.constData() + start, static_cast<int>(end - start));
        else
            out += scrambled ? toCrypt(masked) : masked.toLocal8Bit();
        start = end;
    }
    return out;
}

void C_KVReportFile::AddSendLog(QFile* bundle)
{
    if (!bundle)
        return;
    const QString header = QStringLiteral("\n\n-------- ") + m_path + QStringLiteral(" --------\n\n");
    QByteArray content;
    {
        // A line written meanwhile is either wholly in the copy or not in it.
        QMutexLocker locker(&m_lock);
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
    }
    bundle->write(m_scramble ? toCrypt(header) : header.toUtf8());
    bundle->write(MaskSecrets(content, m_scramble));
}
