/*
 * Checks a cache that hands out one shared object for each description, and the equality and hash
 * of graphics state descriptions. A cache request mostly goes through Get: Find either returns the
 * stored object or leaves the caller's ticket open as the pending creation, and Insert or the
 * ticket's destruction ends it. The cache tests count creations in a local counter and living
 * objects in a static one, so each must drop its references before it ends or later counts would
 * be off. The state tests use no cache: they compare descriptions and their hashes directly.
 */
#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_hash.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/gfx_state_properties.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

struct STestProps
{
    int id = 0;
    bool operator==(const STestProps&) const = default;
    uint32_t Hash() const { return static_cast<uint32_t>(id); }
};

// Every description hashes alike, so creations of different descriptions wait for each other.
struct SCollidingHash
{
    uint32_t operator()(const STestProps&) const { return 7; }
};

// Deleted at its last release, like a resource without a release list.
class CTestResource : public CVlmResource
{
public:
    // Counted on construction and destruction, not on references, so a leaked or surplus object
    // shows in s_alive whatever the cache itself reports.
    explicit CTestResource(int id) : m_id(id) { ++s_alive; }
    ~CTestResource() override { --s_alive; }
    int m_id;
    static std::atomic<int> s_alive;
};
std::atomic<int> CTestResource::s_alive{0};

// Follows the protocol a real creator follows: find, create on a miss, insert. The counter goes up
// for each miss, also when fail is set and no object is made.
template <typename TCache>
CVlmPtr<CTestResource> Get(TCache& cache, const STestProps& props, std::atomic<int>& created,
                           bool fail = false)
{
    // Lives until the function returns, so on the failing path its destructor is what ends the
    // pending creation and lets waiters go on.
    typename TCache::CTicket ticket;
    CVlmPtr<CTestResource> found = cache.Find(props, ticket);
    if (found)
        return found;
    ++created;
    // Give other threads time to pile up behind the creation.
    std::this_thread::yield();
    if (fail)
        return found;
    // The local reference keeps the new object alive during Insert. Insert may return a different,
    // already stored object; the one made here then dies with this reference.
    found = new CTestResource(props.id);
    return cache.Insert(props, found.Get(), ticket);
}

// Takes the cache as a template parameter so that the same load runs with spread and with
// colliding hashes. The cache must start empty, since the counts at the end are exact.
template <typename TCache>
void StressOneDescriptionPerObject(TCache& cache)
{
    constexpr int kThreads = 8;
    constexpr int kDescriptions = 16;
    std::atomic<int> created{0};
    // Sized before the threads start: each thread appends only to its own inner vector, so the
    // results need no lock. The references kept here also hold every object to the end; without
    // them an object could be released between rounds and be created twice.
    std::vector<std::vector<CVlmPtr<CTestResource>>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes t while threads run; the
        // rest may be captured by reference since the threads are joined before the locals go.
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 4; ++round)
                {
                    // The step is t + 1: thread 0 asks for 0, 1, 2 and so on, thread 2 for 2, 5,
                    // 8, 11, 14, 1. Thread 1 steps by 2 and so sees just the odd ids, each twice a
                    // round. Thread 0 alone already guarantees that all sixteen are asked for.
                    for (int i = 0; i < kDescriptions; ++i)
                    {
                        // Each thread walks the descriptions in its own order.
                        const int id = (i * (t + 1) + t) % kDescriptions;
                        got[t].push_back(Get(cache, STestProps{id}, created));
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads x 4 rounds x 16 requests are 512 calls, of which exactly 16 may miss.
    EXPECT_EQ(created.load(), kDescriptions);
    EXPECT_EQ(cache.GetCount(), kDescriptions);
    // Every thread got the one object of each description.
    CTestResource* byId[kDescriptions] = {};
    for (int t = 0; t < kThreads; ++t)
    {
        for (const CVlmPtr<CTestResource>& resource : got[t])
        {
            ASSERT_TRUE(resource);
            CTestResource*& first = byId[resource->m_id];
            if (!first)
                first = resource.Get();
            EXPECT_EQ(resource.Get(), first);
        }
    }
    // Drops the last references while the cache still exists, so the entries must leave it by
    // release and not by its destruction.
    got.clear();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(CTestResource::s_alive.load(), 0);
}

TEST(ResourceCacheTest, EightThreadsAskingForSixteenDescriptionsCreateSixteen)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    StressOneDescriptionPerObject(cache);
}

TEST(ResourceCacheTest, CollidingHashesWaitForEachOtherButNeverShareAnObject)
{
    // The hash is the fourth template argument, so the mutex has to be spelled out too. With all
    // ids in one hash value, only the comparison of descriptions keeps the objects apart.
    CVlmResourceCache<CTestResource, STestProps, CVlmRecursiveMutex, SCollidingHash> cache;
    StressOneDescriptionPerObject(cache);
}

TEST(ResourceCacheTest, TheLastReleaseForgetsTheObjectSoTheNextRequestMakesANewOne)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    std::atomic<int> created{0};
    CVlmPtr<CTestResource> first = Get(cache, STestProps{1}, created);
    // The second reference is a temporary that ends with this statement, so first is again the
    // sole holder before its Reset below.
    EXPECT_EQ(Get(cache, STestProps{1}, created).Get(), first.Get());
    EXPECT_EQ(created.load(), 1);
    first.Reset();
    EXPECT_EQ(cache.GetCount(), 0);
    CVlmPtr<CTestResource> second = Get(cache, STestProps{1}, created);
    // The counter proves that a new object was made; comparing addresses would not, as the
    // allocator may reuse the old one.
    EXPECT_EQ(created.load(), 2);
    EXPECT_EQ(cache.GetCount(), 1);
}

TEST(ResourceCacheTest, AFailedCreationLeavesNoEntryAndTheNextRequestTriesAgain)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    std::atomic<int> created{0};
    EXPECT_FALSE(Get(cache, STestProps{3}, created, true));
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_TRUE(Get(cache, STestProps{3}, created));
    EXPECT_EQ(created.load(), 2);
}

TEST(ResourceCacheTest, AWaiterWhoseCreatorFailedCreatesItself)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    std::atomic<int> created{0};
    // On the heap so that the test picks the moment the pending creation is given up.
    auto* ticket = new CVlmResourceCache<CTestResource, STestProps>::CTicket;
    EXPECT_FALSE(cache.Find(STestProps{5}, *ticket));
    std::atomic<bool> started{false};
    CVlmPtr<CTestResource> waited;
    std::thread waiter(
        [&]
        {
            started = true;
            waited = Get(cache, STestProps{5}, created);
        });
    // The flag is set just before the waiter's request, so the waiter may not have reached Find
    // yet when the ticket goes. The outcome is the same either way: it finds no object and creates
    // one.
    while (!started)
        std::this_thread::yield();
    // Dropping the ticket without an insert wakes the waiter, which then makes the object.
    delete ticket;
    waiter.join();
    ASSERT_TRUE(waited);
    // The first Find did not go through Get and was not counted, so the one creation is the
    // waiter's.
    EXPECT_EQ(created.load(), 1);
}

// A creation on another thread may wait for the render thread (the GL back end makes its objects
// there): were the render thread to wait for that creation in turn, both would stop for good.
TEST(ResourceCacheTest, TheRenderThreadMakesItsOwnTwinWhichTheLaterCreatorTakesInPlaceOfItsOwn)
{
    for (const bool keepAlive : {false, true})
    {
        SCOPED_TRACE(keepAlive ? "keep alive" : "released with the last reference");
        std::atomic<int> created{0};
        {
            CVlmResourceCache<CTestResource, STestProps> cache;
            cache.SetKeepAlive(keepAlive);
            CVlmResourceCache<CTestResource, STestProps>::CTicket creatorTicket;
            // The test thread now holds the creation open until its Insert below, across the whole
            // run of the render thread.
            ASSERT_FALSE(cache.Find(STestProps{4}, creatorTicket));

            CGfxRenderThread renderThread;
            renderThread.Start();
            CVlmPtr<CTestResource> twin;
            // If the request waited for the open ticket, this Wait would never return, because the
            // ticket's owner is the thread waiting here.
            renderThread.Submit([&] { twin = Get(cache, STestProps{4}, created); })->Wait();
            renderThread.Stop();
            ASSERT_TRUE(twin);
            EXPECT_EQ(created.load(), 1);

            // The creator finishes after the twin: the twin stays stored, so that everything that
            // walks the stored objects reaches the one its holder uses, and the creator gets it too.
            CVlmPtr<CTestResource> mine(new CTestResource(4));
            EXPECT_EQ(cache.Insert(STestProps{4}, mine.Get(), creatorTicket).Get(), twin.Get());
            mine.Reset();
            EXPECT_EQ(CTestResource::s_alive.load(), 1) << "the creator's own is gone with its holder";
            EXPECT_EQ(cache.GetCount(), 1);
            EXPECT_EQ(Get(cache, STestProps{4}, created).Get(), twin.Get());
            EXPECT_EQ(created.load(), 1);
            CVlmArray<CVlmPtr<CTestResource>> all;
            cache.CollectAll(all);
            ASSERT_EQ(all.GetSize(), 1);
            EXPECT_EQ(all[0].Get(), twin.Get());
            all.Clear();
            // A plain pointer for the release below. It is used only with keep alive, where the
            // cache's reference still holds the object after twin lets go; otherwise it dangles
            // from the next line on.
            CTestResource* const twinObject = twin.Get();
            twin.Reset();
            EXPECT_EQ(CTestResource::s_alive.load(), keepAlive ? 1 : 0);
            // The cache's own reference, let go of as the process end would.
            if (keepAlive)
                twinObject->Release();
        }
        EXPECT_EQ(CTestResource::s_alive.load(), 0);
    }
}

TEST(ResourceCacheTest, AnInsertAfterTheStoredTwinsLastReleaseStoresTheNewObject)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    CVlmResourceCache<CTestResource, STestProps>::CTicket ticket;
    // Same opening as the test before, but here the twin is released while the ticket is still
    // open.
    ASSERT_FALSE(cache.Find(STestProps{6}, ticket));
    CVlmPtr<CTestResource> twin;
    {
        CGfxRenderThread renderThread;
        renderThread.Start();
        std::atomic<int> created{0};
        renderThread.Submit([&] { twin = Get(cache, STestProps{6}, created); })->Wait();
        renderThread.Stop();
    }
    // Gone before the creator stores its own: nothing is handed back that no one holds.
    twin.Reset();
    CVlmPtr<CTestResource> mine(new CTestResource(6));
    EXPECT_EQ(cache.Insert(STestProps{6}, mine.Get(), ticket).Get(), mine.Get());
    EXPECT_EQ(cache.GetCount(), 1);
    mine.Reset();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(CTestResource::s_alive.load(), 0);
}

TEST(ResourceCacheTest, KeepAliveHoldsEveryStoredObject)
{
    std::atomic<int> created{0};
    {
        CVlmResourceCache<CTestResource, STestProps> cache;
        cache.SetKeepAlive(true);
        // The returned reference is dropped at once, which would destroy the object if the cache
        // held none of its own.
        Get(cache, STestProps{9}, created);
        EXPECT_EQ(cache.GetCount(), 1);
        EXPECT_EQ(CTestResource::s_alive.load(), 1);
        // Two references now: the cache's and this one. The Release below takes it to one, and the
        // end of the scope to zero, before the cache itself is destroyed.
        CVlmPtr<CTestResource> again = Get(cache, STestProps{9}, created);
        EXPECT_EQ(created.load(), 1);
        // The cache's own reference: the test lets go of it as the process end would.
        again->Release();
    }
    EXPECT_EQ(CTestResource::s_alive.load(), 0);
}

TEST(ResourceCacheTest, CollectAllReferencesEveryStoredObject)
{
    CVlmResourceCache<CTestResource, STestProps> cache;
    std::atomic<int> created{0};
    CVlmPtr<CTestResource> a = Get(cache, STestProps{1}, created);
    CVlmPtr<CTestResource> b = Get(cache, STestProps{2}, created);
    CVlmArray<CVlmPtr<CTestResource>> all;
    cache.CollectAll(all);
    ASSERT_EQ(all.GetSize(), 2);
    // One reference from the local pointer and one from the array; the cache adds none without
    // keep alive.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);
}

TEST(GfxStatePropertiesTest, HashCombineStep)
{
    struct Case
    {
        uint32_t seed;
        uint32_t value;
        uint32_t result;
    };
    // Literal results pin the step. With seed 0 the result is just the value plus the constant;
    // the last row is the one where the seed's own terms, 64 and the exclusive or, take part.
    const Case cases[] = {
        {0, 0, 0x9e3779b9u},
        {0, 1, 0x9e3779bau},
        // 1 ^ (2 + 0x9e3779b9 + 64 + 0)
        {1, 2, 0x9e3779fau},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GfxHashCombine(c.seed, c.value), c.result) << c.seed << " " << c.value;
}

TEST(GfxStatePropertiesTest, BlendEntriesPastTheFirstCountOnlyWithIndependentBlend)
{
    SGfxBlendStateProperties a;
    SGfxBlendStateProperties b;
    b.renderTargets[1].blendEnabled = true;
    b.renderTargets[7].writeMask = kGfxWriteMaskRed;
    // Equal descriptions must also hash alike, or a cache lookup would miss the stored object. So
    // the hash has to ignore the same entries as the comparison.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.Hash(), b.Hash());
    a.independentBlend = b.independentBlend = true;
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.Hash(), b.Hash());
    // Copies the independent blend flag as well, so the difference in entry 0 is tested with that
    // flag on.
    b = a;
    b.renderTargets[0].sourceColor = GFX_BLEND_SRC_ALPHA;
    EXPECT_FALSE(a == b);
}

TEST(GfxStatePropertiesTest, SignedZerosHashAndCompareAlike)
{
    SGfxSamplerProperties a;
    SGfxSamplerProperties b;
    // Minus zero compares equal to zero but has another bit pattern, so hashing the raw bits would
    // give two hashes for equal descriptions.
    b.mipLodBias = -0.0f;
    b.borderColor[2] = -0.0f;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.Hash(), b.Hash());
    SGfxRasterizerStateProperties r;
    SGfxRasterizerStateProperties s;
    s.depthBiasClamp = -0.0f;
    EXPECT_TRUE(r == s);
    EXPECT_EQ(r.Hash(), s.Hash());
    s.slopeScaledDepthBias = 0.5f;
    EXPECT_FALSE(r == s);
    EXPECT_NE(r.Hash(), s.Hash());
}

TEST(GfxStatePropertiesTest, DepthStencilFacesEnterTheHashAsTheirOwnChains)
{
    SGfxDepthStencilStateProperties a;
    SGfxDepthStencilStateProperties b;
    b.backFace.passOperation = GFX_STENCIL_REPLACE;
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.Hash(), b.Hash());
    // Rebuilds the hash of a default description by hand: first the depth and mask fields, then
    // each face's finished hash folded in as one value, front before back. The casts fix the type
    // each field is hashed as.
    uint32_t seed =
        GfxHashFields(0, true, true, uint32_t(GFX_COMPARISON_LESS), false, uint8_t(255), uint8_t(255));
    seed = GfxHashCombine(seed, a.frontFace.Hash());
    seed = GfxHashCombine(seed, a.backFace.Hash());
    EXPECT_EQ(a.Hash(), seed);
}

} // namespace
