// The reporter's engine context on recording back ends: what InitContext makes and in which order,
// how the teardown frees it, and the frames the reporter's runner draws.
#include "tollbeck/source/tollbeck_impl.h"

#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/vlm_language_setting.h"
#include "karvanelib/vlm_system.h"
#include "platform/vorn_api/vorn_api_script.h"
#include "tests/tollbeck_source/reporter_test_support.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_input/vlm_window.h"
#include "vlm_social/social_context.h"
#include "vlm_vorn_wrapper/vorn_login.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Creator functions take no arguments, so the back ends they make report through these globals
// instead of through a pointer to the test.
std::vector<std::string> g_journal;
// Points into the running fixture's setup and is read whenever a journal back end starts or stops,
// so it has to be set before InitContext.
ContextOwner* g_owner = nullptr;
// A copy, so that a test can still look at the properties after Init has returned.
SGfxInitProperties g_initProperties;
// How many language callbacks existed before the context was made; the journal and the teardown
// test measure against it.
int g_languageCallbacks = 0;

// Notes when the back end starts and stops, and what the context held at that moment.
class CJournalBackEnd : public CGfxNullMasterContext
{
public:
    bool Init(const SGfxInitProperties* properties) override
    {
        g_initProperties = *properties;
        // The render type is written as its number: the tests expect 4 for the null type and 1 for
        // OpenGL.
        g_journal.push_back("gfx " + std::to_string(properties->renderType) + " after " + Made());
        return true;
    }
    void Shutdown() override { g_journal.push_back("gfx shutdown with " + Made()); }

private:
    // Gives one character for each part, in a fixed order, with a dash where it is absent. "PAFLD"
    // means all five exist; "P---D" means that audio, fonts and the added language callback are
    // gone while platform services and data factory remain.
    static std::string Made()
    {
        std::string made;
        made += g_owner->platformServices ? "P" : "-";
        made += GetAudioContext() ? "A" : "-";
        made += g_owner->fontContext ? "F" : "-";
        made += g_languageSetting->GetChangeCallbacks().GetCount() > g_languageCallbacks ? "L" : "-";
        made += GetDataFactory() ? "D" : "-";
        return made;
    }
};

CGfxMasterContextInterface* CreateJournalBackEnd()
{
    return new CJournalBackEnd;
}

CGfxMasterContextInterface* CreateNullBackEnd()
{
    return new CGfxNullMasterContext;
}

class ReporterContextTest : public VfsTest
{
protected:
    // The callback count has to be taken before InitContext adds to it, and the journal back end
    // has to be registered before InitContext asks for one.
    void SetUp() override
    {
        VfsTest::SetUp();
        g_journal.clear();
        g_owner = &setup.GetContextOwner();
        g_languageCallbacks = g_languageSetting->GetChangeCallbacks().GetCount();
        RegisterGfxBackEnd(GFX_RENDER_TYPE_NULL, &CreateJournalBackEnd);
    }
    // TeardownContext leaves the platform services alone, so they are shut down here first and the
    // pointer is cleared. This also runs after tests that tore the context down themselves, which
    // relies on a second teardown doing nothing.
    void TearDown() override
    {
        ContextOwner& owner = setup.GetContextOwner();
        if (owner.platformServices)
            ShutdownPlatformServices(owner.platformServices);
        owner.platformServices = nullptr;
        owner.TeardownContext();
        // Registrations outlast the test, so the journal creators are replaced; otherwise later
        // tests in the process would get them.
        RegisterGfxBackEnd(GFX_RENDER_TYPE_NULL, &CreateNullBackEnd);
        RegisterGfxBackEnd(GFX_RENDER_TYPE_OPENGL, nullptr);
        SetProgram(nullptr);
        VfsTest::TearDown();
    }

    CTollbeckSetup setup;
};

TEST_F(ReporterContextTest, InitContextStartsEverythingBeforeTheNullBackEnd)
{
    setup.InitContext();
    ContextOwner& owner = setup.GetContextOwner();
    // The single entry shows that the back end started once, and its five letters that everything
    // else already existed by then.
    EXPECT_EQ(g_journal, std::vector<std::string>{"gfx 4 after PAFLD"});
    ASSERT_NE(owner.fontContext, nullptr);
    EXPECT_EQ(owner.fontContext->language, "l_english");
    ASSERT_NE(CGfxMasterContext::Get(), nullptr);
    EXPECT_EQ(CGfxMasterContext::Get()->GetRenderType(), GFX_RENDER_TYPE_NULL);
}

TEST_F(ReporterContextTest, AccountOptionsGiveTheReporterNoLoginAndNoSocialContext)
{
    DeleteCommandLine();
    SetCommandLine({"-vlmuser=a@b", "-vlmpass=pw"});
    // Has to come before InitContext, whose calls are the ones examined below.
    VornScript_Reset();
    setup.InitContext();
    // Runs the callbacks too, so that a login put off until then would also show up among the
    // calls.
    VORN_RunCallbacks(VornWrapper::GetInstance().GetHandle());
    std::vector<std::string> calls;
    for (const SVornScriptCall& call : VornScript_Calls())
        calls.push_back(call.name);
    // The wrapper's own start sets the chat log level; nothing else of the account or social side.
    for (const std::string& name : calls)
    {
        // rfind returns 0 when the name begins with the prefix, so a result other than 0 means it
        // does not.
        EXPECT_NE(name.rfind("VORN_Account", 0), 0u) << name;
        EXPECT_TRUE(name == "VORN_SocialSetXMPPLogLevel" || name.rfind("VORN_Social", 0) != 0) << name;
    }
    // Without this check an empty list of calls would pass the loop above.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "VORN_Initialize"), calls.end());
    EXPECT_FALSE(CVornLogin::HasInstance());
    EXPECT_TRUE(GetSocialContexts().empty());
    EXPECT_EQ(setup.GetContextOwner().socialContext, nullptr);
}

TEST_F(ReporterContextTest, WithVideoAndOpenglTheOpenglCreatorGetsTheWindowAndTheDeviceIndex)
{
    ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Crash Reporter", 0, 0, 480, 320, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EnsureWindowHolder()->SetHandle(window);
    std::vector<char*> argv = {const_cast<char*>("tollbeck"), const_cast<char*>("-opengl")};
    DeleteCommandLine();
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    // The command line and the settings manager come first, because the graphics settings made
    // next read the renderer option from the command line.
    CreateSettingsManager();
    CGraphicsSettings* graphics = new CGraphicsSettings();
    graphics->ApplyRendererCommandLine();
    CVlmProgram program(nullptr);
    program.InitInputDevices(true);
    SetProgram(&program);
    // The journal back end stands in for OpenGL, so the choice of creator is tested without a
    // graphics driver.
    RegisterGfxBackEnd(GFX_RENDER_TYPE_OPENGL, &CreateJournalBackEnd);

    setup.InitContext();
    EXPECT_EQ(g_journal, std::vector<std::string>{"gfx 1 after PAFLD"});
    EXPECT_EQ(g_initProperties.window, window);
    // Stops the test before the next line would dereference a null selection.
    ASSERT_NE(g_graphicsDeviceSetting->GetSelectedValue(), nullptr);
    EXPECT_EQ(g_initProperties.deviceIndex, *g_graphicsDeviceSetting->GetSelectedValue());

    // The fixture's own teardown would come too late: the back end has to go while the settings
    // and the window it was given still exist. The rest is then undone, and the holder lets go of
    // the window before SDL destroys it.
    setup.GetContextOwner().TeardownContext();
    SetProgram(nullptr);
    delete graphics;
    DestroySettingsManager();
    EnsureWindowHolder()->SetHandle(nullptr);
    DeleteWindowHolder();
    SDL_DestroyWindow(window);
}

TEST_F(ReporterContextTest, TeardownFreesFontsAndAudioBeforeTheBackEndAndTheDataFactoryLastOnce)
{
    setup.InitContext();
    ContextOwner& owner = setup.GetContextOwner();
    // The entity views' registry is made after the back end, so it holds their camera buffer.
    ASSERT_NE(owner.entityViewRegistry, nullptr);
    // The owner and the global name the same object, so the teardown has to clear both pointers,
    // as checked below.
    EXPECT_EQ(owner.entityViewRegistry, g_guiUpdatableRegistry);
    EXPECT_NE(owner.entityViewRegistry->GetConstantBuffer(), nullptr);
    owner.TeardownContext();
    EXPECT_EQ(owner.entityViewRegistry, nullptr);
    EXPECT_EQ(g_guiUpdatableRegistry, nullptr);
    // The letter D in the shutdown entry shows that the data factory outlives the back end; it is
    // gone once the teardown returns.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"gfx 4 after PAFLD", "gfx shutdown with P---D"}))
        << "the platform services are the engine shutdown's, not the teardown's";
    EXPECT_EQ(g_languageSetting->GetChangeCallbacks().GetCount(), g_languageCallbacks);
    EXPECT_EQ(CGfxMasterContext::Get(), nullptr);
    EXPECT_EQ(GetDataFactory(), nullptr);

    // The journal would gain a third entry if the back end were shut down again.
    owner.TeardownContext();
    EXPECT_EQ(g_journal.size(), 2u) << "a second teardown frees nothing";
}

TEST_F(ReporterContextTest, ABackEndThatCannotBeMadeIsLoggedShownAndEndsTheProcessWithCodeOne)
{
    UseStandardErrorForMessageBoxes();
    setup.CreateLoggers();
    // Neither the fixture nor this test registers a creator for Vulkan, so asking for it makes the
    // creation fail.
    std::vector<char*> argv = {const_cast<char*>("tollbeck"), const_cast<char*>("-vulkan")};
    DeleteCommandLine();
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    CreateSettingsManager();
    CGraphicsSettings* graphics = new CGraphicsSettings();
    graphics->ApplyRendererCommandLine();
    CVlmProgram program(nullptr);
    program.InitInputDevices(true);
    SetProgram(&program);

    // The exit ends the child only. Its log line goes to a file on disk, which is how this process
    // can read it afterwards.
    EXPECT_EXIT(ContextOwner::CreateRenderBackend(), testing::ExitedWithCode(1),
                "Error: Failed creating render backend\\.");
    // The process ended at once, yet the line reached the error log.
    EXPECT_NE(user.Read("logs/error.log").find("]: Failed creating render backend\r\n"), std::string::npos);

    SetProgram(nullptr);
    delete graphics;
    DestroySettingsManager();
    setup.DestroyLoggers();
    SetLogger(nullptr);
}

// A null swap chain that counts its presents.
class CCountingSwapChain : public CGfxNullSwapChain
{
public:
    using CGfxNullSwapChain::CGfxNullSwapChain;
    bool Present() override
    {
        ++presents;
        return true;
    }
    int presents = 0;
};

class CFrameBackEnd : public CCountingMasterContext
{
public:
    // The null back end first makes an ordinary chain, whose back buffer is then handed to the
    // counting one.
    void CreateSwapChain(CVlmPtr<CGfxSwapChain>& out, const SGfxSwapChainProperties& properties) override
    {
        CVlmPtr<CGfxSwapChain> plain;
        CGfxNullMasterContext::CreateSwapChain(plain, properties);
        out = new CCountingSwapChain(plain->GetBackBuffer(), properties);
    }
};

TEST(ReporterFrameTest, ATickDrawsAndPresentsOneGreyFrameOnlyWhenTheWindowAsksForIt)
{
    // Lives on the stack and is used through a pointer by the graphics system, so it must outlast
    // that object, which is deleted at the end of the test.
    CFrameBackEnd backEnd;
    SGfxInitProperties properties;
    ASSERT_TRUE(CreateGfxSystem(&backEnd, properties));
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    SVlmApplicationWindowDesc desc;
    desc.width = 480;
    desc.height = 320;
    CVlmApplicationWindowSDL window(desc);
    SGfxSwapChainProperties chain;
    chain.width = 480;
    chain.height = 320;
    window.SetSwapChain(gfx->CreateSwapChain(chain).Get());
    // The cast holds because the window's chain was made by CFrameBackEnd, which hands out
    // counting chains.
    auto* swapChain = static_cast<CCountingSwapChain*>(window.GetSwapChain());
    RunnerList list;
    ContextOwner owner;
    CVlmTollbeckRunner runner(&list, &window, &owner);

    // The order matters: the render target and viewport are set before the clear.
    const std::vector<std::string> frame = {"SetCurrentSwapChain", "SetRenderTargets 1", "SetViewports",
                                            "ClearRenderTarget"};
    // What happens to the window before each tick, and whether the tick then draws a frame.
    struct STick
    {
        const char* event;
        bool draws;
    };
    // A new window gets its first frame without an event. A resize to the same 480 by 320 still
    // draws, and so does a focus change, which makes four frames in eight ticks.
    const STick ticks[] = {{"made", true},  {"idle", false},   {"idle", false}, {"exposed", true},
                           {"idle", false}, {"resized", true}, {"focus", true}, {"idle", false}};
    int drawn = 0;
    for (const STick& tick : ticks)
    {
        const std::string event = tick.event;
        if (event == "exposed")
            window.OnExpose();
        else if (event == "resized")
            window.OnResize(480, 320);
        else if (event == "focus")
            window.OnFocusChanged(true);
        // Forget the frame before, so that every call of the next one reaches the back end.
        PostRenderContextTask(
            [](CGfxRenderContext* context)
            {
                context->ResetState();
                context->SetCurrentSwapChain(nullptr);
            })
            ->Wait();
        // Throws away the calls made by the reset above, so that the next Take holds the tick's
        // own calls alone.
        backEnd.recorder->Take();
        runner.Tick(0.0);
        // A running total, because the present counter is not reset between ticks: after the
        // "exposed" tick both stand at 2.
        drawn += tick.draws ? 1 : 0;
        EXPECT_EQ(backEnd.recorder->Take(), tick.draws ? frame : std::vector<std::string>()) << event;
        EXPECT_EQ(swapChain->presents, drawn) << event;
        // An idle tick sets no viewport or colour, so there is nothing new to compare.
        if (!tick.draws)
            continue;
        EXPECT_EQ(backEnd.recorder->GetCurrentSwapChain(), swapChain);
        const SGfxViewport& viewport = backEnd.recorder->lastViewport;
        EXPECT_EQ(viewport.width, 480.0f);
        EXPECT_EQ(viewport.height, 320.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
        const std::vector<float> grey = {0.75f, 0.75f, 0.75f, 1.0f};
        EXPECT_EQ(backEnd.recorder->lastClearColor, grey);
    }
    // The context's own statistics must agree with the recorder: one clear for each frame drawn,
    // four in all.
    EXPECT_EQ(gfx->GetRenderContext()->GetStatistics().clears, uint32_t(drawn));

    // The window lives until the end of the test, after the graphics system is deleted, so it has
    // to let go of its swap chain first.
    window.SetSwapChain(nullptr);
    gfx->Shutdown();
    delete gfx;
}
} // namespace
