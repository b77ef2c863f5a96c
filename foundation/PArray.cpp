#include "foundation/PArray.h"

#include <cstdlib>
#include <cstring>

namespace {

const int kStep = 64;

void Resize(PArray* array, int capacity)
{
    array->items = static_cast<void**>(std::realloc(array->items, sizeof(void*) * capacity));
    for (int i = array->capacity; i < capacity; ++i)
        array->items[i] = nullptr;
    array->capacity = capacity;
}

} // namespace

PArray* PArray_Create()
{
    PArray* array = static_cast<PArray*>(std::malloc(sizeof(PArray)));
    array->count = 0;
    array->capacity = 0;
    array->items = nullptr;
    Resize(array, kStep);
    return array;
}

void PArray_Destroy(PArray* array)
{
    if (!array)
        return;
    for (int i = 0; i < array->count; ++i)
        std::free(array->items[i]);
    std::free(array->items);
    std::free(array);
}

void PArray_Append(PArray* array, void* element)
{
    if (array->count == array->capacity)
        Resize(array, array->capacity + kStep);
    array->items[array->count++] = element;
}

void PArray_Reserve(PArray* array, int capacity)
{
    if (capacity > array->capacity)
        Resize(array, (capacity + kStep - 1) / kStep * kStep);
}

bool PArray_Insert(PArray* array, int index, void* element)
{
    if (index < 0 || index > array->count)
        return false;
    if (array->count == array->capacity)
        Resize(array, array->capacity + kStep);
    std::memmove(array->items + index + 1, array->items + index, sizeof(void*) * (array->count - index));
    array->items[index] = element;
    ++array->count;
    return true;
}

void* PArray_TakeLast(PArray* array)
{
    if (array->count == 0)
        return nullptr;
    return PArray_Remove(array, array->count - 1);
}

void* PArray_Remove(PArray* array, int index)
{
    if (index < 0 || index >= array->count)
        return nullptr;
    void* element = array->items[index];
    const int countBefore = array->count;
    std::memmove(array->items + index, array->items + index + 1, sizeof(void*) * (array->count - index - 1));
    --array->count;
    array->items[array->count] = nullptr;
    if (countBefore + kStep - 1 < array->capacity) {
        array->capacity -= kStep;
        array->items = static_cast<void**>(std::realloc(array->items, sizeof(void*) * array->capacity));
    }
    return element;
}
