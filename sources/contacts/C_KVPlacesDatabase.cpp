/*
 * Opens an existing SQLite file and keeps, in m_inTransaction, whether a BEGIN still waits for its
 * end. Commit clears that flag only on success, so Close, and through it the destructor, rolls
 * back whatever is left. Snapshot opens the live file read-only through the same class and copies
 * it over a second, plain connection.
 */
#include "sources/contacts/C_KVPlacesDatabase.h"

#include "foundation/KVFileUtils.h"

#include <QFile>

#include <cstdio>
#include <sqlite3.h>

namespace {

// Firefox may hold a short lock while it writes; a snapshot or a restore waits for it this long.
constexpr int kBusyMilliseconds = 3000;

} // namespace

C_KVPlacesDatabase::~C_KVPlacesDatabase()
{
    Close();
}

bool C_KVPlacesDatabase::Open(const QString& path, bool writable)
{
    Close();
    if (path.isEmpty() || !FileExists(path))
        return false;
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    // SQLite may hand back a handle even when the open fails, so the failure path closes it too.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyMilliseconds);
    return true;
}

void C_KVPlacesDatabase::Close()
{
    // The rollback needs the connection, so it comes before the close.
    if (m_inTransaction)
        Rollback();
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool C_KVPlacesDatabase::Exec(const char* sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool C_KVPlacesDatabase::Begin()
{
    m_inTransaction = Exec("BEGIN IMMEDIATE");
    return m_inTransaction;
}

bool C_KVPlacesDatabase::Commit()
{
    // A COMMIT that fails, on a busy database for instance, leaves the flag set, and a later Close
    // still rolls back.
    if (!m_inTransaction || !Exec("COMMIT"))
        return false;
    m_inTransaction = false;
    return true;
}

void C_KVPlacesDatabase::Rollback()
{
    if (m_inTransaction)
        Exec("ROLLBACK");
    m_inTransaction = false;
}

bool C_KVPlacesDatabase::Snapshot(const QString& live, const QString& target)
{
    C_KVPlacesDatabase source;
    if (!source.Open(live, false))
        return false;
    const QString part = target + QStringLiteral(".part");
    // A part file left by an interrupted run goes first, so the copy starts from an empty
    // database.
    QFile::remove(part);
    sqlite3* copy = nullptr;
    bool done = sqlite3_open_v2(
                    QFile::encodeName(part).constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK;
    if (done) {
        sqlite3_busy_timeout(copy, kBusyMilliseconds);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source.Handle(), "main");
        // With -1 all pages are copied in one step, so the copy shows a single state of the live
        // file.
        done = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        // The finish stands before "&& done" so that it runs after a failed step as well;
        // otherwise the backup would stay open and the close below would fail.
        done = sqlite3_backup_finish(backup) == SQLITE_OK && done;
        // The copy is a file of its own: it must open without the live file's log beside it.
        done = done && sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    done = sqlite3_close(copy) == SQLITE_OK && done;
    source.Close();
    // Both names are in one folder, so the rename replaces target in one move, and only after the
    // copy was closed without error.
    done = done && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    if (!done)
        QFile::remove(part);
    return done;
}
