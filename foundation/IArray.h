// Growable array of ints used by the automaton library for state sets; kept sorted where the
// sorted-set operations are used on it.
#pragma once

struct IArray {
    int count;
    int capacity;
    int* items;
};

IArray* IArray_Create();
void IArray_Destroy(IArray* array);
void IArray_Append(IArray* array, int value);
// Ignored when index > count.
void IArray_Insert(IArray* array, int index, int value);
// 0 when empty.
int IArray_TakeLast(IArray* array);
// The removed value; 0 when index is out of range.
int IArray_Remove(IArray* array, int index);
int IArray_Contains(const IArray* array, int value);

void IArray_Heapify(IArray* array, int root, int size);
void IArray_BuildHeap(IArray* array);
void IArray_HeapSort(IArray* array);

// Sorted-set operations on an ascending array.
// 1 when the value was already present (nothing inserted), 0 when inserted.
int IArray_Insert_Sorted(IArray* array, int value);
// 1 only when no source value was new to the target.
int IArray_Merge_Sorted(IArray* target, const IArray* source);
int IArray_IndexOf_Sorted(const IArray* array, int value);
// 1 when both hold the same values in the same order; 0 otherwise or for a null argument.
int IArray_Compare_Sorted(const IArray* a, const IArray* b);
