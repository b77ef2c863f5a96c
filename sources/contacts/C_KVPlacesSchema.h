// The tables and columns a places database holds, read before a restore writes into it: Firefox 3's
// rows, or today's with GUIDs, URL hashes, origins and the icons kept in a database of their own. A
// row is written with the columns the database has, and with the values Firefox needs to show it at
// its next start.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

struct sqlite3;

class C_KVPlacesSchema
{
public:
    struct s_Value {
        const char* column;
        // Null, a whole number (qlonglong), a text or bytes.
        QVariant value;
    };

    // False when the tables cannot be read.
    bool Read(sqlite3* db);
    bool HasTable(const QString& table) const { return m_columns.contains(table); }
    bool Has(const QString& table, const QString& column) const;

    // Inserts the values whose columns the table has; false when the statement fails.
    bool Insert(sqlite3* db, const QString& table, const QVector<s_Value>& values) const;

    // Firefox's hash of a URL, the value of moz_places.url_hash.
    static qint64 UrlHash(const QString& url);
    // A new GUID as Firefox makes them: 12 characters of URL-safe Base64.
    static QString NewGuid();
    // The origin of a URL as moz_origins keeps it: "https://" and "host:port".
    static QString OriginPrefix(const QString& url);
    static QString OriginHost(const QString& url);

private:
    QHash<QString, QSet<QString>> m_columns;
};
