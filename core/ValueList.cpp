/*
 * Keeps string pairs in the order they were added and turns them into key=value lines and back.
 * m_keys and m_values share positions, and m_index maps a key to its position, so the three change
 * together. Loading reads the bytes, decrypts or decodes them, cuts them into lines and pairs and
 * merges these into the list; saving builds the whole text, encrypts it if asked and hands it to a
 * durable file. The mutex is not recursive, so code already holding it uses ValueLocked and
 * BuildText, which take no lock.
 */
#include "core/ValueList.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/KVCryptBuffer.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

namespace {

// Load and Save pause between tries but not after the last, so a file that cannot be opened costs
// two pauses, 200 ms, with the mutex held.
constexpr int kOpenAttempts = 3;
constexpr unsigned long kOpenRetryMs = 100;

// Split on the line feed, with the same fields, in one pass: a whole file has many lines, and cutting
// the rest of the text after each one would make loading quadratic.
QStringList SplitLines(const QString& text)
{
    // "a=1\nb=x\n\ny\n" gives three lines: "a=1", "b=x\ny" with one line feed kept inside, and an
    // empty last one.
    const QChar sep = QLatin1Char('\n');
    QStringList lines;
    QString line;
    const int size = text.size();
    int start = 0;
    for (int i = text.indexOf(sep); i >= 0; i = text.indexOf(sep, start)) {
        line += text.midRef(start, i - start);
        // A doubled line feed is data: one is kept, both are passed over, and the same line goes
        // on.
        if (i + 1 < size && text.at(i + 1) == sep) {
            line += sep;
            start = i + 2;
            continue;
        }
        StrEmptyNullField(line);
        lines.append(line);
        line.clear();
        start = i + 1;
    }
    line += text.midRef(start);
    StrEmptyNullField(line);
    lines.append(line);
    return lines;
}

void AppendEscaped(QString& text, const QString& part)
{
    // Doubles the two separators so that they survive inside a key or value: "x=y" is written as
    // "x==y".
    for (const QChar c : part) {
        text.append(c);
        if (c == QLatin1Char('=') || c == QLatin1Char('\n'))
            text.append(c);
    }
}

void ReportWriteError(const QString& fileName, const QString& reason)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("ValueList::Save() > ") + fileName
            + QStringLiteral(" cannot be written: ") + reason,
        KVREPORT_ERROR, 2048);
}

} // namespace

ValueList::ValueList(const QString& fileName)
    : m_fileName(fileName)
{
}

ValueList::~ValueList() = default;

void ValueList::SetFileName(const QString& fileName)
{
    QMutexLocker locker(&m_mutex);
    m_fileName = fileName;
}

QString ValueList::GetFileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_fileName;
}

// The caller must hold the mutex. A missing key is added at the end with an empty value.
QString& ValueList::ValueLocked(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd())
        return *m_values[static_cast<size_t>(found.value())];
    // The size before the append is the position the key is about to take.
    m_index.insert(key, m_keys.size());
    m_keys.append(key);
    m_values.push_back(std::make_unique<QString>());
    return *m_values.back();
}

QString& ValueList::operator[](const QString& key)
{
    // The lock covers the lookup only; what the caller does through the returned reference runs
    // outside it.
    QMutexLocker locker(&m_mutex);
    return ValueLocked(key);
}

bool ValueList::Exists(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_index.contains(key);
}

void ValueList::Delete(const QString& key)
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    const int position = found.value();
    m_index.erase(found);
    m_keys.removeAt(position);
    m_values.erase(m_values.begin() + position);
    // Everything behind the gap moved down by one: with a, b, c and b deleted, c goes from
    // position 2 to 1. Without this the index would lead to the wrong value.
    for (int i = position; i < m_keys.size(); ++i)
        m_index[m_keys.at(i)] = i;
}

QStringList ValueList::GetKeys() const
{
    QMutexLocker locker(&m_mutex);
    return m_keys;
}

void ValueList::Clear()
{
    QMutexLocker locker(&m_mutex);
    m_keys.clear();
    m_values.clear();
    m_index.clear();
}

bool ValueList::Load(bool crypted, bool latin1)
{
    QByteArray bytes;
    {
        // This lock ends with the reading. Decrypting and cutting run without it, and a second
        // lock covers the merge.
        QMutexLocker locker(&m_mutex);
        QFile file(m_fileName);
        if (!file.exists())
            return false;
        bool opened = false;
        for (int attempt = 1; attempt <= kOpenAttempts && !opened; ++attempt) {
            opened = file.open(QIODevice::ReadOnly);
            if (!opened && attempt < kOpenAttempts)
                QThread::msleep(kOpenRetryMs);
        }
        if (!opened)
            return false;
        bytes = file.readAll();
        // readAll cannot report a failure itself; without this test a partly read file would be
        // merged as if it were whole.
        const bool readFailed = file.error() != QFileDevice::NoError;
        file.close();
        if (readFailed)
            return false;
    }

    QString text;
    if (crypted) {
        text = DeCryptString(
            reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<uint32_t>(bytes.size()));
        if (text.isEmpty())
            return false;
    } else {
        // Plain text ends at its first zero byte; whatever follows is dropped before decoding.
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        if (latin1) {
            text = QString::fromLatin1(bytes);
        } else {
            // One byte-order mark, as an editor may write; a key's own U+FEFF is never behind it.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            text = KVFromUtf8(bytes);
        }
    }

    const QStringList lines = SplitLines(text);
    QMutexLocker locker(&m_mutex);
    for (QString line : lines) {
        SupprEndL(line);
        // A line that does not split into exactly two parts is passed over. When a key comes
        // twice, the later value wins but the key keeps its first position.
        const QStringList parts = Split(line, QLatin1Char('='));
        if (parts.size() == 2)
            ValueLocked(parts.at(0)) = parts.at(1);
    }
    return true;
}

QString ValueList::BuildText() const
{
    QString text;
    // A first key that begins with U+FEFF would open the file with what loaders take for a
    // byte-order mark and drop: an empty line, which every loader skips, goes before it.
    if (!m_keys.isEmpty() && m_keys.first().startsWith(QChar(0xFEFF)))
        text.append(QLatin1Char('\n'));
    for (int i = 0; i < m_keys.size(); ++i) {
        AppendEscaped(text, m_keys.at(i));
        text.append(QLatin1Char('='));
        AppendEscaped(text, *m_values[static_cast<size_t>(i)]);
        text.append(QLatin1Char('\n'));
    }
    return text;
}

bool ValueList::Save(bool crypted, int version, bool synced)
{
    // Held until the file is committed, so the text matches one state of the list and two saves of
    // it cannot overlap.
    QMutexLocker locker(&m_mutex);
    const QString folder = QFileInfo(m_fileName).absolutePath();
    ForcePrivateDirectory(folder);

    const QString text = BuildText();
    QByteArray payload;
    if (!crypted) {
        payload = text.toUtf8();
    } else if (!text.isEmpty()) {
        unsigned char* buffer = nullptr;
        uint32_t length = 0;
        // Encryption comes before the file is opened, so a failure here returns without having
        // touched it.
        CryptString(text, &buffer, &length, version);
        if (!buffer) {
            ReportWriteError(m_fileName, QStringLiteral("encryption failed"));
            return false;
        }
        payload = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(length));
        // The payload has its own copy by now; the buffer from CryptString is ours to free.
        delete[] buffer;
    }
    // An empty list encrypts to nothing: the file is left empty, and loading it reports false.

    // State files may hold account data: owner only, whatever mode an older copy had.
    C_KVDurableFile file(m_fileName, 0600);
    file.SetSynced(synced);
    bool opened = false;
    for (int attempt = 1; attempt <= kOpenAttempts && !opened; ++attempt) {
        opened = file.Open();
        if (!opened && attempt < kOpenAttempts)
            QThread::msleep(kOpenRetryMs);
    }
    if (!opened) {
        KVReport(QStringLiteral("ValueList ") + m_fileName + QStringLiteral(" cannot open for writing"),
            KVREPORT_PRIMARY, 1);
        return false;
    }
    // A failed write skips the commit, so incomplete content is never put in place.
    if (!file.Write(payload) || !file.Commit()) {
        ReportWriteError(m_fileName, file.ErrorString());
        return false;
    }
    return true;
}
