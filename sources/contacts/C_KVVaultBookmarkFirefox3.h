// Firefox's bookmarks one by one, read from its places database: folders as folder records, bookmarks
// as bookmark records, each fetched as a bookmark file (an XML line of hexadecimal values) and
// restored from one as new rows of the live database.
#pragma once

#include "sources/contacts/s_KVFFBookmark.h"
#include "vault/C_KVSourceVault.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QVariant>
#include <QVector>

#include <atomic>

struct sqlite3;
class C_KVDataWithName;
class C_KVPlacesDatabase;
class C_KVPlacesSchema;

class C_KVVaultBookmarkFirefox3 : public C_KVSourceVault
{
public:
    enum e_DBAccessMode {
        KVDB_LIVE = 1,
        KVDB_WORKING_COPY = 2,
    };

    C_KVVaultBookmarkFirefox3();
    ~C_KVVaultBookmarkFirefox3() override;

    e_KVType GetType() const override { return static_cast<e_KVType>(kConfigType); }
    bool Init(const I_KVVaultInfo*) override { return true; }
    bool Shut() override { return true; }
    bool GetVaultCapability(e_KVVaultCap) override { return true; }

    // The direct sub-folders and bookmarks of a folder; 6 within the mail cancel's window.
    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    // Writes the bookmark file of a bookmark still in the database; 1 for one that is gone.
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // Adds the bookmark of a bookmark file to the live database, in one transaction; 1 while Firefox runs.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;

    static bool IsFirefoxOpened();
    // The live database, or a fresh snapshot of it in the client's temporary folder; "" without one.
    static QString getBookmarksDB(e_DBAccessMode mode);
    // The URL's host, its characters reversed, with a final "." ("" for an empty host).
    static QString getReverseHost(const QString& url);
    // SHA-256 of folder path, URL and title, as 64 lower-case hexadecimal digits.
    static QString BookmarkID(const QString& path, const QString& url, const QString& title);
    // The ID of a listed item: the bookmark ID, with the keyword and post data for a bookmark that has
    // them; a separator's from its folder and Firefox's own ID of it.
    static QString ItemID(const s_KVFFBookmark& bookmark);
    // The positions of the item and of the folders of its path, as "0,3:5"; "" where not known.
    static QString Placement(const s_KVFFBookmark& bookmark);
    // The folder paths of folder rows, in the rows' order: the titles from the top down, each one part
    // of the path (PathPart), below the vault's root "/" that stands for Firefox's root folder.
    static QList<s_KVFFBookmarkLocation> Locations(const QList<s_KVFFBookmarkPath>& rows);
    // A folder title as one part of a path: "%" as "%25", "/" as "%2F", a NUL as "%00", and an empty
    // title as "%" alone. TitleOfPart reads it back.
    static QString PathPart(const QString& title);
    static QString TitleOfPart(const QString& part);

    // The clock of the refresh intervals, in milliseconds; tests install their own (null: the system's).
    static void SetClock(qint64 (*now)());

    static constexpr int kConfigType = 121;
    static constexpr int kVaultID = 100013;

private:
    static qint64 Clock();
    // Re-reads the folders when forced or older than 30 seconds and the bookmarks when older than 60,
    // from one snapshot.
    void Refresh(bool forceFolders);
    void ReadFolders(sqlite3* db);
    void ReadBookmarks(sqlite3* db);
    const s_KVFFBookmark* FindBookmark(const QString& id) const;
    // The listing's index: the folders and bookmarks of each folder, rebuilt after the lists change.
    void Index();
    bool IsFolderLocation(const QString& absoluteName) const;

    // The restore's steps, on the live database inside its transaction.
    bool restoreBookmark(C_KVPlacesDatabase& db, s_KVFFBookmark& bookmark);
    // The folder of a path, made with what is missing of it when create is set (each made folder at its
    // stored position when that is free); "-1" when it cannot be had.
    QString pathToID(
        sqlite3* db, const C_KVPlacesSchema& schema, const QString& path, const QString& positions, bool create);
    // The separator row, or the bookmark row with its keyword and post data.
    bool InsertItem(sqlite3* db, const C_KVPlacesSchema& schema, const QString& folderID, const QString& position,
        const s_KVFFBookmark& bookmark);
    // Firefox's ID for the restored row; "" on a failure.
    static QString RowGuid(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark);
    static bool RestoreKeyword(
        sqlite3* db, const C_KVPlacesSchema& schema, const QString& placeID, const s_KVFFBookmark& bookmark);
    // Firefox 3's keyword row of the bookmark, added when missing; null without one.
    static QVariant ItemKeywordID(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark);
    QString IconID(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark);
    // The place row of the bookmark's address, added when there is none; "" on a failure.
    QString PlaceID(sqlite3* db, const C_KVPlacesSchema& schema, const s_KVFFBookmark& bookmark, qlonglong now);
    // The moz_origins row of a URL, added when missing; null for a database without origins.
    static QVariant OriginID(sqlite3* db, const C_KVPlacesSchema& schema, const QString& url);

    QList<s_KVFFBookmarkPath> m_folders;
    QList<s_KVFFBookmarkLocation> m_locations;
    QList<s_KVFFBookmark> m_bookmarks;
    // When the lists were last read; the first read always happens.
    qint64 m_lastFolderRead = 0;
    qint64 m_lastBookmarkRead = 0;
    bool m_foldersRead = false;
    bool m_bookmarksRead = false;
    QHash<QString, QVector<int>> m_childFolders;
    QHash<QString, QVector<int>> m_folderBookmarks;
    bool m_indexed = false;

    // One request at a time over the lists and the working copy, across every instance.
    static QMutex m_locker;
};
