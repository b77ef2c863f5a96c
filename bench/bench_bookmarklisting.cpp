// The Firefox 3 bookmark vault listing 10,000 bookmarks in 500 folders with icons (a snapshot of the
// places database, the folders' paths, one join for the bookmarks, then a listing of every folder),
// beside the sqlite3 command-line tool running the same join over the same database. Each prints its
// time and the peak memory of its process.
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/KVDataTypes.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <memory>

namespace {

// 10,000 bookmarks over 500 folders make 20 in each, and the bookmarks of a folder share one icon.
constexpr int kFolders = 500;
constexpr int kBookmarks = 10000;
constexpr int kIconBytes = 600;

// The icon is repeated on each bookmark's row: 600 bytes become 1,200 hex digits, so 10,000 rows
// print about 12 MB. The left joins keep bookmarks that have no place or icon.
const char* const kJoin = "SELECT b.title,b.parent,b.fk,p.url,p.favicon_id,f.id,f.url,f.mime_type,hex(f.data) FROM "
                          "moz_bookmarks b LEFT JOIN moz_places p ON p.id=b.fk LEFT JOIN moz_favicons f ON "
                          "f.id=p.favicon_id WHERE b.type=1 ORDER BY b.id;";

// A temporary home folder holding one Firefox profile with a filled places database. The folder is
// deleted with this object, so it has to live as long as the benchmarks.
struct s_Places {
    s_Places()
    {
        // Redirects the home folder of the whole process, so this must happen before a vault looks
        // for the profile.
        qputenv("HOME", QFile::encodeName(dir.path()));
        const QString base = dir.path() + "/.mozilla/firefox/";
        QDir().mkpath(base + "bench.default");
        QFile ini(base + "profiles.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[Profile0]\nIsRelative=1\nPath=bench.default\n");
        ini.close();
        database = base + "bench.default/places.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(database).constData(), &db);
        // Creates the tables, then opens a transaction that stays open until the COMMIT below.
        // Without it each of the 21,000 inserts that follow would be a transaction of its own,
        // which is far slower. Row 2, "Bookmarks Menu", is the parent of the folders.
        sqlite3_exec(db,
            "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,"
            " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,"
            " favicon_id INTEGER, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER);"
            "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,"
            " position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,"
            " lastModified INTEGER);"
            "CREATE TABLE moz_favicons (id INTEGER PRIMARY KEY, url LONGVARCHAR UNIQUE, data BLOB, mime_type "
            "VARCHAR(32),"
            " expiration LONG);"
            "BEGIN; INSERT INTO moz_bookmarks (id,type,parent,position,title) VALUES (1,2,0,0,''),(2,2,1,0,'Bookmarks "
            "Menu');",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* folder = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO moz_bookmarks (id,type,parent,position,title) VALUES (?1,2,2,?2,?3)", -1,
            &folder, nullptr);
        sqlite3_stmt* icon = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT INTO moz_favicons (id,url,data,mime_type) VALUES (?1,?2,?3,'image/png')", -1, &icon, nullptr);
        const QByteArray bytes(kIconBytes, '\x5a');
        for (int f = 0; f < kFolders; ++f) {
            const QByteArray title = "Folder " + QByteArray::number(f);
            // Folders take the identifiers 100 to 599, clear of rows 1 and 2. Bookmarks are
            // inserted without one, so SQLite numbers them from 600.
            sqlite3_bind_int(folder, 1, 100 + f);
            sqlite3_bind_int(folder, 2, f);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local array may go away or
            // change.
            sqlite3_bind_text(folder, 3, title.constData(), title.size(), SQLITE_TRANSIENT);
            sqlite3_step(folder);
            // A statement must be reset after a step before new values can be bound.
            sqlite3_reset(folder);
            // The url column is unique, so each icon needs its own address.
            const QByteArray url = "http://site" + QByteArray::number(f) + ".example/favicon.ico";
            sqlite3_bind_int(icon, 1, f + 1);
            sqlite3_bind_text(icon, 2, url.constData(), url.size(), SQLITE_TRANSIENT);
            sqlite3_bind_blob(icon, 3, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            sqlite3_step(icon);
            sqlite3_reset(icon);
        }
        sqlite3_stmt* place = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT INTO moz_places (id,url,title,favicon_id) VALUES (?1,?2,?3,?4)", -1, &place, nullptr);
        sqlite3_stmt* mark = nullptr;
        sqlite3_prepare_v2(
            db, "INSERT INTO moz_bookmarks (type,fk,parent,position,title) VALUES (1,?1,?2,?3,?4)", -1, &mark, nullptr);
        for (int b = 0; b < kBookmarks; ++b) {
            // Bookmark 1234 goes to folder 234 (identifier 334) at position 2, with place 1235 and
            // icon 235.
            const int f = b % kFolders;
            const QByteArray url
                = "http://site" + QByteArray::number(f) + ".example/page/" + QByteArray::number(b) + "/";
            const QByteArray title = "Page number " + QByteArray::number(b) + " of the site";
            sqlite3_bind_int(place, 1, b + 1);
            sqlite3_bind_text(place, 2, url.constData(), url.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(place, 3, title.constData(), title.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(place, 4, f + 1);
            sqlite3_step(place);
            sqlite3_reset(place);
            sqlite3_bind_int(mark, 1, b + 1);
            sqlite3_bind_int(mark, 2, 100 + f);
            sqlite3_bind_int(mark, 3, b / kFolders);
            sqlite3_bind_text(mark, 4, title.constData(), title.size(), SQLITE_TRANSIENT);
            sqlite3_step(mark);
            sqlite3_reset(mark);
        }
        // Statements are finalised before the close, because sqlite3_close refuses a connection
        // that still has some.
        sqlite3_finalize(folder);
        sqlite3_finalize(icon);
        sqlite3_finalize(place);
        sqlite3_finalize(mark);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QTemporaryDir dir;
    QString database;
};

s_Places& Places()
{
    // Built on first use; both benchmarks call this before their loop, so filling the database is
    // not timed.
    static s_Places places;
    return places;
}

double CpuMilliseconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    // User and system time together: 1 s and 250,000 µs give 1,250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long PeakKilobytes(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    // A high-water mark that never falls: for this process it includes building the database, and
    // for children it is that of the largest one waited for. Linux gives it in kilobytes.
    return usage.ru_maxrss;
}

void Firefox3Vault(benchmark::State& state)
{
    Places();
    RegisterDataTypes();
    unsigned long listed = 0;
    const double before = CpuMilliseconds(RUSAGE_SELF);
    for (auto _ : state) {
        // A new vault each time, so that every iteration pays for its own snapshot and join.
        C_KVVaultBookmarkFirefox3 vault;
        vault.SetVaultID(100013);
        // Restarted on each iteration, so the counter shows the items of one pass rather than the
        // sum of five.
        listed = 0;
        for (int f = 0; f < kFolders; ++f) {
            // The path is made of the titles inserted by s_Places, and the identifier equals the
            // vault's; change them together.
            C_KVDataFolderInfo folder(
                QStringLiteral("/Bookmarks Menu/Folder %1/").arg(f), 100013, QStringLiteral("bench"));
            I_KVDataContainer* out = nullptr;
            vault.Req_LIST(1, &folder, out, s_KVLISTOptions());
            // Owns the returned container, so it is freed after counting; a listing that gives
            // none counts as 0.
            std::unique_ptr<I_KVDataContainer> owned(out);
            listed += owned ? owned->Count() : 0;
        }
    }
    state.counters["bookmarks"] = static_cast<double>(listed);
    state.counters["cpu_ms"] = (CpuMilliseconds(RUSAGE_SELF) - before) / state.iterations();
    state.counters["peak_kB"] = static_cast<double>(PeakKilobytes(RUSAGE_SELF));
}

void Sqlite3Tool(benchmark::State& state)
{
    const QString database = Places().database;
    int rows = 0;
    const double before = CpuMilliseconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        // A new process per iteration, so the tool's start-up is part of its time.
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), { database, QString::fromLatin1(kJoin) });
        // Waits without a time limit. The wait is also needed for the counters, as RUSAGE_CHILDREN
        // covers only children that have ended and been waited for.
        tool.waitForFinished(-1);
        // The tool prints one line per row and the data holds no line breaks, so a complete run
        // gives 10,000.
        rows = tool.readAllStandardOutput().count('\n');
    }
    state.counters["rows"] = rows;
    // The tool's own processor time, which the benchmark's CPU column (this process) does not see.
    state.counters["tool_cpu_ms"] = (CpuMilliseconds(RUSAGE_CHILDREN) - before) / state.iterations();
    state.counters["peak_kB"] = static_cast<double>(PeakKilobytes(RUSAGE_CHILDREN));
}

} // namespace

// Keep this one first: the peak memory of the process never falls, and Sqlite3Tool buffers about
// 12 MB of output in this same process.
BENCHMARK(Firefox3Vault)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite3Tool)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
