// Whether a message to restore is in its folder already: found by subject, sender, date and size in
// the folder's message list, which a run of tests builds once per 120 seconds.
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "foundation/KVPaths.h"
#include "sources/mail/C_KVDataMailThunderbird.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVThunderbird.h"
#include "sources/mail/C_KVThunderbirdScan.h"

#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/sources/mail/KVThunderbirdStore.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Asks the Thunderbird restore check about mail records built here, and tests how long its answers
// may come from a kept folder list. Before each test a temporary profile gets an Inbox of three
// messages, whose start offsets give the sizes that a record must carry to match. The kept list
// outlives a single C_KVDataMailThunderbird object, so it is forgotten before and after each test,
// or one test's list could answer for the next. Tests age the list by advancing the clock instead
// of waiting.
class RestoredMessage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        C_KVDataMailThunderbird::Forget();
        // The offsets come back in the order of the messages, and that order is the index SizeOf
        // takes: 0 is "one", 1 is "two", 2 is "three".
        m_offsets = WriteTestFolder(m_profile.LocalDir() + "Inbox",
            { { TestMessage("one") }, { TestMessage("two", "bob@example.org") }, { TestMessage("three") } });
        // Records carry local time as text, so 10:00 UTC is converted first; two hours ahead of
        // UTC it becomes 2024-01-01 12:00:00. A fixed text would match only where local time is
        // UTC.
        m_date = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd hh:mm:ss");
    }
    void TearDown() override { C_KVDataMailThunderbird::Forget(); }

    // A message as the mail vault listed it.
    C_KVDataMailInfo Mail(const QString& subject, const QString& sender, const QString& date, uint64_t size,
        const QString& folder = "/Local Folders/Inbox/")
    {
        C_KVDataMailInfo mail;
        mail.SetMailer(static_cast<e_KVType>(C_KVDataMailInfo::kMailerThunderbird));
        mail.SetMailSubject(subject);
        mail.SetSender(sender);
        mail.SetDateLastModif(date);
        mail.SetSize(size);
        // RestoreExist looks in this folder when it is given an empty one.
        mail.SetAbsolutePath(folder);
        mail.SetVaultID(101200);
        return mail;
    }

    // A message runs from its own offset to the next one's, and the last runs to the end of the
    // file. With offsets 0, 300 and 650 and m_end 1000, the sizes are 300, 350 and 350. For the
    // last message m_end must be set first, or the difference is negative and wraps to a huge
    // unsigned number.
    uint64_t SizeOf(int i) const
    {
        return uint64_t((i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_end) - m_offsets[i]);
    }

    C_TestMailClock m_clock;
    C_KVTempHome m_home;
    // Built from m_home, so it must stay declared after it: members are initialised in order of
    // declaration.
    C_ThunderbirdProfile m_profile { m_home };
    QList<qint64> m_offsets;
    qint64 m_end = 0;
    QString m_date;
};

TEST_F(RestoredMessage, AMessageIsFoundOnlyWithTheSameSubjectSenderDateAndSize)
{
    m_end = QFileInfo(m_profile.LocalDir() + "Inbox").size();
    const uint64_t size = SizeOf(1);
    struct Case {
        const char* name;
        C_KVDataMailInfo mail;
        QString folder;
        bool found;
    };
    // Each case that must fail changes one thing against the listed message. "Two" differs from
    // "two" only in letter case, and the size is off by a single byte. In the last case the folder
    // given wins over the record's own path, which is still the Inbox that holds the message.
    const Case cases[] = {
        { "listed", Mail("two", "bob@example.org", m_date, size), QString(), true },
        { "folder given without a leading slash", Mail("two", "bob@example.org", m_date, size), "Local Folders/Inbox",
            true },
        { "other subject", Mail("Two", "bob@example.org", m_date, size), QString(), false },
        { "other sender", Mail("two", "alice@example.org", m_date, size), QString(), false },
        { "other date", Mail("two", "bob@example.org", "2024-01-01 10:00:01", size), QString(), false },
        { "other size", Mail("two", "bob@example.org", m_date, size + 1), QString(), false },
        { "another folder", Mail("two", "bob@example.org", m_date, size), "Local Folders/Absent/", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(C_KVDataMailThunderbird(&c.mail).RestoreExist(c.folder), c.found);
    }

    // A record that is not a mail record is held as none, and never found.
    const C_KVDataFolderInfo folder("/Local Folders/Inbox/", 101200, "-");
    C_KVDataMailThunderbird notMail(&folder);
    EXPECT_EQ(notMail.GetInfo(), nullptr);
    EXPECT_FALSE(notMail.RestoreExist("Local Folders/Inbox/"));
    EXPECT_FALSE(C_KVDataMailThunderbird(nullptr).RestoreExist(QString()));
}

TEST_F(RestoredMessage, ARunOfTestsBuildsTheFolderListOncePer120Seconds)
{
    m_end = QFileInfo(m_profile.LocalDir() + "Inbox").size();
    const C_KVDataMailInfo one = Mail("one", "alice@example.org", m_date, SizeOf(0));
    ASSERT_TRUE(C_KVDataMailThunderbird(&one).RestoreExist(QString()));
    // Without its index, a list built again would write one.
    ASSERT_TRUE(QFile::remove(C_KVThunderbirdScan::IndexPath()));
    const C_KVDataMailInfo three = Mail("three", "alice@example.org", m_date, SizeOf(2));
    // Fifty steps of 2 seconds make 100, still under 120, so the list built above must answer. The
    // folder's two spellings alternate because both must reach the same list; one kept per
    // spelling would be built again at i = 0 and write the index.
    for (int i = 0; i < 50; ++i) {
        m_clock.Advance(2);
        const QString folder = i % 2 ? "/Local Folders/Inbox/" : "Local Folders/Inbox";
        ASSERT_TRUE(C_KVDataMailThunderbird(&three).RestoreExist(folder)) << i;
    }
    EXPECT_FALSE(QFileInfo::exists(C_KVThunderbirdScan::IndexPath()));

    // A message restored meanwhile is counted in until the list is built again.
    const C_KVDataMailInfo restored = Mail("four", "carol@example.org", m_date, 100);
    EXPECT_FALSE(C_KVDataMailThunderbird(&restored).RestoreExist(QString()));
    // Only the kept list is told of the message; nothing is written to the mbox.
    C_KVDataMailThunderbird::NoteRestored("/Local Folders/Inbox/", restored.GetID());
    EXPECT_TRUE(C_KVDataMailThunderbird(&restored).RestoreExist(QString()));

    // The list is now 221 seconds old, and 121 seconds have passed since it was last used, so it
    // is out of date by either count.
    m_clock.Advance(121);
    EXPECT_TRUE(C_KVDataMailThunderbird(&three).RestoreExist(QString()));
    EXPECT_TRUE(QFileInfo::exists(C_KVThunderbirdScan::IndexPath()));
    // The new list comes from the folder as it stands, so the noted message is gone.
    EXPECT_FALSE(C_KVDataMailThunderbird(&restored).RestoreExist(QString()));
}

// Messages a restore appended to a folder the client had emptied: its summary knows none of them, yet
// a later restore finds each one there, also after a restart, and appends nothing again.
TEST_F(RestoredMessage, MessagesRestoredIntoAnEmptiedFolderAreFoundWhenTheListIsBuiltAgain)
{
    const QString inbox = m_profile.LocalDir() + "Inbox";
    const QList<QByteArray> messages { TestMessage("one"), TestMessage("two", "bob@example.org"),
        TestMessage("three") };
    const struct {
        const char* name;
        QByteArray summary;
    } summaries[] = {
        { "a table without rows", TestSummary({}) },
        { "no table", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n" },
    };
    for (const auto& summary : summaries) {
        SCOPED_TRACE(summary.name);
        // Without this, the second pass could be answered from the first pass's list, which held
        // the same three messages.
        C_KVDataMailThunderbird::Forget();
        C_ThunderbirdProfile::Write(inbox, QByteArray());
        C_ThunderbirdProfile::Write(inbox + ".msf", summary.summary);
        const QString saved = m_home.Sub("saved.eml");
        for (const QByteArray& message : messages) {
            C_ThunderbirdProfile::Write(saved, message);
            QString folder = "/Local Folders/Inbox/";
            ASSERT_TRUE(C_KVThunderbird().RestoreThunderbirdMessage(folder, saved));
        }
        // Messages follow one another with nothing added between them, so the size to look for
        // below is simply that of the saved bytes.
        ASSERT_EQ(C_ThunderbirdProfile::Read(inbox), messages[0] + messages[1] + messages[2]);

        m_clock.Advance(121);
        for (int i = 0; i < messages.size(); ++i) {
            const C_KVDataMailInfo mail = Mail(i == 1 ? "two"
                    : i == 0                          ? "one"
                                                      : "three",
                i == 1 ? "bob@example.org" : "alice@example.org", m_date, uint64_t(messages[i].size()));
            EXPECT_TRUE(C_KVDataMailThunderbird(&mail).RestoreExist(QString())) << i;
        }
        // One that was not restored is still missing.
        const C_KVDataMailInfo other = Mail("four", "alice@example.org", m_date, uint64_t(messages[0].size()));
        EXPECT_FALSE(C_KVDataMailThunderbird(&other).RestoreExist(QString()));
    }
}

} // namespace
