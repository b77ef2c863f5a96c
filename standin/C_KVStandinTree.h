// The stand-in service's stored trees: one per init folder identifier of each backup set of an
// account, holding folders and files (with their stored versions), and the answers to the listing
// requests LIST and LSVFILE over them. Kept in memory for the life of the program. Any thread.
#pragma once

#include "standin/C_KVStandinStore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class C_KVStandinTree
{
public:
    struct s_Version {
        std::string id;
        int64_t size = 0;
        std::string modified;
        std::string deposited;
    };

    struct s_Entry {
        bool folder = false;
        // The folder path the entry lies in, "/" first and last; the name without any "/".
        std::string path;
        std::string name;
        int64_t size = 0;
        std::string rights = "RWDelRen";
        std::string modified;
        std::string deposited;
        // The service's identifier; a new one is given when empty.
        std::string id;
        std::string meta;
        std::string sha1;
        std::string crypto = "NOT_CRYPTED";
        std::vector<s_Version> versions;
    };

    C_KVStandinTree();
    ~C_KVStandinTree();
    C_KVStandinTree(const C_KVStandinTree&) = delete;
    C_KVStandinTree& operator=(const C_KVStandinTree&) = delete;

    // Adds the entry, or replaces the one of the same path and name; the folders of its path are made
    // as needed. False for a path that is not absolute or a name holding "/". The entry's identifier
    // is set.
    bool Put(int64_t account, const std::string& backupSet, long init, s_Entry& entry);
    // Appends a stored version to a file; false when there is no such file.
    bool AddVersion(int64_t account, const std::string& backupSet, long init, const std::string& path,
        const std::string& name, const s_Version& version);
    // An uploaded item enters the tree of its backup set and init folder.
    void PutStored(const C_KVStandinStore::s_Item& item, long init);

    // The folder path ("/" first and last) of the folder with that identifier.
    bool FolderPath(int64_t account, const std::string& backupSet, long init, const std::string& id, std::string& path);

    // The answer to a legacy listing request (LIST, LSVFILE) of the session's tree, given the
    // request's form fields; false for another request. The LIST reply starts with the request's own
    // 4-byte identity; the LSVFILE reply is the bare version lines.
    bool Answer(const std::string& command, const std::function<std::string(const std::string&)>& field,
        int64_t account, const std::string& backupSet, std::string& reply);

private:
    struct s_Node;
    using Key = std::tuple<int64_t, std::string, long>;

    s_Node* Root(const Key& key, bool create);
    static s_Node* Find(s_Node* root, const std::string& folderPath);
    static s_Node* FindById(s_Node* node, const std::string& id);
    static void ListLines(
        const s_Node& folder, const std::string& prefix, uint32_t depth, bool files, bool folders, std::string& reply);
    std::string NewId();

    mutable std::mutex m_mutex;
    std::map<Key, std::unique_ptr<s_Node>> m_trees;
    uint64_t m_nextId = 1000000;
};
