// The mail that Debian's Thunderbird wrote (tests/data/thunderbird-mail): one of its states copied
// into a temporary HOME as ~/.thunderbird/, and Thunderbird's own list of the messages in it.
#pragma once

#include "tests/support/KVTempHome.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

struct s_FixtureMessage {
    // The mbox, relative to the profile folder.
    QString mbox;
    long long key = 0;
    long long offset = 0;
    long long size = 0;
    QByteArray messageId;
};

class C_ThunderbirdFixture
{
public:
    // "base": 17 messages in Local Folders and a POP3 account; "compacted": the same after
    // Thunderbird deleted 3 of the POP3 inbox and compacted it.
    explicit C_ThunderbirdFixture(const QString& state)
        : m_dir(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/thunderbird-mail/") + state + QLatin1Char('/'))
    {
        QFile list(m_dir + QStringLiteral("messages.tsv"));
        if (!list.open(QIODevice::ReadOnly))
            return;
        while (!list.atEnd()) {
            const QList<QByteArray> fields = list.readLine().chopped(1).split('\t');
            if (fields.size() < 5 || fields.at(0).startsWith('#'))
                continue;
            m_messages.append({ QString::fromUtf8(fields.at(0)), fields.at(1).toLongLong(), fields.at(2).toLongLong(),
                fields.at(3).toLongLong(), fields.at(4) });
        }
    }

    const QList<s_FixtureMessage>& Messages() const { return m_messages; }
    QString Profile() const { return m_dir + QStringLiteral("thunderbird/") + ProfileName() + QLatin1Char('/'); }

    // The state as the profile of the temporary HOME; gives the profile folder, ending with "/".
    QString CopyInto(const C_KVTempHome& home) const
    {
        const QString from = m_dir + QStringLiteral("thunderbird/");
        const QString to = home.Sub(QStringLiteral(".thunderbird/"));
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = to + source.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::remove(target);
            if (!QFile::copy(source, target))
                return QString();
            QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        return to + ProfileName() + QLatin1Char('/');
    }

    // A message as Thunderbird keeps it in its mbox: from its "From " line to the next message's, or
    // to the end of the mbox.
    QByteArray Bytes(const s_FixtureMessage& message) const
    {
        QFile mbox(Profile() + message.mbox);
        if (!mbox.open(QIODevice::ReadOnly))
            return QByteArray();
        long long end = mbox.size();
        for (const s_FixtureMessage& other : m_messages)
            if (other.mbox == message.mbox && other.offset > message.offset)
                end = std::min(end, other.offset);
        mbox.seek(message.offset);
        return mbox.read(end - message.offset);
    }

    // The mbox files that hold messages, relative to the profile folder.
    QStringList Mboxes() const
    {
        QStringList mboxes;
        for (const s_FixtureMessage& message : m_messages)
            if (!mboxes.contains(message.mbox))
                mboxes.append(message.mbox);
        return mboxes;
    }

private:
    QString ProfileName() const
    {
        const QStringList names
            = QDir(m_dir + QStringLiteral("thunderbird/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return names.value(0);
    }

    QString m_dir;
    QList<s_FixtureMessage> m_messages;
};
