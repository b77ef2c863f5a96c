/*
 * Answers the legacy LIST and LSVFILE commands with text lines built from a stored tree, and fills
 * such trees through test-hook actions. A request enters at Answer, which settles the scope
 * (account, backup set and init number) and hands over to List or ListVersions. List resolves the
 * folder and the options, then ListLines walks the children and appends to one reply string.
 * Control is the other way in: it checks a login and writes to the same tree. The gate keeps
 * nothing between calls but its references, so the tree, store and accounts must outlive it.
 */
#include "standin/C_KVStandinListingGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinProtocol.h"
#include "standin/C_KVStandinStore.h"

#include <cstdlib>
#include <vector>

namespace {
using P = C_KVStandinProtocol;
constexpr int kMaxOptions = 8;

// At most 18 digits, so that a number passing here fits 64 bits and std::stoll cannot throw on it.
bool IsNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

long Number(const std::string& text)
{
    return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
}
} // namespace

C_KVStandinListingGate::C_KVStandinListingGate(
    C_KVStandinTree& tree, C_KVStandinStore& store, C_KVStandinAccounts& accounts)
    : m_tree(tree)
    , m_store(store)
    , m_accounts(accounts)
{
}

// The reader goes by position: fourteen fields, the id seventh. The two empty ones after the id
// must stay, or meta and what follows would shift. An empty meta becomes a space, which JoinFields
// passes on unmarked.
std::string C_KVStandinListingGate::FileLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName)
{
    return P::JoinFields({ "F", fullName, std::to_string(entry.size), entry.rights, entry.modified, entry.deposited,
               std::to_string(entry.id), "", "", entry.meta.empty() ? " " : entry.meta, entry.sha1,
               entry.crypto.empty() ? "NOT_CRYPTED" : entry.crypto, std::to_string(entry.versions),
               std::to_string(entry.versionsSize) })
        + "\n";
}

// Nine fields, with size, rights, modified and id at the same places as in a file line; the empty
// sixth field holds the place of the deposited time.
std::string C_KVStandinListingGate::FolderLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName)
{
    return P::JoinFields({ "D", fullName, std::to_string(entry.size), entry.rights, entry.modified, "",
               std::to_string(entry.id), "", "0" })
        + "\n";
}

void C_KVStandinListingGate::Answer(C_KVStandinCall& call)
{
    // Returning without a reply leaves the call unanswered, and the server then offers it to its
    // next gate.
    if (!call.legacy || (call.command != "LIST" && call.command != "LSVFILE"))
        return;
    if (call.NeedsSession())
        return;
    const std::string init = call.Field("init");
    const C_KVStandinTree::s_Scope scope { call.account, m_accounts.CurrentSet(call.account, call.backupSet),
        IsNumber(init) ? std::strtol(init.c_str(), nullptr, 10) : 0 };
    call.Reply(call.command == "LSVFILE" ? ListVersions(call) : List(call, scope));
}

std::string C_KVStandinListingGate::ListVersions(const C_KVStandinCall& call)
{
    C_KVStandinTree::s_Entry file;
    const std::string id = call.Field("param1");
    // The digit check must come first, as std::stoll throws on other text. The id of a folder gets
    // the same error as an unknown one.
    if (!IsNumber(id) || !m_tree.ById(call.account, std::stoll(id), file) || file.folder)
        return P::ErrorLine(C_KVStandinTree::kNoSuchItem, "no such item");
    std::string reply;
    for (const C_KVStandinTree::s_Version& version : m_tree.Versions(file.id))
        reply += P::JoinFields(
                     { std::to_string(version.id), std::to_string(version.size), version.modified, version.deposited })
            + "\n";
    return reply;
}

std::string C_KVStandinListingGate::List(const C_KVStandinCall& call, const C_KVStandinTree::s_Scope& scope)
{
    std::string folder;
    std::string parent;
    std::string name;
    C_KVStandinTree::s_Entry found;
    if (!C_KVStandinTree::FolderPath(call.Field("param1"), folder))
        return P::ErrorLine(C_KVStandinTree::kNoSuchItem, "no such folder");
    if (folder != "/") {
        // The path ends with a slash here, so the search for the parent's slash starts before it:
        // "/a/b/" gives slash 2, parent "/a/" and name "b". The root has no parent and is listed
        // without a lookup.
        const size_t slash = folder.rfind('/', folder.size() - 2);
        parent = folder.substr(0, slash + 1);
        name = folder.substr(slash + 1, folder.size() - slash - 2);
        if (!m_tree.Find(scope, parent, name, true, found))
            return P::ErrorLine(C_KVStandinTree::kNoSuchItem, "no such folder");
    }
    // The letters come first when there are any; the depth is the last number after an "R".
    std::vector<std::string> options;
    for (int n = 1; n <= kMaxOptions; ++n)
        options.push_back(call.Field("option" + std::to_string(n)));
    std::string letters;
    // A first option with any other character is no letter option: "3" alone leaves the letters
    // empty and the depth at 1.
    if (!options.front().empty() && options.front().find_first_not_of("RFD") == std::string::npos)
        letters = options.front();
    uint32_t depth = 1;
    if (letters.find('R') != std::string::npos) {
        depth = 0;
        // Searched from the back, so "R", "2", "5" gives depth 5. An "R" without a number keeps 0,
        // which is no limit.
        for (auto it = options.rbegin(); it != options.rend(); ++it)
            if (IsNumber(*it)) {
                depth = static_cast<uint32_t>(std::strtoul(it->c_str(), nullptr, 10));
                break;
            }
    }
    std::string reply = call.Field("ZORMIT");
    ListLines(scope, folder, std::string(), depth, letters.find('D') == std::string::npos,
        letters.find('F') == std::string::npos, reply);
    return reply;
}

// Names in the lines are relative to the listed folder: prefix "docs/" and child "a.txt" give
// "docs/a.txt". Folders are entered even when their own lines are left out, so "RF" still reaches
// the files below them. A depth of 2 lists the children and their children, then stops.
void C_KVStandinListingGate::ListLines(const C_KVStandinTree::s_Scope& scope, const std::string& folderPath,
    const std::string& prefix, uint32_t depth, bool files, bool folders, std::string& reply)
{
    for (const C_KVStandinTree::s_Entry& child : m_tree.Children(scope, folderPath)) {
        const std::string fullName = prefix + child.name;
        if (child.folder) {
            if (folders)
                reply += FolderLine(child, fullName);
            // Depth 0 has no limit.
            if (depth != 1)
                ListLines(scope, child.FullName(), fullName + "/", depth == 0 ? 0 : depth - 1, files, folders, reply);
        } else if (files) {
            reply += FileLine(child, fullName);
        }
    }
}

bool C_KVStandinListingGate::Control(const std::string& action, const Param& param, std::string& answer)
{
    // True means the action was one of these three, even when it failed; the outcome is in answer,
    // where the server takes anything but "ok" as a failure.
    if (action != "treeitem" && action != "treeversion" && action != "treerawname")
        return false;
    const int64_t account = m_store.CheckLogin(param("login"), param("password"));
    if (account == 0) {
        answer = "no such account";
        return true;
    }
    const C_KVStandinTree::s_Scope scope { account,
        param("backup").empty() ? m_accounts.CurrentSet(account, "") : param("backup"), Number(param("init")) };
    if (action == "treerawname") {
        answer = m_tree.SetRawName(scope, param("path"), param("name"), param("kind") == "D", param("raw"))
            ? "ok"
            : "no such entry";
        return true;
    }
    if (action == "treeversion") {
        C_KVStandinTree::s_Version version;
        version.id = Number(param("vid"));
        version.size = Number(param("size"));
        version.modified = param("modified");
        version.deposited = param("deposited");
        answer = m_tree.AddVersion(scope, param("path"), param("name"), version) ? "ok" : "no such file";
        return true;
    }
    C_KVStandinTree::s_Entry entry;
    entry.folder = param("kind") == "D";
    entry.path = param("path");
    entry.name = param("name");
    entry.size = Number(param("size"));
    entry.modified = param("modified");
    entry.deposited = param("deposited");
    entry.meta = param("meta");
    // Without the parameter the entry keeps the rights it was created with, instead of having them
    // overwritten by an empty text.
    if (!param("rights").empty())
        entry.rights = param("rights");
    answer = m_tree.Put(scope, entry) ? "ok" : "bad path or name";
    return true;
}
