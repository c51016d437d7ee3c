#include "vlm_core/vlm_callback_list.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "log_capture.h"

namespace
{

// Entries A, B, C registered by owners a, b, c; the callback of one of them may remove an owner.
struct SRemovalFixture
{
    CVlmCallbackList<void()> list;
    std::string calls;
    char owners[3] = {'a', 'b', 'c'};

    void AddAll(int removerIndex, int removedIndex)
    {
        for (int i = 0; i < 3; ++i)
        {
            const char name = static_cast<char>('A' + i);
            list.Add(&owners[i],
                     [this, name, i, removerIndex, removedIndex]
                     {
                         calls += name;
                         if (i == removerIndex)
                             list.RemoveOwner(&owners[removedIndex]);
                     });
        }
    }
};

TEST(CallbackListTest, RemovalDuringInvokeCallsEveryRemainingEntryOnce)
{
    struct Case
    {
        int remover;
        int removed;
        const char* firstRun;
        const char* secondRun;
    };
    const Case cases[] = {
        {1, 1, "ABC", "AC"}, // B removes itself: C still called once
        {0, 2, "AB", "AB"},  // A removes C before it ran
        {2, 0, "ABC", "BC"}, // C removes an entry already called
        {0, 0, "ABC", "BC"}, // self-removal at position 0 skips nothing
        {1, 0, "ABC", "BC"}, // B removes an earlier entry
    };
    for (const Case& c : cases)
    {
        SRemovalFixture f;
        f.AddAll(c.remover, c.removed);
        f.list.Invoke();
        EXPECT_EQ(f.calls, c.firstRun) << c.remover << " removes " << c.removed;
        f.calls.clear();
        f.list.Invoke();
        EXPECT_EQ(f.calls, c.secondRun) << c.remover << " removes " << c.removed;
    }
}

TEST(CallbackListTest, EntryAddedDuringInvokeWaitsForTheNextRun)
{
    CVlmCallbackList<void(int)> list;
    std::string calls;
    int owner = 0;
    bool added = false;
    list.Add(&owner,
             [&](int)
             {
                 calls += 'A';
                 if (!added)
                 {
                     added = true;
                     list.Add(&owner, [&](int value) { calls += std::to_string(value); });
                 }
             });
    list.Add(&owner, [&](int) { calls += 'B'; });
    list.Invoke(7);
    EXPECT_EQ(calls, "AB");
    calls.clear();
    list.Invoke(7);
    EXPECT_EQ(calls, "AB7");
    list.RemoveOwner(&owner);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CallbackListTest, RemovingAnEntryAddedDuringInvokeSkipsNoEntryStillDue)
{
    // A adds X under the owner given, then removes that owner; X lies past the running end.
    struct Case
    {
        int xOwner;
        const char* firstRun;
        const char* secondRun;
    };
    const Case cases[] = {
        {3, "ABC", "ABC"}, // X has an owner of its own: B and C are still due
        {2, "AB", "AB"},   // X shares C's owner: C goes too, X never ran
    };
    for (const Case& c : cases)
    {
        CVlmCallbackList<void()> list;
        std::string calls;
        char owners[4] = {'a', 'b', 'c', 'x'};
        bool added = false;
        list.Add(&owners[0],
                 [&]
                 {
                     calls += 'A';
                     if (added)
                         return;
                     added = true;
                     list.Add(&owners[c.xOwner], [&] { calls += 'X'; });
                     list.RemoveOwner(&owners[c.xOwner]);
                 });
        list.Add(&owners[1], [&] { calls += 'B'; });
        list.Add(&owners[2], [&] { calls += 'C'; });
        list.Invoke();
        EXPECT_EQ(calls, c.firstRun) << c.xOwner;
        calls.clear();
        list.Invoke();
        EXPECT_EQ(calls, c.secondRun) << c.xOwner;
    }
}

TEST(CallbackListTest, RemoveOwnerWithoutEntriesChangesNothing)
{
    CVlmCallbackList<void()> list;
    int a = 0, stranger = 0;
    int calls = 0;
    list.Add(&a, [&] { ++calls; });
    list.RemoveOwner(&stranger);
    list.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(CallbackListTest, EmptyFunctionIsRefusedAndNeverCalled)
{
    CLogCapture log;
    CVlmCallbackList<void(int, int)> list;
    int owner = 0;
    EXPECT_FALSE(list.Add(&owner, CVlmCallbackList<void(int, int)>::Function()));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "empty callback"));
    int sum = 0;
    EXPECT_TRUE(list.Add(&owner, [&](int x, int y) { sum += x + y; }));
    EXPECT_NO_THROW(list.Invoke(2, 3));
    EXPECT_EQ(sum, 5);
}

TEST(CallbackListTest, CallbackRemovingItselfMayStillUseWhatItCaptured)
{
    CVlmCallbackList<void()> list;
    int owner = 0;
    std::string seen;
    const std::string captured(64, 'x'); // heap-held, so a destroyed copy would show under the sanitizer
    list.Add(&owner,
             [&list, &owner, &seen, captured]
             {
                 list.RemoveOwner(&owner);
                 seen = captured;
             });
    list.Invoke();
    EXPECT_EQ(seen, captured);
    EXPECT_TRUE(list.IsEmpty());
}

// Entries A, B, C; B invokes the list again on its first call, as a setting's callback that
// corrects its own setting does. In the inner walk an entry may remove an owner.
TEST(CallbackListTest, NestedInvokeWalksItsOwnRangeAndTheOuterOneGoesOn)
{
    struct Case
    {
        // -1: nothing is removed.
        int removedInInnerByA;
        const char* firstRun;
        const char* secondRun;
    };
    const Case cases[] = {
        {-1, "ABABCC", "ABC"}, // every entry once per walk, the outer one going on after B
        {1, "ABACC", "AC"},    // B, running in the outer walk, goes: both walks still reach C once
        {2, "ABAB", "AB"},     // C goes before either walk reached it
        {0, "ABABCC", "BC"},   // A removes itself in the inner walk, which still reaches B and C
    };
    for (const Case& c : cases)
    {
        CVlmCallbackList<void()> list;
        std::string calls;
        const char owners[3] = {'a', 'b', 'c'};
        int depth = 0;
        bool nested = false;
        list.Add(&owners[0],
                 [&]
                 {
                     calls += 'A';
                     if (depth > 0 && c.removedInInnerByA >= 0)
                         list.RemoveOwner(&owners[c.removedInInnerByA]);
                 });
        list.Add(&owners[1],
                 [&]
                 {
                     calls += 'B';
                     if (std::exchange(nested, true))
                         return;
                     ++depth;
                     list.Invoke();
                     --depth;
                 });
        list.Add(&owners[2], [&] { calls += 'C'; });
        list.Invoke();
        EXPECT_EQ(calls, c.firstRun) << c.removedInInnerByA;
        calls.clear();
        list.Invoke();
        EXPECT_EQ(calls, c.secondRun) << c.removedInInnerByA;
    }
}

TEST(CallbackListTest, ClearingInsideANestedInvokeStopsEveryWalk)
{
    CVlmCallbackList<void()> list;
    std::string calls;
    const char owner = 'o';
    bool nested = false;
    list.Add(&owner,
             [&]
             {
                 calls += 'A';
                 if (!std::exchange(nested, true))
                     list.Invoke();
                 else
                     list.Clear();
             });
    list.Add(&owner, [&] { calls += 'B'; });
    list.Invoke();
    EXPECT_EQ(calls, "AA");
    EXPECT_TRUE(list.IsEmpty());
}

} // namespace

TEST(CallbackListTest, AppendCopiesEntriesWithTheirOwnersAndKeepsTheSourceWhole)
{
    CVlmCallbackList<void()> list;
    std::string calls;
    const char owners[2] = {'a', 'b'};
    list.Add(&owners[0], [&] { calls += 'A'; });
    CVlmCallbackList<void()> more;
    more.Add(&owners[1], [&] { calls += 'B'; });
    more.Add(&owners[0], [&] { calls += 'C'; });
    list.Append(more);
    list.Append(list);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(more.GetCount(), 2);
    list.Invoke();
    EXPECT_EQ(calls, "ABCABC");
    list.RemoveOwner(&owners[0]);
    calls.clear();
    list.Invoke();
    EXPECT_EQ(calls, "BB");
}

TEST(CallbackListTest, ClearingFromInsideInvokeStopsTheWalk)
{
    CVlmCallbackList<void()> list;
    std::string calls;
    const char owner = 'o';
    list.Add(&owner, [&] { calls += 'A'; });
    list.Add(&owner,
             [&]
             {
                 calls += 'B';
                 list.Clear();
             });
    list.Add(&owner, [&] { calls += 'C'; });
    list.Invoke();
    EXPECT_EQ(calls, "AB");
    EXPECT_TRUE(list.IsEmpty());
    // The list works as new afterwards.
    list.Add(&owner, [&] { calls += 'D'; });
    list.Invoke();
    EXPECT_EQ(calls, "ABD");
}
