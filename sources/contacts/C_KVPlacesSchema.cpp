/*
 * Learns which tables and columns a places database has, then builds INSERT statements from just
 * those columns. Read must succeed before Has and Insert can answer, since both rely on the map it
 * fills. The static methods need no database: they work out the values that go with a URL, its
 * hash and origin, and make new GUIDs.
 */
#include "sources/contacts/C_KVPlacesSchema.h"

#include "sources/contacts/C_KVPlacesStatement.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B9U;
// Firefox hashes no more of a URL than this, and looks for its scheme in the first 50 bytes.
constexpr int kMaxHashedBytes = 1500;
constexpr int kMaxSchemeBytes = 50;

// mozilla::HashString over the bytes.
uint32_t HashBytes(const QByteArray& bytes)
{
    // From a hash of 0 the first byte gives kGoldenRatio times its value, so a single byte 1
    // hashes to 0x9E3779B9. The products wrap at 32 bits, which is part of the hash.
    uint32_t hash = 0;
    for (const char byte : bytes) {
        const uint32_t rotated = (hash << 5) | (hash >> 27);
        // Without the unsigned cast, bytes from 0x80 up could be sign-extended and change the hash
        // of any URL with non-ASCII text.
        hash = kGoldenRatio * (rotated ^ static_cast<unsigned char>(byte));
    }
    return hash;
}

} // namespace

bool C_KVPlacesSchema::Read(sqlite3* db)
{
    // What an earlier database had is forgotten; after a false return the map may be empty or hold
    // only some tables.
    m_columns.clear();
    C_KVPlacesStatement tables(db, "SELECT name FROM sqlite_master WHERE type='table'");
    QStringList names;
    while (tables.Next())
        names << tables.Text(0);
    if (!tables.Done())
        return false;
    for (const QString& name : qAsConst(names)) {
        // The name comes from the database itself; pragma_table_info takes it as a bound value.
        C_KVPlacesStatement columns(db, "SELECT name FROM pragma_table_info(?1)");
        columns.BindText(1, name);
        // The entry is made before any column is read, and this is what HasTable looks for.
        QSet<QString>& set = m_columns[name];
        while (columns.Next())
            set.insert(columns.Text(0));
        if (!columns.Done())
            return false;
    }
    return true;
}

bool C_KVPlacesSchema::Has(const QString& table, const QString& column) const
{
    // An unknown table yields an empty set, so the answer is false and no entry is added.
    return m_columns.value(table).contains(column);
}

bool C_KVPlacesSchema::Insert(sqlite3* db, const QString& table, const QVector<s_Value>& values) const
{
    QStringList columns;
    QStringList places;
    QVector<const s_Value*> bound;
    for (const s_Value& value : values) {
        // Columns this database lacks are dropped, and the parameters are numbered by what
        // remains: of three values whose second has no column, the first becomes ?1 and the third
        // ?2.
        if (!Has(table, QLatin1String(value.column)))
            continue;
        bound.append(&value);
        columns << QLatin1String(value.column);
        places << QStringLiteral("?%1").arg(bound.size());
    }
    if (!HasTable(table) || bound.isEmpty())
        return false;
    // Table and column names are the database's own, checked above; values travel bound.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(QLatin1Char(',')), places.join(QLatin1Char(',')))
                               .toUtf8();
    C_KVPlacesStatement insert(db, sql.constData());
    for (int i = 0; i < bound.size(); ++i) {
        // The variant's type picks the binding. A whole number must come as qlonglong, because a
        // plain int would fall through to the last branch and be bound as text.
        const QVariant& value = bound.at(i)->value;
        if (value.isNull())
            insert.BindNull(i + 1);
        else if (value.type() == QVariant::LongLong)
            insert.BindInt(i + 1, value.toLongLong());
        else if (value.type() == QVariant::ByteArray)
            insert.BindBlob(i + 1, value.toByteArray());
        else
            insert.BindText(i + 1, value.toString());
    }
    return insert.IsValid() && insert.Run();
}

qint64 C_KVPlacesSchema::UrlHash(const QString& url)
{
    const QByteArray bytes = url.toUtf8();
    // The cut counts UTF-8 bytes, not characters, so the URL is encoded first.
    const uint32_t hash = HashBytes(bytes.left(kMaxHashedBytes));
    const int colon = bytes.left(kMaxSchemeBytes).indexOf(':');
    if (colon < 0)
        return hash;
    // The scheme's hash in the 16 bits above the URL's.
    const quint64 scheme = HashBytes(bytes.left(colon)) & 0xFFFFU;
    // A scheme hash of 0x1234 and a URL hash of 0x89ABCDEF give 0x123489ABCDEF. The sum stays
    // below 2^48, so the signed result is never negative.
    return static_cast<qint64>((scheme << 32) + hash);
}

QString C_KVPlacesSchema::NewGuid()
{
    // Nine bytes are 72 bits, exactly 12 Base64 characters of 6 bits, so no "=" padding appears.
    QByteArray bytes(9, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString C_KVPlacesSchema::OriginPrefix(const QString& url)
{
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString();
    return url.mid(colon + 1, 2) == QLatin1String("//") ? url.left(colon + 3) : url.left(colon + 1);
}

QString C_KVPlacesSchema::OriginHost(const QString& url)
{
    QString host = url.mid(OriginPrefix(url).size());
    // The path, query and fragment go before the "@" is looked for, since they may hold one too.
    // "user@host:8080/a" becomes "user@host:8080" and then "host:8080"; without an "@" the search
    // gives -1 and the text is kept from its start.
    const int end = host.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        host.truncate(end);
    // Without the user and password before the host.
    return host.mid(host.lastIndexOf(QLatin1Char('@')) + 1);
}
