/*
 * Implements the int array on malloc and realloc, with capacity moving in steps of 64. Insertions
 * and removals shift the tail with memmove, so the items stay contiguous and in order. The
 * sorted-set functions share one binary search and need an array already ascending; an unsorted
 * one can be put in order with IArray_HeapSort first. The heap functions reorder the items in
 * place and leave count and capacity alone.
 */
#include "foundation/IArray.h"

#include <cstdlib>
#include <cstring>

namespace {

const int kStep = 64;

// Callers grow only when count equals capacity, so one step makes room for the next item.
void Grow(IArray* array)
{
    array->capacity += kStep;
    array->items = static_cast<int*>(std::realloc(array->items, sizeof(int) * array->capacity));
}

// Gives back one step only once it is wholly unused, with one item of slack. At capacity 128,
// removing from 65 items keeps the block, since 65 + 63 is not below 128; removing from 64 shrinks
// it to 64. Capacity never falls below 64 here, because a removal starts from at least one item.
void ShrinkAfterRemoval(IArray* array, int countBefore)
{
    if (countBefore + kStep - 1 < array->capacity) {
        array->capacity -= kStep;
        array->items = static_cast<int*>(std::realloc(array->items, sizeof(int) * array->capacity));
    }
}

// Index of the first item not below value.
int LowerBound(const IArray* array, int value)
{
    int low = 0;
    int high = array->count;
    // The answer stays within low..high; count itself results when every item is below value.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (array->items[middle] < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

IArray* IArray_Create()
{
    IArray* array = static_cast<IArray*>(std::malloc(sizeof(IArray)));
    array->count = 0;
    array->capacity = kStep;
    array->items = static_cast<int*>(std::malloc(sizeof(int) * kStep));
    return array;
}

void IArray_Destroy(IArray* array)
{
    if (!array)
        return;
    std::free(array->items);
    std::free(array);
}

void IArray_Append(IArray* array, int value)
{
    if (array->count == array->capacity)
        Grow(array);
    array->items[array->count++] = value;
}

void IArray_Insert(IArray* array, int index, int value)
{
    if (index < 0 || index > array->count)
        return;
    if (array->count == array->capacity)
        Grow(array);
    std::memmove(array->items + index + 1, array->items + index, sizeof(int) * (array->count - index));
    array->items[index] = value;
    ++array->count;
}

int IArray_TakeLast(IArray* array)
{
    if (array->count == 0)
        return 0;
    return IArray_Remove(array, array->count - 1);
}

int IArray_Remove(IArray* array, int index)
{
    if (index < 0 || index >= array->count)
        return 0;
    const int value = array->items[index];
    const int countBefore = array->count;
    std::memmove(array->items + index, array->items + index + 1, sizeof(int) * (array->count - index - 1));
    --array->count;
    ShrinkAfterRemoval(array, countBefore);
    return value;
}

int IArray_Contains(const IArray* array, int value)
{
    for (int i = 0; i < array->count; ++i) {
        if (array->items[i] == value)
            return 1;
    }
    return 0;
}

// Sinks the root item until neither child is larger; both subtrees must already be max-heaps.
void IArray_Heapify(IArray* array, int root, int size)
{
    int* items = array->items;
    for (;;) {
        const int left = 2 * root + 1;
        const int right = left + 1;
        int largest = root;
        if (left < size && items[left] > items[largest])
            largest = left;
        if (right < size && items[right] > items[largest])
            largest = right;
        if (largest == root)
            return;
        const int swap = items[root];
        items[root] = items[largest];
        items[largest] = swap;
        root = largest;
    }
}

void IArray_BuildHeap(IArray* array)
{
    // Starts at the last parent: with 5 items that is index 1, whose children are 3 and 4.
    for (int i = array->count / 2 - 1; i >= 0; --i)
        IArray_Heapify(array, i, array->count);
}

void IArray_HeapSort(IArray* array)
{
    IArray_BuildHeap(array);
    // The largest item moves behind the shrinking heap, giving ascending order.
    for (int end = array->count - 1; end > 0; --end) {
        const int swap = array->items[0];
        array->items[0] = array->items[end];
        array->items[end] = swap;
        IArray_Heapify(array, 0, end);
    }
}

int IArray_Insert_Sorted(IArray* array, int value)
{
    const int index = LowerBound(array, value);
    if (index < array->count && array->items[index] == value)
        return 1;
    IArray_Insert(array, index, value);
    return 0;
}

int IArray_Merge_Sorted(IArray* target, const IArray* source)
{
    int nothingNew = 1;
    for (int i = 0; i < source->count; ++i) {
        if (IArray_Insert_Sorted(target, source->items[i]) == 0)
            nothingNew = 0;
    }
    return nothingNew;
}

int IArray_IndexOf_Sorted(const IArray* array, int value)
{
    const int index = LowerBound(array, value);
    return (index < array->count && array->items[index] == value) ? index : -1;
}

int IArray_Compare_Sorted(const IArray* a, const IArray* b)
{
    if (!a || !b || a->count != b->count)
        return 0;
    // Equal counts make this byte comparison valid; two empty arrays match.
    return std::memcmp(a->items, b->items, sizeof(int) * a->count) == 0 ? 1 : 0;
}
