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
// One byte at a time, for callers that make the input as they read it: start at row offset 0 of a
// DFA with states; each step gives the next row offset, or -1 (stop there: nothing matches).
inline int DFA_Step(const DFA* dfa, int offset, unsigned char byte)
{
    return dfa->rows[offset + dfa->byteClass[byte]];
}
// The end value of the state a row offset stands for, or -1.
int DFA_EndValue(const DFA* dfa, int offset);
