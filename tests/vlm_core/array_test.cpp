/*
 * Pins down the growth, element order, ownership and allocator rules of CVlmArray and of the
 * hybrid array that starts in inline storage. Exact capacities and allocation requests are
 * checked, so a change of growth policy shows here even when the contents stay right. A counting
 * allocator records what the arrays ask for and give back, while SCounted counts live objects.
 * Elements and Texts turn an array into a standard vector so that whole sequences can be compared
 * at once.
 */
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Forwards to the default allocator and records every request.
class CCountingAllocator : public CVlmAllocator
{
public:
    // Requests are recorded in order, with sizes in bytes, before being passed on. The flags are
    // expected to be 0 on each request.
    void* Allocate(int bytes, int flags, int alignment) override
    {
        requests.push_back(bytes);
        alignments.push_back(alignment);
        EXPECT_EQ(flags, 0);
        return CVlmNewDeleteAllocator::GetInstance().Allocate(bytes, flags, alignment);
    }
    void Free(void* block) override
    {
        // Freeing null is not counted, so frees can be compared one to one with the number of
        // requests.
        if (block != nullptr)
        {
            ++frees;
        }
        CVlmNewDeleteAllocator::GetInstance().Free(block);
    }

    std::vector<int> requests;
    std::vector<int> alignments;
    int frees = 0;
};

template <typename T>
std::vector<T> Elements(const CVlmArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

std::vector<std::string> Texts(const CVlmArray<CString>& array)
{
    return std::vector<std::string>(array.begin(), array.end());
}

// Counts live objects so that leaks and double destruction show.
struct SCounted
{
    static inline int live = 0;
    // The default of 0 is the value an element gets from EmplaceBack without arguments.
    SCounted(int v = 0) : value(v) { ++live; }
    SCounted(const SCounted& other) : value(other.value) { ++live; }
    // A moved-from object is still alive until it is destroyed, so a move counts as a new object
    // too.
    SCounted(SCounted&& other) noexcept : value(other.value) { ++live; }
    SCounted& operator=(const SCounted&) = default;
    SCounted& operator=(SCounted&&) = default;
    ~SCounted() { --live; }
    bool operator==(const SCounted& other) const { return value == other.value; }
    int value;
};
} // namespace

TEST(CVlmArrayTest, GrowsToExactlyOneThenDoubles)
{
    // Declared outside the block so that it outlives both arrays; the last check runs after they
    // have returned their storage.
    CCountingAllocator counting;
    {
        CVlmArray<int> array(&counting);
        EXPECT_EQ(array.GetCapacity(), 0);
        EXPECT_EQ(array.GetData(), nullptr);
        std::vector<int> capacities;
        for (int i = 0; i < 9; ++i)
        {
            array.Add(i);
            capacities.push_back(array.GetCapacity());
        }
        // Each time the array is full its capacity doubles, starting from 1: the fifth element
        // finds 4 of 4 used and moves to 8. In bytes, with four-byte ints, that makes requests of
        // 4, 8, 16, 32 and 64.
        EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
        EXPECT_EQ(counting.requests, (std::vector<int>{4, 8, 16, 32, 64}));
        EXPECT_EQ(counting.alignments, (std::vector<int>{4, 4, 4, 4, 4}));
        EXPECT_EQ(counting.frees, 4);

        // Clear keeps the buffer: refilling up to the capacity asks for nothing.
        array.Clear();
        EXPECT_EQ(array.GetCapacity(), 16);
        for (int i = 0; i < 16; ++i)
        {
            array.Add(i);
        }
        EXPECT_EQ(counting.requests.size(), 5u);

        // A range insertion grows to the needed size when that beats doubling.
        CVlmArray<int> big(&counting);
        big.Resize(3);
        std::vector<int> many(40, 1);
        big.InsertRange(1, many.data(), 40);
        // Three elements plus forty need 43, more than twice the old capacity, so the block is
        // sized to the need.
        EXPECT_EQ(big.GetCapacity(), 43);
    }
    EXPECT_EQ(counting.frees, static_cast<int>(counting.requests.size()));
}

TEST(CVlmArrayTest, InsertsInOrderWithAndWithoutRoom)
{
    CVlmArray<int> array;
    array.Insert(0, 3);
    array.Insert(0, 1); // full: the new element first, the old order after
    array.Insert(1, 2); // full again
    array.Insert(3, 4); // room: appends at size
    array.Insert(0, 0); // room: rotates into place
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3, 4}));
    // Five elements sit in a capacity of eight here, so this insertion needs no new block. The
    // returned pointer leads to the new element.
    EXPECT_EQ(*array.Emplace(2, 9), 9);
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 9, 2, 3, 4}));

    const int more[] = {7, 8};
    array.InsertRange(1, more, 2); // room (capacity 8)
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 7, 8, 1, 9, 2, 3, 4}));
    // Eight of eight are used. Ten are needed, but doubling gives 16, and the larger figure wins.
    array.InsertRange(8, more, 2); // full
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 7, 8, 1, 9, 2, 3, 4, 7, 8}));
    EXPECT_EQ(array.GetCapacity(), 16);
}

TEST(CVlmArrayTest, EmplaceBackMakesTheElementAtTheEndWithAndWithoutRoom)
{
    const int before = SCounted::live;
    {
        CVlmArray<SCounted> array;
        EXPECT_EQ(array.EmplaceBack(1)->value, 1); // full (no storage yet)
        array.EmplaceBack(2);                      // full again
        // The two elements fill a capacity of 2; reserving 4 gives the next call room to build in
        // place.
        array.Reserve(4);
        SCounted* third = array.EmplaceBack(); // room
        EXPECT_EQ(third, array.GetData() + 2);
        std::vector<int> values;
        for (const SCounted& element : array)
            values.push_back(element.value);
        EXPECT_EQ(values, (std::vector<int>{1, 2, 0}));
        EXPECT_EQ(SCounted::live, before + 3);
    }
    EXPECT_EQ(SCounted::live, before);
}

TEST(CVlmArrayTest, InsertingItsOwnElementIntoAFullArrayCopiesItIntact)
{
    CVlmArray<CString> array;
    array.Add("a long text that lives on the heap, first");
    array.Add("second");
    ASSERT_EQ(array.GetSize(), array.GetCapacity());
    // The argument refers into the block that growth is about to replace, so the copy must be made
    // before the old block is emptied or freed.
    array.Insert(1, array[0]); // full
    array.Insert(0, array[2]); // room: the copy is made before the rotation
    EXPECT_EQ(Texts(array),
              (std::vector<std::string>{"second", "a long text that lives on the heap, first",
                                        "a long text that lives on the heap, first", "second"}));

    // Ranges taken from the array itself, with room and without.
    array.Insert(4, array[1]);
    ASSERT_EQ(array.GetSize(), 5);
    // The source range, indices 3 and 4, is itself shifted by two during the insertion, so reading
    // it after the shift would give the wrong elements.
    array.InsertRange(0, array.GetData() + 3, 2); // room: capacity 8
    EXPECT_EQ(array[0], "second");
    EXPECT_EQ(array[1], "a long text that lives on the heap, first");
    array.InsertRange(7, array.GetData(), 7); // full: 7 + 7 > 8
    EXPECT_EQ(array.GetSize(), 14);
    EXPECT_EQ(array[7], "second");
    EXPECT_EQ(array[13], array[6]);

    // Appending its own elements, with room (the inline path) and once full.
    ASSERT_EQ(array.GetCapacity(), 16);
    array.Add(array[1]);
    array.Add(array[0]);
    ASSERT_EQ(array.GetSize(), array.GetCapacity());
    // The array is full again, so index 15 has to be copied before its block is given up.
    array.Add(array[15]);
    EXPECT_EQ(Texts(array).back(), "second");
    EXPECT_EQ(array[14], "a long text that lives on the heap, first");
    EXPECT_EQ(array.GetSize(), 17);
}

TEST(CVlmArrayTest, ErasesRemovesAndFinds)
{
    CVlmArray<CString> array;
    for (const char* text : {"a", "b", "a", "c"})
    {
        array.Add(text);
    }
    EXPECT_EQ(array.Find("c"), 3);
    EXPECT_EQ(array.Find("zz"), -1);
    // Remove returns how many elements went; the others close up in order and the capacity stays
    // 4.
    EXPECT_EQ(array.Remove("a"), 2);
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(array.GetCapacity(), 4);

    EXPECT_FALSE(array.RemoveFirst("zz"));
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"b", "c"}));

    for (const char* text : {"d", "e", "f"})
    {
        array.Add(text);
    }
    std::pair<int, CString*> none = array.EraseRange(2, 2);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.second, array.GetData() + 2);
    // The end index is not included: from b, c, d, e, f this takes c and d, and the returned
    // pointer leads to e, which now stands at index 1.
    std::pair<int, CString*> erased = array.EraseRange(1, 3);
    EXPECT_EQ(erased.first, 2);
    EXPECT_EQ(*erased.second, "e");
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"b", "e", "f"}));

    EXPECT_TRUE(array.RemoveFirst("e"));
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"b", "f"}));

    // Removing by a value that is itself an element must not lose track of it while compacting.
    array.Assign(std::vector<CString>{"x", "y", "x", "x", "z"}.data(), 5);
    // The first kept element, "y", is written over index 0. Comparing through the original
    // reference would from then on look for "y" and keep the remaining "x" values.
    EXPECT_EQ(array.Remove(array[0]), 3);
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"y", "z"}));
}

TEST(CVlmArrayTest, ResizeZeroesNewBytesAndKeepsTheBuffer)
{
    CCountingAllocator counting;
    CVlmArray<unsigned char> bytes(&counting);
    bytes.Resize(2);
    bytes[0] = 0xAA;
    bytes[1] = 0xBB;
    // Shrinking leaves the 0xBB byte in the buffer, so growing again has to clear it instead of
    // relying on fresh memory.
    bytes.Resize(1);
    bytes.Resize(64);
    EXPECT_EQ(bytes[0], 0xAA);
    for (int i = 1; i < 64; ++i)
    {
        ASSERT_EQ(bytes[i], 0) << i; // the old 0xBB byte too
    }
    EXPECT_EQ(counting.alignments, (std::vector<int>{1, 1}));
    bytes.Resize(0);
    EXPECT_EQ(bytes.GetCapacity(), 64);
}

TEST(CVlmArrayTest, ReserveTakesOneBlockThatGrowingUpToItKeeps)
{
    CCountingAllocator counting;
    CVlmArray<CString> array(&counting);
    array.Assign(std::vector<CString>{"a", "b", "c"}.data(), 3);
    // Taken after Assign, so only requests from Reserve onwards are counted below.
    const size_t before = counting.requests.size();
    array.Reserve(100);
    EXPECT_EQ(array.GetCapacity(), 100);
    EXPECT_EQ(Texts(array), (std::vector<std::string>{"a", "b", "c"})) << "the elements move over intact";
    for (int i = 0; i < 97; ++i)
        array.Add("x");
    EXPECT_EQ(counting.requests.size(), before + 1) << "one block, and no growth up to it";
    EXPECT_EQ(counting.requests.back(), 100 * int(sizeof(CString)));
    array.Reserve(10);
    EXPECT_EQ(array.GetCapacity(), 100) << "a smaller reserve never shrinks";
    EXPECT_EQ(array.GetSize(), 100);
    EXPECT_EQ(array[2], CString("c"));
}

TEST(CVlmArrayTest, AssignCopiesInEachCaseWithoutLeaking)
{
    struct Case
    {
        int startSize;
        int count;
        int capacity;
    };
    // Fewer than the live elements, more but within the capacity, beyond the capacity.
    const Case cases[] = {{4, 2, 4}, {2, 3, 4}, {3, 6, 8}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        {
            CVlmArray<SCounted> array;
            // Four additions give a capacity of 4, which the Resize below keeps. Assigning six
            // then needs a new block, and doubling gives 8; two or three fit without one.
            for (int i = 0; i < 4; ++i)
            {
                array.Add(SCounted(100 + i));
            }
            array.Resize(c.startSize);
            // Resizing to 0 would keep the capacity of 4, so the empty case also drops the buffer
            // to expect 0.
            if (c.startSize == 0)
            {
                array.ShrinkToFit();
            }
            std::vector<SCounted> source;
            for (int i = 0; i < c.count; ++i)
            {
                source.emplace_back(i);
            }
            array.Assign(source.data(), c.count);
            ASSERT_EQ(array.GetSize(), c.count);
            EXPECT_EQ(array.GetCapacity(), c.capacity) << c.startSize << " -> " << c.count;
            for (int i = 0; i < c.count; ++i)
            {
                EXPECT_EQ(array[i].value, i);
            }
            // The source vector still holds its own objects, hence twice the count: for six
            // assigned, twelve live.
            EXPECT_EQ(SCounted::live, 2 * c.count);
        }
        EXPECT_EQ(SCounted::live, 0);
    }

    CVlmArray<int> a;
    CVlmArray<int> b;
    for (int i = 0; i < 3; ++i)
    {
        a.Add(i);
        b.Add(i);
    }
    EXPECT_TRUE(a == b);
    b[2] = 7;
    EXPECT_FALSE(a == b);
    b.Resize(2);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
}

TEST(CVlmArrayTest, CopyHoldsExactlyTheSourceElementsOnTheDefaultAllocator)
{
    CCountingAllocator counting;
    CVlmArray<CString> source(&counting);
    for (const char* text : {"a", "b", "c", "d", "e"})
    {
        source.Add(text);
    }
    ASSERT_EQ(source.GetCapacity(), 8);
    const CVlmArray<CString> copy(source);
    // Five elements in a capacity of 8 are copied into a block of exactly 5. The copy also takes
    // the default allocator, not the counting one of its source.
    EXPECT_EQ(copy.GetCapacity(), 5);
    EXPECT_EQ(copy.GetAllocator(), &CVlmNewDeleteAllocator::GetInstance());
    EXPECT_TRUE(copy == source);

    // A null allocator stands for the default one.
    EXPECT_EQ(CVlmArray<int>(nullptr).GetAllocator(), &CVlmNewDeleteAllocator::GetInstance());
}

TEST(CVlmArrayTest, MoveAndSwapHandOverTheBufferOnlyBetweenEqualAllocators)
{
    CVlmArray<CString> a;
    a.Add("one");
    a.Add("two");
    const CString* buffer = a.GetData();
    CVlmArray<CString> b(std::move(a));
    EXPECT_EQ(b.GetData(), buffer);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);

    CCountingAllocator counting;
    // The counting allocator cannot take over a block from the default one, so c requests its own
    // and the elements move across into it.
    CVlmArray<CString> c(std::move(b), &counting);
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.GetData(), buffer); // a different allocator: b keeps its storage
    EXPECT_EQ(counting.requests.size(), 1u);

    CVlmArray<CString> d;
    d.Add("three");
    // Each array keeps its allocator, so here the elements change places and not the buffers.
    d.Swap(c); // different allocators
    EXPECT_EQ(Texts(d), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"three"}));
    EXPECT_EQ(c.GetAllocator(), &counting);
    EXPECT_EQ(d.GetAllocator(), &CVlmNewDeleteAllocator::GetInstance());

    CVlmArray<CString> e;
    const CString* dBuffer = d.GetData();
    e.Swap(d); // same allocator: headers exchanged
    EXPECT_EQ(e.GetData(), dBuffer);
    EXPECT_EQ(d.GetData(), nullptr);

    // Moving an array onto itself must not empty it.
    e = std::move(e);
    EXPECT_EQ(e.GetSize(), 2);
}

TEST(CVlmArrayTest, DeleteAllDeletesOwnedObjectsAndKeepsTheBuffer)
{
    CVlmArray<SCounted*> owners;
    owners.Add(new SCounted(1));
    // Deleting null does nothing, so a null entry is allowed among owned pointers.
    owners.Add(nullptr);
    owners.Add(new SCounted(2));
    EXPECT_EQ(SCounted::live, 2);
    owners.DeleteAll();
    EXPECT_EQ(SCounted::live, 0);
    EXPECT_EQ(owners.GetSize(), 0);
    EXPECT_EQ(owners.GetCapacity(), 4);
}

TEST(CVlmHybridArrayTest, StaysInlineUntilFullThenStaysOnTheHeap)
{
    CVlmHybridArray<int, 4> array;
    EXPECT_TRUE(array.IsInline());
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(array.GetSize(), 0);
    for (int i = 0; i < 4; ++i)
    {
        array.Add(i);
    }
    EXPECT_TRUE(array.IsInline());
    array.Add(4);
    EXPECT_FALSE(array.IsInline());
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3, 4}));

    array.Clear();
    for (int i = 0; i < 4; ++i)
    {
        array.Add(i);
    }
    // Clear alone does not bring the array back inline; ShrinkToFit does, as the four elements
    // fit.
    EXPECT_FALSE(array.IsInline());
    EXPECT_EQ(array.GetCapacity(), 8);

    array.ShrinkToFit();
    EXPECT_TRUE(array.IsInline());
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3}));

    CVlmHybridArray<int, 1> one;
    one.Add(1);
    one.Add(2);
    EXPECT_EQ(one.GetCapacity(), 2); // max(N + 1, 2N)
}

TEST(CVlmHybridArrayTest, InlineRoomIsLentOnlyToItsOwnArray)
{
    CVlmHybridArray<CString, 2> array;
    // The inline room is reached through the array's allocator, which must check who is asking.
    CVlmArrayBufAllocator<CString>* allocator =
        dynamic_cast<CVlmArrayBufAllocator<CString>*>(array.GetAllocator());
    ASSERT_NE(allocator, nullptr);

    CVlmArray<CString> stranger;
    CString* data = nullptr;
    int capacity = -1;
    // Another array gets no room: the outputs keep their starting values, null and -1.
    allocator->GetInlineBuffer(&stranger, &data, &capacity);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(capacity, -1);
    allocator->GetInlineBuffer(&array, &data, &capacity);
    EXPECT_EQ(data, array.GetData());
    EXPECT_EQ(capacity, 2);
}

TEST(CVlmHybridArrayTest, CopiesMovesAndDestroysWithoutLeaking)
{
    {
        CVlmHybridArray<SCounted, 3> small;
        small.Add(SCounted(1));
        small.Add(SCounted(2));
        CVlmHybridArray<SCounted, 3> copy(small);
        EXPECT_TRUE(copy.IsInline());
        EXPECT_TRUE(copy == small);

        CVlmHybridArray<SCounted, 3> grown;
        for (int i = 0; i < 5; ++i)
        {
            grown.Add(SCounted(i));
        }
        EXPECT_FALSE(grown.IsInline());

        // A plain array takes the hybrid's elements; the hybrid keeps its inline room, emptied.
        CVlmArray<SCounted> plain;
        plain = std::move(small);
        EXPECT_EQ(plain.GetSize(), 2);
        EXPECT_EQ(small.GetSize(), 0);
        EXPECT_TRUE(small.IsInline());
        EXPECT_EQ(small.GetCapacity(), 3);

        // Hybrid to hybrid moves elements too: each keeps its own allocator.
        copy = std::move(grown);
        EXPECT_EQ(copy.GetSize(), 5);
        EXPECT_FALSE(copy.IsInline());
        // Moving the elements out leaves grown with its heap block, so it is empty but not inline.
        EXPECT_FALSE(grown.IsInline());

        grown.Swap(plain);
        EXPECT_EQ(grown.GetSize(), 2);
        EXPECT_EQ(plain.GetSize(), 0);

        CVlmHybridArray<SCounted, 3> moved(std::move(copy));
        EXPECT_EQ(moved.GetSize(), 5);
        EXPECT_EQ(copy.GetSize(), 0);
        // Five in moved and two in grown; small, copy and plain are empty.
        EXPECT_EQ(SCounted::live, 7);
    }
    EXPECT_EQ(SCounted::live, 0);
}

TEST(CVlmHybridArrayTest, ShrinkToFitUsesAnExactHeapBlockWhenTheInlineRoomIsTooSmall)
{
    CVlmStaticArray<int, 2> array;
    for (int i = 0; i < 5; ++i)
    {
        array.Add(i);
    }
    EXPECT_EQ(array.GetCapacity(), 8);
    // Five elements do not fit the inline room of 2, so the array stays on the heap in a block of
    // exactly 5.
    array.ShrinkToFit();
    EXPECT_FALSE(array.IsInline());
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_EQ(Elements(array), (std::vector<int>{0, 1, 2, 3, 4}));

    CVlmArray<int> plain;
    plain.Add(1);
    plain.Add(2);
    plain.Add(3);
    plain.ShrinkToFit();
    EXPECT_EQ(plain.GetCapacity(), 3);
    plain.Clear();
    // With no elements and no inline room, shrinking gives up the buffer altogether.
    plain.ShrinkToFit();
    EXPECT_EQ(plain.GetCapacity(), 0);
    EXPECT_EQ(plain.GetData(), nullptr);
}
