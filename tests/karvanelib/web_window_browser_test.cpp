// The web window with a fake browser factory and browser: what input reaches the browser, the
// first resize's description, and the frames a browser paints, uploaded on the render thread.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Turns each call into one line of text, so a test can compare what the window sent, in order,
// with a list of strings.
class CFakeBrowser : public IVlmGuiWebBrowser
{
public:
    explicit CFakeBrowser(std::vector<std::string>& calls) : calls(calls) {}
    // Deletion is logged too, so the list must outlive the browser.
    ~CFakeBrowser() override { calls.push_back("deleted"); }

    void Resize(int32_t w, int32_t h) override { Log("Resize", {w, h}); }
    void SendMouseMove(int32_t x, int32_t y, int32_t r, int32_t f) override { Log("Move", {x, y, r, f}); }
    void SendMouseButton(int32_t x, int32_t y, int32_t k, int32_t r, int32_t c, int32_t f) override
    {
        Log("Button", {x, y, k, r, c, f});
    }
    void SendMouseWheel(int32_t x, int32_t y, int32_t a, int32_t r0, int32_t r1) override
    {
        Log("Wheel", {x, y, a, r0, r1});
    }
    void SendKey(int32_t code, int32_t kind, int32_t flags) override { Log("Key", {code, kind, flags}); }
    void SetFocus(bool focus) override { Log("Focus", {focus}); }
    void Copy() override { calls.push_back("Copy"); }
    void Cut() override { calls.push_back("Cut"); }
    void Paste() override { calls.push_back("Paste"); }

    // Joins the name and the numbers with spaces: "Resize" with 64 and 32 becomes "Resize 64 32".
    // A bool is logged as 0 or 1.
    void Log(const char* name, std::initializer_list<int32_t> values)
    {
        std::string text = name;
        for (int32_t value : values)
            text += " " + std::to_string(value);
        calls.push_back(text);
    }

    // Refers to the factory's list, which all browsers from one factory share and which remains
    // after they are deleted.
    std::vector<std::string>& calls;
};

// Hands out fake browsers, or null when told to refuse, and keeps what it was asked for.
class CFakeFactory : public IVlmGuiWebBrowserFactory
{
public:
    void Initialise() override {}
    void Shutdown() override {}
    void Update() override {}
    void Reserved() override {}
    IVlmGuiWebBrowser* CreateBrowser(const SVlmGuiWebBrowserDesc& description) override
    {
        // Stored before the refusal check, so the number of descriptions counts attempts, not
        // browsers made.
        descriptions.push_back(description);
        return refuse ? nullptr : new CFakeBrowser(calls);
    }

    std::vector<SVlmGuiWebBrowserDesc> descriptions;
    std::vector<std::string> calls;
    bool refuse = false;
};

// Records on which thread each texture update ran, and its size.
class CUploadRecorder : public CGfxNullRenderContext
{
public:
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data, const SGfxOffset&,
                       const SGfxExtent&, uint32_t rowPitch, uint32_t) override
    {
        // The pixel byte is read during the call, so the record does not depend on the buffer
        // living on. Byte 1 is the first pixel's green, as the format's order is blue, green, red,
        // alpha.
        uploads.push_back({texture, data.width, data.height, rowPitch, CGfxRenderThread::IsRenderThread(),
                           static_cast<const uint8_t*>(data.data)[1]});
    }

    struct SUpload
    {
        // Used by the tests only to compare identity, never to reach the texture.
        CGfxTexture* texture;
        uint32_t width;
        uint32_t height;
        uint32_t rowPitch;
        bool onRenderThread;
        uint8_t green;
    };
    // Filled on the render thread without a lock, so a test reads or clears it only after waiting
    // for the render tasks.
    std::vector<SUpload> uploads;
};

class CUploadMaster : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        recorder = new CUploadRecorder;
        return recorder;
    }
    // A borrowed pointer to the context created last, which is returned to the caller.
    CUploadRecorder* recorder = nullptr;
};

// Runs a web window on a null graphics back end with the fake factory in place. The factory owns
// the call log, so browsers must go before the fixture's members do.
class WebWindowBrowserTest : public CGuiFileTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Start(&backEnd));
        // Set before any window is made, because the first resize asks this factory for a browser.
        g_vlmGuiWebBrowserFactory = &factory;
    }

    void TearDown() override
    {
        g_vlmGuiWebBrowserFactory = nullptr;
        // Null when a test has already destroyed its window or never made one.
        if (window)
            CVlmGuiWidget::Destroy(window);
        window = nullptr;
        // The browser's log goes with the fixture, before the context would delete the widget.
        context->ProcessDeferredDeletions();
        // Queued uploads use the back end, so they must finish before the engine stops.
        FinishRenderTasks();
        engine.Stop();
    }

    // A web window of the look made for "webwindow" descriptions, resized once so it holds a browser.
    CVlmGuiWebWindow* MakeWindow(const char* extra = "")
    {
        const std::string text =
            std::string("webwindow = { name = \"page\" url = \"https://example.org/\" useragent = "
                        "\"Tollbeck\" size = { 64 32 } gfxtype = "
                        "webwindowgfx shaderfile = \"gfx/FX/vlmgui.shader\" ") +
            extra + " }\n";
        Read(text.c_str());
        Factory().ValidateAll(false, true);
        window = dynamic_cast<CVlmGuiWebWindow*>(
            Factory().CreateWidgetFromFile("gui/t.gui", "page", context->GetDefaultLayer()));
        return window;
    }

    // Posts an empty task and waits for it. This relies on tasks running in the order posted, so
    // those queued earlier are done when it returns.
    static void FinishRenderTasks()
    {
        PostRenderThreadTask([] {})->Wait();
    }

    std::vector<std::string>& Calls() { return factory.calls; }

    CGuiEngineGfx engine;
    CUploadMaster backEnd;
    CFakeFactory factory;
    CVlmGuiWebWindow* window = nullptr;
};

TEST_F(WebWindowBrowserTest, FirstResizeCreatesTheBrowserWithItsDescription)
{
    ASSERT_TRUE(MakeWindow());
    ASSERT_TRUE(window->HasBrowser());
    ASSERT_EQ(factory.descriptions.size(), 1u);
    const SVlmGuiWebBrowserDesc& description = factory.descriptions[0];
    EXPECT_EQ(description.width, 64);
    EXPECT_EQ(description.height, 32);
    EXPECT_EQ(description.url, "https://example.org/");
    EXPECT_EQ(description.userAgent, "Tollbeck");
    EXPECT_EQ(description.paintUserData, window);
    EXPECT_FALSE(description.flag);
    // Drops what creation logged, so only the next resize is compared.
    Calls().clear();
    // Fractions are cut off, not rounded: 40.9 arrives as 40. The browser exists by now, so it is
    // resized and no second one is requested.
    window->Resize({100.5f, 40.9f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Resize 100 40"}));
    EXPECT_EQ(factory.descriptions.size(), 1u);
}

TEST_F(WebWindowBrowserTest, KeysReachTheBrowser)
{
    ASSERT_TRUE(MakeWindow());
    struct Case
    {
        int32_t type;
        int32_t key;
        int32_t modifiers;
        std::vector<std::string> calls;
    };
    // With modifier bit 2 set, pressing 99, 118 or 120 becomes Copy, Paste or Cut, even when bit 1
    // is set too, as in 3. Releasing 99 is sent as a plain key, as are 97 with bit 2 and 99 with
    // bit 1 alone. The second number is 0 for a press and 2 for a release; the last holds the
    // translated modifiers, 1 to 2 and 2 to 4.
    const Case cases[] = {
        {VlmGui::EVENT_KEY_PRESS, 99, 2, {"Copy"}},       {VlmGui::EVENT_KEY_RELEASE, 99, 2, {"Key 99 2 4"}},
        {VlmGui::EVENT_KEY_PRESS, 118, 3, {"Paste"}},     {VlmGui::EVENT_KEY_PRESS, 120, 2, {"Cut"}},
        {VlmGui::EVENT_KEY_PRESS, 97, 2, {"Key 97 0 4"}}, {VlmGui::EVENT_KEY_PRESS, 99, 1, {"Key 99 0 2"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        CVlmGuiKeyEvent event(c.type, c.key, 0, c.modifiers);
        window->HandleEvent(event);
        EXPECT_EQ(Calls(), c.calls) << c.key << " " << c.modifiers;
    }
}

TEST_F(WebWindowBrowserTest, TextGoesOutAsUtf16Units)
{
    ASSERT_TRUE(MakeWindow());
    struct Case
    {
        const char* text;
        std::vector<std::string> calls;
    };
    // One call goes out for each UTF-16 unit, with 3 as the kind. U+00E9 is the single unit 233;
    // U+1F600 lies above U+FFFF and becomes the surrogate pair 55357 and 56832. Decoding stops at
    // the first malformed sequence, so "a" is sent but the "(b" after the bad byte is not, and a
    // sequence cut short sends nothing.
    const Case cases[] = {
        {"\xC3\xA9", {"Key 233 3 0"}},
        {"\xF0\x9F\x98\x80", {"Key 55357 3 0", "Key 56832 3 0"}},
        {"a\xC3(b", {"Key 97 3 0"}},
        {"\xE2\x82", {}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        CVlmGuiTextInputEvent event(c.text);
        window->HandleEvent(event);
        EXPECT_EQ(Calls(), c.calls) << c.text;
    }
}

TEST_F(WebWindowBrowserTest, MouseFlagsButtonsAndWheel)
{
    ASSERT_TRUE(MakeWindow("position = { 10 20 }"));
    const CVector2f origin = window->MapToGlobal({0.0f, 0.0f});
    // The event is in global coordinates and the window sits away from the origin, so the expected
    // 5 and 3 need both the mapping to local space and the cut to whole numbers.
    const CVector2f at = origin + CVector2f(5.7f, 3.2f);
    struct Flags
    {
        int32_t modifiers;
        int32_t buttons;
        int32_t flags;
    };
    // Each bit is translated alone and the results are combined. In the last row modifiers 3 give
    // 2 + 4 and buttons 5 give 16 + 32, together 54.
    const Flags flagCases[] = {{1, 0, 2},  {2, 0, 4},  {4, 0, 8},  {8, 0, 128},
                               {0, 1, 16}, {0, 2, 64}, {0, 4, 32}, {3, 5, 54}};
    for (const Flags& c : flagCases)
        EXPECT_EQ(WebBrowserEventFlags(c.modifiers, c.buttons), c.flags) << c.modifiers << " " << c.buttons;
    // Not in numeric order: button 2 maps to kind 2 and button 4 to kind 1.
    for (const auto& [button, kind] : {std::pair{1, 0}, std::pair{2, 2}, std::pair{4, 1}})
        EXPECT_EQ(WebBrowserButtonKind(button), kind);

    struct Case
    {
        int32_t type;
        int32_t button;
        std::string call;
    };
    // The final 16 in each call comes from button bit 1 being held in the event below. A press has
    // 0 as its fourth number and a release 1; a double click is a single call with a count of 2.
    const Case cases[] = {{VlmGui::EVENT_MOUSE_MOVE, 0, "Move 5 3 0 16"},
                          {VlmGui::EVENT_MOUSE_PRESS, 2, "Button 5 3 2 0 1 16"},
                          {VlmGui::EVENT_MOUSE_RELEASE, 4, "Button 5 3 1 1 1 16"},
                          {VlmGui::EVENT_MOUSE_DOUBLE_CLICK, 1, "Button 5 3 0 1 2 16"}};
    for (const Case& c : cases)
    {
        Calls().clear();
        CVlmGuiMouseEvent event(c.type, at, 1, c.button, 0, window);
        window->HandleEvent(event);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.call});
    }
    // Each wheel step is worth 60 and the sign is kept, so -2 steps give -120.
    for (const auto& [steps, call] : {std::pair{1, "Wheel 5 3 60 0 0"}, std::pair{-2, "Wheel 5 3 -120 0 0"}})
    {
        Calls().clear();
        CVlmGuiMouseWheelEvent event(at, steps, 0, 0);
        window->HandleEvent(event);
        EXPECT_EQ(Calls(), std::vector<std::string>{call});
    }
}

TEST_F(WebWindowBrowserTest, MouseScaleIsOwnTimesInherited)
{
    ASSERT_TRUE(MakeWindow());
    CVlmGuiWidget* parent = new CVlmGuiWidget(context);
    parent->SetParent(context->GetDefaultLayer());
    parent->SetScale(0.5f);
    window->SetParent(parent);
    window->SetScale(2.0f);
    // The window's own 2.0 times the parent's 0.5 gives 1.0.
    EXPECT_FLOAT_EQ(window->GetMouseScale(), 1.0f);
    // Moved out first, so the window is not under the parent when that is destroyed; TearDown
    // still destroys the window through its own pointer.
    window->SetParent(context->GetDefaultLayer());
    CVlmGuiWidget::Destroy(parent);
}

TEST_F(WebWindowBrowserTest, FramesUploadOnTheRenderThreadAndKeepTheirTexture)
{
    ASSERT_TRUE(MakeWindow());
    auto* look = dynamic_cast<CVlmGuiGfxTypeImageSprite*>(window->GetGfxType());
    ASSERT_TRUE(look);
    // Paints one frame from a separate thread and returns once its upload has run. A 16 by 8 frame
    // takes 512 bytes, with green at every fourth byte starting from 1.
    const auto paint = [this](int32_t width, int32_t height, uint8_t green)
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        for (size_t i = 1; i < pixels.size(); i += 4)
            pixels[i] = green;
        std::thread worker([&] { window->OnPaint(pixels.data(), width, height); });
        worker.join();
        // The worker's buffer is gone; the job uploads its own copy.
        pixels.assign(pixels.size(), 7);
        FinishRenderTasks();
    };
    // The texture the look shows now, or null before it has one.
    const auto shown = [look]
    {
        const CVlmPtr<SVlmGuiTexture>& texture = look->GetSprite().GetMainSprite().texture;
        return texture ? texture->skinned.texture.Get() : nullptr;
    };
    paint(16, 8, 255);
    CGfxTexture* first = shown();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 16u);
    EXPECT_EQ(first->GetFormat(), GFX_FORMAT_B8G8R8A8_UNORM);
    // The same size must reuse the texture and only replace its contents; the change of width
    // below must bring a new one.
    paint(16, 8, 128);
    EXPECT_EQ(shown(), first);
    paint(32, 8, 64);
    EXPECT_NE(shown(), first);
    EXPECT_EQ(shown()->GetWidth(), 32u);

    const std::vector<CUploadRecorder::SUpload>& uploads = backEnd.recorder->uploads;
    ASSERT_EQ(uploads.size(), 3u);
    for (const CUploadRecorder::SUpload& upload : uploads)
        EXPECT_TRUE(upload.onRenderThread);
    EXPECT_EQ(uploads[0].green, 255);
    EXPECT_EQ(uploads[1].texture, uploads[0].texture);
    // Rows are tightly packed: 32 pixels of 4 bytes make 128 bytes.
    EXPECT_EQ(uploads[2].rowPitch, 32u * 4u);
}

TEST_F(WebWindowBrowserTest, NonSpriteLookDropsFramesAndADestroyedWidgetIsClean)
{
    ASSERT_TRUE(MakeWindow());
    std::vector<uint8_t> pixels(8 * 8 * 4, 200);
    // The job keeps the look alive after the widget goes.
    PostRenderThreadTask([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    std::thread worker([&] { window->OnPaint(pixels.data(), 8, 8); });
    worker.join();
    CVlmGuiWidget::Destroy(window);
    // Cleared so that TearDown does not destroy the same widget again.
    window = nullptr;
    context->Update();
    FinishRenderTasks();
    // The frame painted before the widget was destroyed is still uploaded.
    EXPECT_EQ(backEnd.recorder->uploads.size(), 1u);

    backEnd.recorder->uploads.clear();
    CVlmPtr<CVlmGuiGfxType> notSprite(new CRecordingGfxType(nullptr));
    // The task captures locals by reference, so the test must wait for it before they go out of
    // scope.
    PostRenderContextTask([&](CGfxRenderContext* context)
                          { UploadWebWindowFrame(notSprite.Get(), context, pixels.data(), 8, 8); })
        ->Wait();
    EXPECT_TRUE(backEnd.recorder->uploads.empty());
}

// Input and resizing must be harmless without a browser, and each later resize tries again to get
// one.
TEST_F(WebWindowBrowserTest, WithoutAFactoryNothingHappens)
{
    // Cleared after SetUp but before the window is made, so its first resize finds no factory.
    g_vlmGuiWebBrowserFactory = nullptr;
    ASSERT_TRUE(MakeWindow());
    EXPECT_FALSE(window->HasBrowser());
    CVlmGuiKeyEvent key(VlmGui::EVENT_KEY_PRESS, 99, 0, 2);
    window->HandleEvent(key);
    CVlmGuiTextInputEvent text("abc");
    window->HandleEvent(text);
    window->Resize({80.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_TRUE(factory.calls.empty());
    EXPECT_TRUE(factory.descriptions.empty());

    g_vlmGuiWebBrowserFactory = &factory;
    factory.refuse = true;
    // The factory is asked but returns null. The window must stay usable and not treat the refusal
    // as final.
    window->Resize({90.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_FALSE(window->HasBrowser());
    factory.refuse = false;
    window->Resize({100.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_TRUE(window->HasBrowser());
    // One refused request and one granted; the resizes made without a factory left no description.
    EXPECT_EQ(factory.descriptions.size(), 2u);
}

} // namespace
