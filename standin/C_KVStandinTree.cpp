/*
 * Keeps a tree of files and folders per account, backup set and init: the records are rows in
 * SQLite and each content is a file on disk named by a row number. A folder holds nothing itself;
 * an entry belongs to it because its path text begins with the folder's full path, so renaming or
 * moving a folder rewrites the paths of what lies inside. Public methods take the store's mutex,
 * which is not recursive, while the private helpers expect it to be held already. Changes of
 * several rows run in a transaction, and since a rollback does not reach the disk, contents are
 * removed only after the commit or put back by hand.
 */
#include "standin/C_KVStandinTree.h"

#include "standin/C_KVStandinStatement.h"
#include "standin/C_KVStandinStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace {
using Statement = C_KVStandinStatement;
using Entry = C_KVStandinTree::s_Entry;
using Scope = C_KVStandinTree::s_Scope;

// Read takes these columns by position, 0 to 15, so a column added or moved here has to change
// there too. The two subqueries name tree_entries.id, which ties the list to a SELECT from that
// table. They count each version row, also one that has no content on disk.
const std::string kColumns = "id, account_id, backup_set, init, path, name, folder, size, rights, modified, deposited,"
                             " meta, sha1, crypto,"
                             " (SELECT COUNT(*) FROM tree_versions v WHERE v.entry_id = tree_entries.id),"
                             " (SELECT COALESCE(SUM(v.size), 0) FROM tree_versions v"
                             " WHERE v.entry_id = tree_entries.id)";

// Entries of one tree: account, backup set and init are the first three bindings.
const std::string kInScope = " account_id = ? AND backup_set = ? AND init = ? ";

// Whether a path lies under a folder path (the folder's own path included).
const std::string kUnder = " substr(path, 1, length(?)) = ? ";

// The condition goes in as text and may carry ORDER BY and LIMIT as well; values belong in
// bindings, not in this string.
std::string Select(const std::string& where)
{
    return "SELECT " + kColumns + " FROM tree_entries WHERE " + where;
}

Entry Read(Statement& row)
{
    Entry entry;
    entry.id = row.Int(0);
    entry.scope.account = row.Int(1);
    entry.scope.backupSet = row.Text(2);
    entry.scope.init = static_cast<long>(row.Int(3));
    entry.path = row.Text(4);
    entry.name = row.Text(5);
    entry.folder = row.Int(6) != 0;
    entry.size = row.Int(7);
    entry.rights = row.Text(8);
    entry.modified = row.Text(9);
    entry.deposited = row.Text(10);
    entry.meta = row.Text(11);
    entry.sha1 = row.Text(12);
    entry.crypto = row.Text(13);
    entry.versions = row.Int(14);
    entry.versionsSize = row.Int(15);
    return entry;
}

// Fills the three places of kInScope and returns the statement, so the caller goes on binding at
// first + 3. "first" moves when other places come before the scope in the text: Rename starts at 3
// because its SET part uses two, Move at 5 because its SET part uses four.
Statement& BindScope(Statement& statement, const Scope& scope, int first = 1)
{
    return statement.Bind(first, scope.account)
        .Bind(first + 1, scope.backupSet)
        .Bind(first + 2, static_cast<int64_t>(scope.init));
}

bool CopyContent(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    // Truncating matters when a file of that name is already there and longer: its tail would
    // otherwise stay behind the new bytes.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << in.rdbuf();
    // Flushing here brings a write error of the last buffered bytes, such as a full disk, into the
    // result. Left to the destructor it would go unnoticed.
    return static_cast<bool>(out.flush());
}

// A change of several rows: rolled back unless committed.
class Transaction
{
public:
    // IMMEDIATE takes the write lock at the start, so a busy database shows up in Open() and not
    // halfway through the changes. SQLite refuses a BEGIN inside an open transaction, so these
    // cannot be nested: helpers such as MakeParents and Erase leave the transaction to their
    // caller.
    explicit Transaction(sqlite3* db)
        : m_db(db)
        , m_open(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
    }
    // The methods here declare the transaction after their lock_guard, so on an early return this
    // rollback runs while the mutex is still held and no other thread's statements can fall into
    // it.
    ~Transaction()
    {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Open() const { return m_open; }
    bool Commit()
    {
        // When COMMIT fails m_open stays true, so the destructor still rolls back.
        if (!m_open || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        m_open = false;
        return true;
    }

private:
    sqlite3* m_db;
    bool m_open;
};
} // namespace

// Contents to remove once the rows that named them are gone for good.
struct C_KVStandinTree::s_Files {
    std::vector<std::string> paths;
    void Remove()
    {
        // The result is ignored because a path may have no file: Erase lists one for folders too,
        // and seeded entries have no content.
        for (const std::string& path : paths)
            std::remove(path.c_str());
    }
};

C_KVStandinTree::C_KVStandinTree(C_KVStandinStore& store)
    : m_store(store)
{
}

// For statements without bindings or rows. Takes no lock, so the caller holds the mutex.
bool C_KVStandinTree::Exec(const char* sql)
{
    return sqlite3_exec(m_store.Database(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Can run on each start: tables that exist are left as they are, which also means that a column
// added to this text does not reach an existing database. AUTOINCREMENT keeps the number of a
// deleted row from being given out again, which matters because contents on disk are named by
// these numbers.
bool C_KVStandinTree::Open(std::string& error)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    // "made" marks a folder made by name, not only on the way of an upload into it; "trashed" is 0
    // for a live entry, else the identifier of the entry whose trashing took it.
    const bool made = Exec(
        "CREATE TABLE IF NOT EXISTS tree_entries(id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " account_id INTEGER NOT NULL, backup_set TEXT NOT NULL, init INTEGER NOT NULL, path TEXT NOT NULL,"
        " name TEXT NOT NULL, folder INTEGER NOT NULL, made INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL"
        " DEFAULT 0, rights TEXT NOT NULL DEFAULT 'RWDelRen', modified TEXT NOT NULL DEFAULT '', deposited TEXT NOT"
        " NULL DEFAULT '', meta TEXT NOT NULL DEFAULT '', sha1 TEXT NOT NULL DEFAULT '', crypto TEXT NOT NULL"
        " DEFAULT '', trashed INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS tree_places ON tree_entries(account_id, backup_set, init, path, name);"
        "CREATE TABLE IF NOT EXISTS tree_versions(id INTEGER PRIMARY KEY AUTOINCREMENT, entry_id INTEGER NOT NULL,"
        " version_id INTEGER NOT NULL, size INTEGER NOT NULL, modified TEXT NOT NULL DEFAULT '', deposited TEXT NOT"
        " NULL DEFAULT '', meta TEXT NOT NULL DEFAULT '', sha1 TEXT NOT NULL DEFAULT '', crypto TEXT NOT NULL"
        " DEFAULT '', content INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS tree_versions_of ON tree_versions(entry_id);");
    // The message belongs to the connection's latest call, so it is read before the lock is
    // released.
    if (!made)
        error = std::string("cannot create the tree's tables: ") + sqlite3_errmsg(m_store.Database());
    return made;
}

// Brings a folder path into the one form the rows hold: a slash at both ends and no empty parts.
// "//a//b" becomes "/a/b/" and "/" stays "/". A path that does not begin with a slash, or has a
// "." or ".." part, is refused and canonical is left untouched. Lookups compare paths as plain
// text, so a path not passed through here may miss its entry.
bool C_KVStandinTree::FolderPath(const std::string& path, std::string& canonical)
{
    if (path.empty() || path.front() != '/')
        return false;
    std::string out = "/";
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "." || name == "..")
            return false;
        if (!name.empty())
            out += name + "/";
        start = end + 1;
    }
    canonical = out;
    return true;
}

// A name is exactly one part of a path. A slash in it would make the entry look as if it lay in
// another folder, since places are told by path text alone.
bool C_KVStandinTree::ValidName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

namespace {

// What the upload received reaches the disk before it takes its place, and its place before the
// commit: an upload answered as stored survives a power cut whole.
bool SyncPath(const std::string& path, bool folder)
{
    // fsync works on a descriptor opened for reading, so the same call serves files and folders.
    // Syncing the folder is what makes a rename inside it last.
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

std::string C_KVStandinTree::ContentPath(int64_t fileId) const
{
    return m_store.DataDir() + "/files/" + std::to_string(fileId);
}

// The "v" keeps the two numberings apart: entry 12 has its content in files/12 and version row 12
// in files/v12. The number is that of the version's row, not the version_id shown to clients.
std::string C_KVStandinTree::VersionPath(int64_t content) const
{
    return m_store.DataDir() + "/files/v" + std::to_string(content);
}

// Finds a live entry of one kind; path has to be canonical. Nothing in the table forbids two rows
// of the same place and name, so the lowest id wins and the answer stays the same from call to
// call. The entry is left as it was when nothing is found, which Store relies on.
bool C_KVStandinTree::FindLocked(
    const s_Scope& scope, const std::string& path, const std::string& name, bool folder, s_Entry& entry)
{
    Statement find(m_store.Database(),
        Select(kInScope + "AND path = ? AND name = ? AND folder = ? AND trashed = 0 ORDER BY id LIMIT 1").c_str());
    BindScope(find, scope).Bind(4, path).Bind(5, name).Bind(6, static_cast<int64_t>(folder));
    if (!find.Row())
        return false;
    entry = Read(find);
    return true;
}

// The account is part of the condition, so an identifier that belongs to another account counts as
// not found. "trashed" chooses between live entries and those in the trash; an entry is never
// found in the wrong state.
bool C_KVStandinTree::ByIdLocked(int64_t account, int64_t id, bool trashed, s_Entry& entry)
{
    Statement find(m_store.Database(),
        Select(std::string("account_id = ? AND id = ? AND ") + (trashed ? "trashed != 0" : "trashed = 0")).c_str());
    find.Bind(1, account).Bind(2, id);
    if (!find.Row())
        return false;
    entry = Read(find);
    return true;
}

// FindLocked looks for one kind at a time, so both are asked: a file "x" stops a folder "x" in the
// same place and the other way round. Entries in the trash do not hold their name.
bool C_KVStandinTree::NameTaken(const s_Scope& scope, const std::string& path, const std::string& name)
{
    s_Entry other;
    return FindLocked(scope, path, name, false, other) || FindLocked(scope, path, name, true, other);
}

// Returns the new row's id, or 0 on failure; SQLite numbers these rows from 1, so 0 cannot be a
// real one. The id and version totals in the given entry are not written, and the new row is live
// because trashed defaults to 0.
int64_t C_KVStandinTree::Insert(const s_Entry& entry, bool made)
{
    sqlite3* db = m_store.Database();
    Statement insert(db,
        "INSERT INTO tree_entries(account_id, backup_set, init, path, name, folder, made, size, rights, modified,"
        " deposited, meta, sha1, crypto) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    BindScope(insert, entry.scope)
        .Bind(4, entry.path)
        .Bind(5, entry.name)
        .Bind(6, static_cast<int64_t>(entry.folder))
        .Bind(7, static_cast<int64_t>(made))
        .Bind(8, entry.size)
        .Bind(9, entry.rights)
        .Bind(10, entry.modified)
        .Bind(11, entry.deposited)
        .Bind(12, entry.meta)
        .Bind(13, entry.sha1)
        .Bind(14, entry.crypto);
    // The last row id is kept per connection, so it is the right one only while the mutex keeps
    // other inserts away.
    return insert.Done() ? sqlite3_last_insert_rowid(db) : 0;
}

// Walks down the path and adds each folder that has no live row, as not made by name. For "/a/b/"
// it looks for "a" in "/", then "b" in "/a/"; for "/" it does nothing. A folder in the trash does
// not count, so a fresh one is made beside it. The path has to be canonical, and the caller's
// transaction undoes the folders already added when a later one fails.
bool C_KVStandinTree::MakeParents(const s_Scope& scope, const std::string& path, const std::string& modified)
{
    std::string parent = "/";
    for (size_t start = 1; start < path.size();) {
        const size_t end = path.find('/', start);
        // Without a closing slash the last part has no end, and the path is refused.
        if (end == std::string::npos)
            return false;
        s_Entry folder;
        folder.scope = scope;
        folder.folder = true;
        folder.path = parent;
        folder.name = path.substr(start, end - start);
        folder.modified = modified;
        s_Entry existing;
        if (!FindLocked(scope, folder.path, folder.name, true, existing) && Insert(folder, false) == 0)
            return false;
        parent += folder.name + "/";
        start = end + 1;
    }
    return true;
}

// Lists the live entries at any depth below a folder, but not the folder itself, whose path is
// that of its parent. The closing slash in folderPath is needed: "/a" would also take in what lies
// under "/ab/". The comparison uses substr and not LIKE, so "%" and "_" in names are ordinary
// characters.
std::vector<C_KVStandinTree::s_Entry> C_KVStandinTree::Under(const s_Scope& scope, const std::string& folderPath)
{
    Statement under(m_store.Database(), Select(kInScope + "AND trashed = 0 AND" + kUnder + "ORDER BY id").c_str());
    BindScope(under, scope).Bind(4, folderPath).Bind(5, folderPath);
    std::vector<s_Entry> entries;
    while (under.Row())
        entries.push_back(Read(under));
    return entries;
}

// Deletes the rows of an entry and its versions, but only notes their contents in files. The
// caller calls Remove after its commit; removing earlier would leave rows without contents if the
// transaction were rolled back.
bool C_KVStandinTree::Erase(int64_t id, s_Files& files)
{
    sqlite3* db = m_store.Database();
    {
        // Read before the deletes, because the content numbers exist only in these rows. A content
        // of 0 means that the version has no file.
        Statement kept(db, "SELECT content FROM tree_versions WHERE entry_id = ? AND content != 0");
        kept.Bind(1, id);
        while (kept.Row())
            files.paths.push_back(VersionPath(kept.Int(0)));
    }
    files.paths.push_back(ContentPath(id));
    Statement versions(db, "DELETE FROM tree_versions WHERE entry_id = ?");
    versions.Bind(1, id);
    Statement erase(db, "DELETE FROM tree_entries WHERE id = ?");
    erase.Bind(1, id);
    return versions.Done() && erase.Done();
}

// Records an entry as described by the caller, without touching any content on disk. An entry
// already in that place keeps its id, and with it its content and versions. The place, and after
// that the id, are written back into entry.
bool C_KVStandinTree::Put(const s_Scope& scope, s_Entry& entry)
{
    std::string path;
    if (!ValidName(entry.name) || !FolderPath(entry.path, path))
        return false;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Transaction transaction(m_store.Database());
    if (!transaction.Open() || !MakeParents(scope, path, entry.modified))
        return false;
    entry.scope = scope;
    entry.path = path;
    s_Entry existing;
    if (FindLocked(scope, path, entry.name, entry.folder, existing)) {
        Statement update(m_store.Database(),
            "UPDATE tree_entries SET made = 1, size = ?, rights = ?, modified = ?, deposited = ?, meta = ?, sha1 = ?,"
            " crypto = ? WHERE id = ?");
        update.Bind(1, entry.size)
            .Bind(2, entry.rights)
            .Bind(3, entry.modified)
            .Bind(4, entry.deposited)
            .Bind(5, entry.meta)
            .Bind(6, entry.sha1)
            .Bind(7, entry.crypto)
            .Bind(8, existing.id);
        if (!update.Done())
            return false;
        entry.id = existing.id;
    } else {
        entry.id = Insert(entry, true);
    }
    return entry.id != 0 && transaction.Commit();
}

// Writes the new name as given, with no ValidName or NameTaken check, and changes this one row
// only. Rename is the way with checks.
bool C_KVStandinTree::SetRawName(
    const s_Scope& scope, const std::string& path, const std::string& name, bool folder, const std::string& raw)
{
    std::string canonical;
    if (!FolderPath(path, canonical))
        return false;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    s_Entry entry;
    if (!FindLocked(scope, canonical, name, folder, entry))
        return false;
    Statement update(m_store.Database(), "UPDATE tree_entries SET name = ? WHERE id = ?");
    update.Bind(1, raw).Bind(2, entry.id);
    return update.Done();
}

// Adds a version that is a record only: content keeps its default 0, so there is a size but no
// file. Here the version_id comes from the caller, while Store uses the row's own number.
bool C_KVStandinTree::AddVersion(
    const s_Scope& scope, const std::string& path, const std::string& name, const s_Version& version)
{
    std::string folder;
    if (!FolderPath(path, folder))
        return false;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    s_Entry file;
    if (!FindLocked(scope, folder, name, false, file))
        return false;
    Statement insert(m_store.Database(),
        "INSERT INTO tree_versions(entry_id, version_id, size, modified, deposited) VALUES(?, ?, ?, ?, ?)");
    insert.Bind(1, file.id)
        .Bind(2, version.id)
        .Bind(3, version.size)
        .Bind(4, version.modified)
        .Bind(5, version.deposited);
    return insert.Done();
}

// Takes an uploaded file into the tree, replacing a live file of that name only when overwrite is
// set. The file is renamed into place and not copied, so after kDone it is gone from uploadedFile,
// and it has to lie on the same file system as the data folder. "stored" is set on success only.
int C_KVStandinTree::Store(const s_Scope& scope, const std::string& path, const std::string& name,
    const std::string& uploadedFile, const s_Upload& upload, s_Entry& stored)
{
    std::string folder;
    if (!ValidName(name) || path.empty() || path.back() != '/' || !FolderPath(path, folder))
        return kBadRequest;
    // Opened at the end, so that tellg gives the size.
    std::ifstream content(uploadedFile, std::ios::binary | std::ios::ate);
    if (!content)
        return kBadRequest;
    const int64_t size = static_cast<int64_t>(content.tellg());
    content.close();

    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    Transaction transaction(db);
    if (!transaction.Open())
        return kBadRequest;
    s_Entry entry;
    // When a file is found, entry arrives with its id and rights, which the assignments below
    // leave alone; for a new file the defaults remain.
    const bool replacing = FindLocked(scope, folder, name, false, entry);
    if (replacing && !upload.overwrite)
        return kExists;
    entry.scope = scope;
    entry.path = folder;
    entry.name = name;
    entry.size = size;
    entry.modified = upload.modified;
    entry.deposited = StandinNow();
    entry.meta = upload.meta;
    entry.sha1 = upload.sha1;
    entry.crypto = upload.crypto;
    int64_t kept = 0;
    if (replacing) {
        if (upload.versioning) {
            // Copies the old values from the row, since entry already holds the new ones. The
            // version row has to come first because its number names the file: if entry 5 is
            // replaced and the version gets row 3, files/5 becomes files/v3 and the upload then
            // becomes files/5. The version_id 0 is a filler until that number is known.
            Statement keep(db,
                "INSERT INTO tree_versions(entry_id, version_id, size, modified, deposited, meta, sha1, crypto)"
                " SELECT id, 0, size, modified, deposited, meta, sha1, crypto FROM tree_entries WHERE id = ?");
            keep.Bind(1, entry.id);
            if (!keep.Done())
                return kBadRequest;
            kept = sqlite3_last_insert_rowid(db);
            // A file known without content (seeded) leaves a version without content.
            const bool moved = std::rename(ContentPath(entry.id).c_str(), VersionPath(kept).c_str()) == 0;
            if (!moved && errno != ENOENT)
                return kBadRequest;
            Statement number(db, "UPDATE tree_versions SET version_id = id, content = ? WHERE id = ?");
            number.Bind(1, moved ? kept : 0).Bind(2, kept);
            if (!number.Done()) {
                // The rollback takes back the version row but not the rename, so the content is
                // moved back here.
                if (moved)
                    std::rename(VersionPath(kept).c_str(), ContentPath(entry.id).c_str());
                return kBadRequest;
            }
            // From here on, a kept other than 0 means that a content was moved aside.
            if (!moved)
                kept = 0;
        }
        // Leaves rights and made as they were: new content does not change who may do what or how
        // the entry came about.
        Statement update(db,
            "UPDATE tree_entries SET size = ?, modified = ?, deposited = ?, meta = ?, sha1 = ?, crypto = ? WHERE id = "
            "?");
        update.Bind(1, entry.size)
            .Bind(2, entry.modified)
            .Bind(3, entry.deposited)
            .Bind(4, entry.meta)
            .Bind(5, entry.sha1)
            .Bind(6, entry.crypto)
            .Bind(7, entry.id);
        if (!update.Done())
            entry.id = 0;
    } else if (MakeParents(scope, folder, upload.modified)) {
        entry.id = Insert(entry, false);
    }
    // Record and content change together: the rename is the last step before the commit, and a kept
    // version goes back into place when anything fails.
    const bool done = entry.id != 0 && SyncPath(uploadedFile, false)
        && std::rename(uploadedFile.c_str(), ContentPath(entry.id).c_str()) == 0;
    // "done" records that the upload has taken its place. The folder is synced before the commit,
    // so the database does not name a content whose rename could still be lost.
    if (!done || !SyncPath(m_store.DataDir() + "/files", true) || !transaction.Commit()) {
        // If the upload is already in place, it has to leave before the kept content returns to
        // the same path. The other way round, the old content would overwrite the new one and then
        // be moved off to the upload's path.
        if (done)
            std::rename(ContentPath(entry.id).c_str(), uploadedFile.c_str());
        if (kept != 0)
            std::rename(VersionPath(kept).c_str(), ContentPath(entry.id).c_str());
        return kBadRequest;
    }
    // Counted again because entry was read before this upload added its version.
    Statement totals(db, "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM tree_versions WHERE entry_id = ?");
    totals.Bind(1, entry.id);
    if (totals.Row()) {
        entry.versions = totals.Int(0);
        entry.versionsSize = totals.Int(1);
    }
    stored = entry;
    return kDone;
}

// The path goes through FolderPath, so "/a" and "/a/" find the same things. Only live entries are
// found.
bool C_KVStandinTree::Find(
    const s_Scope& scope, const std::string& path, const std::string& name, bool folder, s_Entry& entry)
{
    std::string canonical;
    if (!FolderPath(path, canonical))
        return false;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    return FindLocked(scope, canonical, name, folder, entry);
}

bool C_KVStandinTree::ById(int64_t account, int64_t id, s_Entry& entry)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    return ByIdLocked(account, id, false, entry);
}

// Direct children only, oldest row first. folderPath is compared as given and so has to be
// canonical: "/a" finds nothing where "/a/" does.
std::vector<C_KVStandinTree::s_Entry> C_KVStandinTree::Children(const s_Scope& scope, const std::string& folderPath)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement children(m_store.Database(), Select(kInScope + "AND path = ? AND trashed = 0 ORDER BY id").c_str());
    BindScope(children, scope).Bind(4, folderPath);
    std::vector<s_Entry> entries;
    while (children.Row())
        entries.push_back(Read(children));
    return entries;
}

// Oldest first. The columns are selected in the order in which s_Version is filled. The account
// plays no part in the query; ById and Find are where an entry is tied to its account.
std::vector<C_KVStandinTree::s_Version> C_KVStandinTree::Versions(int64_t fileId)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement select(m_store.Database(),
        "SELECT version_id, size, modified, deposited, content FROM tree_versions WHERE entry_id = ? ORDER BY id");
    select.Bind(1, fileId);
    std::vector<s_Version> versions;
    while (select.Row())
        versions.push_back({ select.Int(0), select.Int(1), select.Text(2), select.Text(3), select.Int(4) });
    return versions;
}

// Takes no lock itself, because Versions does and the mutex cannot be taken twice by one thread.
// The id compared is version_id; should two rows share it, the older one is returned. version is
// unchanged when there is no match.
bool C_KVStandinTree::FindVersion(int64_t fileId, int64_t versionId, s_Version& version)
{
    for (const s_Version& kept : Versions(fileId))
        if (kept.id == versionId) {
            version = kept;
            return true;
        }
    return false;
}

// Adds up the recorded sizes of live files at any depth. Versions and the trash are left out, and
// folderPath needs its closing slash as in Under.
int64_t C_KVStandinTree::SizeUnder(const s_Scope& scope, const std::string& folderPath)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement sum(m_store.Database(),
        ("SELECT COALESCE(SUM(size), 0) FROM tree_entries WHERE" + kInScope + "AND folder = 0 AND trashed = 0 AND"
            + kUnder)
            .c_str());
    BindScope(sum, scope).Bind(4, folderPath).Bind(5, folderPath);
    return sum.Row() ? sum.Int(0) : 0;
}

// An empty set means all sets of the account; the number of files is not needed here.
int64_t C_KVStandinTree::AccountBytes(int64_t account)
{
    int64_t files = 0;
    int64_t bytes = 0;
    Measure(account, std::string(), files, bytes);
    return bytes;
}

// Counts live files and their recorded sizes over every init, without versions or trash. An empty
// backupSet makes the first half of the last condition true for each row; the set is bound twice
// because every bare "?" is a place of its own.
void C_KVStandinTree::Measure(int64_t account, const std::string& backupSet, int64_t& files, int64_t& bytes)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement select(m_store.Database(),
        "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM tree_entries WHERE account_id = ? AND folder = 0 AND trashed = 0"
        " AND (? = '' OR backup_set = ?)");
    select.Bind(1, account).Bind(2, backupSet).Bind(3, backupSet);
    files = 0;
    bytes = 0;
    if (select.Row()) {
        files = select.Int(0);
        bytes = select.Int(1);
    }
}

// Makes a folder by name, and the folders above it where needed. A file of that name, or a folder
// already made by name, gives kExists.
int C_KVStandinTree::MakeFolder(const s_Scope& scope, const std::string& path, const std::string& name, int64_t& id)
{
    std::string folder;
    if (!ValidName(name) || !FolderPath(path, folder))
        return kBadRequest;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    Transaction transaction(db);
    if (!transaction.Open())
        return kBadRequest;
    s_Entry existing;
    if (FindLocked(scope, folder, name, false, existing))
        return kExists;
    if (FindLocked(scope, folder, name, true, existing)) {
        // A folder that an upload made on its way is still the client's to make by name once.
        Statement take(db, "UPDATE tree_entries SET made = 1 WHERE id = ? AND made = 0");
        // The condition made = 0 lets this succeed once. After an upload into "/a/", the first
        // MakeFolder of "a" changes one row and returns the existing id; the second changes none
        // and returns kExists.
        take.Bind(1, existing.id);
        if (!take.Done() || sqlite3_changes(db) != 1)
            return kExists;
        id = existing.id;
        return transaction.Commit() ? kDone : kBadRequest;
    }
    s_Entry made;
    made.scope = scope;
    made.folder = true;
    made.path = folder;
    made.name = name;
    made.modified = StandinNow();
    if (!MakeParents(scope, folder, made.modified))
        return kBadRequest;
    id = Insert(made, true);
    return id != 0 && transaction.Commit() ? kDone : kBadRequest;
}

// Changes rows only: contents are named by id, so nothing moves on disk. "folder" has to match the
// kind of the entry. The entry's own current name counts as taken, so renaming to the same name
// gives kExists.
int C_KVStandinTree::Rename(int64_t account, int64_t id, bool folder, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    s_Entry entry;
    if (!ByIdLocked(account, id, false, entry) || entry.folder != folder)
        return kNoSuchItem;
    if (!ValidName(name))
        return kBadRequest;
    if (NameTaken(entry.scope, entry.path, name))
        return kExists;
    Transaction transaction(db);
    Statement rename(db, "UPDATE tree_entries SET name = ? WHERE id = ?");
    rename.Bind(1, name).Bind(2, id);
    if (!transaction.Open() || !rename.Done())
        return kBadRequest;
    if (folder) {
        const std::string from = entry.FullName();
        const std::string to = entry.path + name + "/";
        // Replaces the front of each path inside. Renaming "/a/" to "b" gives from "/a/" and to
        // "/b/", so "/a/x/" keeps "x/" from its fourth character on and becomes "/b/x/". Entries
        // in the trash keep their old path, and Restore makes the folders of that path again if
        // needed.
        Statement inside(db,
            ("UPDATE tree_entries SET path = ? || substr(path, length(?) + 1) WHERE" + kInScope + "AND trashed = 0 AND"
                + kUnder)
                .c_str());
        inside.Bind(1, to).Bind(2, from);
        BindScope(inside, entry.scope, 3).Bind(6, from).Bind(7, from);
        if (!inside.Done())
            return kBadRequest;
    }
    return transaction.Commit() ? kDone : kBadRequest;
}

// The copy keeps rights, dates of change, meta and digest, gets a new deposit time, and has no
// versions. "made" is set as soon as the row exists, even when copying the content then fails, so
// that the caller knows which file to clean up.
bool C_KVStandinTree::CopyFile(const s_Entry& source, const s_Scope& target, const std::string& path, int64_t& made)
{
    s_Entry copy = source;
    copy.scope = target;
    copy.path = path;
    copy.deposited = StandinNow();
    made = Insert(copy, false);
    return made != 0 && CopyContent(ContentPath(source.id), ContentPath(made));
}

// Moves or copies an entry into another folder, possibly of another set or init. For a move,
// target has to carry the entry's own account, because the updates write the set and init but not
// the account. newId is the old id after a move and a new one after a copy.
int C_KVStandinTree::Move(int64_t account, int64_t id, bool folder, const s_Scope& target,
    const std::string& folderPath, bool copy, int64_t& newId)
{
    std::string destination;
    if (!FolderPath(folderPath, destination))
        return kBadRequest;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    s_Entry entry;
    if (!ByIdLocked(account, id, false, entry) || entry.folder != folder)
        return kNoSuchItem;
    const std::string from = entry.FullName();
    // Paths compare only within one tree. There, a destination that begins with the folder's own
    // path lies inside it: "/a/b/" is refused for "/a/", while "/ab/" is not, thanks to the
    // closing slash.
    const bool sameTree = entry.scope.backupSet == target.backupSet && entry.scope.init == target.init;
    // A folder never goes into itself.
    if (folder && sameTree && destination.compare(0, from.size(), from) == 0)
        return kBadRequest;
    // This also refuses a move or copy into the folder the entry is already in, since it finds the
    // entry itself.
    if (NameTaken(target, destination, entry.name))
        return kExists;
    Transaction transaction(db);
    if (!transaction.Open() || !MakeParents(target, destination, entry.modified))
        return kBadRequest;
    const std::string to = destination + entry.name + (folder ? "/" : "");
    if (!copy) {
        Statement row(db, "UPDATE tree_entries SET path = ?, backup_set = ?, init = ? WHERE id = ?");
        row.Bind(1, destination).Bind(2, target.backupSet).Bind(3, static_cast<int64_t>(target.init)).Bind(4, id);
        if (!row.Done())
            return kBadRequest;
        if (folder) {
            Statement inside(db,
                ("UPDATE tree_entries SET path = ? || substr(path, length(?) + 1), backup_set = ?, init = ? WHERE"
                    + kInScope + "AND trashed = 0 AND" + kUnder)
                    .c_str());
            // Moving "/a/" into "/z/" gives to "/z/a/", so "/a/x/" becomes "/z/a/x/". The
            // condition still sees the old path, set and init of each row, as SQL evaluates it
            // before assigning; that is why the scope bound next is the old one.
            inside.Bind(1, to).Bind(2, from).Bind(3, target.backupSet).Bind(4, static_cast<int64_t>(target.init));
            BindScope(inside, entry.scope, 5).Bind(8, from).Bind(9, from);
            if (!inside.Done())
                return kBadRequest;
        }
        newId = id;
        return transaction.Commit() ? kDone : kBadRequest;
    }

    // The contents copied so far. A rollback removes their rows but not these files, so each
    // failure from here on goes through fail.
    std::vector<std::string> written;
    auto fail = [&] {
        for (const std::string& path : written)
            std::remove(path.c_str());
        return kBadRequest;
    };
    int64_t made = 0;
    if (!folder) {
        const bool copied = CopyFile(entry, target, destination, made);
        // Noted before the result is looked at, because a failed copy can leave part of a file
        // behind.
        if (made != 0)
            written.push_back(ContentPath(made));
        if (!copied)
            return fail();
    } else {
        // Saved before entry is turned into the record of the copy: the listing below has to read
        // the tree the folder came from.
        const s_Scope source = entry.scope;
        entry.scope = target;
        entry.path = destination;
        made = Insert(entry, true);
        if (made == 0)
            return fail();
        // In the order they were made in: a folder before what it holds.
        for (const s_Entry& inside : Under(source, from)) {
            // Cuts off the old front and sets the new one: with from "/a/" and to "/z/a/", "/a/x/"
            // becomes "/z/a/x/".
            const std::string path = to + inside.path.substr(from.size());
            // Needed because ids follow creation, not depth: a file moved into a folder made later
            // has the lower id and is reached first. Its folder is then made here, and the check
            // below finds that row and adds no second one.
            if (!MakeParents(target, path, inside.modified))
                return fail();
            s_Entry existing;
            if (inside.folder) {
                s_Entry copied = inside;
                copied.scope = target;
                copied.path = path;
                if (!FindLocked(target, path, inside.name, true, existing) && Insert(copied, true) == 0)
                    return fail();
                continue;
            }
            int64_t copied = 0;
            const bool ok = CopyFile(inside, target, path, copied);
            if (copied != 0)
                written.push_back(ContentPath(copied));
            if (!ok)
                return fail();
        }
    }
    newId = made;
    // A commit that fails also has to remove the copied contents, hence fail and not a plain
    // return.
    return transaction.Commit() ? kDone : fail();
}

// Puts an entry, and for a folder all that is live inside it, into the trash or erases it for
// good. What was in the trash before is not in the list and keeps its own mark.
int C_KVStandinTree::Delete(int64_t account, int64_t id, bool folder, bool toTrash)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    s_Entry entry;
    if (!ByIdLocked(account, id, false, entry) || entry.folder != folder)
        return kNoSuchItem;
    std::vector<int64_t> ids { id };
    if (folder)
        for (const s_Entry& inside : Under(entry.scope, entry.FullName()))
            ids.push_back(inside.id);
    Transaction transaction(db);
    if (!transaction.Open())
        return kBadRequest;
    s_Files files;
    for (int64_t each : ids) {
        if (toTrash) {
            // Each row gets the id of the entry that was deleted, not its own: deleting folder 7
            // with file 12 inside marks both with 7. Restore uses this to bring back together what
            // went together.
            Statement trash(db, "UPDATE tree_entries SET trashed = ? WHERE id = ?");
            trash.Bind(1, id).Bind(2, each);
            if (!trash.Done())
                return kBadRequest;
        } else if (!Erase(each, files)) {
            return kBadRequest;
        }
    }
    if (!transaction.Commit())
        return kBadRequest;
    files.Remove();
    return kDone;
}

// Brings an entry back from the trash to the path it had. It fails with kExists when a live entry
// has taken its name since; the entry itself does not count, being in the trash.
int C_KVStandinTree::Restore(int64_t account, int64_t id)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    s_Entry entry;
    if (!ByIdLocked(account, id, true, entry))
        return kNoSuchItem;
    if (NameTaken(entry.scope, entry.path, entry.name))
        return kExists;
    Transaction transaction(db);
    // What went into the trash with the entry comes back with it: for a folder, what it held when
    // it went (also when it went inside a folder trashed whole).
    int64_t trashedWith = 0;
    {
        Statement mark(db, "SELECT trashed FROM tree_entries WHERE id = ?");
        mark.Bind(1, id);
        if (mark.Row())
            trashedWith = mark.Int(0);
    }
    // Needed for a folder trashed as part of a bigger one. Say folder 7 "/a/" was trashed holding
    // folder 9 "/a/b/" with file 12: all are marked 7, so restoring 9 finds nothing marked 9, and
    // this part takes the rows marked 7 under "/a/b/".
    const std::string held = entry.folder ? " OR (" + kInScope + "AND trashed = ?5 AND" + kUnder + ")" : std::string();
    // A bare "?" gets the number after the highest used so far. After ?1 the scope takes 2 to 4,
    // then comes ?5, and kUnder takes 6 and 7. The bindings below depend on this order of the
    // text.
    Statement back(db, ("UPDATE tree_entries SET trashed = 0 WHERE id = ?1 OR trashed = ?1" + held).c_str());
    back.Bind(1, id);
    if (entry.folder)
        BindScope(back, entry.scope, 2).Bind(5, trashedWith).Bind(6, entry.FullName()).Bind(7, entry.FullName());
    // The folders above may be in the trash or gone, so live ones are made where they are missing;
    // otherwise the entry would come back to a place no listing leads to.
    if (!transaction.Open() || !back.Done() || !MakeParents(entry.scope, entry.path, entry.modified))
        return kBadRequest;
    return transaction.Commit() ? kDone : kBadRequest;
}

// Erases everything the account has in the trash, over all sets and inits. "files" counts files
// only, not folders; an empty trash gives kDone and 0.
int C_KVStandinTree::EmptyTrash(int64_t account, int64_t& files)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    // The list is complete before the first delete, so no rows are removed from under a running
    // SELECT.
    std::vector<std::pair<int64_t, bool>> trashed;
    {
        Statement select(db, "SELECT id, folder FROM tree_entries WHERE account_id = ? AND trashed != 0");
        select.Bind(1, account);
        while (select.Row())
            trashed.emplace_back(select.Int(0), select.Int(1) != 0);
    }
    Transaction transaction(db);
    if (!transaction.Open())
        return kBadRequest;
    s_Files contents;
    files = 0;
    for (const auto& each : trashed) {
        if (!Erase(each.first, contents))
            return kBadRequest;
        if (!each.second)
            ++files;
    }
    if (!transaction.Commit())
        return kBadRequest;
    contents.Remove();
    return kDone;
}

// Drops all versions of a live file and leaves its current content alone. A file without versions
// gives kDone too.
int C_KVStandinTree::RemoveVersions(int64_t account, int64_t fileId)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    s_Entry entry;
    if (!ByIdLocked(account, fileId, false, entry) || entry.folder)
        return kNoSuchItem;
    s_Files files;
    {
        Statement kept(db, "SELECT content FROM tree_versions WHERE entry_id = ? AND content != 0");
        kept.Bind(1, fileId);
        while (kept.Row())
            files.paths.push_back(VersionPath(kept.Int(0)));
    }
    // A single statement takes effect whole or not at all, so no transaction is needed. The
    // contents go only after it has succeeded.
    Statement erase(db, "DELETE FROM tree_versions WHERE entry_id = ?");
    erase.Bind(1, fileId);
    if (!erase.Done())
        return kBadRequest;
    files.Remove();
    return kDone;
}
