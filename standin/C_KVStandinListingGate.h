// The stand-in's listing requests: LIST and LSVFILE of the legacy form over the stored tree of the
// session's backup set and init folder, and the test-hook actions that seed those trees.
#pragma once

#include "standin/I_KVStandinGate.h"

class C_KVStandinAccounts;
class C_KVStandinStore;
class C_KVStandinTree;

class C_KVStandinListingGate : public I_KVStandinGate
{
public:
    C_KVStandinListingGate(C_KVStandinTree& tree, C_KVStandinStore& store, C_KVStandinAccounts& accounts);

    void Answer(C_KVStandinCall& call) override;
    // "treeitem" (login, password, backup, init, kind D or F, path, name, size, modified, deposited,
    // meta, rights) and "treeversion" (login, password, backup, init, path, name, vid, size,
    // modified, deposited).
    bool Control(const std::string& action, const Param& param, std::string& answer) override;

private:
    C_KVStandinTree& m_tree;
    C_KVStandinStore& m_store;
    C_KVStandinAccounts& m_accounts;
};
