/*
 * Brings the whole gfx system up and down, on the null back end and on a counting fake, and checks
 * how long things live and who shares them. Released resources are destroyed later, by a present
 * or by the shutdown, while states, samplers and named textures come from caches that hand out the
 * same object again. Work from other threads reaches the context as tasks on the render thread.
 * The master context is one per process, so a test must take its system down before the next
 * begins, and deferred calls stay queued for later systems.
 */
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_texture.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/start_together.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// The names the operating system shows for the process's threads.
bool ProcessHasThreadNamed(const std::string& name)
{
    // With the error code, a /proc/self/task that cannot be opened gives an empty loop and the
    // result false instead of an exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        // The comm file holds the name of one thread. A thread that ended meanwhile has no
        // readable file and is skipped. Linux keeps at most 15 characters of a name, so a longer
        // one would not be found here.
        std::ifstream comm(task.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name)
            return true;
    }
    return false;
}

SGfxInitProperties NullProperties(EGfxRenderType type = GFX_RENDER_TYPE_NULL)
{
    SGfxInitProperties properties;
    properties.renderType = type;
    return properties;
}

// A copy of the memory counters at one moment. Tests compare against such a copy rather than zero,
// so bytes already counted when they start do not disturb them.
struct SCounterSnapshot
{
    uint64_t values[6];
    static SCounterSnapshot Take()
    {
        SGfxMemoryCounters& c = GetGfxMemoryCounters();
        // The order counts: the null system test reads vertex buffer bytes as values[0] and
        // texture bytes as values[4].
        return {{c.vertexBufferBytes, c.indexBufferBytes, c.constantBufferBytes, c.renderTargetBytes,
                 c.textureBytes, c.otherPixelBufferBytes}};
    }
    bool operator==(const SCounterSnapshot& other) const
    {
        return std::equal(values, values + 6, other.values);
    }
};

// Follows the null back end through a whole life: start, resources, presents with a second thread
// posting, release, and shutdown. Every counter must end where it began, so a resource that is
// leaked or counted twice shows up as a difference.
TEST(GfxSystemTest, TheNullSystemRunsPresentsAndShutsDownWithEveryCounterBack)
{
    const SCounterSnapshot before = SCounterSnapshot::Take();
    ASSERT_TRUE(CreateBackEndMasterContext(NullProperties()));
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    ASSERT_NE(gfx, nullptr);
    EXPECT_TRUE(gfx->GetRenderThread().IsRunning());
    // Waiting for an empty task makes sure the render thread is up and running tasks before its
    // name is looked for.
    PostRenderThreadTask(GfxTaskFunction())->Wait();
    EXPECT_TRUE(ProcessHasThreadNamed("Render Thread"));
    EXPECT_TRUE(gfx->GetDefaultBlendState() && gfx->GetDefaultDepthStencilState() &&
                gfx->GetDefaultRasterizerState());
    EXPECT_EQ(RenderTypeCommand({}).output, "Null renderer");

    SGfxSwapChainProperties swapChainProperties;
    swapChainProperties.width = 480;
    swapChainProperties.height = 320;
    CVlmPtr<CGfxSwapChain> swapChain = gfx->CreateSwapChain(swapChainProperties);
    ASSERT_TRUE(swapChain);
    auto* backBuffer = static_cast<CGfxNullRenderTarget*>(swapChain->GetBackBuffer());
    EXPECT_EQ(backBuffer->GetPixelBuffer()->GetProperties().format, GFX_FORMAT_B8G8R8A8_UNORM);
    gfx->SetMainSwapChain(swapChain.Get());

    std::vector<CVlmPtr<CGfxVertexBuffer>> buffers;
    std::vector<CVlmPtr<CGfxTexture>> textures;
    for (int i = 0; i < 100; ++i)
    {
        buffers.push_back(gfx->CreateVertexBuffer(SGfxVertexBufferProperties{1024, 16, 0, 0}, nullptr, 0));
        textures.push_back(gfx->CreateTexture(
            SGfxPixelBufferProperties(16, 16, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), nullptr, 0,
            SGfxTextureView(), CString()));
    }
    // 100 buffers of 1024 bytes make 102400. A texture of 16 by 16 pixels at 4 bytes is 1024 bytes
    // too, so the textures add the same amount.
    EXPECT_EQ(GetGfxMemoryCounters().vertexBufferBytes, before.values[0] + 102400);
    EXPECT_EQ(GetGfxMemoryCounters().textureBytes, before.values[4] + 102400);

    // Presenting destroys what was released during the frame, not only the shutdown.
    buffers.clear();
    EXPECT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_EQ(GetGfxMemoryCounters().vertexBufferBytes, before.values[0]);

    // Another thread keeps posting while the main thread presents.
    std::atomic<bool> posting{true};
    // Atomic because the render thread counts while the main thread reads it to decide whether to
    // go on presenting.
    std::atomic<int> posted{0};
    std::thread poster(
        [&]
        {
            // Each post waits for its task, so the queue stays short however slow the render
            // thread runs (a flooding poster made every present wait behind thousands of tasks).
            while (posting)
            {
                PostRenderContextTask(
                    [&](CGfxRenderContext* context)
                    {
                        // Only tasks that were given a context count, so the check after the loop
                        // proves that posts really reached the running system.
                        if (context)
                            ++posted;
                    })
                    ->Wait();
            }
        });
    // The present stands left of the && in the loop, so it still runs after a failed one, and a
    // single failure keeps the result false.
    bool allPresented = true;
    // On a loaded machine the poster may not run before a thousand presents are done; keep
    // presenting until its tasks have met the frames.
    for (int frame = 0; frame < 1000 || (posted.load() == 0 && frame < 1000000); ++frame)
        allPresented = PresentSwapChain(swapChain.Get()) && allPresented;
    // The poster must be finished before this test's variables and the gfx system go, as its tasks
    // refer to both.
    posting = false;
    poster.join();
    EXPECT_TRUE(allPresented);
    PostRenderThreadTask(GfxTaskFunction())->Wait();
    EXPECT_GT(posted.load(), 0);

    // A texture dies in one frame and lets go of its pixel buffer, which dies in the next.
    textures.clear();
    EXPECT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_EQ(GetGfxMemoryCounters().textureBytes, before.values[4] + 102400);
    EXPECT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_EQ(GetGfxMemoryCounters().textureBytes, before.values[4]);

    // Gives up the test's own reference first, so that the shutdown can destroy the swap chain and
    // the counters can return to the snapshot.
    swapChain.Reset();
    DestroyGfxSystem();
    EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
    EXPECT_TRUE(SCounterSnapshot::Take() == before);

    // Posting with no gfx system is refused at once instead of waiting forever.
    CLogCapture log;
    // The task comes back already done, so this Wait returns although no render thread exists to
    // run it.
    CVlmPtr<CGfxTask> late = PostRenderThreadTask([] {});
    late->Wait();
    EXPECT_TRUE(late->IsDone());
    EXPECT_FALSE(PresentSwapChain(nullptr));
}

TEST(GfxSystemTest, RenderTypesWithoutABackEndCreateNothing)
{
    // The last value is outside the types used elsewhere here, to show that an unknown number is
    // refused like a known type without a back end. Neither master context pointer may be left set
    // after the refusal.
    for (EGfxRenderType type : {GFX_RENDER_TYPE_VULKAN, GFX_RENDER_TYPE_TEST, static_cast<EGfxRenderType>(9)})
    {
        CLogCapture log;
        EXPECT_FALSE(CreateBackEndMasterContext(NullProperties(type))) << type;
        EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
        EXPECT_EQ(GetBackEndMasterContext(), nullptr);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "is not available")) << type;
    }
    // With no gfx system the command fails, but still gives a text to show.
    SConsoleCommandResult report = RenderTypeCommand({});
    EXPECT_FALSE(report.success);
    EXPECT_EQ(report.output, "Unknown");
}

TEST(GfxSystemTest, AFailedBackEndInitLeavesNoGfxSystemAndRunsNoDeferredWork)
{
    // Queued pairs stay queued for the life of the process, so they capture nothing of the test's.
    static bool created = false;
    // Queued through a static initializer, so repeating the test in one process does not queue a
    // second pair.
    static const bool queued = []
    {
        QueueDeferredGfxCall(
            []() -> uint32_t
            {
                created = true;
                return 1;
            },
            GfxDeferredDestroy());
        return true;
    }();
    ASSERT_TRUE(queued);
    // In a repeated run the flag is still true from the system that came up at the end of the run
    // before.
    created = false;
    CCountingMasterContext backEnd;
    // Makes the fake back end report failure from its init, which CreateGfxSystem must pass on
    // after clearing up.
    backEnd.initResult = false;
    EXPECT_FALSE(CreateGfxSystem(&backEnd, NullProperties()));
    EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
    // The runner must be gone as well, and the flag below shows that the queued creation did not
    // run before the failure was noticed.
    EXPECT_EQ(CGfxDeferredCallRunner::Get(), nullptr);
    EXPECT_FALSE(created);
    // The queued pair runs with the next system that comes up.
    {
        CGfxSystemFixture system;
        EXPECT_TRUE(created);
    }
}

TEST(GfxSystemTest, DeferredPairsCreateAtStartAndDestroyInOrderAtShutdown)
{
    // Queued pairs stay queued for the life of the process, so they capture nothing of the test's.
    // They also run again with every later gfx system.
    static std::vector<std::string> order;
    // Both pairs are queued once per process, while no system runs, so nothing is created until
    // the fixture below starts one.
    static const bool queued = []
    {
        QueueDeferredGfxCall(
            []() -> uint32_t
            {
                order.push_back("create a");
                return 7;
            },
            [](uint32_t value) { order.push_back("destroy a " + std::to_string(value)); });
        QueueDeferredGfxCall(GfxDeferredCreate(),
                             [](uint32_t value) { order.push_back("destroy b " + std::to_string(value)); });
        return true;
    }();
    ASSERT_TRUE(queued);
    // Drops what earlier systems in this process wrote into the static list.
    order.clear();
    {
        CGfxSystemFixture system;
        ASSERT_TRUE(system.created);
        order.push_back("running");
        // Queued while the system is running, so the creation runs within this call and does not
        // wait for the next start.
        QueueDeferredGfxCall(
            []() -> uint32_t
            {
                order.push_back("create c");
                return 9;
            },
            [](uint32_t value) { order.push_back("destroy c " + std::to_string(value)); });
        QueueDeferredGfxCall(
            []() -> uint32_t
            {
                order.push_back("create d");
                return 1;
            },
            GfxDeferredDestroy());
    }
    // Pair a has its creation at the start and gets its 7 back at the end. Pair b has no creation,
    // so its destruction receives 0. Pair d has no destruction and leaves no entry at the
    // shutdown. Destruction follows the order of queueing, not the reverse, and has finished when
    // the block above ends.
    const std::vector<std::string> expected = {"create a",    "running",     "create c",   "create d",
                                               "destroy a 7", "destroy b 0", "destroy c 9"};
    EXPECT_EQ(order, expected);
}

TEST(GfxSystemTest, NamedTexturesAreSharedAndUnnamedOnesGetCountedNames)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    const SGfxPixelBufferProperties properties(8, 8, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource);
    CVlmPtr<CGfxTexture> a = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), "gfx/named");
    CVlmPtr<CGfxTexture> b = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), "gfx/named");
    // The second request finds the name in the cache and returns the first texture, so the back
    // end made just one.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(system.backEnd.textures.load(), 1);

    // Taken after the named texture was cached, so the difference below counts the two unnamed
    // ones alone.
    const int cached = GetTextureCache().GetCount();
    CVlmPtr<CGfxTexture> c = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), CString());
    CVlmPtr<CGfxTexture> d = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), CString());
    EXPECT_NE(c.Get(), d.Get());
    // Textures without a name are cached too. Each gets a name of its own, otherwise the second
    // request would have found the first texture.
    EXPECT_EQ(GetTextureCache().GetCount(), cached + 2);
    CVlmArray<CVlmPtr<CGfxTexture>> all;
    GetTextureCache().CollectAll(all);
    // Collecting has to agree with the count, which would differ if an entry were skipped or
    // listed twice.
    EXPECT_EQ(all.GetSize(), cached + 2);
}

// The command works on the main swap chain. Until one is set it fails without any output, and
// afterwards each call flips the setting, which starts out disabled.
TEST(GfxSystemTest, VsyncTogglesTheMainSwapChainAndFailsWithoutOne)
{
    CGfxSystemFixture system;
    SConsoleCommandResult none = VsyncCommand({});
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(none.output.empty());

    CVlmPtr<CGfxSwapChain> swapChain = system.Gfx()->CreateSwapChain(SGfxSwapChainProperties());
    system.Gfx()->SetMainSwapChain(swapChain.Get());
    SConsoleCommandResult first = VsyncCommand({});
    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.output, "VSync enabled");
    EXPECT_EQ(VsyncCommand({}).output, "VSync disabled");
    EXPECT_FALSE(swapChain->GetProperties().vsync);
    ASSERT_NE(CConsoleCommandRegistry::GetInstance().Find("vsync"), nullptr);
    ASSERT_NE(CConsoleCommandRegistry::GetInstance().Find("rendertype"), nullptr);
}

// A sampler asked for with an anisotropy of -1 follows the level of the master context. When the
// level changes, the cached object stays and gets a new sampler inside, so pointers already handed
// out remain valid and see the change.
TEST(GfxSystemTest, AnisotropyChangesSwapNewSamplersIntoTheCachedObjects)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    SGfxSamplerProperties properties;
    properties.maxAnisotropy = -1;
    CVlmPtr<CGfxSampler> sampler = gfx->GetSampler(properties);
    auto* fake = static_cast<CFakeSampler*>(sampler.Get());
    // The generation counts the samplers this object has held: 1 after the creation, and 2 after
    // the first change of level.
    EXPECT_EQ(fake->generation, 1);

    gfx->SetMaxAnisotropy(4);
    EXPECT_EQ(gfx->GetMaxAnisotropy(), 4u);
    EXPECT_EQ(gfx->GetSampler(properties).Get(), sampler.Get());
    EXPECT_EQ(fake->generation, 2);

    // A sampler that cannot be made again keeps the one it has.
    system.backEnd.refuseSamplers = true;
    CLogCapture log;
    gfx->SetMaxAnisotropy(8);
    EXPECT_EQ(fake->generation, 2);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "keeps the previous one"));
}

TEST(GfxSystemTest, ASamplerMadeWhileTheLevelChangesGetsTheNewLevel)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    SGfxSamplerProperties properties;
    properties.maxAnisotropy = -1;
    // The change lands after the sampler read the level and before the cache stored it.
    bool changed = false;
    // The fake back end calls this when it has made a sampler, which places the change between the
    // creation and the store without relying on timing.
    system.backEnd.onSamplerMade = [&]
    {
        // The change may itself make samplers and so call this again. The exchange lets only the
        // first call through, which prevents endless recursion.
        if (!std::exchange(changed, true))
            gfx->SetMaxAnisotropy(2);
    };
    CVlmPtr<CGfxSampler> sampler = gfx->GetSampler(properties);
    ASSERT_TRUE(sampler);
    // The sampler was made with the level read earlier, so without another check before or after
    // the store it would keep that old level, and the cache would go on handing it out.
    EXPECT_EQ(static_cast<CFakeSampler*>(sampler.Get())->level, 2u);
    EXPECT_EQ(gfx->GetSampler(properties).Get(), sampler.Get());
}

// The render thread never waits for another thread's creation: it makes its own sampler (building
// the dialog's effects while the main thread loads the GUI files'), and both threads must end up
// holding the one stored sampler, which a later change of the level reaches.
TEST(GfxSystemTest, ASamplerTheRenderThreadMadeMeanwhileIsSharedAndFollowsTheLevel)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    SGfxSamplerProperties properties;
    properties.maxAnisotropy = -1;
    CVlmPtr<CGfxSampler> onRenderThread;
    std::atomic<bool> posted{false};
    system.backEnd.onSamplerMade = [&]
    {
        // Between this thread's creation and its store.
        if (!posted.exchange(true))
            PostRenderThreadTask([&] { onRenderThread = gfx->GetSampler(properties); })->Wait();
    };
    CVlmPtr<CGfxSampler> onMainThread = gfx->GetSampler(properties);
    ASSERT_TRUE(onRenderThread);
    // Both threads really created one, which shows that the race took place. One of the two is
    // then dropped in favour of the stored one.
    EXPECT_EQ(system.backEnd.samplers.load(), 2) << "the render thread made a twin";
    EXPECT_EQ(onMainThread.Get(), onRenderThread.Get());

    // Had one thread kept its unstored twin, this change would reach just one of the two pointers.
    gfx->SetMaxAnisotropy(4);
    EXPECT_EQ(static_cast<CFakeSampler*>(onRenderThread.Get())->level, 4u);
    EXPECT_EQ(static_cast<CFakeSampler*>(onMainThread.Get())->level, 4u);
}

// Four threads create samplers while a fifth raises the level from 1 to 8. Whenever a sampler was
// created or stored, it must have the last level in the end.
TEST(GfxSystemTest, AnisotropyChangesWhileTaskThreadsCreateSamplersLeaveNoneAtAnOldLevel)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    constexpr uint32_t kLastLevel = 8;
    // One list per creating thread, so the lists need no lock; they are read after RunTogether has
    // returned.
    std::vector<CVlmPtr<CGfxSampler>> made[kThreads];
    RunTogether(kThreads + 1,
                [&](int t)
                {
                    // Index 4 is the extra thread that changes the level; 0 to 3 create samplers.
                    if (t == kThreads)
                    {
                        for (uint32_t level = 1; level <= kLastLevel; ++level)
                        {
                            gfx->SetMaxAnisotropy(level);
                            std::this_thread::yield();
                        }
                        return;
                    }
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        // The bias makes samplers distinct: for i = 4 all four threads ask for
                        // bias 4 and share one, while for i = 1 thread 0 asks for 1001 and thread
                        // 1 for 2001. So 10 of the 40 requests per thread compete for the same
                        // cache entries.
                        SGfxSamplerProperties properties;
                        properties.maxAnisotropy = -1;
                        // Samplers of their own, and some that every thread asks for.
                        properties.mipLodBias = i % 4 == 0 ? float(i) : float(1000 * (t + 1) + i);
                        made[t].push_back(gfx->GetSampler(properties));
                    }
                });
    for (int t = 0; t < kThreads; ++t)
    {
        for (const CVlmPtr<CGfxSampler>& sampler : made[t])
        {
            ASSERT_TRUE(sampler);
            EXPECT_EQ(static_cast<CFakeSampler*>(sampler.Get())->level, kLastLevel);
        }
    }
}

// A present makes the context forget what it sent. Each frame sets the state twice and forwards it
// once, so the four calls give two entries, and the second frame's entry would be missing if the
// state had carried over.
TEST(GfxSystemTest, PresentingMakesTheNextFrameSendItsWholeStateAgain)
{
    CGfxSystemFixture system;
    CVlmPtr<CGfxSwapChain> swapChain = system.Gfx()->CreateSwapChain(SGfxSwapChainProperties());
    auto setRasterizer = [](CGfxRenderContext* context)
    {
        context->SetRasterizerState(nullptr);
        context->SetRasterizerState(nullptr);
    };
    PostRenderContextTask(setRasterizer)->Wait();
    EXPECT_TRUE(PresentSwapChain(swapChain.Get()));
    PostRenderContextTask(setRasterizer)->Wait();
    // Taken once at the end, so the list also shows that nothing else was recorded, neither at the
    // start nor by the present.
    const std::vector<std::string> calls = system.backEnd.recorder->Take();
    EXPECT_EQ(calls, (std::vector<std::string>{"SetRasterizerState", "SetRasterizerState"}));
}

TEST(GfxSystemTest, StatesAreSharedUntilTheirLastReferenceGoes)
{
    CGfxSystemFixture system;
    CGfxMasterContext* gfx = system.Gfx();
    // Counted from here because blend states made while the system came up are included.
    const int before = system.backEnd.blendStates;
    SGfxBlendStateProperties properties;
    properties.renderTargets[0].blendEnabled = true;
    CVlmPtr<CGfxBlendState> a = gfx->GetBlendState(properties);
    EXPECT_EQ(gfx->GetBlendState(properties).Get(), a.Get());
    EXPECT_EQ(system.backEnd.blendStates, before + 1);
    a.Reset();
    // The cache does not keep a state alive: after the last reference is gone, the same properties
    // make the back end create a new one instead of bringing back the released object.
    EXPECT_TRUE(gfx->GetBlendState(properties));
    EXPECT_EQ(system.backEnd.blendStates, before + 2);
}

TEST(GfxSystemTest, AResourceReleasedWithoutAGfxSystemIsDeletedAtOnce)
{
    // A back end dropping its own objects after the gfx system went has nobody to destroy them later.
    struct CWatchedFence : CGfxFence
    {
        // The flag lives outside the object, since the object is gone by the time it is checked.
        explicit CWatchedFence(bool& deleted) : deleted(deleted) {}
        ~CWatchedFence() override { deleted = true; }
        bool& deleted;
    };
    // The test needs a process without a gfx system. With one running, the release would put the
    // deletion off and the check at the end would come too early.
    ASSERT_EQ(CGfxMasterContext::Get(), nullptr);
    bool deleted = false;
    CGfxFence* fence = new CWatchedFence(deleted);
    // AddRef and Release take the count up to one and back to zero, which triggers the deletion.
    fence->AddRef();
    fence->Release();
    EXPECT_TRUE(deleted);
}

} // namespace
