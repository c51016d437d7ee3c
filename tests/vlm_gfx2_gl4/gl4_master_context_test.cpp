/*
 * Exercises the OpenGL master context from creation to teardown: how it comes up or is refused,
 * which thread makes its objects, and what it reports of the device. Tests on a fixture start with
 * a working master context, while the plain tests that need one create it from WindowProperties
 * and end it with DestroyGfxSystem. Objects are made on the calling thread until the render thread
 * has a swap chain, and by the render thread afterwards; several tests check either side of that
 * switch by reading textures back through GL. The WGL switches and the command line outlast a
 * test, so whoever sets them puts them back.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_debug.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

// For the tests that create the back end themselves; they change or add only what their case
// needs.
SGfxInitProperties WindowProperties()
{
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_OPENGL;
    properties.window = GetGl4TestWindow();
    return properties;
}

// A 2x2 RGBA texture with distinct texels seeded by the value.
std::vector<uint8_t> Pattern(uint8_t seed)
{
    // Four texels of four bytes.
    std::vector<uint8_t> texels(16);
    // The sum wraps at 256: seed 99 ends with 99 + 195 = 294, stored as 38. The 16 bytes still all
    // differ, so swapped texels or channels show up in a comparison.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(seed + i * 13);
    return texels;
}

// Creation takes two steps: the pixel buffer gets the bytes, and the texture is a view of that
// buffer. The local reference to the buffer ends on return, while TextureName still reaches the
// buffer through the texture.
CVlmPtr<CGfxTexture> MakePatternTexture(CGfxGL4MasterContext& master, const std::vector<uint8_t>& texels)
{
    SGfxPixelBufferData record;
    record.width = 2;
    record.height = 2;
    record.depth = 1;
    record.byteSize = uint32_t(texels.size());
    record.data = texels.data();
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    master.CreatePixelBuffer(pixelBuffer, MakeTextureProperties(2, 2, GFX_FORMAT_R8G8B8A8_UNORM), &record, 1);
    CVlmPtr<CGfxTexture> texture;
    master.CreateTexture(texture, pixelBuffer.Get(), SGfxTextureView());
    return texture;
}

// The GL name belongs to the pixel buffer, not to the texture object. The cast holds only for
// textures of this back end, and where creation was queued the name must be read in a later render
// thread task.
GLuint TextureName(CGfxTexture* texture)
{
    return static_cast<CGfxGL4Texture*>(texture)->GetPixelBuffer()->m_texture;
}

} // namespace

// The pipeline states, render targets and textures hold no GL object: a caller does not wait for a
// busy render thread to make them.
TEST_F(Gl4Test, StatesRenderTargetsAndTexturesAreMadeWithoutTheRenderThread)
{
    // Made before the render thread is held, because only the objects that refer to it are
    // expected to need no help from that thread.
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    m_master->CreatePixelBuffer(pixelBuffer, MakeTextureProperties(4, 4, GFX_FORMAT_R8G8B8A8_UNORM), nullptr,
                                0);
    ASSERT_TRUE(pixelBuffer);
    CVlmPtr<CGfxBlendState> blend;
    CVlmPtr<CGfxDepthStencilState> depthStencil;
    CVlmPtr<CGfxRasterizerState> rasterizer;
    CVlmPtr<CGfxRenderTarget> target;
    CVlmPtr<CGfxTexture> texture;
    SGfxBlendStateProperties blendProperties;
    blendProperties.renderTargets[0].blendEnabled = true;
    SGfxRasterizerStateProperties rasterizerProperties;
    rasterizerProperties.scissor = true;
    EXPECT_TRUE(RunWhileRenderThreadIsHeld(
        [&]
        {
            m_master->CreateBlendState(blend, blendProperties);
            m_master->CreateDepthStencilState(depthStencil, SGfxDepthStencilStateProperties());
            m_master->CreateRasterizerState(rasterizer, rasterizerProperties);
            m_master->CreateRenderTarget(target, pixelBuffer.Get(), SGfxRenderTargetView());
            m_master->CreateTexture(texture, pixelBuffer.Get(), SGfxTextureView());
        }));
    // Checked together first, since the lines below look inside the objects.
    ASSERT_TRUE(blend && depthStencil && rasterizer && target && texture);
    EXPECT_TRUE(static_cast<CGfxGL4BlendState*>(blend.Get())->m_entries[0].enabled);
    EXPECT_TRUE(rasterizer->GetProperties().scissor);
    // The target and the texture must both refer to the very buffer they were given, not to a
    // copy.
    EXPECT_EQ(static_cast<CGfxGL4RenderTarget*>(target.Get())->GetPixelBuffer(), pixelBuffer.Get());
    EXPECT_EQ(static_cast<CGfxGL4Texture*>(texture.Get())->GetPixelBuffer(), pixelBuffer.Get());
}

TEST_F(Gl4Test, BringsUpOpenGL41WithAZeroDefaultTexture)
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Version 4.1 becomes 41 and 4.6 becomes 46, while 3.3 becomes 33 and fails.
    EXPECT_GE(major * 10 + minor, 41) << glGetString(GL_VERSION);
    ASSERT_NE(m_master->GetDefaultTexture(), nullptr);
    // 4 x 4 texels of four bytes make the 64 zeros.
    EXPECT_EQ(ReadTexturePixels(TextureName(m_master->GetDefaultTexture()), 4, 4),
              std::vector<uint8_t>(64, 0));
    EXPECT_NE(m_master->GetDefaultBlendState(), nullptr);
    EXPECT_NE(m_master->GetDefaultDepthStencilState(), nullptr);
    EXPECT_NE(m_master->GetDefaultRasterizerState(), nullptr);
    EXPECT_GT(m_gfx->GetCaps().maxTextureSize, 0u);
    // The answer is the same text even when the driver gives a newer context, which the version
    // check above allows.
    EXPECT_EQ(RenderTypeCommand({}).output, "OpenGL 4.1");
}

TEST(Gl4InitTest, ARefusedContextLeavesNoGfxSystem)
{
    CLogCapture log;
    SWglTestSwitches switches;
    switches.failContextCreation = true;
    SetWglTestSwitches(switches);
    EXPECT_FALSE(CreateBackEndMasterContext(WindowProperties()));
    // Put back right after the one call that is meant to meet the refusal.
    SetWglTestSwitches(SWglTestSwitches());
    // Neither the general pointer nor the OpenGL one may keep a half-made master, and this thread
    // must have no context left current.
    EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
    EXPECT_EQ(CGfxGL4MasterContext::Get(), nullptr);
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
    // Either message will do; what matters is that the refusal is logged as an error.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating render backend") ||
                log.Contains(LOG_CHANNEL_ERROR, "OpenGL context"));
}

TEST(Gl4InitTest, NoWindowLeavesNoGfxSystem)
{
    CLogCapture log;
    SGfxInitProperties properties = WindowProperties();
    // The rest stays valid, so the missing window is the only reason to fail.
    properties.window = nullptr;
    EXPECT_FALSE(CreateBackEndMasterContext(properties));
    EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
}

TEST(Gl4PlatformTest, TheDetectWindowAnswersTheArbFormatOrMinusOne)
{
    SDL_Window* window = GetGl4TestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_GT(CreateGLDetectWindow(), 0);
    SWglTestSwitches switches;
    switches.hideChoosePixelFormatARB = true;
    SetWglTestSwitches(switches);
    // Pixel formats are numbered from 1, so -1 cannot be mistaken for one when the ARB function is
    // hidden.
    EXPECT_EQ(CreateGLDetectWindow(), -1);
    SetWglTestSwitches(SWglTestSwitches());
}

TEST(Gl4PlatformTest, WithoutArbContextsObjectsAreStillSharedAcrossContexts)
{
    SWglTestSwitches switches;
    // Hides the function that takes the context to share with as an argument, so sharing has to be
    // set up the older way.
    switches.hideCreateContextAttribsARB = true;
    SetWglTestSwitches(switches);
    ASSERT_TRUE(CreateBackEndMasterContext(WindowProperties()));
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    const std::vector<uint8_t> texels = Pattern(7);
    CVlmPtr<CGfxTexture> texture = MakePatternTexture(*master, texels);
    ASSERT_TRUE(texture);
    std::vector<uint8_t> seen;
    // This thread reads, on a context of its own, a texture made on the test's thread. The texels
    // match only if the two contexts share their objects.
    std::thread other(
        [&]
        {
            EnsureGLContextCurrent(master);
            seen = ReadTexturePixels(TextureName(texture.Get()), 2, 2);
            // The context is let go before the thread ends, so it is not current there when
            // DestroyGfxSystem runs.
            MakeGLContextCurrent(nullptr);
        });
    other.join();
    EXPECT_EQ(seen, texels);
    // The texture's GL object goes while there is still a gfx system to delete it.
    texture.Reset();
    DestroyGfxSystem();
    SetWglTestSwitches(SWglTestSwitches());
}

TEST(Gl4PlatformTest, TheShareContextWaitsForAThreadThatNeedsOneAndAFailedShareIsLogged)
{
    SWglTestSwitches switches;
    switches.hideCreateContextAttribsARB = true;
    // With the ARB function hidden as well, sharing depends on the call that this switch makes
    // fail.
    switches.failShareLists = true;
    SetWglTestSwitches(switches);
    CLogCapture log;
    ASSERT_TRUE(CreateBackEndMasterContext(WindowProperties()));
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    EXPECT_NE(master->GetContext()->renderContext, nullptr);
    // Nothing shares yet: the master's creation makes no share context.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed sharing OpenGL resources"), 0);
    bool current = false;
    std::thread other(
        [&]
        {
            EnsureGLContextCurrent(master);
            // A failed share is logged but not fatal: the thread must still end up with a context
            // it can draw with.
            current = GetCurrentGLContext() && GetCurrentGLContext()->renderContext;
            MakeGLContextCurrent(nullptr);
        });
    other.join();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed sharing OpenGL resources"));
    EXPECT_TRUE(current);
    DestroyGfxSystem();
    SetWglTestSwitches(SWglTestSwitches());
}

TEST(Gl4PlatformTest, AnOpenGlWindowHasItsPixelFormatAlready)
{
    SDL_Window* window = GetGl4TestWindow();
    ASSERT_NE(window, nullptr);
    // A format of 0 means none, so a positive number shows that the window had one before any back
    // end was created. A null device context answers 0.
    EXPECT_GT(GetPixelFormat(GetWindowDC(window)), 0);
    EXPECT_EQ(GetPixelFormat(nullptr), 0);
}

TEST(Gl4PlatformTest, GfxDebugAsksForADebugContext)
{
    // The run without the option shows that the debug bit comes from -gfxdebug and is not simply
    // there by default.
    for (bool debug : {false, true})
    {
        // Set before the creation, because a context's flags are fixed when it is made.
        SetGl4TestCommandLine(debug ? std::vector<std::string>{"-gfxdebug"} : std::vector<std::string>{});
        ASSERT_TRUE(CreateBackEndMasterContext(WindowProperties()));
        GLint flags = 0;
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        EXPECT_EQ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0, debug);
        DestroyGfxSystem();
    }
    DeleteCommandLine();
}

TEST(Gl4PlatformTest, DebugMessagesBelowNotificationReachTheLog)
{
    SetGl4TestCommandLine({"-gfxdebug"});
    ASSERT_TRUE(CreateBackEndMasterContext(WindowProperties()));
    // The inserts below come from this extension and are not part of core OpenGL 4.1.
    ASSERT_TRUE(GLEW_KHR_debug);
    {
        CLogCapture log;
        // The log is read straight after the inserts, so the debug callback has to run within the
        // call, as synchronous debug output does. A length of -1 means that the text ends at its
        // null character.
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, -1,
                             "low message");
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 2,
                             GL_DEBUG_SEVERITY_NOTIFICATION, -1, "notification message");
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG,
                                 "OpenGL: OTHER severity: LOW\n\tSource: APPLICATION\n\tlow message"));
        // Low severity is logged, while notifications, the level beneath it, are left out.
        EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, "notification message"), 0);
    }
    DestroyGfxSystem();
    DeleteCommandLine();
    // The name helpers need no context, so they still work after teardown. They drop the GL prefix
    // and turn underscores into spaces; an unknown value gives an empty string, not null.
    EXPECT_STREQ(GetGLDebugSourceName(GL_DEBUG_SOURCE_WINDOW_SYSTEM), "WINDOW SYSTEM");
    EXPECT_STREQ(GetGLDebugTypeName(GL_DEBUG_TYPE_MARKER), "MARKER");
    EXPECT_STREQ(GetGLDebugTypeName(0x1234), "");
}

TEST_F(Gl4Test, CreatesRunOnTheCallerBeforeTheRenderThreadHoldsAContext)
{
    // The render thread runs but has no swap chain: the create declines there and runs here.
    ASSERT_TRUE(m_gfx->GetRenderThread().IsRunning());
    const std::vector<uint8_t> texels = Pattern(3);
    CVlmPtr<CGfxTexture> texture = MakePatternTexture(*m_master, texels);
    ASSERT_TRUE(texture);
    // The calling thread keeps the master's own context, and the texture can be read at once, with
    // no task to wait for.
    EXPECT_EQ(GetCurrentGLContext(), m_master->GetContext());
    EXPECT_EQ(ReadTexturePixels(TextureName(texture.Get()), 2, 2), texels);
}

TEST_F(Gl4Test, TaskThreadsCreateOnTheirOwnContextsAtOnce)
{
    constexpr int kThreads = 4;
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock.
    std::vector<std::vector<uint8_t>> seen(kThreads);
    std::vector<CVlmPtr<CGfxTexture>> textures(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop goes on changing it while the threads run.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                // The seeds are 0, 40, 80 and 120, so a texture that got another thread's bytes
                // would be noticed.
                textures[i] = MakePatternTexture(*m_master, Pattern(uint8_t(40 * i)));
                if (textures[i])
                    seen[i] = ReadTexturePixels(TextureName(textures[i].Get()), 2, 2);
                MakeGLContextCurrent(nullptr);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(seen[i], Pattern(uint8_t(40 * i))) << i;
        ASSERT_TRUE(textures[i]);
        // Read a second time from the test's thread: the textures must be visible there and
        // outlive their makers' use of their contexts.
        EXPECT_EQ(ReadTexturePixels(TextureName(textures[i].Get()), 2, 2), Pattern(uint8_t(40 * i))) << i;
    }
}

TEST_F(Gl4Test, CreatesGoToTheRenderThreadOnceItHasASwapChain)
{
    CGfxMasterContextInterface* backEnd = m_master;
    // A null swap chain is enough, as nothing is presented here; the render thread only has to
    // have one set.
    CVlmPtr<CGfxSwapChain> swapChain(new CGfxNullSwapChain(nullptr, SGfxSwapChainProperties()));
    CGfxGL4MasterContext* master = m_master;
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            // The context comes before the swap chain, because creations go to this thread once
            // the chain is set and they make GL calls.
            EnsureGLContextCurrent(master);
            context->SetCurrentSwapChain(swapChain.Get());
        })
        ->Wait();
    // With no context here, a create run on this thread would have to make one.
    MakeGLContextCurrent(nullptr);
    const std::vector<uint8_t> texels = Pattern(99);
    CVlmPtr<CGfxTexture> texture = MakePatternTexture(*m_master, texels);
    // Still no context on this thread, so the creation cannot have run here.
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
    ASSERT_TRUE(texture);
    std::vector<uint8_t> seen;
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            seen = ReadTexturePixels(TextureName(texture.Get()), 2, 2);
            // Taken away on the render thread again, before the local swapChain goes out of scope.
            context->SetCurrentSwapChain(nullptr);
        })
        ->Wait();
    EXPECT_EQ(seen, texels);
    // Reading back needs a context here too, and shows that an object made on the render thread is
    // visible from this one.
    MakeGLContextCurrent(m_master->GetContext());
    EXPECT_EQ(ReadTexturePixels(TextureName(texture.Get()), 2, 2), texels);
    (void)backEnd;
}

TEST_F(Gl4Test, FencesAndOcclusionQueriesAreNeverMadeAndTimeStampsAre)
{
    CVlmPtr<CGfxFence> fence;
    m_master->CreateFence(fence);
    // A request for a fence or an occlusion query leaves the pointer empty on this back end, so
    // callers have to test for it.
    EXPECT_FALSE(fence);
    CVlmPtr<CGfxOcclusionQuery> query;
    m_master->CreateOcclusionQuery(query, true, true);
    EXPECT_FALSE(query);
    CVlmPtr<CGfxTimeStamp> timeStamp;
    m_master->CreateTimeStamp(timeStamp);
    ASSERT_TRUE(timeStamp);
    // GL never hands out 0 as an object name, so any other value means that a real query was made.
    EXPECT_NE(static_cast<CGfxGL4TimeStamp*>(timeStamp.Get())->GetName(), 0u);
}

TEST(Gl4CapsTest, SampleCountsUpToEightAreListedInAscendingOrder)
{
    struct Case
    {
        std::vector<GLint> counts;
        std::vector<uint32_t> listed;
    };
    // GL lists sample counts from high to low. In the first case 16 is over the limit and dropped,
    // and the rest is turned round to 2, 4, 8. With only 32, or with no counts, the list stays
    // empty.
    const Case cases[] = {
        {{16, 8, 4, 2}, {2, 4, 8}},
        {{32}, {}},
        {{}, {}},
        {{8, 4}, {4, 8}},
    };
    for (const Case& c : cases)
    {
        CVlmArray<SGfxMultisampleLevel> levels;
        AppendGL4MultisampleLevels(c.counts.data(), int(c.counts.size()), levels);
        std::vector<uint32_t> listed;
        for (const SGfxMultisampleLevel& level : levels)
        {
            listed.push_back(level.sampleCount);
            EXPECT_EQ(level.qualityLevels, 0u);
        }
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(Gl4Test, CapsComeFromTheDevice)
{
    SGfxCaps caps;
    // A marker that GetCaps has to overwrite with the device's value, which the comparison further
    // down checks.
    caps.maxAnisotropy = 77;
    m_master->GetCaps(caps);
    EXPECT_EQ(int32_t(caps.maxTextureSize), m_master->GetGLCaps().maxTextureSize);
    if (std::getenv("MESA_GL_VERSION_OVERRIDE"))
    {
        // Run by its own test entry on an OpenGL 4.1 context without the format query.
        EXPECT_EQ(glGetInternalformativ, nullptr);
        EXPECT_TRUE(caps.multisampleLevels.IsEmpty());
        return;
    }
    EXPECT_EQ(caps.maxAnisotropy, uint32_t(m_master->GetGLCaps().maxAnisotropy));
    ASSERT_FALSE(caps.multisampleLevels.IsEmpty());
    // The list ascends, so its last entry is the largest count.
    EXPECT_LE(caps.multisampleLevels[caps.multisampleLevels.GetSize() - 1].sampleCount, 8u);
}

TEST_F(Gl4Test, TheCapabilityLogHasOneLinePerNameInOrder)
{
    CLogCapture log;
    LogGL4Caps(m_master->GetGLCaps());
    std::vector<CString> lines;
    // Only the debug channel counts, and trailing newlines are cut. A text of nothing but newlines
    // would come out empty, since npos + 1 wraps to 0.
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.channel == LOG_CHANNEL_DEBUG)
            lines.push_back(message.text.substr(0, message.text.find_last_not_of('\n') + 1));
    // 33 values: 28 integers, two float pairs on a line each, and the anisotropy.
    ASSERT_EQ(lines.size(), 31u);
    const SGfxGL4Caps& caps = m_master->GetGLCaps();
    EXPECT_EQ(lines[0], "GL_MAX_TEXTURE_SIZE: " + std::to_string(caps.maxTextureSize));
    char pair[128];
    // The pair is logged as floats with three decimals, so a limit of 16384 reads "16384.000".
    std::snprintf(pair, sizeof(pair), "GL_MAX_VIEWPORT_DIMS: %.3f, %.3f", double(caps.maxViewportDims[0]),
                  double(caps.maxViewportDims[1]));
    EXPECT_EQ(lines[14], pair);
    EXPECT_EQ(lines[15].substr(0, 26), "GL_VIEWPORT_BOUNDS_RANGE: ");
    EXPECT_EQ(lines[29].substr(0, 26), "GL_MAX_COLOR_ATTACHMENTS: ");
    EXPECT_EQ(lines[16].substr(0, 27), "GL_VIEWPORT_SUBPIXEL_BITS: ");
    std::snprintf(pair, sizeof(pair), "GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: %.3f", double(caps.maxAnisotropy));
    EXPECT_EQ(lines[30], pair);
}

TEST_F(Gl4Test, ABrokenStageLogsTheDriversMessageAndGivesNothing)
{
    CLogCapture log;
    CVlmPtr<CGfxShader> shader;
    const char* broken = "#version 410\nvoid main() { undefined_call(); }\n";
    // The length leaves out the terminating null. The final 1 picks the stage, which the type
    // query at the end shows to be the fragment stage.
    m_master->CreateShader(shader, broken, int(strlen(broken)), 1);
    // A stage that does not compile leaves the pointer empty, and the same pointer then takes the
    // working one.
    EXPECT_FALSE(shader);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Failed to compile GLSL Shader with the following errors: \n"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "undefined_call"));

    const char* pixel = "#version 410\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    m_master->CreateShader(shader, pixel, int(strlen(pixel)), 1);
    ASSERT_TRUE(shader);
    GLint type = 0;
    glGetShaderiv(static_cast<CGfxGL4Shader*>(shader.Get())->GetName(), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_FRAGMENT_SHADER);
}

// Once the render thread draws with a context, images with pixels, samplers and buffers are made by
// tasks queued there: a caller does not wait behind its work, may free its bytes at once, and every
// later task finds the objects made with their contents.
TEST_F(Gl4SwapChainTest, ObjectsMadeBesideABusyRenderThreadArriveInItsOrderWithTheirContents)
{
    // busy says that the blocker is running, release lets it finish, and made tells the watchdog
    // that the creations have returned.
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
    std::atomic<bool> made{false};
    CVlmPtr<CGfxTask> blocker = PostRenderThreadTask(
        [&]
        {
            busy = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    // Without this wait the creations could start before the render thread is really held, and the
    // test would prove nothing.
    while (!busy)
        std::this_thread::yield();
    // Should a creation wait after all, the render thread is let go so the test fails instead of
    // hanging.
    std::thread watchdog(
        [&]
        {
            // Gives up after at least five seconds, or ends early once made is set. It sets
            // release in both cases, so the blocker always gets to finish.
            for (int i = 0; i < 5000 && !made; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            release = true;
        });

    const std::vector<uint8_t> expected = Pattern(9);
    // The temporary copy of the bytes dies at the end of this statement, while the upload is still
    // waiting in the queue. The right texels can only arrive if creation took its own copy.
    CVlmPtr<CGfxTexture> texture = MakePatternTexture(*m_master, std::vector<uint8_t>(expected));
    SGfxSamplerProperties samplerProperties;
    samplerProperties.magFilter = GFX_FILTER_POINT;
    CVlmPtr<CGfxSampler> sampler;
    m_master->CreateSampler(sampler, samplerProperties);
    const float constants[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    SGfxConstantBufferProperties bufferProperties;
    bufferProperties.byteSize = sizeof(constants);
    CVlmPtr<CGfxConstantBuffer> buffer;
    m_master->CreateConstantBuffer(buffer, bufferProperties, constants, sizeof(constants));
    // Read before made is set, because the watchdog answers made by setting release. It is false
    // if the watchdog had to step in.
    const bool madeWhileBusy = !release;
    made = true;
    watchdog.join();
    blocker->Wait();
    EXPECT_TRUE(madeWhileBusy);
    // Comes after the join, since leaving the test with a joinable std::thread would end the whole
    // program.
    ASSERT_TRUE(texture && sampler && buffer);

    std::vector<uint8_t> texels;
    GLint magFilter = 0;
    float stored[4] = {};
    // Queued behind the creations, so it runs when they are done; asking for the GL names any
    // earlier could find them not made yet.
    PostRenderThreadTask(
        [&]
        {
            texels = ReadTexturePixels(TextureName(texture.Get()), 2, 2);
            glGetSamplerParameteriv(static_cast<CGfxGL4Sampler*>(sampler.Get())->GetName(),
                                    GL_TEXTURE_MAG_FILTER, &magFilter);
            glBindBuffer(GL_UNIFORM_BUFFER, static_cast<CGfxGL4ConstantBuffer*>(buffer.Get())->GetName());
            glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(stored), stored);
            // Unbound again so that later work on this thread does not inherit the binding.
            glBindBuffer(GL_UNIFORM_BUFFER, 0);
        })
        ->Wait();
    EXPECT_EQ(texels, expected);
    // GL's own default for magnification is linear, so nearest shows that the requested point
    // filter was applied.
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>(constants, constants + 4));
}
