// A mail store of the platform's mail application in a temporary HOME: POP account folders,
// ".mbox" mailboxes and ".emlx" message files, as the mail vault tests read them.
#pragma once

#include "tests/support/KVTempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class C_MacMailStore
{
public:
    explicit C_MacMailStore(const C_KVTempHome& home)
        : m_store(home.Path() + "/Library/Mail/")
    {
        QDir().mkpath(m_store);
    }

    QString Store() const { return m_store; }
    QString Mailboxes() const { return m_store + "Mailboxes/"; }

    // A folder below the store, made with its parents; the path ends with "/".
    QString Folder(const QString& relative) const
    {
        QDir().mkpath(m_store + relative);
        return m_store + relative + "/";
    }

    // A message file of a mailbox folder (relative to the store, e.g. "Mailboxes/Work.mbox").
    QString Message(const QString& mailbox, const QString& name, const QByteArray& content) const
    {
        const QString messages = Folder(mailbox + "/Messages");
        QFile file(messages + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return file.fileName();
    }

    using Properties = QList<QPair<QByteArray, QByteArray>>;

    // The file form: the byte count of the message, the message, then the property list, one element
    // per line (each value line exactly as given, tags included).
    static QByteArray Emlx(const QByteArray& message, const Properties& properties)
    {
        QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& property : properties)
            plist += "\t<key>" + property.first + "</key>\n\t" + property.second + "\n";
        plist += "</dict>\n</plist>\n";
        return QByteArray::number(message.size()) + "\n" + message + plist;
    }

    // A usual message: sent at seconds since 1970, with the flags given.
    static QByteArray Mail(const QByteArray& subject, const QByteArray& sender, qint64 sent, qint64 flags = 1)
    {
        const QByteArray message = "From: " + sender + "\nSubject: " + subject + "\n\nHello " + subject + "\n";
        return Emlx(message,
            { { "date-sent", "<real>" + QByteArray::number(sent) + "</real>" },
                { "flags", "<integer>" + QByteArray::number(flags) + "</integer>" },
                { "sender", "<string>Someone &lt;" + sender + "&gt;</string>" },
                { "subject", "<string>" + subject + "</string>" } });
    }

    // Moves a file's modification time into the past, to the millisecond.
    static bool Age(const QString& path, int seconds)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
    }

    // Subdirectories as the file system lists them: the order the folder list follows.
    static QStringList InDiskOrder(const QString& directory)
    {
        return QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    }

private:
    QString m_store;
};
