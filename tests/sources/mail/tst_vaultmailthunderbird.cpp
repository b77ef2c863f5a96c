// The Thunderbird mail vault as the meta vault makes and drives it, over a profile written in a
// temporary HOME: listings of folders and messages, existence tests, fetches and restores.
#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVChildInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/KVDataTypes.h"
#include "foundation/KVPaths.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVVaultMailThunderbird.h"
#include "sources/mail/KVMailSources.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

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

#include <memory>
#include <thread>

namespace {

// Drives a Thunderbird mail source through the meta vault and checks the answers against mbox
// files that the fixture has just written. List and ListedMail send a folder record down to the
// vault and unpack the container that comes back; the tests then compare subjects, offsets, sizes
// and bytes with what the fixture kept in its members. The registry, the source vaults and the
// mail client list live outside the fixture, so SetUp installs them before the meta vault is built
// and TearDown undoes them after it is gone. Anything that depends on age is reached by advancing
// the test clock, not by waiting.
constexpr int32_t kVault = 101200;

class ThunderbirdVault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp at once and skips the test body, but TearDown still
        // runs, so TearDown must cope with a fixture that is only partly set up.
        ASSERT_TRUE(kvtest::InstallVaultLayer());
        RegisterDataTypes();
        // The registry is handed over as a bare pointer to a member of this fixture, so it has to
        // be withdrawn in TearDown before the fixture is destroyed.
        KVSetMetaVaultInfo(&m_registry);
        KVResetSourceVaults();
        ASSERT_TRUE(KVInstallMailSources());
        m_meta = std::make_unique<C_KVMetaVault>(false);

        const QString local = m_profile.LocalDir();
        // Only "two" is given its own sender, date and further arguments; the listing test reads
        // those details back, while "one" and "three" keep the helper's defaults.
        m_inboxMessages = { TestMessage("one"),
            TestMessage("two", "bob@example.org", "Tue, 02 Jan 2024 11:00:00 +0000", "0001", "10000000"),
            TestMessage("three") };
        m_inbox = local + "Inbox";
        // The helper returns where each message starts in the mbox. The index matches
        // m_inboxMessages, so m_offsets[1] is the place of "two", which a listing must report as
        // its message ID.
        m_offsets
            = WriteTestFolder(m_inbox, { { m_inboxMessages[0] }, { m_inboxMessages[1] }, { m_inboxMessages[2] } });
        WriteTestFolder(local + "Inbox.sbd/Sub", { { TestMessage("sub") } });
        // This folder, "JUNK" and "tRaSh" are bait: the listings must leave them out at the top
        // level as well as below Inbox, and whatever the case of their letters.
        WriteTestFolder(local + "Inbox.sbd/Trash", { { TestMessage("bin") } });
        WriteTestFolder(local + "Sent", { { TestMessage("sent") }, { TestMessage("sent too") } });
        WriteTestFolder(local + "JUNK", { { TestMessage("spam") } });
        WriteTestFolder(local + "tRaSh", { { TestMessage("gone") } });
        // A second Inbox under another account. Its message "pop" must not turn up when the Inbox
        // of Local Folders is listed, so the two may not be matched by folder name alone.
        WriteTestFolder(m_profile.PopDir() + "Inbox", { { TestMessage("pop") } });
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the meta vault was made.
        if (m_meta)
            m_meta->Shut();
        // The meta vault goes first, while the registry and the source vaults it was built over
        // are still installed; the lines below then take those away.
        m_meta.reset();
        SetMailClients(nullptr);
        KVResetSourceVaults();
        KVSetMetaVaultInfo(nullptr);
    }

    // What a listing gave, one text per record: "D:" and the folder's name, or "M:" and the subject.
    e_KVNetResult List(const QString& folder, QStringList& seen, s_KVLISTOptions options = s_KVLISTOptions(),
        std::vector<std::unique_ptr<I_KVDataInfo>>* records = nullptr)
    {
        // Emptied before the request, so that a failed or cancelled listing cannot pass with the
        // texts of the call before it.
        seen.clear();
        // "app" is the application data of the listed folder; the records found in it are expected
        // to carry the same text.
        C_KVDataFolderInfo listed(folder, kVault, "app");
        I_KVDataContainer* out = nullptr;
        const e_KVNetResult result = m_meta->Req_LIST(1, &listed, out, options);
        // The container belongs to the caller whatever the result says, so it is taken over before
        // the result is looked at. It may be null, which the loop condition allows for.
        std::unique_ptr<I_KVDataContainer> owned(out);
        // Counting up while extracting relies on Extract leaving the count and the other places as
        // they are. If it closed the gap, four records would end the loop after two: i = 2 would
        // meet a count of 2.
        for (unsigned long i = 0; owned && i < owned->Count(); ++i) {
            std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
            if (const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get()))
                seen << "M:" + mail->GetMailSubject();
            else if (const auto* sub = dynamic_cast<const C_KVDataFolderInfo*>(record.get()))
                seen << "D:" + sub->GetAbsoluteName();
            // Handed on only after its text has been read, since the move leaves this pointer
            // null. Without a records argument the record is freed at the end of the turn.
            if (records)
                records->push_back(std::move(record));
        }
        // Sorting makes the comparison independent of the order of delivery. Folders come first
        // because "D" sorts before "M", and the Inbox subjects end up as one, three, two.
        seen.sort();
        return result;
    }

    // Lists the Inbox and hands the first message with this subject to the caller, who then owns
    // it; the other records die with the local vector. Null means that no such message was listed,
    // so a caller checks it before use.
    std::unique_ptr<C_KVDataMailInfo> ListedMail(const QString& subject)
    {
        QStringList seen;
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_EQ(List("/Local Folders/Inbox/", seen, s_KVLISTOptions(), &records), KVNET_OK);
        for (auto& record : records)
            if (auto* mail = dynamic_cast<C_KVDataMailInfo*>(record.get()); mail && mail->GetMailSubject() == subject)
                return std::unique_ptr<C_KVDataMailInfo>(static_cast<C_KVDataMailInfo*>(record.release()));
        return nullptr;
    }

    C_TestMailClock m_clock;
    C_KVTempHome m_home;
    // Built from m_home, so it must stay declared after it: members are made in the order of
    // declaration and destroyed in reverse.
    C_ThunderbirdProfile m_profile { m_home };
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
    QList<QByteArray> m_inboxMessages;
    QList<qint64> m_offsets;
    QString m_inbox;
};

TEST_F(ThunderbirdVault, TheMetaVaultMakesItForItsConfigurationType)
{
    // The vault stays with the meta vault; the tests use the bare pointer and never delete it
    // themselves.
    I_KVVault* vault = m_meta->CreateVault(kVault);
    ASSERT_NE(dynamic_cast<C_KVVaultMailThunderbird*>(vault), nullptr);
    EXPECT_EQ(static_cast<int>(vault->GetType()), 107);
    EXPECT_EQ(vault->GetVaultID(), kVault);
    // Starts one below the first capability so that a value outside the range is seen to answer
    // false as well. A capability added to or taken from the vault has to be changed in this
    // expression too.
    for (int cap = -1; cap <= 16; ++cap)
        EXPECT_EQ(vault->GetVaultCapability(static_cast<e_KVVaultCap>(cap)),
            cap == 0 || cap == 1 || cap == 3 || cap == 5 || cap == 15)
            << cap;

    // Every request it does not offer answers 13 at once, null arguments too.
    QString link, second;
    unsigned long long used = 0, size = 0;
    bool empty = false;
    EXPECT_EQ(vault->Req_COPY(1, nullptr, nullptr, false), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_MOVE(1, nullptr, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_RENAME(1, nullptr, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_DELETE(1, {}, true, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_CREATE(1, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_EXIST_LIST(1, {}, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_INFO(1, nullptr, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_INFO(1, &used, &size), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_GETSIZE(1, QString(), QString(), nullptr, true), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_LINK_CREATE(1, {}, {}, link, second, QString(), false), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_LINK_UPDATE(1, QString(), QString(), false), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_EMPTY_TRASH(1), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_RESTORE_TRASH(1, {}, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault->Req_IS_EMPTY(empty), KVNET_NOT_SUPPORTED);
    // After DeleteVault the same pointer is expected for the same ID, which is also why other
    // tests can call CreateVault(kVault) inline, again and again, without giving anything back.
    m_meta->DeleteVault(vault);
    EXPECT_EQ(m_meta->CreateVault(kVault), vault);
}

TEST_F(ThunderbirdVault, ListingsGiveFoldersThenMessagesWithoutJunkOrTrash)
{
    QStringList seen;
    ASSERT_EQ(List("/", seen), KVNET_OK);
    // The sort compares character codes, so the capital "L" comes before the small "a".
    EXPECT_EQ(seen, QStringList({ "D:/Local Folders/", "D:/alice@example.org/" }));
    ASSERT_EQ(List("/Local Folders/", seen), KVNET_OK);
    EXPECT_EQ(seen, QStringList({ "D:/Local Folders/Inbox/", "D:/Local Folders/Sent/" }));

    std::vector<std::unique_ptr<I_KVDataInfo>> records;
    // Asked here without the closing slash and further down with it: both must give the same
    // records, and the absolute path below carries the slash either way.
    ASSERT_EQ(List("/Local Folders/Inbox", seen, s_KVLISTOptions(), &records), KVNET_OK);
    EXPECT_EQ(seen, QStringList({ "D:/Local Folders/Inbox/Sub/", "M:one", "M:three", "M:two" }));
    // Borrowed from records, so it is valid only as long as that vector is neither cleared nor
    // filled again.
    const C_KVDataMailInfo* two = nullptr;
    for (const auto& record : records)
        if (const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get());
            mail && mail->GetMailSubject() == "two")
            two = mail;
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(static_cast<int>(two->GetMailer()), 8);
    // The ID is the byte offset in the mbox written as a decimal number. Together with the folder
    // ID, which is the path of the mbox, it tells a later fetch where to read.
    EXPECT_EQ(two->GetMessageID(), QString::number(m_offsets[1]));
    // The header gives 11:00 at offset +0000 and the record holds local time, so the expected text
    // is converted too; a fixed text would pass in one time zone only.
    EXPECT_EQ(two->GetDateLastModif(),
        QDateTime(QDate(2024, 1, 2), QTime(11, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(two->GetSender(), "bob@example.org");
    EXPECT_TRUE(two->HasAttachment());
    EXPECT_EQ(two->GetSize(), uint64_t(m_inboxMessages[1].size()));
    EXPECT_EQ(two->GetFolderID(), m_inbox);
    EXPECT_EQ(two->GetAllAttributes(), 1u);
    EXPECT_EQ(two->GetVaultID(), kVault);
    EXPECT_EQ(two->GetApplicationData(), "app");
    EXPECT_EQ(two->GetAbsolutePath(), "/Local Folders/Inbox/");
    EXPECT_EQ(two->GetDisplayInfo()->GetCaption(), "two");

    struct Case {
        const char* name;
        bool filesOnly, foldersOnly, firstOnly;
        QStringList seen;
    };
    // The last case keeps one record of each kind, not one in total: the only subfolder and "one",
    // which is the first message of the mbox.
    const Case cases[] = {
        { "messages only", true, false, false, { "M:one", "M:three", "M:two" } },
        { "folders only", false, true, false, { "D:/Local Folders/Inbox/Sub/" } },
        { "the first of each", false, false, true, { "D:/Local Folders/Inbox/Sub/", "M:one" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_KVLISTOptions options;
        options.filesOnly = c.filesOnly;
        options.foldersOnly = c.foldersOnly;
        options.firstOnly = c.firstOnly;
        ASSERT_EQ(List("/Local Folders/Inbox/", seen, options), KVNET_OK);
        EXPECT_EQ(seen, c.seen);
    }

    // A folder that does not exist is no error: the request succeeds and gives nothing, so a
    // caller cannot tell it from an empty folder by the result code.
    ASSERT_EQ(List("/Local Folders/Absent/", seen), KVNET_OK);
    EXPECT_TRUE(seen.isEmpty());
    C_KVReportCapture log;
    I_KVDataContainer* out = nullptr;
    C_KVDataMailInfo notAFolder;
    notAFolder.SetVaultID(kVault);
    // Asked of the vault itself, so that its own check is what answers. A record of the wrong kind
    // and a null one are refused alike, and the container pointer is left null.
    EXPECT_EQ(m_meta->CreateVault(kVault)->Req_LIST(1, &notAFolder, out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_meta->CreateVault(kVault)->Req_LIST(1, nullptr, out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailThunderbird::Req_LIST() Invalid DataInfo"));
}

TEST_F(ThunderbirdVault, WithoutAProfileOrTheClientAListingHasNothing)
{
    // The client list is built while only the other client is there; it stands for 900 seconds.
    C_KVTempHome bare;
    QDir().mkpath(bare.Sub("Library/Mail"));
    // This call is what fills the client list, so it has to come before the profile is written;
    // otherwise Thunderbird would be on the list and the empty listing below could not happen.
    ASSERT_EQ(C_KVMailers().getMailClients(), QStringList({ "Mac Mail" }));
    QStringList seen;
    C_KVReportCapture log;
    // No profile at all is a failure, whereas further down a profile whose client is not yet on
    // the list gives success without records.
    EXPECT_EQ(List("/", seen), KVNET_FAILURE);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailThunderbird::Req_LIST : can't retrieve folders list"));

    C_ThunderbirdProfile profile(bare);
    WriteTestFolder(profile.LocalDir() + "Inbox", { { TestMessage("one") } });
    EXPECT_EQ(List("/", seen), KVNET_OK);
    EXPECT_TRUE(seen.isEmpty());
    // The lock was let go: the next listing, once the client is seen, works.
    m_clock.Advance(901);
    EXPECT_EQ(List("/Local Folders/Inbox/", seen), KVNET_OK);
    EXPECT_EQ(seen, QStringList({ "M:one" }));
}

TEST_F(ThunderbirdVault, ACancelStopsAListingAndALaterOneWorks)
{
    // The flag is static and so shared by the whole process. Nothing here sets it back: it is
    // expected to drop by itself, which the wait below relies on.
    C_KVDataMailCanceler::SetCancel(true);
    ASSERT_TRUE(C_KVDataMailCanceler::IsCancel());
    QStringList seen;
    EXPECT_EQ(List("/Local Folders/Inbox/", seen), KVNET_CANCELLED);
    C_KVDataFolderInfo inbox("/Local Folders/Inbox/", kVault, "-");
    I_KVDataInfo* found = nullptr;
    C_KVReportCapture log;
    EXPECT_EQ(m_meta->Req_EXIST(1, &inbox, &found), KVNET_CANCELLED);
    // A cancelled existence test still gives out a record, and the caller has to free it. A caller
    // must therefore read the result code first and not take the pointer alone as the answer.
    std::unique_ptr<I_KVDataInfo> copy(found);
    EXPECT_NE(copy, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailThunderbird::Req_EXIST() > Cancel"));

    // Must come before the next listing, which would otherwise be cancelled too. It also keeps the
    // flag from reaching the tests that run afterwards in the same process.
    ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }, 10000));
    EXPECT_EQ(List("/Local Folders/Inbox/", seen), KVNET_OK);
    EXPECT_EQ(seen.size(), 4);
}

TEST_F(ThunderbirdVault, AFetchCopiesTheMessageOnlyWhileItsPlaceHoldsIt)
{
    // Taken from a real listing, so the record carries the offset, size and mbox path that the
    // fetch goes by.
    std::unique_ptr<C_KVDataMailInfo> two = ListedMail("two");
    ASSERT_NE(two, nullptr);
    QString target = tmppath() + "fetched";
    QDir().mkpath(tmppath());
    ASSERT_EQ(m_meta->Req_GET(1, two.get(), target, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), m_inboxMessages[1]);
    std::unique_ptr<C_KVDataMailInfo> three = ListedMail("three");
    // The target still holds "two" from the fetch before; the comparison below passes only if the
    // file is replaced and not appended to.
    ASSERT_EQ(m_meta->Req_GET(1, three.get(), target, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), m_inboxMessages[2]);

    // Compacted since the listing: other bytes lie at the recorded place, and none are sent.
    WriteTestFolder(m_inbox, { { m_inboxMessages[0] }, { m_inboxMessages[2] } });
    // Removed so that the existence check below speaks about the failed fetches alone. The old
    // place of "two" is now where "three" begins, so finding the start of some message there must
    // not be enough.
    QFile::remove(target);
    C_KVReportCapture log;
    EXPECT_EQ(m_meta->Req_GET(1, two.get(), target, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_EQ(m_meta->Req_GET(1, three.get(), target, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(log.Contains("C_KVVaultMailThunderbird::Req_GET() > no whole message at"));

    // Offsets beyond 4 GiB are offsets like any other.
    const QString big = m_profile.LocalDir() + "Big";
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5 GiB is 5368709120, past the 4294967296 that 32 bits can count; cut to 32 bits it would
        // become 1073741824 and the fetch would read from the hole. The seek leaves that hole
        // unwritten.
        ASSERT_TRUE(file.seek(5LL << 30));
        ASSERT_EQ(file.write(m_inboxMessages[0]), m_inboxMessages[0].size());
    }
    // No listing is needed: a copy of a listed record with a new offset, mbox path and size is
    // enough for the vault to find the message.
    C_KVDataMailInfo far(*two);
    far.SetMessageID(QString::number(5LL << 30));
    far.SetFolderID(big);
    far.SetSize(uint64_t(m_inboxMessages[0].size()));
    ASSERT_EQ(m_meta->Req_GET(1, &far, target, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(C_ThunderbirdProfile::Read(target), m_inboxMessages[0]);
}

// An mbox over 2 GiB: its later messages are listed at their own offsets and fetched whole, whether
// the summary keys them by offset (older profiles) or keeps the offset in "storeToken" (today's).
TEST_F(ThunderbirdVault, MessagesBeyond2GiBAreListedAndFetchedAtTheirOffsets)
{
    const QByteArray far = TestMessage("far");
    // Length of the first line with its line break, needed to work out the shorter size that the
    // second case writes into its summary.
    const int separatorLine = far.indexOf('\n') + 1;
    struct Case {
        const char* name;
        const char* folder;
        qint64 offset;
        QByteArray summary;
    };
    // The head names column 87 "size" and column B2 "storeToken"; the rows in the cases set them
    // through ^87 and ^B2. Sizes are written in hexadecimal, the store token in decimal.
    const QByteArray head = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> (80=ns:msg:db:row:scope:msgs:all)(87=size)"
                            "(B2=storeToken)>\n{1:^80 {(k^96:c)(s=9)}\n";
    const auto hex = [](qint64 value) { return QByteArray::number(value, 16).toUpper(); };
    // 0x80000010 is 2147483664, just over the signed 32-bit limit of 2147483647. 0x100000010 is
    // 4294967312, the number in the store token; cut to 32 bits it would be 16, inside the first
    // message.
    const Case cases[] = {
        // A first message the summary gives no size is not listed; the scan goes on at the next row.
        { "keyed by offset", "Old", 0x80000010LL, head + "[0(^87=0)][80000010(^87=" + hex(far.size()) + ")]}\n" },
        // Today's size leaves out the "From " line and the blank line at the end.
        { "offset in storeToken", "New", 0x100000010LL,
            head + "[1(^B2=0)(^87=0)][2(^B2=4294967312)(^87=" + hex(far.size() - separatorLine - 1) + ")]}\n" },
    };
    // Both folders are there before the first listing: a folder list is reused for a while.
    for (const Case& c : cases) {
        const QString big = m_profile.LocalDir() + c.folder;
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(TestMessage("near")), 0);
        // The rest of the first message is a hole in the file.
        ASSERT_TRUE(file.seek(c.offset - 1));
        ASSERT_EQ(file.write("\n" + far), far.size() + 1);
        C_ThunderbirdProfile::Write(big + ".msf", c.summary);
    }
    QDir().mkpath(tmppath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        ASSERT_EQ(List("/Local Folders/" + QString(c.folder) + "/", seen, s_KVLISTOptions(), &records), KVNET_OK);
        ASSERT_EQ(seen, QStringList { "M:far" });
        const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(records.front().get());
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->GetMessageID(), QString::number(c.offset));
        // The whole message in both cases. For "New" the listing has to add back the first line
        // and the closing blank line that the summary's size leaves out.
        EXPECT_EQ(mail->GetSize(), uint64_t(far.size()));
        QString target = tmppath() + "fetched";
        ASSERT_EQ(m_meta->Req_GET(1, mail, target, KVGETROLE_FETCH), KVNET_OK);
        EXPECT_EQ(C_ThunderbirdProfile::Read(target), far);
    }
}

TEST_F(ThunderbirdVault, ARestoreAppendsOnceAndTheMessageIsThenThere)
{
    std::unique_ptr<C_KVDataMailInfo> two = ListedMail("two");
    ASSERT_NE(two, nullptr);
    QString saved = tmppath() + "saved";
    QDir().mkpath(tmppath());
    // Saved before the mbox is rewritten, since this copy is what the restore puts back.
    ASSERT_EQ(m_meta->Req_GET(1, two.get(), saved, KVGETROLE_FETCH), KVNET_OK);

    // The message leaves its folder (compacted away, the summary rewritten by the client).
    WriteTestFolder(m_inbox, { { m_inboxMessages[0] }, { m_inboxMessages[2] } });
    I_KVDataInfo* found = nullptr;
    // Absence is a success with a null pointer, not an error code, so both have to be checked.
    ASSERT_EQ(m_meta->Req_EXIST(1, two.get(), &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);

    // The same record that was fetched names the folder to write to. The message must land behind
    // the others with its bytes unchanged and nothing before it moved.
    ASSERT_EQ(m_meta->Req_PUT(1, saved, two.get(), false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(C_ThunderbirdProfile::Read(m_inbox), m_inboxMessages[0] + m_inboxMessages[2] + m_inboxMessages[1]);
    // The record still holds its old offset, where "three" now begins, so the message has to be
    // recognised by something other than its place.
    ASSERT_EQ(m_meta->Req_EXIST(1, two.get(), &found), KVNET_OK);
    std::unique_ptr<I_KVDataInfo> present(found);
    EXPECT_NE(present, nullptr);

    // Found again once the remembered list has gone too: the list takes in what follows the summary.
    m_clock.Advance(121);
    ASSERT_EQ(m_meta->Req_EXIST(1, two.get(), &found), KVNET_OK);
    // The pointer is used again for each request; reset takes over the new record and frees the
    // one before.
    present.reset(found);
    EXPECT_NE(present, nullptr);
    EXPECT_EQ(m_meta->CreateVault(kVault)->Req_PUT(1, saved, nullptr, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
}

TEST_F(ThunderbirdVault, FoldersExistWhenTheyHaveAnMbox)
{
    struct Case {
        const char* folder;
        bool exists;
    };
    const Case cases[] = { { "/Local Folders/Inbox/", true }, { "/Local Folders/Inbox/Sub/", true },
        { "/Local Folders/Absent/", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        C_KVDataFolderInfo folder(c.folder, kVault, "-");
        I_KVDataInfo* found = nullptr;
        ASSERT_EQ(m_meta->Req_EXIST(1, &folder, &found), KVNET_OK);
        std::unique_ptr<I_KVDataInfo> owned(found);
        // Each case answers KVNET_OK, so only the pointer tells a folder that is there from one
        // that is not.
        EXPECT_EQ(owned != nullptr, c.exists);
    }
    C_KVReportCapture log;
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_meta->CreateVault(kVault)->Req_EXIST(1, nullptr, &found), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultMailThunderbird::Req_EXIST() > Bad Param"));
}

TEST_F(ThunderbirdVault, ChildInfoCountsEveryMessageOfTheFolderTree)
{
    C_KVDataFolderInfo local("/Local Folders/", kVault, "-");
    I_KVChildInfo* info = nullptr;
    ASSERT_EQ(m_meta->Req_GETCHILDINFO(1, &local, &info, false, false), KVNET_OK);
    std::unique_ptr<I_KVChildInfo> owned(info);
    // Inbox (3), its Sub (1) and Sent (2): the trash and junk folders are not listed.
    uint64_t size = 0;
    // The expected size is that of the mbox files themselves; the summaries beside them do not
    // count.
    for (const QString& mbox : { m_inbox, m_profile.LocalDir() + "Inbox.sbd/Sub", m_profile.LocalDir() + "Sent" })
        size += uint64_t(QFileInfo(mbox).size());
    // 3 + 1 + 2 messages. The folders are not counted, or the number would be higher.
    EXPECT_EQ(owned->Count(), 6u);
    EXPECT_EQ(owned->GetSize(), size);
}

// Holds the first listing inside the lock until the second one has said that it waits.
class C_HoldingCapture : public C_KVReportCapture
{
public:
    // Called from both listing threads. The exchange lets just one caller see false, so only the
    // first listing to report this line is held; the second passes through and can go on to the
    // lock.
    void Report(const QString& text, e_KVReportType level, unsigned long tag, unsigned long flag) override
    {
        // Stored before the wait starts, and outside it, so that the line of the other thread can
        // still come in and end the wait.
        C_KVReportCapture::Report(text, level, tag, flag);
        if (text == "C_KVVaultMailThunderbird::Req_LIST() /Local Folders/Inbox/" && !m_held.exchange(true))
            kvtest::WaitUntil([this] { return Contains("is locked, waiting..."); }, 20000);
    }
    // Atomic because the test thread polls it while the listing thread sets it.
    std::atomic<bool> m_held { false };
};

TEST_F(ThunderbirdVault, ARequestThatFindsTheLockTakenSaysSoAndWaits)
{
    C_HoldingCapture log;
    QStringList first, second;
    std::thread other([&] { List("/Local Folders/Inbox/", first); });
    // From here on the other thread stands inside the lock, so the request below is sure to find
    // it taken; without this wait the two could run one after the other and never meet.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return log.m_held.load(); }));
    QStringList seen;
    C_KVDataFolderInfo inbox("/Local Folders/Inbox/", kVault, "-");
    I_KVDataContainer* out = nullptr;
    EXPECT_EQ(m_meta->Req_LIST(1, &inbox, out, s_KVLISTOptions()), KVNET_OK);
    std::unique_ptr<I_KVDataContainer> owned(out);
    // The other thread writes into first, so it has to be finished before first is read.
    other.join();
    EXPECT_EQ(first.size(), 4);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->Count(), 4u);
    bool waited = false;
    for (const C_KVReportCapture::Line& line : log.Lines())
        if (line.text == "C_KVVaultMailThunderbird::Req_LIST() is locked, waiting...")
            waited = line.level == KVREPORT_PRIMARY && line.tag == 1;
    EXPECT_TRUE(waited);
}

} // namespace
