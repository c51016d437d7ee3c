// A .gui file with bound properties through the real reader and factory: the values follow the data
// at each context update, and a data context written in the file reaches the widgets below it.
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"

namespace
{

struct SPanelModel
{
    bool shown = true;
};

struct SPanelShop
{
    SPanelModel* panel = nullptr;
};

bool IsShown(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // Without an object there is no value: result stays untouched and the return value says so.
    if (!object)
        return false;
    result.Set(static_cast<const SPanelModel*>(object)->shown);
    return true;
}

const void* GetPanel(const void* object, const SVlmDataCallArguments&)
{
    return static_cast<const SPanelShop*>(object)->panel;
}

// The counterpart of GetPanel() for callers that need a mutable panel; a null object gives a null
// panel.
void* AccessPanel(void* object, const SVlmDataCallArguments&)
{
    return object ? static_cast<SPanelShop*>(object)->panel : nullptr;
}

struct SPanelRegistrations
{
    SPanelRegistrations()
    {
        // The .gui texts below use these names in their bindings, so both have to change together.
        RegisterDataType<SPanelModel>("BoundPanelModel");
        RegisterDataType<SPanelShop>("BoundPanelShop");
        RegisterTypeDataFunction<SPanelModel, bool>("IsShown", &IsShown, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataPromote<SPanelShop, SPanelModel>("GetPanel", &GetPanel, &AccessPanel);
    }
};

// Constructing this object is what runs the registrations. Nothing refers to it, yet without it
// the bindings below would have no types to name.
const SPanelRegistrations g_PanelRegistrations;

class GuiBoundFile : public CGuiAssetTest
{
protected:
    CVlmGuiWidget* CreateFrom(const std::string& text)
    {
        // The file must exist before the folder is loaded. Each text has to call its window
        // "bound_window", the name asked for below.
        WriteGui("gui/bound.gui", text);
        LoadFolder();
        return context->GetFactory().CreateWidgetFromFile("gui/bound.gui", "bound_window", nullptr);
    }
};

TEST_F(GuiBoundFile, ABoundVisibilityFollowsTheObjectAtEachUpdateAndOnCreateRunsOnce)
{
    CVlmGuiWidget* window =
        CreateFrom("widget = {\n"
                   "  name = \"bound_window\"\n"
                   "  oncreate = \"[VlmGuiWidget.RecordCreate]\"\n"
                   "  widget = { name = \"panel\" visible = \"[BoundPanelModel.IsShown]\" }\n"
                   "}\n");
    ASSERT_NE(window, nullptr);
    CVlmGuiWidget* panel = window->FindChild("panel");
    ASSERT_NE(panel, nullptr);
    SPanelModel model;
    SetWidgetDataContext(window, &model, nullptr, GetDataTypeId<SPanelModel>(), true);

    // Starts against the default of true, repeats a value, then goes both ways.
    for (const bool shown : {false, false, true, false})
    {
        model.shown = shown;
        context->Update();
        EXPECT_EQ(panel->IsVisible(), shown);
    }
    // One entry after four updates: updating does not run oncreate again.
    EXPECT_EQ(created, (std::vector<CString>{"bound_window"}));
}

TEST_F(GuiBoundFile, ADataContextWrittenInTheFileIsSeenByTheWidgetsBelow)
{
    CVlmGuiWidget* window =
        CreateFrom("widget = {\n"
                   "  name = \"bound_window\"\n"
                   "  datacontext = \"[BoundPanelShop.GetPanel]\"\n"
                   "  widget = { name = \"panel\" visible = \"[BoundPanelModel.IsShown]\" }\n"
                   "}\n");
    ASSERT_NE(window, nullptr);
    CVlmGuiWidget* panel = window->FindChild("panel");
    ASSERT_NE(panel, nullptr);
    SPanelModel first;
    SPanelModel second;
    // The two panels must differ, or the switch between them would not show.
    second.shown = false;
    SPanelShop shop{&first};
    // The window gets the shop, not a panel; its datacontext line leads on through GetPanel() to
    // the object IsShown() reads.
    SetWidgetDataContext(window, &shop, nullptr, GetDataTypeId<SPanelShop>(), true);

    context->Update();
    EXPECT_TRUE(panel->IsVisible());
    // Only the pointer changes and no context is set again, so the update itself has to evaluate
    // GetPanel() anew.
    shop.panel = &second;
    context->Update();
    EXPECT_FALSE(panel->IsVisible()) << "the window's context now reaches the second panel";
    second.shown = true;
    context->Update();
    EXPECT_TRUE(panel->IsVisible());
}

} // namespace
