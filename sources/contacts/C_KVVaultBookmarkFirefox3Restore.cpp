// The restore side of the Firefox 3 bookmark vault: a bookmark file back into the live places database.
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "sources/contacts/C_KVPlacesDatabase.h"
#include "sources/contacts/C_KVPlacesSchema.h"
#include "sources/contacts/C_KVPlacesStatement.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

#include <sqlite3.h>

namespace {

constexpr int64_t kIconLifeSeconds = 2000000;
constexpr qlonglong kFrecency = 140;
// A bookmark Firefox's sync has not seen yet.
constexpr qlonglong kSyncStatusNew = 1;
constexpr qlonglong kSeparator = 3;

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVVaultBookmarkFirefox3::") + text,
        KVREPORT_ERROR, 2048);
}

// Microseconds since 1970 with a zero fraction, as Firefox dates its rows.
qlonglong Now()
{
    return QDateTime::currentSecsSinceEpoch() * 1000000;
}

// Two hexadecimal digits per byte; a pair that is not hexadecimal gives 0.
QByteArray IconBytes(const QString& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i + 1 < hex.size(); i += 2) {
        bool ok = false;
        const int value = hex.mid(i, 2).toInt(&ok, 16);
        bytes.append(static_cast<char>(ok ? value : 0));
    }
    return bytes;
}

// The children of the root element named "bookmark", the first of each name; false when the text is
// no such document.
bool ReadBookmarkFile(const QByteArray& content, QHash<QString, QString>& values, bool& validRoot)
{
    QXmlStreamReader reader(content);
    validRoot = false;
    if (!reader.readNextStartElement())
        return !reader.hasError();
    validRoot = reader.name() == QLatin1String("bookmark");
    if (!validRoot)
        return true;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!values.contains(name))
            values.insert(name, text);
    }
    if (!reader.hasError())
        reader.readNext();
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    return !reader.hasError();
}

QString SingleValue(sqlite3* db, const char* sql, const QString& value, bool* found = nullptr)
{
    C_KVPlacesStatement query(db, sql);
    query.BindText(1, value);
    const bool row = query.Next();
    if (found)
        *found = row && !query.IsNull(0);
    return row ? query.Text(0) : QString();
}

// One past the highest position in the folder, 0 for an empty one; "" when the query fails.
QString NextPosition(sqlite3* db, const QString& folderID)
{
    C_KVPlacesStatement query(db, "SELECT MAX(position)+1 FROM moz_bookmarks WHERE parent=?1");
    query.BindInt(1, folderID.toLongLong());
    if (!query.Next())
        return QString();
    return query.IsNull(0) ? QStringLiteral("0") : query.Text(0);
}

// The stored position when no item of the folder holds it, else one past the highest; "" when a
// query fails.
QString FreePosition(sqlite3* db, const QString& folderID, const QString& stored)
{
    bool valid = false;
    const qlonglong wanted = stored.toLongLong(&valid);
    if (valid && wanted >= 0) {
        C_KVPlacesStatement taken(db, "SELECT COUNT(*) FROM moz_bookmarks WHERE parent=?1 AND position=?2");
        taken.BindInt(1, folderID.toLongLong()).BindInt(2, wanted);
        if (!taken.Next())
            return QString();
        if (taken.Int(0) == 0)
            return QString::number(wanted);
    }
    return NextPosition(db, folderID);
}

// The stored positions of the folders of a path, one per level; empty when they do not fit the path.
QStringList LevelPositions(const QString& path, const QString& positions)
{
    const int levels = path.count(QLatin1Char('/')) - 1;
    const QStringList list = positions.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return list.size() == levels ? list : QStringList();
}

} // namespace

QString C_KVVaultBookmarkFirefox3::getReverseHost(const QString& url)
{
    const int scheme = url.indexOf(QLatin1String("//"));
    QString host = scheme < 0 ? url : url.mid(scheme + 2);
    const int slash = host.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        host.truncate(slash);
    std::reverse(host.begin(), host.end());
    if (!host.isEmpty())
        host += QLatin1Char('.');
    return host;
}

QString C_KVVaultBookmarkFirefox3::pathToID(
    sqlite3* db, const C_KVPlacesSchema& schema, const QString& folderPath, const QString& positions, bool create)
{
    // Read inside the restore's own transaction: exactly what the live database holds now.
    ReadFolders(db);
    m_foldersRead = true;
    m_lastFolderRead = Clock();
    QString path = folderPath;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (const s_KVFFBookmarkLocation& location : qAsConst(m_locations))
        if (location.path == path)
            return location.id;
    if (!create)
        return QStringLiteral("-1");

    QString parentID = QStringLiteral("-1");
    QString known;
    QString prefix;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
        prefix += part + QLatin1Char('/');
        for (const s_KVFFBookmarkLocation& location : qAsConst(m_locations)) {
            if (location.path == prefix) {
                parentID = location.id;
                known = prefix;
                break;
            }
        }
    }
    // No folder of the path exists, not even the root: there is nowhere to put it.
    if (parentID == QLatin1String("-1"))
        return parentID;
    QString missing = path.mid(known.size());
    missing.chop(1);
    const QStringList missingParts = missing.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    // A folder made again goes back to its place, as its bookmarks do.
    QStringList stored = LevelPositions(path, positions);
    stored = stored.mid(stored.size() - missingParts.size());
    for (int level = 0; level < missingParts.size(); ++level) {
        const QString& part = missingParts.at(level);
        const QString position
            = level == 0 ? FreePosition(db, parentID, stored.value(level)) : stored.value(level, QStringLiteral("0"));
        if (position.isEmpty())
            return QStringLiteral("-1");
        const qlonglong now = Now();
        if (!schema.Insert(db, QStringLiteral("moz_bookmarks"),
                { { "type", qlonglong(2) }, { "parent", parentID.toLongLong() }, { "position", position.toLongLong() },
                    { "title", TitleOfPart(part) }, { "dateAdded", now }, { "lastModified", now },
                    { "guid", C_KVPlacesSchema::NewGuid() }, { "syncStatus", kSyncStatusNew },
                    { "syncChangeCounter", qlonglong(1) } }))
            return QStringLiteral("-1");
        parentID = QString::number(sqlite3_last_insert_rowid(db));
    }
    return parentID;
}

QString C_KVVaultBookmarkFirefox3::IconID(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark)
{
    // Today's Firefox keeps its icons in a database of its own, which the bookmark does not refer to.
    if (bookmark.iconUrl.isEmpty() || !schema.HasTable(QStringLiteral("moz_favicons"))
        || !schema.Has(QStringLiteral("moz_places"), QStringLiteral("favicon_id")))
        return QString();
    const char* lookup = "SELECT id FROM moz_favicons WHERE url=?1";
    bool found = false;
    QString id = SingleValue(db, lookup, bookmark.iconUrl, &found);
    if (found)
        return id;
    C_KVPlacesStatement insert(db, "INSERT INTO moz_favicons (url,mime_type,expiration,data) VALUES (?2,?3,?4,?1)");
    insert.BindBlob(1, IconBytes(bookmark.iconData))
        .BindText(2, bookmark.iconUrl)
        .BindText(3, bookmark.iconMimeType)
        .BindInt(4, (QDateTime::currentSecsSinceEpoch() + kIconLifeSeconds) * 1000000);
    if (!insert.IsValid() || !insert.Run())
        return QString();
    // Looked up once more, never again: without it the bookmark simply has no icon.
    id = SingleValue(db, lookup, bookmark.iconUrl, &found);
    return found ? id : QString();
}

QVariant C_KVVaultBookmarkFirefox3::OriginID(sqlite3* db, const C_KVPlacesSchema& schema, const QString& url)
{
    if (!schema.Has(QStringLiteral("moz_places"), QStringLiteral("origin_id"))
        || !schema.HasTable(QStringLiteral("moz_origins")))
        return QVariant();
    const QString prefix = C_KVPlacesSchema::OriginPrefix(url);
    const QString host = C_KVPlacesSchema::OriginHost(url);
    C_KVPlacesStatement known(db, "SELECT id FROM moz_origins WHERE prefix=?1 AND host=?2");
    known.BindText(1, prefix).BindText(2, host);
    if (known.Next())
        return qlonglong(known.Int(0));
    // Firefox works its frecency out at its next start.
    if (!schema.Insert(db, QStringLiteral("moz_origins"),
            { { "prefix", prefix }, { "host", host }, { "frecency", qlonglong(-1) },
                { "recalc_frecency", qlonglong(1) } }))
        return QVariant();
    return qlonglong(sqlite3_last_insert_rowid(db));
}

QString C_KVVaultBookmarkFirefox3::PlaceID(
    sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark, qlonglong now)
{
    const QString places = QStringLiteral("moz_places");
    const bool hashed = schema.Has(places, QStringLiteral("url_hash"));
    const qlonglong hash = C_KVPlacesSchema::UrlHash(bookmark.url);
    // A known address keeps its one place row, which now counts one bookmark more.
    C_KVPlacesStatement known(db,
        hashed ? "SELECT id FROM moz_places WHERE url_hash=?2 AND url=?1" : "SELECT id FROM moz_places WHERE url=?1");
    known.BindText(1, bookmark.url);
    if (hashed)
        known.BindInt(2, hash);
    if (known.Next()) {
        QString id = known.Text(0);
        if (!schema.Has(places, QStringLiteral("foreign_count")))
            return id;
        C_KVPlacesStatement count(db, "UPDATE moz_places SET foreign_count=foreign_count+1 WHERE id=?1");
        return count.BindInt(1, id.toLongLong()).Run() ? id : QString();
    }
    if (!known.Done())
        return QString();

    const QString iconID = IconID(db, schema, bookmark);
    const QVariant origin = OriginID(db, schema, bookmark.url);
    if (!schema.Insert(db, places,
            { { "url", bookmark.url }, { "title", bookmark.title }, { "rev_host", getReverseHost(bookmark.url) },
                { "visit_count", qlonglong(1) }, { "hidden", qlonglong(0) }, { "typed", qlonglong(0) },
                { "frecency", kFrecency }, { "last_visit_date", now },
                { "favicon_id", iconID.isEmpty() ? QVariant() : QVariant(iconID.toLongLong()) },
                { "guid", C_KVPlacesSchema::NewGuid() }, { "url_hash", hash }, { "foreign_count", qlonglong(1) },
                { "origin_id", origin }, { "recalc_frecency", qlonglong(1) } }))
        return QString();
    return QString::number(sqlite3_last_insert_rowid(db));
}

QVariant C_KVVaultBookmarkFirefox3::ItemKeywordID(
    sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark)
{
    if (bookmark.keyword.isEmpty() || schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("place_id"))
        || !schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("keyword"))
        || !schema.Has(QStringLiteral("moz_bookmarks"), QStringLiteral("keyword_id")))
        return QVariant();
    bool found = false;
    const QString id = SingleValue(db, "SELECT id FROM moz_keywords WHERE keyword=?1", bookmark.keyword, &found);
    if (found)
        return id.toLongLong();
    if (!schema.Insert(db, QStringLiteral("moz_keywords"), { { "keyword", bookmark.keyword } }))
        return QVariant();
    return qlonglong(sqlite3_last_insert_rowid(db));
}

bool C_KVVaultBookmarkFirefox3::RestoreKeyword(
    sqlite3* db, const C_KVPlacesSchema& schema, const QString& placeID, const s_KVFFBookmark& bookmark)
{
    if (bookmark.keyword.isEmpty() || !schema.Has(QStringLiteral("moz_keywords"), QStringLiteral("place_id")))
        return true;
    // A keyword is Firefox's for one address only: one the user gave another address since stays there,
    // and so does a keyword the address already has for this post data.
    C_KVPlacesStatement taken(
        db, "SELECT COUNT(*) FROM moz_keywords WHERE keyword=?1 OR (place_id=?2 AND post_data IS ?3)");
    taken.BindText(1, bookmark.keyword).BindInt(2, placeID.toLongLong()).BindText(3, bookmark.postData);
    if (!taken.Next())
        return false;
    if (taken.Int(0) > 0)
        return true;
    if (!schema.Insert(db, QStringLiteral("moz_keywords"),
            { { "keyword", bookmark.keyword }, { "place_id", placeID.toLongLong() },
                { "post_data", bookmark.postData } }))
        return false;
    // Firefox counts a keyword among the rows that keep its place.
    if (!schema.Has(QStringLiteral("moz_places"), QStringLiteral("foreign_count")))
        return true;
    C_KVPlacesStatement count(db, "UPDATE moz_places SET foreign_count=foreign_count+1 WHERE id=?1");
    return count.BindInt(1, placeID.toLongLong()).Run();
}

QString C_KVVaultBookmarkFirefox3::RowGuid(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark)
{
    // A separator gets its own ID back while no row holds it, so that it is known again as itself; a
    // bookmark, which is known by what it holds, gets a new one.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{12}$"));
    if (!bookmark.separator || !valid.match(bookmark.guid).hasMatch()
        || !schema.Has(QStringLiteral("moz_bookmarks"), QStringLiteral("guid")))
        return C_KVPlacesSchema::NewGuid();
    C_KVPlacesStatement taken(db, "SELECT COUNT(*) FROM moz_bookmarks WHERE guid=?1");
    taken.BindText(1, bookmark.guid);
    if (!taken.Next())
        return QString();
    if (taken.Int(0) > 0)
        return C_KVPlacesSchema::NewGuid();
    // As Firefox does when a removed item comes back: the record of its removal goes.
    if (schema.Has(QStringLiteral("moz_bookmarks_deleted"), QStringLiteral("guid"))) {
        C_KVPlacesStatement removal(db, "DELETE FROM moz_bookmarks_deleted WHERE guid=?1");
        if (!removal.BindText(1, bookmark.guid).Run())
            return QString();
    }
    return bookmark.guid;
}

bool C_KVVaultBookmarkFirefox3::InsertItem(sqlite3* db, const C_KVPlacesSchema& schema, const QString& folderID,
    const QString& position, const s_KVFFBookmark& bookmark)
{
    const qlonglong now = Now();
    const QString guid = RowGuid(db, schema, bookmark);
    if (guid.isEmpty())
        return false;
    const QVector<C_KVPlacesSchema::s_Value> common { { "parent", folderID.toLongLong() },
        { "position", position.toLongLong() }, { "dateAdded", now }, { "lastModified", now }, { "guid", guid },
        { "syncStatus", kSyncStatusNew }, { "syncChangeCounter", qlonglong(1) } };
    if (bookmark.separator)
        return schema.Insert(db, QStringLiteral("moz_bookmarks"),
            common + QVector<C_KVPlacesSchema::s_Value> { { "type", kSeparator } });
    const QString placeID = PlaceID(db, schema, bookmark, now);
    if (placeID.isEmpty())
        return false;
    const QVariant keywordID = ItemKeywordID(db, schema, bookmark);
    return schema.Insert(db, QStringLiteral("moz_bookmarks"),
               common
                   + QVector<C_KVPlacesSchema::s_Value> { { "type", qlonglong(1) }, { "fk", placeID.toLongLong() },
                       { "title", bookmark.title }, { "keyword_id", keywordID } })
        && RestoreKeyword(db, schema, placeID, bookmark);
}

bool C_KVVaultBookmarkFirefox3::restoreBookmark(C_KVPlacesDatabase& db, s_KVFFBookmark& bookmark)
{
    sqlite3* handle = db.Handle();
    C_KVPlacesSchema schema;
    if (!schema.Read(handle))
        return false;
    const QString folderID = pathToID(handle, schema, bookmark.path, bookmark.pathPositions, true);
    if (folderID == QLatin1String("-1"))
        return false;
    // Back at its own place while that is free, at the end of the folder otherwise.
    const QString position = FreePosition(handle, folderID, bookmark.position);
    if (position.isEmpty())
        return false;
    bookmark.position = position;
    return InsertItem(handle, schema, folderID, position, bookmark);
}

e_KVNetResult C_KVVaultBookmarkFirefox3::Req_PUT(uint64_t, const QString& localPath, I_KVDataInfo*, bool, e_KVCrypto)
{
    QMutexLocker lock(&m_locker);
    if (IsFirefoxOpened()) {
        Error(QStringLiteral("Req_PUT() cannot restore because firefox is running"));
        return KVNET_FAILURE;
    }
    if (!FileExists(localPath)) {
        Error(QStringLiteral("Req_PUT() -> source file does not exists"));
        return KVNET_FAILURE;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("Req_PUT() -> could not open source file as read only"));
        return KVNET_FAILURE;
    }
    QHash<QString, QString> values;
    bool validRoot = false;
    if (!ReadBookmarkFile(file.readAll(), values, validRoot)) {
        Error(QStringLiteral("Req_PUT() -> could not fill XML doc with file content"));
        return KVNET_FAILURE;
    }
    if (!validRoot) {
        Error(QStringLiteral("Req_PUT() -> source file is not a valid KVXMLbookmark"));
        return KVNET_FAILURE;
    }
    s_KVFFBookmark bookmark;
    bookmark.title = KvHexStringToStringUTF8(values.value(QStringLiteral("title")));
    bookmark.url = KvHexStringToStringUTF8(values.value(QStringLiteral("url")));
    bookmark.path = KvHexStringToStringUTF8(values.value(QStringLiteral("path")));
    bookmark.iconUrl = KvHexStringToStringUTF8(values.value(QStringLiteral("icoUrl")));
    bookmark.iconMimeType = KvHexStringToStringUTF8(values.value(QStringLiteral("icoMimeType")));
    bookmark.iconData = values.value(QStringLiteral("icoData"));
    bookmark.separator = values.value(QStringLiteral("separator")) == QLatin1String("1");
    if (bookmark.separator) {
        bookmark.title.clear();
        bookmark.url.clear();
    }
    bookmark.keyword = KvHexStringToStringUTF8(values.value(QStringLiteral("keyword")));
    bookmark.postData = KvHexStringToStringUTF8(values.value(QStringLiteral("postData")));
    bookmark.position = values.value(QStringLiteral("position"));
    bookmark.pathPositions = values.value(QStringLiteral("pathPositions"));
    bookmark.guid = KvHexStringToStringUTF8(values.value(QStringLiteral("guid")));

    C_KVPlacesDatabase db;
    // Everything or nothing: a failed step leaves no folder, icon or place row behind.
    if (!db.Open(getBookmarksDB(KVDB_LIVE), true) || !db.Begin() || !restoreBookmark(db, bookmark) || !db.Commit()) {
        Error(QStringLiteral("Req_PUT() -> could not restore the bookmark"));
        db.Rollback();
        return KVNET_FAILURE;
    }
    // Shown by the listings at once, under the ID the next read of the database gives it.
    if (!bookmark.path.endsWith(QLatin1Char('/')))
        bookmark.path += QLatin1Char('/');
    bookmark.path += QLatin1Char('/');
    bookmark.id = ItemID(bookmark);
    m_bookmarks.append(bookmark);
    m_indexed = false;
    return KVNET_OK;
}
