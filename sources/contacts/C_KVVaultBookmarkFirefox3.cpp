/*
 * Answers list, existence and fetch requests from two lists held in memory, folders and bookmarks,
 * that are read from a snapshot of Firefox's places database. Each of these requests takes
 * m_locker and then calls Refresh, which rereads a list once it is too old. Folders are read
 * before bookmarks, because a bookmark's path is built from the location of its folder. A listing
 * then goes through Index to find what sits in one folder, while a bookmark is looked up by the ID
 * that ItemID gave it when it was read. Those IDs are hashes over path, address and title, so a
 * change in how any of these is built gives the same bookmark another identity.
 */
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"

#include "core/command/C_KVDataMailCanceler.h"
#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/e_KVAttribute.h"
#include "foundation/C_KVSHA2.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "sources/contacts/C_KVBookmarkPlaces.h"
#include "sources/contacts/C_KVPlacesDatabase.h"
#include "sources/contacts/C_KVPlacesSchema.h"
#include "sources/contacts/C_KVPlacesStatement.h"
#include "sources/contacts/C_KVVaultBookmarkFirefox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>

namespace {

// Refresh compares ages with ">", so a list of exactly 30,000 ms still counts as fresh and one of
// 30,001 ms is read again.
constexpr qint64 kFolderInterval = qint64 { 30 } * 1000;
constexpr qint64 kBookmarkInterval = qint64 { 60 } * 1000;
// Every record is listed with this one size, since the real length is known only once Req_GET
// builds the text.
constexpr uint64_t kBookmarkSize = 2048;

qint64 SystemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Shared by all instances, like m_locker; it is never null, because SetClock puts the system clock
// back when it is given null.
qint64 (*g_clock)() = &SystemClock;

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVVaultBookmarkFirefox3::") + text,
        KVREPORT_ERROR, 2048);
}

void Trace(const QString& text)
{
    // The level is tested before the text is put together, so a quiet client doesn't build a
    // string for each request.
    if (KVReportLevel() >= KVREPORT_SECONDARY)
        KVReport(QStringLiteral("C_KVVaultBookmarkFirefox3::") + text, KVREPORT_SECONDARY, 1);
}

// Held from a lock taken by hand, so that every way out releases it.
class C_Held
{
public:
    // Takes over a mutex that the calling thread has already locked; constructing it on an
    // unlocked one would make the destructor unlock a mutex nobody holds.
    explicit C_Held(QMutex& mutex)
        : m_mutex(mutex)
    {
    }
    ~C_Held() { m_mutex.unlock(); }
    // A copy would unlock the same mutex a second time.
    C_Held(const C_Held&) = delete;
    C_Held& operator=(const C_Held&) = delete;

private:
    QMutex& m_mutex;
};

// The folder a folder path sits in: "/A/B/" is in "/A/"; the root is in none.
QString ParentPath(const QString& path)
{
    if (path.size() < 2 || !path.endsWith(QLatin1Char('/')))
        return QString();
    // The search starts just before the closing slash: for "/A/B/" (5 characters) it starts at
    // index 3, finds the slash at 2 and keeps 3 characters, "/A/". For "/A/" it gives "/", the
    // root.
    return path.left(path.lastIndexOf(QLatin1Char('/'), path.size() - 2) + 1);
}

// Brings a bookmark's path back to the form of a folder path: "/A//" becomes "/A/", and the "//"
// of an item directly in the root becomes "/".
QString WithoutDoubledEnd(QString path)
{
    while (path.endsWith(QLatin1String("//")))
        path.chop(1);
    return path;
}

// A bookmark record as the listing hands it out.
void FillRecord(C_KVDataBookmarkInfo& record, const s_KVFFBookmark& bookmark, const I_KVDataInfo* folder)
{
    // The translated word is for display only. ItemID hashes a separator without it, so changing
    // the client's language doesn't change the separator's ID.
    const QString title
        = bookmark.separator ? QCoreApplication::translate("C_KVVaultBookmarkFirefox3", "Separator") : bookmark.title;
    record.SetName(title);
    record.SetUrl(bookmark.url);
    record.SetBrowser(KVBOOKMARK_BROWSER_FIREFOX3);
    record.SetAbsolutePath(bookmark.path);
    record.SetSize(kBookmarkSize);
    // The query reads no date, so this is the time of the listing; a change of place shows in the
    // hash data below instead.
    record.SetDateLastModif(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    record.SetAllAttributes(KVATTRIBUTE_READ);
    record.SetVaultID(folder->GetVaultID());
    record.SetApplicationData(folder->GetApplicationData());
    record.SetID(bookmark.id);
    // Where it sits: a bookmark moved in its folder, or a folder of its path moved, is backed up again.
    record.SetHashData(C_KVVaultBookmarkFirefox3::Placement(bookmark));
    record.GetDisplayInfo()->SetCaption(title.isEmpty() ? bookmark.url : title);
}

constexpr qint64 kSeparatorType = 3;

// The bookmarks and separators with their icons, keywords and post data, from the tables and columns
// this database has: Firefox 3 keeps icons in the database and a keyword per bookmark, today's Firefox
// keeps icons elsewhere and its keywords (with their post data) per address.
QByteArray BookmarkQuery(const C_KVPlacesSchema& schema)
{
    // Each feature is tested by the tables and columns it needs, because SQLite refuses to prepare
    // a statement that names a missing one, and then not a single bookmark would be read.
    const bool icons = schema.HasTable(QStringLiteral("moz_favicons"))
        && schema.Has(QStringLiteral("moz_places"), QStringLiteral("favicon_id"));
    const bool placeKeywords = schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("place_id"))
        && schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("post_data"));
    const bool itemKeywords = !placeKeywords && schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("keyword"))
        && schema.Has(QStringLiteral("moz_bookmarks"), QStringLiteral("keyword_id"));
    const bool annotations = !placeKeywords && schema.Has(QStringLiteral("moz_items_annos"), QStringLiteral("content"))
        && schema.Has(QStringLiteral("moz_anno_attributes"), QStringLiteral("name"));
    // The result has 14 columns in a fixed order, and ReadIcon and ReadBookmarks fetch them by
    // number. Whatever this database lacks is selected as NULL to hold its place: without icons,
    // columns 4 to 8 are five NULLs and the type is still column 9. A new column must go at the
    // end, or all later numbers shift.
    QByteArray sql = "SELECT b.title,b.parent,b.fk,p.url,";
    sql += icons ? "p.favicon_id,f.id,f.url,f.mime_type,f.data," : "NULL,NULL,NULL,NULL,NULL,";
    sql += "b.type,b.position,";
    sql += placeKeywords || itemKeywords ? "k.keyword," : "NULL,";
    sql += placeKeywords ? "k.post_data," : annotations ? "a.content," : "NULL,";
    sql += schema.Has(QStringLiteral("moz_bookmarks"), QStringLiteral("guid")) ? "b.guid " : "NULL ";
    // Left joins keep items that have no partner row; a separator has no address and would vanish
    // from an inner join.
    sql += "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id=b.fk ";
    if (icons)
        sql += "LEFT JOIN moz_favicons f ON f.id=p.favicon_id ";
    // An address may have several keywords: the first one made.
    if (placeKeywords)
        sql += "LEFT JOIN (SELECT place_id,keyword,post_data,MIN(id) FROM moz_keywords GROUP BY place_id) k "
               "ON k.place_id=b.fk AND b.type=1 ";
    else if (itemKeywords)
        sql += "LEFT JOIN moz_keywords k ON k.id=b.keyword_id ";
    if (annotations)
        sql += "LEFT JOIN (SELECT i.item_id,i.content FROM moz_items_annos i JOIN moz_anno_attributes n "
               "ON n.id=i.anno_attribute_id WHERE n.name='bookmarkProperties/POSTData') a ON a.item_id=b.id ";
    // Type 2, the folders, is left to ReadFolders. The order by row number makes the oldest row
    // come first when two items end up with the same ID, and FindBookmark returns that one.
    sql += "WHERE b.type IN (1,3) ORDER BY b.id";
    return sql;
}

// A missing icon row leaves its number in place of its address.
void ReadIcon(const C_KVPlacesStatement& query, s_KVFFBookmark& bookmark)
{
    if (query.IsNull(4))
        return;
    // Column 4 is the icon's number in moz_places and column 5 the row it was joined to; only when
    // that row exists is the number replaced by the real address.
    bookmark.iconUrl = query.Text(4);
    if (query.IsNull(5))
        return;
    bookmark.iconUrl = query.Text(6);
    bookmark.iconMimeType = query.Text(7);
    if (query.IsBlob(8)) {
        int size = 0;
        const unsigned char* bytes = query.Bytes(8, size);
        // fromRawData doesn't copy the bytes, so they are turned into hexadecimal here, before the
        // query steps on to its next row.
        bookmark.iconData = QString::fromLatin1(
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), size).toHex().toUpper());
    }
}

// The value is inserted unescaped, so free text has to arrive as hexadecimal; a raw title
// containing "<" would break the line.
QString Element(const char* name, const QString& value)
{
    return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + value + QStringLiteral("</")
        + QLatin1String(name) + QLatin1Char('>');
}

} // namespace

QMutex C_KVVaultBookmarkFirefox3::m_locker;

C_KVVaultBookmarkFirefox3::C_KVVaultBookmarkFirefox3()
    : C_KVSourceVault(0)
{
}

C_KVVaultBookmarkFirefox3::~C_KVVaultBookmarkFirefox3() = default;

void C_KVVaultBookmarkFirefox3::SetClock(qint64 (*now)())
{
    g_clock = now ? now : &SystemClock;
}

qint64 C_KVVaultBookmarkFirefox3::Clock()
{
    return g_clock();
}

bool C_KVVaultBookmarkFirefox3::IsFirefoxOpened()
{
    return C_KVVaultBookmarkFirefox::IsFirefoxOpened();
}

// The working copy has one fixed name, so a caller asking for it must hold m_locker; otherwise two
// requests could replace the file under each other.
QString C_KVVaultBookmarkFirefox3::getBookmarksDB(e_DBAccessMode mode)
{
    QString live = C_KVBookmarkPlaces::FirefoxPlaces();
    if (mode == KVDB_LIVE || live.isEmpty())
        return live;
    // Read from a snapshot in the client's own folder: nothing is ever written into the profile.
    ForcePrivateDirectory(tmppath());
    QString copy = tmppath() + QStringLiteral("KVwork.sqlite");
    // The previous copy goes first, so that it can't pass for the current state if the new
    // snapshot fails. The path is returned either way, and Refresh finds out whether it can be
    // opened.
    QFile::remove(copy);
    C_KVPlacesDatabase::Snapshot(live, copy);
    return copy;
}

QString C_KVVaultBookmarkFirefox3::BookmarkID(const QString& path, const QString& url, const QString& title)
{
    // The three parts are joined with nothing between them, and the path comes in with its doubled
    // end, as in "/A//". Both belong to the hashed text: tidying either one would give every
    // bookmark a new ID.
    const QByteArray bytes = (path + url + title).toUtf8();
    C_KVSHA2 digest;
    digest.ComputeBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    return digest.GetHexResult();
}

QString C_KVVaultBookmarkFirefox3::ItemID(const s_KVFFBookmark& bookmark)
{
    // A control character divides the fields, so a keyword can't run into the title. Both marks
    // are written even when one field is empty, which keeps a keyword "a" without post data apart
    // from post data "a" without a keyword.
    const QChar mark(0x1F);
    // A separator has nothing but Firefox's ID of it, which its restore gives back (or, in a database
    // without them, its place).
    if (bookmark.separator)
        return BookmarkID(bookmark.path, QString(),
            mark + QStringLiteral("separator ")
                + (bookmark.guid.isEmpty() ? QLatin1Char('@') + bookmark.position : bookmark.guid));
    // Only a bookmark with a keyword gets an ID of its own; every other keeps the one it always had.
    if (bookmark.keyword.isEmpty() && bookmark.postData.isEmpty())
        return BookmarkID(bookmark.path, bookmark.url, bookmark.title);
    return BookmarkID(bookmark.path, bookmark.url, bookmark.title + mark + bookmark.keyword + mark + bookmark.postData);
}

QString C_KVVaultBookmarkFirefox3::Placement(const s_KVFFBookmark& bookmark)
{
    // An item at position 5, in a folder at position 3 of a top folder at position 0, gives
    // "0,3:5". An item directly in the root has no folder positions and gives ":5".
    return bookmark.position.isEmpty() ? QString() : bookmark.pathPositions + QLatin1Char(':') + bookmark.position;
}

QString C_KVVaultBookmarkFirefox3::PathPart(const QString& title)
{
    // An empty title still takes a part of its own, or the folder would share its parent's path.
    if (title.isEmpty())
        return QStringLiteral("%");
    // Escaping "%" as well as "/" is what makes this reversible: "50%/a" becomes "50%25%2Fa", and
    // a title that is just "%" becomes "%25", distinct from the lone "%" of an empty title.
    QString part;
    part.reserve(title.size());
    for (const QChar ch : title) {
        if (ch == QLatin1Char('%'))
            part += QLatin1String("%25");
        else if (ch == QLatin1Char('/'))
            part += QLatin1String("%2F");
        else if (ch.isNull())
            part += QLatin1String("%00");
        else
            part += ch;
    }
    return part;
}

QString C_KVVaultBookmarkFirefox3::TitleOfPart(const QString& part)
{
    if (part == QLatin1String("%"))
        return QString();
    // Only the three escapes PathPart writes; any other "%" is the title's own (paths of older backups).
    static const QHash<QString, QChar> escapes { { QStringLiteral("25"), QLatin1Char('%') },
        { QStringLiteral("2F"), QLatin1Char('/') }, { QStringLiteral("00"), QChar(0) } };
    QString title;
    title.reserve(part.size());
    for (int i = 0; i < part.size(); ++i) {
        // Near the end of the part, mid() returns fewer than two characters, which match no
        // escape, so a trailing "%" is kept as it is. The match is case-sensitive: "%2f" is left
        // alone.
        const auto escape = part.at(i) == QLatin1Char('%') ? escapes.constFind(part.mid(i + 1, 2)) : escapes.constEnd();
        if (escape != escapes.constEnd()) {
            title += escape.value();
            // Steps over the two digits just used. The text is read in one pass, so "%252F" gives
            // "%2F" and is not decoded again into "/".
            i += 2;
        } else {
            title += part.at(i);
        }
    }
    return title;
}

QList<s_KVFFBookmarkLocation> C_KVVaultBookmarkFirefox3::Locations(const QList<s_KVFFBookmarkPath>& rows)
{
    // Filled from the last row to the first, so that the first row wins if an ID occurs twice.
    QHash<QString, int> firstRow;
    for (int i = rows.size() - 1; i >= 0; --i)
        firstRow.insert(rows.at(i).id, i);
    QList<s_KVFFBookmarkLocation> locations;
    locations.reserve(rows.size());
    for (const s_KVFFBookmarkPath& row : rows) {
        // Firefox's root (the folder without a parent) is the vault's root "/", whatever its title; a
        // folder whose parent is missing starts the path itself.
        QStringList parts;
        QStringList positions;
        // Climbs from the folder to the root, putting each title in front. With the root (ID 1,
        // parent 0), "menu" (ID 2, parent 1, position 0) and "A" (ID 7, parent 2, position 3), the
        // row of "A" gives the path "/menu/A/" and the positions "0,3". The root itself adds no
        // part and stays "/".
        const s_KVFFBookmarkPath* folder = &row;
        // A damaged database may hold a loop of parents: no chain is longer than the rows.
        for (int steps = 0; folder && folder->parent != QLatin1String("0") && steps <= rows.size(); ++steps) {
            parts.prepend(PathPart(folder->title));
            positions.prepend(folder->position);
            const auto found = firstRow.constFind(folder->parent);
            folder = found == firstRow.constEnd() ? nullptr : &rows.at(found.value());
        }
        QString path = QStringLiteral("/");
        for (const QString& part : qAsConst(parts))
            path += part + QLatin1Char('/');
        locations.append({ row.id, path, positions.join(QLatin1Char(',')) });
    }
    return locations;
}

void C_KVVaultBookmarkFirefox3::ReadFolders(sqlite3* db)
{
    C_KVPlacesStatement query(db, "SELECT id,title,parent,position FROM moz_bookmarks WHERE type=?1 ORDER BY id");
    if (!query.IsValid())
        return;
    query.BindInt(1, 2);
    QList<s_KVFFBookmarkPath> rows;
    while (query.Next())
        rows.append({ query.Text(0), query.Text(1), query.Text(2), query.Text(3) });
    // The rows are gathered apart and taken over only after a complete read, so a query that
    // breaks off leaves the earlier folders in use instead of half a tree.
    if (!query.Done())
        return;
    m_folders = rows;
    m_locations = Locations(m_folders);
    // The index holds row numbers of m_locations, which have just changed their meaning.
    m_indexed = false;
}

// Appends to m_bookmarks, which Refresh has emptied, and takes the paths from m_locations, so the
// folders must have been read before.
void C_KVVaultBookmarkFirefox3::ReadBookmarks(sqlite3* db)
{
    QHash<QString, int> firstLocation;
    for (int i = m_locations.size() - 1; i >= 0; --i)
        firstLocation.insert(m_locations.at(i).id, i);
    C_KVPlacesSchema schema;
    if (!schema.Read(db))
        return;
    const QByteArray sql = BookmarkQuery(schema);
    C_KVPlacesStatement query(db, sql.constData());
    while (query.Next()) {
        s_KVFFBookmark bookmark;
        bookmark.separator = query.Int(9) == kSeparatorType;
        bookmark.title = bookmark.separator ? QString() : query.Text(0);
        // The address as Firefox keeps it: "https://example.com/a/" is another page than ".../a".
        bookmark.url = bookmark.separator ? QString() : query.Text(3);
        // Addresses with "place:" are Firefox's stored queries, not pages, and a bookmark without
        // an address has nothing to open. Separators have no address either, but are kept.
        if (!bookmark.separator && (bookmark.url.isEmpty() || bookmark.url.contains(QLatin1String("place:"))))
            continue;
        ReadIcon(query, bookmark);
        bookmark.position = query.IsNull(10) ? QString() : query.Text(10);
        bookmark.keyword = query.Text(11);
        bookmark.postData = query.Text(12);
        bookmark.guid = query.Text(13);
        const auto location = firstLocation.constFind(query.Text(1));
        // Without a known folder, the number of the address row stands in for the path. It doesn't
        // begin with "/", so no folder lists such a bookmark, though it can still be found by its
        // ID.
        if (location == firstLocation.constEnd()) {
            bookmark.path = query.Text(2);
        } else {
            // The location already ends in "/", so this gives "/menu/A//". The doubled slash goes
            // into the ID; Index takes it off again for the lookup by folder.
            bookmark.path = m_locations.at(location.value()).path + QLatin1Char('/');
            bookmark.pathPositions = m_locations.at(location.value()).positions;
        }
        // Comes last, as the ID is computed from the path, keyword, post data and guid set above.
        bookmark.id = ItemID(bookmark);
        m_bookmarks.append(bookmark);
    }
}

// The caller must hold m_locker. The two ages run separately: after a first read at 0 s, a request
// at 31 s rereads only the folders, and one at 61 s only the bookmarks, since the folders are then
// exactly 30 s old. Pointers from FindBookmark do not outlive a call that rereads the bookmarks.
void C_KVVaultBookmarkFirefox3::Refresh(bool forceFolders)
{
    const qint64 now = Clock();
    const bool folders = forceFolders || !m_foldersRead || now - m_lastFolderRead > kFolderInterval;
    const bool bookmarks = !m_bookmarksRead || now - m_lastBookmarkRead > kBookmarkInterval;
    if (!folders && !bookmarks)
        return;
    if (bookmarks)
        m_bookmarks.clear();
    m_indexed = false;
    C_KVPlacesDatabase db;
    const QString copy = getBookmarksDB(KVDB_WORKING_COPY);
    const bool opened = db.Open(copy, false);
    if (folders) {
        if (opened)
            ReadFolders(db.Handle());
        m_foldersRead = true;
        m_lastFolderRead = now;
    }
    // The time of the bookmarks moves on only if the snapshot could be opened. After a failed open
    // they are still due, and the next request tries again.
    if (bookmarks && opened) {
        ReadBookmarks(db.Handle());
        m_bookmarksRead = true;
        m_lastBookmarkRead = now;
    }
}

// Files row numbers under folder paths, so that a listing needn't search both lists. It is built
// only when a listing asks for it after a refresh. Folders with the same title and parent have the
// same path, so their bookmarks are filed together.
void C_KVVaultBookmarkFirefox3::Index()
{
    if (m_indexed)
        return;
    m_childFolders.clear();
    m_folderBookmarks.clear();
    for (int i = 0; i < m_locations.size(); ++i) {
        // The root has no parent and is left out, so it never shows up as its own sub-folder.
        const QString parent = ParentPath(m_locations.at(i).path);
        if (!parent.isEmpty())
            m_childFolders[parent].append(i);
    }
    for (int i = 0; i < m_bookmarks.size(); ++i)
        m_folderBookmarks[WithoutDoubledEnd(m_bookmarks.at(i).path)].append(i);
    m_indexed = true;
}

// The pointer leads into m_bookmarks, so it is good only while the caller keeps the lock and the
// list isn't read again.
const s_KVFFBookmark* C_KVVaultBookmarkFirefox3::FindBookmark(const QString& id) const
{
    for (const s_KVFFBookmark& bookmark : m_bookmarks)
        if (bookmark.id == id)
            return &bookmark;
    return nullptr;
}

// The name asked for must end in "/", as the paths compared with it do: "/menu" is not found where
// "/menu/" is.
bool C_KVVaultBookmarkFirefox3::IsFolderLocation(const QString& absoluteName) const
{
    for (const s_KVFFBookmarkLocation& location : m_locations) {
        const QString path
            = location.path.endsWith(QLatin1Char('/')) ? location.path : location.path + QLatin1Char('/');
        if (path == absoluteName)
            return true;
    }
    return false;
}

e_KVNetResult C_KVVaultBookmarkFirefox3::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions)
{
    // Trying first serves only to report the wait. Both ways arrive at C_Held with the mutex
    // locked once, and from there every return releases it.
    if (!m_locker.tryLock()) {
        KVReport(QStringLiteral("C_KVVaultBookmarkFirefox3::Req_LIST() is locked, waiting..."), KVREPORT_PRIMARY, 1);
        m_locker.lock();
    }
    C_Held held(m_locker);
    const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(item);
    if (!folder) {
        Error(QStringLiteral("Req_LIST() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    C_KVDataMailCanceler::SetCancel(false);
    const QString name = folder->GetAbsoluteName();
    Trace(QStringLiteral("Req_LIST() ") + name);
    if (C_KVDataMailCanceler::IsCancel())
        return KVNET_CANCELLED;

    // Created only after the checks, so the early returns leave the caller's pointer as it was. A
    // folder that is empty or unknown gives an empty container and KVNET_OK.
    out = new C_KVDataContainer(false, true);
    Refresh(false);
    // Must follow Refresh, whose rereading makes the row numbers in the index stale.
    Index();
    // The folders one level below, then the bookmarks whose folder path is this one.
    for (int i : m_childFolders.value(name)) {
        C_KVDataFolderInfo child(m_locations.at(i).path, folder->GetVaultID(), folder->GetApplicationData());
        out->Add(&child);
    }
    for (int i : m_folderBookmarks.value(name)) {
        C_KVDataBookmarkInfo record;
        FillRecord(record, m_bookmarks.at(i), folder);
        out->Add(&record);
    }
    return KVNET_OK;
}

// The answer is in *out, not in the return value: an item that isn't there gives KVNET_OK with a
// null *out. One that is found gives a clone of the item asked about, not a record filled from the
// database.
e_KVNetResult C_KVVaultBookmarkFirefox3::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    if (!item || !out || (item->GetType() != KVTYPE_BOOKMARK && item->GetType() != KVTYPE_FOLDER)) {
        Error(QStringLiteral("Req_EXIST() Bad Param"));
        return KVNET_BAD_PARAMETER;
    }
    QMutexLocker lock(&m_locker);
    Trace(QStringLiteral("Req_EXIST() ") + item->GetID());
    *out = nullptr;
    Refresh(false);
    if (item->GetType() == KVTYPE_FOLDER) {
        // The folder itself, not merely the folder that holds it.
        const auto* folder = dynamic_cast<const C_KVDataFolderInfo*>(item);
        if (folder && IsFolderLocation(folder->GetAbsoluteName()))
            *out = item->Clone();
    } else if (FindBookmark(item->GetID())) {
        *out = item->Clone();
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultBookmarkFirefox3::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    const auto* record = dynamic_cast<const C_KVDataBookmarkInfo*>(item);
    if (!record) {
        Error(QStringLiteral("Req_GET() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    QMutexLocker lock(&m_locker);
    Trace(QStringLiteral("Req_GET() ") + record->GetID());
    // The old file is removed before the bookmark is looked up, so a fetch that fails later can't
    // leave earlier content behind to be taken for this bookmark.
    if (QFileInfo::exists(localPath) && !QFile::remove(localPath)) {
        Error(QStringLiteral("Req_GET() can't overwrite destination temp file"));
        return KVNET_FAILURE;
    }
    Refresh(false);
    const s_KVFFBookmark* bookmark = FindBookmark(record->GetID());
    // A bookmark that is gone has nothing to back up: an empty file would be stored as if it were it.
    if (!bookmark) {
        Error(QStringLiteral("Req_GET() bookmark not found : ") + record->GetID());
        return KVNET_FAILURE;
    }
    // The address and path come from the record, the rest from the list. Free text is written as
    // the hexadecimal digits of its UTF-8 bytes, a title "A1" as "4131", so no title can break the
    // tags and toLatin1() below loses nothing. The separator element is written for separators
    // only.
    const QString text = QStringLiteral("<bookmark>") + Element("sourceprovider", QStringLiteral("firefox"))
        + Element("title", KvStringToHexStringUTF8(bookmark->title))
        + Element("url", KvStringToHexStringUTF8(record->GetUrl()))
        + Element("path", KvStringToHexStringUTF8(record->GetAbsolutePath()))
        + Element("icoUrl", KvStringToHexStringUTF8(bookmark->iconUrl))
        + Element("icoMimeType", KvStringToHexStringUTF8(bookmark->iconMimeType))
        + Element("icoData", bookmark->iconData)
        + (bookmark->separator ? Element("separator", QStringLiteral("1")) : QString())
        + Element("keyword", KvStringToHexStringUTF8(bookmark->keyword))
        + Element("postData", KvStringToHexStringUTF8(bookmark->postData)) + Element("position", bookmark->position)
        + Element("pathPositions", bookmark->pathPositions) + Element("guid", KvStringToHexStringUTF8(bookmark->guid))
        + QStringLiteral("</bookmark>");
    // QSaveFile writes to a temporary file and gives it the final name in commit(), so a failed
    // write never leaves a partial bookmark file under localPath.
    QSaveFile file(localPath);
    if (localPath.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0 || !file.commit()) {
        Error(QStringLiteral("Req_GET() can't write bookmark file"));
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}
