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

// The hot loops below reuse these scratch forms, so that a step allocates only for a new state.
void TransitionInto(FSA* fsa, const IArray* set, int symbol, IArray* targets)
{
    targets->count = 0;
    for (int i = 0; i < set->count; ++i)
        AddTargets(fsa, set->items[i], symbol, targets);
}

// Extends a set without repeated states by its epsilon closure; the array grows while it is
// walked, each state is expanded once.
void CloseInPlace(FSA* fsa, IArray* set)
{
    for (int i = 0; i < set->count; ++i)
        AddTargets(fsa, set->items[i], FSA_EPSILON, set);
}

IArray* CopyOf(const IArray* set)
{
    IArray* copy = IArray_Create();
    for (int i = 0; i < set->count; ++i)
        IArray_Append(copy, set->items[i]);
    return copy;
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

size_t SetHash(const IArray* set)
{
    size_t hash = static_cast<size_t>(set->count);
    for (int i = 0; i < set->count; ++i)
        hash = hash * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(set->items[i]));
    return hash;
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
    int* table = static_cast<int*>(std::malloc(sizeof(int) * (size + 1)));
    // One pass over the edges, sorted by symbol: entry s is the first edge whose symbol is >= s.
    const int count = fsa->edges->count;
    int index = 0;
    table[0] = 0;
    for (int symbol = 1; symbol < size; ++symbol) {
        while (index < count && EdgeAt(fsa, index)->symbol < symbol)
            ++index;
        table[symbol] = index;
    }
    table[size] = count;
    fsa->optimisation = table;
}

IArray* FSA_Transition(FSA* fsa, const IArray* set, int symbol)
{
    EnsureOptimisation(fsa);
    IArray* result = IArray_Create();
    if (symbol >= 0 && symbol < fsa->alphabetSize)
        TransitionInto(fsa, set, symbol, result);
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
    CloseInPlace(fsa, result);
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

bool FSA_Determinize(FSA* fsa, bool markEnds, PArray** setsOut, bool pause, const std::atomic<bool>* stop)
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
    std::unordered_multimap<size_t, int> index;
    index.emplace(SetHash(first), 0);
    // Edges gathered per symbol come out in the edge order (symbol, from, to) without sorting.
    std::vector<std::vector<std::pair<int, int>>> edgesBySymbol(static_cast<size_t>(fsa->alphabetSize));
    if (markEnds)
        AddEndOfSet(built, fsa, first, 0);

    IArray* next = IArray_Create();
    for (int j = 0; j < sets->count; ++j) {
        if (stop && stop->load()) {
            IArray_Destroy(next);
            FSA_Destroy(built);
            DestroySets(sets);
            return false;
        }
        const std::clock_t started = std::clock();
        for (int symbol = 1; symbol < fsa->alphabetSize; ++symbol) {
            const IArray* current = static_cast<const IArray*>(sets->items[j]);
            TransitionInto(fsa, current, symbol, next);
            if (next->count > 0) {
                CloseInPlace(fsa, next);
                IArray_HeapSort(next);
                // Sets are found through a hash of their states, each hit confirmed in full; the
                // numbering is that of a search of the whole list in creation order.
                const size_t hash = SetHash(next);
                int found = -1;
                const auto candidates = index.equal_range(hash);
                for (auto it = candidates.first; it != candidates.second; ++it) {
                    if (IArray_Compare_Sorted(static_cast<const IArray*>(sets->items[it->second]), next)) {
                        found = it->second;
                        break;
                    }
                }
                if (found < 0) {
                    found = sets->count;
                    PArray_Append(sets, CopyOf(next));
                    index.emplace(hash, found);
                    if (markEnds)
                        AddEndOfSet(built, fsa, next, found);
                }
                edgesBySymbol[symbol].emplace_back(j, found);
            }
        }
        if (pause)
            PauseAfterState(started);
    }
    IArray_Destroy(next);
    size_t edgeCount = 0;
    for (const auto& edges : edgesBySymbol)
        edgeCount += edges.size();
    PArray_Reserve(built->edges, static_cast<int>(edgeCount));
    for (int symbol = 1; symbol < fsa->alphabetSize; ++symbol) {
        for (const auto& edge : edgesBySymbol[symbol])
            Append_Edge_Unsorted(built, edge.first, symbol, edge.second);
    }
    built->stateCount = sets->count;
    ReplaceEdgesAndEnds(fsa, built);

    if (setsOut)
        *setsOut = sets;
    else
        DestroySets(sets);
    return true;
}

void FSA_Minimalize(FSA* fsa)
{
    const int n = fsa->stateCount;
    const int width = fsa->alphabetSize;
    if (n <= 0)
        return;
    // Targets by symbol, then state; symbols without any edge never split a class.
    std::vector<int> next(static_cast<size_t>(n) * width, -1);
    std::vector<int> symbols;
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        if (edge->symbol == FSA_EPSILON)
            continue;
        if (symbols.empty() || symbols.back() != edge->symbol)
            symbols.push_back(edge->symbol);
        next[static_cast<size_t>(edge->symbol) * n + edge->from] = edge->to;
    }

    std::vector<int> values;
    values.reserve(static_cast<size_t>(fsa->endStates->count));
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
    int* classes = classOf.data();
    int* images = image.data();
    bool split = true;
    while (split) {
        split = false;
        for (const int symbol : symbols) {
            const int* targets = next.data() + static_cast<size_t>(symbol) * n;
            for (int s = 0; s < n; ++s)
                images[s] = targets[s] < 0 ? -1 : classes[targets[s]];
            recorded.assign(classCount, INT_MIN);
            int* firstImage = recorded.data();
            bool uniform = true;
            for (int s = 0; s < n; ++s) {
                int& first = firstImage[classes[s]];
                if (first == INT_MIN)
                    first = images[s];
                else if (first != images[s])
                    uniform = false;
            }
            if (uniform)
                continue;
            split = true;
            groups.clear();
            for (int s = 0; s < n; ++s) {
                const int current = classes[s];
                const long long key = (static_cast<long long>(current) << 32) | static_cast<unsigned>(images[s]);
                auto placed = groups.find(key);
                if (placed == groups.end()) {
                    const int number = images[s] == firstImage[current] ? current : classCount++;
                    placed = groups.emplace(key, number).first;
                }
                classes[s] = placed->second;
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
    // States of one class agree on every target class, so one table of classes holds the edges;
    // read symbol by symbol it gives them in edge order, each once.
    std::vector<int> classNext(static_cast<size_t>(used) * width, -1);
    for (int i = 0; i < fsa->edges->count; ++i) {
        const FSA_Edge* edge = EdgeAt(fsa, i);
        classNext[static_cast<size_t>(classOf[edge->from]) * width + edge->symbol] = classOf[edge->to];
    }
    PArray_Reserve(built->edges, fsa->edges->count);
    for (int symbol = 0; symbol < width; ++symbol) {
        for (int c = 0; c < used; ++c) {
            const int target = classNext[static_cast<size_t>(c) * width + symbol];
            if (target >= 0)
                Append_Edge_Unsorted(built, c, symbol, target);
        }
    }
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
    // A table that exists is current: every change of the edges drops it.
    EnsureOptimisation(fsa);
    const unsigned char* input = reinterpret_cast<const unsigned char*>(bytes);
    IArray* current = IArray_Create();
    IArray_Append(current, 0);
    CloseInPlace(fsa, current);
    IArray_HeapSort(current);
    IArray* targets = IArray_Create();
    int value = -1;
    int i = 0;
    for (; i < length; ++i) {
        // Symbol 0 is the epsilon symbol, never an input byte.
        if (input[i] == 0)
            break;
        TransitionInto(fsa, current, input[i], targets);
        if (targets->count == 0)
            break;
        CloseInPlace(fsa, targets);
        IArray_HeapSort(targets);
        IArray* swap = current;
        current = targets;
        targets = swap;
    }
    if (i == length)
        IsEndingList(fsa, current, &value);
    IArray_Destroy(current);
    IArray_Destroy(targets);
    return value;
}
