// The stand-in's one stored tree, which every gate lists, fills and changes: each account's folders and
// files per backup set and init folder, kept versions and trash, in the store's database. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class C_KVStandinStore;

class C_KVStandinTree
{
public:
    // The tree of an account's backup set and init folder.
    struct s_Scope {
        int64_t account = 0;
        std::string backupSet;
        long init = 0;
    };

    struct s_Version {
        // The service's identifier of the version.
        int64_t id = 0;
        int64_t size = 0;
        std::string modified;
        std::string deposited;
        // Where its content lies (VersionPath); 0 for a version known without content.
        int64_t content = 0;
    };

    struct s_Entry {
        int64_t id = 0;
        s_Scope scope;
        bool folder = false;
        // The folder path the entry lies in, "/" first and last; the name without any "/".
        std::string path;
        std::string name;
        int64_t size = 0;
        std::string rights = "RWDelRen";
        std::string modified;
        std::string deposited;
        std::string meta;
        std::string sha1;
        std::string crypto;
        // The count and total size of the file's kept versions.
        int64_t versions = 0;
        int64_t versionsSize = 0;

        // "/a/b/" for the folder b in /a/, "/a/f" for the file f.
        std::string FullName() const { return path + name + (folder ? "/" : ""); }
    };

    // What an upload asks besides its place and content.
    struct s_Upload {
        bool overwrite = false;
        // The content it replaces is kept as a version.
        bool versioning = false;
        std::string modified;
        std::string meta;
        std::string sha1;
        std::string crypto;
    };

    // The service codes the changes answer.
    static constexpr int kDone = 0;
    static constexpr int kBadRequest = 3;
    static constexpr int kExists = 30;
    static constexpr int kNoSuchItem = 31;

    explicit C_KVStandinTree(C_KVStandinStore& store);

    // Creates the tables when missing; call once the store is open.
    bool Open(std::string& error);

    // "/a//b" as "/a/b/"; false for a path that is not absolute or that climbs.
    static bool FolderPath(const std::string& path, std::string& canonical);
    static bool ValidName(const std::string& name);

    // Adds the entry, or updates the one of the same kind, path and name (a folder keeps what it
    // holds); the folders of its path are made as needed. False for a bad path or name. The entry's
    // identifier is set.
    bool Put(const s_Scope& scope, s_Entry& entry);
    // Test hook: gives an existing entry a name that no request could give it (such as ".." or one
    // holding "/"), as a hostile or corrupted service would list it.
    bool SetRawName(
        const s_Scope& scope, const std::string& path, const std::string& name, bool folder, const std::string& raw);
    // Adds a version known by its identifier, without content, to a file.
    bool AddVersion(const s_Scope& scope, const std::string& path, const std::string& name, const s_Version& version);

    // Moves the uploaded file into place as the file of that path and name, making the folders of the
    // path; an existing file is replaced only with overwrite, its content kept as a version when asked.
    // A service code; on success the stored entry.
    int Store(const s_Scope& scope, const std::string& path, const std::string& name, const std::string& uploadedFile,
        const s_Upload& upload, s_Entry& stored);

    // A live (not trashed) entry by place or by identifier.
    bool Find(const s_Scope& scope, const std::string& path, const std::string& name, bool folder, s_Entry& entry);
    bool ById(int64_t account, int64_t id, s_Entry& entry);
    // The live entries of a folder in the order they entered it.
    std::vector<s_Entry> Children(const s_Scope& scope, const std::string& folderPath);
    // A file's versions, oldest first.
    std::vector<s_Version> Versions(int64_t fileId);
    bool FindVersion(int64_t fileId, int64_t versionId, s_Version& version);
    std::string ContentPath(int64_t fileId) const;
    std::string VersionPath(int64_t content) const;

    // The bytes of the live files under a folder path of the scope.
    int64_t SizeUnder(const s_Scope& scope, const std::string& folderPath);
    // The bytes of the account's live files in all its trees.
    int64_t AccountBytes(int64_t account);
    // Live files and bytes of the account's backup set (of every set when it is empty).
    void Measure(int64_t account, const std::string& backupSet, int64_t& files, int64_t& bytes);

    // Each answers a service code. Identifiers name entries of one kind: a folder's where folder is set.
    int MakeFolder(const s_Scope& scope, const std::string& path, const std::string& name, int64_t& id);
    int Rename(int64_t account, int64_t id, bool folder, const std::string& name);
    // Into the folder path of the target tree; a copy gets new identifiers (newId the copy's).
    int Move(int64_t account, int64_t id, bool folder, const s_Scope& target, const std::string& folderPath, bool copy,
        int64_t& newId);
    int Delete(int64_t account, int64_t id, bool folder, bool toTrash);
    // Back from the trash: a file, or a folder with what was trashed with it.
    int Restore(int64_t account, int64_t id);
    int EmptyTrash(int64_t account, int64_t& files);
    int RemoveVersions(int64_t account, int64_t fileId);

private:
    struct s_Files;

    bool FindLocked(
        const s_Scope& scope, const std::string& path, const std::string& name, bool folder, s_Entry& entry);
    bool ByIdLocked(int64_t account, int64_t id, bool trashed, s_Entry& entry);
    bool NameTaken(const s_Scope& scope, const std::string& path, const std::string& name);
    bool MakeParents(const s_Scope& scope, const std::string& path, const std::string& modified);
    int64_t Insert(const s_Entry& entry, bool made);
    std::vector<s_Entry> Under(const s_Scope& scope, const std::string& folderPath);
    bool Erase(int64_t id, s_Files& files);
    bool CopyFile(const s_Entry& source, const s_Scope& target, const std::string& path, int64_t& made);
    bool Exec(const char* sql);

    C_KVStandinStore& m_store;
};
