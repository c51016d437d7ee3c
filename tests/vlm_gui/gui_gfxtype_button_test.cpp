// The button looks: effects and colour shift by visual state, frames by state and time, and their
// default effects.
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_button.h"
#include "vlm_gui/widgets/vlm_gui_button.h"

namespace
{

using CEffects = CVlmGuiGfxTypeButtonBase::SButtonEffects;

// Tests create a look through Look(), drive its button through SetState(), then call Draw() and
// read the drawer. The member button is the one that belongs to the latest Look() call, so a test
// that makes a second look steers the new button from then on.
class GfxTypeButtonTest : public GuiSpriteTest
{
protected:
    // Attaches a look of type T to the given button, or to a new push button if none is given.
    // Button, texture and the rectangle used by Draw() are all 64x32, so nothing is scaled.
    template <typename T>
    T* Look(const char* type, CVlmGuiPushButton* button = nullptr)
    {
        if (!button)
            button = new CVlmGuiPushButton(context);
        // The parameter hides the member of the same name, so the explicit this-> is what makes
        // the button reachable for SetState().
        this->button = button;
        button->SetParent(context->GetDefaultLayer());
        button->Resize({64.0f, 32.0f}, kGuiAnchorTopLeft, false, false);
        T* look = new T(button);
        look->SetType(LookupToken(type));
        button->SetGfxType(look);
        context->SetDrawer(drawer);
        look->GetSprite().SetTexture(MakeTexture("gfx/button_test.dds", 64, 32).Get());
        // A distinct effect per state, so a draw tells which state it took.
        CEffects effects;
        for (SVlmGuiEffects& set : effects.sets)
        {
            set.defaultEffect = new CGfxEffect;
            set.spriteEffect = new CGfxEffect;
            set.frameBlendEffect = new CGfxEffect;
        }
        look->SetProperty(Property("effect", effects));
        return look;
    }

    // All three flags are written on every call, so no flag from an earlier case carries over into
    // the next one.
    void SetState(bool hovered, bool pressed, bool inside)
    {
        button->UpdateButtonState(button, CVlmGuiButtonBase::STATE_HOVERED, hovered);
        button->UpdateButtonState(button, CVlmGuiButtonBase::STATE_PRESSED, pressed);
        button->UpdateButtonState(button, CVlmGuiButtonBase::STATE_INSIDE, inside);
    }

    void Draw(CVlmGuiGfxType& look)
    {
        // Quads from earlier draws are removed so that a test can expect exactly one. The gfx type
        // constants are not cleared here.
        drawer->quads.clear();
        OnRenderThread([&] { look.Draw({0.0f, 0.0f, 64.0f, 32.0f}); });
    }

    CVlmGuiPushButton* button = nullptr;
};

} // namespace

TEST_F(GfxTypeButtonTest, VisualStateChoosesTheEffectsAndTheShift)
{
    auto* look = Look<CVlmGuiGfxTypePushButton>("buttongfx");
    struct SCase
    {
        bool hovered, pressed, inside, enabled;
        int state;
        float shift;
    };
    // The state is an index into the effect sets, and the shift is the same amount for all three
    // colour channels. In the last row the button is hovered, pressed and inside, yet disabled
    // takes precedence over all of them.
    const SCase cases[] = {
        {false, false, false, true, CEffects::UP, 0.0f},
        {true, false, false, true, CEffects::OVER, 0.1f},
        {true, true, true, true, CEffects::DOWN, -0.1f},
        // Pressed and left: still pressed, so Over and brighter, not Down.
        {false, true, false, true, CEffects::OVER, 0.1f},
        {true, true, true, false, CEffects::DISABLED, 0.0f},
    };
    for (const SCase& c : cases)
    {
        button->SetEnabled(c.enabled);
        SetState(c.hovered, c.pressed, c.inside);
        Draw(*look);
        ASSERT_EQ(drawer->quads.size(), 1u);
        const SVlmGuiEffects& expected = look->GetEffects().sets[c.state];
        // Either effect of the state's set is accepted, since this test is about which set was
        // chosen and not about how the sprite is drawn.
        EXPECT_TRUE(drawer->quads[0].effect == expected.defaultEffect.Get() ||
                    drawer->quads[0].effect == expected.spriteEffect.Get())
            << c.state;
        EXPECT_EQ(drawer->gfxTypeConstants, (std::vector<float>{c.shift, c.shift, c.shift})) << c.state;
    }
}

TEST_F(GfxTypeButtonTest, FramedButtonsShowTheStatesFrameAndAnimatedOnesFollowTime)
{
    auto* framed = Look<CVlmGuiGfxTypeFramedPushButton>("framedbuttongfx");
    struct SCase
    {
        bool hovered, pressed, inside, enabled;
        int32_t frame;
    };
    // By default up shows frame 1, down 2, over 3 and disabled 4. A button that is pressed but
    // left shows frame 1 here, whereas the effects in the test above treat the same flags as over.
    const SCase cases[] = {
        {false, false, false, true, 1}, {true, true, true, true, 2}, {true, false, false, true, 3},
        {false, false, false, false, 4}, {false, true, false, true, 1},
    };
    for (const SCase& c : cases)
    {
        button->SetEnabled(c.enabled);
        SetState(c.hovered, c.pressed, c.inside);
        EXPECT_EQ(framed->GetStateFrame(), c.frame);
    }
    // The property replaces the default over frame 3, and the sprite's main frame must carry the
    // new number after a draw.
    EXPECT_TRUE(framed->SetProperty(Property("overframe", int32_t(7))));
    SetState(true, false, false);
    button->SetEnabled(true);
    EXPECT_EQ(framed->GetStateFrame(), 7);
    Draw(*framed);
    EXPECT_EQ(framed->GetSprite().GetMainSprite().frame, 7);

    auto* animated = Look<CVlmGuiGfxTypeAnimatedPushButton>("animatedbuttongfx");
    // A 64x32 texture cut into 16x32 cells has 64 / 16 = 4 columns and one row, so 4 frames.
    animated->SetProperty(Property("framesize", CVector2i(16, 32)));
    ASSERT_EQ(animated->GetSprite().GetFrameCount(), 4);
    // Frames count from 1 and share the 2 second loop equally, 0.5 seconds each. At 1.99 the
    // position is 1.99 / 2 * 4 = 3.98, which is frame 4, and at 2.0 the loop starts again at frame
    // 1.
    EXPECT_EQ(animated->GetFrameAt(0.0), 1);
    EXPECT_EQ(animated->GetFrameAt(0.5), 2);
    EXPECT_EQ(animated->GetFrameAt(1.99), 4);
    EXPECT_EQ(animated->GetFrameAt(2.0), 1);
    // An interval of 0 is accepted as a property, but the interval in use remains 2, so the time
    // is not divided by zero.
    EXPECT_TRUE(animated->SetProperty(Property("loopinterval", 0.0f)));
    EXPECT_EQ(animated->GetLoopInterval(), 2.0f);
    EXPECT_TRUE(animated->SetProperty(Property("loopinterval", 1.0f)));
    // With a loop of 1 second each frame lasts 0.25 seconds, so 0.5 / 0.25 = 2 whole frames have
    // passed and the third is showing.
    EXPECT_EQ(animated->GetFrameAt(0.5), 3);
}

TEST_F(GfxTypeButtonTest, CheckButtonsShowTheCheckedFrameAndMayDropTheHighlight)
{
    CVlmGuiCheckButton* check = new CVlmGuiCheckButton(context);
    auto* look = Look<CVlmGuiGfxTypeCheckButton>("checkbuttongfx", check);
    EXPECT_TRUE(look->HasWidget());
    // Changing the check updates the sprite's frame at once, without a draw: 2 when checked and 1
    // when unchecked.
    check->SetChecked(true);
    EXPECT_EQ(look->GetSprite().GetMainSprite().frame, 2);
    // The frame belongs to the checked state, so a scripted frame is refused.
    EXPECT_FALSE(look->SetProperty(Property("frame", int32_t(3))));
    // With the highlight off, hovering a checked button shifts nothing. The same hover brightens
    // by 0.1 again once the button is unchecked, so the option affects only the checked state.
    EXPECT_TRUE(look->SetProperty(Property("highlightchecked", false)));
    SetState(true, false, false);
    Draw(*look);
    EXPECT_EQ(drawer->gfxTypeConstants, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    check->SetChecked(false);
    EXPECT_EQ(look->GetSprite().GetMainSprite().frame, 1);
    Draw(*look);
    EXPECT_EQ(drawer->gfxTypeConstants, (std::vector<float>{0.1f, 0.1f, 0.1f}));

    // On a widget of another kind the look has no button.
    CVlmGuiWidget* plain = new CVlmGuiWidget(context);
    // This look is not handed to a widget through SetGfxType(), so the test holds it itself. The
    // plain widget has no parent either and is destroyed by hand.
    CVlmPtr<CVlmGuiGfxTypePushButton> stray(new CVlmGuiGfxTypePushButton(plain));
    EXPECT_FALSE(stray->HasWidget());
    CVlmGuiWidget::Destroy(plain);
}

TEST_F(GfxTypeButtonTest, DefaultEffectsComeFromTheShaderFileOrAreReportedMissing)
{
    SVlmGuiOptimizedDesc description;
    description.gfxTypeId = LookupToken("buttongfx");
    description.properties.Add(Property("shaderfile", CString("gfx/FX/vlmgui.shader")));
    description.properties.Add(Property("effectname", CString("VlmButton")));
    EXPECT_TRUE(CVlmGuiGfxTypeButtonBase::CreateButtonEffects(description));
    // Both shaderfile and effectname are used up, and the one property left holds a set for each
    // button state instead of the normal and disabled pair of other looks.
    ASSERT_EQ(description.properties.GetSize(), 1);
    const CEffects* effects = description.properties[0].value.Get<CEffects>();
    ASSERT_NE(effects, nullptr);
    for (const SVlmGuiEffects& set : effects->sets)
        EXPECT_TRUE(set.defaultEffect);
    EXPECT_NE(effects->sets[CEffects::UP].defaultEffect.Get(), effects->sets[CEffects::DOWN].defaultEffect.Get());

    SVlmGuiOptimizedDesc bare;
    bare.gfxTypeId = LookupToken("buttongfx");
    SVlmGuiFileRecord* file = new SVlmGuiFileRecord;
    file->fileName = "gui/buttons.gui";
    bare.debugData = SVlmGuiDebugData::Create(12, file);
    CLogCapture capture;
    // A missing shader does not make the call fail, so the log has to be checked as well.
    EXPECT_TRUE(CVlmGuiGfxTypeButtonBase::CreateButtonEffects(bare));
    EXPECT_TRUE(capture.Contains(LOG_CHANNEL_ERROR, "gui/buttons.gui:12 - No shader specified for gfxtype 'buttongfx'"));
}

TEST_F(GfxTypeButtonTest, TheShiftsBufferIsBoundTwoSlotsAfterTheGuiConstantsAndMarkedOnlyWhenItChanges)
{
    ASSERT_TRUE(drawer->CreateDefaultEffects());
    ASSERT_NE(drawer->GetGfxTypeConstants(), nullptr);
    const int slot = g_namedConstantBufferVlmConstantBuffer + 2;
    const float shift[3] = {0.1f, 0.1f, 0.1f};
    OnRenderThread(
        [&]
        {
            CGfxRenderContext* render = CGfxRenderContext::GetThreadRenderContext();
            ASSERT_NE(render, nullptr);
            // The slot and the dirty flags are emptied first, so what is seen afterwards can come
            // only from SetGfxTypeConstants(). This runs on the render thread because the context
            // is looked up for the calling thread.
            render->m_constantBuffers[slot] = nullptr;
            render->m_dirtyTables = 0;
            drawer->SetGfxTypeConstants(shift, sizeof(shift));
            EXPECT_EQ(render->m_constantBuffers[slot], drawer->GetGfxTypeConstants());
            EXPECT_TRUE(render->m_dirtyTables & kGfxDirtyConstantBuffers);
            // The second call repeats the same values with the buffer already bound. Nothing has
            // changed, so no table may be marked dirty.
            render->m_dirtyTables = 0;
            drawer->SetGfxTypeConstants(shift, sizeof(shift));
            EXPECT_EQ(render->m_dirtyTables, 0u);
        });
}
