/*
 * Exercises intrusive reference counting with small classes that report their destruction or
 * release into counters. An object starts with a count of zero, owning pointers raise and lower
 * it, and the drop of the last one runs the Release of the pointee's class, which deletes the
 * object, queues it or puts it on a free list. CQueuedOnRelease and CPooled keep static lists that
 * outlive a test, so their tests have to empty or reset them.
 */
#include "vlm_core/vlm_ref_counted.h"

#include "vlm_core/vlm_array.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// The destructor writes through the pointer, so the counter has to outlive the object.
struct CCounted : CVlmRefCounted
{
    explicit CCounted(int* deletions) : deletions(deletions) {}
    ~CCounted() override { ++*deletions; }
    int* deletions;
};

TEST(RefCountedTest, LastOwnerDeletesExactlyOnce)
{
    int deletions = 0;
    auto* object = new CCounted(&deletions);
    // Creating an object gives it no owner; the first CVlmPtr brings the count to 1.
    EXPECT_EQ(object->GetRefCount(), 0);
    {
        CVlmPtr<CCounted> a(object);
        CVlmPtr<CCounted> b = a;
        // The move hands over b's reference instead of adding one, so a and c make 2, not 3.
        CVlmPtr<CCounted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(object->GetRefCount(), 2);
        a = c; // same object: nothing changes
        EXPECT_EQ(object->GetRefCount(), 2);
        a = nullptr;
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(RefCountedTest, AssignmentReleasesTheOldObjectAndMoveLeavesSourceNull)
{
    int deletedA = 0, deletedB = 0;
    CVlmPtr<CCounted> a(new CCounted(&deletedA));
    CVlmPtr<CCounted> b(new CCounted(&deletedB));
    // The first object loses its last owner here, and the second gains one.
    a = b;
    EXPECT_EQ(deletedA, 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    CVlmPtr<CCounted> c;
    c = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(c->GetRefCount(), 2);
    c.Reset();
    b.Reset();
    EXPECT_EQ(deletedB, 1);
}

TEST(RefCountedTest, ConcurrentDropsOfTheLastReferencesDeleteOnce)
{
    // A race shows up in few interleavings, hence the many rounds.
    for (int round = 0; round < 200; ++round)
    {
        int deletions = 0;
        auto* a = new CVlmPtr<CCounted>(new CCounted(&deletions));
        auto* b = new CVlmPtr<CCounted>(*a);
        std::thread first([a] { delete a; });
        std::thread second([b] { delete b; });
        first.join();
        second.join();
        // A plain int is enough, because both joins put the deletion before this read.
        ASSERT_EQ(deletions, 1);
    }
}

// A counted part that is not the first base is adjusted for counting and back for deletion.
struct CFirstBase
{
    virtual ~CFirstBase() = default;
    // The padding pushes the counted part away from the start of the object, so the two addresses
    // differ.
    long long padding[3] = {};
};
struct CSecondBaseCounted : CFirstBase, CCounted
{
    using CCounted::CCounted;
};

TEST(RefCountedTest, CountedPartNeedNotBeTheFirstBase)
{
    int deletions = 0;
    {
        CVlmPtr<CSecondBaseCounted> p(new CSecondBaseCounted(&deletions));
        CVlmPtr<CCounted> asBase = p;
        EXPECT_EQ(p->GetRefCount(), 2);
    }
    EXPECT_EQ(deletions, 1);
}

// A class with its own last-release path, as graphics resources hand themselves to their cache.
struct CQueuedOnRelease : CVlmRefCounted
{
    // Hides the inherited Release. DropReference returns true when the last reference has gone.
    void Release()
    {
        if (DropReference())
            queued.push_back(this);
    }
    static inline std::vector<CQueuedOnRelease*> queued;
};

TEST(RefCountedTest, OwningPointerUsesTheClassOwnRelease)
{
    // The object lives on the stack, so a Release that deleted it would be an error.
    CQueuedOnRelease object;
    {
        CVlmPtr<CQueuedOnRelease> p(&object);
    }
    ASSERT_EQ(CQueuedOnRelease::queued.size(), 1u);
    EXPECT_EQ(CQueuedOnRelease::queued[0], &object);
    // The list holds a bare address that dangles once the test returns.
    CQueuedOnRelease::queued.clear();
}

struct CPooled : CVlmRefCountedCached<CPooled, 64>
{
    ~CPooled() override { ++deleted; }
    // Called for each last release, even when the full list then has the object deleted: 65 calls,
    // 64 kept.
    void OnReleaseToCache() { ++releasedToCache; }
    static inline int deleted = 0;
    static inline int releasedToCache = 0;
};

TEST(RefCountedCachedTest, FreeListKeepsSixtyFourAndTheNextReleaseDeletes)
{
    // Acquired objects have no owner, so a plain delete is right. The counters are reset
    // afterwards because these deletions raise them.
    while (CPooled* left = CPooled::Acquire()) // from an earlier repetition
        delete left;
    CPooled::deleted = CPooled::releasedToCache = 0;
    EXPECT_EQ(CPooled::Acquire(), nullptr);
    std::vector<CVlmPtr<CPooled>> live;
    for (int i = 0; i < 65; ++i)
        live.emplace_back(new CPooled);
    CPooled* sixtyFourth = live[63].Get();
    live.clear(); // released first to last
    EXPECT_EQ(CPooled::releasedToCache, 65);
    EXPECT_EQ(CPooled::GetCachedCount(), 64);
    EXPECT_EQ(CPooled::deleted, 1);

    CPooled* reused = CPooled::Acquire();
    // The list hands out the object put in last. The 65th was deleted, which leaves the 64th on
    // top.
    EXPECT_EQ(reused, sixtyFourth);
    EXPECT_EQ(reused->GetRefCount(), 0);
    EXPECT_EQ(CPooled::GetCachedCount(), 63);
    CVlmPtr<CPooled> again(reused);
    again.Reset();
    EXPECT_EQ(CPooled::GetCachedCount(), 64);
    EXPECT_EQ(CPooled::deleted, 1);
}

} // namespace

namespace
{

TEST(RefCountedTest, ArraysOfOwningPointersReleaseWhatTheyDrop)
{
    int deletions = 0;
    std::vector<CCounted*> objects;
    CVlmArray<CVlmPtr<CCounted>> array;
    for (int i = 0; i < 9; ++i) // grows through several reallocations
    {
        objects.push_back(new CCounted(&deletions));
        array.Add(CVlmPtr<CCounted>(objects.back()));
    }
    // A reallocation that copied without releasing its old elements would leave counts above 1.
    for (CCounted* object : objects)
        ASSERT_EQ(object->GetRefCount(), 1);

    // Drops objects 6 to 8; erasing two at the front then drops 0 and 1, which leaves 2 to 5.
    array.Resize(6);
    EXPECT_EQ(deletions, 3);
    array.EraseRange(0, 2);
    EXPECT_EQ(deletions, 5);
    EXPECT_EQ(array[0].Get(), objects[2]);
    array[0] = array[1]; // overwriting a live element releases it
    EXPECT_EQ(deletions, 6);
    EXPECT_EQ(objects[3]->GetRefCount(), 2);
    // Objects 3, 4 and 5 are left, with 3 held twice; it is still deleted once, giving 9.
    array.Clear();
    EXPECT_EQ(deletions, 9);
    EXPECT_EQ(array.GetSize(), 0);
}

} // namespace
