#include "foundation/FSADeterminize.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const FSA_Edge* EdgeAt(const FSA* fsa, int index)
{
    return static_cast<const FSA_Edge*>(fsa->edges->items[index]);
}

const FSA_EndState* EndAt(const FSA* fsa, int index)
{
    return static_cast<const FSA_EndState*>(fsa->endStates->items[index]);
}

void EnsureOptimisation(FSA* fsa)
{
    if (!fsa->optimisation)
        Built_Optimisation_Table(fsa);
}

// Appends to result the targets of the edges labelled symbol that leave state, skipping those
// already present.
void AddTargets(const FSA* fsa, int state, int symbol, IArray* result)
{
    const int high = fsa->optimisation[symbol + 1];
    int index = Find_Edge_Between(fsa, state, symbol, INT_MIN, fsa->optimisation[symbol], high);
    for (; index < high; ++index) {
        const FSA_Edge* edge = EdgeAt(fsa, index);
        if (edge->from != state)
            break;
        if (!IArray_Contains(result, edge->to))
            IArray_Append(result, edge->to);
    }
}

IArray* SortedClosure(FSA* fsa, const IArray* set)
{
    IArray* closure = FSA_Epsilon_Transitive_Closure(fsa, set);
    IArray_HeapSort(closure);
    return closure;
}

void AddEndOfSet(FSA* target, const FSA* source, const IArray* set, int state)
{
    int value;
    if (IsEndingList(source, set, &value))
        Add_End_State(target, state, value);
}

// The processor clock is read in ticks of 10 ms whatever CLOCKS_PER_SEC is, so that the pause
// stays a small fraction of the work on clocks with a fine resolution.
void PauseAfterState(std::clock_t started)
{
    const std::clock_t spent = std::clock() - started;
    const long long ticks = static_cast<long long>(spent) * 100 / CLOCKS_PER_SEC;
    if (ticks <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    else
        std::this_thread::sleep_for(std::chrono::microseconds(1000 * ticks));
}

void ReplaceEdgesAndEnds(FSA* fsa, FSA* built)
{
    PArray_Destroy(fsa->edges);
    PArray_Destroy(fsa->endStates);
    std::free(fsa->optimisation);
    fsa->edges = built->edges;
    fsa->endStates = built->endStates;
    fsa->optimisation = nullptr;
    fsa->stateCount = built->stateCount;
    built->edges = nullptr;
    built->endStates = nullptr;
    FSA_Destroy(built);
}

void DestroySets(PArray* sets)
{
    while (sets->count > 0)
        IArray_Destroy(static_cast<IArray*>(PArray_TakeLast(sets)));
    PArray_Destroy(sets);
}

} // namespace

void Built_Optimisation_Table(FSA* fsa)
{
    std::free(fsa->optimisation);
    const int size = fsa->alphabetSize;
    fsa->optimisation = static_cast<int*>(std::malloc(sizeof(int) * (size + 1)));
    fsa->optimisation[0] = 0;
    for (int symbol = 1; symbol < size; ++symbol)
        fsa->optimisation[symbol] = Find_Edge(fsa, INT_MIN, symbol, INT_MIN);
    fsa->optimisation[size] = fsa->edges->count;
}

IArray* FSA_Transition(FSA* fsa, const IArray* set, int symbol)
{
    EnsureOptimisation(fsa);
    IArray* result = IArray_Create();
    if (symbol < 0 || symbol >= fsa->alphabetSize)
        return result;
    for (int i = 0; i < set->count; ++i)
        AddTargets(fsa, set->items[i], symbol, result);
    return result;
}

IArray* FSA_Epsilon_Transitive_Closure(FSA* fsa, const IArray* set)
{
    EnsureOptimisation(fsa);
    IArray* result = IArray_Create();
    for (int i = 0; i < set->count; ++i) {
        if (!IArray_Contains(result, set->items[i]))
            IArray_Append(result, set->items[i]);
    }
    // The array grows while it is walked: each state is expanded once.
    for (int i = 0; i < result->count; ++i)
        AddTargets(fsa, result->items[i], FSA_EPSILON, result);
    return result;
}

int IsEndingList(const FSA* fsa, const IArray* set, int* value)
{
    int found = 0;
    int smallest = -1;
    for (int i = 0; i < set->count; ++i) {
        const int index = Find_End_State(fsa, set->items[i]);
        if (index < 0)
            continue;
        const int endValue = EndAt(fsa, index)->value;
        if (!found || endValue < smallest)
            smallest = endValue;
        found = 1;
    }
    *value = found ? smallest : -1;
    return found;
}

void FSA_Determinize(FSA* fsa, bool markEnds, PArray** setsOut, bool pause)
{
    Built_Optimisation_Table(fsa);
    FSA* built = FSA_Create();
    built->alphabetSize = fsa->alphabetSize;
    PArray* sets = PArray_Create();

    IArray* start = IArray_Create();
    IArray_Append(start, 0);
    IArray* first = SortedClosure(fsa, start);
    IArray_Destroy(start);
    PArray_Append(sets, first);
    if (markEnds)
        AddEndOfSet(built, fsa, first, 0);

    for (int j = 0; j < sets->count; ++j) {
        const std::clock_t started = std::clock();
        for (int symbol = 1; symbol < fsa->alphabetSize; ++symbol) {
            const IArray* current = static_cast<const IArray*>(sets->items[j]);
            IArray* targets = FSA_Transition(fsa, current, symbol);
            if (targets->count > 0) {
                IArray* next = SortedClosure(fsa, targets);
                int found = -1;
                for (int l = 0; l < sets->count; ++l) {
                    if (IArray_Compare_Sorted(static_cast<const IArray*>(sets->items[l]), next)) {
                        found = l;
                        break;
                    }
                }
                if (found < 0) {
                    found = sets->count;
                    PArray_Append(sets, next);
                    if (markEnds)
                        AddEndOfSet(built, fsa, next, found);
                } else {
                    IArray_Destroy(next);
                }
                Append_Edge_Unsorted(built, j, symbol, found);
            }
            IArray_Destroy(targets);
        }
        if (pause)
            PauseAfterState(started);
    }
    Sort_Edges(built);
    built->stateCount = sets->count;
    ReplaceEdgesAndEnds(fsa, built);

    if (setsOut)
        *setsOut = sets;
    else
        DestroySets(sets);
}

void FSA_Minimalize(FSA* fsa)
{
    const int n = fsa->stateCount;
    const int width = fsa->alphabetSize;
    if (n <= 0)
        return;
    std::vector<int> next(static_cast<size_t>(n) * width, -1);
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        next[static_cast<size_t>(edge->from) * width + edge->symbol] = edge->to;
    }

    std::vector<int> values;
    for (int i = 0; i < fsa->endStates->count; ++i)
        values.push_back(EndAt(fsa, i)->value);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());

    std::vector<int> classOf(n, 0);
    for (int i = 0; i < fsa->endStates->count; ++i) {
        const FSA_EndState* end = EndAt(fsa, i);
        const int rank = static_cast<int>(std::lower_bound(values.begin(), values.end(), end->value) - values.begin());
        classOf[end->state] = 1 + rank;
    }
    int classCount = static_cast<int>(values.size()) + 1;

    // Moore refinement: the image of a state on a symbol is the class of its target (-1 without
    // an edge); a class whose states disagree on an image is split, the part holding its first
    // state keeping the number. New numbers take effect for the following symbols at once.
    std::vector<int> image(n);
    std::vector<int> recorded;
    std::unordered_map<long long, int> groups;
    bool split = true;
    while (split) {
        split = false;
        for (int symbol = 1; symbol < width; ++symbol) {
            for (int s = 0; s < n; ++s) {
                const int target = next[static_cast<size_t>(s) * width + symbol];
                image[s] = target < 0 ? -1 : classOf[target];
            }
            recorded.assign(classCount, INT_MIN);
            bool uniform = true;
            for (int s = 0; s < n; ++s) {
                int& first = recorded[classOf[s]];
                if (first == INT_MIN)
                    first = image[s];
                else if (first != image[s])
                    uniform = false;
            }
            if (uniform)
                continue;
            split = true;
            groups.clear();
            for (int s = 0; s < n; ++s) {
                const int current = classOf[s];
                const long long key = (static_cast<long long>(current) << 32) | static_cast<unsigned>(image[s]);
                auto placed = groups.find(key);
                if (placed == groups.end()) {
                    const int number = image[s] == recorded[current] ? current : classCount++;
                    placed = groups.emplace(key, number).first;
                }
                classOf[s] = placed->second;
            }
        }
    }

    const int startClass = classOf[0];
    if (startClass != 0) {
        for (int s = 0; s < n; ++s) {
            if (classOf[s] == startClass)
                classOf[s] = 0;
            else if (classOf[s] == 0)
                classOf[s] = startClass;
        }
    }

    // Class 0 starts empty when every state is an end state; numbers left unused are dropped.
    std::vector<int> renumber(classCount, -1);
    for (int s = 0; s < n; ++s)
        renumber[classOf[s]] = 0;
    int used = 0;
    for (int c = 0; c < classCount; ++c) {
        if (renumber[c] == 0)
            renumber[c] = used++;
    }
    for (int s = 0; s < n; ++s)
        classOf[s] = renumber[classOf[s]];

    FSA* built = FSA_Create();
    built->alphabetSize = width;
    built->stateCount = used;
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        Append_Edge_Unsorted(built, classOf[edge->from], edge->symbol, classOf[edge->to]);
    }
    Sort_Edges(built);
    for (int i = 0; i < fsa->endStates->count; ++i) {
        const FSA_EndState* end = EndAt(fsa, i);
        Add_End_State(built, classOf[end->state], end->value);
    }
    ReplaceEdgesAndEnds(fsa, built);
}

void FSA_Create_Matrix(const FSA* fsa, int** table, int* stateCount)
{
    const int width = fsa->alphabetSize;
    const size_t cells = static_cast<size_t>(fsa->stateCount) * width;
    int* cellsOut = static_cast<int*>(std::malloc(sizeof(int) * (cells > 0 ? cells : 1)));
    for (size_t i = 0; i < cells; ++i)
        cellsOut[i] = -1;
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        cellsOut[static_cast<size_t>(edge->from) * width + edge->symbol] = edge->to;
    }
    for (int i = 0; i < fsa->endStates->count; ++i) {
        const FSA_EndState* end = EndAt(fsa, i);
        cellsOut[static_cast<size_t>(end->state) * width] = end->value;
    }
    *table = cellsOut;
    *stateCount = fsa->stateCount;
}

int NFA_Recognize(FSA* fsa, const char* bytes, int length)
{
    Built_Optimisation_Table(fsa);
    const unsigned char* input = reinterpret_cast<const unsigned char*>(bytes);
    IArray* start = IArray_Create();
    IArray_Append(start, 0);
    IArray* current = SortedClosure(fsa, start);
    IArray_Destroy(start);
    for (int i = 0; i < length; ++i) {
        // Symbol 0 is the epsilon symbol, never an input byte.
        if (input[i] == 0) {
            IArray_Destroy(current);
            return -1;
        }
        IArray* targets = FSA_Transition(fsa, current, input[i]);
        IArray_Destroy(current);
        if (targets->count == 0) {
            IArray_Destroy(targets);
            return -1;
        }
        current = SortedClosure(fsa, targets);
        IArray_Destroy(targets);
    }
    int value;
    IsEndingList(fsa, current, &value);
    IArray_Destroy(current);
    return value;
}
