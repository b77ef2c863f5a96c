/*
 * These tests check how the Mac mail vault turns the .emlx files of a mailbox into a message list
 * on disk, one line per message with date, subject, sender, attachment flag, size and path.
 * GetMessagesList resolves the logical folder name through the shared folder list, reuses a list
 * file that is young enough, and otherwise reads the message files again. The tests steer this by
 * backdating the list file and by raising the cancel flag, then read the result back through
 * StringFile. Both the folder list and the cancel flag are shared by the whole process, so each
 * test has to begin with an expired folder list and wait for a raised cancel to pass.
 */
#include "sources/mail/C_KVVaultMailMacMail.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/StringFile.h"
#include "foundation/KVPaths.h"
#include "tests/sources/mail/KVMacMailStore.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace {

using Properties = C_MacMailStore::Properties;

QStringList ListLines(const QString& path)
{
    StringFile list(path, false, false, true);
    QStringList lines;
    for (unsigned i = 0; i < list.count(); ++i)
        lines << list.Get(i);
    return lines;
}

// List dates are in local time, so the expected text is computed the same way. A literal such as
// "1970-01-01 00:00:00" would hold in one time zone only.
QString LocalDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

class MacMailMessages : public ::testing::Test
{
protected:
    // The folder list of an earlier test names directories of a HOME that is no longer in use; an
    // invalid time forces a new walk.
    void SetUp() override { C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime()); }

    // Gives the path of the list file, not its lines. For a call that is expected to fail, use
    // GetMessagesList directly, as this one reports a failure.
    QString Read(const QString& folder)
    {
        QString listFile;
        EXPECT_TRUE(C_KVVaultMailMacMail::GetMessagesList(folder, listFile)) << folder.toStdString();
        return listFile;
    }

    // Must be declared before m_store, which is built from it.
    C_KVTempHome m_home;
    C_MacMailStore m_store { m_home };
};

} // namespace

TEST_F(MacMailMessages, EachMessageFileGivesOneLineOfSixFields)
{
    // Its own "Subject: x" and From header never reach the list: "noplist" still expects "[no
    // subject]" and "[Unknown]". The fields come from key lines, not from mail headers.
    const QByteArray body = "From: a@example.org\nSubject: x\n\ntext\n";
    // Gives a subject only if reading reaches it. The number on a file's first line says how many
    // bytes to skip, so "99999" jumps past this block and the subject is lost.
    const QByteArray plist = "<plist version=\"1.0\">\n<dict>\n\t<key>subject</key>\n\t<string>Counted</string>\n"
                             "</dict>\n</plist>\n";
    struct Case {
        QString file;
        QByteArray content;
        // Empty: no line for the file.
        QString date, subject, sender, attachment;
    };
    // Stands in the list for a message without a usable date. An integer element under date-sent
    // counts as none.
    const QString zero = LocalDate(0);
    const QString sent = LocalDate(1300000000);
    // The flags rows show single bits at work: 2 drops the message, while 1024 or 32768 marks an
    // attachment. 33795 is 32768 + 1024 + 2 + 1, so the drop wins over the attachment. In
    // subjects, "Re: " is removed, Q encoding is decoded and B encoding is left as it is. A sender
    // counts only after an angle bracket, and the separator "|" becomes a space in both fields, as
    // does "/" in a subject.
    const Case cases[] = {
        { "full", C_MacMailStore::Mail("Hello", "alice@example.org", 1300000000), sent, "Hello", "alice@example.org",
            "0" },
        { "spaces", " " + QByteArray::number(body.size()) + " \r\n" + body + plist, zero, "Counted", "[Unknown]", "0" },
        { "letters", "abc\n" + body + plist, {}, {}, {}, {} },
        { "emptyfirst", "\n" + body + plist, {}, {}, {}, {} },
        { "decimal", "12.5\n" + body + plist, {}, {}, {}, {} },
        { "negative", "-3\n" + body + plist, {}, {}, {}, {} },
        { "noplist", QByteArray::number(body.size()) + "\n" + body, zero, "[no subject]", "[Unknown]", "0" },
        { "pastend", "99999\n" + body + plist, zero, "[no subject]", "[Unknown]", "0" },
        // Read from the top: key lines inside the message count as well.
        { "fromtop", "0\n<key>sender</key>\n<string>&lt;top@example.org&gt;</string>\n" + body + plist, zero, "Counted",
            "top@example.org", "0" },
        { "integerdate", C_MacMailStore::Emlx(body, { { "date-sent", "<integer>1300000000</integer>" } }), zero,
            "[no subject]", "[Unknown]", "0" },
        { "encoded", C_MacMailStore::Emlx(body, { { "subject", "<string>Re: =?UTF-8?Q?Caf=C3=A9?=</string>" } }), zero,
            "Café", "[Unknown]", "0" },
        { "base64", C_MacMailStore::Emlx(body, { { "subject", "<string>=?UTF-8?B?Q2Fmw6k=?=</string>" } }), zero,
            "=?UTF-8?B?Q2Fmw6k=?=", "[Unknown]", "0" },
        { "utf8", C_MacMailStore::Emlx(body, { { "subject", "<string>Réunion a|b/c</string>" } }), zero,
            "Réunion a b c", "[Unknown]", "0" },
        { "emptysubject", C_MacMailStore::Emlx(body, { { "subject", "<string></string>" } }), zero, "[no subject]",
            "[Unknown]", "0" },
        { "named", C_MacMailStore::Emlx(body, { { "sender", "<string>Name &lt;bob@example.org&gt;</string>" } }), zero,
            "[no subject]", "bob@example.org", "0" },
        { "bare", C_MacMailStore::Emlx(body, { { "sender", "<string>bob@example.org</string>" } }), zero,
            "[no subject]", "[Unknown]", "0" },
        { "pipe", C_MacMailStore::Emlx(body, { { "sender", "<string>&lt;a|b@example.org</string>" } }), zero,
            "[no subject]", "a b@example.org", "0" },
        { "deleted", C_MacMailStore::Emlx(body, { { "flags", "<integer>2</integer>" } }), {}, {}, {}, {} },
        { "deletedtoo", C_MacMailStore::Emlx(body, { { "flags", "<integer>33795</integer>" } }), {}, {}, {}, {} },
        { "attached", C_MacMailStore::Emlx(body, { { "flags", "<integer>1024</integer>" } }), zero, "[no subject]",
            "[Unknown]", "1" },
        { "attachedhigh", C_MacMailStore::Emlx(body, { { "flags", "<integer>32769</integer>" } }), zero, "[no subject]",
            "[Unknown]", "1" },
        { "plain", C_MacMailStore::Emlx(body, { { "flags", "<integer>1</integer>" } }), zero, "[no subject]",
            "[Unknown]", "0" },
        // The key on the file's last line has no value to read.
        { "lastline", QByteArray::number(body.size()) + "\n" + body + "<key>subject</key>", zero, "[no subject]",
            "[Unknown]", "0" },
    };
    // Keyed by path because the order of the list is not part of the check. The pointers lead into
    // the array above, which outlives the map.
    QMap<QString, const Case*> byPath;
    for (const Case& c : cases) {
        const QString path = m_store.Message("Mailboxes/Work.mbox", c.file + ".emlx", c.content);
        ASSERT_FALSE(path.isEmpty());
        byPath.insert(path, &c);
    }
    // Neither other files nor hidden ones are messages.
    m_store.Message("Mailboxes/Work.mbox", "notes.txt", C_MacMailStore::Mail("Notes", "n@example.org", 1));
    m_store.Message("Mailboxes/Work.mbox", ".hidden.emlx", C_MacMailStore::Mail("Hidden", "h@example.org", 1));

    C_KVReportCapture log;
    // The log has to be in place before this read, since the errors checked at the end are
    // reported during it.
    const QString listFile = Read("On my Mac/Work/");
    // Slashes of the folder name become "##", which keeps the list a single file in one directory.
    EXPECT_EQ(listFile, userpath() + "MailsData/On my Mac##Work##");
    QMap<QString, QStringList> lines;
    for (const QString& line : ListLines(listFile)) {
        const QStringList fields = line.split('|');
        // Six fields come out only because no subject or sender keeps a "|". The last field, the
        // path, serves as the key.
        ASSERT_EQ(fields.size(), 6) << line.toStdString();
        lines.insert(fields.at(5), fields);
    }
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        const Case& c = *it.value();
        SCOPED_TRACE(c.file.toStdString());
        if (c.date.isEmpty()) {
            EXPECT_FALSE(lines.contains(it.key()));
            continue;
        }
        ASSERT_TRUE(lines.contains(it.key()));
        // The size is that of the whole file, with its first line and property list, not the byte
        // count given on the first line.
        EXPECT_EQ(lines.value(it.key()),
            (QStringList { c.date, c.subject, c.sender, c.attachment, QString::number(c.content.size()), it.key() }));
    }
    // 23 files less the four with an invalid first line and the two dropped by their flags. The
    // text file and the hidden message would raise the number.
    EXPECT_EQ(lines.size(), 17);
    for (const char* file : { "letters", "emptyfirst", "decimal", "negative" })
        EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailMacMail::GetMessagesList " + m_store.Mailboxes()
            + "Work.mbox/Messages/" + file + ".emlx is not a valid .emlx file"))
            << file;
}

TEST_F(MacMailMessages, AListIsReusedFor119SecondsUnderOneNameForEveryFormOfTheFolder)
{
    m_store.Message("Mailboxes/Work.mbox", "1.emlx", C_MacMailStore::Mail("One", "a@example.org", 100));
    const QString listFile = Read("On my Mac/Work/");
    ASSERT_EQ(ListLines(listFile).size(), 1);
    // Written after the list, so one line means that the old list was reused and two that the
    // mailbox was read again.
    m_store.Message("Mailboxes/Work.mbox", "2.emlx", C_MacMailStore::Mail("Two", "b@example.org", 200));

    struct Case {
        QString folder;
        int age;
        int lines;
    };
    // The rebuild has to be the last row, as it would show both messages to any row after it. The
    // doubled slash must lead to the same list file, or that form of the name would start a list
    // of its own.
    const Case cases[] = {
        { "On my Mac/Work/", 0, 1 },
        { "On my Mac//Work/", 60, 1 },
        { "On my Mac/Work/", 119, 1 },
        { "On my Mac//Work/", 120, 2 },
    };
    for (const Case& c : cases) {
        // Sets the file's age again before each read, so that the time the test itself takes does
        // not add up over the rows.
        ASSERT_TRUE(C_MacMailStore::Age(listFile, c.age));
        EXPECT_EQ(Read(c.folder), listFile) << c.folder.toStdString();
        EXPECT_EQ(ListLines(listFile).size(), c.lines) << c.age;
    }
}

TEST_F(MacMailMessages, AListCutByACancelIsNeverTaken)
{
    for (int i = 0; i < 3; ++i)
        m_store.Message(
            "Mailboxes/Work.mbox", QString("%1.emlx").arg(i), C_MacMailStore::Mail("M", "a@example.org", i));
    const QString listFile = C_KVVaultMailMacMail::MessagesListFile("On my Mac/Work/");

    // An old complete list, then a read that a cancel stops.
    Read("On my Mac/Work/");
    // Makes the list too old to be reused; otherwise the call would answer from it and the cancel
    // would have nothing to stop.
    ASSERT_TRUE(C_MacMailStore::Age(listFile, 600));
    C_KVDataMailCanceler::SetCancel(true);
    QString cut;
    EXPECT_FALSE(C_KVVaultMailMacMail::GetMessagesList("On my Mac/Work/", cut));
    // Neither the cut list nor the old one is left to be taken for the mailbox.
    EXPECT_FALSE(QFileInfo::exists(listFile));
    // The new list is gathered under a ".part" name with an index file beside it, and a cancelled
    // read has to clear away both.
    EXPECT_FALSE(QFileInfo::exists(listFile + ".part"));
    EXPECT_FALSE(QFileInfo::exists(listFile + ".part.idx"));

    // A read under a raised flag would be cut again, so the test waits for it to pass before
    // checking that all three messages return.
    ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }));
    EXPECT_EQ(ListLines(Read("On my Mac/Work/")).size(), 3);
}

TEST_F(MacMailMessages, APlainFolderReadsItsMailboxBesideIt)
{
    // Makes "Projects" a plain folder without messages of its own; they are in Projects.mbox next
    // to it, which shares the logical name.
    m_store.Folder("Mailboxes/Projects/2011.mbox");
    m_store.Message("Mailboxes/Projects.mbox", "1.emlx", C_MacMailStore::Mail("Plan", "a@example.org", 100));
    const QStringList lines = ListLines(Read("On my Mac/Projects/"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith("|" + m_store.Mailboxes() + "Projects.mbox/Messages/1.emlx"));
}

TEST_F(MacMailMessages, AFolderWithoutAMailboxHasNoList)
{
    // The store has to exist, so that the failure comes from the unknown name and not from a
    // missing folder list.
    m_store.Folder("Mailboxes/Work.mbox");
    C_KVReportCapture log;
    QString listFile;
    EXPECT_FALSE(C_KVVaultMailMacMail::GetMessagesList("On my Mac/Missing/", listFile));
    EXPECT_TRUE(listFile.isEmpty());
    EXPECT_TRUE(log.Contains(
        "   -Error-C_KVVaultMailMacMail::GetMessagesList : couldn't find mbox path for folder On my Mac/Missing/"));
    EXPECT_FALSE(QFileInfo::exists(C_KVVaultMailMacMail::MessagesListFile("On my Mac/Missing/")));
}
