// Non-deterministic finite-state automaton over bytes with epsilon edges and end-state values,
// and the constructions that combine automata (the building blocks of the pattern compiler).
#pragma once

#include "foundation/PArray.h"

// Symbol 0 labels an epsilon edge; symbols 1 to 255 are input bytes taken as unsigned values.
const int FSA_EPSILON = 0;
const int FSA_ALPHABET_SIZE = 256;

// Kinds of FSA_Create_From_String.
enum e_FSAStringKind : int {
    FSA_STRING_TEXT = 1,
    FSA_STRING_SET = 2,
    FSA_STRING_EXCLUDED_SET = 6,
};

// Operators of FSA_Create_From_Two_FSA and FSA_Create_From_One_FSA.
enum e_FSAOperator : int {
    FSA_OP_CONCAT = 1,
    FSA_OP_OR = 2,
    FSA_OP_STAR = 3,
    FSA_OP_PLUS = 4,
    FSA_OP_OPTIONAL = 5,
};

struct FSA_Edge {
    int from;
    int symbol;
    int to;
};

struct FSA_EndState {
    int state;
    int value;
};

struct FSA {
    // States are 0 .. stateCount - 1; state 0 is the start.
    int stateCount;
    int alphabetSize;
    // FSA_Edge records sorted by symbol, then from, then to, without duplicates.
    PArray* edges;
    // FSA_EndState records sorted by state, each state once.
    PArray* endStates;
    // Null, or alphabetSize + 1 entries: for each symbol the index of its first edge (see
    // Built_Optimisation_Table). Any change of the edges drops it.
    int* optimisation;
};

FSA* FSA_Create();
// Null allowed.
void FSA_Destroy(FSA* fsa);
FSA* FSA_Create_Copy(const FSA* fsa);

// Index of the edge, or the index at which it would be inserted.
int Find_Edge(const FSA* fsa, int from, int symbol, int to);
// The same within the edge indices [low, high).
int Find_Edge_Between(const FSA* fsa, int from, int symbol, int to, int low, int high);
// An identical edge already there is ignored.
void Add_Edge(FSA* fsa, int from, int symbol, int to);
void Rem_Edge(FSA* fsa, int from, int symbol, int to);
// Appends an edge without keeping the order; Sort_Edges must follow before the automaton is used.
void Append_Edge_Unsorted(FSA* fsa, int from, int symbol, int to);
// Restores the edge order and drops duplicates after Append_Edge_Unsorted.
void Sort_Edges(FSA* fsa);
// A state that is already an end state keeps its first value.
void Add_End_State(FSA* fsa, int state, int value);
// Index in endStates, or -1 when the state is not an end state.
int Find_End_State(const FSA* fsa, int state);

// Kind FSA_STRING_TEXT: exactly the bytes; FSA_STRING_SET: one of the bytes; FSA_STRING_EXCLUDED_SET:
// one UTF-8 encoded character other than the ASCII bytes given. Null for any other kind.
FSA* FSA_Create_From_String(const char* bytes, int length, int kind);
// FSA_OP_STAR, FSA_OP_PLUS or FSA_OP_OPTIONAL (null for any other); the argument is not changed.
FSA* FSA_Create_From_One_FSA(const FSA* fsa, int op);
// FSA_OP_CONCAT or FSA_OP_OR (null for any other); the arguments are not changed.
FSA* FSA_Create_From_Two_FSA(const FSA* first, const FSA* second, int op);

FSA* FSA_Create_From_One_FSA_Star(const FSA* fsa);
FSA* FSA_Create_From_One_FSA_Plus(const FSA* fsa);
FSA* FSA_Create_From_One_FSA_Inter(const FSA* fsa);
FSA* FSA_Create_From_Two_FSA_Or(const FSA* first, const FSA* second);
FSA* FSA_Create_From_Two_FSA_Concat(const FSA* first, const FSA* second);

// Gives every end state the value.
void FSA_Set_Return_Value(FSA* fsa, int value);
