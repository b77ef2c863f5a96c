// The whole-file bookmark vaults of Chrome, Firefox and Safari, driven through the meta vault over real
// bookmark files in a temporary HOME.
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/e_KVAttribute.h"
#include "foundation/KVPaths.h"
#include "sources/contacts/C_KVBookmarkPlaces.h"
#include "sources/contacts/C_KVVaultBookmarkChrome.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox.h"
#include "sources/contacts/C_KVVaultBookmarkSafari.h"
#include "tests/sources/bookmarks/KVBookmarkTestKit.h"
#include "tests/support/KVFileSizeLimit.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"

namespace {

using kvtest::ModifTime;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

// One row per vault under test: the vault's number, the place of its file below HOME, and the
// caption its record must show. Tests pick rows of kBrowsers by position (0 Chrome, 1 Safari, 2
// Firefox), so a new row belongs at the end; a change of order would silently point tests at
// another browser.
struct s_Browser {
    int vaultID;
    const char* relativeFile;
    const char* caption;
};

// Chrome in its Linux place, Safari in its own, Firefox's database under its Linux profile folder.
const s_Browser kBrowsers[] = {
    { 100009, ".config/google-chrome/Default/Bookmarks", "Chrome Bookmarks" },
    { 100008, "Library/Safari/Bookmarks.plist", "Safari Bookmarks" },
    { 100007, ".mozilla/firefox/Profiles/abcd.default/places.sqlite", "Firefox Bookmarks" },
};

// Runs the same checks on the three vaults by way of kBrowsers. Chrome's and Safari's files are
// found by place alone, while Firefox's is found through a profiles.ini, which SetUp writes so
// that the row's path is the one the vault works out.
class BookmarkFiles : public kvtest::BookmarkFixture
{
protected:
    void SetUp() override
    {
        kvtest::BookmarkFixture::SetUp();
        // An ASSERT or GTEST_SKIP in the base SetUp leaves only that function, so this one must
        // look for itself and stop before it writes files for a test that will not run.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Path has to name the same profile folder as the Firefox row of kBrowsers. With
        // IsRelative=1 it counts from the folder of the ini: .mozilla/firefox/ plus
        // Profiles/abcd.default.
        ASSERT_TRUE(WriteBytes(m_home.Sub(".mozilla/firefox/profiles.ini"),
            "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
            "Path=Profiles/abcd.default\n"));
    }

    QString File(const s_Browser& browser) const { return m_home.Sub(browser.relativeFile); }

    // A bookmark file of the browser dated as given.
    void MakeFile(const s_Browser& browser, const QByteArray& content, const QString& date)
    {
        // A failed ASSERT in this helper returns to the test, which goes on; the test's own checks
        // then fail as well.
        ASSERT_TRUE(WriteBytes(File(browser), content));
        // The date is set after the bytes are written, since writing moves the modification time
        // to now, and the vaults name the item by that time.
        ASSERT_TRUE(RestoreDate(File(browser), date));
    }

    // Builds an item as an earlier backup would name it: a slash and the date, with no live file
    // needed. The date may differ from the live file's, which is how the tests set a saved item
    // against a newer or an older file.
    C_KVDataFileInfo Saved(const s_Browser& browser, const QString& date) const
    {
        return C_KVDataFileInfo(QLatin1Char('/') + date, browser.vaultID, QStringLiteral("app"));
    }
};

// The file's modification date is the whole name of its record, so the test sets a known date
// first and expects it both in the name and as the date of last change.
TEST_F(BookmarkFiles, ListsTheFileAsOneRecordNamedByItsDate)
{
    for (const s_Browser& browser : kBrowsers) {
        SCOPED_TRACE(browser.caption);
        MakeFile(browser, QByteArray("bookmarks of ") + browser.caption, "2011-09-14 18:03:27");
        // The application data given to the folder is a marker: the record listed below must carry
        // the same text.
        C_KVDataFolderInfo root(QStringLiteral("/"), browser.vaultID, QStringLiteral("app-data"));
        e_KVNetResult result = -1;
        auto records = List(root, result);
        EXPECT_EQ(result, KVNET_OK);
        ASSERT_EQ(records.size(), 1u);
        auto* record = dynamic_cast<C_KVDataFileInfo*>(records.front().get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetAbsoluteName(), "/2011-09-14 18:03:27");
        // The content is "bookmarks of " (13 bytes) and the caption. For "Chrome Bookmarks", 16
        // bytes long, the size must be 13 + 16 = 29.
        EXPECT_EQ(record->GetSize(), static_cast<uint64_t>(13 + qstrlen(browser.caption)));
        EXPECT_EQ(record->GetDateLastModif(), "2011-09-14 18:03:27");
        EXPECT_EQ(record->GetVaultID(), browser.vaultID);
        EXPECT_EQ(record->GetApplicationData(), "app-data");
        EXPECT_EQ(record->GetDisplayInfo()->GetCaption(), browser.caption);
        EXPECT_EQ(record->GetAllAttributes(), KVATTRIBUTE_READ | KVATTRIBUTE_WRITE);

        // Folders only: nothing to list, and no container at all.
        bool container = true;
        // container starts as true, so the false expected below can only come from List, which
        // sets it by whether the vault handed out a container. An empty container would fail here.
        EXPECT_TRUE(List(root, result, true, &container).empty());
        EXPECT_EQ(result, KVNET_OK);
        EXPECT_FALSE(container);

        // The requests the family does not offer.
        bool empty = false;
        // Asked once with false and once with true in the argument: the refusal must leave the
        // caller's value as it was, and one try alone could not tell an untouched value from one
        // set to the same.
        EXPECT_EQ(m_meta->Req_IS_EMPTY(browser.vaultID, empty), KVNET_NOT_SUPPORTED);
        EXPECT_FALSE(empty);
        empty = true;
        EXPECT_EQ(m_meta->Req_IS_EMPTY(browser.vaultID, empty), KVNET_NOT_SUPPORTED);
        EXPECT_TRUE(empty);
        C_KVDataFolderInfo folder(QStringLiteral("/new/"), browser.vaultID, QString());
        EXPECT_EQ(m_meta->Req_CREATE(1, &folder), KVNET_NOT_SUPPORTED);
    }
}

// Nothing of an earlier HOME is kept for the process: a client that signs in again, or a second run
// of the same program, finds the files where they are now.
TEST_F(BookmarkFiles, EachListingLooksForTheFileAfresh)
{
    // These files stay in the first HOME for the whole test; the last loop comes back to them once
    // the second HOME is gone.
    for (const s_Browser& browser : kBrowsers)
        MakeFile(browser, "first", "2011-09-14 18:03:27");
    {
        // While this object lives, the vaults must look below its folder. The closing brace ends
        // it, and the listings after that must find the files of the first HOME again.
        C_KVTempHome other;
        // No profile is marked with Default=1 here; the Install section names the one to use. The
        // folder differs from the first HOME's too, .config/mozilla in place of .mozilla, so a
        // remembered folder would show up as a wrong answer.
        ASSERT_TRUE(WriteBytes(other.Sub(".config/mozilla/firefox/profiles.ini"),
            "[Profile0]\nIsRelative=1\nPath=p.default-esr\n\n[InstallAB]\nDefault=p.default-esr\n"));
        // In the order of kBrowsers, because the loop below uses one index for both arrays.
        // Chrome's row gets a Chromium file here, which the same vault must find.
        const QString others[]
            = { other.Sub(".config/chromium/Default/Bookmarks"), other.Sub("Library/Safari/Bookmarks.plist"),
                  other.Sub(".config/mozilla/firefox/p.default-esr/places.sqlite") };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(kBrowsers[i].caption);
            e_KVNetResult result = -1;
            // Listed before the file is written: an answer kept from the first HOME would give a
            // record here, and an empty answer kept from this call would hide the file written
            // next.
            EXPECT_TRUE(List(C_KVDataFolderInfo("/", kBrowsers[i].vaultID, QString()), result).empty());
            ASSERT_TRUE(WriteBytes(others[i], "second"));
            ASSERT_TRUE(RestoreDate(others[i], "2012-02-03 04:05:06"));
            auto records = List(C_KVDataFolderInfo("/", kBrowsers[i].vaultID, QString()), result);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(
                dynamic_cast<C_KVDataFileInfo*>(records.front().get())->GetAbsoluteName(), "/2012-02-03 04:05:06");
        }
    }
    for (const s_Browser& browser : kBrowsers) {
        SCOPED_TRACE(browser.caption);
        e_KVNetResult result = -1;
        auto records = List(C_KVDataFolderInfo("/", browser.vaultID, QString()), result);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(dynamic_cast<C_KVDataFileInfo*>(records.front().get())->GetAbsoluteName(), "/2011-09-14 18:03:27");
    }
}

TEST_F(BookmarkFiles, AMissingFileListsNothingAndIsHandedOutForARestore)
{
    const s_Browser& chrome = kBrowsers[0];
    // Only the folder is made. That is enough for the vault to settle on this place, though it has
    // no bookmarks to list.
    QDir().mkpath(QFileInfo(File(chrome)).path());
    e_KVNetResult result = -1;
    bool container = false;
    EXPECT_TRUE(
        List(C_KVDataFolderInfo(QStringLiteral("/"), chrome.vaultID, QString()), result, false, &container).empty());
    EXPECT_EQ(result, KVNET_OK);
    // An ordinary listing that finds nothing still hands out a container, an empty one, unlike the
    // listing of folders only.
    EXPECT_TRUE(container);
    QString path;
    const C_KVDataFileInfo saved = Saved(chrome, "2011-09-14 18:03:27");
    // The request fails because there is nothing to read, yet path receives the place where the
    // file belongs, so that a caller can restore to it.
    EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_EQ(path, File(chrome));
    C_KVDataFileInfo stale;
    // found starts at a real object so that the null expected below must have been written by the
    // call. The object lives on the stack and is not to be deleted.
    I_KVDataInfo* found = &stale;
    EXPECT_EQ(m_meta->Req_EXIST(1, &saved, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);
}

// The saved item is dated 2011-09-01 00:00:00. A live file of 2011-09-10 23:59:59 is nine whole
// days and a part newer and still counts as the item; one second later makes ten days, and the
// item counts as gone. A live file of the same date or an older one is found too.
TEST_F(BookmarkFiles, AnItemStaysPresentWhileTheLiveFileIsAtMostNineDaysNewer)
{
    const s_Browser& safari = kBrowsers[1];
    const struct {
        const char* live;
        bool found;
    } cases[] = {
        { "2011-09-10 23:59:59", true },
        { "2011-09-11 00:00:00", false },
        { "2011-08-01 10:00:00", true },
        { "2011-09-01 00:00:00", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.live);
        MakeFile(safari, "plist", test.live);
        const C_KVDataFileInfo saved = Saved(safari, "2011-09-01 00:00:00");
        I_KVDataInfo* found = nullptr;
        EXPECT_EQ(m_meta->Req_EXIST(1, &saved, &found), KVNET_OK);
        // Req_EXIST hands the record over to its caller, so it is owned here before the checks
        // that could fail.
        std::unique_ptr<I_KVDataInfo> owned(found);
        EXPECT_EQ(found != nullptr, test.found);
        if (found) {
            // The record found bears the live file's date, not the saved item's; only the
            // application data comes from the item asked about.
            EXPECT_EQ(dynamic_cast<C_KVDataFileInfo*>(found)->GetAbsoluteName(), QLatin1Char('/') + test.live);
            EXPECT_EQ(found->GetApplicationData(), "app");
        }
    }

    // A name that holds no date finds nothing.
    const C_KVDataFileInfo undated(QStringLiteral("/Bookmarks.plist"), safari.vaultID, QString());
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_meta->Req_EXIST(1, &undated, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);

    // Bad arguments, each with its error line under the class's own name.
    C_KVReportCapture log;
    // The vault is called directly from here on, so that the bad arguments reach its own checks
    // and not those of the meta vault.
    I_KVVault* vault = m_meta->CreateVault(safari.vaultID);
    ASSERT_NE(vault, nullptr);
    EXPECT_EQ(vault->Req_EXIST(1, nullptr, &found), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkSafari::Req_EXIST() > param NULL"));
    // A bookmark record is a valid I_KVDataInfo but not a file record, so it passes the check for
    // null and must be turned away by the check of its type.
    C_KVDataBookmarkInfo bookmark(QStringLiteral("x"), QStringLiteral("http://x"), KVBOOKMARK_BROWSER_SAFARI);
    EXPECT_EQ(vault->Req_EXIST(1, &bookmark, &found), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkSafari::Req_EXIST() : I_KVDataInfo not a file"));
    QString path;
    EXPECT_EQ(vault->Req_GET(1, nullptr, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkSafari::Req_GET() > I_KVDataInfo NULL"));
    EXPECT_EQ(vault->Req_GET(1, &bookmark, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkSafari::Req_GET() : I_KVDataInfo not a file"));
}

// Follows one live file through three restores: over an existing file, refused because overwriting
// was not allowed, and into the empty place after the file was removed. The saved item is the same
// each time, so its date is the one the restored file must get.
TEST_F(BookmarkFiles, ARestoreReplacesTheFileWithTheSourceAndTheSavedDate)
{
    const s_Browser& chrome = kBrowsers[0];
    MakeFile(chrome, "{\"old\": true}", "2012-01-01 08:00:00");
    const QString source = m_home.Sub("download/Bookmarks");
    ASSERT_TRUE(WriteBytes(source, "{\"restored\": true}"));
    C_KVDataFileInfo saved = Saved(chrome, "2011-09-14 18:03:27");

    EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0)), KVNET_OK);
    EXPECT_EQ(ReadBytes(File(chrome)), "{\"restored\": true}");
    EXPECT_EQ(ModifTime(File(chrome)), "2011-09-14 18:03:27");
    // Written beside the live file and renamed over it: nothing else is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(File(chrome)).path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Bookmarks" });
    e_KVNetResult result = -1;
    // A restore that gave the file its bytes but not its date would list it under the time of the
    // restore, and the saved item would no longer match it by name.
    auto records = List(C_KVDataFolderInfo(QStringLiteral("/"), chrome.vaultID, QString()), result);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(dynamic_cast<C_KVDataFileInfo*>(records.front().get())->GetAbsoluteName(), "/2011-09-14 18:03:27");

    // Without overwrite the live file is kept, and the answer does not call that a restore.
    ASSERT_TRUE(WriteBytes(source, "{\"second\": true}"));
    // The refusal has to be a failure and not KVNET_OK, or a caller would report bookmarks as
    // restored that were never written.
    EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, false, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    EXPECT_EQ(ReadBytes(File(chrome)), "{\"restored\": true}");
    // With nothing to keep, the file is written.
    ASSERT_TRUE(QFile::remove(File(chrome)));
    EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, false, static_cast<e_KVCrypto>(0)), KVNET_OK);
    EXPECT_EQ(ReadBytes(File(chrome)), "{\"second\": true}");
}

// A running browser holds its bookmarks open or in memory and could write over a restored file, so
// the vault must refuse until the browser is gone. Chrome's vault has to heed Chromium as well,
// and Firefox's heeds more than one process name.
TEST_F(BookmarkFiles, NoRestoreWhileTheBrowserRuns)
{
    const struct {
        int browser;
        const char* process;
    } cases[] = {
        { 1, "Safari" },
        { 0, "Google Chrome" },
        { 0, "chromium" },
        { 2, "firefox-bin" },
        { 2, "firefox-esr" },
    };
    const QString source = m_home.Sub("download/restored");
    ASSERT_TRUE(WriteBytes(source, "restored"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.process);
        const s_Browser& browser = kBrowsers[test.browser];
        // Written anew in each round, because the round before may have left "restored" in the
        // same file.
        MakeFile(browser, "live", "2012-01-01 08:00:00");
        C_KVDataFileInfo saved = Saved(browser, "2011-09-14 18:03:27");
        {
            // Starts a child process under the browser's name. The fixture's process table shows
            // only children of this test, so a real browser on the same machine does not disturb
            // the result.
            C_KVNamedProcess running(QString::fromLatin1(test.process));
            ASSERT_TRUE(running.Started());
            EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
            EXPECT_EQ(ReadBytes(File(browser)), "live");
            EXPECT_EQ(ModifTime(File(browser)), "2012-01-01 08:00:00");
        }
        // The ended process may stay in the process table for a moment. Without this wait the
        // restore below could still be refused, and the test would fail now and then.
        ASSERT_TRUE(kvtest::WaitUntil([&] {
            return !C_KVVaultBookmarkChrome::IsChromeOpened() && !C_KVVaultBookmarkSafari::IsSafariOpened()
                && !C_KVVaultBookmarkFirefox::IsFirefoxOpened();
        }));
        EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0)), KVNET_OK);
        EXPECT_EQ(ReadBytes(File(browser)), "restored");
    }
}

// Makes a copy fail partway and expects the live file to keep both its bytes and its date, which
// holds only if the restore writes to another file first and touches the live one last.
TEST_F(BookmarkFiles, AFailedCopyLeavesTheLiveFileWhole)
{
    const s_Browser& safari = kBrowsers[1];
    MakeFile(safari, "live bookmarks", "2012-01-01 08:00:00");
    const QString source = m_home.Sub("download/Bookmarks.plist");
    ASSERT_TRUE(WriteBytes(source, QByteArray(64 * 1024, 'b')));
    C_KVDataFileInfo saved = Saved(safari, "2011-09-14 18:03:27");
    {
        // No file may grow beyond 4096 bytes while this object lives, and the source has 65536, so
        // the copy breaks off as it would on a full disk. The limit ends with the block, before
        // the checks.
        C_KVFileSizeLimit full(4096);
        EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    }
    EXPECT_EQ(ReadBytes(File(safari)), "live bookmarks");
    EXPECT_EQ(ModifTime(File(safari)), "2012-01-01 08:00:00");
    // The unfinished copy must be cleared away as well; hidden files are listed so that one with a
    // leading dot is not missed.
    EXPECT_EQ(
        QDir(QFileInfo(File(safari)).path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Bookmarks.plist" });
}

TEST_F(BookmarkFiles, ChromeHandsOutItsLiveFile)
{
    const s_Browser& chrome = kBrowsers[0];
    MakeFile(chrome, "{}", "2011-09-14 18:03:27");
    const C_KVDataFileInfo saved = Saved(chrome, "2011-09-14 18:03:27");
    // The offered name is replaced by the path of the live file: Chrome's file is handed out in
    // place, with no copy made. A caller must therefore not treat the path as a temporary file
    // that it may delete.
    QString path = m_home.Sub("offered");
    EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(path, File(chrome));
}

// Firefox's database keeps its latest changes in its write-ahead log while Firefox runs: a byte copy
// of the main file would miss them.
TEST_F(BookmarkFiles, FirefoxIsHandedOutAsAConsistentSnapshotOutsideTheProfile)
{
    const s_Browser& firefox = kBrowsers[2];
    const QString live = File(firefox);
    QDir().mkpath(QFileInfo(live).path());
    // This connection stays open until the end of the test. SQLite moves the log into the main
    // file and removes it when the last connection closes, and then there would be nothing left to
    // test.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &writer), SQLITE_OK);
    // With automatic checkpoints turned off, the table and its row stay in the log, so a copy of
    // the main file alone would lack them.
    ASSERT_EQ(sqlite3_exec(writer,
                  "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE moz_bookmarks (id INTEGER "
                  "PRIMARY KEY, title TEXT); INSERT INTO moz_bookmarks (title) VALUES ('in the log');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Makes sure of the starting point: with an empty log the test would pass without proving
    // anything.
    ASSERT_TRUE(QFileInfo(live + "-wal").size() > 0);
    // Taken while the writer is open, so SQLite's own side files are part of the list, and
    // anything the vault adds or removes shows as a difference.
    const QStringList profile = QDir(QFileInfo(live).path()).entryList(QDir::Files);

    const C_KVDataFileInfo saved = Saved(firefox, ModifTime(live));
    QString path = m_meta->GetATempFileName();
    const QString offered = path;
    EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_EQ(path, offered);
    EXPECT_TRUE(path.startsWith(tmppath()));
    EXPECT_EQ(kvtest::Value(path, "SELECT title FROM moz_bookmarks"), "in the log");
    // The snapshot has to be complete in its one file, since only that path is handed to the
    // caller.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    // Nothing was written into the profile.
    EXPECT_EQ(QDir(QFileInfo(live).path()).entryList(QDir::Files), profile);

    // Without an offered name the snapshot goes to the client's temporary folder.
    path.clear();
    EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(path.startsWith(tmppath()));
    EXPECT_EQ(kvtest::Value(path, "SELECT title FROM moz_bookmarks"), "in the log");
    sqlite3_close(writer);
}

// SQLite takes a "-wal" file beside a database as that database's log. One left from the replaced
// database could spoil the restored one, so both side files must go with the old main file.
TEST_F(BookmarkFiles, ARestoredFirefoxDatabaseLeavesNoOldLogBehind)
{
    const s_Browser& firefox = kBrowsers[2];
    const QString live = File(firefox);
    MakeFile(firefox, "old database", "2012-01-01 08:00:00");
    ASSERT_TRUE(WriteBytes(live + "-wal", "old log"));
    ASSERT_TRUE(WriteBytes(live + "-shm", "old index"));
    const QString source = m_home.Sub("download/places.sqlite");
    ASSERT_TRUE(kvtest::Sql(source,
        "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, title TEXT);"
        "INSERT INTO moz_bookmarks (title) VALUES ('restored');"));
    C_KVDataFileInfo saved = Saved(firefox, "2011-09-14 18:03:27");
    EXPECT_EQ(m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0)), KVNET_OK);
    // Looked at before the database is opened below, because SQLite may itself create or remove
    // these files on opening.
    EXPECT_FALSE(QFileInfo::exists(live + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(live + "-shm"));
    EXPECT_EQ(kvtest::Value(live, "SELECT title FROM moz_bookmarks"), "restored");
}

TEST_F(BookmarkFiles, FirefoxWithoutProfilesIniHasNoFile)
{
    // Takes away the file that SetUp wrote. Without it no profile is known, and the vault has no
    // place to read from or to restore to.
    ASSERT_TRUE(QFile::remove(m_home.Sub(".mozilla/firefox/profiles.ini")));
    const s_Browser& firefox = kBrowsers[2];
    e_KVNetResult result = -1;
    EXPECT_TRUE(List(C_KVDataFolderInfo(QStringLiteral("/"), firefox.vaultID, QString()), result).empty());
    EXPECT_EQ(result, KVNET_OK);
    C_KVDataFileInfo saved = Saved(firefox, "2011-09-14 18:03:27");
    QString path = m_home.Sub("offered");
    EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_FAILURE);
    // The offered name is cleared here. Chrome's missing file still yields a path, because its
    // place is known; here there is none to give.
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(m_meta->Req_PUT(1, m_home.Sub("offered"), &saved, true, static_cast<e_KVCrypto>(0)), KVNET_FAILURE);
    // Worked out again once the file is there.
    ASSERT_TRUE(WriteBytes(m_home.Sub(".mozilla/firefox/profiles.ini"), "[Profile0]\nIsRelative=1\nPath=p\n"));
    EXPECT_EQ(C_KVVaultBookmarkFirefox::GetBookmarkFile(), m_home.Sub(".mozilla/firefox/p/places.sqlite"));
}

// Chromium's own two profiles, as it wrote them: "Default" and "Profile 1", listed in its Local State.
class ChromiumProfiles : public kvtest::BookmarkFixture
{
protected:
    void SetUp() override
    {
        kvtest::BookmarkFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(kvtest::CopyBrowserData("chromium-profiles", m_home.Sub(".config/chromium")));
        // Dated after the copy, which gives the files new times. The two dates differ so that the
        // items' names cannot be confused.
        ASSERT_TRUE(RestoreDate(File("Default"), "2011-09-14 18:03:27"));
        ASSERT_TRUE(RestoreDate(File("Profile 1"), "2012-02-03 04:05:06"));
    }
    QString File(const QString& profile) const { return m_home.Sub(".config/chromium/" + profile + "/Bookmarks"); }
    // Reads the committed original and not the copy in HOME, so it still gives the expected bytes
    // after a test has deleted or replaced the copy.
    static QByteArray Fixture(const QString& profile)
    {
        return ReadBytes(
            QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/chromium-profiles/") + profile + "/Bookmarks");
    }
    // Restores with overwriting allowed. The name alone tells the vault which profile is meant:
    // "/date" is the first profile, "/Profile 1/date" the one called Profile 1.
    e_KVNetResult Put(const QString& source, const QString& name)
    {
        C_KVDataFileInfo saved(name, C_KVVaultBookmarkChrome::kVaultID, QStringLiteral("app"));
        return m_meta->Req_PUT(1, source, &saved, true, static_cast<e_KVCrypto>(0));
    }
};

TEST_F(ChromiumProfiles, EachProfileIsAnItemNamedByItsProfileAndComesBackIntoIt)
{
    e_KVNetResult result = -1;
    auto records = List(C_KVDataFolderInfo(QStringLiteral("/"), C_KVVaultBookmarkChrome::kVaultID, "app"), result);
    EXPECT_EQ(result, KVNET_OK);
    // Keyed by name, so the comparison below does not depend on the order in which the vault lists
    // the profiles.
    QMap<QString, QString> captions;
    for (const auto& record : records)
        captions.insert(
            dynamic_cast<C_KVDataFileInfo&>(*record).GetAbsoluteName(), record->GetDisplayInfo()->GetCaption());
    // The first profile keeps the name of one file alone.
    EXPECT_EQ(captions,
        (QMap<QString, QString> { { "/2011-09-14 18:03:27", "Chrome Bookmarks" },
            { "/Profile 1/2012-02-03 04:05:06", "Chrome Bookmarks (Profile 1)" } }));

    for (const QString& profile : { QStringLiteral("Default"), QStringLiteral("Profile 1") }) {
        SCOPED_TRACE(profile.toStdString());
        const QString name = profile == "Default" ? "/2011-09-14 18:03:27" : "/Profile 1/2012-02-03 04:05:06";
        const C_KVDataFileInfo saved(name, C_KVVaultBookmarkChrome::kVaultID, QStringLiteral("app"));
        QString path;
        EXPECT_EQ(m_meta->Req_GET(1, &saved, path, KVGETROLE_FETCH), KVNET_OK);
        EXPECT_EQ(path, File(profile));
        const QString copy = m_home.Sub("download/" + profile);
        // Req_GET gave the path of the live file itself, which is deleted next, so its bytes are
        // set aside first as the source of the restore.
        ASSERT_TRUE(WriteBytes(copy, ReadBytes(path)));

        // Lost, not found, and written back into its own profile with its date.
        ASSERT_TRUE(QFile::remove(File(profile)));
        I_KVDataInfo* found = nullptr;
        EXPECT_EQ(m_meta->Req_EXIST(1, &saved, &found), KVNET_OK);
        EXPECT_EQ(found, nullptr);
        // Does nothing when the item was rightly not found; it frees the record if the expectation
        // above failed.
        delete found;
        EXPECT_EQ(Put(copy, name), KVNET_OK);
        EXPECT_EQ(ReadBytes(File(profile)), Fixture(profile));
        // The last part of the name is the date: "/Profile 1/2012-02-03 04:05:06" gives
        // "2012-02-03 04:05:06".
        EXPECT_EQ(ModifTime(File(profile)), name.section('/', -1));
        EXPECT_EQ(m_meta->Req_EXIST(1, &saved, &found), KVNET_OK);
        std::unique_ptr<I_KVDataInfo> again(found);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(dynamic_cast<C_KVDataFileInfo&>(*again).GetAbsoluteName(), name);
    }
}

TEST_F(ChromiumProfiles, AProfileNameNeverLeadsOutsideTheBrowsersFolder)
{
    // Names of a Local State not written by Chromium, each with a file where it would lead.
    QByteArray state = kvtest::ReadBytes(m_home.Sub(".config/chromium/Local State"));
    // Puts five names in front of the real ones. Counted from .config/chromium, "../outside" leads
    // to .config/outside, "a/b" to a folder two levels down, "." and the empty name to the
    // browser's folder itself, and ".." to .config. The files written below lie at just these
    // places, so a name that was followed would be listed.
    state.replace("\"info_cache\":{", "\"info_cache\":{\"../outside\":{},\"a/b\":{},\".\":{},\"..\":{},\"\":{},");
    ASSERT_TRUE(WriteBytes(m_home.Sub(".config/chromium/Local State"), state));
    for (const char* file : { ".config/outside/Bookmarks", ".config/chromium/a/b/Bookmarks",
             ".config/chromium/Bookmarks", ".config/Bookmarks" })
        ASSERT_TRUE(WriteBytes(m_home.Sub(file), "not a profile's"));
    // The first profile is not part of this list, which is why only one name is left although the
    // listing below gives two items.
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeProfiles(), QStringList { "Profile 1" });
    e_KVNetResult result = -1;
    EXPECT_EQ(
        List(C_KVDataFolderInfo(QStringLiteral("/"), C_KVVaultBookmarkChrome::kVaultID, "app"), result).size(), 2u);

    const QString source = m_home.Sub("download/Bookmarks");
    ASSERT_TRUE(WriteBytes(source, "restored"));
    for (const char* name : { "/../2011-09-14 18:03:27", "/a/b/2011-09-14 18:03:27", "/./2011-09-14 18:03:27",
             "/../../2011-09-14 18:03:27" }) {
        SCOPED_TRACE(name);
        // The same kinds of name, now coming from a saved item and not from Local State: the
        // restore must check them too, or it would write over the files placed above.
        EXPECT_EQ(Put(source, QString::fromLatin1(name)), KVNET_FAILURE);
    }
    for (const char* file : { ".config/outside/Bookmarks", ".config/chromium/a/b/Bookmarks",
             ".config/chromium/Bookmarks", ".config/Bookmarks" })
        EXPECT_EQ(ReadBytes(m_home.Sub(file)), "not a profile's") << file;

    // A profile whose folder went is made again, the user's alone.
    ASSERT_TRUE(QDir(m_home.Sub(".config/chromium/Profile 1")).removeRecursively());
    // The folder itself is missing now, not only the file, yet Local State still lists the
    // profile, so the restore has to create the folder.
    EXPECT_EQ(Put(source, "/Profile 1/2012-02-03 04:05:06"), KVNET_OK);
    EXPECT_EQ(ReadBytes(File("Profile 1")), "restored");
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's rights and expects nothing to remain: neither the group nor others may
    // read, write or enter the new folder.
    EXPECT_EQ(QFileInfo(m_home.Sub(".config/chromium/Profile 1")).permissions() & others, QFileDevice::Permissions());
}

// The places themselves, read afresh at each call.
class BookmarkPlaces : public ::testing::Test
{
protected:
    // A temporary HOME is all these tests need, since they call the functions that work out the
    // paths directly, with no vault or meta vault.
    C_KVTempHome m_home;
};

TEST_F(BookmarkPlaces, FirefoxProfilesIniGivesTheDatabaseOfTheProfileFirefoxStartsWith)
{
    const QString library = m_home.Sub("Library/Application Support/Firefox/");
    const struct {
        const char* ini;
        QString expected;
    } cases[] = {
        { "[Profile0]\nIsRelative=1\nPath=Profiles/abcd.default\n", library + "Profiles/abcd.default/places.sqlite" },
        { "[Profile0]\nIsRelative=0\nPath=/data/firefox/me\n", "/data/firefox/me/places.sqlite" },
        { "[Profile0]\nPath=/data/firefox/me/\n", "/data/firefox/me/places.sqlite" },
        { "[Profile0]\nIsRelative=1\nPath=Profiles\\\\abcd.default\\\\\n",
            library + "Profiles/abcd.default/places.sqlite" },
        { "[Profile1]\nIsRelative=1\nPath=Profiles/other\n", library + "Profiles/other/places.sqlite" },
        { "[Profile0]\nIsRelative=1\nPath=../../../../elsewhere\n", QString() },
        // The profile marked as default, else the one its installation starts with.
        { "[Profile0]\nIsRelative=1\nPath=first\n\n[Profile1]\nIsRelative=1\nPath=marked\nDefault=1\n",
            library + "marked/places.sqlite" },
        { "[Profile1]\nName=default\nIsRelative=1\nPath=8ot6k9e0.default\nDefault=1\n\n"
          "[Profile0]\nName=default-esr\nIsRelative=1\nPath=vti9yftw.default-esr\n\n"
          "[Install3B6073811A6ABF12]\nDefault=vti9yftw.default-esr\nLocked=1\n",
            library + "vti9yftw.default-esr/places.sqlite" },
    };
    // An absolute Path is taken as it stands, with or without IsRelative; backslashes become
    // slashes, and one at the end is dropped. A relative Path that climbs out of the folder gives
    // no database. In the last case Profile1 has Default=1, but the Install section names
    // vti9yftw.default-esr, and that one wins.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.ini);
        // Each round replaces the ini of the round before. The last one stays in place, and the
        // checks after the loop build on it.
        ASSERT_TRUE(WriteBytes(library + "profiles.ini", test.ini));
        EXPECT_EQ(C_KVBookmarkPlaces::FirefoxPlaces(), test.expected);
    }
    // Firefox's Linux folders come first: the one under XDG_CONFIG_HOME, then ~/.mozilla; the first
    // that holds a profiles.ini.
    const QString config = m_home.Sub(".config/mozilla/firefox/");
    ASSERT_TRUE(QDir().mkpath(config));
    // The folder exists but holds no profiles.ini, so it must not hide the profile found further
    // down the order.
    EXPECT_EQ(C_KVBookmarkPlaces::FirefoxPlaces(), library + "vti9yftw.default-esr/places.sqlite");
    ASSERT_TRUE(WriteBytes(m_home.Sub(".mozilla/firefox/profiles.ini"), "[Profile0]\nIsRelative=1\nPath=x.default\n"));
    EXPECT_EQ(C_KVBookmarkPlaces::FirefoxPlaces(), m_home.Sub(".mozilla/firefox/x.default/places.sqlite"));
    ASSERT_TRUE(WriteBytes(config + "profiles.ini", "[Profile0]\nIsRelative=1\nPath=y.default-esr\n"));
    EXPECT_EQ(C_KVBookmarkPlaces::FirefoxPlaces(), config + "y.default-esr/places.sqlite");
    for (const QString& folder : { config, m_home.Sub(".mozilla/firefox/"), library })
        ASSERT_TRUE(QFile::remove(folder + "profiles.ini"));
    // With no profiles.ini in any of the three folders the answer is an empty path, not a guess at
    // a default place.
    EXPECT_EQ(C_KVBookmarkPlaces::FirefoxPlaces(), QString());
}

TEST_F(BookmarkPlaces, ChromeIsLookedForInItsLinuxPlacesFirst)
{
    const QString chrome = m_home.Sub(".config/google-chrome/Default/Bookmarks");
    const QString chromium = m_home.Sub(".config/chromium/Default/Bookmarks");
    const QString library = m_home.Sub("Library/Application Support/Google/Chrome/Default/Bookmarks");
    // With neither files nor folders present, the Library path is the fallback answer, so a caller
    // gets a place even when no browser was ever used.
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), library);
    ASSERT_TRUE(WriteBytes(library, "{}"));
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), library);
    ASSERT_TRUE(WriteBytes(chromium, "{}"));
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), chromium);
    // A Chrome folder without bookmarks yet still loses to a file elsewhere, but takes a restore when alone.
    QDir().mkpath(QFileInfo(chrome).path());
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), chromium);
    ASSERT_TRUE(WriteBytes(chrome, "{}"));
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), chrome);
    ASSERT_TRUE(QFile::remove(chrome) && QFile::remove(chromium) && QFile::remove(library));
    // Only the files were removed. The folders of Chrome and Chromium both remain, and between
    // places that have a folder but no file, Chrome's comes first.
    EXPECT_EQ(C_KVBookmarkPlaces::ChromeFile(), chrome);
}

} // namespace
