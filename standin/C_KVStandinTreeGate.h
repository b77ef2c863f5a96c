// The stand-in service's answers about the stored tree: folders made, items renamed, copied, moved
// and deleted by path or identifier, the trash, old versions, space figures, single-file lookups and
// sizes, sharing links and thumbnails, in the request forms the client sends.
#pragma once

#include "standin/C_KVStandinProtocol.h"
#include "standin/C_KVStandinTree.h"
#include "standin/I_KVStandinGate.h"

#include <cstdint>
#include <mutex>
#include <string>

class C_KVStandinAccounts;
class C_KVStandinStore;

class C_KVStandinTreeGate : public I_KVStandinGate
{
public:
    // Works on the one stored tree; its sharing links go in a table of its own beside it. One request
    // at a time.
    C_KVStandinTreeGate(C_KVStandinStore& store, C_KVStandinTree& tree, C_KVStandinAccounts& accounts);

    void Answer(C_KVStandinCall& call) override;
    // Whether the command is one of the tree's.
    static bool Handles(const std::string& command);

    // The space every account may use.
    static constexpr int64_t kSpaceMax = 10737418240LL;

private:
    // The answer to one request of the tree's in body; scope is the tree its paths name.
    void Answer(const C_KVStandinCall& call, const C_KVStandinTree::s_Scope& scope, std::string& body);
    bool OpenLinks();
    // The live entry of a path's tree by its full name ("/a/b/" a folder, "/a/f" a file).
    bool FindByName(
        const C_KVStandinTree::s_Scope& scope, const std::string& absoluteName, C_KVStandinTree::s_Entry& entry);
    // The folder's path in its tree, "/" with the scope given for identifier 0.
    bool FolderOf(int64_t account, int64_t id, C_KVStandinTree::s_Scope& scope, std::string& path);
    std::string FolderLine(int64_t account, int64_t id);
    std::string FileLine(int64_t account, int64_t id);

    // The written deletion forms: one service code per item, in the order sent.
    std::string AnswerDeletion(const C_KVStandinCall& call, const C_KVStandinTree::s_Scope& scope);

    C_KVStandinStore& m_store;
    C_KVStandinTree& m_tree;
    C_KVStandinAccounts& m_accounts;
    std::mutex m_mutex;
    bool m_linksReady = false;
};
