// Growable array of heap blocks used by the automaton library for edges, end states, aliases and
// state sets. It owns its elements: destroying it frees each one with plain free().
#pragma once

struct PArray {
    int count;
    int capacity;
    void** items;
};

PArray* PArray_Create();
// Frees every non-null element with free(), then the array (null allowed).
void PArray_Destroy(PArray* array);
void PArray_Append(PArray* array, void* element);
// Makes room for at least capacity elements at once (in steps of 64), for builders that know how
// many they will append.
void PArray_Reserve(PArray* array, int capacity);
// Index up to count; false (the element stays the caller's) for any other index.
bool PArray_Insert(PArray* array, int index, void* element);
// The functions below hand the removed element to the caller; null when there is none.
void* PArray_TakeLast(PArray* array);
void* PArray_Remove(PArray* array, int index);
