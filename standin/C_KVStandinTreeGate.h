// The stand-in service's answers about the tree of stored items: folders made, items renamed, copied,
// moved and deleted by path or identifier, the trash, old versions, space figures, single-file
// lookups and sizes, sharing links and thumbnails, in the request forms the client sends.
#pragma once

#include "standin/C_KVStandinProtocol.h"
#include "standin/I_KVStandinGate.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class C_KVStandinStore;
struct sqlite3;

class C_KVStandinTreeGate : public I_KVStandinGate
{
public:
    using Field = std::function<std::string(const std::string&)>;

    // Works on the store's database through a connection of its own, with tables of its own beside
    // the store's items; one request at a time.
    C_KVStandinTreeGate(C_KVStandinStore& store, const std::string& dataDir);
    ~C_KVStandinTreeGate() override;
    C_KVStandinTreeGate(const C_KVStandinTreeGate&) = delete;
    C_KVStandinTreeGate& operator=(const C_KVStandinTreeGate&) = delete;

    void Answer(C_KVStandinCall& call) override;
    // Whether the command is one of the tree's.
    static bool Handles(const std::string& command);

    // The space every account may use.
    static constexpr int64_t kSpaceMax = 10737418240LL;

private:
    struct s_Row;

    // The answer to one request of the tree's in body. field reads the legacy form's fields; record
    // is the parsed FLU request.
    bool Answer(bool legacy, int version, const std::string& command, const C_KVStandinProtocol::s_Record& record,
        int64_t account, const Field& field, std::string& body);
    bool Open();
    // Each gives the service code of the item (0 done).
    int DeleteFile(int64_t id, bool toTrash);
    int DeleteFolder(int64_t id, bool toTrash);
    int DeleteByName(const std::string& absoluteName);
    int RestoreFile(int64_t id);
    int RemoveVersions(int64_t id);
    int RenameFile(int64_t id, const std::string& name);
    int RenameFolder(int64_t id, const std::string& name);
    int MoveFile(int64_t id, const std::string& destination, bool copy, int64_t* newID);
    int MoveFolder(int64_t id, const std::string& destination, bool copy, int64_t* newID);
    int64_t FindFile(const std::string& path, const std::string& name);
    int64_t FindFolder(const std::string& path, const std::string& name);
    bool FolderFullName(int64_t id, std::string& fullName);
    std::string FileLine(int64_t id);
    std::string FolderLine(int64_t id);
    int64_t MakeFolder(const std::string& path, const std::string& name, int& code);
    int64_t SizeUnder(const std::string& prefix);
    bool Exec(const std::string& sql);

    // The written deletion forms: one service code per item, in the order sent.
    std::string AnswerDeletion(
        const std::string& command, int version, const C_KVStandinProtocol::s_Record& record, bool legacyReply);

    C_KVStandinStore& m_store;
    std::string m_dataDir;
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    int64_t m_account = 0;
};
