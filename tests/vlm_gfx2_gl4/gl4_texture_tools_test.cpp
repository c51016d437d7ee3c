// The texture viewer, the texture list and the skin editor in a real OpenGL window over a test
// "default" layout, opened through the console registry and driven by xdotool; and a web window
// showing what a fake browser paints from a thread of its own.
#include "tests/vlm_gfx2_gl4/gl4_tool_window_support.h"

#include "vlm_applicationutils/texture_viewer.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_paths.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gfx2/gfx_skin.h"
#include "vlm_gfx2/gfx_texture_saver.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

#include <string>
#include <thread>
#include <vector>

namespace
{

// WriteQuadrants writes the image under this path, and the tests then give the same path to the
// console commands, the texture cache and the search for its row in the list, so all of them must
// spell it alike.
constexpr const char* kQuadrants = "gfx/test/quadrants.png";
constexpr int kQuadrantSize = 64;

struct SColour
{
    uint8_t r, g, b;
};
// Top left red, top right green, bottom left blue, bottom right white.
constexpr SColour kRed{255, 0, 0};
constexpr SColour kGreen{0, 255, 0};
constexpr SColour kBlue{0, 0, 255};
constexpr SColour kWhite{255, 255, 255};
constexpr SColour kBlack{0, 0, 0};
constexpr SColour kCyan{0, 255, 255};

// Swaps the game's GUI data for a one-line layout and a test image, so the colours checked here
// depend on nothing but the tools and that image.
class Gl4TextureToolsTest : public Gl4ToolWindowTest
{
protected:
    // The base's TearDown calls this once the GUI context and the fonts are gone, and before the
    // window fixture beneath is taken down. It runs after every test here, also after those that
    // never call InitGfxSkins themselves.
    void AfterGuiGone() override { ShutdownGfxSkins(); }

    void ProvideGuiData() override
    {
        // The base's version is not called, so the game's data folder stays unmounted. The build's
        // folder is still needed for the fonts that SetUp loads.
        MountVfsDirectory(BuildPath("/game"));
        user.Write("gui/test.layout", "layout = { name = \"default\" }\n");
        WriteQuadrants();
    }

    void WriteQuadrants()
    {
        // Filling with 255 makes every texel opaque, as the loop below writes only the three
        // colour bytes and leaves the fourth alone.
        std::vector<uint8_t> pixels(size_t(kQuadrantSize) * kQuadrantSize * 4, 255);
        const int half = kQuadrantSize / 2;
        for (int y = 0; y < kQuadrantSize; ++y)
            for (int x = 0; x < kQuadrantSize; ++x)
            {
                // With half at 32, the texel x = 40, y = 10 is in the top right and becomes green;
                // its bytes start at (10 * 64 + 40) * 4 = 2720.
                const SColour c = y < half ? (x < half ? kRed : kGreen) : (x < half ? kBlue : kWhite);
                uint8_t* p = &pixels[(size_t(y) * kQuadrantSize + x) * 4];
                // The bytes go in blue, green, red order, so a red texel is stored as 0, 0, 255,
                // 255. In the other order the red and blue quadrants would trade colours on the
                // screen.
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        SGfxImageFileDescription description;
        description.width = kQuadrantSize;
        description.height = kQuadrantSize;
        ASSERT_TRUE(WriteImageFile(kQuadrants, pixels.data(), kQuadrantSize * 4, description));
    }

    static std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

    static bool Near(const SGl4Pixel& pixel, const SColour& c)
    {
        // Each channel may be off by up to 39: 216 passes for 255 and 215 does not. Alpha is not
        // compared.
        const auto close = [](int a, int b) { return a - b < 40 && b - a < 40; };
        return close(pixel.r, c.r) && close(pixel.g, c.g) && close(pixel.b, c.b);
    }

    // The quadrant colours at the centres of the four quadrants of the image on the screen.
    std::vector<SColour> QuadrantsShown(const std::vector<SGl4Pixel>& pixels, const CVlmGuiWidget* image,
                                        const std::vector<SColour>& expected)
    {
        const SVlmGuiRect rect = image->GetGlobalRect();
        std::vector<SColour> shown;
        for (int i = 0; i < 4; ++i)
        {
            // Index 0 is top left, 1 top right, 2 bottom left and 3 bottom right, the order in
            // which the tests list their colours. For an image 64 wide at x = 100 the samples fall
            // at 116 and 148, well away from the seams, where filtering could mix neighbours.
            const int x = int(rect.x + rect.width * (i % 2 == 0 ? 0.25f : 0.75f));
            const int y = int(rect.y + rect.height * (i < 2 ? 0.25f : 0.75f));
            const SGl4Pixel p = At(pixels, x, y);
            // A mismatch is recorded without stopping, so one run reports all the wrong quadrants.
            // The list of expected colours must hold four entries.
            EXPECT_TRUE(Near(p, expected[i])) << "quadrant " << i << " at " << x << "," << y << ": "
                                              << int(p.r) << " " << int(p.g) << " " << int(p.b);
            shown.push_back({p.r, p.g, p.b});
        }
        return shown;
    }

    // Picks by position in the tree, parents before children, and gives null when there are fewer
    // such icons. The GUI keeps owning the widget.
    CVlmGuiIcon* ViewerImage(int which = 0) const
    {
        std::vector<CVlmGuiIcon*> found;
        Collect(context->GetRoot(), found);
        return which < int(found.size()) ? found[which] : nullptr;
    }

    static void Collect(CVlmGuiWidget* widget, std::vector<CVlmGuiIcon*>& found)
    {
        // Both the type and the name have to match; other widgets are only walked through for
        // their children.
        if (auto* icon = dynamic_cast<CVlmGuiIcon*>(widget); icon && widget->GetName() == "texture")
            found.push_back(icon);
        for (CVlmGuiWidget* child : widget->GetChildren())
            Collect(child, found);
    }
};

TEST_F(Gl4TextureToolsTest, TheViewerShowsTheChannelsItsTogglesLeave)
{
    const SConsoleCommandResult result = Run("textureviewer", {kQuadrants});
    ASSERT_TRUE(result.success) << result.output;
    EXPECT_EQ(result.output, "Created texture viewer gui");
    Frames(3);
    CVlmGuiIcon* image = ViewerImage();
    ASSERT_NE(image, nullptr);
    // At one screen pixel per texel the quadrants are 32 pixels wide, which leaves the sampled
    // points 16 pixels from any edge.
    ASSERT_EQ(image->GetSize(), CVector2f(kQuadrantSize, kQuadrantSize));
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_viewer.png");
    QuadrantsShown(Draw(), image, {kRed, kGreen, kBlue, kWhite});

    // Climbs from the image to the viewer around it, so that the toggles are looked up inside this
    // viewer and not in the whole GUI.
    CVlmGuiWidget* panel = image->GetParent();
    while (panel && panel->GetName() != CString("texture_viewer"))
        panel = panel->GetParent();
    ASSERT_NE(panel, nullptr);
    // Waits for the box to differ from its state before the click, so the same call turns a
    // channel off or on again. A failed assertion in here leaves only the lambda, not the test.
    const auto toggle = [&](const char* name)
    {
        auto* box = panel->FindChild<CVlmGuiCheckButton>(name);
        ASSERT_NE(box, nullptr) << name;
        const bool was = box->IsChecked();
        ClickOn(box);
        ASSERT_TRUE(Feed([&] { return box->IsChecked() != was; })) << name;
        Frames(2);
    };
    toggle("red");
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_viewer_no_red.png");
    // Without red, the red quadrant has nothing left and white keeps green and blue, which is
    // cyan. Green and blue had no red to lose.
    QuadrantsShown(Draw(), image, {kBlack, kGreen, kBlue, kCyan});
    toggle("blue");
    toggle("alpha");
    // Red is already off, so these two clicks switch it on and off again and must leave no trace
    // in the picture.
    toggle("red");
    toggle("red");
    // Green alone: the quadrants with green turn white, the others black.
    QuadrantsShown(Draw(), image, {kBlack, kWhite, kBlack, kWhite});
    toggle("red");
    toggle("blue");
    toggle("alpha");
    toggle("flip");
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_viewer_flipped.png");
    // With all channels back on, the flip exchanges the top and bottom rows, while left and right
    // stay as they were.
    QuadrantsShown(Draw(), image, {kBlue, kWhite, kRed, kGreen});
}

TEST_F(Gl4TextureToolsTest, TheWheelKeepsThePointUnderThePointer)
{
    ASSERT_TRUE(Run("textureviewer", {kQuadrants}).success);
    Frames(3);
    CVlmGuiIcon* image = ViewerImage();
    ASSERT_NE(image, nullptr);
    // Typed to 650 %, the image outgrows the view, which can then scroll to keep the point.
    auto* zoom = context->GetRoot()->FindChild<CVlmGuiEditbox>("zoom");
    ASSERT_NE(zoom, nullptr);
    ClickOn(zoom);
    ASSERT_TRUE(Feed([&] { return context->GetFocusWidget() == zoom; })) << "the click never focused the box";
    // SDL delivers typed characters as text events only while text input is on; without this the
    // digits would not reach the box.
    SDL_StartTextInput();
    Xdotool("key ctrl+a BackSpace");
    Xdotool("type --delay 30 650");
    Xdotool("key Return");
    // 650 % of 64 pixels is 6.5 * 64 = 416.
    ASSERT_TRUE(Feed([&] { return image->GetSize().x == 416.0f; })) << image->GetSize().x;
    Frames(2);
    // Taken after the layout has settled, since the position after the wheel is compared with this
    // one.
    const SVlmGuiRect before = image->GetGlobalRect();
    const int x = int(before.x + before.width / 2);
    const int y = int(before.y + before.height / 2);
    Xdotool("mousemove --window " + window + " " + Point(x, y));
    // The condition is never met, so this feeds events until FeedUntil gives up, which lets the
    // GUI see the pointer arrive before the wheel turns.
    Feed([] { return false; });
    // Button 4 is the wheel turned up in X11.
    Xdotool("click 4");
    ASSERT_TRUE(Feed([&] { return image->GetSize().x > 416.0f; })) << "the wheel never zoomed";
    Frames(2);
    // The pointer's target was cut to whole pixels, a middle of 200.5 becoming 200, so the
    // comparison allows one pixel either way.
    const SVlmGuiRect after = image->GetGlobalRect();
    // The meeting point of the quadrants is where it was.
    EXPECT_NEAR(after.x + after.width / 2, x, 1.0f);
    EXPECT_NEAR(after.y + after.height / 2, y, 1.0f);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_viewer_zoomed.png");
}

TEST_F(Gl4TextureToolsTest, ARowOfTheListShowsInAnEmptyViewer)
{
    // Something holds the texture, so that the cache lists it.
    CVlmPtr<CGfxTexture> held = CGfxMasterContext::Get()->GetTexture(kQuadrants, false);
    ASSERT_TRUE(held);
    // Without an argument the viewer opens with no texture; its image has size zero until a row is
    // pressed.
    ASSERT_TRUE(Run("textureviewer").success);
    const SConsoleCommandResult list = Run("texturelist");
    ASSERT_TRUE(list.success) << list.output;
    EXPECT_EQ(list.output, "Created texture list gui");
    Frames(3);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_list.png");
    auto* grid = context->GetRoot()->FindChild<CVlmGuiGridBox>("list");
    ASSERT_NE(grid, nullptr);
    CVlmGuiWidget* row = nullptr;
    // The label is a cell inside the row, but the row itself is remembered, as that is what gets
    // clicked. The text must equal the path exactly.
    for (CVlmGuiWidget* item : grid->GetChildren())
        for (CVlmGuiWidget* cell : item->GetChildren())
            if (auto* label = dynamic_cast<CVlmGuiTextWidget*>(cell); label && label->GetText() == kQuadrants)
                row = item;
    ASSERT_NE(row, nullptr);
    CVlmGuiIcon* image = ViewerImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetSize(), CVector2f(0.0f, 0.0f));
    ClickOn(row);
    ASSERT_TRUE(Feed([&] { return image->GetSize().x == kQuadrantSize; })) << "the viewer never took the row";
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_texture_list_pressed.png");
}

TEST_F(Gl4TextureToolsTest, ActivateMakesTheSecondSkinActive)
{
    GetPathTable().Clear();
    for (const char* folder : {"gfx/skinned", "gfx/skinned_dark"})
    {
        std::vector<uint8_t> texel(4, 128);
        SGfxImageFileDescription description;
        description.width = 1;
        description.height = 1;
        ASSERT_TRUE(WriteImageFile(CString(folder) + "/a.png", texel.data(), 4, description));
    }
    // Has to be written before InitGfxSkins. It is the only skin file made here, yet two skins are
    // expected, so one exists besides "dark".
    user.Write("gfx/skins/dark.skin", "name = \"dark\"\nfolder = \"gfx/skinned_dark\"\n");
    InitGfxSkins();
    ASSERT_EQ(GetGfxSkins().GetSize(), 2);
    const SConsoleCommandResult result = Run("tools.skins");
    ASSERT_TRUE(result.success) << result.output;
    EXPECT_EQ(result.output, "Created skin editor");
    Frames(3);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_skin_editor.png");
    auto* skins = context->GetRoot()->FindChild<CVlmGuiGridBox>("skins");
    ASSERT_NE(skins, nullptr);
    ASSERT_GE(skins->GetChildren().GetSize(), 2);
    // Cells are given as column, then row, so this is the second row. Searching inside that cell
    // matters because "activate" is looked up by name and must be the button of this skin.
    auto* activate = skins->GetItemAtCell({0, 1})->FindChild<CVlmGuiPushButton>("activate");
    ASSERT_NE(activate, nullptr);
    ClickOn(activate);
    ASSERT_TRUE(Feed([] { return GetActiveGfxSkin().name == "dark"; })) << "the click never activated it";
    Frames(2);
    SaveGl4Screenshot(Draw(), kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_skin_editor_activated.png");
}

// Paints its whole area green once per Resize and ignores all input. At most one painter thread
// exists at a time, as each new one waits for the last.
class CGreenBrowser : public IVlmGuiWebBrowser
{
public:
    explicit CGreenBrowser(const SVlmGuiWebBrowserDesc& description) : m_description(description) {}
    ~CGreenBrowser() override
    {
        // Destroying a std::thread that is still joinable ends the program, and the painter also
        // uses this object's members.
        if (m_painter.joinable())
            m_painter.join();
    }

    // A browser paints from a thread of its own.
    void Resize(int32_t width, int32_t height) override
    {
        // Assigning over a joinable std::thread would end the program too. Waiting also keeps an
        // older size from being painted after a newer one.
        if (m_painter.joinable())
            m_painter.join();
        m_painter = std::thread(
            [this, width, height]
            {
                std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
                // Green is the second byte in RGBA and in BGRA alike, so the colour does not
                // depend on which of them the window expects.
                for (size_t i = 1; i < pixels.size(); i += 4)
                    pixels[i] = 255;
                for (size_t i = 3; i < pixels.size(); i += 4)
                    pixels[i] = 255;
                // The pixels live only until this call returns, so the callback has to take what
                // it needs from them before then.
                m_description.paint(nullptr, m_description.paintUserData, pixels.data(), width, height);
            });
    }
    void SendMouseMove(int32_t, int32_t, int32_t, int32_t) override {}
    void SendMouseButton(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void SendMouseWheel(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void SendKey(int32_t, int32_t, int32_t) override {}
    void SetFocus(bool) override {}
    void Copy() override {}
    void Cut() override {}
    void Paste() override {}

private:
    SVlmGuiWebBrowserDesc m_description;
    std::thread m_painter;
};

class CGreenFactory : public IVlmGuiWebBrowserFactory
{
public:
    void Initialise() override {}
    void Shutdown() override {}
    void Update() override {}
    void Reserved() override {}
    IVlmGuiWebBrowser* CreateBrowser(const SVlmGuiWebBrowserDesc& description) override
    {
        auto* browser = new CGreenBrowser(description);
        // Starts the first painting. The paint callback may therefore run on the other thread
        // before the caller has received the browser's pointer.
        browser->Resize(description.width, description.height);
        return browser;
    }
};

TEST_F(Gl4TextureToolsTest, AWebWindowShowsWhatItsBrowserPaints)
{
    CGreenFactory factory;
    g_vlmGuiWebBrowserFactory = &factory;
    user.Write("gui/web.gui",
               "webwindow = { name = \"page\" position = { 100 60 } size = { 200 120 } gfxtype = "
               "webwindowgfx shaderfile = \"gfx/FX/vlmgui.shader\" }\n");
    // SetUp read the folder before web.gui was written, so it is read again here.
    LoadGuiFolder(context, true, "gui", {});
    CVlmGuiWidget* page = context->GetFactory().CreateWidgetFromFile("gui/web.gui", "page", nullptr);
    ASSERT_NE(page, nullptr);
    Frames(3);
    const std::vector<SGl4Pixel> pixels = Draw();
    SaveGl4Screenshot(pixels, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_web_window.png");
    // The window covers x 100 to 300 and y 60 to 180. The points are its centre and two places 10
    // pixels in from opposite corners; 50, 30 lies outside it.
    for (const auto& [x, y] : {std::pair{110, 70}, std::pair{200, 120}, std::pair{290, 170}})
        EXPECT_TRUE(Near(At(pixels, x, y), kGreen)) << x << "," << y;
    EXPECT_FALSE(Near(At(pixels, 50, 30), kGreen));
    // The page and its deferred deletions have to be finished while the factory, a local of this
    // test, still exists; only then is the global pointer cleared.
    CVlmGuiWidget::Destroy(page);
    context->ProcessDeferredDeletions();
    g_vlmGuiWebBrowserFactory = nullptr;
}

} // namespace
