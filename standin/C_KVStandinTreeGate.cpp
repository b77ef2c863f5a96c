/*
 * Answers requests about the stored tree by turning their fields into calls on the tree and its
 * service codes back into a reply body. The public Answer filters by command and session, works
 * out the scope in which paths are read, and holds the gate's mutex while the private Answer picks
 * a branch and fills the body. A branch is chosen by command and request form: the legacy form
 * reads fields such as param1 and gets plain text, the other reads the parsed record and mostly
 * gets a META record. Sharing links are written straight to the tree_links table, under the
 * store's mutex.
 */
#include "standin/C_KVStandinTreeGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinListingGate.h"
#include "standin/C_KVStandinStatement.h"
#include "standin/C_KVStandinStore.h"

#include <sqlite3.h>

#include <random>
#include <sstream>
#include <vector>

namespace {
using Tree = C_KVStandinTree;
using Scope = C_KVStandinTree::s_Scope;
using Entry = C_KVStandinTree::s_Entry;
using Statement = C_KVStandinStatement;

constexpr int kBadRequest = Tree::kBadRequest;
constexpr int kNoSuchItem = Tree::kNoSuchItem;

// Digits only, so a sign, a space or an empty text is refused and id keeps its old value. "0" is
// accepted, and FolderOf takes it as the root.
bool ToID(const std::string& text, int64_t& id)
{
    // Eighteen digits reach at most 999999999999999999, below the int64_t limit of about 9.22e18,
    // so stoll cannot throw out of range.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = std::stoll(text);
    return true;
}

std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> out;
    // An empty text gives an empty list, and the call of back() below needs at least one
    // character.
    if (text.empty())
        return out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        out.push_back(part);
    // getline yields no piece after a final separator, so it is added here: "3,5," gives "3", "5"
    // and "". Callers that compare list lengths rely on this.
    if (text.back() == separator)
        out.push_back(std::string());
    return out;
}

// "/a" becomes "/a/", "/a/" stays as it is and an empty path becomes the root "/".
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Each byte gives two digits, high half first: 0xA7 becomes "a7", and 16 bytes make 32 characters.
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

// A missing or malformed number means init folder 0, the default tree.
long InitOf(const std::string& text)
{
    int64_t init = 0;
    return ToID(text, init) ? static_cast<long>(init) : 0;
}
} // namespace

C_KVStandinTreeGate::C_KVStandinTreeGate(C_KVStandinStore& store, C_KVStandinTree& tree, C_KVStandinAccounts& accounts)
    : m_store(store)
    , m_tree(tree)
    , m_accounts(accounts)
{
}

bool C_KVStandinTreeGate::OpenLinks()
{
    // The flag has no lock of its own: it is read and set while the private Answer runs under
    // m_mutex. A failed creation leaves it false, so the next link request tries again.
    if (m_linksReady)
        return true;
    std::lock_guard<std::mutex> lock(m_store.Mutex());
    m_linksReady = sqlite3_exec(m_store.Database(),
                       "CREATE TABLE IF NOT EXISTS tree_links(hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL,"
                       " ids TEXT, types TEXT, options TEXT, comment TEXT, text TEXT);",
                       nullptr, nullptr, nullptr)
        == SQLITE_OK;
    return m_linksReady;
}

// The last slash splits path from name: "/a/b/" is trimmed to "/a/b" and looked up as folder "b"
// in "/a/", while "/a/f" is file "f" in "/a/". The root "/" trims to an empty text without a slash
// and is not found, so it cannot be deleted by path.
bool C_KVStandinTreeGate::FindByName(const Scope& scope, const std::string& absoluteName, Entry& entry)
{
    const bool folder = !absoluteName.empty() && absoluteName.back() == '/';
    const std::string trimmed = folder ? absoluteName.substr(0, absoluteName.size() - 1) : absoluteName;
    const auto slash = trimmed.rfind('/');
    return slash != std::string::npos
        && m_tree.Find(scope, trimmed.substr(0, slash + 1), trimmed.substr(slash + 1), folder, entry);
}

bool C_KVStandinTreeGate::FolderOf(int64_t account, int64_t id, Scope& scope, std::string& path)
{
    // The scope stays untouched for the root, so the caller must set it beforehand: MKFOLDER
    // passes the session's scope, MOVE the item's own.
    if (id == 0) {
        path = "/";
        return true;
    }
    Entry folder;
    if (!m_tree.ById(account, id, folder) || !folder.folder)
        return false;
    // An identifier is looked up by account alone, so the folder may lie in another tree than the
    // caller's scope; from here on its own tree counts.
    scope = folder.scope;
    path = folder.FullName();
    return true;
}

// An empty text means that the identifier names no live file. LSFILE, LINK_CREATE and THUMBNAIL
// use it as their existence check.
std::string C_KVStandinTreeGate::FileLine(int64_t account, int64_t id)
{
    Entry file;
    if (!m_tree.ById(account, id, file) || file.folder)
        return std::string();
    return C_KVStandinListingGate::FileLine(file, file.name);
}

std::string C_KVStandinTreeGate::FolderLine(int64_t account, int64_t id)
{
    Entry folder;
    if (!m_tree.ById(account, id, folder) || !folder.folder)
        return std::string();
    return C_KVStandinProtocol::JoinFields(
               { "D", folder.name, "0", folder.rights, folder.modified, folder.modified, std::to_string(folder.id) })
        + "\n";
}

// Works through all items even after a failure, without undoing earlier ones, so that codes[i]
// belongs to texts[i].
std::string C_KVStandinTreeGate::AnswerDeletion(const C_KVStandinCall& call, const Scope& scope)
{
    using P = C_KVStandinProtocol;
    const std::string& command = call.command;
    const bool byPath = command == "DELETE_PATH";
    std::vector<std::string> texts;
    std::vector<std::string> types;
    std::string init;
    for (const auto& entry : call.record.entries) {
        if (entry.first == (byPath ? "path" : "ids"))
            texts = entry.second;
        if (entry.first == "types")
            types = entry.second;
        if (entry.first == "init" && !entry.second.empty())
            init = entry.second.front();
    }
    // The client names its init folder here even when its other requests carried none (they
    // then went to the default tree): a path not in the named tree is looked for there.
    Scope named = scope;
    named.init = InitOf(init);
    std::vector<std::string> codes;
    int first = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        int code = 0;
        int64_t id = 0;
        Entry found;
        if (byPath) {
            // The named tree comes first, so a path present in both trees is deleted only there.
            // With init "5", tree 5 is searched and then the scope's own tree; found holds the
            // hit, whose kind and identifier drive the deletion.
            const bool known = FindByName(named, texts[i], found) || FindByName(scope, texts[i], found);
            code = known ? m_tree.Delete(call.account, found.id, found.folder, false) : kNoSuchItem;
        } else if (!ToID(texts[i], id)) {
            // A malformed identifier fails for this item only.
            code = kNoSuchItem;
        } else if (command == "RMVFILE") {
            code = m_tree.RemoveVersions(call.account, id);
        } else {
            // An item without a matching entry in types is treated as a file. Only TRASH asks for
            // the trash; DELETE and DELETE_PATH pass false.
            code = m_tree.Delete(call.account, id, i < types.size() && types[i] == "D", command == "TRASH");
        }
        // Keeps the first failure: codes 0, 31, 3 leave 31.
        if (code != 0 && first == 0)
            first = code;
        codes.push_back(std::to_string(code));
    }
    // Up to version 4 the caller gets one result for the whole list, later ones the items with
    // their codes side by side.
    if (call.version <= 4)
        return first == 0 ? "1" : P::ErrorLine(first, "not all items done");
    return P::ReplyRecord("META", { { byPath ? "path" : "ids", texts }, { "codes", codes } });
}

// Compares the command alone, not the request form. A new branch in the private Answer also needs
// its command here, or it is never reached.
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
    // The order matters: NeedsSession is not called for commands that belong elsewhere.
    if (!Handles(call.command) || call.NeedsSession())
        return;
    // Paths name entries of the session's backup set, in the init folder's tree the legacy form names.
    const Scope scope { call.account, m_accounts.CurrentSet(call.account, call.backupSet),
        call.legacy ? InitOf(call.Field("init")) : 0 };
    std::string body;
    {
        // Keeps a lookup and the change based on it together against other requests to this gate.
        // The store's mutex is taken inside this one, never the other way round here, and the lock
        // ends before the reply is sent.
        std::lock_guard<std::mutex> lock(m_mutex);
        Answer(call, scope, body);
    }
    call.Reply(body);
}

void C_KVStandinTreeGate::Answer(const C_KVStandinCall& call, const Scope& scope, std::string& body)
{
    using P = C_KVStandinProtocol;
    const bool legacy = call.legacy;
    const std::string& command = call.command;
    const int64_t account = call.account;
    const C_KVStandinProtocol::s_Record& record = call.record;
    auto field = [&](const std::string& name) { return call.Field(name); };
    // Reads a single value wherever the form puts it: a legacy field, a named item inside
    // "parameters" when the record has that entry, or else the record's own key.
    auto param = [&](const std::string& name) {
        if (legacy)
            return field(name);
        for (const auto& entry : record.entries)
            if (entry.first == "parameters")
                return record.Named("parameters", name);
        return record.Value(name);
    };
    // Gives the first entry with the key; a missing key looks the same as an empty list.
    auto values = [&](const std::string& key) {
        for (const auto& entry : record.entries)
            if (entry.first == key)
                return entry.second;
        return std::vector<std::string>();
    };
    // The text reaches legacy callers only, as an error record carries just the code. Like done,
    // it returns nothing, so that a branch can set the body and leave in one return statement.
    auto error
        = [&](int code, const std::string& text) { body = legacy ? P::ErrorLine(code, text) : P::ErrorRecord(code); };
    auto done = [&](const P::Entries& entries) { body = P::ReplyRecord("META", entries); };

    if (command == "CREATE" && legacy) {
        int64_t id = 0;
        const int code = m_tree.MakeFolder(scope, WithSlash(field("param1")), field("param2"), id);
        if (code != 0)
            return error(code, "folder not made");
        // Callers below version 4 get the bare name back, later ones the folder's listing line,
        // read from the tree by its new identifier.
        body = call.version < 4 ? field("param2") : FolderLine(account, id);
        return;
    }
    if (command == "MKFOLDER") {
        int64_t parent = 0;
        // Starts as the session's scope, which holds when the parent is "0"; any other parent
        // brings its own tree through FolderOf.
        Scope into = scope;
        std::string path;
        if (!ToID(param("id"), parent) || !FolderOf(account, parent, into, path))
            return error(kNoSuchItem, "no such folder");
        int64_t id = 0;
        const int code = m_tree.MakeFolder(into, path, param("name"), id);
        return code != 0 ? error(code, "folder not made") : done({ { "id", { std::to_string(id) } } });
    }
    if (command == "RENAME") {
        const bool folder = param("type") == "D" || (legacy && field("param4") == "D");
        Entry found;
        int64_t id = 0;
        std::string name;
        if (legacy) {
            // A failed lookup leaves id at 0, which is turned into an error below.
            if (m_tree.Find(scope, WithSlash(field("param1")), field("param2"), folder, found))
                id = found.id;
            name = field("param3");
        } else if (!ToID(param("id"), id)) {
            return error(kNoSuchItem, "no such item");
        } else {
            name = param("name");
        }
        // Identifier 0 stands for nothing found, whether the legacy lookup failed or the request
        // itself sent "0".
        const int code = id == 0 ? kNoSuchItem : m_tree.Rename(account, id, folder, name);
        if (code != 0)
            return error(code, "not renamed");
        if (legacy)
            body = name;
        else
            done({ { "id", { std::to_string(id) } } });
        return;
    }
    // The legacy form names the source by path and name and the target by folder path, both in the
    // same scope, so it stays within one tree.
    if ((command == "COPY" || command == "MOVE") && legacy) {
        const bool folder = field("param4") == "D";
        Entry found;
        int64_t made = 0;
        const int code = !m_tree.Find(scope, WithSlash(field("param1")), field("param2"), folder, found)
            ? kNoSuchItem
            : m_tree.Move(account, found.id, folder, scope, WithSlash(field("param3")), command == "COPY", made);
        if (code != 0)
            return error(code, "not done");
        // The line is read after the change by the identifier that Move hands back, so Move must
        // set it for a move as well as for a copy.
        body = folder ? FolderLine(account, made) : FileLine(account, made);
        return;
    }
    if (command == "MOVE") {
        int64_t id = 0;
        int64_t destination = 0;
        Entry item;
        std::string path;
        // The item is fetched before the destination is resolved, because its scope decides which
        // root a destination of 0 means.
        if (!ToID(param("id"), id) || !ToID(param("dest"), destination) || !m_tree.ById(account, id, item))
            return error(kNoSuchItem, "no such item");
        // The root of the item's own tree when the destination is 0.
        Scope into = item.scope;
        if (!FolderOf(account, destination, into, path))
            return error(kNoSuchItem, "no such item");
        int64_t moved = 0;
        const int code = m_tree.Move(account, id, param("type") == "D", into, path, false, moved);
        return code != 0 ? error(code, "not moved") : done({ { "id", { std::to_string(id) } } });
    }
    // This form packs its lists into comma-separated texts inside "parameters". It must stand
    // before the next branch, which also takes DELETE but reads the lists from the record itself.
    if (command == "DELETE" && !legacy && !values("parameters").empty()) {
        const std::vector<std::string> ids = SplitOn(param("ids"), ',');
        const std::vector<std::string> types = SplitOn(param("types"), ',');
        // Types are matched to identifiers by position: "12,15" needs two types such as "D,F".
        // With "12,15," there are three pieces, and the request is refused before anything is
        // deleted.
        if (ids.empty() || ids.size() != types.size())
            return error(kBadRequest, "bad lists");
        int first = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            int64_t id = 0;
            const int code = ToID(ids[i], id) ? m_tree.Delete(account, id, types[i] == "D", false) : kNoSuchItem;
            if (code != 0 && first == 0)
                first = code;
        }
        // Items after a failure are still tried and successful deletions stay, so an error here
        // can mean that part of the list is gone.
        return first != 0 ? error(first, "not all deleted") : done({ { "deleted", { std::to_string(ids.size()) } } });
    }
    if ((command == "DELETE" || command == "DELETE_PATH" || command == "TRASH" || command == "RMVFILE") && !legacy) {
        body = AnswerDeletion(call, scope);
        return;
    }
    if (command == "EMPTY_TRASH" && !legacy) {
        int64_t files = 0;
        // Whatever code the tree gives, the caller sees a bad request.
        if (m_tree.EmptyTrash(account, files) != 0)
            return error(kBadRequest, "trash not emptied");
        return done({ { "emptied", { std::to_string(files) } } });
    }
    if (command == "RESTORE_TRASH" && !legacy) {
        int first = 0;
        for (const std::string& text : values("ids")) {
            int64_t id = 0;
            const int code = ToID(text, id) ? m_tree.Restore(account, id) : kNoSuchItem;
            if (code != 0 && first == 0)
                first = code;
        }
        // The "1" marks success and does not count the items; an empty list gets it too.
        return first != 0 ? error(first, "not all restored") : done({ { "restored", { "1" } } });
    }
    if (command == "INFO" && legacy) {
        // Usage covers all of the account's trees, not just the session's backup set.
        body = "SPACE_MAX=" + std::to_string(kSpaceMax) + "|SPACE_USED=" + std::to_string(m_tree.AccountBytes(account));
        return;
    }
    if (command == "LSFILE" && legacy) {
        int64_t id = 0;
        const std::string line = ToID(field("param1"), id) ? FileLine(account, id) : std::string();
        // One check covers a malformed identifier, an unknown one and one that names a folder.
        if (line.empty())
            return error(kNoSuchItem, "no such item");
        body = line;
        return;
    }
    if (command == "GETSIZE" && legacy) {
        const std::string path = WithSlash(field("param1"));
        const std::string name = field("param2");
        Entry found;
        if (field("param3") == "F") {
            if (!m_tree.Find(scope, path, name, false, found))
                return error(kNoSuchItem, "no such item");
            body = "SIZE=" + std::to_string(found.size);
            return;
        }
        std::string folder;
        // Without a name, the folder path itself is measured. With one, "/a" and "b" must name a
        // live folder, and the size is taken under "/a/b/".
        if (!C_KVStandinTree::FolderPath(path, folder)
            || (!name.empty() && !m_tree.Find(scope, folder, name, true, found)))
            return error(kNoSuchItem, "no such folder");
        body = "SIZE=" + std::to_string(m_tree.SizeUnder(scope, name.empty() ? folder : found.FullName()));
        return;
    }
    // Must run before the link branches take the store's mutex: OpenLinks locks it too, and a
    // std::mutex cannot be locked twice by one thread.
    if ((command == "LINK_CREATE" || command == "LINK_UPDATE") && !legacy && !OpenLinks())
        return error(kBadRequest, "no database");
    if (command == "LINK_CREATE" && !legacy) {
        const std::vector<std::string> ids = values("ids");
        const std::vector<std::string> types = values("types");
        const std::vector<std::string> options = values("options");
        if (ids.empty() || ids.size() != types.size() || options.size() != types.size())
            return error(kBadRequest, "bad lists");
        std::string idText;
        std::string typeText;
        std::string optionText;
        // All items are checked before the row is written, so one unknown item refuses the whole
        // link. Type "F" must name a live file, any other type a live folder.
        for (size_t i = 0; i < ids.size(); ++i) {
            int64_t id = 0;
            const bool known
                = ToID(ids[i], id) && !(types[i] == "F" ? FileLine(account, id) : FolderLine(account, id)).empty();
            if (!known)
                return error(kNoSuchItem, "no such item");
            idText += (i ? "," : "") + ids[i];
            typeText += (i ? "," : "") + types[i];
            optionText += (i ? "," : "") + options[i];
        }
        const std::string hash = RandomHex(16);
        std::lock_guard<std::mutex> lock(m_store.Mutex());
        Statement insert(m_store.Database(),
            "INSERT INTO tree_links(hash, account_id, ids, types, options, comment, text)"
            " VALUES(?, ?, ?, ?, ?, ?, '')");
        insert.Bind(1, hash)
            .Bind(2, account)
            .Bind(3, idText)
            .Bind(4, typeText)
            .Bind(5, optionText)
            .Bind(6, record.Value("comment"));
        // The hash is the table's primary key, so a repeated one would fail here instead of
        // replacing another link.
        if (!insert.Done())
            return error(kBadRequest, "link not made");
        // For two items with option "R" the third field is "R,R" and the fourth is 2; the hash
        // stands both in the path and at the end.
        body = "1|/share/" + hash + "|" + optionText + "|" + std::to_string(ids.size()) + "|" + hash;
        return;
    }
    if (command == "LINK_UPDATE" && !legacy) {
        const std::string option = record.Value("option");
        if (option != "R" && option != "RW")
            return error(kBadRequest, "bad option");
        std::lock_guard<std::mutex> lock(m_store.Mutex());
        Statement update(
            m_store.Database(), "UPDATE tree_links SET options = ?, text = ? WHERE hash = ? AND account_id = ?");
        update.Bind(1, option).Bind(2, record.Value("text")).Bind(3, record.Value("hashcode")).Bind(4, account);
        // An UPDATE that matches no row still completes, so only the change count shows an unknown
        // hash or another account's link. It is read under the same lock, before another statement
        // can alter it.
        if (!update.Done() || sqlite3_changes(m_store.Database()) != 1)
            return error(kNoSuchItem, "no such link");
        return done({ { "hashcode", { record.Value("hashcode") } } });
    }
    if (command == "THUMBNAIL" && legacy) {
        int64_t id = 0;
        if (!ToID(field("param1"), id) || FileLine(account, id).empty() || field("option1") != "#format=120x90xjpg#")
            return error(kNoSuchItem, "no thumbnail");
        // The body carries the identifier, "KVTHUMB 42" for file 42, so a caller can tell which
        // file it belongs to.
        body = std::string("\xFF\xD8\xFF\xE0", 4) + "KVTHUMB " + std::to_string(id) + std::string("\xFF\xD9", 2);
        return;
    }
    // Reached by a handled command in a form without a branch, such as INFO outside the legacy
    // form or TRASH within it.
    error(kBadRequest, "unknown form of " + command);
}
