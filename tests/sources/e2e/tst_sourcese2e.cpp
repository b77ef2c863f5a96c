// The source vaults end to end: stores and files of other programs, made in a temporary HOME, are
// scanned by the real scanner, compared and uploaded by the engine's own actions to the stand-in on
// loopback, deleted, and brought back by the engine's restore action through the same vaults.
#include "engine/actions/C_KVActionBackupParallel.h"
#include "engine/actions/C_KVActionCompareParallel.h"
#include "engine/actions/C_KVActionRestore.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "engine/C_KVBackupClientFactory.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "platform/addressbook/C_KVABPerson.h"
#include "platform/addressbook/I_KVAddressBook.h"
#include "service/C_KVNet.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/contacts/KVContactSources.h"
#include "sources/mail/C_KVDataMailThunderbird.h"
#include "sources/mail/C_KVVaultMailMacMail.h"
#include "sources/mail/KVMailSources.h"
#include "tests/engine/KVUploadStage.h"
#include "tests/sources/bookmarks/KVBookmarkTestKit.h"
#include "tests/sources/contacts/KVContactFixtures.h"
#include "tests/sources/mail/KVMacMailStore.h"
#include "tests/sources/mail/KVThunderbirdFixture.h"
#include "tests/sources/mail/KVThunderbirdStore.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVWaitUntil.h"
#include "vault/KVSourceVaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(", ").toStdString() << '}';
}

namespace {

using namespace kvupload_test;

constexpr int kLongWaitMs = 240000;

// The stage of the upload tests with the mail, contact and bookmark vaults made by the meta vault, the
// process table holding only this test's children (no browser or mail program of the machine counts).
class SourcesEndToEnd : public C_UploadStage
{
protected:
    void SetUp() override
    {
        SetProcessTable(&m_processes);
        // Installed once a process: the mail sources also hand over the mail-client detector.
        if (!KVSourceVaultMakerFor(C_KVVaultContactThunderbird::kConfigType)) {
            ASSERT_TRUE(KVInstallContactSources());
        }
        if (!KVSourceVaultMakerFor(C_KVVaultMailMacMail::kConfigType)) {
            ASSERT_TRUE(KVInstallMailSources());
        }
        MakeStores();
        if (HasFatalFailure())
            return;
        C_UploadStage::SetUp();
        if (HasFatalFailure())
            return;
        // Uploads answer the stored item's listing line, as the service does today.
        C_KVServer::SetSessionVersion(6, QStringLiteral("PUT"));
        // The service answers in UTF-8, as the engine's HTTP configuration says at its start.
        C_KVNet::SetResultUtf8(true);
        C_KVActionCompareParallel::m_fileID = 0;
        ASSERT_TRUE(QDir().mkpath(bkpath()));
    }
    void TearDown() override
    {
        C_UploadStage::TearDown();
        C_KVNet::SetResultUtf8(false);
        SetProcessTable(nullptr);
    }
    // The stores of the other programs, made before the meta vault that finds them.
    virtual void MakeStores() { }

    // Everything the real scanner finds below the roots of these vaults, as a backup run queues it.
    QList<std::shared_ptr<I_KVDataInfo>> ScanVaults(const QList<int32_t>& vaults, long selectionID = 4)
    {
        auto selection = std::make_unique<C_KVDataInfoSelection>();
        selection->SetID(selectionID);
        for (int32_t vault : vaults)
            selection->AddDataInfo(kvscan::Record("/", vault).get(), KVSELECTION_INCLUDE);
        return Scan(selection.get(), selectionID);
    }

    // The compare and the upload worker as the engine's factory makes them, over the records: every
    // one reported, none with an error; the names of those reported as uploaded.
    int BackUp(const QList<std::shared_ptr<I_KVDataInfo>>& records)
    {
        Prioritise(records);
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED });
        std::unique_ptr<C_KVAction> compare(
            static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionCompareParallel()));
        C_KVCommand compareStart(CMD_ACTION_COMPARE);
        compare->DoAction(&compareStart, nullptr);
        std::unique_ptr<C_KVAction> worker(
            static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionBackupParallel()));
        C_KVCommand workerStart(CMD_ACTION_BACKUP);
        workerStart.AddParam(false);
        workerStart.AddParam(static_cast<uint16_t>(KV3DESCBC));
        workerStart.AddParam(false);
        worker->DoAction(&workerStart, nullptr);
        EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, records.size(), kLongWaitMs))
            << recorder.Count(CMD_TOOL_RET_BACKUP_FILE) << " of " << records.size();
        compare->Cancel_old(0);
        EXPECT_TRUE(compare->wait(60000));
        if (recorder.Count(CMD_TOOL_RET_BACKUP_FILE) < records.size()) {
            C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
            Bus()->SendCommand(&cancel);
        }
        EXPECT_TRUE(worker->wait(120000));
        // The worker reports the run's end as it goes.
        worker.reset();
        EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_PARALLEL_ENDED, 1));
        bool errors = true;
        if (const auto ended = recorder.First(CMD_TOOL_BACKUP_PARALLEL_ENDED)) {
            EXPECT_TRUE(ended->GetParam(0, &errors));
        }
        EXPECT_FALSE(errors);
        int uploaded = 0;
        for (const auto& report : recorder.Received(CMD_TOOL_RET_BACKUP_FILE)) {
            bool done = false;
            EXPECT_TRUE(report.command->GetParam(1, &done));
            uploaded += done ? 1 : 0;
        }
        return uploaded;
    }

    // The restore action in place over the restore side's automatic choice of these categories; the
    // result of each item with the name the restore announced it by.
    QList<QPair<QString, int>> Restore(const QList<int>& categories, uint16_t policy = KVRESTORE_KEEP_NEWER)
    {
        DeleteBackupSelection();
        for (int category : categories)
            EXPECT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(1, category), "1", 3));
        EXPECT_TRUE(CreateBackupSelection());
        EXPECT_TRUE(InitBackupSelection());
        C_KVCommandRecorder recorder(
            Bus(), { CMD_TOOL_RESTORE_ENDED, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_ASK_LOW_SPACE_CONTINUE });
        // A disk the machine finds short of room goes on all the same.
        recorder.onReceive = [this](I_KVCommand* command) {
            if (command->GetCommandID() != CMD_TOOL_ASK_LOW_SPACE_CONTINUE)
                return;
            C_KVCommand reply(CMD_TOOL_RET_LOW_SPACE_CONTINUE);
            reply.SetReceiverID(command->GetReceiverID());
            reply.SetTransactionID(command->GetTransactionID());
            reply.AddParam(false);
            Bus()->SendCommand(&reply);
        };
        C_KVActionRestore action;
        C_KVCommand start(CMD_ACTION_RESTORE);
        start.AddParam(policy);
        start.AddParam(QString());
        start.AddParam(false);
        action.DoAction(&start, nullptr);
        EXPECT_TRUE(action.wait(kLongWaitMs));
        EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_RESTORE_ENDED, 1));
        QList<QPair<QString, int>> results;
        for (const auto& end : recorder.Received(CMD_TOOL_RESTORE_FILE_END))
            results.append({ end.texts.value(0), static_cast<int>(end.numbers.value(0)) });
        return results;
    }

    kvtest::C_OwnChildrenTable m_processes { GetProcessTable() };
};

// Chromium's bookmark file and Firefox's places database as the browsers wrote them, and Safari's
// bookmark file, each one record named by its date.
class BookmarksEndToEnd : public SourcesEndToEnd
{
protected:
    struct s_File {
        QString relative;
        QString date;
    };
    void MakeStores() override
    {
        ASSERT_TRUE(kvtest::CopyBrowserData("firefox", m_home.Sub(".config/mozilla/firefox")));
        ASSERT_TRUE(kvtest::CopyBrowserData("chromium", m_home.Sub(".config/chromium")));
        ASSERT_TRUE(
            kvtest::WriteBytes(m_home.Sub(Safari().relative), "<plist><dict><key>Title</key></dict></plist>\n"));
        for (const s_File& file : Files())
            ASSERT_TRUE(RestoreDate(m_home.Sub(file.relative), file.date)) << file.relative.toStdString();
    }
    static s_File Chrome() { return { ".config/chromium/Default/Bookmarks", "2011-09-14 18:03:27" }; }
    static s_File Safari() { return { "Library/Safari/Bookmarks.plist", "2012-01-02 03:04:05" }; }
    static s_File Firefox()
    {
        return { ".config/mozilla/firefox/" + kvtest::FirefoxFixtureProfile() + "/places.sqlite",
            "2013-05-06 07:08:09" };
    }
    static QList<s_File> Files() { return { Chrome(), Safari(), Firefox() }; }
    // Every bookmark of the database: its folder, title and address.
    QStringList Bookmarks() const
    {
        return kvtest::Column(m_home.Sub(Firefox().relative),
            "SELECT IFNULL(f.title,'')||'|'||IFNULL(b.title,'')||'|'||p.url FROM moz_bookmarks b JOIN moz_places p ON "
            "p.id=b.fk "
            "JOIN moz_bookmarks f ON f.id=b.parent ORDER BY b.id");
    }
};

TEST_F(BookmarksEndToEnd, TheDeletedFilesComeBackWithTheirBytesDatesAndBookmarks)
{
    QMap<QString, QByteArray> before;
    for (const s_File& file : Files())
        before.insert(file.relative, kvtest::ReadBytes(m_home.Sub(file.relative)));
    const QStringList bookmarks = Bookmarks();
    ASSERT_EQ(bookmarks.size(), 19);
    const QString profile = QFileInfo(m_home.Sub(Firefox().relative)).path();
    const QStringList profileFiles = QDir(profile).entryList(QDir::Files);

    const auto records = ScanVaults({ 100007, 100008, 100009 });
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(BackUp(records), 3);
    // The browser's profile holds only what the browser wrote.
    EXPECT_EQ(QDir(profile).entryList(QDir::Files), profileFiles);

    for (const s_File& file : Files())
        ASSERT_TRUE(QFile::remove(m_home.Sub(file.relative))) << file.relative.toStdString();
    const auto results = Restore({ KVCATEGORY_FILES, KVCATEGORY_BOOKMARKS });
    EXPECT_EQ(results.size(), 3);
    for (const auto& result : results)
        EXPECT_EQ(result.second, 0) << result.first.toStdString();
    for (const s_File& file : Files()) {
        const QString path = m_home.Sub(file.relative);
        // Firefox's database comes back as the consistent copy that was taken of it: the same rows.
        if (file.relative != Firefox().relative) {
            EXPECT_EQ(kvtest::ReadBytes(path), before.value(file.relative)) << file.relative.toStdString();
        }
        EXPECT_EQ(kvtest::ModifTime(path), file.date) << file.relative.toStdString();
    }
    EXPECT_EQ(Bookmarks(), bookmarks);
    EXPECT_EQ(kvtest::Value(m_home.Sub(Firefox().relative), "PRAGMA integrity_check"), "ok");
    kvtest::KeepForBrowserCheck("firefox-whole/.config/mozilla/firefox", m_home.Sub(".config/mozilla/firefox"));
    kvtest::KeepForBrowserCheck("chromium-whole/.config/chromium", m_home.Sub(".config/chromium"));
}

// Firefox's bookmarks one by one, as the build that backs them up so chooses: each of the 19 a bookmark
// file on the service, all deleted in Firefox's database, and each written back as new rows.
class FirefoxBookmarksOneByOne : public BookmarksEndToEnd
{
protected:
    void SetUp() override
    {
        C_KVVaultBookmarkFirefox3::SetClock(&Clock);
        BookmarksEndToEnd::SetUp();
    }
    void TearDown() override
    {
        BookmarksEndToEnd::TearDown();
        C_KVVaultBookmarkFirefox3::SetClock(nullptr);
    }
    QStringList CoreOptions() const override
    {
        return { R"({"name": "ACTIVE_FIREFOX3", "description": "", "value": true})" };
    }
    // The vault's own clock, which sees a change of the database once a minute is up.
    static qint64 Clock() { return s_now.load(); }
    static std::atomic<qint64> s_now;
};

std::atomic<qint64> FirefoxBookmarksOneByOne::s_now { 1000000000000 };

TEST_F(FirefoxBookmarksOneByOne, EveryBookmarkComesBackAsNewRows)
{
    const QStringList bookmarks = Bookmarks();
    const auto records = ScanVaults({ 100013 });
    ASSERT_EQ(records.size(), 19);
    EXPECT_EQ(BackUp(records), 19);

    ASSERT_TRUE(kvtest::ForgetUserBookmarks(m_home.Sub(Firefox().relative)));
    s_now += 61000;
    const auto results = Restore({ KVCATEGORY_FILES, KVCATEGORY_BOOKMARKS });
    EXPECT_EQ(results.size(), 19);
    for (const auto& result : results)
        EXPECT_EQ(result.second, C_KVActionRestore::kWritten) << result.first.toStdString();
    QStringList restored = Bookmarks();
    QStringList expected = bookmarks;
    restored.sort();
    expected.sort();
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(kvtest::Value(m_home.Sub(Firefox().relative), "PRAGMA integrity_check"), "ok");
}

// What firefox-esr wrote for keywords with post data, separators, folders five deep and the user's own
// order, backed up one by one; the loss is the database Firefox wrote once the user removed the folder
// "Ordered" and the two bookmarks with keywords.
class FirefoxKeptOneByOne : public FirefoxBookmarksOneByOne
{
protected:
    void MakeStores() override
    {
        ASSERT_TRUE(kvtest::CopyBrowserData("firefox-kept", m_home.Sub(".config/mozilla/firefox")));
        m_places
            = m_home.Sub(".config/mozilla/firefox/" + kvtest::FirefoxFixtureProfile("firefox-kept") + "/places.sqlite");
    }
    // The lines of Firefox's view below one folder.
    static QStringList Below(const QStringList& tree, const QString& folder)
    {
        QStringList lines;
        for (const QString& line : tree)
            if (line.startsWith(folder))
                lines << line;
        return lines;
    }
    QString m_places;
};

TEST_F(FirefoxKeptOneByOne, WhatFirefoxRemovedComesBackWithKeywordsSeparatorsAndOrder)
{
    const auto records = ScanVaults({ 100013 });
    ASSERT_EQ(records.size(), 22);
    EXPECT_EQ(BackUp(records), 22);

    ASSERT_TRUE(QFile::remove(m_places));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/firefox-kept/after-removal/places.sqlite"), m_places));
    QFile(m_places).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s_now += 61000;
    const auto results = Restore({ KVCATEGORY_FILES, KVCATEGORY_BOOKMARKS });
    EXPECT_EQ(results.size(), 22);
    int written = 0;
    for (const auto& result : results) {
        EXPECT_TRUE(result.second == C_KVActionRestore::kWritten || result.second == C_KVActionRestore::kKept)
            << result.first.toStdString() << " " << result.second;
        written += result.second == C_KVActionRestore::kWritten ? 1 : 0;
    }
    EXPECT_EQ(written, 13);

    // The folder as the user had it, each item at its place, and the keywords with their post data.
    const QStringList before = kvtest::FixtureLines("firefox-kept/what-firefox-shows.json");
    const QStringList after = kvtest::FirefoxTree(m_places);
    for (const char* folder : { "/\"menu\"", " | 2 | folder | \"Ordered\"" })
        EXPECT_EQ(Below(after, QString::fromUtf8(folder)), Below(before, QString::fromUtf8(folder))) << folder;
    QStringList toolbar = Below(after, "/\"toolbar\"");
    for (QString& line : toolbar)
        line = line.section(" | ", 2);
    toolbar.sort();
    EXPECT_EQ(toolbar,
        QStringList({ "bookmark | \"Keyword post\" | https://post.example/find | kp | q=%s&lang=en",
            "bookmark | \"Keyword search\" | https://search.example/?q=%s | ks | ",
            "bookmark | \"Plain\" | https://plain.example/ |  | ", "separator | \"\" |  |  | " }));
    EXPECT_EQ(kvtest::Value(m_places, "PRAGMA integrity_check"), "ok");
    kvtest::KeepForBrowserCheck("firefox-kept-e2e/.config/mozilla/firefox", m_home.Sub(".config/mozilla/firefox"));
}

// Chromium's two profiles as it wrote them, the second the one used last: each profile's bookmark file
// an item of its own, named by its profile, and each restored into its own profile.
class ChromiumProfilesEndToEnd : public SourcesEndToEnd
{
protected:
    void MakeStores() override
    {
        ASSERT_TRUE(kvtest::CopyBrowserData("chromium-profiles", m_home.Sub(".config/chromium")));
        ASSERT_TRUE(RestoreDate(m_home.Sub(kDefault), "2011-09-14 18:03:27"));
        ASSERT_TRUE(RestoreDate(m_home.Sub(kSecond), "2012-02-03 04:05:06"));
    }
    static constexpr const char* kDefault = ".config/chromium/Default/Bookmarks";
    static constexpr const char* kSecond = ".config/chromium/Profile 1/Bookmarks";
};

TEST_F(ChromiumProfilesEndToEnd, EachProfileIsBackedUpAndComesBackIntoItsOwnProfile)
{
    const QByteArray first = kvtest::ReadBytes(m_home.Sub(kDefault));
    const QByteArray second = kvtest::ReadBytes(m_home.Sub(kSecond));
    const auto records = ScanVaults({ 100009 });
    QStringList names;
    for (const auto& record : records)
        names << dynamic_cast<const C_KVDataWithName&>(*record).GetAbsoluteName();
    names.sort();
    // The first profile's item keeps the name today's client gave it.
    EXPECT_EQ(names, QStringList({ "/2011-09-14 18:03:27", "/Profile 1/2012-02-03 04:05:06" }));
    EXPECT_EQ(BackUp(records), 2);

    ASSERT_TRUE(QFile::remove(m_home.Sub(kDefault)));
    ASSERT_TRUE(QFile::remove(m_home.Sub(kSecond)));
    const auto results = Restore({ KVCATEGORY_FILES, KVCATEGORY_BOOKMARKS });
    EXPECT_EQ(results.size(), 2);
    for (const auto& result : results)
        EXPECT_EQ(result.second, C_KVActionRestore::kWritten) << result.first.toStdString();
    EXPECT_EQ(kvtest::ReadBytes(m_home.Sub(kDefault)), first);
    EXPECT_EQ(kvtest::ReadBytes(m_home.Sub(kSecond)), second);
    EXPECT_EQ(kvtest::ModifTime(m_home.Sub(kDefault)), "2011-09-14 18:03:27");
    EXPECT_EQ(kvtest::ModifTime(m_home.Sub(kSecond)), "2012-02-03 04:05:06");
    kvtest::KeepForBrowserCheck("chromium-profiles/.config/chromium", m_home.Sub(".config/chromium"));
}

// A Thunderbird profile of the Linux layout: local folders and a POP account, with a junk folder that
// is never backed up.
class ThunderbirdMailEndToEnd : public SourcesEndToEnd
{
protected:
    struct s_Folder {
        QString mbox;
        QList<QByteArray> messages;
    };
    void MakeStores() override
    {
        // Nothing of another test's folders is remembered.
        C_KVDataMailThunderbird::Forget();
        m_folders = {
            { m_profile.LocalDir() + "Inbox",
                { TestMessage("one"),
                    TestMessage("two", "bob@example.org", "Tue, 02 Jan 2024 11:00:00 +0000", "0001", "10000000"),
                    TestMessage("Coffee", "Carol <carol@example.org>", "Wed, 03 Jan 2024 12:00:00 +0000", "0001",
                        "00000000", "D\xc3\xa9j\xc3\xa0 vu.\n") } },
            { m_profile.LocalDir() + "Inbox.sbd/Sub", { TestMessage("sub") } },
            // Subjects beyond ASCII: an encoded word, and raw UTF-8 bytes as some senders write them.
            { m_profile.LocalDir() + "Sent",
                { TestMessage("sent"), TestMessage("sent too"), TestMessage("=?UTF-8?B?Q2Fmw6kgw6AgUGFyaXM=?="),
                    TestMessage("R\xc3\xa9sum\xc3\xa9 \xe2\x82\xac") } },
            { m_profile.PopDir() + "Inbox", { TestMessage("pop") } },
        };
        for (const s_Folder& folder : m_folders) {
            QList<s_TestMessage> messages;
            for (const QByteArray& bytes : folder.messages)
                messages.append({ bytes });
            WriteTestFolder(folder.mbox, messages);
        }
        WriteTestFolder(m_profile.LocalDir() + "Junk", { { TestMessage("spam") } });
    }
    int MessageCount() const
    {
        int count = 0;
        for (const s_Folder& folder : m_folders)
            count += folder.messages.size();
        return count;
    }

    // The folders backed up, emptied and restored: each message back whole, in any order, and
    // nothing else; the mboxes as restored.
    QMap<QString, QByteArray> BackUpEmptyAndRestore()
    {
        QMap<QString, QByteArray> restored;
        const auto records = ScanVaults({ 101200 });
        EXPECT_EQ(records.size(), MessageCount());
        EXPECT_EQ(BackUp(records), MessageCount());

        // Every folder emptied, its summary too, as the client leaves it after a compaction.
        for (const s_Folder& folder : m_folders)
            WriteTestFolder(folder.mbox, {});
        const QByteArray junk = C_ThunderbirdProfile::Read(m_profile.LocalDir() + "Junk");
        m_clock.Advance(121);

        const auto results = Restore({ KVCATEGORY_MAIL });
        EXPECT_EQ(results.size(), MessageCount());
        for (const auto& result : results)
            EXPECT_EQ(result.second, 0) << result.first.toStdString();
        for (const s_Folder& folder : m_folders) {
            const QByteArray mbox = C_ThunderbirdProfile::Read(folder.mbox);
            restored.insert(folder.mbox, mbox);
            // Each message whole, in any order, and nothing else.
            int size = 0;
            for (const QByteArray& message : folder.messages) {
                EXPECT_TRUE(mbox.startsWith(message) || mbox.contains("\n" + message))
                    << folder.mbox.toStdString() << ": " << message.left(80).toStdString();
                size += message.size();
            }
            EXPECT_EQ(mbox.size(), size) << folder.mbox.toStdString();
        }
        EXPECT_EQ(C_ThunderbirdProfile::Read(m_profile.LocalDir() + "Junk"), junk);

        return restored;
    }

    C_TestMailClock m_clock;
    C_ThunderbirdProfile m_profile { m_home };
    QList<s_Folder> m_folders;
};

TEST_F(ThunderbirdMailEndToEnd, DeletedMessagesComeBackByteForByteIntoTheirMbox)
{
    const QMap<QString, QByteArray> restored = BackUpEmptyAndRestore();
    EXPECT_EQ(restored.size(), m_folders.size());
}

TEST_F(ThunderbirdMailEndToEnd, ASecondRestoreAddsNothing)
{
    const QMap<QString, QByteArray> restored = BackUpEmptyAndRestore();
    m_clock.Advance(121);
    const auto again = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(again.size(), MessageCount());
    for (const auto& result : again)
        EXPECT_EQ(result.second, C_KVActionRestore::kKept) << result.first.toStdString();
    for (const s_Folder& folder : m_folders)
        EXPECT_EQ(C_ThunderbirdProfile::Read(folder.mbox), restored.value(folder.mbox)) << folder.mbox.toStdString();
}

// Mail as Debian's Thunderbird wrote it (tests/data/thunderbird-mail): 17 messages in Local Folders
// and a POP3 account, in summaries that number their rows by message key.
class ThunderbirdRealMailEndToEnd : public SourcesEndToEnd
{
protected:
    void MakeStores() override
    {
        // Nothing of another test's folders is remembered.
        C_KVDataMailThunderbird::Forget();
        m_profileDir = m_base.CopyInto(m_home);
        ASSERT_FALSE(m_profileDir.isEmpty());
        ASSERT_EQ(m_base.Messages().size(), 17);
    }

    // Every message of Thunderbird's own list once, at its offset with its whole length, and nothing
    // else: "mbox@offset size" each.
    QStringList Listed(const QList<std::shared_ptr<I_KVDataInfo>>& records) const
    {
        QStringList listed;
        for (const auto& record : records) {
            const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get());
            EXPECT_NE(mail, nullptr);
            if (mail)
                listed << mail->GetFolderID().mid(m_profileDir.size()) + "@" + mail->GetMessageID() + " "
                        + QString::number(mail->GetSize());
        }
        listed.sort();
        return listed;
    }
    QStringList Expected() const
    {
        QStringList expected;
        for (const s_FixtureMessage& message : m_base.Messages())
            expected << message.mbox + "@" + QString::number(message.offset) + " "
                    + QString::number(m_base.Bytes(message).size());
        expected.sort();
        return expected;
    }
    // How often each message is in the profile's mboxes, by its Message-ID.
    QMap<QByteArray, int> Copies() const
    {
        QMap<QByteArray, int> copies;
        for (const QString& mbox : m_base.Mboxes()) {
            const QByteArray bytes = C_ThunderbirdProfile::Read(m_profileDir + mbox);
            for (const s_FixtureMessage& message : m_base.Messages())
                copies[message.messageId] += bytes.count("Message-ID: <" + message.messageId + ">");
        }
        return copies;
    }

    // For a look by hand in the real Thunderbird (tests/data/thunderbird-mail/check_in_thunderbird.py):
    // the profile as the test left it, copied where KV_THUNDERBIRD_KEEP says.
    void TearDown() override
    {
        const QString keep = QString::fromLocal8Bit(qgetenv("KV_THUNDERBIRD_KEEP"));
        if (!keep.isEmpty()) {
            const QString to = keep + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
            const QString from = m_home.Sub(".thunderbird/");
            QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                QDir().mkpath(QFileInfo(to + file.mid(from.size())).path());
                QFile::copy(file, to + file.mid(from.size()));
            }
        }
        SourcesEndToEnd::TearDown();
    }

    C_TestMailClock m_clock;
    C_ThunderbirdFixture m_base { QStringLiteral("base") };
    QString m_profileDir;
};

TEST_F(ThunderbirdRealMailEndToEnd, EveryMessageIsListedOnceAndComesBackByteForByte)
{
    const auto records = ScanVaults({ 101200 });
    EXPECT_EQ(Listed(records), Expected());
    EXPECT_EQ(BackUp(records), 17);

    // Every folder emptied, with the summary Thunderbird writes for an empty folder.
    const QByteArray emptySummary = C_ThunderbirdProfile::Read(m_base.Profile() + "Mail/Local Folders/Trash.msf");
    ASSERT_FALSE(emptySummary.isEmpty());
    for (const QString& mbox : m_base.Mboxes()) {
        C_ThunderbirdProfile::Write(m_profileDir + mbox, QByteArray());
        C_ThunderbirdProfile::Write(m_profileDir + mbox + ".msf", emptySummary);
    }
    m_clock.Advance(121);

    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 17);
    for (const auto& result : results)
        EXPECT_EQ(result.second, C_KVActionRestore::kWritten) << result.first.toStdString();
    for (const QString& mbox : m_base.Mboxes()) {
        SCOPED_TRACE(mbox.toStdString());
        const QByteArray restored = C_ThunderbirdProfile::Read(m_profileDir + mbox);
        qint64 size = 0;
        for (const s_FixtureMessage& message : m_base.Messages()) {
            if (message.mbox != mbox)
                continue;
            const QByteArray bytes = m_base.Bytes(message);
            EXPECT_EQ(restored.count(bytes), 1) << message.messageId.toStdString();
            size += bytes.size();
        }
        EXPECT_EQ(restored.size(), size);
    }
}

TEST_F(ThunderbirdRealMailEndToEnd, AfterThunderbirdDeletedAndCompactedOnlyTheDeletedComeBack)
{
    const auto records = ScanVaults({ 101200 });
    ASSERT_EQ(records.size(), 17);
    EXPECT_EQ(BackUp(records), 17);

    // Thunderbird deleted three messages of the POP3 inbox and compacted it: the later ones moved.
    const C_ThunderbirdFixture compacted(QStringLiteral("compacted"));
    ASSERT_EQ(compacted.CopyInto(m_home), m_profileDir);
    const QByteArray inbox = C_ThunderbirdProfile::Read(m_profileDir + "Mail/127.0.0.1/Inbox");
    m_clock.Advance(121);

    const QList<QByteArray> deleted { "m02@fixture.example", "m05@fixture.example", "m09@fixture.example" };
    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 17);
    int written = 0;
    for (const auto& result : results) {
        EXPECT_TRUE(result.second == C_KVActionRestore::kWritten || result.second == C_KVActionRestore::kKept)
            << result.first.toStdString() << " " << result.second;
        written += result.second == C_KVActionRestore::kWritten ? 1 : 0;
    }
    EXPECT_EQ(written, 3);
    const QMap<QByteArray, int> copies = Copies();
    for (const s_FixtureMessage& message : m_base.Messages())
        EXPECT_EQ(copies.value(message.messageId), 1) << message.messageId.toStdString();
    // What Thunderbird left stays as it wrote it; the deleted messages follow it whole.
    const QByteArray after = C_ThunderbirdProfile::Read(m_profileDir + "Mail/127.0.0.1/Inbox");
    EXPECT_TRUE(after.startsWith(inbox));
    qint64 size = inbox.size();
    for (const s_FixtureMessage& message : m_base.Messages()) {
        if (deleted.contains(message.messageId)) {
            EXPECT_EQ(after.count(m_base.Bytes(message)), 1) << message.messageId.toStdString();
            size += m_base.Bytes(message).size();
        }
    }
    EXPECT_EQ(after.size(), size);
}

TEST_F(ThunderbirdRealMailEndToEnd, NoMessageWithoutATwinChangesItsID)
{
    // What today's client stored is found again under the same IDs: nothing is uploaded again.
    const auto records = ScanVaults({ 101200 });
    ASSERT_EQ(records.size(), 17);
    for (const auto& record : records) {
        const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get());
        ASSERT_NE(mail, nullptr);
        C_KVDataMailInfo plain(*mail);
        plain.GenerateID();
        EXPECT_EQ(mail->GetID(), plain.GetID()) << mail->GetMailSubject().toStdString();
    }
}

// Mail as Debian's Thunderbird wrote it (tests/data/thunderbird-mail/twins): two local accounts, two
// messages filed into two folders each, an imported mbox with LF line ends and no status lines, and
// messages kept with CRLF line ends. Thunderbird then deleted some of them and compacted those
// folders ("twins/compacted"): it wrote status lines into every message it kept.
class ThunderbirdTwinsEndToEnd : public ThunderbirdRealMailEndToEnd
{
protected:
    void MakeStores() override
    {
        C_KVDataMailThunderbird::Forget();
        m_profileDir = m_twins.CopyInto(m_home);
        ASSERT_FALSE(m_profileDir.isEmpty());
        ASSERT_EQ(m_twins.Messages().size(), 17);
    }

    // Every message backed up, then lost the way Thunderbird loses it, and the restore's results.
    QList<QPair<QString, int>> BackUpLoseAndRestore()
    {
        const auto records = ScanVaults({ 101200 });
        EXPECT_EQ(records.size(), 17);
        EXPECT_EQ(BackUp(records), 17);
        const C_ThunderbirdFixture compacted(QStringLiteral("twins/compacted"));
        EXPECT_EQ(compacted.CopyInto(m_home), m_profileDir);
        m_clock.Advance(121);
        return Restore({ KVCATEGORY_MAIL });
    }
    // How often each Message-ID is in one mbox of the profile.
    QMap<QByteArray, int> CopiesIn(const QString& mbox) const
    {
        const QByteArray bytes = C_ThunderbirdProfile::Read(m_profileDir + mbox);
        QMap<QByteArray, int> copies;
        const QByteArray head = "\nMessage-ID: <";
        for (int at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at)) {
            at += head.size();
            copies[bytes.mid(at, bytes.indexOf('>', at) - at)] += 1;
        }
        return copies;
    }
    // Each message of the folder once, as the user had them before Thunderbird deleted any.
    QMap<QByteArray, int> Before(const QString& mbox) const
    {
        QMap<QByteArray, int> before;
        for (const s_FixtureMessage& message : m_twins.Messages())
            if (message.mbox == mbox)
                before[message.messageId] += 1;
        return before;
    }
    static int Count(const QList<QPair<QString, int>>& results, int code)
    {
        return static_cast<int>(std::count_if(results.cbegin(), results.cend(),
            [code](const QPair<QString, int>& result) { return result.second == code; }));
    }

    C_ThunderbirdFixture m_twins { QStringLiteral("twins/base") };
};

TEST_F(ThunderbirdTwinsEndToEnd, OnlyTheLaterCopyOfAMessageFiledTwiceGetsAnIDOfItsOwn)
{
    const auto records = ScanVaults({ 101200 });
    ASSERT_EQ(records.size(), 17);
    QStringList changed;
    QSet<QString> ids;
    for (const auto& record : records) {
        const auto* mail = dynamic_cast<const C_KVDataMailInfo*>(record.get());
        ASSERT_NE(mail, nullptr);
        ids.insert(mail->GetID());
        C_KVDataMailInfo plain(*mail);
        plain.GenerateID();
        if (plain.GetID() != mail->GetID()) {
            changed << mail->GetAbsolutePath() + mail->GetMailSubject();
            EXPECT_EQ(mail->GetID(), plain.MakeFolderID(mail->GetAbsolutePath().mid(1)));
        }
    }
    changed.sort();
    // 2 of 17: the copies in the second account; the first copies, in Local Folders/Inbox, keep theirs.
    EXPECT_EQ(changed, QStringList({ "/Second Local/Kept/Année/Shared two", "/Second Local/Kept/Shared one" }));
    EXPECT_EQ(ids.size(), 17);
}

TEST_F(ThunderbirdTwinsEndToEnd, BothCopiesComeBackAndNothingThunderbirdKeptIsWrittenTwice)
{
    const auto results = BackUpLoseAndRestore();
    EXPECT_EQ(results.size(), 17);
    // Kept lost its 2, Imported 2 of 7, Quoting 1 of 3: those are written, the rest is kept.
    EXPECT_EQ(Count(results, C_KVActionRestore::kWritten), 5);
    EXPECT_EQ(Count(results, C_KVActionRestore::kKept), 12);
    for (const QString& mbox : m_twins.Mboxes())
        EXPECT_EQ(CopiesIn(mbox), Before(mbox)) << mbox.toStdString();

    // A second restore writes nothing.
    QMap<QString, QByteArray> after;
    for (const QString& mbox : m_twins.Mboxes())
        after.insert(mbox, C_ThunderbirdProfile::Read(m_profileDir + mbox));
    m_clock.Advance(121);
    const auto again = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(again.size(), 17);
    EXPECT_EQ(Count(again, C_KVActionRestore::kKept), 17);
    for (const QString& mbox : m_twins.Mboxes())
        EXPECT_EQ(C_ThunderbirdProfile::Read(m_profileDir + mbox), after.value(mbox)) << mbox.toStdString();

    // Nor one that replaces what it finds: an mbox can only take a second copy.
    m_clock.Advance(121);
    const auto replacing = Restore({ KVCATEGORY_MAIL }, KVRESTORE_OVERWRITE);
    EXPECT_EQ(replacing.size(), 17);
    EXPECT_EQ(Count(replacing, C_KVActionRestore::kKept), 17);
    for (const QString& mbox : m_twins.Mboxes())
        EXPECT_EQ(C_ThunderbirdProfile::Read(m_profileDir + mbox), after.value(mbox)) << mbox.toStdString();
}

// The mail client's address book "abook.mab" in its profile, three cards in the Mork form it writes.
class ThunderbirdContactsEndToEnd : public SourcesEndToEnd
{
protected:
    static QByteArray Book(bool withMarie)
    {
        QByteArray book = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"
                          "< <(a=c)> // (f=iso-8859-1)\n"
                          "  (80=ns:addrbk:db:row:scope:card:all)(81=ns:addrbk:db:row:scope:list:all)\n"
                          "  (82=ns:addrbk:db:row:scope:data:all)(83=FirstName)(84=LastName)(85=DisplayName)\n"
                          "  (86=NickName)(87=PrimaryEmail)(88=HomePhone)(89=Notes)(8A=Company)\n"
                          "  (8B=LastModifiedDate)(8C=RecordKey)(8D=LastRecordKey)\n"
                          "  (8E=ns:addrbk:db:table:kind:pab)(8F=ns:addrbk:db:table:kind:deleted)>\n"
                          "<(90=Jean)(91=Dupont)(92=jean@example.org)(93=Marie)>\n"
                          "{1:^80 {(k^8E:c)(s=9)}\n"
                          "  [1:^82(^8D=3)]\n"
                          "  [1(^83^90)(^84^91)(^87^92)(^8B=1700000000)(^8C=1)]\n";
        if (withMarie)
            book += "  [2(^83^93)(^84=Curie)(^87=marie@example.org)(^88=+33 1 02)(^89=Physics)(^8A=Sorbonne)"
                    "(^8B=1700000100)(^8C=2)]\n";
        return book + "  [3(^83=Zo$C3$A9)(^84=Dupuis)(^8C=3)]}\n";
    }
    void MakeStores() override
    {
        C_KVVaultContactThunderbird::CleanCache();
        C_ThunderbirdProfile::Write(Abook(), Book(true));
    }
    void TearDown() override
    {
        SourcesEndToEnd::TearDown();
        C_KVVaultContactThunderbird::CleanCache();
    }
    QString Abook() const { return m_profile.Profile() + "abook.mab"; }
    // The cards a scan of the address book finds, by name.
    QMap<QString, std::shared_ptr<C_KVDataContactsInfo>> Cards()
    {
        QMap<QString, std::shared_ptr<C_KVDataContactsInfo>> cards;
        for (const auto& record : ScanVaults({ 110200 }))
            if (auto card = std::dynamic_pointer_cast<C_KVDataContactsInfo>(record))
                cards.insert(card->GetShortName(), card);
        return cards;
    }

    C_TestMailClock m_clock;
    C_ThunderbirdProfile m_profile { m_home };
};

TEST_F(ThunderbirdContactsEndToEnd, ADeletedCardIsListedAgainAfterTheRestore)
{
    const QStringList names { "Jean Dupont", "Marie Curie", QString::fromUtf8("Zo\xc3\xa9 Dupuis") };
    const auto cards = Cards();
    ASSERT_EQ(QStringList(cards.keys()), QStringList(names)) << QStringList(cards.keys()).join(", ").toStdString();
    QList<std::shared_ptr<I_KVDataInfo>> records;
    for (const auto& card : cards)
        records << card;
    EXPECT_EQ(BackUp(records), 3);

    // Marie's card is deleted in the mail client.
    C_ThunderbirdProfile::Write(Abook(), Book(false));
    C_KVVaultContactThunderbird::CleanCache();
    m_clock.Advance(61);
    ASSERT_EQ(Cards().size(), 2);

    // Marie's card is written, the cards still there are kept.
    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 3);
    for (const auto& result : results)
        EXPECT_EQ(
            result.second, result.first.contains("Marie") ? C_KVActionRestore::kWritten : C_KVActionRestore::kKept)
            << result.first.toStdString();
    m_clock.Advance(61);
    const auto after = Cards();
    EXPECT_EQ(QStringList(after.keys()), names) << QStringList(after.keys()).join(", ").toStdString();
    ASSERT_TRUE(after.contains("Marie Curie"));
    EXPECT_EQ(after.value("Marie Curie")->GetMail(), "marie@example.org");
    EXPECT_EQ(after.value("Marie Curie")->GetPhone(), "+33 1 02");
    // What was there stays as the client wrote it.
    EXPECT_TRUE(C_ThunderbirdProfile::Read(Abook()).startsWith(Book(false)));
}

// The platform address book: one vCard file a person below the user's contacts folder.
class AddressBookEndToEnd : public SourcesEndToEnd
{
protected:
    void MakeStores() override
    {
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        ::tzset();
        m_store = m_home.Path() + "/.local/share/contacts/";
        const QList<std::pair<QByteArray, QByteArray>> cards {
            { "full-1",
                "N:Dupont;Zo\xc3\xa9;;;\r\nFN:Zo\xc3\xa9 Dupont\r\nNICKNAME:zo\r\nORG:Acme\r\n"
                "EMAIL;TYPE=HOME:zoe@home.example\r\nEMAIL;TYPE=WORK:zoe@work.example\r\n"
                "TEL;TYPE=HOME:+33 1 23 45 67 89\r\nTEL;TYPE=CELL:+33 6 00 00 00 01\r\n"
                "ADR;TYPE=HOME:;;1\\, rue de la Paix;Paris;;75002;France\r\n"
                "PHOTO;ENCODING=b;TYPE=png:iVBORw0KGgpwaWN0dXJl\r\nREV:2024-03-04T05:06:07Z\r\n" },
            { "plain", "N:Plain;Pat;;;\r\nEMAIL;TYPE=HOME:pat@example.org\r\nREV:2024-01-01T00:00:00Z\r\n" },
        };
        for (const auto& card : cards)
            ASSERT_TRUE(kvtest::WriteBytes(m_store + card.first + ".vcf",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + card.first + "\r\n" + card.second + "END:VCARD\r\n"));
    }
    void TearDown() override
    {
        SourcesEndToEnd::TearDown();
        Put("XDG_DATA_HOME", m_oldXdg);
        Put("TZ", m_oldTz);
        ::tzset();
    }
    static void Put(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Each person's vCard by family name.
    static QMap<QString, QByteArray> People()
    {
        QMap<QString, QByteArray> people;
        for (const C_KVABPerson& person : GetSharedAddressBook()->CopyArrayOfAllPeople())
            people.insert(person.CopyValue(KVAB_LAST_NAME), person.CopyVCardRepresentation());
        return people;
    }

    QString m_store;
    QByteArray m_oldXdg;
    QByteArray m_oldTz;
};

TEST_F(AddressBookEndToEnd, ARemovedPersonComesBackWithEveryField)
{
    const QMap<QString, QByteArray> before = People();
    ASSERT_EQ(before.keys(), (QList<QString> { "Dupont", "Plain" }));
    const auto records = ScanVaults({ 110500 });
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(BackUp(records), 2);

    ASSERT_TRUE(QFile::remove(m_store + "full-1.vcf"));
    ASSERT_EQ(People().keys(), QList<QString> { "Plain" });

    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 2);
    for (const auto& result : results)
        EXPECT_EQ(result.second, result.first.contains("zoe@") ? C_KVActionRestore::kWritten : C_KVActionRestore::kKept)
            << result.first.toStdString();
    // The person is back whole, photo included; the one who stayed is there once.
    EXPECT_EQ(People(), before);
    QByteArray photo;
    for (const C_KVABPerson& person : GetSharedAddressBook()->CopyArrayOfAllPeople())
        if (person.CopyValue(KVAB_LAST_NAME) == "Dupont")
            photo = person.CopyImageData();
    EXPECT_EQ(photo, QByteArray("\x89PNG\r\n\x1a\npicture"));
    EXPECT_EQ(GetSharedAddressBook()->CopyArrayOfAllPeople().size(), 2);
}

// Thunderbird's own profile since version 78, as its clean exit left it: four cards in "abook.sqlite",
// ".parentlock" and the "lock" link still there (tests/data/thunderbird-abook).
class ThunderbirdSqliteContactsEndToEnd : public SourcesEndToEnd
{
protected:
    void MakeStores() override
    {
        C_KVVaultContactThunderbird::CleanCache();
        const QString profile = kvtest::CopyThunderbirdFixture(m_home.Path());
        ASSERT_FALSE(profile.isEmpty());
        m_book = profile + "abook.sqlite";
    }
    void TearDown() override
    {
        SourcesEndToEnd::TearDown();
        C_KVVaultContactThunderbird::CleanCache();
    }
    // The mail of each card a scan finds, by name.
    QMap<QString, QString> Mails()
    {
        QMap<QString, QString> mails;
        for (const auto& record : ScanVaults({ 110200 }))
            if (auto card = std::dynamic_pointer_cast<C_KVDataContactsInfo>(record))
                mails.insert(card->GetShortName(), card->GetMail());
        return mails;
    }

    C_TestMailClock m_clock;
    QString m_book;
};

TEST_F(ThunderbirdSqliteContactsEndToEnd, DeletedCardsComeBackIntoTheBookThunderbirdReads)
{
    const QMap<QString, QString> mails { { "Jean Dupont", "jean@example.org" }, { "Vanya", "ivan@example.ru" },
        { QString::fromUtf8("Zo\xc3\xa9 Dupuis"), "zoe@home.example" }, { "solo@example.org", "solo@example.org" } };
    ASSERT_EQ(Mails(), mails);
    QList<std::shared_ptr<I_KVDataInfo>> records = ScanVaults({ 110200 });
    EXPECT_EQ(BackUp(records), 4);

    // Two cards deleted in Thunderbird, which then quits: its lock files stay.
    ASSERT_TRUE(kvtest::Sql(m_book,
        "DELETE FROM properties WHERE card IN (SELECT card FROM properties WHERE value IN ('Jean Dupont', "
        "'ivan@example.ru'));"));
    C_KVVaultContactThunderbird::CleanCache();
    m_clock.Advance(61);
    ASSERT_EQ(Mails().size(), 2);

    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 4);
    for (const auto& result : results)
        EXPECT_EQ(result.second,
            result.first.contains("Jean") || result.first.contains("Vanya") ? C_KVActionRestore::kWritten
                                                                            : C_KVActionRestore::kKept)
            << result.first.toStdString();
    m_clock.Advance(61);
    EXPECT_EQ(Mails(), mails);
    EXPECT_EQ(kvtest::Value(m_book, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(kvtest::Value(m_book, "SELECT COUNT(DISTINCT card) FROM properties"), "4");
    kvtest::KeepRestored(m_home.Sub(".thunderbird"), "thunderbird");
}

// The same book after Thunderbird made the mailing list "Friends" of three of its cards
// (tests/data/thunderbird-abook/with-list).
class ThunderbirdSqliteListEndToEnd : public ThunderbirdSqliteContactsEndToEnd
{
protected:
    void MakeStores() override
    {
        C_KVVaultContactThunderbird::CleanCache();
        const QString profile
            = kvtest::CopyThunderbirdFixture(m_home.Path(), QStringLiteral("thunderbird-abook/with-list/profile"));
        ASSERT_FALSE(profile.isEmpty());
        m_book = profile + "abook.sqlite";
    }
    // Each list as Thunderbird reads it: name, nickname, description and its members' addresses.
    QStringList Lists() const
    {
        return kvtest::Column(m_book,
            "SELECT l.name||'|'||l.nickName||'|'||l.description||'|'||IFNULL((SELECT group_concat(m, ',') FROM "
            "(SELECT p.value AS m FROM list_cards c JOIN properties p ON p.card = c.card AND p.name = 'PrimaryEmail' "
            "WHERE c.list = l.uid ORDER BY m)), '') FROM lists l ORDER BY l.name");
    }
};

TEST_F(ThunderbirdSqliteListEndToEnd, AListComesBackWithItsMembersAndTheCardsItNames)
{
    const QStringList lists { "Friends|friends|Friends from school|ivan@example.ru,jean@example.org,zoe@home.example" };
    ASSERT_EQ(Lists(), lists);
    const QMap<QString, QString> mails = Mails();
    ASSERT_EQ(mails.size(), 5);
    EXPECT_EQ(mails.value("Friends", "none"), "");
    const auto records = ScanVaults({ 110200 });
    EXPECT_EQ(BackUp(records), 5);

    // Thunderbird deletes the list and the card of one of its members: the card's rows and the
    // list's go, with the list's members.
    ASSERT_TRUE(kvtest::Sql(m_book,
        "DELETE FROM list_cards WHERE card IN (SELECT card FROM properties WHERE value = 'jean@example.org'); "
        "DELETE FROM properties WHERE card IN (SELECT card FROM properties WHERE value = 'jean@example.org'); "
        "DELETE FROM lists; DELETE FROM list_cards WHERE list NOT IN (SELECT DISTINCT uid FROM lists);"));
    C_KVVaultContactThunderbird::CleanCache();
    m_clock.Advance(61);
    ASSERT_EQ(Mails().size(), 3);

    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 5);
    for (const auto& result : results)
        EXPECT_EQ(result.second,
            result.first.contains("Jean") || result.first.contains("Friends") ? C_KVActionRestore::kWritten
                                                                              : C_KVActionRestore::kKept)
            << result.first.toStdString();
    m_clock.Advance(61);
    EXPECT_EQ(Mails(), mails);
    EXPECT_EQ(Lists(), lists);
    EXPECT_EQ(kvtest::Value(m_book, "PRAGMA integrity_check"), "ok");
    // No member row names a card the book does not hold.
    EXPECT_EQ(
        kvtest::Value(m_book, "SELECT COUNT(*) FROM list_cards WHERE card NOT IN (SELECT card FROM properties)"), "0");
    kvtest::KeepRestored(m_home.Sub(".thunderbird"), "thunderbird-list");

    // A second restore writes nothing.
    m_clock.Advance(61);
    const auto again = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(again.size(), 5);
    for (const auto& result : again)
        EXPECT_EQ(result.second, C_KVActionRestore::kKept) << result.first.toStdString();
    EXPECT_EQ(Lists(), lists);
}

// The vCard folder as khard, python3-vobject and KF5 Contacts' own writer left it
// (tests/data/vcard-folder): eight persons, each backed up, deleted and restored twice.
class VCardFolderEndToEnd : public AddressBookEndToEnd
{
protected:
    void MakeStores() override
    {
        AddressBookEndToEnd::MakeStores();
        for (const QString& name : QDir(m_store).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(m_store + name));
        ASSERT_TRUE(kvtest::CopyContactFixture("vcard-folder/contacts", m_store));
    }
    // Each person's mail as the scan lists it, and its note as the card holds it, by name.
    QMap<QString, QString> Mails()
    {
        QMap<QString, QString> mails;
        for (const auto& record : ScanVaults({ 110500 }))
            if (auto person = std::dynamic_pointer_cast<C_KVDataContactsInfo>(record))
                mails.insert(person->GetFirstName() + " " + person->GetLastName(), person->GetMail());
        return mails;
    }
    QStringList Notes() const
    {
        QStringList notes;
        for (const QString& name : QDir(m_store).entryList(QDir::Files)) {
            const QByteArray card = kvtest::ReadBytes(m_store + name);
            const int at = card.indexOf("\nNOTE:");
            notes << (at < 0 ? QString() : QString::fromUtf8(card.mid(at + 1, card.indexOf("\n", at + 1) - at)));
        }
        notes.sort();
        return notes;
    }
};

TEST_F(VCardFolderEndToEnd, EightPersonsComeBackWithTheirMailAndNotesAfterTwoRestores)
{
    const QMap<QString, QString> mails = Mails();
    ASSERT_EQ(mails.size(), 8) << QStringList(mails.keys()).join(", ").toStdString();
    for (auto at = mails.constBegin(); at != mails.constEnd(); ++at)
        EXPECT_FALSE(at.value().isEmpty()) << at.key().toStdString();
    const QStringList notes = Notes();
    EXPECT_EQ(BackUp(ScanVaults({ 110500 })), 8);
    // Deleted and restored twice: every person written each time, none taken for another.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (const QString& name : QDir(m_store).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(m_store + name));
        const auto results = Restore({ KVCATEGORY_MAIL });
        EXPECT_EQ(results.size(), 8);
        for (const auto& result : results)
            EXPECT_EQ(result.second, C_KVActionRestore::kWritten) << result.first.toStdString();
        EXPECT_EQ(Mails(), mails);
        EXPECT_EQ(Notes().join('\n').toStdString(), notes.join('\n').toStdString());
    }
    kvtest::KeepRestored(m_store, "contacts");
}

// The platform mail application's store: a mailbox of the local folders with its message files.
class MacMailEndToEnd : public SourcesEndToEnd
{
protected:
    void MakeStores() override
    {
        C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
        C_KVDataMailCanceler::SetCancel(false);
        ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }));
        m_messages = { C_MacMailStore::Mail("Plan", "a@example.org", 1300000000, 1024),
            C_MacMailStore::Mail("Budget", "b@example.org", 1300000200),
            C_MacMailStore::Mail("Meeting", "c@example.org", 1300000400) };
        for (int i = 0; i < m_messages.size(); ++i)
            ASSERT_FALSE(
                m_store.Message("Mailboxes/Work.mbox", QString("%1.emlx").arg(i + 1), m_messages[i]).isEmpty());
        ASSERT_FALSE(
            m_store.Message("Mailboxes/Keep.mbox", "9.emlx", C_MacMailStore::Mail("Kept", "k@x.org", 5)).isEmpty());
    }
    void TearDown() override
    {
        SourcesEndToEnd::TearDown();
        C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
    }
    QString WorkMessages() const { return m_store.Mailboxes() + "Work.mbox/Messages/"; }
    // The contents of the message files of a folder, sorted.
    static QList<QByteArray> Contents(const QString& folder)
    {
        QList<QByteArray> contents;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            contents << kvtest::ReadBytes(folder + name);
        std::sort(contents.begin(), contents.end());
        return contents;
    }

    C_MacMailStore m_store { m_home };
    QList<QByteArray> m_messages;
};

TEST_F(MacMailEndToEnd, AnEmptiedMailboxGetsItsMessagesBackByteForByte)
{
    const auto records = ScanVaults({ 101600 });
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(BackUp(records), 4);

    const QByteArray kept = kvtest::ReadBytes(m_store.Mailboxes() + "Keep.mbox/Messages/9.emlx");
    ASSERT_TRUE(QDir(WorkMessages()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(WorkMessages()));
    // What the vault remembered of the mailbox is out of date.
    C_KVVaultMailMacMail::SetLastFolderIndexTime(QDateTime());
    const QString list = C_KVVaultMailMacMail::MessagesListFile("On my Mac/Work/");
    if (QFileInfo::exists(list)) {
        ASSERT_TRUE(C_MacMailStore::Age(list, 120));
    }

    const auto results = Restore({ KVCATEGORY_MAIL });
    EXPECT_EQ(results.size(), 4);
    for (const auto& result : results)
        EXPECT_EQ(
            result.second, result.first.contains("/Work/") ? C_KVActionRestore::kWritten : C_KVActionRestore::kKept)
            << result.first.toStdString();
    QList<QByteArray> expected = m_messages;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(WorkMessages()), expected);
    // The mailbox that kept its message has it once, as it was.
    EXPECT_EQ(Contents(m_store.Mailboxes() + "Keep.mbox/Messages/"), QList<QByteArray> { kept });
}

} // namespace
