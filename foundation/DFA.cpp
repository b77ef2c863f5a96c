/*
 * Builds and runs a table automaton. DFA_Create keeps the full 256-column table and derives a
 * smaller one from it, in which bytes that behave alike share a column; DFA_Recognize walks the
 * small table and DFA_EndValue goes back to the full one for the result.
 */
#include "foundation/DFA.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

const int kRow = 256;

int Target(const DFA* dfa, int state, int byte)
{
    // A target outside the states counts as no transition, so later look-ups stay inside the table
    // and such columns compare equal to those holding -1.
    const int target = dfa->table[state * kRow + byte];
    return (target >= 0 && target < dfa->stateCount) ? target : -1;
}

// Bytes whose columns agree in every state share a class; byte 0 gets a class of its own.
void BuildClasses(DFA* dfa)
{
    std::map<std::vector<int>, int> columns;
    dfa->byteClass[0] = 0;
    int classes = 1;
    std::vector<int> column(static_cast<size_t>(dfa->stateCount));
    for (int byte = 1; byte < kRow; ++byte) {
        for (int state = 0; state < dfa->stateCount; ++state)
            column[state] = Target(dfa, state, byte);
        // The whole column of targets is the key. At most 255 classes join class 0, so the highest
        // number, 255, still fits an unsigned char.
        auto found = columns.find(column);
        if (found == columns.end())
            found = columns.emplace(column, classes++).first;
        dfa->byteClass[byte] = static_cast<unsigned char>(found->second);
    }
    dfa->classCount = classes;
    dfa->rows = static_cast<int*>(std::malloc(sizeof(int) * (static_cast<size_t>(dfa->stateCount) * classes + 1)));
    for (int state = 0; state < dfa->stateCount; ++state) {
        int* row = dfa->rows + static_cast<ptrdiff_t>(state) * classes;
        // Column 0 of the full table holds end values, not transitions, so it must not be copied
        // here.
        row[0] = -1;
        for (int byte = 1; byte < kRow; ++byte) {
            const int target = Target(dfa, state, byte);
            // Stored already multiplied: with 5 classes, state 3 becomes 15, and a step needs one
            // addition and no multiplication.
            row[dfa->byteClass[byte]] = target < 0 ? -1 : target * classes;
        }
    }
}

} // namespace

DFA* DFA_Create(int stateCount, int* table)
{
    DFA* dfa = static_cast<DFA*>(std::malloc(sizeof(DFA)));
    dfa->table = table;
    dfa->stateCount = stateCount > 0 ? stateCount : 0;
    dfa->classCount = 0;
    dfa->rows = nullptr;
    std::memset(dfa->byteClass, 0, sizeof dfa->byteClass);
    if (dfa->stateCount > 0)
        BuildClasses(dfa);
    return dfa;
}

void DFA_Destroy(DFA* dfa)
{
    if (!dfa)
        return;
    std::free(dfa->table);
    std::free(dfa->rows);
    std::free(dfa);
}

int DFA_Recognize(const DFA* dfa, const char* bytes, int length)
{
    if (!dfa || dfa->stateCount <= 0)
        return -1;
    const int* rows = dfa->rows;
    const unsigned char* classes = dfa->byteClass;
    const unsigned char* input = reinterpret_cast<const unsigned char*>(bytes);
    int offset = 0;
    for (int i = 0; i < length; ++i) {
        offset = rows[offset + classes[input[i]]];
        if (offset < 0)
            return -1;
    }
    return DFA_EndValue(dfa, offset);
}

int DFA_EndValue(const DFA* dfa, int offset)
{
    // Undoes that multiplication: offset 15 with 5 classes is state 3, whose end value is at
    // table[3 * 256].
    return dfa->table[static_cast<ptrdiff_t>(offset / dfa->classCount) * kRow];
}
