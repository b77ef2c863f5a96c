// What the bookmark vaults' tests share: a temporary HOME with the meta vault of the client over it and
// the bookmark vaults installed, files with chosen dates, and places databases built by SQL with the
// tables Firefox 3 keeps.
#pragma once

#include "data/C_KVDataContainer.h"
#include "data/C_KVDataInfoCachePhysical.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/KVFileUtils.h"
#include "platform/I_KVProcessTable.h"
#include "sources/contacts/KVContactSources.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace kvtest {

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QString ModifTime(const QString& path)
{
    QString text;
    GetFileModifTime(path, text);
    return text;
}

// Runs the statements; false (with the error on stderr) when one fails.
inline bool Sql(const QString& database, const QString& statements)
{
    QDir().mkpath(QFileInfo(database).absolutePath());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(database).constData(), &db) == SQLITE_OK;
    char* error = nullptr;
    ok = ok && sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error) {
        ADD_FAILURE() << error;
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return ok;
}

// The first column of each row, as text ("<null>" for a null), "<error>" when the query fails.
inline QStringList Column(const QString& database, const QString& query)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    QStringList values;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        values << QStringLiteral("<error>");
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

inline QString Value(const QString& database, const QString& query)
{
    const QStringList values = Column(database, query);
    return values.size() == 1 ? values.first() : QStringLiteral("<%1 rows>").arg(values.size());
}

// Copies every file below source to the same place below target; false when one cannot be copied.
inline bool CopyTree(const QString& source, const QString& target)
{
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target + file.mid(source.size());
        QFile::remove(copy);
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy))
            return false;
        // Writable, as the browser leaves its own files.
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

// The files the browsers wrote themselves (tests/data/bookmarks/), copied below a folder of the test's
// HOME: "firefox" is Firefox's folder of profiles, "chromium" Chromium's folder of its user data.
inline bool CopyBrowserData(const QString& fixture, const QString& target)
{
    const QString source = QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/") + fixture;
    return QFileInfo(source).isDir() && CopyTree(source, target);
}

// For the check by hand in the real browsers (tests/data/bookmarks/check-restored.sh): a copy of what a
// restore wrote, when KV_KEEP_RESTORED_BOOKMARKS names a folder for it; nothing otherwise.
inline void KeepForBrowserCheck(const QString& name, const QString& folder)
{
    const QString keep = QString::fromLocal8Bit(qgetenv("KV_KEEP_RESTORED_BOOKMARKS"));
    if (!keep.isEmpty())
        CopyTree(folder, keep + QLatin1Char('/') + name);
}

// Removes from a places database of today's Firefox every bookmark, folder and address, but Firefox's
// own root folders: each restore then adds its rows anew.
inline bool ForgetUserBookmarks(const QString& database)
{
    return Sql(database,
        "DELETE FROM moz_bookmarks WHERE parent<>0 AND guid NOT IN "
        "('menu________','toolbar_____','tags________','unfiled_____','mobile______');"
        "DELETE FROM moz_places; DELETE FROM moz_origins;");
}

// The profile folder of the committed Firefox data that its installation starts with, relative to
// Firefox's folder.
inline QString FirefoxFixtureProfile(const QString& fixture = QStringLiteral("firefox"))
{
    QFile file(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/") + fixture + QStringLiteral("/installs.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Default="))
            return QString::fromUtf8(line.mid(8).trimmed());
    return QString();
}

// The bookmarks Firefox itself showed in the committed data: "folder path | title | URL", each title in
// JSON quotes.
inline QStringList WhatFirefoxShows()
{
    QFile file(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/firefox/what-firefox-shows.json"));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QJsonValue& line : QJsonDocument::fromJson(file.readAll()).array())
            lines << line.toString();
    lines.sort();
    return lines;
}

// A JSON file of the committed browser data that holds a list of texts, in its order.
inline QStringList FixtureLines(const QString& relative)
{
    QFile file(QStringLiteral(KV_TEST_SOURCE_DIR "/tests/data/bookmarks/") + relative);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QJsonValue& line : QJsonDocument::fromJson(file.readAll()).array())
            lines << line.toString();
    return lines;
}

// Everything a places database of today's Firefox shows (its tags folder apart), in its order and in the words of
// tests/data/bookmarks/firefox-kept-list.js: "folder path | index | kind | title | url | keyword |
// post data", each title in JSON quotes.
inline QStringList FirefoxTree(const QString& database)
{
    struct s_Row {
        QString id, parent, position, kind, title, url, keyword, postData;
    };
    const QStringList rows = Column(database,
        "SELECT b.id||char(31)||b.parent||char(31)||b.position||char(31)||b.type||char(31)||IFNULL(b.title,'')"
        "||char(31)||IFNULL(p.url,'')||char(31)||IFNULL(k.keyword,'')||char(31)||IFNULL(k.post_data,'') "
        "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id=b.fk LEFT JOIN "
        "(SELECT place_id,keyword,post_data,MIN(id) FROM moz_keywords GROUP BY place_id) k "
        "ON k.place_id=b.fk AND b.type=1 WHERE b.guid IS NOT 'tags________' ORDER BY b.parent,b.position,b.id");
    QList<s_Row> ordered;
    for (const QString& row : rows) {
        const QStringList f = row.split(QChar(31));
        if (f.size() != 8)
            return { QStringLiteral("<bad row>") + row };
        const QString kind = f.at(3) == "3" ? "separator" : f.at(3) == "2" ? "folder" : "bookmark";
        ordered.append({ f.at(0), f.at(1), f.at(2), kind, f.at(4), f.at(5), f.at(6), f.at(7) });
    }
    const auto quoted = [](const QString& text) {
        const QByteArray json = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    };
    QStringList lines;
    std::function<void(const QString&, const QString&, int)> walk
        = [&](const QString& parent, const QString& path, int depth) {
              for (const s_Row& row : qAsConst(ordered)) {
                  if (row.parent != parent || depth > 32)
                      continue;
                  if (!row.url.startsWith("place:"))
                      lines << QStringList { path, row.position, row.kind, quoted(row.title), row.url, row.keyword,
                          row.postData }
                                   .join(" | ");
                  if (row.kind == "folder")
                      walk(row.id, path + "/" + quoted(row.title), depth + 1);
              }
          };
    for (const s_Row& root : qAsConst(ordered))
        if (root.parent == "0")
            walk(root.id, QString(), 0);
    return lines;
}

// The tables and columns of Firefox 3's places database that the vault reads and writes.
inline const char* PlacesSchema()
{
    return "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
           " rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,"
           " typed INTEGER DEFAULT 0 NOT NULL, favicon_id INTEGER, frecency INTEGER DEFAULT -1 NOT NULL,"
           " last_visit_date INTEGER);"
           "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
           " parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,"
           " dateAdded INTEGER, lastModified INTEGER);"
           "CREATE TABLE moz_favicons (id INTEGER PRIMARY KEY, url LONGVARCHAR UNIQUE, data BLOB,"
           " mime_type VARCHAR(32), expiration LONG);";
}

// The system's process table with only this test's own children in it: the browsers the test starts
// count, those of tests running beside it (or of the machine's user) do not.
class C_OwnChildrenTable : public I_KVProcessTable
{
public:
    explicit C_OwnChildrenTable(I_KVProcessTable* system)
        : m_system(system)
    {
    }
    bool Read(QVector<s_Entry>& entries, int& error) const override
    {
        QVector<s_Entry> all;
        if (!m_system->Read(all, error))
            return false;
        entries.clear();
        for (const s_Entry& entry : all)
            if (ParentOf(entry.pid) == ::getpid())
                entries.append(entry);
        return true;
    }
    int NameLength() const override { return m_system->NameLength(); }

private:
    // The fourth field of /proc/<pid>/stat, after the parenthesised name.
    static qint64 ParentOf(qint32 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
    }

    I_KVProcessTable* m_system;
};

// A temporary HOME with the meta vault and the contact and bookmark sources' makers.
class BookmarkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (C_KVDataInfoCachePhysical::IsStopped())
            GTEST_SKIP() << "the listing caches were stopped by an earlier test: run one test per process";
        ASSERT_TRUE(InstallVaultLayer());
        SetProcessTable(&m_processes);
        RegisterDataTypes();
        KVSetMetaVaultInfo(&m_registry);
        KVResetSourceVaults();
        ASSERT_TRUE(KVInstallContactSources());
        m_meta = std::make_unique<C_KVMetaVault>(false);
    }
    void TearDown() override
    {
        if (m_meta)
            m_meta->Shut();
        m_meta.reset();
        KVResetSourceVaults();
        KVSetMetaVaultInfo(nullptr);
        SetProcessTable(nullptr);
    }

    // The records of a listing through the meta vault; result receives its answer.
    std::vector<std::unique_ptr<I_KVDataInfo>> List(
        const I_KVDataInfo& folder, e_KVNetResult& result, bool foldersOnly = false, bool* container = nullptr)
    {
        s_KVLISTOptions options;
        options.foldersOnly = foldersOnly;
        I_KVDataContainer* out = nullptr;
        result = m_meta->Req_LIST(1, &folder, out, options);
        std::unique_ptr<I_KVDataContainer> owned(out);
        if (container)
            *container = out != nullptr;
        std::vector<std::unique_ptr<I_KVDataInfo>> records;
        for (unsigned long i = 0; owned && i < owned->Count(); ++i)
            records.emplace_back(owned->Extract(i));
        return records;
    }

    C_OwnChildrenTable m_processes { GetProcessTable() };
    C_KVTempHome m_home;
    C_KVTestCentre m_centre;
    C_KVMetaVaultInfo m_registry;
    std::unique_ptr<C_KVMetaVault> m_meta;
};

} // namespace kvtest
