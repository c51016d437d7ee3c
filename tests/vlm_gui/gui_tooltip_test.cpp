// Tooltips over a fixture folder of tooltip widgets: showing, refreshing and closing them as the mouse
// moves, nesting, the widget pool, custom tooltip widgets and reloading the files.
#include <fstream>
#include <sstream>

#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

namespace
{

// Drives the context's tooltips with a scripted mouse and a clock set by hand. The GuiTooltip
// tests start from a fixture file that SetUp writes into the asset folder and loads; a file that
// cannot be read comes back empty here, and SetUp stops on that. Frame then advances the clock,
// places the mouse and updates the context, after which a test reads the stack of shown tooltips,
// whose last entry is the innermost. Default tooltips come from a pool kept by widget name, and
// loading the folder already puts one widget in it. Destroyed widgets are freed later, which the
// tests bring about with Feed.
std::string ReadFixture(const char* path)
{
    std::ifstream file(std::string(SourcePath("/tests/fixtures/tooltips/")) + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Searched for as part of a log message, both where it has to appear and where it must not.
constexpr const char* kTooltipError =
    "Could not find widget 'DefaultTooltipWidget' with editbox 'TooltipText', "
    "default tooltips will not work without this";

class GuiTooltip : public CGuiAssetTest
{
protected:
    void SetUp() override
    {
        CGuiAssetTest::SetUp();
        // With the reference size equal to the screen size, the tests can give positions in screen
        // pixels without scaling them.
        SetGuiReferenceScreenSize({800.0f, 600.0f});
        context->SetScreenSize({800.0f, 600.0f});
        clock = UseManualClock();
        fixture = ReadFixture("gui/tooltips.gui");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // an empty folder.
        ASSERT_FALSE(fixture.empty());
        // Written to the test's own folder, where a reload test can replace it and leave the
        // source fixture alone.
        WriteGui("gui/tooltips.gui", fixture);
        LoadFolder();
    }

    CRecordingWidget* WithTooltip(const char* name, const char* text, CVector2f position = {},
                                  CVector2f size = {100.0f, 100.0f}, CVlmGuiWidget* parent = nullptr)
    {
        CRecordingWidget* widget = Make(name, parent, size, position);
        widget->SetTransparent(false);
        // A null text leaves the property unset, so the widget has no tooltip of its own; an empty
        // string would set one.
        if (text)
            widget->SetProperty(GuiProperty("tooltip", CString(text)));
        return widget;
    }

    // One frame with the mouse resting at the point, a tenth of a second after the last.
    void Frame(int x, int y, double step = 0.1)
    {
        // Clock and mouse are set before the update that reads them. A step of 0 gives a frame in
        // which no time has passed.
        clock->now += step;
        mouse.position = {x, y};
        context->Update();
    }

    // A live reference: the next frame changes what it shows, so a test keeps the widget pointer
    // if it needs it later.
    const std::vector<CVlmGuiContext::STooltipEntry>& Stack() const { return context->GetTooltipStack(); }
    CVlmGuiWidget* Top() const { return Stack().empty() ? nullptr : Stack().back().tooltip; }

    static std::string TextOf(CVlmGuiWidget* tooltip, const char* name)
    {
        CVlmGuiTextWidget* text = tooltip->GetName() == name ? dynamic_cast<CVlmGuiTextWidget*>(tooltip)
                                                             : tooltip->FindChild<CVlmGuiTextWidget>(name);
        return text ? std::string(text->GetText().c_str()) : "<none>";
    }

    CManualClock* clock = nullptr;
    // Kept so that a reload test can write back a copy with one value changed.
    std::string fixture;
};

} // namespace

TEST_F(GuiTooltip, AStillMouseShowsTheTooltipInTheSameFrameAtItsOffsetAndKeepsIt)
{
    // The spaces check that the shown text is trimmed while the property keeps them.
    CRecordingWidget* widget = WithTooltip("widget", "  Hello  ");
    // Under the mouse without a tooltip of its own: the query bubbles to the widget, which owns it.
    WithTooltip("label", nullptr, {40, 40}, {20, 20}, widget);
    EXPECT_EQ(context->GetDefaultTooltipOffset(), (CVector2f{12, 16}));
    std::vector<std::string> shown;
    context->GetTooltipShownListeners().Add(
        this, [&](CVlmGuiWidget* tooltip, int index)
        { shown.push_back(tooltip->GetName() + "@" + std::to_string(index)); });

    // The tooltip lies at the mouse plus the offset, 50 + 12 = 62 and 50 + 16 = 66, and must stay
    // there in the later frames.
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(50, 50);
        ASSERT_EQ(Stack().size(), 1u) << frame;
        EXPECT_EQ(Stack().back().owner, widget);
        CVlmGuiWidget* tooltip = Top();
        EXPECT_TRUE(tooltip->IsVisible());
        EXPECT_EQ(tooltip->GetParent(), context->GetTooltipRoot());
        EXPECT_EQ(tooltip->GetGlobalRect().x, 62.0f);
        EXPECT_EQ(tooltip->GetGlobalRect().y, 66.0f);
        EXPECT_EQ(TextOf(tooltip, "TooltipText"), "Hello");
    }
    // One entry after three frames: a tooltip that is kept is not announced again.
    EXPECT_EQ(shown, (std::vector<std::string>{"DefaultTooltipWidget@0"}));
    EXPECT_EQ(std::string(widget->GetTooltipText()->text.c_str()), "  Hello  ")
        << "the widget's own text is left as it is";
}

TEST_F(GuiTooltip, MovingOntoTheShownTooltipKeepsItAndLeavingBothClosesIt)
{
    WithTooltip("widget", "Hello");
    Frame(50, 50);
    CVlmGuiWidget* tooltip = Top();
    ASSERT_NE(tooltip, nullptr);
    // Onto the tooltip, then beyond the widget while still on the tooltip.
    Frame(70, 75);
    // The widget ends at x = 100, so at 150 only the tooltip is left to hold the stack entry.
    Frame(150, 90);
    EXPECT_EQ(Top(), tooltip);
    EXPECT_TRUE(tooltip->IsVisible());

    // Resting away from both until the mouse ring shows no approach.
    std::vector<CVlmGuiWidget*> hidden;
    context->GetTooltipHiddenListeners().Add(this, [&](CVlmGuiWidget* widget) { hidden.push_back(widget); });
    // The jump to (400, 400) stays among the recorded samples for a while, so the close may take
    // several frames. The count bounds the wait: one frame more than the ring holds, after which
    // each sample is the resting point.
    for (int frame = 0; frame < CVlmGuiContext::kMouseSampleCount + 1 && !Stack().empty(); ++frame)
        Frame(400, 400);
    EXPECT_TRUE(Stack().empty());
    // Closing reports the widget once, hides it, takes it from its parent and puts it back in the
    // pool.
    EXPECT_EQ(hidden, (std::vector<CVlmGuiWidget*>{tooltip}));
    EXPECT_FALSE(tooltip->IsVisible());
    EXPECT_EQ(tooltip->GetParent(), nullptr);
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1);
}

TEST_F(GuiTooltip, TheDelayedLineShowsOnceTimeHasPassedAndAnOnlyDelayedTextClearsTheFirstLine)
{
    struct SCase
    {
        const char* text;
        const char* delayed;
        // The lines in a frame without elapsed time, then in the next one.
        const char* firstAtOnce;
        const char* delayedAtOnce;
        const char* firstLater;
        const char* delayedLater;
    };
    // The second row has only a delayed text: its tooltip opens at once with both lines empty, and
    // the delayed line follows.
    const SCase cases[] = {
        {"Now", "Later", "Now", "", "Now", "Later"},
        {"", "Later", "", "", "", "Later"},
    };
    int row = 0;
    for (const SCase& test : cases)
    {
        CRecordingWidget* widget = WithTooltip("widget", nullptr, {0, 200.0f * row});
        widget->SetProperty(GuiProperty("tooltip", CString(test.text)));
        widget->SetProperty(GuiProperty("tooltip_delayed", CString(test.delayed)));
        const int y = 200 * row + 50;
        // Rests beside the widget first, so the frame after it is the one in which the tooltip
        // opens.
        Frame(700, y);
        // No time passes in this frame, so the tooltip is there but its delayed line is still
        // empty; the 0.1 seconds of the next frame are enough to fill it.
        Frame(50, y, 0.0);
        ASSERT_NE(Top(), nullptr) << test.text;
        EXPECT_EQ(TextOf(Top(), "TooltipText"), test.firstAtOnce) << test.text;
        EXPECT_EQ(TextOf(Top(), "TooltipTextDelayed"), test.delayedAtOnce) << test.text;
        Frame(50, y);
        EXPECT_EQ(TextOf(Top(), "TooltipText"), test.firstLater) << test.text;
        EXPECT_EQ(TextOf(Top(), "TooltipTextDelayed"), test.delayedLater) << test.text;
        // The owner takes its tooltip down with it, so the next row starts with an empty stack.
        CVlmGuiWidget::Destroy(widget);
        ++row;
    }
}

TEST_F(GuiTooltip, ANestedTooltipOpensFromInsideAShownOneAndClosesWhenTheMouseReturnsToTheOwner)
{
    CRecordingWidget* owner = WithTooltip("owner", "Outer");
    // The callback runs before the widget is chosen, so the name it puts into the request decides
    // which tooltip opens.
    owner->GetTooltipBeginCallbacks().Add(this, [](CVlmGuiWidget*, CVlmGuiTooltipEvent& event)
                                          { event.request->widgetName = "NestingTooltip"; });
    Frame(50, 50);
    ASSERT_EQ(Stack().size(), 1u);
    CVlmGuiWidget* outer = Top();
    EXPECT_EQ(outer->GetName(), "NestingTooltip");
    CVlmGuiWidget* inner = outer->FindChild("inner");
    ASSERT_NE(inner, nullptr);

    // The inner widget's box lies at (62, 96) to (92, 126) on the screen.
    Frame(70, 100);
    // The inner widget belongs to the outer tooltip, which therefore has to stay open below the
    // new entry.
    ASSERT_EQ(Stack().size(), 2u);
    EXPECT_EQ(Stack()[0].tooltip, outer);
    EXPECT_EQ(Stack()[1].owner, inner);
    CVlmGuiWidget* nested = Stack()[1].tooltip;
    EXPECT_EQ(TextOf(nested, "TooltipText"), "Inner");
    EXPECT_TRUE(nested->IsVisible());

    // This point is on the owner but outside both tooltips, which closes only the nested one, and
    // in a single frame.
    Frame(20, 20);
    ASSERT_EQ(Stack().size(), 1u);
    EXPECT_EQ(Stack()[0].owner, owner);
    EXPECT_FALSE(nested->IsVisible());
    EXPECT_EQ(nested->GetParent(), nullptr);
}

TEST_F(GuiTooltip, ACustomTooltipWidgetIsShownInsteadOfAPooledOne)
{
    CVlmGuiWidget* owner =
        context->GetFactory().CreateWidgetFromFile(nullptr, "custom_owner", context->GetDefaultLayer());
    ASSERT_NE(owner, nullptr);
    Frame(50, 50);
    ASSERT_EQ(Stack().size(), 1u);
    CVlmGuiWidget* custom = Top();
    EXPECT_EQ(custom->GetName(), "custom_tip");
    EXPECT_EQ(Stack()[0].owner, owner);
    EXPECT_TRUE(custom->IsVisible());
    EXPECT_EQ(custom->GetParent(), context->GetTooltipRoot());
    // A pool count of 1 shows that no pooled widget was taken for this tooltip.
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1) << "only the one the reload made";

    // The owner goes, and its custom widget with it.
    CVlmGuiWidget::Destroy(owner);
    EXPECT_TRUE(Stack().empty());
    // Still readable here, as a destroyed widget is marked first and freed only by the Feed below.
    EXPECT_TRUE(custom->IsDestroyed());
    Feed({});
}

TEST_F(GuiTooltip, DestroyingTheOwnerHidesItsTooltipAndReturnsThePooledWidget)
{
    CRecordingWidget* widget = WithTooltip("widget", "Hello");
    Frame(50, 50);
    CVlmGuiWidget* tooltip = Top();
    ASSERT_NE(tooltip, nullptr);
    // The pool's one widget is in use, so none is idle.
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 0);
    CVlmGuiWidget::Destroy(widget);
    EXPECT_TRUE(Stack().empty());
    EXPECT_FALSE(tooltip->IsVisible());
    EXPECT_FALSE(tooltip->IsDestroyed());
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1);
    Feed({});
    // The same widget comes back after the deferred deletions have run, so it was returned to the
    // pool and not destroyed with its owner.
    EXPECT_EQ(context->AcquireTooltipWidget("DefaultTooltipWidget"), tooltip);
    context->ReleaseTooltipWidget(tooltip);
}

TEST_F(GuiTooltip, ThePoolKeepsFiveIdleWidgetsOfANameAndDestroysTheSixth)
{
    std::vector<CVlmGuiWidget*> widgets;
    // The one the reload made, then five made now.
    for (int i = 0; i < 6; ++i)
        widgets.push_back(context->AcquireTooltipWidget("DefaultTooltipWidget"));
    // Released in the order they were acquired: the first five fill the pool and the sixth finds
    // it full.
    for (CVlmGuiWidget* widget : widgets)
    {
        ASSERT_NE(widget, nullptr);
        context->ReleaseTooltipWidget(widget);
    }
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), CVlmGuiContext::kTooltipPoolSize);
    EXPECT_TRUE(widgets.back()->IsDestroyed());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(widgets[i]->IsDestroyed()) << i;
    // Runs the deferred deletions, after which the count must be unchanged: the sixth widget held
    // no place in the pool.
    Feed({});
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), CVlmGuiContext::kTooltipPoolSize);
}

TEST_F(GuiTooltip, APooledWidgetTurnedPopupAndBackLeavesNoPoolEntryOnceFreed)
{
    CVlmGuiWidget* widget = context->AcquireTooltipWidget("DefaultTooltipWidget");
    ASSERT_NE(widget, nullptr);
    context->SetPopup(widget, true, 0);
    context->SetPopup(widget, false, 0);
    context->ReleaseTooltipWidget(widget);
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1);
    // Destroying an idle widget has to take it out of the pool at once, before its memory is
    // freed, and having been a popup in between must not prevent that.
    CVlmGuiWidget::Destroy(widget);
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 0);
    Feed({});
    // A freed widget handed out again would fail here under the address sanitizer.
    CVlmGuiWidget* fresh = context->AcquireTooltipWidget("DefaultTooltipWidget");
    ASSERT_NE(fresh, nullptr);
    // With the pool empty, a new widget of the same name is made.
    EXPECT_EQ(fresh->GetName(), "DefaultTooltipWidget");
    context->ReleaseTooltipWidget(fresh);
}

TEST_F(GuiTooltip, ATooltipWidgetNamedAsTheShortcutLineIsItsOwnShortcutLine)
{
    // Mounted first, so that the localization can find its files when it is set up.
    MountVfsDirectory(SourcePath("/data/game"));
    InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder, kDefaultLocalizationListFile,
                     true);
    // The two parts are joined and put into the localized line, which is why the localization has
    // to be ready.
    EXPECT_EQ(CVlmGuiContext::FormatShortcutTooltip("Ctrl+", "K"), "Shortcut: Ctrl+K");

    CRecordingWidget* widget = WithTooltip("widget", "Hello");
    widget->GetTooltipBeginCallbacks().Add(this, [](CVlmGuiWidget*, CVlmGuiTooltipEvent& event)
                                           { event.request->widgetName = "TooltipTextShortcut"; });
    // The file's text reaches a new widget in the data pass after the first tooltip step.
    Frame(50, 50);
    Frame(50, 50);
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetName(), "TooltipTextShortcut");
    // No shortcut is bound to the widget, so the line is emptied.
    EXPECT_EQ(TextOf(Top(), "TooltipTextShortcut"), "");
    // Although the widget is the shortcut line itself, the normal text line inside it is filled as
    // usual.
    EXPECT_EQ(TextOf(Top(), "TooltipText"), "Hello");
    DestroyLocalizationState();
}

TEST_F(GuiTooltip, IsMouseApproachingReadsTheRingOfMouseSamples)
{
    // Covers x from 400 to 500, so a growing x means coming nearer in all rows.
    CRecordingWidget* target = WithTooltip("target", nullptr, {400, 0});
    struct SCase
    {
        const char* name;
        int samples;
        int startX;
        int stepX;
        bool approaching;
    };
    // The row with 14 samples has to come first, while the ring still lacks one. It moves away,
    // from 300 to 235, and is still taken as approaching. The second row goes from 100 to 240,
    // toward the widget at 400; the third goes from 300 down to 160.
    const SCase cases[] = {
        {"a ring not yet full cannot tell", 14, 300, -5, true},
        {"moving toward the widget", 15, 100, 10, true},
        {"moving away from the widget", 15, 300, -10, false},
        {"resting", 15, 300, 0, false},
    };
    // The ring starts empty; each full case then overwrites all of it.
    for (const SCase& test : cases)
    {
        for (int i = 0; i < test.samples; ++i)
        {
            mouse.position = {test.startX + i * test.stepX, 50};
            // Records the sample directly, so each one is the position just set and no frame adds
            // others.
            context->RecordMouseSample();
        }
        EXPECT_EQ(context->IsMouseApproaching(target), test.approaching) << test.name;
    }
}

TEST_F(GuiTooltip, AReloadEmptiesThePoolAndReadsTheOffsetFromTheFile)
{
    CVlmGuiWidget* old = context->AcquireTooltipWidget("DefaultTooltipWidget");
    ASSERT_NE(old, nullptr);
    bool oldFreed = false;
    // Freeing comes later than leaving the pool, so it is noticed through the callback; the
    // pointer itself must not be used after that.
    old->GetDeletedCallbacks().Add(this, [&](CVlmGuiWidget*) { oldFreed = true; });
    context->ReleaseTooltipWidget(old);

    std::string moved = fixture;
    const size_t at = moved.find("position = { 12 16 }");
    // Without a match the replacement would start past the end and throw, so a changed fixture
    // fails here with a clear message.
    ASSERT_NE(at, std::string::npos);
    // The text searched for is 20 characters long, and the new one has the same length.
    moved.replace(at, 20, "position = { 30 40 }");
    WriteGui("gui/tooltips.gui", moved);
    LoadFolder();
    EXPECT_EQ(context->GetDefaultTooltipOffset(), (CVector2f{30, 40}));
    // The old widget has left the pool and the one idle widget is the new file's; the old one is
    // freed in the Feed below.
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1);
    Feed({});
    EXPECT_TRUE(oldFreed);
}

TEST_F(GuiTooltip, WithoutADefaultTooltipWidgetNothingIsShownAndEachAttemptIsLogged)
{
    WriteGui("gui/tooltips.gui", "widget = { name = \"Other\" }\n");
    // Opened before the load, so the error of the reload's own attempt is counted as well.
    CLogCapture log;
    LoadFolder();
    WithTooltip("widget", "Hello");
    Frame(50, 50);
    Frame(50, 50);
    EXPECT_TRUE(Stack().empty());
    int errors = 0;
    for (const CLogCapture::SMessage& message : log.GetMessages())
        if (message.text.find(kTooltipError) != std::string::npos)
            ++errors;
    // The reload's own attempt, then one per frame.
    EXPECT_EQ(errors, 3);
}

TEST_F(GuiTooltip, ContextHandlersAnswerWhereNoWidgetIsAndTextHandlersRunInOrderUntilTaken)
{
    int asked = 0;
    // The first argument is the key under which the handler is removed again below.
    context->AddTooltipHandler(this,
                               [&](SVlmGuiTooltipRequest& request)
                               {
                                   ++asked;
                                   request.text = new CVlmGuiTooltipText;
                                   request.text->text = "From the context";
                                   return true;
                               });
    Frame(300, 300);
    ASSERT_EQ(Stack().size(), 1u);
    // No widget lies at (300, 300), so the tooltip is shown with a null owner.
    EXPECT_EQ(Stack()[0].owner, nullptr);
    EXPECT_EQ(TextOf(Top(), "TooltipText"), "From the context");
    context->RemoveTooltipHandlers(this);
    // No handler and nothing under the mouse: the ownerless tooltip closes.
    Frame(300, 300);
    EXPECT_TRUE(Stack().empty());
    // The second frame no longer asks the removed handler, so the count stays at 1.
    EXPECT_EQ(asked, 1);

    std::vector<std::string> calls;
    int other = 0;
    context->AddTextClickHandler(
        [&](CVlmGuiWidget*, const CString& value)
        {
            calls.push_back("first " + std::string(value.c_str()));
            // False passes the click on to the next handler; the second one returns true and ends
            // the run.
            return false;
        },
        this);
    context->AddTextClickHandler(
        [&](CVlmGuiWidget*, const CString&)
        {
            calls.push_back("second");
            return true;
        },
        &other);
    EXPECT_TRUE(context->RunTextClickHandlers(nullptr, "link"));
    // Only the handler with this key goes. The first is still called, and as nobody takes the
    // click now, the run returns false.
    context->RemoveTextHandlers(&other);
    EXPECT_FALSE(context->RunTextClickHandlers(nullptr, "link"));
    EXPECT_EQ(calls, (std::vector<std::string>{"first link", "second", "first link"}));
}

// Loads the shipped game data, not the fixture, so its offset is (14, 18) where the fixture has
// (12, 16).
TEST_F(CGuiAssetTest, TheShippedTooltipWidgetLoadsWithItsOffsetAndNoTooltipError)
{
    MountVfsDirectory(SourcePath("/data/game"));
    CLogCapture log;
    LoadFolder();
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_EQ(message.text.find(kTooltipError), std::string::npos) << message.text;
    EXPECT_EQ(context->GetDefaultTooltipOffset(), (CVector2f{14, 18}));
    EXPECT_EQ(context->GetIdleTooltipCount("DefaultTooltipWidget"), 1);
}

TEST_F(GuiTooltip, TooltipAnchorsWithoutATooltipTypePlaceTheTooltipTheDefaultWay)
{
    CRecordingWidget* widget = WithTooltip("widget", "Hello", {350, 250});
    // Without a type the default (mouse) callback is put in, so the anchor is followed: the
    // tooltip's bottom right corner sits at the mouse, the default offset turned away from it.
    widget->SetProperty(GuiProperty("tooltip_widgetanchor", int32_t(kGuiAnchorBottomRight)));
    Frame(400, 300);
    ASSERT_NE(Top(), nullptr);
    // Compares the far corner, so the tooltip's own size does not matter: 400 - 12 = 388 and 300 -
    // 16 = 284.
    const SVlmGuiRect rect = Top()->GetGlobalRect();
    EXPECT_EQ(rect.x + rect.width, 388.0f);
    EXPECT_EQ(rect.y + rect.height, 284.0f);
}

TEST_F(GuiTooltip, AWidgetsShortcutIsShownOnTheShortcutLine)
{
    MountVfsDirectory(SourcePath("/data/game"));
    MountVfsDirectory(SourcePath("/data/karvane"));
    InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder, kDefaultLocalizationListFile,
                     true);
    // Registered as "ctrl+K" and shown as "Ctrl+K": the line is built from the parsed shortcut,
    // not from this string.
    context->GetShortcutManager().RegisterShortcut("tooltip_test_save", "ctrl+K", false, false, true);
    CRecordingWidget* widget = WithTooltip("widget", "Hello");
    // The widget refers to the shortcut by name, so it is registered first.
    widget->SetShortcut("tooltip_test_save");
    widget->GetTooltipBeginCallbacks().Add(this, [](CVlmGuiWidget*, CVlmGuiTooltipEvent& event)
                                           { event.request->widgetName = "TooltipTextShortcut"; });
    // Two frames, as the widget file's own text reaches a new widget after the first step and the
    // line is filled again in the second.
    Frame(50, 50);
    Frame(50, 50);
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(TextOf(Top(), "TooltipTextShortcut"), "Shortcut: Ctrl+K");
    EXPECT_EQ(TextOf(Top(), "TooltipText"), "Hello");
    DestroyLocalizationState();
}
