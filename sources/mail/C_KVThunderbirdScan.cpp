#include "sources/mail/C_KVThunderbirdScan.h"

#include "core/ValueList.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "data/StringFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "sources/mail/C_KVMorkParser.h"
#include "sources/mail/C_KVThunderbird.h"

#include <KCodecs>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

const char* const C_KVThunderbirdScan::kNoDate = "1970-01-01 00:00:00";

namespace {

constexpr int kReadBlock = 4096;
constexpr unsigned kDeletedBit = 0x0008;
constexpr unsigned kExpungedBit = 0x0400;
constexpr unsigned kAttachmentBit = 0x10000000;
const QString kStatus = QStringLiteral("X-mozilla-Status: ");
const QString kStatus2 = QStringLiteral("X-mozilla-Status2: ");
const QString kFrom = QStringLiteral("From:");
const QString kDate = QStringLiteral("date:");
const QString kSubject = QStringLiteral("subject:");

void ReportError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// Reads lines of an mbox from any offset in small blocks, so that a header block costs a few
// kilobytes whatever the size of the message behind it.
class C_MboxReader
{
public:
    explicit C_MboxReader(QFile& file)
        : m_file(file)
        , m_size(file.size())
    {
    }

    void Seek(qint64 position)
    {
        m_start = qBound<qint64>(0, position, m_size);
        m_filled = 0;
        m_at = 0;
    }
    qint64 Pos() const { return m_start + m_at; }
    qint64 Size() const { return m_size; }
    bool AtEnd() const { return Pos() >= m_size; }

    // Whether the bytes at position are exactly these; no effect on the line reading.
    bool BytesAre(qint64 position, const char* bytes) const
    {
        const size_t count = std::strlen(bytes);
        char found[8];
        if (position < 0 || count > sizeof found || position + qint64(count) > m_size)
            return false;
        ssize_t read = -1;
        do
            read = ::pread(m_file.handle(), found, count, position);
        while (read < 0 && errno == EINTR);
        return read == ssize_t(count) && std::memcmp(found, bytes, count) == 0;
    }

    // The next line without its line ends; false at the end of the file or on a read error.
    bool ReadLine(QByteArray& line)
    {
        line.resize(0);
        if (AtEnd())
            return false;
        for (;;) {
            if (m_at >= m_filled && !Fill())
                break;
            const char* from = m_block + m_at;
            const char* end = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(m_filled - m_at)));
            if (end) {
                line.append(from, static_cast<int>(end - from));
                m_at = static_cast<int>(end - m_block) + 1;
                break;
            }
            line.append(from, m_filled - m_at);
            m_at = m_filled;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    // One positioned read per block: no seek of its own.
    bool Fill()
    {
        m_start += m_filled;
        m_at = 0;
        m_filled = 0;
        if (m_start >= m_size)
            return false;
        ssize_t read = -1;
        do
            read = ::pread(m_file.handle(), m_block, sizeof m_block, m_start);
        while (read < 0 && errno == EINTR);
        m_filled = read > 0 ? static_cast<int>(read) : 0;
        return read > 0;
    }

    QFile& m_file;
    qint64 m_size;
    qint64 m_start = 0;
    char m_block[kReadBlock];
    int m_filled = 0;
    int m_at = 0;
};

bool StartsWith(const QString& line, const QString& prefix)
{
    return line.startsWith(prefix, Qt::CaseInsensitive);
}

bool ParseHex(const QString& text, unsigned& value)
{
    bool ok = false;
    value = trimSpace(text).toUInt(&ok, 16);
    return ok;
}

// A header value: the text after the prefix, spaces trimmed.
QString Value(const QString& line, int prefixLength)
{
    return trimSpace(line.mid(prefixLength));
}

// The bytes of the first encoded word of a piece between marker and "?=", decoded; false when the
// piece holds no such word.
bool DecodeWord(const QString& piece, const QString& marker, bool base64, QString& decoded)
{
    const int start = piece.indexOf(marker);
    if (start < 0)
        return false;
    const int end = piece.indexOf(QLatin1String("?="), start + marker.size());
    if (end < 0)
        return false;
    const QByteArray word = piece.mid(start + marker.size(), end - start - marker.size()).toLatin1();
    QByteArray bytes = base64 ? KCodecs::base64Decode(word) : KCodecs::quotedPrintableDecode(word);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    decoded = QString::fromLatin1(bytes);
    return true;
}

// The text of a mail date as local time. Turning a local time into a QDateTime asks the C library,
// which looks at the time-zone file each time; only a day with a change of clock can shift a time,
// so the check is made once per day and every other time is written as it stands.
class C_LocalDateText
{
public:
    QString Text(QString& value)
    {
        QDate day;
        QTime time;
        if (!C_KVThunderbird::InetTimeToDateAndTime(value, day, time))
            return QString();
        if (!Regular(day)) {
            const QDateTime local(day, time, Qt::LocalTime);
            return local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
        }
        if (day.year() < 1000 || day.year() > 9999)
            return QDateTime(day, time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // "yyyy-MM-dd hh:mm:ss" of four-digit years, without a locale's formatter.
        char text[20];
        const int fields[] = { day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second() };
        const char separators[] = { '-', '-', ' ', ':', ':', 0 };
        char* at = text;
        for (int i = 0; i < 6; ++i) {
            int value = fields[i];
            const int digits = i == 0 ? 4 : 2;
            for (int d = digits - 1; d >= 0; --d, value /= 10)
                at[d] = static_cast<char>('0' + value % 10);
            at += digits;
            *at++ = separators[i];
        }
        return QString::fromLatin1(text, 19);
    }

private:
    // Whether the day's midnights stand as they are and lie 24 hours apart.
    bool Regular(const QDate& day)
    {
        const qint64 julian = day.toJulianDay();
        const auto known = m_days.constFind(julian);
        if (known != m_days.constEnd())
            return known.value();
        if (m_days.size() >= kDays)
            m_days.clear();
        const QDateTime start(day, QTime(0, 0), Qt::LocalTime);
        const QDateTime end(day.addDays(1), QTime(0, 0), Qt::LocalTime);
        const bool regular = start.isValid() && end.isValid() && start.date() == day && start.time() == QTime(0, 0)
            && end.date() == day.addDays(1) && end.time() == QTime(0, 0) && start.msecsTo(end) == 86400000;
        m_days.insert(julian, regular);
        return regular;
    }

    static constexpr int kDays = 4096;
    QHash<qint64, bool> m_days;
};

// What one header block says of its message.
struct s_Header {
    QString date;
    QString subject;
    QString sender;
    bool hasSender = false;
    QString attachment = QStringLiteral("0");
    bool deleted = false;
};

// The subject of the line at index and its continuation lines; index is left on the last piece.
QString DecodeSubject(const QStringList& block, int& index)
{
    QStringList pieces { block.at(index) };
    while (index + 1 < block.size() && block.at(index + 1).startsWith(QLatin1Char(' ')))
        pieces << block.at(++index);
    bool utf8 = false;
    for (const QString& piece : pieces)
        utf8 = utf8 || piece.contains(QLatin1String("?UTF-8?"));
    QString subject;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString piece = i == 0 ? Value(pieces.at(i), kSubject.size()) : pieces.at(i);
        QString decoded;
        const bool coded
            = (piece.contains(QLatin1String("?B?")) && DecodeWord(piece, QStringLiteral("?B?"), true, decoded))
            || (piece.contains(QLatin1String("?Q?")) && DecodeWord(piece, QStringLiteral("?Q?"), false, decoded));
        subject += coded ? decoded : piece;
    }
    return utf8 ? QString::fromUtf8(subject.toLatin1()) : subject;
}

s_Header Interpret(const QStringList& block, C_LocalDateText& dates)
{
    s_Header header;
    for (int i = 0; i < block.size(); ++i) {
        const QString& line = block.at(i);
        unsigned status = 0;
        if (StartsWith(line, kStatus)) {
            if (ParseHex(line.mid(kStatus.size()), status) && (status & (kDeletedBit | kExpungedBit))) {
                header.deleted = true;
                return header;
            }
        } else if (StartsWith(line, kStatus2)) {
            if (ParseHex(line.mid(kStatus2.size()), status))
                header.attachment = (status & kAttachmentBit) ? QStringLiteral("1") : QStringLiteral("0");
        } else if (StartsWith(line, kFrom)) {
            const int open = line.indexOf(QLatin1Char('<'));
            QString sender;
            if (open < 0) {
                sender = Value(line, kFrom.size());
            } else {
                const int close = line.indexOf(QLatin1Char('>'), open + 1);
                sender = close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
            }
            sender.replace(QLatin1Char('|'), QLatin1Char(' '));
            header.sender = trimSpace(sender).isEmpty() ? QStringLiteral("unknow") : sender;
            header.hasSender = true;
        } else if (StartsWith(line, kDate)) {
            QString value = Value(line, kDate.size());
            header.date = dates.Text(value);
        } else if (StartsWith(line, kSubject)) {
            header.subject += DecodeSubject(block, i);
        }
    }
    return header;
}

// The header block at the reader's place: its lines up to the first empty one. The line that meets
// the end of the file or a cancel is not part of it.
QStringList ReadBlock(C_MboxReader& reader)
{
    QStringList block;
    QByteArray line;
    while (reader.ReadLine(line)) {
        if (reader.AtEnd() || C_KVDataMailCanceler::IsCancel())
            break;
        if (line.isEmpty())
            break;
        block << QString::fromLatin1(line);
    }
    return block;
}

QString Entry(qint64 offset, const s_Header& header, qint64 size, const QString& mbox)
{
    QString subject = header.subject;
    subject.replace(QLatin1Char('\\'), QLatin1Char(' '));
    subject.replace(QLatin1Char('/'), QLatin1Char(' '));
    subject.replace(QLatin1Char('|'), QLatin1Char(' '));
    SupprEndL(subject);
    if (trimSpace(subject).isEmpty())
        subject = QStringLiteral("[no subject]");
    QString sender = header.sender;
    if (!header.hasSender || trimSpace(sender).isEmpty())
        sender = QStringLiteral("[Unknown]");
    const QString date = header.date.isEmpty() ? QString::fromLatin1(C_KVThunderbirdScan::kNoDate) : header.date;
    return QString::number(offset) + QLatin1Char('|') + date + QLatin1Char('|') + subject + QLatin1Char('|') + sender
        + QLatin1Char('|') + header.attachment + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + mbox;
}

// The running count and total of a list.
struct s_Totals {
    unsigned long long count = 0;
    unsigned long long total = 0;
};

// Adds a list's new entries in batches: one write per batch instead of a few per message. Whoever
// stops adding calls Flush, so that the list on disk holds every entry made.
class C_ListWriter
{
public:
    C_ListWriter(StringFile& list, s_Totals& totals)
        : m_list(list)
        , m_totals(totals)
    {
    }

    bool Add(const QString& entry, qint64 size)
    {
        m_entries << entry;
        m_sizes += static_cast<unsigned long long>(qMax<qint64>(0, size));
        return m_entries.size() < kBatch || Flush();
    }

    bool Flush()
    {
        if (m_entries.isEmpty())
            return true;
        const bool written = m_list.AddAll(m_entries);
        if (written) {
            m_totals.count += static_cast<unsigned long long>(m_entries.size());
            m_totals.total += m_sizes;
        }
        m_entries.clear();
        m_sizes = 0;
        return written;
    }

private:
    static constexpr int kBatch = 512;
    StringFile& m_list;
    s_Totals& m_totals;
    QStringList m_entries;
    unsigned long long m_sizes = 0;
};

// Checks every entry of an existing list against the mbox: each offset must still start a message,
// and messages now marked deleted leave the list. resume: where the scan of new messages starts.
bool Validate(StringFile& list, C_MboxReader& reader, C_KVSlowDown* pace, s_Totals& totals, qint64& resume)
{
    if (list.count() == 0)
        return false;
    resume = 0;
    QByteArray line;
    for (unsigned i = 0; i < list.count();) {
        if (pace)
            ++*pace;
        const QStringList fields = list.Get(i).split(QLatin1Char('|'));
        if (fields.size() <= 5)
            return false;
        const qint64 offset = KVStrToInt(fields.at(0));
        const qint64 size = KVStrToInt(fields.at(5));
        resume = qMax(resume, offset + size);
        reader.Seek(offset);
        if (offset < 0 || !reader.ReadLine(line)
            || !QString::fromLatin1(line).startsWith(QLatin1String("From "), Qt::CaseInsensitive))
            return false;
        bool removed = false;
        while (reader.ReadLine(line) && !line.isEmpty()) {
            const QString text = QString::fromLatin1(line);
            unsigned status = 0;
            if (StartsWith(text, kStatus) && ParseHex(text.mid(kStatus.size()), status)) {
                removed = (status & kDeletedBit) != 0;
                break;
            }
        }
        if (removed) {
            // The last entry takes the freed place and is examined next.
            list.Delete(i);
            continue;
        }
        ++totals.count;
        totals.total += static_cast<unsigned long long>(qMax<qint64>(0, size));
        ++i;
    }
    return true;
}

QString NewListPath()
{
    const QString base = C_KVThunderbirdScan::ListFolder() + QStringLiteral("ThI");
    for (unsigned long long n = 0;; ++n)
        if (!QFileInfo::exists(base + QString::number(n)))
            return base + QString::number(n);
}

QString ClientExecutable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A client newer than the caches may list differently: they all go.
void DropCachesOlderThanTheClient()
{
    const QFileInfo index(C_KVThunderbirdScan::IndexPath());
    if (!index.exists())
        return;
    const QFileInfo client(ClientExecutable());
    const QDateTime written = index.lastModified();
    const QDateTime born = client.birthTime();
    if (!(born.isValid() && written < born) && !(client.lastModified().isValid() && written < client.lastModified()))
        return;
    const QDir folder(C_KVThunderbirdScan::ListFolder());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

// Only a list of ours is ever removed.
void RemoveList(const QString& listPath)
{
    if (!listPath.startsWith(C_KVThunderbirdScan::ListFolder() + QStringLiteral("ThI")) || listPath.contains("/.."))
        return;
    QFile::remove(listPath);
    QFile::remove(listPath + QStringLiteral(".idx"));
}

bool SaveIndex(ValueList& index)
{
    if (index.Save(true, 3))
        return true;
    ReportError(QStringLiteral("C_KVThunderbirdScan::GetThunderbirdMessageList() > couldn't write ")
        + C_KVThunderbirdScan::IndexPath());
    return false;
}

// Where a message ends: the end of the file, or a "From " line of the next one (the client writes
// a "From " line of a message's own text as ">From ").
bool IsMessageEnd(const C_MboxReader& reader, qint64 at)
{
    return at == reader.Size() || (reader.BytesAre(at - 1, "\n") && reader.BytesAre(at, "From "));
}

// How many bytes of the mbox a message of the summary takes, up to limit (where the next message
// of the summary starts). Older clients counted it from its "From " line to the next one. Today's
// count it without its "From " line, without the blank line before the next message and without
// the ">" put before its own "From " lines: the message then ends at the first "From " line after
// that count.
qint64 MessageExtent(C_MboxReader& reader, qint64 offset, qint64 size, qint64 limit)
{
    if (size <= 0 || IsMessageEnd(reader, offset + size))
        return size;
    QByteArray line;
    reader.Seek(offset);
    if (!reader.ReadLine(line) || !line.startsWith("From "))
        return size;
    qint64 at = reader.Pos() + size;
    if (at > reader.Size())
        return size;
    reader.Seek(at);
    if (!reader.BytesAre(at - 1, "\n")) {
        reader.ReadLine(line);
        at = reader.Pos();
    }
    while (at < limit && !IsMessageEnd(reader, at) && reader.ReadLine(line))
        at = reader.Pos();
    return qMin(at, limit) - offset;
}

// The messages behind the last one the summary knows: appended since the client last wrote its
// summary, by a restore or by mail that arrived meanwhile. Each ends where the next "From " line
// starts, or at the end of the file.
bool ScanTail(C_MboxReader& reader, qint64 from, const QString& mbox, C_ListWriter& list, C_LocalDateText& dates,
    C_KVSlowDown* pace)
{
    if (from >= reader.Size())
        return true;
    QByteArray line;
    // To the first line that starts at or after from.
    reader.Seek(from > 0 ? from - 1 : 0);
    if (from > 0)
        reader.ReadLine(line);
    qint64 messageStart = -1;
    s_Header header;
    auto add = [&](qint64 end) {
        const qint64 size = end - messageStart;
        return header.deleted || size <= 0 || list.Add(Entry(messageStart, header, size, mbox), size);
    };
    while (!reader.AtEnd() && !C_KVDataMailCanceler::IsCancel()) {
        const qint64 lineStart = reader.Pos();
        if (!reader.ReadLine(line))
            break;
        if (!line.startsWith("From "))
            continue;
        if (pace)
            ++*pace;
        if (messageStart >= 0 && !add(lineStart))
            return false;
        messageStart = lineStart;
        header = Interpret(ReadBlock(reader), dates);
    }
    if (messageStart >= 0 && !C_KVDataMailCanceler::IsCancel())
        return add(reader.Size());
    return true;
}

} // namespace

QString C_KVThunderbirdScan::ListFolder()
{
    return userpath() + QStringLiteral("MailsData/");
}

QString C_KVThunderbirdScan::IndexPath()
{
    return ListFolder() + QStringLiteral("ThIdx.dat");
}

bool C_KVThunderbirdScan::GetThunderbirdMessageList(QString& folder, QString& listPath, bool slowDown)
{
    if (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    C_KVDataMailCanceler::SetCancel(false);
    std::unique_ptr<C_KVSlowDown> pace;
    if (slowDown)
        pace = std::make_unique<C_KVSlowDown>(50, 40);

    C_KVThunderbird thunderbird;
    const QString mboxPath = thunderbird.ThunderbirdFolderToMBOXFile(folder, false);
    if (mboxPath.isEmpty() || !QFileInfo::exists(mboxPath)) {
        ReportError(QStringLiteral("C_KVThunderbirdScan::GetThunderbirdMessageList() > couldn't find mbox file ( ")
            + mboxPath + QStringLiteral(" ) for folder ") + folder);
        return false;
    }

    DropCachesOlderThanTheClient();

    QFile mbox(mboxPath);
    if (!mbox.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (IsFile(mboxPath))
            ReportError(QStringLiteral("Error parsing Thunderbird folder, can't open ") + mboxPath
                + QStringLiteral(" as read only"));
        return false;
    }
    C_MboxReader reader(mbox);
    QByteArray line;
    qint64 start = 0;
    if (!reader.ReadLine(line))
        return false;
    if (!line.startsWith("From")) {
        start = reader.Pos();
        if (!reader.ReadLine(line) || !line.startsWith("From"))
            return false;
    }

    ValueList index(IndexPath());
    index.Load(true);
    const QFileInfo attributes(mboxPath);
    const qint64 mboxSize = attributes.size();
    const QString mboxTime = attributes.lastModified().toString(Qt::TextDate);

    s_Totals totals;
    const QString known = index.Exists(folder) ? index[folder] : QString();
    if (!known.isEmpty()) {
        const QStringList fields = Split(known, QLatin1Char('|'));
        const QString listedSize = fields.value(0);
        const QString listedTime = fields.value(1);
        const QString listed = fields.value(2);
        if (listedSize == QString::number(mboxSize) && listedTime == mboxTime && FileExists(listed)
            && FileExists(listed + QStringLiteral(".idx"))) {
            listPath = listed;
            return true;
        }
        bool kept = false;
        if (static_cast<unsigned long long>(mboxSize) >= static_cast<unsigned long long>(KVStrToInt(listedSize))
            && FileExists(listed)) {
            StringFile list(listed, false, false, true);
            qint64 resume = 0;
            kept = list.IsOpen() && Validate(list, reader, pace.get(), totals, resume);
            if (kept) {
                listPath = listed;
                start = resume;
            }
        }
        if (!kept) {
            RemoveList(listed);
            index[folder] = QString();
            SaveIndex(index);
            listPath = NewListPath();
            totals = s_Totals();
        }
    } else {
        listPath = NewListPath();
    }

    // The summary is read before a new list is made: a folder whose summary cannot be read never
    // leaves empty lists behind.
    C_KVMorkParser summary(128);
    if (!summary.Open(mboxPath + QStringLiteral(".msf"))) {
        ReportError(
            QStringLiteral("C_KVThunderbirdScan::GetThunderbirdMessageList > couldn't parse Mork for ") + folder);
        return false;
    }
    // A summary that knows no message (the client emptied or compacted the folder since) leaves every
    // message of the mbox to the scan behind the known ones: they were restored or arrived since, and a
    // restore must find them there rather than append them again.
    static const std::vector<st_mailItem> kNone;
    const std::vector<st_mailItem>* items = summary.GetMailsItems();
    if (!items)
        items = &kNone;
    StringFile list(listPath, false, false, true);
    C_ListWriter writer(list, totals);
    C_LocalDateText dates;

    auto item = items->begin();
    while (item != items->end() && item->offset < static_cast<unsigned long long>(start))
        ++item;
    reader.Seek(start);
    bool written = list.IsOpen();
    // Where the messages the summary knows end: the client appends there, and so does a restore.
    qint64 knownEnd = start;
    while (written && !reader.AtEnd() && !C_KVDataMailCanceler::IsCancel() && item != items->end()) {
        if (pace)
            ++*pace;
        const QStringList block = ReadBlock(reader);
        const s_Header header = Interpret(block, dates);
        if (C_KVDataMailCanceler::IsCancel())
            break;
        const st_mailItem current = *item++;
        const qint64 offset = static_cast<qint64>(current.offset);
        const qint64 next = item != items->end() ? static_cast<qint64>(item->offset) : reader.Size();
        const qint64 size = MessageExtent(reader, offset, static_cast<qint64>(current.size), next);
        reader.Seek(next);
        knownEnd = qMax(knownEnd, offset + qMax<qint64>(size, 1));
        if (header.deleted || size == 0)
            continue;
        written = writer.Add(Entry(offset, header, size, mboxPath), size);
    }
    if (written && item == items->end() && !C_KVDataMailCanceler::IsCancel())
        written = ScanTail(reader, knownEnd, mboxPath, writer, dates, pace.get());
    written = writer.Flush() && written;

    if (C_KVDataMailCanceler::IsCancel())
        return true;
    if (!written) {
        ReportError(QStringLiteral("C_KVThunderbirdScan::GetThunderbirdMessageList() > couldn't write ") + listPath);
        return false;
    }
    index[folder] = QString::number(mboxSize) + QLatin1Char('|') + mboxTime + QLatin1Char('|') + listPath
        + QLatin1Char('|') + QString::number(totals.count) + QLatin1Char('|') + QString::number(totals.total);
    SaveIndex(index);
    return true;
}
