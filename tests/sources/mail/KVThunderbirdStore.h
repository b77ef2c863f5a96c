// Mail folders written by the tests into a profile: an mbox of messages and its summary (".msf") in
// the Mork form of older profiles, one row per message keyed by its offset with its whole size.
// Today's form is in the fixtures Thunderbird wrote (KVThunderbirdFixture.h).
#pragma once

#include "sources/mail/C_KVMailers.h"
#include "tests/sources/mail/KVThunderbirdProfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <utility>

struct s_TestMessage {
    QByteArray bytes;
    // The size the summary gives; -1 for the message's own.
    long long summarySize = -1;
    // Left out of the summary.
    bool unknown = false;
};

// A message in the client's form: separator line, status lines, headers, a body and a blank line.
inline QByteArray TestMessage(const QByteArray& subject, const QByteArray& from = "Alice <alice@example.org>",
    const QByteArray& date = "Mon, 01 Jan 2024 10:00:00 +0000", const QByteArray& status = "0001",
    const QByteArray& status2 = "00000000", const QByteArray& body = "Hello,\nsome text.\n")
{
    QByteArray message = "From - Mon Jan 01 10:00:00 2024\n";
    if (!status.isNull())
        message += "X-Mozilla-Status: " + status + "\n";
    message += "X-Mozilla-Status2: " + status2 + "\n";
    if (!from.isNull())
        message += "From: " + from + "\n";
    if (!date.isNull())
        message += "Date: " + date + "\n";
    if (!subject.isNull())
        message += "Subject: " + subject + "\n";
    message += "Message-ID: <" + QByteArray::number(qHash(subject + body)) + "@example.org>\n\n" + body + "\n";
    return message;
}

// The summary of messages at the given offsets with their sizes.
inline QByteArray TestSummary(const QList<std::pair<qint64, qint64>>& rows)
{
    QByteArray summary = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"
                         "< <(a=c)> // (f=iso-8859-1)\n"
                         "  (80=ns:msg:db:row:scope:msgs:all)(81=subject)(82=sender)(86=date)\n"
                         "  (87=size)(88=flags)(96=ns:msg:db:table:kind:msgs)(A1=numMsgs)>\n"
                         "{1:^80 {(k^96:c)(s=9)}\n";
    for (const auto& row : rows)
        summary += "  [" + QByteArray::number(row.first, 16).toUpper()
            + "(^87=" + QByteArray::number(row.second, 16).toUpper() + ")]\n";
    summary += "}\n";
    return summary;
}

// Writes the mbox and its summary; gives each message's offset.
inline QList<qint64> WriteTestFolder(const QString& mbox, const QList<s_TestMessage>& messages)
{
    QByteArray bytes;
    QList<qint64> offsets;
    QList<std::pair<qint64, qint64>> rows;
    for (const s_TestMessage& message : messages) {
        offsets << bytes.size();
        if (!message.unknown)
            rows << std::make_pair(
                qint64(bytes.size()), qint64(message.summarySize < 0 ? message.bytes.size() : message.summarySize));
        bytes += message.bytes;
    }
    C_ThunderbirdProfile::Write(mbox, bytes);
    C_ThunderbirdProfile::Write(mbox + ".msf", TestSummary(rows));
    return offsets;
}

// Moves a file's modification time, so that a change within the same second is seen as a change.
inline bool SetModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The mail sources' clock while it lives: the test moves it on instead of waiting.
class C_TestMailClock
{
public:
    C_TestMailClock()
    {
        s_now = QDateTime::currentDateTime();
        C_KVMailers::SetClock(&Now);
    }
    ~C_TestMailClock() { C_KVMailers::SetClock(nullptr); }
    C_TestMailClock(const C_TestMailClock&) = delete;
    C_TestMailClock& operator=(const C_TestMailClock&) = delete;

    void Advance(int seconds) { s_now = s_now.addSecs(seconds); }

private:
    static QDateTime Now() { return s_now; }
    static inline QDateTime s_now;
};
