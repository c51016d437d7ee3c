// The progress bar: its value inside the range and the notifications, the constants and frames its
// looks draw with, the indeterminate cycle, and the looks made from a file.
#include "tests/vlm_gui/gui_file_test_support.h"
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/widgets/vlm_gui_progressbar.h"

namespace
{

using SCallbackData = CVlmGuiProgressBar::SValueChangedCallbackData;

// What the `onvaluechanged` statement hands over: the argument and the bar's value at that moment.
struct SProgressWatcher
{
    // The value is read during the call and stored with a copy of the argument. Reading it from
    // the bar afterwards would give the final value for every entry.
    std::vector<std::pair<SCallbackData, float>> seen;
};

// The object arrives as const, but the watcher has to be appended to, hence the cast; the watcher
// in the test is not a const object. The word must point at a CVlmDataValue, and a value holding
// another type gives a null pointer and a false result.
bool RecordValueChange(const void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    auto* watcher = const_cast<SProgressWatcher*>(static_cast<const SProgressWatcher*>(object));
    const SCallbackData* data = static_cast<const CVlmDataValue*>(callbackWord)->Get<SCallbackData>();
    if (!watcher || !data)
        return false;
    watcher->seen.emplace_back(*data, data->widget->GetValue());
    return true;
}

// The initialiser registers the type and its function once per process, and the variable exists
// only to run it. The two names together form the statement text \"ProgressWatcher.Changed\" used
// further down.
const bool g_progressWatcherRegistered = []
{
    RegisterDataType<SProgressWatcher>("ProgressWatcher");
    RegisterTypeDataFunction<SProgressWatcher, void>("Changed", nullptr, nullptr, &RecordValueChange, nullptr,
                                                     0);
    return true;
}();

class ProgressBarTest : public GuiSpriteTest
{
protected:
    // Makes a 200 by 20 bar in the default layer with the default range. Each change of value is
    // added to told, which is still empty when the bar is returned.
    CVlmGuiProgressBar* Bar()
    {
        CVlmGuiProgressBar* bar = new CVlmGuiProgressBar(context);
        bar->SetParent(context->GetDefaultLayer());
        bar->Resize({200.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
        bar->GetValueChangedCallbacks().Add(this,
                                            [this](CVlmGuiProgressBar* b, float previous) {
                                                // The current value is taken from the bar inside the
                                                // callback, so each pair also proves that the change
                                                // was made before the notification.
                                                told.push_back({b->GetValue(), previous});
                                            });
        return bar;
    }

    // Builds a look for the bar and gives it separate enabled and disabled effects, so that a test
    // can tell from a recorded quad which set was used.
    template <typename T>
    T* Look(CVlmGuiProgressBar* bar)
    {
        T* look = new T(bar);
        bar->SetGfxType(look);
        context->SetDrawer(drawer);
        MakeEffects();
        look->SetProperty(Property("effect", CVlmGuiGfxType::SDefaultEffects{effects, disabledEffects}));
        return look;
    }

    void Draw(CVlmGuiGfxType& look)
    {
        // Cleared so that the quad counts refer to this draw alone. The callers read the drawer
        // right after, so the draw must be finished when OnRenderThread returns.
        drawer->quads.clear();
        OnRenderThread([&] { look.Draw({0.0f, 0.0f, 200.0f, 20.0f}); });
    }

    // Value after the change and the previous value, per notification.
    std::vector<std::pair<float, float>> told;
};

} // namespace

TEST_F(ProgressBarTest, TheValueStaysInTheRangeAndEveryMoveNotifiesWithThePreviousValue)
{
    CVlmGuiProgressBar* bar = Bar();
    EXPECT_EQ(bar->GetMinimum(), 0.0f);
    EXPECT_EQ(bar->GetMaximum(), 100.0f);
    // 150 is held to the maximum of 100. Setting 100 afterwards is no move, so told has a single
    // entry, from 0 to 100.
    bar->SetValue(150.0f);
    EXPECT_EQ(bar->GetValue(), 100.0f);
    bar->SetValue(100.0f);
    EXPECT_EQ(told, (std::vector<std::pair<float, float>>{{100.0f, 0.0f}}));

    told.clear();
    bar->SetValue(80.0f);
    // Lowering the maximum below the value pulls the value down and notifies like SetValue does,
    // here from 80 to 50. Setting the same maximum again is silent.
    bar->SetMaximum(50.0f);
    EXPECT_EQ(bar->GetValue(), 50.0f);
    bar->SetMaximum(50.0f);
    // The minimum wins over the maximum.
    bar->SetMinimum(70.0f);
    EXPECT_EQ(bar->GetValue(), 70.0f);
    // With the minimum at 70 and the maximum at 50, both -5 and 60 end at 70. That is already the
    // value, so neither adds a notification and the total stays at three.
    bar->SetValue(-5.0f);
    bar->SetValue(60.0f);
    EXPECT_EQ(bar->GetValue(), 70.0f);
    EXPECT_EQ(told, (std::vector<std::pair<float, float>>{{80.0f, 100.0f}, {50.0f, 80.0f}, {70.0f, 50.0f}}));

    // Wrong types change nothing.
    EXPECT_TRUE(bar->SetProperty(Property("value", CString("9"))));
    EXPECT_EQ(bar->GetValue(), 70.0f);
    // SetProperty returned true for the wrong type: the property counts as handled, and only the
    // log shows that its value was refused.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);
}

TEST_F(ProgressBarTest, TheFillConstantsFollowDirectionAndInversion)
{
    CVlmGuiProgressBar* bar = Bar();
    auto* look = Look<CVlmGuiGfxTypeProgressBar>(bar);
    look->GetProgressSprite().SetTexture(MakeTexture("gfx/progress_full.dds", 200, 20).Get());
    look->GetNoProgressSprite().SetTexture(MakeTexture("gfx/progress_empty.dds", 200, 20).Get());
    // 25 in a range of 0 to 100 gives the fraction 0.25 found in each row below.
    bar->SetValue(25.0f);
    struct SCase
    {
        VlmGui::EDirection direction;
        bool invert;
        std::vector<float> constants;
    };
    // The fraction takes the first slot for a horizontal bar and the second for a vertical one,
    // with 1 in the other. The last two numbers switch between 0, -1 and 1, 1: inversion swaps
    // them, and so does the change of direction, so an inverted vertical bar has the same pair as
    // a plain horizontal one.
    const SCase cases[] = {
        {VlmGui::DIRECTION_HORIZONTAL, false, {0.25f, 1.0f, 0.0f, -1.0f}},
        {VlmGui::DIRECTION_HORIZONTAL, true, {0.25f, 1.0f, 1.0f, 1.0f}},
        {VlmGui::DIRECTION_VERTICAL, false, {1.0f, 0.25f, 1.0f, 1.0f}},
        {VlmGui::DIRECTION_VERTICAL, true, {1.0f, 0.25f, 0.0f, -1.0f}},
    };
    for (const SCase& c : cases)
    {
        // Direction and inversion are set on the bar, not on the look, and the very next draw must
        // already follow them.
        EXPECT_TRUE(bar->SetProperty(Property("direction", c.direction)));
        EXPECT_TRUE(bar->SetProperty(Property("invertprogress", c.invert)));
        Draw(*look);
        EXPECT_EQ(drawer->gfxTypeConstants, c.constants) << c.direction << c.invert;
        // The filled and the empty part come from a single quad; the effect gets both textures and
        // the constants to tell them apart.
        ASSERT_EQ(drawer->quads.size(), 1u);
        EXPECT_EQ(drawer->quads[0].effect, effects.defaultEffect.Get());
    }
    CVlmArray<CGfxTexture*> full;
    CVlmArray<CGfxTexture*> empty;
    look->GetProgressSprite().GetTextures(full);
    look->GetNoProgressSprite().GetTextures(empty);
    // Reads the bindings the last draw left behind: the filled texture in the named slot and the
    // empty one in the slot right after it.
    OnRenderThread(
        [&]
        {
            CGfxRenderContext* render = CGfxRenderContext::GetThreadRenderContext();
            EXPECT_EQ(render->m_textures[g_namedTextureVlmTexture], full[0]);
            EXPECT_EQ(render->m_textures[g_namedTextureVlmTexture + 1], empty[0]);
        });

    // Disabling the bar changes which effect set the look draws with; the quad count stays at one.
    bar->SetEnabled(false);
    Draw(*look);
    ASSERT_EQ(drawer->quads.size(), 1u);
    EXPECT_EQ(drawer->quads[0].effect, disabledEffects.defaultEffect.Get());
}

TEST_F(ProgressBarTest, AnEmptyRangeRunsTheFractionOverTheLoopIntervalAndARealRangeRestartsIt)
{
    CVlmGuiProgressBar* bar = Bar();
    auto* look = Look<CVlmGuiGfxTypeProgressBar>(bar);
    bar->SetValue(40.0f);
    EXPECT_FLOAT_EQ(look->GetFraction(), 0.4f);
    // The minimum is 0 as well, so the range is now empty, and the fraction comes from the clock
    // instead of the value.
    bar->SetMaximum(0.0f);
    struct SStep
    {
        double time;
        float fraction;
    };
    // The first update starts the cycle at time 10, and the interval is 2 seconds. At 11 the
    // fraction is 1 / 2 = 0.5, at 11.5 it is 0.75, at 12 it wraps to 0, and at 12.5 it is 0.25.
    const SStep steps[] = {{10.0, 0.0f}, {11.0, 0.5f}, {11.5, 0.75f}, {12.0, 0.0f}, {12.5, 0.25f}};
    for (const SStep& step : steps)
    {
        context->UpdateTimersAt(step.time);
        EXPECT_FLOAT_EQ(look->GetFraction(), step.fraction) << step.time;
    }
    // A real range ends the cycle. The value was pulled to 0 by the empty range, so the fraction
    // is 0 out of 10.
    bar->SetMaximum(10.0f);
    context->UpdateTimersAt(13.0);
    EXPECT_FLOAT_EQ(look->GetFraction(), 0.0f);
    bar->SetMaximum(0.0f);
    // This update must start a new cycle. Had the old start at 10 been kept, 4.5 seconds would be
    // two full loops and a quarter, giving 0.25 instead of 0.
    context->UpdateTimersAt(14.5);
    EXPECT_FLOAT_EQ(look->GetFraction(), 0.0f);
    context->UpdateTimersAt(15.0);
    EXPECT_FLOAT_EQ(look->GetFraction(), 0.25f);

    // An interval of 0 or less is ignored.
    EXPECT_TRUE(look->SetProperty(Property("loopinterval", 0.0f)));
    EXPECT_TRUE(look->SetProperty(Property("loopinterval", -1.0f)));
    // Both calls above returned true, so a refused interval is reported only by its value staying
    // at 2.
    EXPECT_EQ(look->GetLoopInterval(), 2.0f);
    EXPECT_TRUE(look->SetProperty(Property("loopinterval", 4.0f)));
    EXPECT_EQ(look->GetLoopInterval(), 4.0f);
}

TEST_F(ProgressBarTest, AFramedBarShowsTheFrameTheFractionPicksAndOnePastTheLastAtTheEnd)
{
    CVlmGuiProgressBar* bar = Bar();
    auto* look = Look<CVlmGuiGfxTypeFrameProgressBar>(bar);
    look->GetSprite().SetTexture(MakeTexture("gfx/progress_frames.dds", 160, 16).Get());
    EXPECT_TRUE(bar->SetProperty(Property("framesize", CVector2i(16, 16))));
    // The texture is 160 wide and a frame is 16, so the strip has ten frames.
    ASSERT_EQ(look->GetSprite().GetFrameCount(), 10);
    struct SCase
    {
        float value;
        int32_t frame;
    };
    // The frame is the whole part of fraction times frame count, plus one. 9.9 gives 0.99 and so
    // frame 1, 45 gives 4.5 and so frame 5, and 100 gives 10 and so frame 11, one more than the
    // strip has.
    for (const SCase& c : {SCase{5.0f, 1}, SCase{9.9f, 1}, SCase{45.0f, 5}, SCase{100.0f, 11}})
    {
        bar->SetValue(c.value);
        Draw(*look);
        EXPECT_EQ(look->GetSprite().GetMainSprite().frame, c.frame) << c.value;
        ASSERT_EQ(drawer->quads.size(), 1u);
        EXPECT_EQ(drawer->quads[0].effect, effects.spriteEffect.Get());
        // The effect counts frames from zero while the sprite counts from one, so frame 5 is
        // passed as 4.
        EXPECT_EQ(drawer->quads[0].constants.frame[0][0], c.frame - 1);
    }
    // Frame 11 shows the strip's last cell.
    const SVlmGuiUvRect cell = CVlmGuiImageSprite::GetFrameRect(look->GetSprite().GetMainSprite(), 11);
    // The tenth cell begins at 9 / 10 and is 1 / 10 wide, so the extra frame stays within the
    // texture.
    EXPECT_FLOAT_EQ(cell.u, 0.9f);
    EXPECT_FLOAT_EQ(cell.width, 0.1f);
}

TEST_F(ProgressBarTest, WithoutASizeTheBarTakesTheSizeOfItsFilledSprite)
{
    CVlmGuiProgressBar* bar = Bar();
    auto* look = Look<CVlmGuiGfxTypeProgressBar>(bar);
    look->GetProgressSprite().SetTexture(MakeTexture("gfx/progress_sized.dds", 120, 16).Get());
    SVlmGuiOptimizedDesc sized;
    // A size property that is present counts as a given size even with a default value, so the bar
    // keeps its 200 by 20. Only a description without the property lets the sprite decide.
    sized.properties.Add(Property("size", CVlmGuiPercentValue<2>()));
    EXPECT_TRUE(bar->ApplyWidgetSettings(sized, nullptr));
    EXPECT_EQ(bar->GetSize(), CVector2f(200.0f, 20.0f));
    EXPECT_TRUE(bar->ApplyWidgetSettings(SVlmGuiOptimizedDesc(), nullptr));
    EXPECT_EQ(bar->GetSize(), CVector2f(120.0f, 16.0f));
    // A point counts only inside the bar.
    EXPECT_TRUE(bar->HitTest({119.0f, 15.0f}));
    // The right edge is exclusive: 119 is inside a width of 120, and 120 is not.
    EXPECT_FALSE(bar->HitTest({120.0f, 8.0f}));
}

TEST_F(ProgressBarTest, TheCallbackArgumentIsARecordOfItsOwnType)
{
    struct SVisitor : CVlmAnyVisitor, CVlmAnyTypedVisitor<SCallbackData>
    {
        void Visit(const SCallbackData* value) override { seen = *value; }
        SCallbackData seen;
    } visitor;
    CVlmGuiProgressBar* bar = Bar();
    CVlmDataValue argument;
    argument.Set(SCallbackData{bar, 12.5f});
    // The visitor is run on a copy, so both the stored type and the contents have to survive
    // copying the value.
    CVlmDataValue copy = argument;
    EXPECT_TRUE(copy.Accept(visitor));
    EXPECT_EQ(visitor.seen, (SCallbackData{bar, 12.5f}));
}

TEST_F(ProgressBarTest, TheValueChangedStatementRunsAfterTheChangeWithThePreviousValue)
{
    CVlmDataFactory factory;
    // The factory is local to this test, so it has to be unset again before the function returns,
    // or the global pointer would be left dangling.
    SetDataFactory(&factory);
    SProgressWatcher watcher;
    CVlmGuiProgressBar* bar = Bar();
    // Binds the watcher as the object the statement is called on; this is what reaches
    // RecordValueChange as its first argument.
    SetWidgetDataContext(bar, &watcher, nullptr, GetDataTypeId<SProgressWatcher>(), true);
    SVlmGuiCallback callback;
    callback.tokenId = LookupToken("onvaluechanged");
    const char* text = "ProgressWatcher.Changed";
    ASSERT_TRUE(factory.BuildStatement(text, int(strlen(text)), callback.statement, true));
    EXPECT_TRUE(bar->SetCallbackProperty(callback));
    bar->SetValue(30.0f);
    bar->SetValue(30.0f);
    // The second 30 was no change and ran nothing. The lower maximum moves the value from 30 to
    // 20, which gives the second and last record.
    bar->SetMaximum(20.0f);
    SetDataFactory(nullptr);
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0].first, (SCallbackData{bar, 0.0f}));
    EXPECT_EQ(watcher.seen[0].second, 30.0f);
    EXPECT_EQ(watcher.seen[1].first, (SCallbackData{bar, 30.0f}));
    EXPECT_EQ(watcher.seen[1].second, 20.0f);
}

namespace
{

class ProgressBarFileTest : public CGuiFileTest
{
};

} // namespace

TEST_F(ProgressBarFileTest, BarsFromAFileTakeTheirRangeInAnyOrderAndTheirLookWithItsEffects)
{
    // The value stands before its limits on purpose: 80 must end at the maximum of 50 whatever the
    // order. The second bar names no shader file, which leads to the single error counted at the
    // end.
    Read("progressbar = {\n"
         "  name = \"loading\"\n"
         "  value = 80\n"
         "  max = 50\n"
         "  min = 10\n"
         "  direction = vertical\n"
         "  invertprogress = yes\n"
         "  gfxtype = progressbargfx\n"
         "  shaderfile = \"gfx/FX/vlmgui.shader\"\n"
         "  loopinterval = 3\n"
         "}\n"
         "progressbar = { name = \"steps\" gfxtype = framedprogressbargfx }\n");
    SVlmGuiOptimizedDesc optimized;
    Factory().ResolveDesc(*Root(), optimized);
    ASSERT_EQ(optimized.children.GetSize(), 2);
    auto* bar = dynamic_cast<CVlmGuiProgressBar*>(Factory().CreateWidget(optimized.children[0], nullptr));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetValue(), 50.0f);
    EXPECT_EQ(bar->GetMinimum(), 10.0f);
    EXPECT_EQ(bar->GetMaximum(), 50.0f);
    EXPECT_EQ(bar->GetDirection(), VlmGui::DIRECTION_VERTICAL);
    EXPECT_TRUE(bar->IsInverted());
    auto* look = dynamic_cast<CVlmGuiGfxTypeProgressBar*>(bar->GetGfxType());
    ASSERT_NE(look, nullptr);
    // The interval is written in the bar's own block, but it belongs to the look and has to be
    // passed on to it.
    EXPECT_EQ(look->GetLoopInterval(), 3.0f);
    EXPECT_EQ(Errors("not handled"), 0);

    auto* steps = dynamic_cast<CVlmGuiProgressBar*>(Factory().CreateWidget(optimized.children[1], nullptr));
    ASSERT_NE(steps, nullptr);
    // The missing shader is reported, but the look is still created and attached.
    EXPECT_NE(dynamic_cast<CVlmGuiGfxTypeFrameProgressBar*>(steps->GetGfxType()), nullptr);
    EXPECT_EQ(Errors("No shader specified for gfxtype 'framedprogressbargfx'"), 1);
}
