/*
 * Keeps accounts, sessions and debug uploads in one data folder, the first two in SQLite and the
 * uploads as numbered folders. Open must succeed before anything else is used, since it makes the
 * folders, the connection and the tables. CheckLogin turns credentials into an account id,
 * OpenSession turns that into a ticket, and SessionAccount turns the ticket back into the account
 * until it expires. The methods share one connection and hold m_mutex while they use it; the mutex
 * is not recursive, so a method holding it must not call another that locks.
 */
#include "standin/C_KVStandinStore.h"

#include "standin/C_KVStandinStatement.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Two digits a byte, high half first: 0x3f becomes "3f".
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The text is twice as long as the byte count, so 16 bytes give 32 characters. More than 64 bytes
// or a failing generator gives an empty string.
std::string RandomHex(size_t bytes)
{
    unsigned char buffer[64];
    if (bytes > sizeof(buffer) || RAND_bytes(buffer, static_cast<int>(bytes)) != 1)
        return std::string();
    return Hex(buffer, bytes);
}

// Passwords are kept as salted SHA-256 digests, never as they were given.
std::string PasswordDigest(const std::string& salt, const std::string& password)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The salt is hex text and holds no colon, so the first colon always marks where the password
    // starts.
    const std::string input = salt + ":" + password;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return std::string();
    return Hex(digest, size);
}

// Syncs a folder: the entries made in it survive a power cut.
void SyncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes one level only, so the parent must exist already. A folder that is already there counts as
// success.
bool MakeFolder(const std::string& path)
{
    const bool made = mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    if (made) {
        // A new folder is an entry of its parent, so the parent is what gets synced: "." for
        // "data", "/" for "/data" and "/srv" for "/srv/data".
        const size_t slash = path.find_last_of('/');
        SyncFolder(slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1)));
    }
    struct stat st;
    // mkdir reports EEXIST for a plain file too, so only this check tells that the path is really
    // a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A part being received when the program was killed belongs to no upload any more: the client
// sends the whole file again.
void RemoveLeftOverParts(const std::string& folder)
{
    DIR* parts = opendir(folder.c_str());
    if (!parts)
        return;
    while (const dirent* entry = readdir(parts)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 5, "part-") == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    closedir(parts);
}

// A NULL column reads as an empty string, for example the backup set of a session stored before
// that column was added.
std::string Column(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

using Statement = C_KVStandinStatement;

} // namespace

// sqlite3_open usually hands out a connection even when it fails, so one left by a failed Open is
// closed here too.
C_KVStandinStore::~C_KVStandinStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

// Takes no lock itself; Open calls it with m_mutex held. A text of several statements stops at the
// first that fails.
bool C_KVStandinStore::Exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool C_KVStandinStore::Open(const std::string& dataDir, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataDir = dataDir;
    // The data folder comes first because the other three are made inside it.
    if (!MakeFolder(dataDir) || !MakeFolder(dataDir + "/files") || !MakeFolder(dataDir + "/tmp")
        || !MakeFolder(dataDir + "/debug")) {
        error = "cannot create the data folder " + dataDir;
        return false;
    }
    RemoveLeftOverParts(dataDir + "/tmp");
    // Numbering goes on after the uploads of earlier runs.
    if (DIR* debug = opendir((dataDir + "/debug").c_str())) {
        while (const dirent* entry = readdir(debug)) {
            const std::string name = entry->d_name;
            // Nine digits at most keep stoi within an int. With folders 000007 and 000012 the last
            // number becomes 12, and the next upload gets 000013.
            if (!name.empty() && name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos)
                m_lastDebugUpload = std::max(m_lastDebugUpload, std::stoi(name));
        }
        closedir(debug);
    }
    if (sqlite3_open((dataDir + "/standin.sqlite").c_str(), &m_db) != SQLITE_OK) {
        error = "cannot open the database in " + dataDir;
        return false;
    }
    // A lock held by another connection is waited for up to five seconds before a statement fails
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Each commit is synced: an upload the client was told is stored must survive a power cut.
    const bool made = Exec("PRAGMA journal_mode=WAL;"
                           "PRAGMA synchronous=FULL;"
                           "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, login TEXT UNIQUE NOT NULL,"
                           " salt TEXT NOT NULL, digest TEXT NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS sessions(ticket TEXT PRIMARY KEY, account_id INTEGER NOT NULL,"
                           " created TEXT NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS backup_sets(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL,"
                           " name TEXT NOT NULL, workstation_id TEXT, workstation_name TEXT, last_use TEXT,"
                           " UNIQUE(account_id, name));");
    if (!made) {
        error = std::string("cannot create the tables: ") + sqlite3_errmsg(m_db);
        return false;
    }
    // Columns added since the first tables; an older data folder gets them here (a duplicate
    // column error means the folder has them already).
    Exec("ALTER TABLE accounts ADD COLUMN email TEXT");
    // Sessions from before this column hold NULL in it, and NULL is never greater than the current
    // time, so their tickets are not accepted.
    Exec("ALTER TABLE sessions ADD COLUMN expires INTEGER");
    Exec("ALTER TABLE sessions ADD COLUMN backup_set TEXT");
    // The database and its log are new entries of the data folder.
    SyncFolder(dataDir);
    return true;
}

bool C_KVStandinStore::CreateAccount(const std::string& login, const std::string& password, const std::string& email)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string salt = RandomHex(16);
    // An existing login makes the insert do nothing without an error; only the count of changed
    // rows, 0 instead of 1, shows that no account was made.
    Statement insert(m_db, "INSERT OR IGNORE INTO accounts(login, salt, digest, email) VALUES(?, ?, ?, ?)");
    insert.Bind(1, login);
    insert.Bind(2, salt);
    insert.Bind(3, PasswordDigest(salt, password));
    insert.Bind(4, email);
    return sqlite3_step(insert.handle) == SQLITE_DONE && sqlite3_changes(m_db) == 1;
}

int64_t C_KVStandinStore::AccountByEmail(const std::string& email)
{
    // Accounts can be stored with an empty address, so an empty search text would match one of
    // them.
    if (email.empty())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Addresses need not be unique, so the lowest id is taken to give the same account each time.
    Statement select(m_db, "SELECT id FROM accounts WHERE email = ? OR login = ? ORDER BY id LIMIT 1");
    select.Bind(1, email);
    select.Bind(2, email);
    return sqlite3_step(select.handle) == SQLITE_ROW ? sqlite3_column_int64(select.handle, 0) : 0;
}

std::string C_KVStandinStore::AccountLogin(int64_t accountId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT login FROM accounts WHERE id = ?");
    select.Bind(1, accountId);
    return sqlite3_step(select.handle) == SQLITE_ROW ? Column(select.handle, 0) : std::string();
}

bool C_KVStandinStore::ChangePassword(int64_t accountId, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each change draws a new salt, so setting the same password again still gives a different
    // digest.
    const std::string salt = RandomHex(16);
    const std::string digest = PasswordDigest(salt, password);
    Statement update(m_db, "UPDATE accounts SET salt = ?, digest = ? WHERE id = ?");
    update.Bind(1, salt);
    update.Bind(2, digest);
    update.Bind(3, accountId);
    // The salt and digest are tested before the step, so a failure in making either leaves the old
    // password in place. An unknown account changes no row and gives false.
    return !salt.empty() && !digest.empty() && sqlite3_step(update.handle) == SQLITE_DONE && sqlite3_changes(m_db) == 1;
}

int64_t C_KVStandinStore::CheckLogin(const std::string& login, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT id, salt, digest FROM accounts WHERE login = ?");
    select.Bind(1, login);
    if (sqlite3_step(select.handle) != SQLITE_ROW)
        return 0;
    // The digest is made again with the stored salt and compared. An empty one means hashing
    // failed, and it is refused before the comparison.
    const std::string digest = PasswordDigest(Column(select.handle, 1), password);
    if (digest.empty() || digest != Column(select.handle, 2))
        return 0;
    return sqlite3_column_int64(select.handle, 0);
}

std::string C_KVStandinStore::OpenSession(int64_t accountId, const std::string& backupSet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string ticket = RandomHex(20);
    Statement insert(
        m_db, "INSERT INTO sessions(ticket, account_id, created, expires, backup_set) VALUES(?, ?, ?, ?, ?)");
    insert.Bind(1, ticket);
    insert.Bind(2, accountId);
    insert.Bind(3, StandinNow());
    // The expiry is stored as an absolute time in seconds. Opened at 1000 with a lifetime of 600,
    // a session is accepted through 1599 and no longer at 1600.
    insert.Bind(4, static_cast<int64_t>(std::time(nullptr)) + m_sessionLifetime);
    insert.Bind(5, backupSet);
    // With no ticket the insert is never run, so no session is stored under an empty ticket.
    if (ticket.empty() || sqlite3_step(insert.handle) != SQLITE_DONE)
        return std::string();
    return ticket;
}

// For callers that do not need the backup set. It takes no lock, since the other overload does and
// locking twice would deadlock.
int64_t C_KVStandinStore::SessionAccount(const std::string& ticket)
{
    std::string backupSet;
    return SessionAccount(ticket, backupSet);
}

// Returns 0 for an empty, unknown or expired ticket, and writes backupSet only when the session is
// accepted.
int64_t C_KVStandinStore::SessionAccount(const std::string& ticket, std::string& backupSet)
{
    if (ticket.empty())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    Statement select(m_db, "SELECT account_id, backup_set FROM sessions WHERE ticket = ? AND expires > ?");
    select.Bind(1, ticket);
    select.Bind(2, static_cast<int64_t>(std::time(nullptr)));
    if (sqlite3_step(select.handle) != SQLITE_ROW)
        return 0;
    backupSet = Column(select.handle, 1);
    return sqlite3_column_int64(select.handle, 0);
}

int C_KVStandinStore::ExpireSessions(const std::string& ticket, const std::string& login)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ends sessions that match either the ticket or the login, keeping their rows with an expiry
    // of 0. The test for expires above 0 keeps those already ended out of the returned count.
    Statement update(m_db,
        "UPDATE sessions SET expires = 0 WHERE expires > 0 AND (ticket = ? OR account_id IN"
        " (SELECT id FROM accounts WHERE login = ?))");
    update.Bind(1, ticket);
    update.Bind(2, login);
    return sqlite3_step(update.handle) == SQLITE_DONE ? sqlite3_changes(m_db) : 0;
}

namespace {
bool PlainPartName(const std::string& name)
{
    // "query" and "parts" are taken by the two files KeepDebugUpload writes beside the received
    // ones. Dots and slashes are not in the allowed set, so a name cannot lead out of the folder.
    return !name.empty() && name.size() <= 64 && name != "query" && name != "parts"
        && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-")
        == std::string::npos;
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the test so the file is closed even after a short write. Its result
    // counts too, because buffered text may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

// Part names and file names come from the client: one line each, whatever they hold.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}
} // namespace

// Moves the received files into a new numbered folder and writes two texts beside them: the query,
// and a listing of the files and fields. On false, the folder and the files moved so far stay.
bool C_KVStandinStore::KeepDebugUpload(const std::string& query, std::vector<s_DebugFile>& files,
    const std::vector<std::string>& fieldNames, std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    char number[16];
    // The number is used up even when the folder cannot be made, so the next upload tries a fresh
    // one.
    std::snprintf(number, sizeof(number), "%06d", ++m_lastDebugUpload);
    folder = DebugFolder() + "/" + number;
    if (mkdir(folder.c_str(), 0700) != 0)
        return false;
    std::string parts;
    for (size_t i = 0; i < files.size(); ++i) {
        s_DebugFile& file = files[i];
        // Never a path of the client's choosing: only a plain name inside the upload's folder.
        std::string name = PlainPartName(file.part) ? file.part : "part" + std::to_string(i + 1);
        struct stat existing;
        // rename would silently replace a file of the same name, so a repeated part gets its
        // position added: two parts called "log" become "log" and "log-2".
        if (stat((folder + "/" + name).c_str(), &existing) == 0)
            name += "-" + std::to_string(i + 1);
        // The file is moved, not copied, which works only when it was received on the same file
        // system as the debug folder.
        if (std::rename(file.receivedPath.c_str(), (folder + "/" + name).c_str()) != 0)
            return false;
        // An empty path marks the file as moved; after a failure, the entries that still have a
        // path were not.
        file.receivedPath.clear();
        // One line a file: the client's part name, the stored name, the client's file name and the
        // size.
        parts += "file " + OneLine(file.part) + " " + name + " " + OneLine(file.filename) + " "
            + std::to_string(file.size) + "\n";
    }
    for (const std::string& field : fieldNames)
        parts += "field " + OneLine(field) + "\n";
    return WriteText(folder + "/query", query) && WriteText(folder + "/parts", parts);
}
