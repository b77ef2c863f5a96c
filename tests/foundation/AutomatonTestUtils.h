// Small helpers shared by the automaton tests: compile a pattern, run a string through the
// non-deterministic automaton or through the minimal table built from it.
#pragma once

#include "foundation/DFA.h"
#include "foundation/FSA.h"
#include "foundation/FSADeterminize.h"
#include "foundation/FSALex.h"

#include <memory>
#include <string>

struct s_FSADeleter {
    void operator()(FSA* fsa) const { FSA_Destroy(fsa); }
};
struct s_DFADeleter {
    void operator()(DFA* dfa) const { DFA_Destroy(dfa); }
};
using FSAPtr = std::unique_ptr<FSA, s_FSADeleter>;
using DFAPtr = std::unique_ptr<DFA, s_DFADeleter>;

inline FSAPtr Compile(const std::string& pattern, const PArray* aliases = nullptr)
{
    return FSAPtr(FSA_Create_From_Lex(pattern.data(), static_cast<int>(pattern.size()), aliases));
}

inline int NfaMatch(FSA* fsa, const std::string& input)
{
    return NFA_Recognize(fsa, input.data(), static_cast<int>(input.size()));
}

// Determinises and minimises a copy, then flattens it into a table.
inline DFAPtr MinimalDfa(const FSA* nfa)
{
    FSA* copy = FSA_Create_Copy(nfa);
    FSA_Determinize(copy, true, nullptr, false);
    FSA_Minimalize(copy);
    int* table = nullptr;
    int states = 0;
    FSA_Create_Matrix(copy, &table, &states);
    FSA_Destroy(copy);
    return DFAPtr(DFA_Create(states, table));
}

inline int DfaMatch(const DFA* dfa, const std::string& input)
{
    return DFA_Recognize(dfa, input.data(), static_cast<int>(input.size()));
}

// Acceptance by the compiled pattern (both routes must agree, checked by the caller).
inline bool Accepts(FSA* fsa, const std::string& input)
{
    return NfaMatch(fsa, input) >= 0;
}
