// Deterministic automaton as a flat transition table that classifies a byte string in one pass:
// one table look-up per byte, no allocation. A finished one is read-only and may be shared by
// any number of threads.
#pragma once

struct DFA {
    // stateCount rows of 256 ints: entry [state][byte] is the next state or -1; entry [state][0]
    // (free, as a deterministic automaton has no epsilon edge) is the state's end value or -1.
    int* table;
    int stateCount;
    // The same transitions over classes of bytes that no state tells apart, small enough to stay
    // in the processor's first-level cache: byteClass maps a byte to its column; an entry of rows
    // is the next state's row offset (state * classCount), or -1. Byte 0 has a column of -1.
    unsigned char byteClass[256];
    int classCount;
    int* rows;
};

// Takes over the table (allocated with malloc).
DFA* DFA_Create(int stateCount, int* table);
// Null allowed.
void DFA_Destroy(DFA* dfa);
// The end value of the state reached, or -1: not an end state, no transition on some byte, or a
// byte 0 (not an input symbol).
int DFA_Recognize(const DFA* dfa, const char* bytes, int length);
