// The stand-in's listing requests: LIST and LSVFILE of the legacy form over the stored tree of the
// session's backup set and init folder, and the test-hook actions that seed those trees.
#pragma once

#include "standin/C_KVStandinTree.h"
#include "standin/I_KVStandinGate.h"

#include <cstdint>
#include <string>

class C_KVStandinAccounts;
class C_KVStandinStore;

class C_KVStandinListingGate : public I_KVStandinGate
{
public:
    C_KVStandinListingGate(C_KVStandinTree& tree, C_KVStandinStore& store, C_KVStandinAccounts& accounts);

    void Answer(C_KVStandinCall& call) override;
    // "treeitem" (login, password, backup, init, kind D or F, path, name, size, modified, deposited,
    // meta, rights) and "treeversion" (login, password, backup, init, path, name, vid, size,
    // modified, deposited).
    bool Control(const std::string& action, const Param& param, std::string& answer) override;

    // The lines of the stored tree's listings, as the client's record importers read them.
    static std::string FileLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName);
    static std::string FolderLine(const C_KVStandinTree::s_Entry& entry, const std::string& fullName);

private:
    // The LIST reply starts with the request's own 4-byte identity; the LSVFILE reply is the bare
    // version lines.
    std::string List(const C_KVStandinCall& call, const C_KVStandinTree::s_Scope& scope);
    std::string ListVersions(const C_KVStandinCall& call);
    void ListLines(const C_KVStandinTree::s_Scope& scope, const std::string& folderPath, const std::string& prefix,
        uint32_t depth, bool files, bool folders, std::string& reply);

    C_KVStandinTree& m_tree;
    C_KVStandinStore& m_store;
    C_KVStandinAccounts& m_accounts;
};
