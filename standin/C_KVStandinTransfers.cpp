#include "standin/C_KVStandinTransfers.h"

#include "standin/C_KVStandinProtocol.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kSendChunk = 256u << 10;

struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    void Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(handle, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int index, int64_t value) { sqlite3_bind_int64(handle, index, value); }
    bool Row() { return sqlite3_step(handle) == SQLITE_ROW; }
    bool Done() { return sqlite3_step(handle) == SQLITE_DONE; }
    std::string Text(int column)
    {
        const unsigned char* text = sqlite3_column_text(handle, column);
        return text ? reinterpret_cast<const char*>(text) : std::string();
    }
    int64_t Int(int column) { return sqlite3_column_int64(handle, column); }
    sqlite3_stmt* handle = nullptr;
};

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool IsDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Upper-case hex SHA-1 of a file, "" when it cannot be read.
std::string FileSha1(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1;
    std::vector<unsigned char> buffer(1u << 16);
    size_t got = 0;
    while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        ok = EVP_DigestUpdate(context, buffer.data(), got) == 1;
    ok = ok && !std::ferror(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
    EVP_MD_CTX_free(context);
    std::fclose(file);
    if (!ok)
        return std::string();
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// "a=1&b=2" as the download gate receives it: values are not percent-encoded.
std::string QueryValue(const std::string& body, const std::string& key)
{
    size_t p = 0;
    while (p <= body.size()) {
        size_t end = body.find('&', p);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(p, end - p);
        const auto equal = pair.find('=');
        if (equal != std::string::npos && pair.substr(0, equal) == key)
            return pair.substr(equal + 1);
        p = end + 1;
    }
    return std::string();
}

// "bytes=first-last" (inclusive); false for any other form, a reversed range or one that starts past the end.
// A last byte past the end is cut to the end, as HTTP servers do.
bool ParseRange(const std::string& header, int64_t size, int64_t& first, int64_t& length)
{
    std::string text = header;
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    if (text.compare(0, 6, "bytes=") != 0)
        return false;
    text.erase(0, 6);
    const auto dash = text.find('-');
    if (dash == std::string::npos || !IsDecimal(text.substr(0, dash)) || !IsDecimal(text.substr(dash + 1)))
        return false;
    first = std::stoll(text.substr(0, dash));
    int64_t last = std::stoll(text.substr(dash + 1));
    if (last < first || first >= size)
        return false;
    if (last >= size)
        last = size - 1;
    length = last - first + 1;
    return true;
}

// Streams length bytes of the file from offset; unknown-length (chunked) so that the server's own
// range handling leaves the bytes as they are.
bool SendPart(httplib::Response& response, const std::string& path, int64_t offset, int64_t length)
{
    auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (*fd < 0)
        return false;
    auto sent = std::make_shared<int64_t>(0);
    response.set_chunked_content_provider(
        "application/octet-stream",
        [fd, sent, offset, length](size_t, httplib::DataSink& sink) {
            if (*sent >= length) {
                sink.done();
                return true;
            }
            std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(length - *sent, kSendChunk)));
            const ssize_t got = ::pread(*fd, buffer.data(), buffer.size(), static_cast<off_t>(offset + *sent));
            if (got <= 0)
                return false;
            *sent += got;
            return sink.write(buffer.data(), static_cast<size_t>(got));
        },
        [fd](bool) { ::close(*fd); });
    return true;
}
} // namespace

struct C_KVStandinTransfers::s_Upload {
    C_KVStandinStore::s_Item item;
    std::string file;
    bool overwrite = false;
    bool versioning = false;
};

C_KVStandinTransfers::C_KVStandinTransfers(C_KVStandinStore& store, C_KVStandinTree& tree)
    : m_store(store)
    , m_tree(tree)
{
}

bool C_KVStandinTransfers::EnsureTables()
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    return Exec(m_store.Database(),
        "CREATE TABLE IF NOT EXISTS item_versions(id INTEGER PRIMARY KEY AUTOINCREMENT, item_id INTEGER NOT NULL,"
        " account_id INTEGER NOT NULL, size INTEGER NOT NULL, modified TEXT, deposited TEXT, meta TEXT, sha1 TEXT,"
        " crypto TEXT);"
        "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL,"
        " path TEXT NOT NULL, UNIQUE(account_id, path));");
}

std::string C_KVStandinTransfers::VersionPath(int64_t versionId) const
{
    return m_store.DataDir() + "/files/v" + std::to_string(versionId);
}

bool C_KVStandinTransfers::Answer(const std::string& gate, const std::string& command, const httplib::Request& request,
    httplib::Response& response, const s_Received& in)
{
    const bool legacy = in.field("ZORMIT").size() == 4;
    const bool ours = gate == "download"
        || (gate == "main" && legacy && (command == "PUT" || command == "PUT_BY_ID" || command == "GET"));
    if (!ours)
        return false;
    if (!EnsureTables()) {
        response.set_content(C_KVStandinProtocol::ErrorLine(3, "storage unavailable"), "text/plain");
        return true;
    }
    if (gate == "download") {
        AnswerDownload(request, response, in);
        return true;
    }
    std::string sessionSet;
    const int64_t account = m_store.SessionAccount(in.field("VEXGARTICKET"), sessionSet);
    if (account == 0)
        response.set_content(C_KVStandinProtocol::ErrorLine(29, "session lost"), "text/plain");
    else if (command == "GET")
        AnswerGet(response, in, account);
    else
        AnswerPut(command, response, in, account, in.currentSet ? in.currentSet(account, sessionSet) : sessionSet);
    return true;
}

void C_KVStandinTransfers::AnswerPut(const std::string& command, httplib::Response& response, const s_Received& in,
    int64_t account, const std::string& backupSet)
{
    using P = C_KVStandinProtocol;
    auto error
        = [&](int code, const std::string& text) { response.set_content(P::ErrorLine(code, text), "text/plain"); };
    s_Upload upload;
    upload.file = in.takeFile("file");
    // Whatever happens below, a file still at the received path is not kept.
    std::unique_ptr<std::string, void (*)(std::string*)> cleanup(&upload.file, [](std::string* path) {
        if (!path->empty())
            ::unlink(path->c_str());
    });
    if (upload.file.empty()) {
        error(3, "no file");
        return;
    }
    C_KVStandinStore::s_Item& item = upload.item;
    item.accountId = account;
    item.backupSet = backupSet;
    item.name = in.field("param2");
    if (command == "PUT_BY_ID") {
        const std::string folder = in.field("param1");
        const long init = std::atol(in.field("init").c_str());
        if (!IsDecimal(folder)
            || (!m_tree.FolderPath(account, backupSet, init, folder, item.path)
                && !FolderPath(account, std::stoll(folder), item.path))) {
            error(31, "no such folder");
            return;
        }
    } else {
        item.path = in.field("param1");
    }
    if (item.name.empty() || item.name.find('/') != std::string::npos || item.path.empty() || item.path.front() != '/'
        || item.path.back() != '/') {
        error(3, "bad path or name");
        return;
    }
    upload.overwrite = in.field("option1") == "O";
    item.modified = in.field("option2");
    item.meta = in.field("option5");
    const std::string digest = in.field("option6");
    if (!digest.empty()) {
        if (digest.compare(0, 5, "SHA1:") != 0) {
            error(3, "bad digest option");
            return;
        }
        item.sha1 = digest.substr(5);
        const std::string received = FileSha1(upload.file);
        if (received.empty() || strcasecmp(received.c_str(), item.sha1.c_str()) != 0) {
            error(kDigestMismatch, "digest mismatch");
            return;
        }
    }
    item.crypto = in.field("option7").empty() ? "NOT_CRYPTED" : in.field("option7");
    upload.versioning = in.field("option8") == "1";

    int code = 0;
    std::string why;
    if (!Store(upload, item, code, why)) {
        error(code, why);
        return;
    }
    EnterTree(item, backupSet, std::atol(in.field("init").c_str()));
    // The identity's last character is the protocol version of the request: before 4 the reply is the
    // stored name alone.
    const std::string identity = in.field("ZORMIT");
    const int version = static_cast<unsigned char>(identity[3]);
    response.set_content(version < 4 ? item.name : ListingLine(item, item.name) + "\n", "text/plain");
}

bool C_KVStandinTransfers::Store(s_Upload& upload, C_KVStandinStore::s_Item& item, int& code, std::string& error)
{
    FolderId(item.accountId, item.path);
    struct stat st;
    if (::stat(upload.file.c_str(), &st) != 0) {
        code = 3;
        error = "no uploaded file";
        return false;
    }
    item.size = st.st_size;
    item.deposited = Now();

    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    Exec(db, "BEGIN IMMEDIATE");
    auto fail = [&](int failCode, const std::string& text) {
        Exec(db, "ROLLBACK");
        code = failCode;
        error = text;
        return false;
    };
    Statement existing(db,
        "SELECT id, size, modified, deposited, meta, sha1, crypto FROM items WHERE account_id = ? AND path = ? AND "
        "name = ?");
    existing.Bind(1, item.accountId);
    existing.Bind(2, item.path);
    existing.Bind(3, item.name);
    int64_t id = 0;
    int64_t versionId = 0;
    if (existing.Row()) {
        if (!upload.overwrite)
            return fail(30, "exists");
        id = existing.Int(0);
        if (upload.versioning) {
            Statement keep(db,
                "INSERT INTO item_versions(item_id, account_id, size, modified, deposited, meta, sha1, crypto)"
                " VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
            keep.Bind(1, id);
            keep.Bind(2, item.accountId);
            keep.Bind(3, existing.Int(1));
            for (int i = 2; i <= 6; ++i)
                keep.Bind(i + 2, existing.Text(i));
            if (!keep.Done())
                return fail(3, "cannot keep the version");
            versionId = sqlite3_last_insert_rowid(db);
            if (std::rename(m_store.ContentPath(id).c_str(), VersionPath(versionId).c_str()) != 0)
                return fail(3, "cannot keep the version's content");
        }
        Statement update(db,
            "UPDATE items SET size = ?, modified = ?, deposited = ?, meta = ?, sha1 = ?, crypto = ?, backup_set = ?"
            " WHERE id = ?");
        update.Bind(1, item.size);
        update.Bind(2, item.modified);
        update.Bind(3, item.deposited);
        update.Bind(4, item.meta);
        update.Bind(5, item.sha1);
        update.Bind(6, item.crypto);
        update.Bind(7, item.backupSet);
        update.Bind(8, id);
        if (!update.Done() || sqlite3_changes(db) != 1)
            id = 0;
    } else {
        Statement insert(db,
            "INSERT INTO items(account_id, path, name, size, modified, deposited, meta, sha1, crypto, backup_set)"
            " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, item.accountId);
        insert.Bind(2, item.path);
        insert.Bind(3, item.name);
        insert.Bind(4, item.size);
        insert.Bind(5, item.modified);
        insert.Bind(6, item.deposited);
        insert.Bind(7, item.meta);
        insert.Bind(8, item.sha1);
        insert.Bind(9, item.crypto);
        insert.Bind(10, item.backupSet);
        if (insert.Done())
            id = sqlite3_last_insert_rowid(db);
    }
    // Record and content change together: the rename is the last step before the commit, and a kept
    // version goes back into place when it fails.
    if (id == 0 || std::rename(upload.file.c_str(), m_store.ContentPath(id).c_str()) != 0) {
        if (versionId != 0)
            std::rename(VersionPath(versionId).c_str(), m_store.ContentPath(id).c_str());
        return fail(3, "cannot store the item");
    }
    upload.file.clear();
    Exec(db, "COMMIT");
    item.id = id;
    return true;
}

void C_KVStandinTransfers::EnterTree(const C_KVStandinStore::s_Item& item, const std::string& backupSet, long init)
{
    C_KVStandinTree::s_Entry entry;
    entry.path = item.path;
    entry.name = item.name;
    entry.size = item.size;
    entry.modified = item.modified;
    entry.deposited = item.deposited;
    entry.id = std::to_string(item.id);
    entry.meta = item.meta;
    entry.sha1 = item.sha1;
    entry.crypto = item.crypto;
    {
        std::lock_guard<std::mutex> lock(m_store.Mutex());
        Statement select(m_store.Database(),
            "SELECT id, size, modified, deposited FROM item_versions WHERE item_id = ? ORDER BY id");
        select.Bind(1, item.id);
        while (select.Row()) {
            C_KVStandinTree::s_Version version;
            version.id = std::to_string(select.Int(0));
            version.size = select.Int(1);
            version.modified = select.Text(2);
            version.deposited = select.Text(3);
            entry.versions.push_back(version);
        }
    }
    m_tree.Put(item.accountId, backupSet, init, entry);
}

void C_KVStandinTransfers::VersionTotals(int64_t itemId, int64_t& count, int64_t& size)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement totals(
        m_store.Database(), "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM item_versions WHERE item_id = ?");
    totals.Bind(1, itemId);
    count = 0;
    size = 0;
    if (totals.Row()) {
        count = totals.Int(0);
        size = totals.Int(1);
    }
}

std::string C_KVStandinTransfers::ListingLine(const C_KVStandinStore::s_Item& item, const std::string& name)
{
    int64_t count = 0;
    int64_t size = 0;
    VersionTotals(item.id, count, size);
    return C_KVStandinProtocol::JoinFields({ "F", name, std::to_string(item.size), "RWDelRen", item.modified,
        item.deposited, std::to_string(item.id), "", "", item.meta.empty() ? " " : item.meta, item.sha1, item.crypto,
        std::to_string(count), std::to_string(size) });
}

void C_KVStandinTransfers::AnswerGet(httplib::Response& response, const s_Received& in, int64_t account)
{
    using P = C_KVStandinProtocol;
    C_KVStandinStore::s_Item item;
    if (!m_store.FindItem(account, in.field("param1"), in.field("param2"), item)) {
        response.set_content(P::ErrorLine(31, "no such item"), "text/plain");
        return;
    }
    std::string path = m_store.ContentPath(item.id);
    int64_t size = item.size;
    const std::string versionText = in.field("option1");
    if (!versionText.empty()) {
        s_Version version;
        if (!IsDecimal(versionText) || !FindVersion(account, std::stoll(versionText), version)
            || version.itemId != item.id) {
            response.set_content(P::ErrorLine(31, "no such version"), "text/plain");
            return;
        }
        path = VersionPath(version.id);
        size = version.size;
    }
    if (!SendPart(response, path, 0, size))
        response.set_content(P::ErrorLine(31, "content missing"), "text/plain");
}

void C_KVStandinTransfers::AnswerDownload(
    const httplib::Request& request, httplib::Response& response, const s_Received& in)
{
    using P = C_KVStandinProtocol;
    const int64_t account = m_store.SessionAccount(QueryValue(in.body, "ticket"));
    if (account == 0) {
        response.set_content(P::ErrorLine(29, "session lost"), "text/plain");
        return;
    }
    C_KVStandinStore::s_Item item;
    const std::string id = QueryValue(in.body, "id");
    if (!IsDecimal(id) || !m_store.ItemById(account, std::stoll(id), item)) {
        response.set_content(P::ErrorLine(31, "no such item"), "text/plain");
        return;
    }
    int64_t first = 0;
    int64_t length = item.size;
    if (request.has_header("Range")) {
        if (!ParseRange(request.get_header_value("Range"), item.size, first, length)) {
            response.status = 416;
            response.set_content("", "text/plain");
            return;
        }
        response.status = 206;
        response.set_header("Content-Range",
            "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/"
                + std::to_string(item.size));
    }
    if (!SendPart(response, m_store.ContentPath(item.id), first, length))
        response.set_content(P::ErrorLine(31, "content missing"), "text/plain");
}

int64_t C_KVStandinTransfers::FolderId(int64_t accountId, const std::string& path)
{
    if (path.empty() || path.front() != '/' || path.back() != '/')
        return 0;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    sqlite3* db = m_store.Database();
    int64_t id = 0;
    // Each parent first, so that ids grow from the root down.
    for (size_t end = 0; end != std::string::npos && end < path.size(); end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end + 1);
        Statement insert(db, "INSERT OR IGNORE INTO folders(account_id, path) VALUES(?, ?)");
        insert.Bind(1, accountId);
        insert.Bind(2, part);
        insert.Done();
        Statement select(db, "SELECT id FROM folders WHERE account_id = ? AND path = ?");
        select.Bind(1, accountId);
        select.Bind(2, part);
        id = select.Row() ? select.Int(0) : 0;
    }
    return id;
}

bool C_KVStandinTransfers::FolderPath(int64_t accountId, int64_t folderId, std::string& path)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement select(m_store.Database(), "SELECT path FROM folders WHERE account_id = ? AND id = ?");
    select.Bind(1, accountId);
    select.Bind(2, folderId);
    if (!select.Row())
        return false;
    path = select.Text(0);
    return true;
}

bool C_KVStandinTransfers::FindVersion(int64_t accountId, int64_t versionId, s_Version& version)
{
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    Statement select(m_store.Database(),
        "SELECT id, item_id, size, modified, deposited, sha1, crypto FROM item_versions WHERE account_id = ? AND id = "
        "?");
    select.Bind(1, accountId);
    select.Bind(2, versionId);
    if (!select.Row())
        return false;
    version.id = select.Int(0);
    version.itemId = select.Int(1);
    version.size = select.Int(2);
    version.modified = select.Text(3);
    version.deposited = select.Text(4);
    version.sha1 = select.Text(5);
    version.crypto = select.Text(6);
    return true;
}
