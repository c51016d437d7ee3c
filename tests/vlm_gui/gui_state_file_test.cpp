// State blocks of a .gui file through the real reader and factory: a panel bound to an object fades
// out and hides, and fades in again, over real context updates.
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/vlm_gui_state_registry.h"

namespace
{

// The object the panel is bound to. The test flips `shown` between updates, and the binding reads
// it through IsFadingPanelShown.
struct SFadingPanelModel
{
    bool shown = true;
};

// Returns false without touching the result when there is no object, so a missing model gives no
// value rather than a false one.
bool IsFadingPanelShown(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const SFadingPanelModel*>(object)->shown);
    return true;
}

// The constructor runs during static initialisation, so the type and its function are known before
// a test body loads a file that names them.
struct SFadingPanelRegistrations
{
    SFadingPanelRegistrations()
    {
        RegisterDataType<SFadingPanelModel>("FadingPanelModel");
        RegisterTypeDataFunction<SFadingPanelModel, bool>("IsShown", &IsFadingPanelShown, nullptr, nullptr,
                                                          nullptr, 0);
    }
};

const SFadingPanelRegistrations g_fadingPanelRegistrations;

using GuiStateFile = CGuiAssetTest;

TEST_F(GuiStateFile, ABoundPanelFadesOutHidesAndFadesInAgain)
{
    WriteGui("gui/fade.gui", "widget = {\n"
                             "  name = \"fade_window\"\n"
                             "  widget = {\n"
                             "    name = \"panel\"\n"
                             "    visible = \"[FadingPanelModel.IsShown]\"\n"
                             "    state = { name = \"_show\" alpha = 1 duration = 0.3 }\n"
                             "    state = { name = \"_hide\" alpha = 0 duration = 0.3\n"
                             "              on_finish = \"[VlmGuiWidget.RecordCreate]\" }\n"
                             "  }\n"
                             "}\n");
    LoadFolder();
    CVlmGuiWidget* window =
        context->GetFactory().CreateWidgetFromFile("gui/fade.gui", "fade_window", nullptr);
    ASSERT_NE(window, nullptr);
    CVlmGuiWidget* panel = window->FindChild("panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_GE(FindWidgetStateByTrigger(panel, GUI_STATE_SHOW), 0);
    ASSERT_GE(FindWidgetStateByTrigger(panel, GUI_STATE_HIDE), 0);
    SFadingPanelModel model;
    // The model is set on the window, and the panel's binding finds it from there. The model is a
    // local, so it has to outlive the updates below.
    SetWidgetDataContext(window, &model, nullptr, GetDataTypeId<SFadingPanelModel>(), true);

    struct Frame
    {
        bool shown;
        bool visible;
        float alpha;
    };
    // Each update plays the animations, then the binding sees the object.
    const Frame frames[] = {
        {true, true, 1.0f},   {false, true, 1.0f},  {false, true, 2.0f / 3.0f}, {false, true, 1.0f / 3.0f},
        {false, false, 0.0f}, {false, false, 0.0f}, {true, false, 0.0f},        {true, true, 1.0f / 3.0f},
    };
    // Frame 1 clears `shown`, yet alpha is still 1, as the animations had already played. Frames 2
    // to 4 then take 0.1 of 0.3 s each: 2/3, 1/3, 0, and the panel hides with the last. Frame 6
    // likewise asks for the show, which first plays in frame 7.
    int frame = 0;
    for (const Frame& f : frames)
    {
        model.shown = f.shown;
        context->UpdateBy(0.1f);
        EXPECT_EQ(panel->IsVisible(), f.visible) << frame;
        EXPECT_NEAR(panel->GetAlpha(), f.alpha, 1e-4f) << frame;
        ++frame;
    }
    // Just the hide state has an on_finish, so neither the finished fade nor the later show adds
    // another entry.
    EXPECT_EQ(created, std::vector<CString>{"panel"}) << "the hide's on_finish ran once";
}

} // namespace
