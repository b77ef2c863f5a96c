// Readers of what the stand-in stored for an account: a file's row and bytes from its database and
// files folder, and the plain text of stored bytes through openssl with the account's key.
#pragma once

#include "service/C_KVServer.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <sqlite3.h>

namespace kvstore {

// What the stand-in holds of one stored file.
struct s_Stored {
    bool found = false;
    int64_t id = 0;
    int64_t size = 0;
    QString modified;
    QString meta;
    QString crypto;
    QByteArray content;
};

// The file at this absolute name of a root, live (not in the trash), from the stand-in's data folder.
inline s_Stored StoredFile(const QString& dataDir, int32_t root, const QString& absolute)
{
    s_Stored stored;
    const int slash = absolute.lastIndexOf('/');
    sqlite3* db = nullptr;
    const QString file = dataDir + "/standin.sqlite";
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return stored;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT id, size, modified, meta, crypto FROM tree_entries WHERE init = ? AND path = ? AND "
                      "name = ? AND folder = 0 AND trashed = 0";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
        const QByteArray path = absolute.left(slash + 1).toUtf8();
        const QByteArray name = absolute.mid(slash + 1).toUtf8();
        sqlite3_bind_int(statement, 1, root);
        sqlite3_bind_text(statement, 2, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, name.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            stored.found = true;
            stored.id = sqlite3_column_int64(statement, 0);
            stored.size = sqlite3_column_int64(statement, 1);
            const auto text = [&](int column) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            stored.modified = text(2);
            stored.meta = text(3);
            stored.crypto = text(4);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (stored.found) {
        QFile content(dataDir + "/files/" + QString::number(stored.id));
        if (content.open(QIODevice::ReadOnly))
            stored.content = content.readAll();
    }
    return stored;
}

// The plain text of stored bytes through openssl enc with the account's key: the body after the
// header, triple-DES CBC, padding left on. Work files go into the folder given.
inline QByteArray OpenSslDecrypt(const QByteArray& stored, int headerSize, const QByteArray& ivHex, const QString& work)
{
    unsigned char key[16];
    if (!C_KVServer::GetCryptKey(key))
        return "<no key>";
    const QString body = work + "/body.bin";
    const QString out = work + "/plain.bin";
    QFile bodyFile(body);
    if (!bodyFile.open(QIODevice::WriteOnly) || bodyFile.write(stored.mid(headerSize)) != stored.size() - headerSize)
        return "<no body>";
    bodyFile.close();
    QProcess openssl;
    openssl.start("openssl",
        { "enc", "-d", "-des-ede-cbc", "-K", QByteArray(reinterpret_cast<const char*>(key), 16).toHex(), "-iv", ivHex,
            "-nopad", "-in", body, "-out", out });
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0)
        return "<openssl failed: " + openssl.readAllStandardError() + ">";
    QFile plain(out);
    return plain.open(QIODevice::ReadOnly) ? plain.readAll() : QByteArray("<no output>");
}

} // namespace kvstore
