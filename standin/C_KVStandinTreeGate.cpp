#include "standin/C_KVStandinTreeGate.h"

#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinStatement.h"
#include "standin/C_KVStandinStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

namespace {
// Service codes of the answers.
constexpr int kBadRequest = 3;
constexpr int kExists = 30;
constexpr int kNoSuchItem = 31;
// Folder identifiers start far above the items' so that an identifier names one thing.
constexpr int64_t kFirstFolderID = 1000000;

using Statement = C_KVStandinStatement;


bool ToID(const std::string& text, int64_t& id)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = std::stoll(text);
    return true;
}

std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        out.push_back(part);
    if (text.back() == separator)
        out.push_back(std::string());
    return out;
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// "/a/b/" -> "/a/" and "b"; false for the root.
bool SplitFolderName(const std::string& fullName, std::string& path, std::string& name)
{
    if (fullName.size() < 2 || fullName.back() != '/')
        return false;
    const auto slash = fullName.rfind('/', fullName.size() - 2);
    if (slash == std::string::npos)
        return false;
    path = fullName.substr(0, slash + 1);
    name = fullName.substr(slash + 1, fullName.size() - slash - 2);
    return !name.empty();
}

bool CopyContent(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return false;
    out << in.rdbuf();
    return static_cast<bool>(out.flush());
}

std::string RandomHex(size_t bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned value = device() & 0xFF;
        out += digits[value >> 4];
        out += digits[value & 15];
    }
    return out;
}

// The account's prefix patterns: "/a/" matches everything under it.
std::string Like(const std::string& prefix)
{
    std::string out;
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "%";
}
} // namespace

C_KVStandinTreeGate::C_KVStandinTreeGate(C_KVStandinStore& store, const std::string& dataDir)
    : m_store(store)
    , m_dataDir(dataDir)
{
}

C_KVStandinTreeGate::~C_KVStandinTreeGate()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool C_KVStandinTreeGate::Exec(const std::string& sql)
{
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool C_KVStandinTreeGate::Open()
{
    if (m_db)
        return true;
    if (sqlite3_open((m_dataDir + "/standin.sqlite").c_str(), &m_db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db, 10000);
    return Exec("CREATE TABLE IF NOT EXISTS tree_folders(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL,"
                " path TEXT NOT NULL, name TEXT NOT NULL, trashed INTEGER NOT NULL DEFAULT 0, created TEXT);"
                "CREATE TABLE IF NOT EXISTS tree_trash(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL,"
                " path TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, modified TEXT, deposited TEXT,"
                " meta TEXT, sha1 TEXT, crypto TEXT, backup_set TEXT);"
                "CREATE TABLE IF NOT EXISTS tree_links(hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL,"
                " ids TEXT, types TEXT, options TEXT, comment TEXT, text TEXT);");
}

int64_t C_KVStandinTreeGate::FindFile(const std::string& path, const std::string& name)
{
    Statement find(m_db, "SELECT id FROM items WHERE account_id = ? AND path = ? AND name = ?");
    find.Bind(1, m_account).Bind(2, path).Bind(3, name);
    return find.Row() ? find.Int(0) : 0;
}

int64_t C_KVStandinTreeGate::FindFolder(const std::string& path, const std::string& name)
{
    Statement find(m_db, "SELECT id FROM tree_folders WHERE account_id = ? AND path = ? AND name = ? AND trashed = 0");
    find.Bind(1, m_account).Bind(2, path).Bind(3, name);
    return find.Row() ? find.Int(0) : 0;
}

bool C_KVStandinTreeGate::FolderFullName(int64_t id, std::string& fullName)
{
    Statement find(m_db, "SELECT path, name FROM tree_folders WHERE account_id = ? AND id = ? AND trashed = 0");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return false;
    fullName = find.Text(0) + find.Text(1) + "/";
    return true;
}

std::string C_KVStandinTreeGate::FileLine(int64_t id)
{
    Statement row(m_db, "SELECT name, size, modified, deposited, meta, sha1, crypto FROM items WHERE id = ?");
    row.Bind(1, id);
    if (!row.Row())
        return std::string();
    const std::string meta = row.Text(4);
    return C_KVStandinProtocol::JoinFields({ "F", row.Text(0), std::to_string(row.Int(1)), "RWDelRen", row.Text(2),
               row.Text(3), std::to_string(id), "", "", meta.empty() ? " " : meta, row.Text(5),
               row.Text(6).empty() ? "NOT_CRYPTED" : row.Text(6), "0", "0" })
        + "\n";
}

std::string C_KVStandinTreeGate::FolderLine(int64_t id)
{
    Statement row(m_db, "SELECT name, created FROM tree_folders WHERE id = ?");
    row.Bind(1, id);
    if (!row.Row())
        return std::string();
    return C_KVStandinProtocol::JoinFields(
               { "D", row.Text(0), "0", "RWDelRen", row.Text(1), row.Text(1), std::to_string(id) })
        + "\n";
}

int64_t C_KVStandinTreeGate::MakeFolder(const std::string& path, const std::string& name, int& code)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        code = kBadRequest;
        return 0;
    }
    if (FindFolder(path, name) || FindFile(path, name)) {
        code = kExists;
        return 0;
    }
    Statement insert(m_db,
        "INSERT INTO tree_folders(id, account_id, path, name, created) VALUES("
        "(SELECT COALESCE(MAX(id), ?) + 1 FROM tree_folders), ?, ?, ?, ?)");
    insert.Bind(1, kFirstFolderID - 1).Bind(2, m_account).Bind(3, path).Bind(4, name).Bind(5, StandinNow());
    if (!insert.Done()) {
        code = kBadRequest;
        return 0;
    }
    code = 0;
    return sqlite3_last_insert_rowid(m_db);
}

int64_t C_KVStandinTreeGate::SizeUnder(const std::string& prefix)
{
    Statement sum(m_db, "SELECT COALESCE(SUM(size), 0) FROM items WHERE account_id = ? AND path LIKE ? ESCAPE '\\'");
    sum.Bind(1, m_account).Bind(2, Like(prefix));
    return sum.Row() ? sum.Int(0) : 0;
}

int C_KVStandinTreeGate::DeleteFile(int64_t id, bool toTrash)
{
    Statement find(m_db, "SELECT id FROM items WHERE account_id = ? AND id = ?");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return kNoSuchItem;
    if (toTrash) {
        Statement keep(m_db,
            "INSERT OR REPLACE INTO tree_trash SELECT id, account_id, path, name, size, modified,"
            " deposited, meta, sha1, crypto, backup_set FROM items WHERE id = ?");
        keep.Bind(1, id);
        if (!keep.Done())
            return kBadRequest;
    } else {
        std::remove(m_store.ContentPath(id).c_str());
    }
    Statement erase(m_db, "DELETE FROM items WHERE id = ?");
    erase.Bind(1, id);
    return erase.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::DeleteFolder(int64_t id, bool toTrash)
{
    std::string fullName;
    if (!FolderFullName(id, fullName))
        return kNoSuchItem;
    std::vector<int64_t> files;
    {
        Statement under(m_db, "SELECT id FROM items WHERE account_id = ? AND path LIKE ? ESCAPE '\\'");
        under.Bind(1, m_account).Bind(2, Like(fullName));
        while (under.Row())
            files.push_back(under.Int(0));
    }
    for (int64_t file : files)
        DeleteFile(file, toTrash);
    Statement folders(m_db,
        toTrash ? "UPDATE tree_folders SET trashed = 1 WHERE account_id = ? AND (id = ? OR path LIKE ? ESCAPE '\\')"
                : "DELETE FROM tree_folders WHERE account_id = ? AND (id = ? OR path LIKE ? ESCAPE '\\')");
    folders.Bind(1, m_account).Bind(2, id).Bind(3, Like(fullName));
    return folders.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::DeleteByName(const std::string& absoluteName)
{
    if (!absoluteName.empty() && absoluteName.back() == '/') {
        std::string path;
        std::string name;
        const int64_t folder = SplitFolderName(absoluteName, path, name) ? FindFolder(path, name) : 0;
        return folder ? DeleteFolder(folder, false) : kNoSuchItem;
    }
    const auto slash = absoluteName.rfind('/');
    if (slash == std::string::npos)
        return kNoSuchItem;
    const int64_t file = FindFile(absoluteName.substr(0, slash + 1), absoluteName.substr(slash + 1));
    return file ? DeleteFile(file, false) : kNoSuchItem;
}

int C_KVStandinTreeGate::RemoveVersions(int64_t id)
{
    Statement find(m_db, "SELECT id FROM items WHERE account_id = ? AND id = ?");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return kNoSuchItem;
    // The old versions are kept by the upload's part of the service, when it keeps any.
    Statement table(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'item_versions'");
    if (!table.Row())
        return 0;
    Statement erase(m_db, "DELETE FROM item_versions WHERE item_id = ? AND account_id = ?");
    erase.Bind(1, id).Bind(2, m_account);
    return erase.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::RestoreFile(int64_t id)
{
    Statement find(m_db, "SELECT path, name FROM tree_trash WHERE account_id = ? AND id = ?");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return kNoSuchItem;
    if (FindFile(find.Text(0), find.Text(1)))
        return kExists;
    Statement back(m_db,
        "INSERT INTO items(id, account_id, path, name, size, modified, deposited, meta, sha1,"
        " crypto, backup_set) SELECT * FROM tree_trash WHERE id = ?");
    back.Bind(1, id);
    if (!back.Done())
        return kBadRequest;
    Statement erase(m_db, "DELETE FROM tree_trash WHERE id = ?");
    erase.Bind(1, id);
    return erase.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::RenameFile(int64_t id, const std::string& name)
{
    Statement find(m_db, "SELECT path FROM items WHERE account_id = ? AND id = ?");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return kNoSuchItem;
    if (name.empty() || name.find('/') != std::string::npos)
        return kBadRequest;
    if (FindFile(find.Text(0), name) || FindFolder(find.Text(0), name))
        return kExists;
    Statement rename(m_db, "UPDATE items SET name = ? WHERE id = ?");
    rename.Bind(1, name).Bind(2, id);
    return rename.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::RenameFolder(int64_t id, const std::string& name)
{
    std::string fullName;
    if (!FolderFullName(id, fullName))
        return kNoSuchItem;
    std::string path;
    std::string old;
    SplitFolderName(fullName, path, old);
    if (name.empty() || name.find('/') != std::string::npos)
        return kBadRequest;
    if (FindFile(path, name) || FindFolder(path, name))
        return kExists;
    const std::string renamed = path + name + "/";
    Statement rename(m_db, "UPDATE tree_folders SET name = ? WHERE id = ?");
    rename.Bind(1, name).Bind(2, id);
    Statement folders(m_db,
        "UPDATE tree_folders SET path = ? || substr(path, ?) WHERE account_id = ? AND path LIKE ?"
        " ESCAPE '\\'");
    folders.Bind(1, renamed)
        .Bind(2, static_cast<int64_t>(fullName.size() + 1))
        .Bind(3, m_account)
        .Bind(4, Like(fullName));
    Statement files(m_db,
        "UPDATE items SET path = ? || substr(path, ?) WHERE account_id = ? AND path LIKE ?"
        " ESCAPE '\\'");
    files.Bind(1, renamed)
        .Bind(2, static_cast<int64_t>(fullName.size() + 1))
        .Bind(3, m_account)
        .Bind(4, Like(fullName));
    return rename.Done() && folders.Done() && files.Done() ? 0 : kBadRequest;
}

int C_KVStandinTreeGate::MoveFile(int64_t id, const std::string& destination, bool copy, int64_t* newID)
{
    Statement find(m_db, "SELECT name FROM items WHERE account_id = ? AND id = ?");
    find.Bind(1, m_account).Bind(2, id);
    if (!find.Row())
        return kNoSuchItem;
    const std::string name = find.Text(0);
    if (FindFile(destination, name) || FindFolder(destination, name))
        return kExists;
    if (!copy) {
        Statement move(m_db, "UPDATE items SET path = ? WHERE id = ?");
        move.Bind(1, destination).Bind(2, id);
        if (newID)
            *newID = id;
        return move.Done() ? 0 : kBadRequest;
    }
    Statement insert(m_db,
        "INSERT INTO items(account_id, path, name, size, modified, deposited, meta, sha1, crypto, backup_set)"
        " SELECT account_id, ?, name, size, modified, ?, meta, sha1, crypto, backup_set FROM items WHERE id = ?");
    insert.Bind(1, destination).Bind(2, StandinNow()).Bind(3, id);
    if (!insert.Done())
        return kBadRequest;
    const int64_t made = sqlite3_last_insert_rowid(m_db);
    if (!CopyContent(m_store.ContentPath(id), m_store.ContentPath(made))) {
        Statement undo(m_db, "DELETE FROM items WHERE id = ?");
        undo.Bind(1, made);
        undo.Done();
        return kBadRequest;
    }
    if (newID)
        *newID = made;
    return 0;
}

int C_KVStandinTreeGate::MoveFolder(int64_t id, const std::string& destination, bool copy, int64_t* newID)
{
    std::string fullName;
    if (!FolderFullName(id, fullName))
        return kNoSuchItem;
    std::string path;
    std::string name;
    SplitFolderName(fullName, path, name);
    // A folder never goes into itself.
    if (destination.compare(0, fullName.size(), fullName) == 0)
        return kBadRequest;
    if (!copy) {
        if (FindFile(destination, name) || FindFolder(destination, name))
            return kExists;
        const std::string moved = destination + name + "/";
        Statement row(m_db, "UPDATE tree_folders SET path = ? WHERE id = ?");
        row.Bind(1, destination).Bind(2, id);
        Statement folders(m_db,
            "UPDATE tree_folders SET path = ? || substr(path, ?) WHERE account_id = ? AND path"
            " LIKE ? ESCAPE '\\'");
        folders.Bind(1, moved)
            .Bind(2, static_cast<int64_t>(fullName.size() + 1))
            .Bind(3, m_account)
            .Bind(4, Like(fullName));
        Statement files(m_db,
            "UPDATE items SET path = ? || substr(path, ?) WHERE account_id = ? AND path LIKE ?"
            " ESCAPE '\\'");
        files.Bind(1, moved)
            .Bind(2, static_cast<int64_t>(fullName.size() + 1))
            .Bind(3, m_account)
            .Bind(4, Like(fullName));
        if (newID)
            *newID = id;
        return row.Done() && folders.Done() && files.Done() ? 0 : kBadRequest;
    }
    int code = 0;
    const int64_t made = MakeFolder(destination, name, code);
    if (code != 0)
        return code;
    const std::string copied = destination + name + "/";
    std::vector<std::pair<int64_t, std::string>> files;
    {
        Statement under(m_db, "SELECT id, path FROM items WHERE account_id = ? AND path LIKE ? ESCAPE '\\'");
        under.Bind(1, m_account).Bind(2, Like(fullName));
        while (under.Row())
            files.emplace_back(under.Int(0), under.Text(1));
    }
    for (const auto& file : files)
        MoveFile(file.first, copied + file.second.substr(fullName.size()), true, nullptr);
    if (newID)
        *newID = made;
    return 0;
}

std::string C_KVStandinTreeGate::AnswerDeletion(
    const std::string& command, int version, const C_KVStandinProtocol::s_Record& record, bool legacyReply)
{
    using P = C_KVStandinProtocol;
    std::vector<std::string> texts;
    std::vector<std::string> codes;
    std::vector<std::string> types;
    for (const auto& entry : record.entries) {
        if (entry.first == (command == "DELETE_PATH" ? "path" : "ids"))
            texts = entry.second;
        if (entry.first == "types")
            types = entry.second;
    }
    int first = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        int code = 0;
        int64_t id = 0;
        if (command == "DELETE_PATH") {
            code = DeleteByName(texts[i]);
        } else if (!ToID(texts[i], id)) {
            code = kNoSuchItem;
        } else if (command == "RMVFILE") {
            code = RemoveVersions(id);
        } else if (i < types.size() && types[i] == "D") {
            code = DeleteFolder(id, command == "TRASH");
        } else {
            code = DeleteFile(id, command == "TRASH");
        }
        if (code != 0 && first == 0)
            first = code;
        codes.push_back(std::to_string(code));
    }
    if (legacyReply || version <= 4)
        return first == 0 ? "1" : P::ErrorLine(first, "not all items done");
    return P::ReplyRecord("META", { { command == "DELETE_PATH" ? "path" : "ids", texts }, { "codes", codes } });
}

bool C_KVStandinTreeGate::Handles(const std::string& command)
{
    static const char* const kCommands[]
        = { "CREATE", "MKFOLDER", "RENAME", "COPY", "MOVE", "DELETE", "DELETE_PATH", "TRASH", "RMVFILE", "EMPTY_TRASH",
              "RESTORE_TRASH", "INFO", "LSFILE", "GETSIZE", "LINK_CREATE", "LINK_UPDATE", "THUMBNAIL" };
    for (const char* name : kCommands)
        if (command == name)
            return true;
    return false;
}

void C_KVStandinTreeGate::Answer(C_KVStandinCall& call)
{
    if (!Handles(call.command) || call.NeedsSession())
        return;
    std::string body;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Answer(
            call.legacy, call.version, call.command, call.record, call.account,
            [&call](const std::string& name) { return call.Field(name); }, body);
    }
    call.Reply(body);
}

bool C_KVStandinTreeGate::Answer(bool legacy, int version, const std::string& command,
    const C_KVStandinProtocol::s_Record& record, int64_t account, const Field& field, std::string& body)
{
    using P = C_KVStandinProtocol;
    auto param = [&](const std::string& name) {
        if (legacy)
            return field(name);
        for (const auto& entry : record.entries)
            if (entry.first == "parameters")
                return record.Named("parameters", name);
        return record.Value(name);
    };
    auto values = [&](const std::string& key) {
        for (const auto& entry : record.entries)
            if (entry.first == key)
                return entry.second;
        return std::vector<std::string>();
    };
    auto error = [&](int code, const std::string& text) {
        body = legacy ? P::ErrorLine(code, text) : P::ErrorRecord(code);
        return true;
    };
    auto done = [&](const P::Entries& entries) {
        body = P::ReplyRecord("META", entries);
        return true;
    };

    m_account = account;
    if (!Open())
        return error(kBadRequest, "no database");

    if (command == "CREATE" && legacy) {
        int code = 0;
        const int64_t id = MakeFolder(WithSlash(field("param1")), field("param2"), code);
        if (code != 0)
            return error(code, "folder not made");
        body = version < 4 ? field("param2") : FolderLine(id);
        return true;
    }
    if (command == "MKFOLDER") {
        int64_t parent = 0;
        std::string path = "/";
        if (!ToID(param("id"), parent) || (parent != 0 && !FolderFullName(parent, path)))
            return error(kNoSuchItem, "no such folder");
        int code = 0;
        const int64_t id = MakeFolder(path, param("name"), code);
        return code != 0 ? error(code, "folder not made") : done({ { "id", { std::to_string(id) } } });
    }
    if (command == "RENAME") {
        const bool folder = param("type") == "D" || (legacy && field("param4") == "D");
        int64_t id = 0;
        std::string name;
        if (legacy) {
            const std::string path = WithSlash(field("param1"));
            id = folder ? FindFolder(path, field("param2")) : FindFile(path, field("param2"));
            name = field("param3");
        } else if (!ToID(param("id"), id)) {
            return error(kNoSuchItem, "no such item");
        } else {
            name = param("name");
        }
        const int code = id == 0 ? kNoSuchItem : folder ? RenameFolder(id, name) : RenameFile(id, name);
        if (code != 0)
            return error(code, "not renamed");
        if (legacy)
            body = name;
        else
            done({ { "id", { std::to_string(id) } } });
        return true;
    }
    if ((command == "COPY" || command == "MOVE") && legacy) {
        const bool folder = field("param4") == "D";
        const std::string path = WithSlash(field("param1"));
        const int64_t id = folder ? FindFolder(path, field("param2")) : FindFile(path, field("param2"));
        int64_t made = 0;
        const std::string destination = WithSlash(field("param3"));
        const bool copy = command == "COPY";
        const int code = id == 0 ? kNoSuchItem
            : folder             ? MoveFolder(id, destination, copy, &made)
                                 : MoveFile(id, destination, copy, &made);
        if (code != 0)
            return error(code, "not done");
        body = folder ? FolderLine(made) : FileLine(made);
        return true;
    }
    if (command == "MOVE") {
        int64_t id = 0;
        int64_t destination = 0;
        std::string path = "/";
        if (!ToID(param("id"), id) || !ToID(param("dest"), destination)
            || (destination != 0 && !FolderFullName(destination, path)))
            return error(kNoSuchItem, "no such item");
        const int code
            = param("type") == "D" ? MoveFolder(id, path, false, nullptr) : MoveFile(id, path, false, nullptr);
        return code != 0 ? error(code, "not moved") : done({ { "id", { std::to_string(id) } } });
    }
    if (command == "DELETE" && !legacy && !values("parameters").empty()) {
        const std::vector<std::string> ids = SplitOn(param("ids"), ',');
        const std::vector<std::string> types = SplitOn(param("types"), ',');
        if (ids.empty() || ids.size() != types.size())
            return error(kBadRequest, "bad lists");
        int first = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            int64_t id = 0;
            const int code = !ToID(ids[i], id) ? kNoSuchItem
                : types[i] == "D"              ? DeleteFolder(id, false)
                                               : DeleteFile(id, false);
            if (code != 0 && first == 0)
                first = code;
        }
        return first != 0 ? error(first, "not all deleted") : done({ { "deleted", { std::to_string(ids.size()) } } });
    }
    if ((command == "DELETE" || command == "DELETE_PATH" || command == "TRASH" || command == "RMVFILE") && !legacy) {
        body = AnswerDeletion(command, version, record, false);
        return true;
    }
    if (command == "EMPTY_TRASH" && !legacy) {
        std::vector<int64_t> files;
        {
            Statement trashed(m_db, "SELECT id FROM tree_trash WHERE account_id = ?");
            trashed.Bind(1, m_account);
            while (trashed.Row())
                files.push_back(trashed.Int(0));
        }
        for (int64_t file : files)
            std::remove(m_store.ContentPath(file).c_str());
        Statement erase(m_db, "DELETE FROM tree_trash WHERE account_id = ?");
        erase.Bind(1, m_account);
        Statement folders(m_db, "DELETE FROM tree_folders WHERE account_id = ? AND trashed = 1");
        folders.Bind(1, m_account);
        if (!erase.Done() || !folders.Done())
            return error(kBadRequest, "trash not emptied");
        return done({ { "emptied", { std::to_string(files.size()) } } });
    }
    if (command == "RESTORE_TRASH" && !legacy) {
        int first = 0;
        for (const std::string& text : values("ids")) {
            int64_t id = 0;
            const int code = ToID(text, id) ? RestoreFile(id) : kNoSuchItem;
            if (code != 0 && first == 0)
                first = code;
        }
        return first != 0 ? error(first, "not all restored") : done({ { "restored", { "1" } } });
    }
    if (command == "INFO" && legacy) {
        body = "SPACE_MAX=" + std::to_string(kSpaceMax) + "|SPACE_USED=" + std::to_string(SizeUnder("/"));
        return true;
    }
    if (command == "LSFILE" && legacy) {
        int64_t id = 0;
        const std::string line = ToID(field("param1"), id) ? FileLine(id) : std::string();
        Statement owner(m_db, "SELECT account_id FROM items WHERE id = ?");
        owner.Bind(1, id);
        if (line.empty() || !owner.Row() || owner.Int(0) != m_account)
            return error(kNoSuchItem, "no such item");
        body = line;
        return true;
    }
    if (command == "GETSIZE" && legacy) {
        const std::string path = WithSlash(field("param1"));
        const std::string name = field("param2");
        if (field("param3") == "F") {
            Statement size(m_db, "SELECT size FROM items WHERE account_id = ? AND path = ? AND name = ?");
            size.Bind(1, m_account).Bind(2, path).Bind(3, name);
            if (!size.Row())
                return error(kNoSuchItem, "no such item");
            body = "SIZE=" + std::to_string(size.Int(0));
            return true;
        }
        if (!name.empty() && !FindFolder(path, name))
            return error(kNoSuchItem, "no such folder");
        body = "SIZE=" + std::to_string(SizeUnder(name.empty() ? path : path + name + "/"));
        return true;
    }
    if (command == "LINK_CREATE" && !legacy) {
        const std::vector<std::string> ids = values("ids");
        const std::vector<std::string> types = values("types");
        const std::vector<std::string> options = values("options");
        if (ids.empty() || ids.size() != types.size() || options.size() != types.size())
            return error(kBadRequest, "bad lists");
        std::string idText;
        std::string typeText;
        std::string optionText;
        for (size_t i = 0; i < ids.size(); ++i) {
            int64_t id = 0;
            std::string fullName;
            const bool known
                = ToID(ids[i], id) && (types[i] == "F" ? !FileLine(id).empty() : FolderFullName(id, fullName));
            if (!known)
                return error(kNoSuchItem, "no such item");
            idText += (i ? "," : "") + ids[i];
            typeText += (i ? "," : "") + types[i];
            optionText += (i ? "," : "") + options[i];
        }
        const std::string hash = RandomHex(16);
        Statement insert(m_db,
            "INSERT INTO tree_links(hash, account_id, ids, types, options, comment, text)"
            " VALUES(?, ?, ?, ?, ?, ?, '')");
        insert.Bind(1, hash)
            .Bind(2, m_account)
            .Bind(3, idText)
            .Bind(4, typeText)
            .Bind(5, optionText)
            .Bind(6, record.Value("comment"));
        if (!insert.Done())
            return error(kBadRequest, "link not made");
        body = "1|/share/" + hash + "|" + optionText + "|" + std::to_string(ids.size()) + "|" + hash;
        return true;
    }
    if (command == "LINK_UPDATE" && !legacy) {
        const std::string option = record.Value("option");
        if (option != "R" && option != "RW")
            return error(kBadRequest, "bad option");
        Statement update(m_db, "UPDATE tree_links SET options = ?, text = ? WHERE hash = ? AND account_id = ?");
        update.Bind(1, option).Bind(2, record.Value("text")).Bind(3, record.Value("hashcode")).Bind(4, m_account);
        if (!update.Done() || sqlite3_changes(m_db) != 1)
            return error(kNoSuchItem, "no such link");
        return done({ { "hashcode", { record.Value("hashcode") } } });
    }
    if (command == "THUMBNAIL" && legacy) {
        int64_t id = 0;
        Statement owner(m_db, "SELECT account_id FROM items WHERE id = ?");
        if (ToID(field("param1"), id))
            owner.Bind(1, id);
        if (id == 0 || !owner.Row() || owner.Int(0) != m_account || field("option1") != "#format=120x90xjpg#")
            return error(kNoSuchItem, "no thumbnail");
        body = std::string("\xFF\xD8\xFF\xE0", 4) + "KVTHUMB " + std::to_string(id) + std::string("\xFF\xD9", 2);
        return true;
    }
    return error(kBadRequest, "unknown form of " + command);
}
