// The restore side of the Firefox 3 bookmark vault: a bookmark file back into the live places database.
#include "sources/contacts/C_KVVaultBookmarkFirefox3.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "sources/contacts/C_KVPlacesDatabase.h"
#include "sources/contacts/C_KVPlacesStatement.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

#include <sqlite3.h>

namespace {

constexpr int64_t kIconLifeSeconds = 2000000;
constexpr int64_t kFrecency = 140;

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVVaultBookmarkFirefox3::") + text,
        KVREPORT_ERROR, 2048);
}

// Microseconds since 1970 with a zero fraction, as Firefox dates its rows.
int64_t Now()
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

QString C_KVVaultBookmarkFirefox3::pathToID(sqlite3* db, const QString& folderPath, bool create)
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
    QString position = NextPosition(db, parentID);
    if (position.isEmpty())
        return QStringLiteral("-1");
    for (const QString& title : missing.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
        const int64_t now = Now();
        C_KVPlacesStatement insert(db,
            "INSERT INTO moz_bookmarks (type,parent,position,title,dateAdded,lastModified) "
            "VALUES (2,?1,?2,?3,?4,?4)");
        insert.BindInt(1, parentID.toLongLong()).BindInt(2, position.toLongLong()).BindText(3, title).BindInt(4, now);
        if (!insert.IsValid() || !insert.Run())
            return QStringLiteral("-1");
        parentID = QString::number(sqlite3_last_insert_rowid(db));
        position = QStringLiteral("0");
    }
    return parentID;
}

QString C_KVVaultBookmarkFirefox3::IconID(sqlite3* db, const s_KVFFBookmark& bookmark)
{
    if (bookmark.iconUrl.isEmpty())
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

bool C_KVVaultBookmarkFirefox3::restoreBookmark(C_KVPlacesDatabase& db, s_KVFFBookmark& bookmark)
{
    sqlite3* handle = db.Handle();
    const QString folderID = pathToID(handle, bookmark.path, true);
    if (folderID == QLatin1String("-1"))
        return false;
    const QString iconID = IconID(handle, bookmark);

    // A known address keeps its one place row.
    bool known = false;
    QString placeID = SingleValue(handle, "SELECT id FROM moz_places WHERE url=?1", bookmark.url, &known);
    const int64_t now = Now();
    if (!known) {
        C_KVPlacesStatement place(handle,
            "INSERT INTO moz_places (url,title,rev_host,visit_count,hidden,typed,frecency,last_visit_date,favicon_id) "
            "VALUES (?1,?2,?3,1,0,0,?4,?5,?6)");
        place.BindText(1, bookmark.url)
            .BindText(2, bookmark.title)
            .BindText(3, getReverseHost(bookmark.url))
            .BindInt(4, kFrecency)
            .BindInt(5, now);
        if (iconID.isEmpty())
            place.BindNull(6);
        else
            place.BindInt(6, iconID.toLongLong());
        if (!place.IsValid() || !place.Run())
            return false;
        placeID = QString::number(sqlite3_last_insert_rowid(handle));
    }
    const QString position = NextPosition(handle, folderID);
    if (position.isEmpty())
        return false;
    C_KVPlacesStatement insert(handle,
        "INSERT INTO moz_bookmarks (type,fk,parent,position,title,dateAdded,lastModified) "
        "VALUES (1,?1,?2,?3,?4,?5,?5)");
    insert.BindInt(1, placeID.toLongLong())
        .BindInt(2, folderID.toLongLong())
        .BindInt(3, position.toLongLong())
        .BindText(4, bookmark.title)
        .BindInt(5, now);
    return insert.IsValid() && insert.Run();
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
    bookmark.id = BookmarkID(bookmark.path, bookmark.url, bookmark.title);
    m_bookmarks.append(bookmark);
    m_indexed = false;
    return KVNET_OK;
}
