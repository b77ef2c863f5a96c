// The message lists of the platform mail vault: one line per ".emlx" file of a mailbox, read from the
// property list at the file's end and kept under the user's data for two minutes.
#include "sources/mail/C_KVVaultMailMacMail.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/StringFile.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <KCodecs>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray ReadLine(QFile& file)
{
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// A value line without its tabs and the tags around it.
QByteArray Value(QFile& file, const char* open, const char* close)
{
    QByteArray value = ReadLine(file);
    value.replace('\t', QByteArray());
    value.replace(open, QByteArray());
    value.replace(close, QByteArray());
    return value;
}

// One line of a message list: what the property list of an ".emlx" file says of the message.
struct s_Message {
    QString date;
    QString subject = QStringLiteral("[no subject]");
    QString sender = QStringLiteral("[Unknown]");
    bool attachment = false;
    bool leftOut = false;
};

QString Subject(QByteArray value)
{
    const int encoded = value.indexOf("?Q?");
    if (encoded >= 0 && value.contains("?=")) {
        const int start = encoded + 3;
        const int end = value.indexOf("?=", start);
        value = KCodecs::quotedPrintableDecode(end < 0 ? value.mid(start) : value.mid(start, end - start));
    }
    QString subject = KVFromUtf8(value);
    if (subject.isEmpty())
        subject = QStringLiteral("[no subject]");
    subject.replace(QLatin1Char('|'), QLatin1Char(' '));
    subject.replace(QLatin1Char('/'), QLatin1Char(' '));
    return subject;
}

// The address between "&lt;" and "&gt;"; the old sender when the value holds neither.
QString Sender(const QByteArray& value, QString sender)
{
    if (value.contains("&lt;") || value.contains("&gt;")) {
        const int open = value.indexOf("&lt;");
        const int start = open >= 0 ? open + 4 : 3;
        const int end = value.indexOf("&gt;", start);
        const QByteArray address = end < 0 ? value.mid(start) : value.mid(start, end - start);
        if (!address.isEmpty())
            sender = KVFromUtf8(address);
    }
    sender.replace(QLatin1Char('|'), QLatin1Char(' '));
    return sender;
}

// Reads the four keys of the property list from the read position to the end of the file.
void ReadProperties(QFile& file, s_Message& message)
{
    while (!file.atEnd()) {
        const QByteArray line = ReadLine(file);
        if (file.atEnd())
            break;
        if (line.contains("<key>date-sent</key>")) {
            const QString value = QString::fromLatin1(Value(file, "<real>", "</real>"));
            if (IsInt(value))
                message.date
                    = QDateTime::fromSecsSinceEpoch(KVStrToInt(value)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        } else if (line.contains("<key>subject</key>")) {
            message.subject = Subject(Value(file, "<string>", "</string>"));
        } else if (line.contains("<key>sender</key>")) {
            message.sender = Sender(Value(file, "<string>", "</string>"), message.sender);
        } else if (line.contains("<key>flags</key>")) {
            const QString value = QString::fromLatin1(Value(file, "<integer>", "</integer>"));
            if (IsInt(value)) {
                const long long flags = KVStrToInt(value);
                if (flags & 0x2)
                    message.leftOut = true;
                if (flags & 0xFC00)
                    message.attachment = true;
            }
        }
    }
}

} // namespace

QString C_KVVaultMailMacMail::MessagesListFile(const QString& folder)
{
    return userpath() + QStringLiteral("MailsData/")
        + FoldSlashes(folder).replace(QLatin1Char('/'), QStringLiteral("##"));
}

QString C_KVVaultMailMacMail::MailboxDirectory(const QString& directory)
{
    if (directory.endsWith(QLatin1String(".mbox/")))
        return directory;
    QString mailbox = directory;
    while (mailbox.endsWith(QLatin1Char('/')))
        mailbox.chop(1);
    return mailbox + QStringLiteral(".mbox/");
}

bool C_KVVaultMailMacMail::GetMessagesList(const QString& name, QString& listFile)
{
    const QString folder = FoldSlashes(name);
    C_KVDataMailCanceler::SetCancel(false);
    QString directory;
    FolderToPath(folder, directory, false);
    if (directory.isEmpty()) {
        ReportError(
            QStringLiteral("C_KVVaultMailMacMail::GetMessagesList : couldn't find mbox path for folder ") + folder);
        return false;
    }
    const QString list = MessagesListFile(folder);
    const QFileInfo existing(list);
    if (existing.isFile() && existing.lastModified().secsTo(QDateTime::currentDateTime()) <= kMessageListReuseSeconds) {
        listFile = list;
        return true;
    }
    if (!WriteMessagesList(MailboxDirectory(directory), list))
        return false;
    listFile = list;
    return true;
}

bool C_KVVaultMailMacMail::WriteMessagesList(const QString& mailbox, const QString& listFile)
{
    // Written beside its place and put there only once whole: a list cut by a cancel is never reused.
    const QString partial = listFile + QStringLiteral(".part");
    const QString partialIndex = partial + QStringLiteral(".idx");
    bool complete = true;
    bool written = true;
    {
        StringFile list(partial, true, false, true);
        if (!list.IsOpen()) {
            ReportError(QStringLiteral("C_KVVaultMailMacMail::GetMessagesList : couldn't write the list ") + listFile);
            return false;
        }
        const QString messages = mailbox + QStringLiteral("/Messages/");
        const QFileInfoList files = QDir(messages).entryInfoList(
            QStringList { QStringLiteral("*.emlx") }, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
        for (const QFileInfo& info : files) {
            if (C_KVDataMailCanceler::IsCancel()) {
                complete = false;
                break;
            }
            const QString path = FoldSlashes(info.filePath());
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ReportError(QStringLiteral("C_KVVaultMailMacMail::GetMessagesList : couldn't open file ") + path
                    + QStringLiteral(" for parsing email infos"));
                continue;
            }
            const QString count = QString::fromLatin1(ReadLine(file)).trimmed();
            // A negative count names no place in the file.
            if (!IsInt(count) || count.startsWith(QLatin1Char('-'))) {
                ReportError(QStringLiteral("C_KVVaultMailMacMail::GetMessagesList ") + path
                    + QStringLiteral(" is not a valid .emlx file"));
                continue;
            }
            s_Message message;
            message.date = QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (file.seek(KVStrToInt(count)))
                ReadProperties(file, message);
            if (message.leftOut)
                continue;
            written = list.Add(message.date + QLatin1Char('|') + message.subject + QLatin1Char('|') + message.sender
                + QLatin1Char('|') + (message.attachment ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('|')
                + QString::number(info.size()) + QLatin1Char('|') + path);
            if (!written)
                break;
        }
    }
    // The data file goes first and comes back last, so that no moment pairs a fresh data file with
    // another list's index.
    QFile::remove(listFile);
    if (!complete || !written || !C_KVDurableFile::Rename(partialIndex, listFile + QStringLiteral(".idx"))
        || !C_KVDurableFile::Rename(partial, listFile)) {
        if (written && complete)
            ReportError(QStringLiteral("C_KVVaultMailMacMail::GetMessagesList : couldn't write the list ") + listFile);
        QFile::remove(partial);
        QFile::remove(partialIndex);
        return false;
    }
    return true;
}
