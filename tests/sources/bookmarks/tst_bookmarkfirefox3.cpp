// The Firefox 3 bookmark vault, driven through the meta vault over a places database built by SQL in a
// temporary HOME: listings, existence, bookmark files, and restores into the live database.
#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"
#include "tests/data/KVQStringPrint.h"
#include "tests/sources/bookmarks/KVBookmarkTestKit.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>

#include <atomic>

// GoogleTest prints both lists through this when a comparison of them fails, one text per line, so
// that a single differing record stands out. It sits in the global namespace, outside the unnamed
// one below, because argument-dependent lookup for a QStringList searches there.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{\n" << texts.join("\n").toStdString() << "\n}";
}

namespace {

using kvtest::Column;
using kvtest::ReadBytes;
using kvtest::Sql;
using kvtest::Value;
using kvtest::WriteBytes;

// The ID under which the meta vault creates the vault tested here. Folder records, restore targets
// and the direct CreateVault() call carry it, and listed records must carry it too.
constexpr int kVault = 100013;

// The vault's time in milliseconds, moved by hand so that its caches age without real waiting.
// Tests only add to it, so it does not run backwards from one test to the next. It is atomic
// because a listing may run in a thread of its own.
std::atomic<qint64> g_now { 1000000000000 };
qint64 FakeClock()
{
    return g_now.load();
}

// Builds both the files that are restored and the text expected from a fetch, so the two
// directions are held to one encoding. Icon data does not pass through here: it is a string of
// digits already.
QString Hex(const QString& text)
{
    return KvStringToHexStringUTF8(text);
}

// The folders and bookmarks of a listing, sorted.
QStringList Names(const std::vector<std::unique_ptr<I_KVDataInfo>>& records)
{
    // A record that is neither a folder nor a bookmark leaves no line here. Two bookmarks alike
    // leave two lines, so duplicates count in a comparison. Sorting hides the order in which the
    // vault lists, which these comparisons therefore do not test.
    QStringList names;
    for (const auto& record : records) {
        if (auto* folder = dynamic_cast<C_KVDataFolderInfo*>(record.get()))
            names << "folder " + folder->GetAbsoluteName();
        else if (auto* bookmark = dynamic_cast<C_KVDataBookmarkInfo*>(record.get()))
            names << "bookmark " + bookmark->GetName() + " " + bookmark->GetUrl();
    }
    names.sort();
    return names;
}

// Gives each test a home with one profile and a small places database. Requests go through m_meta
// to the vault, while the tests read and change the same database with their own SQL to see what
// the vault did or to play Firefox's part. The derived fixtures keep this setup and then point
// m_places at a newer database.
class Firefox3 : public kvtest::BookmarkFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT inside a called function leaves that function alone, so the base
        // fixture's failure or skip has to be asked for here. Without the check the setup would go
        // on with a home that was not prepared.
        kvtest::BookmarkFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        C_KVVaultBookmarkFirefox3::SetClock(&FakeClock);
        UseProfile("Profiles/abcd.default");
        ASSERT_TRUE(MakePlaces(m_places));
    }
    void TearDown() override
    {
        // The clock belongs to the vault's class and not to one object, so it would outlast this
        // test. It is taken away before the base fixture goes down.
        C_KVVaultBookmarkFirefox3::SetClock(nullptr);
        kvtest::BookmarkFixture::TearDown();
    }

    void UseProfile(const QString& relative)
    {
        // Each call replaces profiles.ini, so one profile is known at a time. With
        // "Profiles/abcd.default" m_places becomes
        // .mozilla/firefox/Profiles/abcd.default/places.sqlite under the home. Only the path is
        // set: the caller has to create the database there. The former profile's database stays on
        // disk.
        ASSERT_TRUE(WriteBytes(m_home.Sub(".mozilla/firefox/profiles.ini"),
            "[Profile0]\nName=default\nIsRelative=1\nPath=" + relative.toUtf8() + "\n"));
        m_places = m_home.Sub(".mozilla/firefox/" + relative + "/places.sqlite");
    }

    // Firefox's root with its menu and toolbar, a folder in the menu, and bookmarks around them.
    static bool MakePlaces(const QString& database)
    {
        // Type 2 is a folder and type 1 a bookmark, whose fk names its place. The rows hold the
        // special cases on purpose: a "place:" query, an address ending in "//", two bookmarks
        // alike (14 and 15), and a place whose icon number 7 has no row. Later tests count from
        // here: 10 bookmark rows, 5 places, 1 icon. The free positions they expect follow too, 2
        // in the menu and 3 in the toolbar.
        return Sql(database,
            QString::fromLatin1(kvtest::PlacesSchema())
                + "INSERT INTO moz_favicons VALUES (1,'http://news.example/favicon.ico',X'00FF10','image/x-icon',0);"
                  "INSERT INTO moz_places (id,url,title,favicon_id) VALUES"
                  " (1,'https://news.example/daily/','Daily',1),(2,'http://root.example','Root mark',NULL),"
                  " (3,'place:folder=TOOLBAR','Recent',NULL),(4,'http://slashes.example//','Slashes',NULL),"
                  " (5,'http://twice.example','Twice',7);"
                  "INSERT INTO moz_bookmarks (id,type,fk,parent,position,title) VALUES"
                  " (1,2,NULL,0,0,''),(2,2,NULL,1,0,'Bookmarks Menu'),(3,2,NULL,1,1,'Bookmarks Toolbar'),"
                  " (4,2,NULL,2,0,'News'),(10,1,1,4,0,'Daily'),(11,1,2,1,2,'Root mark'),(12,1,3,2,1,'Recent'),"
                  " (13,1,4,3,0,'Slashes'),(14,1,5,3,1,'Twice'),(15,1,5,3,2,'Twice');");
    }

    // The pointer is read, not written: it names the answer the caller expects, and null stands
    // for KVNET_OK. A wrong answer fails the test but does not stop it, and the records are
    // returned all the same.
    std::vector<std::unique_ptr<I_KVDataInfo>> ListFolder(const QString& name, e_KVNetResult* result = nullptr)
    {
        // No expected answer is -1, so a request that leaves the result untouched shows up as a
        // failure.
        e_KVNetResult answer = -1;
        auto records = List(C_KVDataFolderInfo(name, kVault, QStringLiteral("app")), answer);
        EXPECT_EQ(answer, result ? *result : KVNET_OK);
        return records;
    }

    // Moves the first bookmark with this title out of the listing and into the caller's hands. Its
    // slot stays behind as a null pointer, so the list keeps its size and a second call with the
    // same title finds the next one alike. Null comes back when there is none.
    static std::unique_ptr<C_KVDataBookmarkInfo> Bookmark(
        std::vector<std::unique_ptr<I_KVDataInfo>>& records, const QString& title)
    {
        for (auto& record : records) {
            auto* bookmark = dynamic_cast<C_KVDataBookmarkInfo*>(record.get());
            if (bookmark && bookmark->GetName() == title) {
                // The slot must give the record up before another unique_ptr takes it, or both
                // would delete it.
                record.release();
                return std::unique_ptr<C_KVDataBookmarkInfo>(bookmark);
            }
        }
        return nullptr;
    }

    // A bookmark file as the vault writes one.
    QString BookmarkFile(const QString& title, const QString& url, const QString& path, const QString& iconUrl = {},
        const QString& mime = {}, const QString& data = {})
    {
        // The running number gives each file a name of its own, so one test can restore several
        // without overwriting an earlier one.
        const QString file = m_home.Sub(QStringLiteral("download/%1.xml").arg(++m_files));
        // Title, address, path, icon address and type are encoded here, while data goes in as
        // given, which lets a test pass digits that are not valid. There is no keyword, position
        // or guid element as in a fetched file, so these restores get no stored place and the
        // bookmark goes to the end of its folder.
        const QString text = "<bookmark><sourceprovider>firefox</sourceprovider><title>" + Hex(title) + "</title><url>"
            + Hex(url) + "</url><path>" + Hex(path) + "</path><icoUrl>" + Hex(iconUrl) + "</icoUrl><icoMimeType>"
            + Hex(mime) + "</icoMimeType><icoData>" + data + "</icoData></bookmark>";
        EXPECT_TRUE(WriteBytes(file, text.toLatin1()));
        return file;
    }

    e_KVNetResult Put(const QString& file)
    {
        // The target's title and address are mere fillers. The restore tests find the file's own
        // values in the database, which shows that the vault takes them from the file and not from
        // this record.
        C_KVDataBookmarkInfo target(QStringLiteral("x"), QStringLiteral("http://x"), KVBOOKMARK_BROWSER_FIREFOX3);
        target.SetVaultID(kVault);
        return m_meta->Req_PUT(1, file, &target, true, static_cast<e_KVCrypto>(0));
    }

    // The database the vault is expected to find by itself. The tests open it directly, so it must
    // name the same profile the vault picks, or they would check a file the vault never touched.
    QString m_places;
    // Numbers the files under download/. BookmarkFile() and the fetches of Firefox3Kept share it,
    // so their names do not collide within a test.
    int m_files = 0;
};

TEST_F(Firefox3, ListsFoldersAndBookmarksAsFirefoxKeepsThem)
{
    // Taken before the first listing and compared at the end. A journal, lock or copy that the
    // vault left beside the database would appear as an additional name.
    const QStringList profile = QDir(QFileInfo(m_places).path()).entryList(QDir::Files);
    EXPECT_EQ(Names(ListFolder("/")),
        QStringList(
            { "bookmark Root mark http://root.example", "folder /Bookmarks Menu/", "folder /Bookmarks Toolbar/" }));
    // "place:" queries are no bookmarks.
    EXPECT_EQ(Names(ListFolder("/Bookmarks Menu/")), QStringList { "folder /Bookmarks Menu/News/" });
    // The final "//" of an address survives, and the two bookmarks alike are both listed although
    // nothing in their records tells them apart.
    EXPECT_EQ(Names(ListFolder("/Bookmarks Toolbar/")),
        QStringList({ "bookmark Slashes http://slashes.example//", "bookmark Twice http://twice.example",
            "bookmark Twice http://twice.example" }));

    auto records = ListFolder("/Bookmarks Menu/News/");
    ASSERT_EQ(records.size(), 1u);
    auto daily = Bookmark(records, "Daily");
    ASSERT_NE(daily, nullptr);
    // The address as Firefox keeps it, its final "/" included.
    EXPECT_EQ(daily->GetUrl(), "https://news.example/daily/");
    // The ID is computed over the folder's path with one more "/" at its end, while
    // GetAbsolutePath() gives the path with a single one. Passing the record's path unchanged
    // would yield another ID, and stored bookmarks would no longer match.
    EXPECT_EQ(daily->GetID(),
        C_KVVaultBookmarkFirefox3::BookmarkID("/Bookmarks Menu/News//", "https://news.example/daily/", "Daily"));
    EXPECT_EQ(daily->GetID().size(), 64);
    EXPECT_EQ(daily->GetAbsolutePath(), "/Bookmarks Menu/News/");
    EXPECT_EQ(daily->GetSize(), 2048u);
    EXPECT_EQ(daily->GetVaultID(), kVault);
    EXPECT_EQ(daily->GetApplicationData(), "app");
    EXPECT_EQ(daily->GetBrowser(), KVBOOKMARK_BROWSER_FIREFOX3);
    EXPECT_EQ(daily->GetDisplayInfo()->GetCaption(), "Daily");
    EXPECT_TRUE(QDateTime::fromString(daily->GetDateLastModif(), "yyyy-MM-dd hh:mm:ss").isValid());

    // Read from a snapshot in the client's temporary folder; the profile gained nothing.
    EXPECT_EQ(QDir(QFileInfo(m_places).path()).entryList(QDir::Files), profile);
    EXPECT_TRUE(QFileInfo::exists(tmppath() + "KVwork.sqlite"));
}

TEST_F(Firefox3, WithoutProfilesIniEveryListingIsEmpty)
{
    // The database itself stays where it was. Without profiles.ini the vault does not look for it:
    // the listings answer KVNET_OK with no records, and no snapshot is made.
    ASSERT_TRUE(QFile::remove(m_home.Sub(".mozilla/firefox/profiles.ini")));
    EXPECT_TRUE(ListFolder("/").empty());
    EXPECT_TRUE(ListFolder("/Bookmarks Menu/").empty());
    EXPECT_FALSE(QFileInfo::exists(tmppath() + "KVwork.sqlite"));
}

TEST_F(Firefox3, FoldersAreReadEvery30SecondsAndBookmarksEvery60)
{
    // This listing fills both caches at second 0, with three bookmarks and no folder. The rows
    // inserted next, one folder and one bookmark, become visible at different times.
    EXPECT_EQ(ListFolder("/Bookmarks Toolbar/").size(), 3u);
    ASSERT_TRUE(Sql(m_places,
        "INSERT INTO moz_places (id,url,title) VALUES (20,'http://new.example','New');"
        "INSERT INTO moz_bookmarks (id,type,fk,parent,position,title) VALUES"
        " (20,2,NULL,3,3,'Added'),(21,1,20,3,4,'New');"));
    // At second 29 neither cache is due and the count stays 3. At 31 the folders are read again,
    // so "Added" appears while "New" does not. At 61 the bookmarks are read again as well, which
    // makes 5.
    g_now += 29000;
    EXPECT_EQ(ListFolder("/Bookmarks Toolbar/").size(), 3u);
    g_now += 2000;
    EXPECT_EQ(Names(ListFolder("/Bookmarks Toolbar/")),
        QStringList({ "bookmark Slashes http://slashes.example//", "bookmark Twice http://twice.example",
            "bookmark Twice http://twice.example", "folder /Bookmarks Toolbar/Added/" }));
    g_now += 30000;
    EXPECT_EQ(ListFolder("/Bookmarks Toolbar/").size(), 5u);
}

TEST_F(Firefox3, AFolderExistsByItsOwnNameAndABookmarkByItsID)
{
    // The whole path decides, not the last name: "News" exists in the menu, so "/News/" below the
    // root is not found.
    const struct {
        const char* folder;
        bool found;
    } folders[] = {
        { "/Bookmarks Menu/News/", true },
        { "/Bookmarks Menu/", true },
        { "/Bookmarks Menu/Gone/", false },
        { "/News/", false },
    };
    for (const auto& test : folders) {
        SCOPED_TRACE(test.folder);
        const C_KVDataFolderInfo folder(test.folder, kVault, QString());
        // The answer is KVNET_OK whether or not the folder exists, and the pointer alone tells the
        // difference. A record that is found belongs to the caller, hence the unique_ptr around
        // it.
        I_KVDataInfo* found = nullptr;
        EXPECT_EQ(m_meta->Req_EXIST(1, &folder, &found), KVNET_OK);
        std::unique_ptr<I_KVDataInfo> owned(found);
        EXPECT_EQ(found != nullptr, test.found);
    }

    auto records = ListFolder("/Bookmarks Menu/News/");
    auto daily = Bookmark(records, "Daily");
    ASSERT_NE(daily, nullptr);
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_meta->Req_EXIST(1, daily.get(), &found), KVNET_OK);
    std::unique_ptr<I_KVDataInfo> owned(found);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetID(), daily->GetID());
    // Title, address and path stay as they were and only the ID changes, which is enough for the
    // bookmark not to be found. The pointer still holds the record of the previous call, so the
    // null expected afterwards shows that the request clears it.
    daily->SetID(QString(64, QLatin1Char('0')));
    EXPECT_EQ(m_meta->Req_EXIST(1, daily.get(), &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);

    C_KVReportCapture log;
    // A file record is of a kind this vault does not hold. Both existence and listing must refuse
    // it with KVNET_BAD_PARAMETER and a line in the log, instead of answering that nothing was
    // found.
    const C_KVDataFileInfo file(QStringLiteral("/a"), kVault, QString());
    EXPECT_EQ(m_meta->Req_EXIST(1, &file, &found), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkFirefox3::Req_EXIST() Bad Param"));
    e_KVNetResult bad = KVNET_BAD_PARAMETER;
    e_KVNetResult result = -1;
    List(file, result);
    EXPECT_EQ(result, bad);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkFirefox3::Req_LIST() Invalid DataInfo"));
}

TEST_F(Firefox3, AFetchWritesTheBookmarkFileWithHexadecimalValues)
{
    auto records = ListFolder("/Bookmarks Menu/News/");
    auto daily = Bookmark(records, "Daily");
    ASSERT_NE(daily, nullptr);
    QString path = m_meta->GetATempFileName();
    // The target file already has content. The exact comparison below fails if the fetch appends
    // to it or leaves part of it standing.
    ASSERT_TRUE(WriteBytes(path, "left over"));
    EXPECT_EQ(m_meta->Req_GET(1, daily.get(), path, KVGETROLE_FETCH), KVNET_OK);
    // The two pathPositions are those of the folders from the root down: the menu is 0 in the root
    // and "News" is 0 in the menu. The position before them is the bookmark's own in "News".
    // Keyword, post data and guid stay as empty elements when there is nothing to put in them.
    EXPECT_EQ(QString::fromLatin1(ReadBytes(path)),
        "<bookmark><sourceprovider>firefox</sourceprovider><title>" + Hex("Daily") + "</title><url>"
            + Hex("https://news.example/daily/") + "</url><path>" + Hex("/Bookmarks Menu/News/") + "</path><icoUrl>"
            + Hex("http://news.example/favicon.ico") + "</icoUrl><icoMimeType>" + Hex("image/x-icon")
            + "</icoMimeType><icoData>00FF10</icoData><keyword></keyword><postData></postData><position>0</position>"
              "<pathPositions>0,0</pathPositions><guid></guid></bookmark>");

    // Two bookmarks alike share one ID; the fetch takes the first. A missing icon row leaves its number.
    auto toolbar = ListFolder("/Bookmarks Toolbar/");
    auto twice = Bookmark(toolbar, "Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(m_meta->Req_GET(1, twice.get(), path, KVGETROLE_FETCH), KVNET_OK);
    EXPECT_TRUE(QString::fromLatin1(ReadBytes(path))
                    .contains("<icoUrl>" + Hex("7") + "</icoUrl><icoMimeType></icoMimeType><icoData></icoData>"));

    // A bookmark deleted in Firefox is not backed up as an empty one.
    C_KVReportCapture log;
    ASSERT_TRUE(Sql(m_places, "DELETE FROM moz_bookmarks WHERE id=10;"));
    // Past the minute for which bookmarks are kept. Before that the vault could still answer from
    // what it had read earlier and the deletion would go unnoticed.
    g_now += 61000;
    // The earlier fetch left a file under this name. Once it is gone, the check below shows that a
    // failed fetch creates none.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(m_meta->Req_GET(1, daily.get(), path, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_FALSE(QFileInfo::exists(path));
    const C_KVDataFolderInfo folder(QStringLiteral("/Bookmarks Menu/"), kVault, QString());
    EXPECT_EQ(m_meta->Req_GET(1, &folder, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultBookmarkFirefox3::Req_GET() Invalid DataInfo"));
}

TEST_F(Firefox3, AListingWithinTwoSecondsOfAMailCancelAnswers6)
{
    C_KVDataMailCanceler::SetCancel(true);
    e_KVNetResult cancelled = KVNET_CANCELLED;
    // Starts as true so that the false expected below must come from the request: a cancelled
    // listing hands out no container.
    bool container = true;
    e_KVNetResult result = -1;
    List(C_KVDataFolderInfo(QStringLiteral("/"), kVault, QString()), result, false, &container);
    EXPECT_EQ(result, cancelled);
    EXPECT_FALSE(container);
    // Nothing in the test takes the cancel back; it ends by itself in real time, which the fake
    // clock does not move. The same listing then answers normally, with two folders and one
    // bookmark.
    ASSERT_TRUE(kvtest::WaitUntil([] { return !C_KVDataMailCanceler::IsCancel(); }, 10000));
    EXPECT_EQ(ListFolder("/").size(), 3u);
}

TEST_F(Firefox3, AListingThatFindsTheVaultBusySaysSoAndWaits)
{
    C_KVReportCapture log;
    // Firefox writing: the first listing's snapshot waits for the lock while it holds the vault.
    sqlite3* firefox = nullptr;
    // A second connection plays Firefox. BEGIN EXCLUSIVE holds the database until the ROLLBACK
    // further down, which keeps the first listing inside the vault for as long as the test needs.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_places).constData(), &firefox), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(firefox, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Both threads call this one vault object directly, since what is tested is how two requests
    // on the same vault wait for each other.
    I_KVVault* vault = m_meta->CreateVault(kVault);
    ASSERT_NE(vault, nullptr);
    std::atomic<int> done { 0 };
    // Each thread has its own folder and its own container. Only the counter is shared, and it is
    // atomic for that reason. A failed request would leave the count short.
    auto list = [&] {
        C_KVDataFolderInfo root(QStringLiteral("/"), kVault, QString());
        I_KVDataContainer* out = nullptr;
        if (vault->Req_LIST(1, &root, out, s_KVLISTOptions()) == KVNET_OK)
            ++done;
        delete out;
    };
    std::unique_ptr<QThread> first(QThread::create(list));
    first->start();
    // The second thread may start only once the first is inside Req_LIST(). Otherwise it would be
    // chance which of them finds the vault busy.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return log.Contains("C_KVVaultBookmarkFirefox3::Req_LIST() /"); }));
    std::unique_ptr<QThread> second(QThread::create(list));
    second->start();
    EXPECT_TRUE(
        kvtest::WaitUntil([&] { return log.Contains("C_KVVaultBookmarkFirefox3::Req_LIST() is locked, waiting..."); }));
    // Released only after the second listing has reported that it waits. Sooner, the first could
    // finish and the second would find the vault free.
    sqlite3_exec(firefox, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(firefox);
    // Both threads must have ended before the QThread objects are destroyed and before the count
    // is read. Two successes show that the waiting listing was delayed and not refused.
    ASSERT_TRUE(first->wait(30000) && second->wait(30000));
    EXPECT_EQ(done.load(), 2);
}

TEST_F(Firefox3, NoRestoreWhileFirefoxRuns)
{
    const QString file = BookmarkFile("Saved", "http://saved.example", "/Bookmarks Menu/");
    // The bytes of the whole file are compared, so even a change that a query would not show
    // counts as a write.
    const QByteArray before = ReadBytes(m_places);
    // Each round has its own process and its own log, both gone at its end. So each name has to be
    // recognised by itself, and the message of one round cannot satisfy the next.
    for (const char* name : { "firefox-bin", "firefox", "firefox-esr" }) {
        SCOPED_TRACE(name);
        C_KVReportCapture log;
        C_KVNamedProcess firefox(QString::fromLatin1(name));
        ASSERT_TRUE(firefox.Started());
        EXPECT_EQ(Put(file), KVNET_FAILURE);
        EXPECT_TRUE(log.Contains("C_KVVaultBookmarkFirefox3::Req_PUT() cannot restore because firefox is running"));
        EXPECT_EQ(ReadBytes(m_places), before);
    }
}

TEST_F(Firefox3, ARestoreAddsOnePlaceAndOneBookmarkAtTheEndOfItsFolder)
{
    // Quotes, an apostrophe and letters beyond ASCII have to pass through the file's encoding and
    // the SQL unchanged. The port is there for the reversed host checked below.
    const QString title = QString::fromUtf8("L'été \"à\" Zürich");
    const QString url = QString::fromUtf8("http://www.example.com:8080/ünï?q='x'");
    EXPECT_EQ(Put(BookmarkFile(title, url, "/Bookmarks Toolbar/")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_places"), "6");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks"), "11");
    // The tail of a query for the newest bookmark row. It is evaluated anew in each query, so
    // after every further restore it means the row that restore added.
    const QString bookmark = "FROM moz_bookmarks WHERE id=(SELECT MAX(id) FROM moz_bookmarks)";
    // Type 1, parent 3 for the toolbar, and position 3 because the toolbar already holds positions
    // 0 to 2.
    EXPECT_EQ(Value(m_places, "SELECT type||' '||parent||' '||position " + bookmark), "1 3 3");
    EXPECT_EQ(Value(m_places, "SELECT title " + bookmark), title);
    // SQLite does not consider a blob equal to a text with the same bytes. A title or address
    // stored as a blob would look right here but would not be found by a comparison with text, so
    // the storage type is checked as well.
    EXPECT_EQ(Value(m_places, "SELECT typeof(title) " + bookmark), "text");
    const QString place = "FROM moz_places WHERE id=(SELECT fk " + bookmark + ")";
    EXPECT_EQ(Value(m_places, "SELECT url " + place), url);
    EXPECT_EQ(Value(m_places, "SELECT typeof(url)||typeof(title)||typeof(rev_host) " + place), "texttexttext");
    EXPECT_EQ(Value(m_places, "SELECT title " + place), title);
    EXPECT_EQ(Value(m_places, "SELECT rev_host " + place), "0808:moc.elpmaxe.www.");
    EXPECT_EQ(Value(m_places, "SELECT visit_count||' '||hidden||' '||typed||' '||frecency " + place), "1 0 0 140");
    EXPECT_EQ(Value(m_places, "SELECT favicon_id " + place), "<null>");
    const QString date = Value(m_places, "SELECT last_visit_date " + place);
    EXPECT_EQ(Value(m_places, "SELECT dateAdded " + bookmark), date);
    EXPECT_EQ(Value(m_places, "SELECT lastModified " + bookmark), date);
    // The column counts microseconds, and the vault writes whole seconds, so the last six digits
    // are zeros. Dividing by 1000000 gives seconds, which are compared with the system's time: the
    // fake clock stands in 2001 and does not supply this date.
    EXPECT_TRUE(date.endsWith("000000"));
    EXPECT_LE(qAbs(date.toLongLong() / 1000000 - QDateTime::currentSecsSinceEpoch()), 60);

    // A known address keeps its place row; an empty folder takes the bookmark at 0.
    EXPECT_EQ(Put(BookmarkFile("Again", "http://root.example", "/Bookmarks Menu/News/")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_places"), "6");
    // Place 2 is the existing row of this address, 4 is "News", and position 1 follows "Daily" at
    // 0. The count of places stays at 6, while the bookmark gets its own title.
    EXPECT_EQ(Value(m_places, "SELECT fk||' '||parent||' '||position " + bookmark), "2 4 1");
    ASSERT_TRUE(Sql(m_places, "INSERT INTO moz_bookmarks (id,type,parent,position,title) VALUES (30,2,1,3,'Empty');"));
    EXPECT_EQ(Put(BookmarkFile("First", "http://first.example", "/Empty/")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT parent||' '||position " + bookmark), "30 0");
}

TEST_F(Firefox3, MissingFoldersAreCreatedFromTheDeepestExistingOne)
{
    // The menu exists but "Travel" and "Italy" do not. "Travel" gets position 2 in the menu, after
    // "News" at 0 and the "place:" query at 1, which is not listed but still takes up a position.
    // "Italy" and the bookmark are each first in a new folder, at 0.
    EXPECT_EQ(Put(BookmarkFile("Deep", "http://deep.example", "/Bookmarks Menu/Travel/Italy/")), KVNET_OK);
    EXPECT_EQ(
        Value(m_places, "SELECT parent||' '||position||' '||typeof(title) FROM moz_bookmarks WHERE title='Travel'"),
        "2 2 text");
    const QString travel = Value(m_places, "SELECT id FROM moz_bookmarks WHERE title='Travel'");
    EXPECT_EQ(Value(m_places, "SELECT parent||' '||position||' '||type FROM moz_bookmarks WHERE title='Italy'"),
        travel + " 0 2");
    const QString italy = Value(m_places, "SELECT id FROM moz_bookmarks WHERE title='Italy'");
    EXPECT_EQ(Value(m_places, "SELECT parent||' '||position FROM moz_bookmarks WHERE title='Deep'"), italy + " 0");
    // The folder is there for the next restore.
    EXPECT_EQ(Put(BookmarkFile("Deeper", "http://deeper.example", "/Bookmarks Menu/Travel/Italy/")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks WHERE title='Italy'"), "1");
    // The second bookmark follows the first at position 1, in the folder created before. A second
    // "Italy" would have taken it at 0.
    EXPECT_EQ(Value(m_places, "SELECT parent||' '||position FROM moz_bookmarks WHERE title='Deeper'"), italy + " 1");
}

TEST_F(Firefox3, IconsAreReusedOrAddedOnce)
{
    // The icon's address decides whether it is known. The file brings different data, yet no row
    // is added and the new place points to icon 1.
    EXPECT_EQ(Put(BookmarkFile(
                  "Known icon", "http://a.example", "/", "http://news.example/favicon.ico", "image/x-icon", "AABB")),
        KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_favicons"), "1");
    EXPECT_EQ(Value(m_places, "SELECT favicon_id FROM moz_places WHERE url='http://a.example'"), "1");

    // The digits contain one pair that is no number. Read in pairs, 89 50 4E zZ 01 is stored as
    // 89504E0001: the bad pair becomes a zero byte and the ones after it keep their places.
    EXPECT_EQ(
        Put(BookmarkFile("New icon", "http://b.example", "/", "http://b.example/i.png", "image/png", "89504EzZ01")),
        KVNET_OK);
    // Has the same icon address as the restore before it but other data. The row keeps the first
    // data, and both places end up with the same icon number.
    EXPECT_EQ(
        Put(BookmarkFile("Same icon", "http://c.example", "/", "http://b.example/i.png", "image/png", "FF")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_favicons"), "2");
    const QString icon = Value(m_places, "SELECT id FROM moz_favicons WHERE url='http://b.example/i.png'");
    EXPECT_EQ(Value(m_places, "SELECT hex(data)||' '||mime_type||' '||typeof(url) FROM moz_favicons WHERE id=" + icon),
        "89504E0001 image/png text");
    EXPECT_EQ(
        Column(m_places, "SELECT favicon_id FROM moz_places WHERE url IN ('http://b.example','http://c.example')"),
        QStringList({ icon, icon }));
    // Microseconds again: the icon expires 2000000 seconds after the restore, a little over 23
    // days, with a minute's tolerance for the time the test takes.
    const qint64 expiration = Value(m_places, "SELECT expiration FROM moz_favicons WHERE id=" + icon).toLongLong();
    EXPECT_LE(qAbs(expiration / 1000000 - QDateTime::currentSecsSinceEpoch() - 2000000), 60);

    // An icon row that never reads back: the bookmark goes in without it, after one more look.
    ASSERT_TRUE(Sql(m_places,
        "CREATE TRIGGER hide AFTER INSERT ON moz_favicons BEGIN UPDATE moz_favicons SET url="
        "'elsewhere' WHERE id=NEW.id; END;"));
    EXPECT_EQ(
        Put(BookmarkFile("Lost icon", "http://d.example", "/", "http://d.example/i.png", "image/png", "00")), KVNET_OK);
    EXPECT_EQ(Value(m_places, "SELECT favicon_id FROM moz_places WHERE url='http://d.example'"), "<null>");
}

TEST_F(Firefox3, AFailedRestoreLeavesTheDatabaseAsItWas)
{
    // Refuses bookmark rows and lets folder rows pass. The restore needs a new folder, a new icon
    // and a new place besides the bookmark, so rows written before the refusal have to be undone
    // with it.
    ASSERT_TRUE(Sql(m_places,
        "CREATE TRIGGER refuse BEFORE INSERT ON moz_bookmarks WHEN NEW.type=1 BEGIN "
        "SELECT RAISE(ABORT,'refused'); END;"));
    const QByteArray before = ReadBytes(m_places);
    C_KVReportCapture log;
    EXPECT_EQ(Put(BookmarkFile(
                  "Refused", "http://refused.example", "/Bookmarks Menu/New/", "http://r/i.png", "image/png", "00")),
        KVNET_FAILURE);
    // The counts of the original rows tell which table kept something, should the restore not be
    // undone entirely. The comparison of bytes after them covers the rest of the file.
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks"), "10");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_places"), "5");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_favicons"), "1");
    EXPECT_EQ(ReadBytes(m_places), before);

    // Without any known folder of the path (no root row) nothing is created under a parent of -1.
    ASSERT_TRUE(Sql(m_places, "DROP TRIGGER refuse; DELETE FROM moz_bookmarks WHERE id=1;"));
    EXPECT_EQ(Put(BookmarkFile("Orphan", "http://orphan.example", "/Elsewhere/")), KVNET_FAILURE);
    EXPECT_EQ(
        Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks WHERE parent=-1 OR title IN ('Elsewhere','Orphan')"), "0");

    // Files that are no bookmark files.
    const struct {
        // Three ways for a file to be wrong: XML that is not closed, well-formed XML with another
        // root element, and no content at all. The empty file is reported as no valid bookmark and
        // not as XML that could not be read.
        QByteArray content;
        const char* error;
    } files[] = {
        { "<bookmark><title>41</title>", "Req_PUT() -> could not fill XML doc with file content" },
        { "<contact><title>41</title></contact>", "Req_PUT() -> source file is not a valid KVXMLbookmark" },
        { "", "Req_PUT() -> source file is not a valid KVXMLbookmark" },
    };
    for (const auto& test : files) {
        SCOPED_TRACE(test.content.constData());
        ASSERT_TRUE(WriteBytes(m_home.Sub("download/bad.xml"), test.content));
        EXPECT_EQ(Put(m_home.Sub("download/bad.xml")), KVNET_FAILURE);
        EXPECT_TRUE(log.Contains(QStringLiteral("   -Error-C_KVVaultBookmarkFirefox3::") + test.error));
    }
    // No file of this name was written. Unlike the cases above, the refusal is about the missing
    // file and not about its content.
    EXPECT_EQ(Put(m_home.Sub("download/none.xml")), KVNET_FAILURE);
    EXPECT_TRUE(log.Contains("C_KVVaultBookmarkFirefox3::Req_PUT() -> source file does not exists"));
}

TEST_F(Firefox3, ARestoredBookmarkIsListedAtOnceAndAgainWithTheSameID)
{
    // Fetched from one profile...
    auto records = ListFolder("/Bookmarks Menu/News/");
    auto daily = Bookmark(records, "Daily");
    ASSERT_NE(daily, nullptr);
    const QString file = m_meta->GetATempFileName();
    QString path = file;
    ASSERT_EQ(m_meta->Req_GET(1, daily.get(), path, KVGETROLE_FETCH), KVNET_OK);

    // ...restored into another, where its folders are missing.
    UseProfile("Profiles/other.default");
    ASSERT_TRUE(Sql(m_places,
        QString::fromLatin1(kvtest::PlacesSchema())
            + "INSERT INTO moz_bookmarks (id,type,parent,position,title) VALUES"
              " (1,2,0,0,''),(2,2,1,0,'Bookmarks Menu');"));
    // The new profile has the menu but no "News", so this one restore has to create the folder,
    // the place, the icon and the bookmark.
    EXPECT_EQ(Put(file), KVNET_OK);
    // The bookmarks read a moment ago stay until their minute is up; the restored one joins them.
    auto cached = ListFolder("/Bookmarks Menu/News/");
    // One record is still from the first profile and the other was just restored. Path, address
    // and title agree, so both have the same ID although they come from different databases.
    ASSERT_EQ(cached.size(), 2u);
    for (const auto& record : cached)
        EXPECT_EQ(record->GetID(), daily->GetID());
    I_KVDataInfo* found = nullptr;
    EXPECT_EQ(m_meta->Req_EXIST(1, daily.get(), &found), KVNET_OK);
    std::unique_ptr<I_KVDataInfo> owned(found);
    EXPECT_NE(found, nullptr);

    // Now the bookmarks are read again, from the new profile's database alone, and one is left.
    // Its unchanged ID is what lets the client recognise a restored bookmark as the one it backed
    // up.
    g_now += 61000;
    auto listed = ListFolder("/Bookmarks Menu/News/");
    ASSERT_EQ(listed.size(), 1u);
    auto restored = Bookmark(listed, "Daily");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetID(), daily->GetID());
    EXPECT_EQ(restored->GetUrl(), "https://news.example/daily/");
    EXPECT_EQ(Value(m_places, "SELECT hex(data) FROM moz_favicons"), "00FF10");
}

// The places database today's firefox-esr wrote itself, in the folder where it keeps its profiles now.
// (Firefox's folder under XDG_CONFIG_HOME comes before the one of the Firefox 3 database beside it.)
class Firefox3OfToday : public Firefox3
{
protected:
    void SetUp() override
    {
        // The base setup also makes its Firefox 3 database, which stays in place. m_places is
        // moved only afterwards, because the base setup would set it back to the old profile.
        Firefox3::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(kvtest::CopyBrowserData("firefox", m_home.Sub(".config/mozilla/firefox")));
        m_places = m_home.Sub(".config/mozilla/firefox/" + kvtest::FirefoxFixtureProfile() + "/places.sqlite");
        ASSERT_TRUE(QFileInfo::exists(m_places));
    }

    static QString Quoted(const QString& text)
    {
        // QJsonDocument takes an array or an object and no bare text, so the title goes in as the
        // one element of an array and the brackets are cut off again: ["a/b"] becomes "a/b" with
        // its quotes. Escaping keeps a title with a line break on one line and shows where a "/"
        // belongs to a title.
        const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    // Every bookmark below the root, walked folder by folder as the scanner does, as Firefox's own
    // list names them; the records in bookmarks.
    QStringList Walk(std::vector<std::unique_ptr<C_KVDataBookmarkInfo>>* bookmarks = nullptr)
    {
        QStringList lines;
        QStringList folders { "/" };
        QSet<QString> seen;
        // A folder that lists itself or one above it would keep this loop running. After 100
        // listings it stops, and the folders still waiting then fail the check at the end.
        for (int listed = 0; !folders.isEmpty() && listed < 100; ++listed) {
            const QString folder = folders.takeFirst();
            seen.insert(folder);
            QString shown;
            // Turns the path back into titles. "/menu/%2FX/" is split into "menu" and "%2FX" and
            // shown as /"menu"/"/X". The root has no parts, so its lines begin with the separator.
            for (const QString& part : folder.split('/', Qt::SkipEmptyParts))
                shown += "/" + Quoted(C_KVVaultBookmarkFirefox3::TitleOfPart(part));
            for (auto& record : ListFolder(folder)) {
                if (auto* child = dynamic_cast<C_KVDataFolderInfo*>(record.get())) {
                    EXPECT_FALSE(seen.contains(child->GetAbsoluteName())) << child->GetAbsoluteName().toStdString();
                    // A child's path has to be longer than its folder's and begin with it. A title
                    // that gave an empty part would break this and send the walk round in a
                    // circle.
                    EXPECT_TRUE(child->GetAbsoluteName().startsWith(folder) && child->GetAbsoluteName() != folder);
                    folders << child->GetAbsoluteName();
                } else if (auto* bookmark = dynamic_cast<C_KVDataBookmarkInfo*>(record.get())) {
                    lines << shown + " | " + Quoted(bookmark->GetName()) + " | " + bookmark->GetUrl();
                    if (bookmarks) {
                        // The line above has already used the record. Here it passes to the
                        // caller's list, while without such a list it is freed together with the
                        // listing.
                        record.release();
                        bookmarks->emplace_back(bookmark);
                    }
                }
            }
        }
        EXPECT_TRUE(folders.isEmpty()) << "the walk does not end";
        lines.sort();
        return lines;
    }
    QMap<QString, QString> PerUrl(const QString& query) const
    {
        // The query must return one column with the address first, then "|", then the value. The
        // text up to the first "|" becomes the key, and later ones stay in the value. As a map is
        // sorted by key, two results compare equal whatever order the rows came in.
        QMap<QString, QString> values;
        for (const QString& row : Column(m_places, query))
            values.insert(row.section('|', 0, 0), row.section('|', 1));
        return values;
    }
};

TEST_F(Firefox3OfToday, ListsEveryBookmarkFirefoxShows)
{
    const QStringList shown = kvtest::WhatFirefoxShows();
    // The number is fixed so that fixture data that could not be read, and gave an empty list,
    // cannot pass as equal to an empty walk.
    ASSERT_EQ(shown.size(), 19);
    EXPECT_EQ(Walk(), shown);
    // A folder title with "/" is one part of the path; the untitled folder inside "/X" has its own.
    EXPECT_EQ(
        Names(ListFolder("/menu/%2FX/")), QStringList({ "bookmark In X https://x.example/", "folder /menu/%2FX/%/" }));
    EXPECT_EQ(Names(ListFolder("/menu/%2FX/%/")),
        QStringList { "bookmark Inside the untitled folder https://empty.example/" });
    EXPECT_EQ(Names(ListFolder("/menu/Work%2FProjects/")),
        QStringList({ "bookmark Spec https://work.example/spec/", "bookmark Tracker https://work.example/tracker" }));

    // A NUL in a folder's title names no child "/" and no folder of its own parent.
    ASSERT_TRUE(Sql(m_places,
        "INSERT INTO moz_bookmarks (type,parent,position,title,guid) VALUES (2,2,9,'A'||char(0)||'B','nul_________');"
        "INSERT INTO moz_bookmarks (type,parent,position,title,guid) VALUES (2,2,10,char(0),'nulonly_____');"));
    // The folders inserted above are seen only after the vault's caches have run out.
    g_now += 61000;
    const QStringList menu = Names(ListFolder("/menu/"));
    EXPECT_TRUE(menu.contains("folder /menu/A%00B/")) << menu.join(", ").toStdString();
    EXPECT_TRUE(menu.contains("folder /menu/%00/")) << menu.join(", ").toStdString();
    EXPECT_EQ(C_KVVaultBookmarkFirefox3::TitleOfPart("A%00B"), QString("A") + QChar(0) + "B");
    // The two new folders hold no bookmarks, so the count stays the same. The checks inside the
    // walk show that their paths neither repeat nor end at their own parent.
    EXPECT_EQ(Walk().size(), 19);
}

TEST_F(Firefox3OfToday, EveryBookmarkComesBackAsFirefoxKeepsIt)
{
    std::vector<std::unique_ptr<C_KVDataBookmarkInfo>> bookmarks;
    const QStringList shown = Walk(&bookmarks);
    ASSERT_EQ(bookmarks.size(), 19u);
    QStringList files;
    ASSERT_TRUE(QDir().mkpath(m_home.Sub("download")));
    // All files are fetched before anything is removed, in the order of the walk. The restores
    // below run in that same order.
    for (const auto& bookmark : bookmarks) {
        QString path = m_home.Sub(QStringLiteral("download/%1.xml").arg(files.size()));
        ASSERT_EQ(m_meta->Req_GET(1, bookmark.get(), path, KVGETROLE_FETCH), KVNET_OK);
        files << path;
    }
    // Hashes and origins as Firefox computed them. They are saved now because the removal takes
    // the rows away, and the restored rows must match them value for value.
    const QMap<QString, QString> hashes = PerUrl("SELECT url||'|'||url_hash FROM moz_places");
    const QMap<QString, QString> origins
        = PerUrl("SELECT p.url||'|'||o.prefix||o.host FROM moz_places p JOIN moz_origins o ON o.id=p.origin_id");

    // Every bookmark, folder and address gone but Firefox's own roots: each restore adds its rows anew.
    ASSERT_TRUE(kvtest::ForgetUserBookmarks(m_places));
    // The walk must find nothing here. Had the removal left bookmarks behind, or the cache still
    // shown them, the comparison after the restores would prove little.
    g_now += 61000;
    ASSERT_TRUE(Walk().isEmpty());
    for (const QString& file : files)
        EXPECT_EQ(Put(file), KVNET_OK) << file.toStdString();
    // Without this the listing could come from the bookmarks the vault keeps in memory. Now it has
    // to come from the rows in the database.
    g_now += 61000;
    EXPECT_EQ(Walk(), shown);

    EXPECT_EQ(Value(m_places, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Value(m_places, "PRAGMA foreign_key_check"), "<0 rows>");
    // What Firefox needs to show them at its next start: GUIDs, its hash of each address, the count of
    // bookmarks of each place, the origins, and positions without gaps.
    EXPECT_EQ(PerUrl("SELECT url||'|'||url_hash FROM moz_places"), hashes);
    EXPECT_EQ(PerUrl("SELECT p.url||'|'||o.prefix||o.host FROM moz_places p JOIN moz_origins o ON o.id=p.origin_id"),
        origins);
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_places WHERE length(guid)<>12"), "0");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks WHERE guid IS NULL OR length(guid)<>12"), "0");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(DISTINCT guid) FROM moz_bookmarks"),
        Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks"));
    // Each place stores how many bookmarks point to it. The query counts them anew and returns the
    // places whose stored number differs.
    EXPECT_EQ(Value(m_places,
                  "SELECT COUNT(*) FROM moz_places p WHERE foreign_count<>"
                  "(SELECT COUNT(*) FROM moz_bookmarks b WHERE b.fk=p.id)"),
        "0");
    // For c children without gaps the highest position is c-1 and there are c distinct ones.
    // Positions 0, 1, 3 fail the first test (3 is not 2), and 0, 0, 2 pass it but fail the second.
    // Parent 0 is left out, as that is where the root row itself hangs.
    EXPECT_EQ(Value(m_places,
                  "SELECT COUNT(*) FROM (SELECT parent,COUNT(*) c,MAX(position) m,COUNT(DISTINCT position) d "
                  "FROM moz_bookmarks WHERE parent<>0 GROUP BY parent) WHERE m<>c-1 OR d<>c"),
        "0");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_places WHERE recalc_frecency<>1"), "0");
    kvtest::KeepForBrowserCheck("firefox-one-by-one/.config/mozilla/firefox", m_home.Sub(".config/mozilla/firefox"));
}

// What firefox-esr wrote for keywords with post data, separators, folders five deep and the user's own
// order, and what it wrote once the user removed the folder "Ordered" and the bookmarks with keywords.
class Firefox3Kept : public Firefox3
{
protected:
    void SetUp() override
    {
        Firefox3::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(kvtest::CopyBrowserData("firefox-kept", m_home.Sub(".config/mozilla/firefox")));
        m_places
            = m_home.Sub(".config/mozilla/firefox/" + kvtest::FirefoxFixtureProfile("firefox-kept") + "/places.sqlite");
        ASSERT_TRUE(QFileInfo::exists(m_places));
    }

    // Every item below the root, folder by folder as the scanner walks it.
    std::vector<std::unique_ptr<C_KVDataBookmarkInfo>> Items()
    {
        // Unlike a walk for comparison, this keeps the records themselves, separators included:
        // the vault lists them as bookmarks without an address. Folders only lead the way to the
        // next listing, and 100 listings are the limit.
        std::vector<std::unique_ptr<C_KVDataBookmarkInfo>> items;
        QStringList folders { "/" };
        for (int listed = 0; !folders.isEmpty() && listed < 100; ++listed) {
            for (auto& record : ListFolder(folders.takeFirst())) {
                if (auto* child = dynamic_cast<C_KVDataFolderInfo*>(record.get())) {
                    folders << child->GetAbsoluteName();
                } else if (auto* item = dynamic_cast<C_KVDataBookmarkInfo*>(record.release())) {
                    items.emplace_back(item);
                }
            }
        }
        return items;
    }

    // The item's bookmark file, as its backup fetches it.
    QString Fetch(const C_KVDataBookmarkInfo& item)
    {
        QString path = m_home.Sub(QStringLiteral("download/%1.xml").arg(++m_files));
        EXPECT_TRUE(QDir().mkpath(m_home.Sub("download")));
        EXPECT_EQ(m_meta->Req_GET(1, &item, path, KVGETROLE_FETCH), KVNET_OK);
        return path;
    }

    // The loss as Firefox made it: its own database after the user removed what was lost.
    void LoseAsFirefoxDid()
    {
        // QFile::copy() does not overwrite, so the present database has to go first.
        ASSERT_TRUE(QFile::remove(m_places));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/firefox-kept/after-removal/"
                                                                  "places.sqlite"),
            m_places));
        // The copy takes over the permissions of the file in the source tree, which may be
        // read-only, and the restores have to write to it.
        QFile(m_places).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // What the vault read before the loss must expire, or it would still find the removed
        // bookmarks and nothing would be restored.
        g_now += 61000;
        ASSERT_EQ(
            kvtest::FirefoxTree(m_places), kvtest::FixtureLines("firefox-kept/after-removal/what-firefox-shows.json"));
    }

    // Restores, as the restore action does, each item the vault does not find; the names restored.
    QStringList RestoreMissing(
        const std::vector<std::unique_ptr<C_KVDataBookmarkInfo>>& items, const QStringList& files)
    {
        // The file at an index must be the one fetched from the item at the same index. The vault
        // is asked again for each item, after the restores before it, so the outcome depends on
        // their order.
        QStringList restored;
        for (size_t i = 0; i < items.size(); ++i) {
            I_KVDataInfo* found = nullptr;
            EXPECT_EQ(m_meta->Req_EXIST(1, items.at(i).get(), &found), KVNET_OK);
            std::unique_ptr<I_KVDataInfo> owned(found);
            if (owned)
                continue;
            EXPECT_EQ(Put(files.at(static_cast<int>(i))), KVNET_OK) << items.at(i)->GetName().toStdString();
            restored << items.at(i)->GetName();
        }
        restored.sort();
        return restored;
    }
};

TEST_F(Firefox3Kept, KeywordsSeparatorsAndPlacesAreListedAndFetched)
{
    // The committed lines are Firefox's own view; this reading of the database agrees with it.
    ASSERT_EQ(kvtest::FirefoxTree(m_places), kvtest::FixtureLines("firefox-kept/what-firefox-shows.json"));
    const auto items = Items();
    int separators = 0;
    for (const auto& item : items)
        separators += item->GetUrl().isEmpty() ? 1 : 0;
    EXPECT_EQ(separators, 6);
    EXPECT_EQ(items.size(), 22u);
    QSet<QString> ids;
    for (const auto& item : items)
        ids.insert(item->GetID());
    // Address and title are not enough here: the separators have no address, so something more has
    // to enter their IDs. Two items with one ID would hide each other, and the existence check
    // would report a lost one as present.
    EXPECT_EQ(ids.size(), 22) << "every item has an ID of its own";

    // What the client stored before keeps its ID, and is not uploaded again for its new hash data;
    // only the bookmarks with keywords change their IDs (the separators were never stored).
    QStringList changed;
    C_KVDataBookmarkInfo storedBefore;
    for (const auto& item : items) {
        // A separator has no earlier ID to compare with, as none was stored before.
        if (item->GetUrl().isEmpty())
            continue;
        // The folder's path with one more "/", as the vault keeps it (the record folds it).
        const QString path = item->GetAbsolutePath() + "/";
        if (item->GetID() != C_KVVaultBookmarkFirefox3::BookmarkID(path, item->GetUrl(), item->GetName()))
            changed << item->GetName();
        EXPECT_FALSE(item->GetHashData().isEmpty());
        // The other record was just constructed and has no hash data, like one stored before hash
        // data existed. It must count as the same, or every old bookmark would be uploaded again.
        EXPECT_TRUE(item->IsSameData(&storedBefore)) << item->GetName().toStdString();
    }
    changed.sort();
    EXPECT_EQ(changed, QStringList({ "Keyword post", "Keyword search" }));
    // Stored with where it sat: moved since, it is backed up again.
    C_KVDataBookmarkInfo storedElsewhere;
    // The form is the positions of the folders from the root, a colon, and the item's own
    // position. This one differs from the first item's, so the data is not the same; with the
    // item's own value copied in, it is again.
    storedElsewhere.SetHashData("0,2:9");
    EXPECT_FALSE(items.front()->IsSameData(&storedElsewhere));
    storedElsewhere.SetHashData(items.front()->GetHashData());
    EXPECT_TRUE(items.front()->IsSameData(&storedElsewhere));

    for (const auto& item : items) {
        const QByteArray file = ReadBytes(Fetch(*item));
        if (item->GetName() == "Keyword post") {
            EXPECT_TRUE(file.contains("<keyword>" + Hex("kp").toLatin1() + "</keyword>"));
            EXPECT_TRUE(file.contains("<postData>" + Hex("q=%s&lang=en").toLatin1() + "</postData>"));
            // The bookmark is third in the toolbar, position 2, and the toolbar is at 1 in the
            // root, so its path has a single number.
            EXPECT_TRUE(file.contains("<position>2</position><pathPositions>1</pathPositions>")) << file.constData();
        } else if (item->GetName() == "Inner B") {
            EXPECT_TRUE(file.contains("<keyword></keyword><postData></postData>"));
            // Menu 0 in the root, "Ordered" 2 in the menu, "Inner" 6 in "Ordered".
            EXPECT_TRUE(file.contains("<position>2</position><pathPositions>0,2,6</pathPositions>"))
                << file.constData();
            // The same numbers as in the file, with the bookmark's own position after the colon.
            EXPECT_EQ(item->GetHashData(), "0,2,6:2");
        }
        // The element is written for separators and left out otherwise, so the two sides must
        // agree for each item, whether true or false.
        EXPECT_EQ(file.contains("<separator>1</separator>"), item->GetUrl().isEmpty()) << file.constData();
    }
}

TEST_F(Firefox3Kept, WhatFirefoxRemovedComesBackWithKeywordsSeparatorsAndOrder)
{
    const auto items = Items();
    // The files must exist before the loss: a fetch reads from the database, and what was removed
    // could not be fetched afterwards.
    QStringList files;
    for (const auto& item : items)
        files << Fetch(*item);
    LoseAsFirefoxDid();

    // The folder's seven bookmarks and four separators, and the two bookmarks with keywords.
    EXPECT_EQ(RestoreMissing(items, files),
        QStringList({ "Five", "Four", "Inner A", "Inner B", "Keyword post", "Keyword search", "One", "Separator",
            "Separator", "Separator", "Separator", "Three", "Two" }));
    // The removed folder is whole again, in the user's order and at its place in the menu; the bookmarks
    // whose places in the toolbar Firefox gave to others since follow them.
    QStringList expected;
    for (const QString& line : kvtest::FixtureLines("firefox-kept/what-firefox-shows.json"))
        if (!line.startsWith("/\"toolbar\""))
            expected << line;
    // The toolbar's children follow the line of the toolbar folder itself. indexOf() gives -1 if
    // that line is missing, which becomes 0 here and is caught by the assertion.
    const int toolbar = expected.indexOf(" | 1 | folder | \"toolbar\" |  |  | ") + 1;
    ASSERT_GT(toolbar, 0);
    // After the loss Firefox had moved the separator and "Plain" up to 0 and 1. "Keyword post"
    // returns to its stored place 2, which is free, and "Keyword search" goes to the end, at 3.
    expected.insert(toolbar, "/\"toolbar\" | 0 | separator | \"\" |  |  | ");
    expected.insert(toolbar + 1, "/\"toolbar\" | 1 | bookmark | \"Plain\" | https://plain.example/ |  | ");
    // (The listing, and so the restore, takes "Keyword post" first: its stored place is free.)
    expected.insert(
        toolbar + 2, "/\"toolbar\" | 2 | bookmark | \"Keyword post\" | https://post.example/find | kp | q=%s&lang=en");
    expected.insert(
        toolbar + 3, "/\"toolbar\" | 3 | bookmark | \"Keyword search\" | https://search.example/?q=%s | ks | ");
    EXPECT_EQ(kvtest::FirefoxTree(m_places), expected);

    EXPECT_EQ(Value(m_places, "PRAGMA integrity_check"), "ok");
    // Firefox counts each bookmark and each keyword of a place.
    EXPECT_EQ(Value(m_places,
                  "SELECT COUNT(*) FROM moz_places p WHERE foreign_count<>(SELECT COUNT(*) FROM moz_bookmarks b "
                  "WHERE b.fk=p.id)+(SELECT COUNT(*) FROM moz_keywords k WHERE k.place_id=p.id)"),
        "0");
    EXPECT_EQ(Value(m_places, "SELECT COUNT(*) FROM moz_bookmarks WHERE guid IS NULL OR length(guid)<>12"), "0");

    // Everything is there again: a second restore writes nothing.
    g_now += 61000;
    // The restored rows are now read back from the database. Each item has to be found by the ID
    // it had before the loss, or it would be restored a second time.
    EXPECT_EQ(RestoreMissing(items, files), QStringList());
    kvtest::KeepForBrowserCheck(
        "firefox-kept-one-by-one/.config/mozilla/firefox", m_home.Sub(".config/mozilla/firefox"));
}

TEST(Firefox3Paths, AFolderTitleIsOnePartOfItsPath)
{
    // The title is a QString because a plain C string would end at the NUL. An empty title becomes
    // a lone "%", which no other title can produce since a "%" is written as "%25". For the same
    // reason the title "%2F" becomes "%252F" and does not come back as "/".
    const struct {
        QString title;
        const char* part;
    } cases[] = {
        { "News", "News" },
        { "Work/Projects", "Work%2FProjects" },
        { "/X", "%2FX" },
        { "", "%" },
        { "100%", "100%25" },
        { QString("A") + QChar(0) + "B", "A%00B" },
        { "%2F", "%252F" },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(C_KVVaultBookmarkFirefox3::PathPart(test.title), test.part) << test.part;
        EXPECT_EQ(C_KVVaultBookmarkFirefox3::TitleOfPart(test.part), test.title) << test.part;
    }
    // The paths of older backups hold titles as they were: a "%" that is no escape stays.
    EXPECT_EQ(C_KVVaultBookmarkFirefox3::TitleOfPart("100% Fun"), "100% Fun");
    // "%41" is not an escape that the table above produces, so it stays as it is and does not turn
    // into "A".
    EXPECT_EQ(C_KVVaultBookmarkFirefox3::TitleOfPart("%41"), "%41");
}

TEST(Firefox3Hosts, TheHostIsReversedWithAFinalDot)
{
    // The port is reversed together with the host, so "host:8443" gives "3448:tsoh" and then the
    // dot. An address without a scheme still has its host found before the first "/". Without a
    // host the result is empty, with no dot either.
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        { "http://www.example.com/path/page", "moc.elpmaxe.www." },
        { "https://host:8443", "3448:tsoh." },
        { "example.org/x", "gro.elpmaxe." },
        { "file:///home/me", "" },
        { "", "" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(C_KVVaultBookmarkFirefox3::getReverseHost(QString::fromLatin1(test.url)), test.host) << test.url;
}

} // namespace
