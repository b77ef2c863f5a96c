#include "foundation/DFA.h"

#include <cstdlib>

namespace {
const int kRow = 256;
}

DFA* DFA_Create(int stateCount, int* table)
{
    DFA* dfa = static_cast<DFA*>(std::malloc(sizeof(DFA)));
    dfa->table = table;
    dfa->stateCount = stateCount;
    return dfa;
}

void DFA_Destroy(DFA* dfa)
{
    if (!dfa)
        return;
    std::free(dfa->table);
    std::free(dfa);
}

int DFA_Recognize(const DFA* dfa, const char* bytes, int length)
{
    if (!dfa || dfa->stateCount <= 0)
        return -1;
    const unsigned count = static_cast<unsigned>(dfa->stateCount);
    const int* table = dfa->table;
    const unsigned char* input = reinterpret_cast<const unsigned char*>(bytes);
    int state = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = input[i];
        // Column 0 holds the end values, so a byte 0 must not be looked up as a transition.
        if (byte == 0)
            return -1;
        state = table[state * kRow + byte];
        if (static_cast<unsigned>(state) >= count)
            return -1;
    }
    return table[state * kRow];
}
