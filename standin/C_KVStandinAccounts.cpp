// The DES parity and weak-key checks are deprecated in OpenSSL 3 but are the checks the client's
// cipher applies to the key.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "standin/C_KVStandinAccounts.h"

#include "standin/C_KVStandinStatement.h"

#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <ctime>

namespace {
// Two upper-case digits for each byte, high half first: 0x4F gives "4F". Keys and digests are
// stored in this form and digests are looked up as text, so a change of letter case would leave
// the stored ones unmatched.
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Automatic sign-in hashes are secrets like passwords: only their digest is kept.
std::string Digest(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return std::string();
    return Hex(digest, size);
}

// Reads SQL NULL as an empty string, which rows written before session_name and network_name were
// added hold in those columns. The text is copied at once because SQLite's pointer lasts only
// until the statement steps on or ends.
std::string Column(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

using Statement = C_KVStandinStatement;

// Draws random bytes until they make a usable key and gives up after 64 draws or when the random
// source fails; the key must not be used after false.
bool MakeDesKey(DES_cblock& key)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (RAND_bytes(key, sizeof(key)) != 1)
            return false;
        // Parity comes before the weak-key test because OpenSSL compares whole bytes with a list
        // of keys that have odd parity. The lowest bit of a byte is adjusted: 0x03, with two bits
        // set, becomes 0x02.
        DES_set_odd_parity(&key);
        if (!DES_is_weak_key(&key))
            return true;
    }
    return false;
}
} // namespace

C_KVStandinAccounts::~C_KVStandinAccounts()
{
    // SQLite usually leaves a handle even when opening failed, and that one has to be closed as
    // well.
    if (m_db)
        sqlite3_close(m_db);
}

// Takes no lock itself: Open calls it with m_mutex held. SQLite runs the statements of the text in
// turn and stops at the first that fails, whose message sqlite3_errmsg then gives.
bool C_KVStandinAccounts::Exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Has to succeed before the other methods are used, as they work on the connection opened here.
// The backup_sets table is extended but not created here, so it must exist already.
bool C_KVStandinAccounts::Open(const std::string& databasePath, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sqlite3_open(databasePath.c_str(), &m_db) != SQLITE_OK) {
        error = "cannot open the database " + databasePath;
        return false;
    }
    // Waits up to five seconds for a lock held by another connection to the same database; without
    // it a statement would fail at once with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    const bool made
        = Exec("CREATE TABLE IF NOT EXISTS file_keys(account_id INTEGER PRIMARY KEY, key_hex TEXT NOT NULL);"
               "CREATE TABLE IF NOT EXISTS settings(account_id INTEGER NOT NULL, key TEXT NOT NULL, value TEXT,"
               " multi INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(account_id, key));"
               "CREATE TABLE IF NOT EXISTS auto_logins(digest TEXT PRIMARY KEY, account_id INTEGER NOT NULL);");
    if (!made) {
        error = std::string("cannot create the account tables: ") + sqlite3_errmsg(m_db);
        return false;
    }
    // The service's first store made the backup-set table without these columns.
    Exec("ALTER TABLE backup_sets ADD COLUMN session_name TEXT");
    // The results of both ALTER statements are ignored: once a column exists SQLite refuses to add
    // it again, which is the normal case on later starts.
    Exec("ALTER TABLE backup_sets ADD COLUMN network_name TEXT");
    return true;
}

bool C_KVStandinAccounts::AddSet(int64_t account, const s_BackupSet& set)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement insert(m_db,
        "INSERT OR IGNORE INTO backup_sets(account_id, name, workstation_id, workstation_name, session_name,"
        " network_name, last_use) VALUES(?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, account);
    insert.Bind(2, set.name);
    insert.Bind(3, set.workstationId);
    insert.Bind(4, set.workstationName);
    insert.Bind(5, set.session);
    insert.Bind(6, set.network);
    insert.Bind(7, set.lastUse.empty() ? StandinNow() : set.lastUse);
    // An empty name is refused before the insert runs. A row dropped by OR IGNORE ends without an
    // error, so only the change count tells it from a new one. That count belongs to the
    // connection, so m_mutex must stay held until it is read.
    return !set.name.empty() && insert.Done() && sqlite3_changes(m_db) == 1;
}

bool C_KVStandinAccounts::UpdateSet(
    int64_t account, const std::string& name, const std::string& newName, const s_BackupSet& fields)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // NULLIF turns an empty value into NULL and COALESCE then falls back to the stored column, so
    // an empty field keeps what is there and cannot clear it. With newName "" and session "s2",
    // only session_name changes. A name conflict is ignored and changes no row, the same result as
    // an unknown set; SQLite counts a matched row even when its values stay the same.
    Statement update(m_db,
        "UPDATE OR IGNORE backup_sets SET name = COALESCE(NULLIF(?, ''), name),"
        " workstation_id = COALESCE(NULLIF(?, ''), workstation_id),"
        " workstation_name = COALESCE(NULLIF(?, ''), workstation_name),"
        " session_name = COALESCE(NULLIF(?, ''), session_name),"
        " network_name = COALESCE(NULLIF(?, ''), network_name) WHERE account_id = ? AND name = ?");
    update.Bind(1, newName);
    update.Bind(2, fields.workstationId);
    update.Bind(3, fields.workstationName);
    update.Bind(4, fields.session);
    update.Bind(5, fields.network);
    update.Bind(6, account);
    update.Bind(7, name);
    return update.Done() && sqlite3_changes(m_db) == 1;
}

// Deletes only the set's row and touches no files. An unknown name changes no row and gives false.
bool C_KVStandinAccounts::RemoveSet(int64_t account, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement remove(m_db, "DELETE FROM backup_sets WHERE account_id = ? AND name = ?");
    remove.Bind(1, account);
    remove.Bind(2, name);
    return remove.Done() && sqlite3_changes(m_db) == 1;
}

std::vector<C_KVStandinAccounts::s_BackupSet> C_KVStandinAccounts::Sets(int64_t account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The order by id matters: CurrentSet takes the front element as the account's first set.
    Statement select(m_db,
        "SELECT name, workstation_id, workstation_name, session_name, network_name, last_use FROM backup_sets"
        " WHERE account_id = ? ORDER BY id");
    select.Bind(1, account);
    std::vector<s_BackupSet> sets;
    while (select.Row()) {
        s_BackupSet set;
        set.name = Column(select.handle, 0);
        set.workstationId = Column(select.handle, 1);
        set.workstationName = Column(select.handle, 2);
        set.session = Column(select.handle, 3);
        set.network = Column(select.handle, 4);
        set.lastUse = Column(select.handle, 5);
        sets.push_back(set);
    }
    return sets;
}

// Searches the list from Sets, which takes m_mutex itself; locking here too would deadlock, as
// std::mutex is not recursive. Names must match exactly, letter case included. When nothing
// matches, set is left as the caller passed it.
bool C_KVStandinAccounts::FindSet(int64_t account, const std::string& name, s_BackupSet& set)
{
    for (const s_BackupSet& candidate : Sets(account))
        if (candidate.name == name) {
            set = candidate;
            return true;
        }
    return false;
}

// A name given by the session is returned without checking that the set still exists, so the
// caller has to look it up.
std::string C_KVStandinAccounts::CurrentSet(int64_t account, const std::string& sessionSet)
{
    if (!sessionSet.empty())
        return sessionSet;
    const auto sets = Sets(account);
    return sets.empty() ? std::string() : sets.front().name;
}

// A name the account does not have changes no row and is not reported.
void C_KVStandinAccounts::TouchSet(int64_t account, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement update(m_db, "UPDATE backup_sets SET last_use = ? WHERE account_id = ? AND name = ?");
    update.Bind(1, StandinNow());
    update.Bind(2, account);
    update.Bind(3, name);
    update.Done();
}

std::string C_KVStandinAccounts::FileKey(int64_t account)
{
    // Held from the lookup to the insert, so that two threads asking for a new account's key
    // cannot each make one.
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT key_hex FROM file_keys WHERE account_id = ?");
    select.Bind(1, account);
    if (select.Row())
        return Column(select.handle, 0);
    DES_cblock first;
    DES_cblock second;
    if (!MakeDesKey(first) || !MakeDesKey(second))
        return std::string();
    // Two keys of 8 bytes give 16 digits each, 32 together.
    const std::string key = Hex(first, sizeof(first)) + Hex(second, sizeof(second));
    Statement insert(m_db, "INSERT INTO file_keys(account_id, key_hex) VALUES(?, ?)");
    insert.Bind(1, account);
    insert.Bind(2, key);
    // A key that could not be stored is not handed out: the next call would make a different one,
    // and data encrypted with the first could not be read with it.
    return insert.Done() ? key : std::string();
}

void C_KVStandinAccounts::SetSetting(int64_t account, const std::string& key, const std::string& value, int multi)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The flag is bound twice, for a new row and for an existing one. With multi -1 a new row gets
    // MAX(-1, 0) = 0 and an existing row keeps its flag; with 0 or 1 both take the given value. In
    // the update part, the bare name multi is the stored column and excluded.multi the incoming
    // one.
    Statement upsert(m_db,
        "INSERT INTO settings(account_id, key, value, multi) VALUES(?, ?, ?, MAX(?, 0))"
        " ON CONFLICT(account_id, key) DO UPDATE SET value = excluded.value,"
        " multi = CASE WHEN ? < 0 THEN multi ELSE excluded.multi END");
    upsert.Bind(1, account);
    upsert.Bind(2, key);
    upsert.Bind(3, value);
    upsert.Bind(4, static_cast<int64_t>(multi));
    upsert.Bind(5, static_cast<int64_t>(multi));
    upsert.Done();
}

std::vector<C_KVStandinAccounts::s_Setting> C_KVStandinAccounts::Settings(int64_t account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT key, value, multi FROM settings WHERE account_id = ? ORDER BY key");
    select.Bind(1, account);
    std::vector<s_Setting> settings;
    while (select.Row())
        settings.push_back(
            { Column(select.handle, 0), Column(select.handle, 1), sqlite3_column_int(select.handle, 2) != 0 });
    return settings;
}

// Makes 20 random bytes into a 40-digit hash and returns it this once: the table holds only its
// digest, so the hash cannot be read back later. Empty when the random source or the insert fails.
std::string C_KVStandinAccounts::MakeAutoLogin(int64_t account)
{
    unsigned char bytes[20];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return std::string();
    const std::string hash = Hex(bytes, sizeof(bytes));
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement insert(m_db, "INSERT INTO auto_logins(digest, account_id) VALUES(?, ?)");
    insert.Bind(1, Digest(hash));
    insert.Bind(2, account);
    return insert.Done() ? hash : std::string();
}

// Digests the hash as MakeAutoLogin did and looks for that digest, so the text must come back
// unchanged, letter case included. 0 means that no account matches.
int64_t C_KVStandinAccounts::AutoLoginAccount(const std::string& hash)
{
    if (hash.empty())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT account_id FROM auto_logins WHERE digest = ?");
    select.Bind(1, Digest(hash));
    return select.Row() ? sqlite3_column_int64(select.handle, 0) : 0;
}

// An account can have several rows, one from each MakeAutoLogin, and all of them go.
void C_KVStandinAccounts::RemoveAutoLogins(int64_t account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement remove(m_db, "DELETE FROM auto_logins WHERE account_id = ?");
    remove.Bind(1, account);
    remove.Done();
}
