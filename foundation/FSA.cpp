/*
 * Builds nondeterministic automata for the pieces of a pattern and combines them. States are just
 * the numbers below stateCount, with 0 as the start; edges and end states are kept in sorted
 * arrays so that they can be found by binary search. The combining functions copy their operands
 * with shifted state numbers, join them by epsilon edges and sort once at the end. Operands stay
 * unchanged, and each result is a new automaton that the caller passes to FSA_Destroy.
 */
#include "foundation/FSA.h"

#include <algorithm>
#include <cstdlib>

namespace {

FSA_Edge* NewEdge(int from, int symbol, int to)
{
    FSA_Edge* edge = static_cast<FSA_Edge*>(std::malloc(sizeof(FSA_Edge)));
    edge->from = from;
    edge->symbol = symbol;
    edge->to = to;
    return edge;
}

FSA_EndState* NewEndState(int state, int value)
{
    FSA_EndState* end = static_cast<FSA_EndState*>(std::malloc(sizeof(FSA_EndState)));
    end->state = state;
    end->value = value;
    return end;
}

const FSA_Edge* EdgeAt(const FSA* fsa, int index)
{
    return static_cast<const FSA_Edge*>(fsa->edges->items[index]);
}

const FSA_EndState* EndAt(const FSA* fsa, int index)
{
    return static_cast<const FSA_EndState*>(fsa->endStates->items[index]);
}

// Orders by symbol first, so all edges on one symbol lie together, then by from and to. Sort_Edges
// and the binary search must use this same order.
bool EdgeLess(const FSA_Edge& a, const FSA_Edge& b)
{
    if (a.symbol != b.symbol)
        return a.symbol < b.symbol;
    if (a.from != b.from)
        return a.from < b.from;
    return a.to < b.to;
}

bool EdgeEqual(const FSA_Edge& a, const FSA_Edge& b)
{
    return a.symbol == b.symbol && a.from == b.from && a.to == b.to;
}

void DropOptimisation(FSA* fsa)
{
    // Called when Sort_Edges, Add_Edge or Rem_Edge has changed the list, so that no data kept for
    // the old edges survives.
    std::free(fsa->optimisation);
    fsa->optimisation = nullptr;
}

// Copies the edges and end states of the source into the target with every state shifted.
// End states must be appended in ascending order by the caller's sequence of calls.
void AppendShifted(FSA* target, const FSA* source, int shift, bool withEnds)
{
    PArray_Reserve(target->edges, target->edges->count + source->edges->count + 2);
    if (withEnds)
        PArray_Reserve(target->endStates, target->endStates->count + source->endStates->count);
    for (int i = 0; i < source->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(source, i);
        Append_Edge_Unsorted(target, edge->from + shift, edge->symbol, edge->to + shift);
    }
    if (withEnds) {
        for (int i = 0; i < source->endStates->count; ++i) {
            const FSA_EndState* end = EndAt(source, i);
            PArray_Append(target->endStates, NewEndState(end->state + shift, end->value));
        }
    }
}

// Making the start state an end state (star, optional) is only sound when no path can come back
// into it except right after a whole match, i.e. by an epsilon edge from an end state. Otherwise
// a fresh start state is put in front, or "((ab)*c)*" would accept "ab".
bool StartCanBeEnd(const FSA* fsa)
{
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        // In "((ab)*c)*" the inner star leaves an epsilon edge from the state after "ab" to state
        // 0. Once "c" is appended that state is no longer an end state, so the test fails and a
        // fresh start is needed.
        if (edge->to == 0 && !(edge->symbol == FSA_EPSILON && Find_End_State(fsa, edge->from) >= 0))
            return false;
    }
    return true;
}

FSA* CopyBehindFreshStart(const FSA* fsa)
{
    FSA* result = FSA_Create();
    // The old states move up by one and the new state 0 gets a single epsilon edge to the old
    // start. No copied edge leads into it, so it can be made an end state.
    result->stateCount = fsa->stateCount + 1;
    AppendShifted(result, fsa, 1, true);
    Append_Edge_Unsorted(result, 0, FSA_EPSILON, 1);
    Sort_Edges(result);
    return result;
}

FSA* CopyForStartAsEnd(const FSA* fsa)
{
    return StartCanBeEnd(fsa) ? FSA_Create_Copy(fsa) : CopyBehindFreshStart(fsa);
}

void AddLoopsBackToStart(FSA* fsa)
{
    for (int i = 0; i < fsa->endStates->count; ++i) {
        const int state = EndAt(fsa, i)->state;
        // An epsilon edge from state 0 to itself would add nothing. Only edges are appended here,
        // so the end-state list being walked does not change.
        if (state != 0)
            Append_Edge_Unsorted(fsa, state, FSA_EPSILON, 0);
    }
    Sort_Edges(fsa);
}

} // namespace

// Appending out of order and sorting once keeps the combining constructions linear-logarithmic
// instead of paying one shifted insertion per edge.
void Append_Edge_Unsorted(FSA* fsa, int from, int symbol, int to)
{
    // Breaks the sort order: Sort_Edges must run before the next Find_Edge, Add_Edge or Rem_Edge.
    PArray_Append(fsa->edges, NewEdge(from, symbol, to));
}

void Sort_Edges(FSA* fsa)
{
    PArray* edges = fsa->edges;
    void** items = edges->items;
    std::sort(items, items + edges->count, [](const void* a, const void* b) {
        return EdgeLess(*static_cast<const FSA_Edge*>(a), *static_cast<const FSA_Edge*>(b));
    });
    // Equal edges are neighbours after sorting, so comparing with the last one kept is enough.
    // Three edges for a, a and b shrink to two, and the second a is freed.
    int kept = 0;
    for (int i = 0; i < edges->count; ++i) {
        if (kept > 0 && EdgeEqual(*static_cast<FSA_Edge*>(items[kept - 1]), *static_cast<FSA_Edge*>(items[i]))) {
            std::free(items[i]);
            continue;
        }
        items[kept++] = items[i];
    }
    // Clears the slots behind the new count, which still hold pointers that were moved forward or
    // freed.
    for (int i = kept; i < edges->count; ++i)
        items[i] = nullptr;
    edges->count = kept;
    DropOptimisation(fsa);
}

FSA* FSA_Create()
{
    FSA* fsa = static_cast<FSA*>(std::malloc(sizeof(FSA)));
    // Starts without states; whoever builds the automaton sets stateCount to cover the state
    // numbers it uses.
    fsa->stateCount = 0;
    fsa->alphabetSize = FSA_ALPHABET_SIZE;
    fsa->edges = PArray_Create();
    fsa->endStates = PArray_Create();
    fsa->optimisation = nullptr;
    return fsa;
}

void FSA_Destroy(FSA* fsa)
{
    if (!fsa)
        return;
    PArray_Destroy(fsa->edges);
    PArray_Destroy(fsa->endStates);
    std::free(fsa->optimisation);
    std::free(fsa);
}

FSA* FSA_Create_Copy(const FSA* fsa)
{
    FSA* copy = FSA_Create();
    copy->stateCount = fsa->stateCount;
    copy->alphabetSize = fsa->alphabetSize;
    // With shift 0 and an empty target the edges arrive in the source's order, so no sort is
    // needed if the source was sorted.
    AppendShifted(copy, fsa, 0, true);
    return copy;
}

int Find_Edge(const FSA* fsa, int from, int symbol, int to)
{
    return Find_Edge_Between(fsa, from, symbol, to, 0, fsa->edges->count);
}

int Find_Edge_Between(const FSA* fsa, int from, int symbol, int to, int low, int high)
{
    const FSA_Edge key = { from, symbol, to };
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (EdgeLess(*EdgeAt(fsa, middle), key))
            low = middle + 1;
        else
            high = middle;
    }
    // The first position whose edge is not less than the one wanted. That is where to insert it,
    // not proof that it exists, so callers compare the edge there and first check that the index
    // is inside the list.
    return low;
}

void Add_Edge(FSA* fsa, int from, int symbol, int to)
{
    const int index = Find_Edge(fsa, from, symbol, to);
    if (index < fsa->edges->count && EdgeEqual(*EdgeAt(fsa, index), FSA_Edge { from, symbol, to }))
        return;
    PArray_Insert(fsa->edges, index, NewEdge(from, symbol, to));
    DropOptimisation(fsa);
}

void Rem_Edge(FSA* fsa, int from, int symbol, int to)
{
    const int index = Find_Edge(fsa, from, symbol, to);
    if (index >= fsa->edges->count || !EdgeEqual(*EdgeAt(fsa, index), FSA_Edge { from, symbol, to }))
        return;
    // The array gives back the removed pointer, and the edge from NewEdge is released here.
    std::free(PArray_Remove(fsa->edges, index));
    DropOptimisation(fsa);
}

void Add_End_State(FSA* fsa, int state, int value)
{
    int low = 0;
    int high = fsa->endStates->count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (EndAt(fsa, middle)->state < state)
            low = middle + 1;
        else
            high = middle;
    }
    // A state that is already an end state keeps its old value; the new one is ignored.
    if (low < fsa->endStates->count && EndAt(fsa, low)->state == state)
        return;
    PArray_Insert(fsa->endStates, low, NewEndState(state, value));
}

int Find_End_State(const FSA* fsa, int state)
{
    int low = 0;
    int high = fsa->endStates->count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int found = EndAt(fsa, middle)->state;
        if (found == state)
            return middle;
        if (found < state)
            low = middle + 1;
        else
            high = middle;
    }
    // Unlike Find_Edge, a miss gives -1 and not an insertion position.
    return -1;
}

FSA* FSA_Create_From_String(const char* bytes, int length, int kind)
{
    // Read as unsigned so that bytes from 0x80 up become symbols 128 to 255 and not negative
    // numbers.
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    FSA* fsa = nullptr;
    switch (kind) {
    case FSA_STRING_TEXT:
        fsa = FSA_Create();
        // A chain with one state more than there are bytes: "ab" gives 0 -a-> 1 -b-> 2 with end
        // state 2. Empty text leaves state 0 as both start and end, which matches the empty
        // string.
        fsa->stateCount = length + 1;
        for (int i = 0; i < length; ++i)
            Append_Edge_Unsorted(fsa, i, text[i], i + 1);
        Sort_Edges(fsa);
        Add_End_State(fsa, length, 0);
        break;
    case FSA_STRING_SET:
        fsa = FSA_Create();
        // Matches exactly one byte out of the set. Repeated bytes disappear in Sort_Edges, and an
        // empty set matches nothing.
        fsa->stateCount = 2;
        for (int i = 0; i < length; ++i)
            Append_Edge_Unsorted(fsa, 0, text[i], 1);
        Sort_Edges(fsa);
        Add_End_State(fsa, 1, 0);
        break;
    case FSA_STRING_EXCLUDED_SET: {
        // One UTF-8 encoded character: single bytes go straight to 7, lead bytes through one,
        // two or three continuation bytes.
        fsa = FSA_Create();
        fsa->stateCount = 8;
        for (int b = 0x01; b <= 0x7F; ++b)
            Append_Edge_Unsorted(fsa, 0, b, 7);
        for (int b = 0xC0; b <= 0xDF; ++b)
            Append_Edge_Unsorted(fsa, 0, b, 1);
        for (int b = 0xE0; b <= 0xEF; ++b)
            Append_Edge_Unsorted(fsa, 0, b, 2);
        for (int b = 0xF0; b <= 0xF7; ++b)
            Append_Edge_Unsorted(fsa, 0, b, 4);
        // State 1 awaits one more byte, 2 and 3 belong to three-byte characters, 4 to 6 to
        // four-byte ones. E2 82 AC runs 0, 2, 3, 7.
        const int continuation[][2] = { { 1, 7 }, { 2, 3 }, { 3, 7 }, { 4, 5 }, { 5, 6 }, { 6, 7 } };
        for (const auto& step : continuation) {
            for (int b = 0x80; b <= 0xBF; ++b)
                Append_Edge_Unsorted(fsa, step[0], b, step[1]);
        }
        Sort_Edges(fsa);
        Add_End_State(fsa, 7, 0);
        // Needs the sorted list, as Rem_Edge searches it. Only single-byte characters lead
        // straight from 0 to 7, so a byte from 0x80 up in the excluded set removes nothing.
        for (int i = 0; i < length; ++i)
            Rem_Edge(fsa, 0, text[i], 7);
        break;
    }
    default:
        break;
    }
    return fsa;
}

FSA* FSA_Create_From_One_FSA(const FSA* fsa, int op)
{
    switch (op) {
    case FSA_OP_STAR:
        return FSA_Create_From_One_FSA_Star(fsa);
    case FSA_OP_PLUS:
        return FSA_Create_From_One_FSA_Plus(fsa);
    case FSA_OP_OPTIONAL:
        return FSA_Create_From_One_FSA_Inter(fsa);
    default:
        return nullptr;
    }
}

FSA* FSA_Create_From_Two_FSA(const FSA* first, const FSA* second, int op)
{
    switch (op) {
    case FSA_OP_CONCAT:
        return FSA_Create_From_Two_FSA_Concat(first, second);
    case FSA_OP_OR:
        return FSA_Create_From_Two_FSA_Or(first, second);
    default:
        return nullptr;
    }
}

FSA* FSA_Create_From_One_FSA_Star(const FSA* fsa)
{
    FSA* result = CopyForStartAsEnd(fsa);
    // The loops go to state 0 of the result, which may be the fresh start. For "ab" this adds 2 ->
    // 0 by epsilon, and the next line lets state 0 accept the empty string.
    AddLoopsBackToStart(result);
    Add_End_State(result, 0, 0);
    return result;
}

FSA* FSA_Create_From_One_FSA_Plus(const FSA* fsa)
{
    // A plain copy is enough: the start is not made an end state here, so paths that return to it
    // cannot accept too much.
    FSA* result = FSA_Create_Copy(fsa);
    AddLoopsBackToStart(result);
    return result;
}

FSA* FSA_Create_From_One_FSA_Inter(const FSA* fsa)
{
    FSA* result = CopyForStartAsEnd(fsa);
    Add_End_State(result, 0, 0);
    return result;
}

FSA* FSA_Create_From_Two_FSA_Or(const FSA* first, const FSA* second)
{
    const int n = first->stateCount;
    FSA* result = FSA_Create();
    // State 0 is new, the first operand takes 1 to n and the second starts at n + 1. With 3 and 2
    // states there are 6, the second operand using 4 and 5. Appending in this order keeps the end
    // states ascending, and each keeps its value, so the alternatives stay distinguishable.
    result->stateCount = n + second->stateCount + 1;
    Append_Edge_Unsorted(result, 0, FSA_EPSILON, 1);
    Append_Edge_Unsorted(result, 0, FSA_EPSILON, n + 1);
    AppendShifted(result, first, 1, true);
    AppendShifted(result, second, n + 1, true);
    Sort_Edges(result);
    return result;
}

FSA* FSA_Create_From_Two_FSA_Concat(const FSA* first, const FSA* second)
{
    const int n = first->stateCount;
    FSA* result = FSA_Create();
    result->stateCount = n + second->stateCount;
    // The first operand's end states are left out: each gets an epsilon edge to state n, the
    // second operand's start, so only the second's end states and values remain.
    AppendShifted(result, first, 0, false);
    for (int i = 0; i < first->endStates->count; ++i)
        Append_Edge_Unsorted(result, EndAt(first, i)->state, FSA_EPSILON, n);
    AppendShifted(result, second, n, true);
    Sort_Edges(result);
    return result;
}

void FSA_Set_Return_Value(FSA* fsa, int value)
{
    // Overwrites the value of each end state, so alternatives that need different values must be
    // marked before they are joined by FSA_Create_From_Two_FSA_Or.
    for (int i = 0; i < fsa->endStates->count; ++i)
        static_cast<FSA_EndState*>(fsa->endStates->items[i])->value = value;
}
