// The message list of a mail folder: built from the mbox's header blocks and the summary, reused while
// the mbox stays the same, updated when it grew or changed in place, rebuilt when it was compacted.
#include "core/ValueList.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "data/StringFile.h"
#include "foundation/KVPaths.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"

#include "tests/data/KVQStringPrint.h"
#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/sources/mail/KVThunderbirdStore.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/support/KVWaitUntil.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// The form in which the folder is the key of the index. A spelling with a leading slash and no
// closing one reaches the same entry.
const QString kFolder = QStringLiteral("Local Folders/Inbox/");

// Gives each test its own home, profile and inbox path. The tests write an mbox with its summary,
// call List, and look at the entries, the list file's path and the index value. What one call
// leaves for the next lies in the index and list files, as List makes a new scanner every time.
class ThunderbirdScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The index is bound to this computer by the core layer's machine key.
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        m_inbox = m_profile.LocalDir() + "Inbox";
    }

    // Lists the inbox; the list's entries, or a failure.
    bool List(QStringList& entries, QString folder = kFolder)
    {
        // Both results are cleared first, so a call that fails or is cancelled cannot show the
        // values of the call before.
        entries.clear();
        m_listPath.clear();
        const bool ok = C_KVThunderbirdScan().GetThunderbirdMessageList(folder, m_listPath, false);
        // A true result does not promise a list file, so the path is tested before it is opened.
        if (ok && !m_listPath.isEmpty()) {
            StringFile list(m_listPath, false, false, true);
            for (unsigned i = 0; i < list.count(); ++i)
                entries << list.Get(i);
        }
        return ok;
    }

    // The fields of the entries, one list per entry.
    QList<QStringList> Fields(const QStringList& entries)
    {
        // An entry has seven fields: offset in the mbox, date, subject, sender, attachment as 0 or
        // 1, size, and path of the mbox. Splitting at bars works because a bar in a subject or
        // sender is listed as a space.
        QList<QStringList> fields;
        for (const QString& entry : entries)
            fields << entry.split('|');
        return fields;
    }

    // The value has five parts: the mbox's size, its modification time as text, the list file's
    // path, the number of entries, and the sum of their message sizes. An index that cannot be
    // loaded and a folder it does not hold both give an empty list.
    QStringList IndexValue(const QString& folder = kFolder)
    {
        ValueList index(C_KVThunderbirdScan::IndexPath());
        if (!index.Load(true) || !index.Exists(folder))
            return {};
        return index[folder].split('|');
    }

    // List files are numbered from 0, and a new list takes the first free number.
    QString ListPath(int n) const { return userpath() + "MailsData/ThI" + QString::number(n); }

    C_KVTempHome m_home;
    // Built from m_home and therefore declared after it: members are initialised in the order of
    // their declaration.
    C_ThunderbirdProfile m_profile { m_home };
    QString m_inbox;
    // The path given by the last call of List. Tests compare it to see which numbered list file
    // was used.
    QString m_listPath;
};

TEST_F(ThunderbirdScan, AListHasOneEntryPerMessageAndAnUnchangedFolderReusesIt)
{
    const QByteArray one = TestMessage("one");
    const QByteArray two = TestMessage("two", "bob@example.org", "Tue, 02 Jan 2024 11:00:00 +0000", "0001", "10000000");
    // The returned offsets say where each message starts; the second one is the first field of the
    // second entry.
    const QList<qint64> offsets = WriteTestFolder(m_inbox, { { one }, { two } });

    QStringList entries;
    QString folder = "/Local Folders/Inbox";
    ASSERT_TRUE(List(entries, folder));
    EXPECT_EQ(m_listPath, ListPath(0));
    const QDateTime first = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime();
    const QDateTime second = QDateTime(QDate(2024, 1, 2), QTime(11, 0), Qt::UTC).toLocalTime();
    const QString format = "yyyy-MM-dd hh:mm:ss";
    EXPECT_EQ(entries,
        QStringList(
            { QString("0|%1|one|alice@example.org|0|%2|%3").arg(first.toString(format)).arg(one.size()).arg(m_inbox),
                QString("%1|%2|two|bob@example.org|1|%3|%4")
                    .arg(offsets[1])
                    .arg(second.toString(format))
                    .arg(two.size())
                    .arg(m_inbox) }));
    const QFileInfo mbox(m_inbox);
    EXPECT_EQ(IndexValue(),
        QStringList({ QString::number(mbox.size()), mbox.lastModified().toString(Qt::TextDate), ListPath(0), "2",
            QString::number(one.size() + two.size()) }));

    // The second call reads neither the summary nor the list, and writes nothing.
    const QStringList before = C_ThunderbirdProfile::Tree(userpath() + "MailsData");
    const QDateTime indexTime = QFileInfo(C_KVThunderbirdScan::IndexPath()).lastModified();
    // With the summary gone, building the list again would fail, so the success below shows that
    // the old list was reused.
    QFile::remove(m_inbox + ".msf");
    QStringList again;
    ASSERT_TRUE(List(again, "Local Folders/Inbox/"));
    EXPECT_EQ(m_listPath, ListPath(0));
    EXPECT_EQ(again, entries);
    EXPECT_EQ(C_ThunderbirdProfile::Tree(userpath() + "MailsData"), before);
    EXPECT_EQ(QFileInfo(C_KVThunderbirdScan::IndexPath()).lastModified(), indexTime);
}

TEST_F(ThunderbirdScan, AGrownFolderKeepsItsEntriesAndAddsTheNewOnes)
{
    const QByteArray one = TestMessage("one");
    const QByteArray two = TestMessage("two");
    const QByteArray three = TestMessage("three");
    WriteTestFolder(m_inbox, { { one }, { two } });
    QStringList entries;
    ASSERT_TRUE(List(entries));
    ASSERT_EQ(entries.size(), 2);

    // Appended with the summary updated, and appended behind the summary's last message (as a restore
    // does while the client is closed): both are listed, once each.
    const QByteArray four = TestMessage("four");
    // The summary knows three, but the true in the last element leaves four out of it, so four can
    // only be found by reading the mbox behind the last known message.
    WriteTestFolder(m_inbox, { { one }, { two }, { three }, { four, -1, true } });
    SetModified(m_inbox, QDateTime::currentDateTime().addSecs(5));
    QStringList grown;
    ASSERT_TRUE(List(grown));
    EXPECT_EQ(m_listPath, ListPath(0));
    ASSERT_EQ(grown.size(), 4);
    // Entries already listed come through unchanged and stay in front of the new ones.
    EXPECT_EQ(grown.mid(0, 2), entries);
    EXPECT_EQ(Fields(grown)[2][2], "three");
    EXPECT_EQ(Fields(grown)[3][2], "four");
    // The summary has no size for this message, so the scan has to get it from the mbox.
    EXPECT_EQ(Fields(grown)[3][5], QString::number(four.size()));
    // The subjects one and two are equally long, and so are their messages, so one.size() * 2
    // covers both in the sum.
    EXPECT_EQ(IndexValue().mid(3), QStringList({ "4", QString::number(one.size() * 2 + three.size() + four.size()) }));
}

// The status digits are overwritten in place, so all offsets and the mbox's size stay the same and
// the modification time is the sign that something changed.
TEST_F(ThunderbirdScan, AMessageMarkedDeletedInPlaceLeavesTheList)
{
    const QByteArray one = TestMessage("one");
    const QByteArray two = TestMessage("two");
    const QByteArray three = TestMessage("three");
    WriteTestFolder(m_inbox, { { one }, { two }, { three } });
    QStringList entries;
    ASSERT_TRUE(List(entries));
    ASSERT_EQ(entries.size(), 3);

    // 0x0400 alone keeps a listed entry; 0x0008 removes it. The size stays, the time moves on.
    QByteArray expunged = two;
    // 0401 is the old 0001 with 0x0400 added. The four digits keep their width, which keeps every
    // later offset valid.
    expunged.replace("X-Mozilla-Status: 0001", "X-Mozilla-Status: 0401");
    WriteTestFolder(m_inbox, { { one }, { expunged }, { three } });
    // The index holds the time as text in whole seconds, so a rewrite within the same second could
    // look unchanged. Moving the time ahead rules that out.
    SetModified(m_inbox, QDateTime::currentDateTime().addSecs(5));
    QStringList kept;
    ASSERT_TRUE(List(kept));
    EXPECT_EQ(kept, entries);

    QByteArray deleted = one;
    // 0009 is the old 0001 with 0x0008 added.
    deleted.replace("X-Mozilla-Status: 0001", "X-Mozilla-Status: 0009");
    WriteTestFolder(m_inbox, { { deleted }, { expunged }, { three } });
    // Ten seconds, to be later than the time set for the rewrite before.
    SetModified(m_inbox, QDateTime::currentDateTime().addSecs(10));
    QStringList left;
    ASSERT_TRUE(List(left));
    EXPECT_EQ(m_listPath, ListPath(0));
    // The last entry took the removed one's place.
    EXPECT_EQ(left, QStringList({ entries[2], entries[1] }));
    // The sum drops by the removed message, while the one marked 0x0400 still counts in it.
    EXPECT_EQ(IndexValue().mid(3), QStringList({ "2", QString::number(two.size() + three.size()) }));

    // A new list never holds either.
    QFile::remove(C_KVThunderbirdScan::IndexPath());
    // Without its index entry the folder is listed from scratch, and there 0x0400 is enough to
    // keep a message out. Of the three, the unmarked one is left.
    QStringList fresh;
    ASSERT_TRUE(List(fresh));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(Fields(fresh)[0][2], "three");
}

TEST_F(ThunderbirdScan, ACompactedOrRewrittenFolderGetsANewList)
{
    // Listing Sent first gives it number 0 and the inbox number 1, so a rebuild that reuses the
    // inbox's number can be told from one that starts at 0 again.
    const QString sent = m_profile.LocalDir() + "Sent";
    WriteTestFolder(sent, { { TestMessage("sent") } });
    const QByteArray one = TestMessage("one");
    const QByteArray two = TestMessage("two");
    const QByteArray three = TestMessage("three");
    WriteTestFolder(m_inbox, { { one }, { two }, { three } });
    QStringList entries;
    ASSERT_TRUE(List(entries, "Local Folders/Sent/"));
    EXPECT_EQ(m_listPath, ListPath(0));
    ASSERT_TRUE(List(entries));
    EXPECT_EQ(m_listPath, ListPath(1));

    // The first case shortens the mbox. The second lengthens it, as newly arrived mail would, so
    // the size alone cannot tell this rewrite from growth; the listed offsets have to be checked
    // against the mbox.
    struct Case {
        const char* name;
        QList<s_TestMessage> messages;
        QStringList subjects;
    };
    // A longer first message moves every later one: the listed offsets no longer start messages.
    const Case cases[] = {
        { "compacted", { { one }, { three } }, { "one", "three" } },
        { "rewritten longer",
            { { TestMessage(
                  "one", "a@b", "Mon, 01 Jan 2024 10:00:00 +0000", "0001", "0", QByteArray(300, 'b') + "\n") },
                { two } },
            { "one", "two" } },
    };
    // Grows by 5 with each case, so every rewrite is dated after the one before it.
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept before the call, because List overwrites m_listPath.
        const QString old = m_listPath;
        WriteTestFolder(m_inbox, c.messages);
        SetModified(m_inbox, QDateTime::currentDateTime().addSecs(second += 5));
        QStringList rebuilt;
        ASSERT_TRUE(List(rebuilt));
        QStringList subjects;
        for (const QStringList& fields : Fields(rebuilt))
            subjects << fields[2];
        EXPECT_EQ(subjects, c.subjects);
        // The old list went, and the new one took the first free number.
        EXPECT_EQ(m_listPath, old);
        // Takes the list path and the entry count out of the five parts.
        EXPECT_EQ(IndexValue().mid(2, 2), QStringList({ old, QString::number(c.subjects.size()) }));
    }
    // Numbers 0 and 1 are in use, so a rebuild that left the old list in place would have made
    // this file.
    EXPECT_FALSE(QFileInfo::exists(ListPath(2)));
}

TEST_F(ThunderbirdScan, HeaderFieldsFollowTheListRules)
{
    struct Case {
        const char* name;
        QByteArray message;
        // Date, subject, sender, attachment.
        QStringList fields;
    };
    const QByteArray date = "Mon, 01 Jan 2024 10:00:00 +0000";
    const QString listed
        = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd hh:mm:ss");
    // Listed when a message has no date header, and also when its date is impossible, such as 32
    // January.
    const QString none = "1970-01-01 00:00:00";
    // The text w6l0w6k= stands for the bytes C3 A9 74 C3 A9, three characters in UTF-8. With the
    // charset in lower case each byte becomes a Latin-1 character of its own, five in all. The
    // attachment rows turn on the bit 0x10000000: 0FFFFFFF has every lower bit set and still gives
    // 0. An empty sender and a missing one are listed with different texts.
    const Case cases[] = {
        { "base64 in UTF-8", TestMessage("=?UTF-8?B?w6l0w6k=?="), { listed, "\u00e9t\u00e9" } },
        { "the charset in lower case keeps Latin-1 characters", TestMessage("=?utf-8?B?w6l0w6k=?="),
            { listed, "\u00c3\u00a9t\u00c3\u00a9" } },
        { "the encoding letter in lower case stays undecoded", TestMessage("=?UTF-8?b?w6l0w6k=?="),
            { listed, "=?UTF-8?b?w6l0w6k=?=" } },
        { "quoted-printable in ISO-8859-1", TestMessage("=?ISO-8859-1?Q?caf=E9?="), { listed, "caf\u00e9" } },
        { "only the encoded word of a piece", TestMessage("Re: =?UTF-8?B?w6l0w6k=?= !"), { listed, "\u00e9t\u00e9" } },
        { "folded onto a space", TestMessage("first\n second"), { listed, "first second" } },
        { "folded onto a tab", TestMessage("first\n\tsecond"), { listed, "first" } },
        { "slashes and bars", TestMessage("a/b|c\\d"), { listed, "a b c d" } },
        { "blank subject", TestMessage(" "), { listed, "[no subject]" } },
        { "no subject", TestMessage(QByteArray()), { listed, "[no subject]" } },
        { "plain sender", TestMessage("s", "bob@example.org"), { listed, "s", "bob@example.org" } },
        { "address without its end", TestMessage("s", "Bob <bob@example.org"), { listed, "s", "bob@example.org" } },
        { "bar in the sender", TestMessage("s", "a|b@example.org"), { listed, "s", "a b@example.org" } },
        { "empty sender", TestMessage("s", ""), { listed, "s", "unknow" } },
        { "no sender", TestMessage("s", QByteArray()), { listed, "s", "[Unknown]" } },
        { "no date", TestMessage("s", "a@b", QByteArray()), { none, "s" } },
        { "impossible date", TestMessage("s", "a@b", "Mon, 32 Jan 2024 10:00:00 +0000"), { none, "s" } },
        { "attachment", TestMessage("s", "a@b", date, "0001", "10000000"), { listed, "s", "a@b", "1" } },
        { "no attachment", TestMessage("s", "a@b", date, "0001", "0FFFFFFF"), { listed, "s", "a@b", "0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each message on its own: a folder rewritten in place to a size no smaller would keep its list.
        QFile::remove(C_KVThunderbirdScan::IndexPath());
        WriteTestFolder(m_inbox, { { c.message } });
        QStringList entries;
        ASSERT_TRUE(List(entries));
        ASSERT_EQ(entries.size(), 1);
        const QStringList fields = entries[0].split('|');
        // Holds for the rows with a bar in the subject or sender too; a bar left in place would
        // give an eighth field.
        ASSERT_EQ(fields.size(), 7);
        // Field 0 is the offset, so the expected ones start at 1. A case may name fewer than four,
        // and the rest go unchecked. The failure text counts from 1, hence 2 + i.
        for (int i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(fields[1 + i], c.fields[i]) << "field " << 2 + i;
    }
}

TEST_F(ThunderbirdScan, DatesAreLocalTimesAlsoOnTheDaysTheClockChanges)
{
    // In a zone that moves its clock, every date is listed as the full local-time conversion gives
    // it: a time the spring change skips has no local time, so it is listed as no date.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Paris");
    // Makes the C library take over the new zone, which it may otherwise have cached from an
    // earlier use.
    tzset();
    // Midday in July is two hours, or 7200 seconds, ahead of UTC in Paris. Where the zone's data
    // is not available this is false, and the fixed times at the end are not checked.
    const bool paris = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc() == 7200;
    // Paris skipped the hour from 02:00 on 31 March 2024 and had it twice on 27 October. The rows
    // lie in the gap, on both its edges, in the doubled hour and on an ordinary night; the last
    // one tries a year of three digits.
    const QByteArray dates[]
        = { "Sun, 31 Mar 2024 02:30:00 +0100", "Sun, 31 Mar 2024 01:59:59 +0100", "Sun, 31 Mar 2024 03:00:00 +0200",
              "Sun, 27 Oct 2024 02:30:00 +0200", "Sat, 30 Mar 2024 02:30:00 +0100", "Mon, 01 Jan 999 10:00:00 +0000" };
    QList<s_TestMessage> messages;
    QStringList expected;
    for (const QByteArray& date : dates) {
        messages << s_TestMessage { TestMessage("s", "a@b", date) };
        QString text = QString::fromLatin1(date);
        // Has to run while TZ is still Paris, because the zone decides whether a time exists.
        const QDateTime local = C_KVThunderbird::InetTimeToStdTime(text);
        expected << (local.isValid() ? local.toString("yyyy-MM-dd hh:mm:ss") : QString("1970-01-01 00:00:00"));
    }
    WriteTestFolder(m_inbox, messages);
    QStringList entries;
    // The result is kept and asserted later: a failed ASSERT leaves the test at once, and TZ would
    // stay changed for the tests that follow.
    const bool listed = List(entries);
    // Setting a null value can leave TZ present but empty, so a variable that was unset before is
    // removed again below.
    qputenv("TZ", zone);
    if (zone.isNull())
        qunsetenv("TZ");
    tzset();
    ASSERT_TRUE(listed);
    QStringList listedDates;
    for (const QStringList& fields : Fields(entries))
        listedDates << fields.value(1);
    EXPECT_EQ(listedDates, expected);
    if (paris) {
        // Skips the first row, whose time does not exist, and the last, from the year 999. The
        // four others keep the clock time written in the header.
        EXPECT_EQ(expected.mid(1, 4),
            QStringList(
                { "2024-03-31 01:59:59", "2024-03-31 03:00:00", "2024-10-27 02:30:00", "2024-03-30 02:30:00" }));
    }
}

TEST_F(ThunderbirdScan, OnlyMessagesTheSummaryKnowsWithASizeAndNoDeletedMarkAreListed)
{
    QByteArray deleted = TestMessage("deleted");
    // Replaces the default status, so 0x0008 is the one mark on this message.
    deleted.replace("X-Mozilla-Status: 0001", "X-Mozilla-Status: 0008");
    QByteArray expunged = TestMessage("expunged");
    expunged.replace("X-Mozilla-Status: 0001", "X-Mozilla-Status: 0400");
    // Four of the six drop out, each for its own reason: a summary size of 0, the mark 0x0008, no
    // place in the summary, and the mark 0x0400. The unknown message is followed by known ones; a
    // message is taken from the mbox without the summary's help only behind the last one the
    // summary knows.
    WriteTestFolder(m_inbox,
        { { TestMessage("kept") }, { TestMessage("empty"), 0 }, { deleted }, { TestMessage("unknown"), -1, true },
            { expunged }, { TestMessage("last") } });
    QStringList entries;
    ASSERT_TRUE(List(entries));
    QStringList subjects;
    for (const QStringList& fields : Fields(entries))
        subjects << fields[2];
    EXPECT_EQ(subjects, QStringList({ "kept", "last" }));
}

TEST_F(ThunderbirdScan, TheFirstLineMayPrecedeTheFirstSeparator)
{
    struct Case {
        const char* name;
        QByteArray lead;
        bool listed;
    };
    // Both leads are 13 bytes long, so the summary is the same in both cases and the number of
    // lines alone decides.
    const Case cases[] = {
        { "a line before the separator", "garbage line\n", true },
        { "two lines before it", "garbage\nmore\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray message = TestMessage("one");
        C_ThunderbirdProfile::Write(m_inbox, c.lead + message);
        // The offset given is the true one behind the lead, so the failure of the second case
        // comes from the mbox and not from a wrong summary.
        C_ThunderbirdProfile::Write(m_inbox + ".msf", TestSummary({ { c.lead.size(), message.size() } }));
        QFile::remove(C_KVThunderbirdScan::IndexPath());
        QStringList entries;
        EXPECT_EQ(List(entries), c.listed);
        if (c.listed) {
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(Fields(entries)[0][0], QString::number(c.lead.size()));
            EXPECT_EQ(Fields(entries)[0][2], "one");
        }
    }
    // An mbox without a single byte is a failure, not a list without entries.
    C_ThunderbirdProfile::Write(m_inbox, QByteArray());
    QStringList entries;
    EXPECT_FALSE(List(entries));
}

TEST_F(ThunderbirdScan, FailuresSayWhatIsMissing)
{
    // Written without a .msf beside it, which the second failure below depends on.
    C_ThunderbirdProfile::Write(m_inbox, TestMessage("one"));
    C_KVReportCapture log;
    QStringList entries;
    // No mbox path is found for this folder, so the parentheses in the message hold none.
    EXPECT_FALSE(List(entries, "Local Folders/Absent"));
    EXPECT_TRUE(
        log.Contains("   -Error-C_KVThunderbirdScan::GetThunderbirdMessageList() > couldn't find mbox file (  ) "
                     "for folder Local Folders/Absent/"))
        << log.Texts().join('\n').toStdString();

    EXPECT_FALSE(List(entries));
    EXPECT_TRUE(log.Contains("   -Error-C_KVThunderbirdScan::GetThunderbirdMessageList > couldn't parse Mork for "
                             "Local Folders/Inbox/"));

    // Failed lists leave no files behind.
    EXPECT_EQ(QDir(userpath() + "MailsData").entryList({ "ThI*" }, QDir::Files), QStringList());

    // The summary of a folder the client emptied holds no table of messages: what the mbox holds now
    // came since (a restore), and is listed from the mbox without a word.
    C_ThunderbirdProfile::Write(m_inbox + ".msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    // The capture still holds the errors from above, so it is a rise in their number that would
    // show a new one.
    const int errors = log.Texts().filter("-Error-").size();
    // The same call failed a moment ago. What changed is that a summary now exists, even though it
    // has no table.
    ASSERT_TRUE(List(entries));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(Fields(entries)[0][2], "one");
    EXPECT_EQ(log.Texts().filter("-Error-").size(), errors);
}

TEST_F(ThunderbirdScan, ACancelStopsTheScanAndLeavesTheIndexAlone)
{
    WriteTestFolder(m_inbox, { { TestMessage("one") }, { TestMessage("two") } });
    QStringList entries;
    ASSERT_TRUE(List(entries));
    // The index, the list and its .idx file all go, because an unchanged folder would be answered
    // from them, with no scan left to cancel.
    QFile::remove(C_KVThunderbirdScan::IndexPath());
    QFile::remove(m_listPath);
    QFile::remove(m_listPath + ".idx");
    // A cancel stays visible for two seconds, through the clearing at the start of the call.
    C_KVDataMailCanceler::SetCancel(true);
    ASSERT_TRUE(C_KVDataMailCanceler::IsCancel());
    // A cancelled scan is no failure, so true does not mean that the folder was listed.
    EXPECT_TRUE(List(entries));
    EXPECT_TRUE(entries.isEmpty());
    // An entry here would make the next call take an unfinished list for the full one.
    EXPECT_TRUE(IndexValue().isEmpty());

    // Once the window has passed, the next call builds the list.
    ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }, 10000));
    ASSERT_TRUE(List(entries));
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(IndexValue().value(3), "2");
}

TEST_F(ThunderbirdScan, ANewerClientEmptiesTheMailCaches)
{
    WriteTestFolder(m_inbox, { { TestMessage("one") } });
    QStringList entries;
    ASSERT_TRUE(List(entries));
    // Not a list file, so its removal shows that the folder's files are cleared in general and not
    // just the lists.
    const QString other = userpath() + "MailsData/other.cache";
    C_ThunderbirdProfile::Write(other, "x");
    // A directory among the caches, which the clearing has to leave in place.
    QDir().mkpath(userpath() + "MailsData/kept");

    // An index younger than the client stays.
    ASSERT_TRUE(List(entries));
    EXPECT_TRUE(QFileInfo::exists(other));

    // Dates the index back to 2000, so the client counts as newer without being touched itself.
    ASSERT_TRUE(SetModified(C_KVThunderbirdScan::IndexPath(), QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
    ASSERT_TRUE(List(entries));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo(userpath() + "MailsData/kept").isDir());
    // The list was built afresh, under the first number.
    EXPECT_EQ(m_listPath, ListPath(0));
    EXPECT_EQ(entries.size(), 1);
    // The clearing took the old index too, so this entry was written by the new scan.
    EXPECT_EQ(IndexValue().value(3), "1");
}

} // namespace
