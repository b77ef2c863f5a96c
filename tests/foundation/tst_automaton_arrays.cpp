/*
 * Checks the two growable arrays the automaton is built on: one of plain ints, also used as a
 * sorted set, and one of owned pointers. The tests read count, capacity and items directly, so
 * they pin the growth steps and return codes as well as the contents. Arrays are created and
 * destroyed by hand in each test.
 */
#include "foundation/IArray.h"
#include "foundation/PArray.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

std::vector<int> Items(const IArray* array)
{
    return std::vector<int>(array->items, array->items + array->count);
}

// Appends the values as given and does not sort them, so a caller that goes on to the _Sorted
// functions must list them in ascending order. The caller destroys the array.
IArray* Sorted(std::initializer_list<int> values)
{
    IArray* array = IArray_Create();
    for (int value : values)
        IArray_Append(array, value);
    return array;
}

// Allocated with malloc because elements handed back by the array are released with std::free.
int* NewInt(int value)
{
    int* element = static_cast<int*>(std::malloc(sizeof(int)));
    *element = value;
    return element;
}

} // namespace

TEST(AutomatonArrays, IArrayGrowsAndShrinksBySixtyFour)
{
    IArray* array = IArray_Create();
    EXPECT_EQ(array->capacity, 64);
    for (int i = 0; i < 64; ++i)
        IArray_Append(array, i);
    EXPECT_EQ(array->capacity, 64);
    // The 65th element no longer fits in 64 places, so another block of 64 is added.
    IArray_Append(array, 64);
    EXPECT_EQ(array->capacity, 128);
    IArray_Insert(array, 0, -1);
    EXPECT_EQ(array->count, 66);
    EXPECT_EQ(array->items[0], -1);
    EXPECT_EQ(array->items[65], 64);

    // Shrinks once the count before a removal plus 63 is below the capacity.
    while (array->count > 65)
        IArray_TakeLast(array);
    EXPECT_EQ(array->capacity, 128);
    // The count before this removal is 65, and 65 + 63 = 128 is not below 128, so the block stays.
    IArray_TakeLast(array);
    EXPECT_EQ(array->capacity, 128);
    // Now 64 + 63 = 127 is below 128 and the array shrinks. The gap between growing and shrinking
    // keeps an append and a removal at the boundary from resizing each time.
    IArray_TakeLast(array);
    EXPECT_EQ(array->count, 63);
    EXPECT_EQ(array->capacity, 64);
    // The last removal has 1 + 63 = 64, not below 64, so one block remains even when empty.
    while (array->count > 0)
        IArray_TakeLast(array);
    EXPECT_EQ(array->capacity, 64);
    IArray_Destroy(array);
}

TEST(AutomatonArrays, IArrayRefusesOutOfRangeIndices)
{
    IArray* array = Sorted({ 1, 2, 3 });
    // Index 4 lies past the count of 3 and is ignored, while index 3 equals the count and appends.
    IArray_Insert(array, 4, 9);
    EXPECT_EQ(Items(array), (std::vector<int> { 1, 2, 3 }));
    IArray_Insert(array, 3, 4);
    EXPECT_EQ(Items(array), (std::vector<int> { 1, 2, 3, 4 }));
    // A refused removal returns 0, the same as removing a stored 0 would; the array holds no 0
    // here, so the result is unambiguous.
    EXPECT_EQ(IArray_Remove(array, 4), 0);
    EXPECT_EQ(IArray_Remove(array, -1), 0);
    EXPECT_EQ(IArray_Remove(array, 1), 2);
    EXPECT_EQ(Items(array), (std::vector<int> { 1, 3, 4 }));
    EXPECT_EQ(IArray_TakeLast(array), 4);
    EXPECT_TRUE(IArray_Contains(array, 3));
    EXPECT_FALSE(IArray_Contains(array, 4));
    IArray_TakeLast(array);
    IArray_TakeLast(array);
    EXPECT_EQ(IArray_TakeLast(array), 0);
    IArray_Destroy(array);
    IArray_Destroy(nullptr);
}

TEST(AutomatonArrays, HeapSortSortsAscending)
{
    // The fixed seed makes a failure repeatable. The sizes sit on both sides of the 64-element
    // block, and 500 values drawn from -50 to 49 must contain duplicates.
    std::mt19937 random(7);
    for (int size : { 0, 1, 2, 63, 64, 65, 500 }) {
        IArray* array = IArray_Create();
        std::vector<int> expected;
        for (int i = 0; i < size; ++i) {
            const int value = static_cast<int>(random() % 100) - 50;
            IArray_Append(array, value);
            expected.push_back(value);
        }
        IArray_HeapSort(array);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Items(array), expected) << "size " << size;
        IArray_Destroy(array);
    }
}

TEST(AutomatonArrays, SortedSetOperations)
{
    IArray* set = IArray_Create();
    EXPECT_EQ(IArray_Insert_Sorted(set, 5), 0);
    EXPECT_EQ(IArray_Insert_Sorted(set, 1), 0);
    EXPECT_EQ(IArray_Insert_Sorted(set, 9), 0);
    // The result is 1 when the value was already there and 0 when it was inserted.
    EXPECT_EQ(IArray_Insert_Sorted(set, 5), 1);
    EXPECT_EQ(Items(set), (std::vector<int> { 1, 5, 9 }));
    EXPECT_EQ(IArray_IndexOf_Sorted(set, 9), 2);
    EXPECT_EQ(IArray_IndexOf_Sorted(set, 4), -1);

    IArray* known = Sorted({ 1, 9 });
    // Merging returns 1 only if it added nothing; below, 5 is known but 0 and 10 are new, which
    // gives 0.
    EXPECT_EQ(IArray_Merge_Sorted(set, known), 1);
    IArray* some = Sorted({ 0, 5, 10 });
    EXPECT_EQ(IArray_Merge_Sorted(set, some), 0);
    EXPECT_EQ(Items(set), (std::vector<int> { 0, 1, 5, 9, 10 }));

    IArray* same = Sorted({ 0, 1, 5, 9, 10 });
    EXPECT_EQ(IArray_Compare_Sorted(set, same), 1);
    // First the lengths differ, then after appending 11 they match again and only the last element
    // differs.
    IArray_TakeLast(same);
    EXPECT_EQ(IArray_Compare_Sorted(set, same), 0);
    IArray_Append(same, 11);
    EXPECT_EQ(IArray_Compare_Sorted(set, same), 0);
    EXPECT_EQ(IArray_Compare_Sorted(set, nullptr), 0);
    EXPECT_EQ(IArray_Compare_Sorted(nullptr, set), 0);
    for (IArray* array : { set, known, some, same })
        IArray_Destroy(array);
}

TEST(AutomatonArrays, PArrayOwnsItsElementsAndHandsBackRemovedOnes)
{
    PArray* array = PArray_Create();
    EXPECT_EQ(array->capacity, 64);
    for (int i = 0; i < 130; ++i)
        PArray_Append(array, NewInt(i));
    EXPECT_EQ(array->capacity, 192);
    EXPECT_TRUE(PArray_Insert(array, 0, NewInt(-1)));
    EXPECT_EQ(*static_cast<int*>(array->items[0]), -1);
    int* refused = NewInt(99);
    // A refused insert leaves the element with the caller, who must free it.
    EXPECT_FALSE(PArray_Insert(array, array->count + 1, refused));
    std::free(refused);

    // Index 1 holds 0 because -1 was inserted in front of it. Removal passes ownership to the
    // caller.
    int* removed = static_cast<int*>(PArray_Remove(array, 1));
    EXPECT_EQ(*removed, 0);
    std::free(removed);
    EXPECT_EQ(PArray_Remove(array, array->count), nullptr);
    int* last = static_cast<int*>(PArray_TakeLast(array));
    EXPECT_EQ(*last, 129);
    std::free(last);
    EXPECT_EQ(array->count, 129);
    while (array->count > 60)
        std::free(PArray_TakeLast(array));
    EXPECT_EQ(array->capacity, 64);
    // The rest is freed with the array (checked by the leak sanitizer).
    PArray_Destroy(array);
    PArray* empty = PArray_Create();
    EXPECT_EQ(PArray_TakeLast(empty), nullptr);
    PArray_Destroy(empty);
    PArray_Destroy(nullptr);
}
