// Firefox's "places.sqlite" as the bookmark vaults use it: consistent snapshots made with SQLite's
// online backup API (the live file may hold part of its content in its write-ahead log), and the
// live database opened for a restore, in one transaction that goes unless it was committed.
#pragma once

#include <QString>

struct sqlite3;

class C_KVPlacesDatabase
{
public:
    C_KVPlacesDatabase() = default;
    // Rolls back what was not committed and closes.
    ~C_KVPlacesDatabase();
    C_KVPlacesDatabase(const C_KVPlacesDatabase&) = delete;
    C_KVPlacesDatabase& operator=(const C_KVPlacesDatabase&) = delete;

    // An existing database only: nothing is ever created in the browser's profile.
    bool Open(const QString& path, bool writable);
    void Close();
    sqlite3* Handle() const { return m_db; }

    // BEGIN IMMEDIATE, so that no other writer slips in between the reads and the writes.
    bool Begin();
    bool Commit();
    void Rollback();

    // Copies live into target as one consistent state, written beside target and renamed over it; the
    // copy keeps no write-ahead log. False, with target unchanged, when live does not open or read.
    static bool Snapshot(const QString& live, const QString& target);

private:
    bool Exec(const char* sql);

    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
};
