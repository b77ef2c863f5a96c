// Second half of the automaton library: subset construction, Moore minimisation, flattening into
// a DFA table, and matching directly on the non-deterministic automaton. Where end states with
// different values are reached together, the smallest value wins.
#pragma once

#include <atomic>

#include "foundation/FSA.h"
#include "foundation/IArray.h"
#include "foundation/PArray.h"

// Builds the automaton's optimisation table: entry 0 is 0, entry s the index of the first edge
// whose symbol is at least s, the last entry the edge count.
void Built_Optimisation_Table(FSA* fsa);

// Targets of the edges labelled symbol leaving a state of the set, each once, unsorted.
IArray* FSA_Transition(FSA* fsa, const IArray* set, int symbol);
// The set plus every state reachable through epsilon edges, unsorted.
IArray* FSA_Epsilon_Transitive_Closure(FSA* fsa, const IArray* set);
// 1 with *value the smallest end value when the set holds an end state; else 0 with *value -1.
int IsEndingList(const FSA* fsa, const IArray* set, int* value);

// Replaces the automaton by the equivalent deterministic one; with markEnds, a new state is an end
// state with the smallest value of the end states of its set. With sets, the caller receives the
// state set (an IArray*) of each new state in state order; free each with IArray_Destroy before
// PArray_Destroy. With pause, the builder sleeps after each new state in proportion to the
// processor time it took, so that a build on a background thread leaves the processor to others.
// Once stop holds true (checked before each new state) the build gives up: false, the automaton
// as it was and no sets.
bool FSA_Determinize(
    FSA* fsa, bool markEnds, PArray** sets = nullptr, bool pause = true, const std::atomic<bool>* stop = nullptr);
// Replaces a deterministic automaton by its minimal equivalent; the start stays 0, end states
// with different values are never merged.
void FSA_Minimalize(FSA* fsa);
// Flattens a deterministic automaton into a stateCount x 256 table (see DFA); the table is
// allocated with malloc and belongs to the caller.
void FSA_Create_Matrix(const FSA* fsa, int** table, int* stateCount);

// The smallest end value of the states reached, or -1; the answer of the deterministic route,
// computed on the non-deterministic automaton.
int NFA_Recognize(FSA* fsa, const char* bytes, int length);
