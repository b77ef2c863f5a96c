// The Firefox bookmark vault over a places database of any shape: folders and bookmarks with any
// titles, addresses and parents (loops included). Every title survives its path part, the walk of the
// listings ends without a folder listed below itself, and a fetched bookmark restores into an
// intact database.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "platform/I_KVProcessTable.h"
#include "sources/contacts/C_KVPlacesStatement.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>
#include <sqlite3.h>

namespace {

// Today's columns of the tables the vault reads and writes.
const char* const kSchema
    = "CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,"
      " frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host));"
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,"
      " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,"
      " frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0"
      " NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL, origin_id INTEGER REFERENCES moz_origins(id),"
      " recalc_frecency INTEGER NOT NULL DEFAULT 0);"
      "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);"
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,"
      " position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,"
      " lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL"
      " DEFAULT 1);"
      "CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);"
      "INSERT INTO moz_bookmarks (id,type,parent,position,title,guid) VALUES (1,2,0,0,'','root________'),"
      " (2,2,1,0,'menu','menu________'),(3,2,1,1,'toolbar','toolbar_____');";

// Rows keeps at most 64 rows, so the walk's other bound, rows + 4, is at most 68 and bites first.
// This one matters only if the row cap is raised.
constexpr int kMaxFolders = 200;
// Each restore writes to the database and runs a full integrity check, so the number per input is
// kept small.
constexpr int kMaxRestores = 4;

// Not reset between inputs: time only moves forward for the life of the process.
qint64 g_now = 0;
qint64 Clock()
{
    // Every request reads the database afresh.
    return g_now += 3600 * 1000;
}

// Set once at start. WriteDatabase and Intact open this path directly, while the vault is never
// handed it and has to find the same file through the profile.
QString g_places;

// No process of the machine counts: a browser started beside the harness would refuse its restores.
class C_NoProcesses : public I_KVProcessTable
{
public:
    // Success with an empty list, so the table counts as read with nothing running, not as
    // unreadable.
    bool Read(QVector<s_Entry>& entries, int&) const override
    {
        entries.clear();
        return true;
    }
    int NameLength() const override { return 15; }
};

// The parent is the raw byte, 0 to 255; WriteDatabase gives it its meaning according to the kind.
struct s_Row {
    char kind;
    int parent;
    QString title;
    QString url;
};

// One row a line: "F", "B" or "L" (a folder whose parent is any number, a loop maybe), the parent as
// one character, the title, a tab and the address.
QList<s_Row> Rows(const QByteArray& input)
{
    QList<s_Row> rows;
    for (const QByteArray& line : input.split('\n')) {
        // Both leading characters must exist before they are read below. The cap keeps ids within
        // 10 to 73.
        if (line.size() < 2 || rows.size() >= 64)
            continue;
        const QByteArray rest = line.mid(2);
        const int tab = rest.indexOf('\t');
        // The cast keeps bytes above 127 positive, as the parent is later used in a modulo that
        // indexes a list. Without a tab, left(-1) takes the whole rest as title and the address
        // stays empty.
        rows.append({ line.at(0), static_cast<unsigned char>(line.at(1)), QString::fromUtf8(rest.left(tab)),
            tab < 0 ? QString() : QString::fromUtf8(rest.mid(tab + 1)) });
    }
    return rows;
}

// Builds the database from nothing for each input; the first statement that fails ends the loop
// and makes the result false.
bool WriteDatabase(const QList<s_Row>& rows)
{
    // The schema's CREATE TABLE statements would fail on a file left by the previous input.
    QFile::remove(g_places);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(g_places).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    // The three folders the schema inserts. Folder rows join the list as they are written, so an
    // ordinary row always gets a parent that already exists.
    QList<qint64> folders { 1, 2, 3 };
    for (int i = 0; ok && i < rows.size(); ++i) {
        const s_Row& row = rows.at(i);
        const qint64 id = 10 + i;
        // With only the first three folders, parent '1' (49) gives 49 % 3 = 1, folder 2. An "L"
        // row may get any id from 0 to 79, present or not: as the first row, 'Z' (90) gives 10,
        // its own id.
        const qint64 parent = row.kind == 'L' ? row.parent % 80 : folders.at(row.parent % folders.size());
        const bool folder = row.kind != 'B';
        if (!folder) {
            // The place shares the id of its bookmark, which is why fk is bound to the same number
            // below.
            C_KVPlacesStatement place(db, "INSERT INTO moz_places (id,url) VALUES (?1,?2)");
            ok = place.BindInt(1, id).BindText(2, row.url).Run();
        }
        // No guid is given: SQLite's unique index accepts any number of NULLs, so the rows cannot
        // collide on it.
        C_KVPlacesStatement insert(
            db, "INSERT INTO moz_bookmarks (id,type,fk,parent,position,title) VALUES (?1,?2,?3,?4,?5,?6)");
        insert.BindInt(1, id).BindInt(2, folder ? 2 : 1).BindInt(4, parent).BindInt(5, i).BindText(6, row.title);
        if (folder)
            insert.BindNull(3);
        else
            insert.BindInt(3, id);
        ok = ok && insert.Run();
        if (folder)
            folders.append(id);
    }
    sqlite3_close(db);
    return ok;
}

// Takes ownership of the container the vault allocates. It may be null, which Walk allows for.
std::unique_ptr<I_KVDataContainer> List(C_KVVaultBookmarkFirefox3& vault, const QString& name)
{
    C_KVDataFolderInfo folder(name, C_KVVaultBookmarkFirefox3::kVaultID, QStringLiteral("-"));
    I_KVDataContainer* out = nullptr;
    KV_FUZZ_CHECK(vault.Req_LIST(1, &folder, out, s_KVLISTOptions()) == KVNET_OK, "a folder lists");
    return std::unique_ptr<I_KVDataContainer>(out);
}

bool Intact()
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(g_places).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    {
        C_KVPlacesStatement check(db, "PRAGMA integrity_check");
        ok = ok && check.Next() && check.Text(0) == QLatin1String("ok");
    }
    sqlite3_close(db);
    return ok;
}

// Walks the listings from the root; restores a few of the bookmarks it meets.
void Walk(C_KVVaultBookmarkFirefox3& vault, int rows)
{
    QStringList pending { QStringLiteral("/") };
    QSet<QString> seen;
    int restores = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        seen.insert(name);
        // The schema's three folders and one to spare, plus one per row. A loop in the parents
        // would keep adding longer names and break this bound.
        KV_FUZZ_CHECK(seen.size() <= rows + 4 && seen.size() <= kMaxFolders, "the walk ends");
        std::unique_ptr<I_KVDataContainer> listed = List(vault, name);
        for (unsigned long i = 0; listed && i < listed->Count(); ++i) {
            std::unique_ptr<I_KVDataInfo> record(listed->Extract(i));
            if (auto* folder = dynamic_cast<C_KVDataFolderInfo*>(record.get())) {
                const QString child = folder->GetAbsoluteName();
                // Names end with a slash, so the prefix test cannot take a sibling for a child:
                // "/a/" does not begin "/ab/".
                KV_FUZZ_CHECK(child.startsWith(name) && child.size() > name.size() && child.endsWith('/'),
                    "a folder lists only folders below it");
                // Looking in pending as well catches a name that appears twice within one listing.
                KV_FUZZ_CHECK(!seen.contains(child) && !pending.contains(child), "each folder is listed once");
                pending << child;
            } else if (auto* bookmark = dynamic_cast<C_KVDataBookmarkInfo*>(record.get());
                       bookmark && restores < kMaxRestores) {
                const QString file = KVFuzzScratch(QStringLiteral("bookmark.xml"));
                // A separate variable, so that the restore below still has the scratch name
                // whatever the fetch does to its path argument.
                QString path = file;
                KV_FUZZ_CHECK(
                    vault.Req_GET(1, bookmark, path, KVGETROLE_FETCH) == KVNET_OK, "a listed bookmark fetches");
                ++restores;
                // Restores happen in the middle of the walk, so later listings read a database
                // already written to, and the bounds above must hold for it too.
                KV_FUZZ_CHECK(vault.Req_PUT(1, file, bookmark, true, static_cast<e_KVCrypto>(0)) == KVNET_OK,
                    "a fetched bookmark restores");
                KV_FUZZ_CHECK(Intact(), "the restored database is intact");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    const QString firefox = QDir::homePath() + QStringLiteral("/.config/mozilla/firefox/");
    QDir().mkpath(firefox + QStringLiteral("p.default-esr"));
    // The relative path has to name the same directory as g_places, or the vault would read
    // another profile than the one filled here.
    KVFuzzWriteFile(firefox + QStringLiteral("profiles.ini"),
        QByteArray(
            "[Profile0]\nName=default-esr\nIsRelative=1\nPath=p.default-esr\n\n[InstallAB]\nDefault=p.default-esr\n"));
    g_places = firefox + QStringLiteral("p.default-esr/places.sqlite");
    C_KVVaultBookmarkFirefox3::SetClock(&Clock);
    // Static, because the pointer stays in use after this function returns.
    static C_NoProcesses processes;
    SetProcessTable(&processes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<s_Row> rows = Rows(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    // Titles are checked before any database exists, so they count even if writing it fails. A
    // line such as "F1" has an empty title, which still needs a non-empty part.
    for (const s_Row& row : rows) {
        const QString part = C_KVVaultBookmarkFirefox3::PathPart(row.title);
        KV_FUZZ_CHECK(!part.isEmpty() && !part.contains('/'), "a title is one part of a path");
        KV_FUZZ_CHECK(C_KVVaultBookmarkFirefox3::TitleOfPart(part) == row.title, "a title comes back from its part");
    }
    if (!WriteDatabase(rows))
        return 0;
    C_KVVaultBookmarkFirefox3 vault;
    vault.SetVaultID(C_KVVaultBookmarkFirefox3::kVaultID);
    Walk(vault, rows.size());
    return 0;
}
