#include "standin/C_KVStandinTree.h"

#include "standin/C_KVStandinProtocol.h"

#include <cstdlib>

struct C_KVStandinTree::s_Node {
    s_Entry entry;
    // In the order the service received them: its listings keep that order.
    std::vector<std::unique_ptr<s_Node>> children;

    s_Node* Child(const std::string& name, bool folder)
    {
        for (auto& child : children)
            if (child->entry.name == name && child->entry.folder == folder)
                return child.get();
        return nullptr;
    }
};

namespace {
// "/a/b/" as its names; false for a path that is not absolute or that climbs.
bool Names(const std::string& path, std::vector<std::string>& names)
{
    if (path.empty() || path.front() != '/')
        return false;
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "." || name == "..")
            return false;
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return true;
}

constexpr int kMaxOptions = 8;

bool IsNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string FileLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName)
{
    int64_t versionsSize = 0;
    for (const auto& version : entry.versions)
        versionsSize += version.size;
    return C_KVStandinProtocol::JoinFields({ "F", fullName, std::to_string(entry.size), entry.rights, entry.modified,
               entry.deposited, entry.id, "", "", entry.meta.empty() ? " " : entry.meta, entry.sha1, entry.crypto,
               std::to_string(entry.versions.size()), std::to_string(versionsSize) })
        + "\n";
}

std::string FolderLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName)
{
    return C_KVStandinProtocol::JoinFields(
               { "D", fullName, std::to_string(entry.size), entry.rights, entry.modified, "", entry.id, "", "0" })
        + "\n";
}
} // namespace

C_KVStandinTree::C_KVStandinTree() = default;

C_KVStandinTree::~C_KVStandinTree() = default;

std::string C_KVStandinTree::NewId()
{
    return std::to_string(m_nextId++);
}

C_KVStandinTree::s_Node* C_KVStandinTree::Root(const Key& key, bool create)
{
    auto found = m_trees.find(key);
    if (found != m_trees.end())
        return found->second.get();
    if (!create)
        return nullptr;
    auto root = std::make_unique<s_Node>();
    root->entry.folder = true;
    root->entry.path = "/";
    root->entry.id = NewId();
    s_Node* node = root.get();
    m_trees.emplace(key, std::move(root));
    return node;
}

C_KVStandinTree::s_Node* C_KVStandinTree::Find(s_Node* root, const std::string& folderPath)
{
    std::vector<std::string> names;
    if (!root || !Names(folderPath, names))
        return nullptr;
    s_Node* node = root;
    for (const std::string& name : names) {
        node = node->Child(name, true);
        if (!node)
            return nullptr;
    }
    return node;
}

C_KVStandinTree::s_Node* C_KVStandinTree::FindById(s_Node* node, const std::string& id)
{
    if (!node->entry.folder && node->entry.id == id)
        return node;
    for (auto& child : node->children)
        if (s_Node* found = FindById(child.get(), id))
            return found;
    return nullptr;
}

bool C_KVStandinTree::Put(int64_t account, const std::string& backupSet, long init, s_Entry& entry)
{
    std::vector<std::string> names;
    if (entry.name.empty() || entry.name.find('/') != std::string::npos || entry.name == "." || entry.name == ".."
        || !Names(entry.path, names))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    s_Node* node = Root(Key(account, backupSet, init), true);
    std::string path = "/";
    for (const std::string& name : names) {
        s_Node* child = node->Child(name, true);
        if (!child) {
            auto folder = std::make_unique<s_Node>();
            folder->entry.folder = true;
            folder->entry.path = path;
            folder->entry.name = name;
            folder->entry.modified = entry.modified;
            folder->entry.id = NewId();
            child = folder.get();
            node->children.push_back(std::move(folder));
        }
        node = child;
        path += name + "/";
    }
    entry.path = path;
    if (entry.id.empty())
        entry.id = NewId();
    if (s_Node* existing = node->Child(entry.name, entry.folder)) {
        // A folder keeps what it holds when it is stored again.
        existing->entry = entry;
        return true;
    }
    auto added = std::make_unique<s_Node>();
    added->entry = entry;
    node->children.push_back(std::move(added));
    return true;
}

void C_KVStandinTree::PutStored(const C_KVStandinStore::s_Item& item, long init)
{
    s_Entry entry;
    entry.path = item.path;
    entry.name = item.name;
    entry.size = item.size;
    entry.modified = item.modified;
    entry.deposited = item.deposited;
    entry.id = std::to_string(item.id);
    entry.meta = item.meta;
    entry.sha1 = item.sha1;
    entry.crypto = item.crypto;
    Put(item.accountId, item.backupSet, init, entry);
}

bool C_KVStandinTree::AddVersion(int64_t account, const std::string& backupSet, long init, const std::string& path,
    const std::string& name, const s_Version& version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    s_Node* folder = Find(Root(Key(account, backupSet, init), false), path);
    s_Node* file = folder ? folder->Child(name, false) : nullptr;
    if (!file)
        return false;
    file->entry.versions.push_back(version);
    return true;
}

void C_KVStandinTree::ListLines(
    const s_Node& folder, const std::string& prefix, uint32_t depth, bool files, bool folders, std::string& reply)
{
    for (const auto& child : folder.children) {
        const std::string fullName = prefix + child->entry.name;
        if (child->entry.folder) {
            if (folders)
                reply += FolderLine(child->entry, fullName);
            // Depth 0 has no limit.
            if (depth != 1)
                ListLines(*child, fullName + "/", depth == 0 ? 0 : depth - 1, files, folders, reply);
        } else if (files) {
            reply += FileLine(child->entry, fullName);
        }
    }
}

bool C_KVStandinTree::Answer(const std::string& command, const std::function<std::string(const std::string&)>& field,
    int64_t account, const std::string& backupSet, std::string& reply)
{
    using P = C_KVStandinProtocol;
    if (command != "LIST" && command != "LSVFILE")
        return false;
    const std::string initText = field("init");
    const long init = IsNumber(initText) ? std::strtol(initText.c_str(), nullptr, 10) : 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    s_Node* root = Root(Key(account, backupSet, init), true);

    if (command == "LSVFILE") {
        const s_Node* file = FindById(root, field("param1"));
        if (!file) {
            reply = P::ErrorLine(31, "no such item");
            return true;
        }
        reply.clear();
        for (const s_Version& version : file->entry.versions)
            reply += P::JoinFields({ version.id, std::to_string(version.size), version.modified, version.deposited })
                + "\n";
        return true;
    }

    const s_Node* folder = Find(root, field("param1"));
    if (!folder) {
        reply = P::ErrorLine(31, "no such folder");
        return true;
    }
    // The letters come first when there are any; the depth is the last number after an "R".
    std::vector<std::string> options;
    for (int n = 1; n <= kMaxOptions; ++n)
        options.push_back(field("option" + std::to_string(n)));
    std::string letters;
    if (!options.empty() && !options.front().empty() && options.front().find_first_not_of("RFD") == std::string::npos)
        letters = options.front();
    uint32_t depth = 1;
    if (letters.find('R') != std::string::npos) {
        depth = 0;
        for (auto it = options.rbegin(); it != options.rend(); ++it)
            if (IsNumber(*it)) {
                depth = static_cast<uint32_t>(std::strtoul(it->c_str(), nullptr, 10));
                break;
            }
    }
    const bool files = letters.find('D') == std::string::npos;
    const bool folders = letters.find('F') == std::string::npos;
    reply = field("ZORMIT");
    ListLines(*folder, std::string(), depth, files, folders, reply);
    return true;
}

bool C_KVStandinTree::FolderPath(
    int64_t account, const std::string& backupSet, long init, const std::string& id, std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    s_Node* root = Root(Key(account, backupSet, init), false);
    std::function<const s_Node*(const s_Node*)> find = [&](const s_Node* node) -> const s_Node* {
        for (const auto& child : node->children) {
            if (!child->entry.folder)
                continue;
            if (child->entry.id == id)
                return child.get();
            if (const s_Node* found = find(child.get()))
                return found;
        }
        return nullptr;
    };
    const s_Node* folder = root ? find(root) : nullptr;
    if (!folder)
        return false;
    path = folder->entry.path + folder->entry.name + "/";
    return true;
}
