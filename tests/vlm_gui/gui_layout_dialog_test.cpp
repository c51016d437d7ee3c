// A dialog read from a .gui file and made by the factory: a column holding a text box and a row of
// two buttons, laid out in the window and labelled by localisation keys.
#include <gtest/gtest.h>

#include <string>

#include "gui_box_dialog_fixture.h"
#include "gui_file_test_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_localize/localize.h"

namespace
{

constexpr const char* kDialogFile = "gui/box_dialog.gui";
// The same 480 by 320 as the first size tried in the layout test below.
const std::string kDialogText = BoxDialogText("480 320");

class LayoutDialogTest : public CGuiFileTest
{
protected:
    void SetUp() override
    {
        // The factory is a member of the fixture and is registered by address, so TearDown has to
        // unregister it before the fixture is destroyed.
        SetDataFactory(&dataFactory);
        CreateLocalizationState(true);
        SLanguageTable* english = FindOrCreateLanguage(GetLocalizationState(), "l_english");
        // The entries go into the table of a state that must already exist, and the indexes are
        // sorted once all three are in. The keys match the ones used as labels in the dialog text.
        AddLocalizationEntry(english, "TOLLBECK_DESCRIBE", "What happened?", 0, -1, false);
        AddLocalizationEntry(english, "TOLLBECK_SEND", "Send", 0, -1, false);
        AddLocalizationEntry(english, "TOLLBECK_CANCEL", "Cancel", 0, -1, false);
        SortLanguageIndexes();
        SelectLanguage("l_english");
    }
    void TearDown() override
    {
        DestroyLocalizationState();
        SetDataFactory(nullptr);
    }

    // Takes the dialog through the whole chain: the text is parsed under a file name, its root is
    // resolved into an optimized description, and the factory builds the single child without a
    // parent. Null means there was no root or not exactly one child, so callers check before using
    // the window.
    CVlmGuiWidget* MakeDialog()
    {
        Read(kDialogText.c_str(), kDialogFile);
        const SVlmGuiFileDesc* root = Root(kDialogFile);
        if (!root)
            return nullptr;
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*root, optimized);
        if (optimized.children.GetSize() != 1)
            return nullptr;
        return Factory().CreateWidget(optimized.children[0], nullptr);
    }

    // Position in the window and size.
    static std::string Rect(const CVlmGuiWidget* window, const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect global = widget->GetGlobalRect();
        const SVlmGuiRect origin = window->GetGlobalRect();
        char text[64];
        // %g drops trailing zeros, so whole floats print as "10,10 460x260". Four floats of at
        // most 12 characters, three separators and the terminator take 52 of the 64 bytes.
        snprintf(text, sizeof(text), "%g,%g %gx%g", global.x - origin.x, global.y - origin.y, global.width,
                 global.height);
        return text;
    }

    // The text the widget's data gave it last.
    static std::string Label(const CVlmGuiWidget* widget)
    {
        // Reads the value stored by the last data update, so UpdateDataProperties has to run
        // first. The two fallback texts tell a widget without a data record from one whose record
        // holds no string under "text".
        const SVlmGuiWidgetDataProperties* record = widget->GetDataProperties();
        if (!record)
            return "<no data>";
        for (const SVlmGuiWidgetDataProperties::SBoundProperty& bound : record->ordinaryGroup)
            if (bound.property.tokenId == LookupToken("text"))
                if (const CString* text = bound.property.value.Get<CString>())
                    return *text;
        return "<no text>";
    }

    CVlmDataFactory dataFactory;
};

TEST_F(LayoutDialogTest, BoxesPlaceEveryWidgetAndKeysLabelThem)
{
    CVlmGuiWidget* window = MakeDialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Errors(""), 0);
    const CVlmGuiWidget* column = window->FindChild("column");
    const CVlmGuiWidget* description = window->FindChildRecursive("description");
    const CVlmGuiWidget* buttons = window->FindChildRecursive("buttons");
    const CVlmGuiWidget* send = window->FindChildRecursive("send");
    const CVlmGuiWidget* cancel = window->FindChildRecursive("cancel");
    ASSERT_TRUE(column && description && buttons && send && cancel);
    EXPECT_NE(dynamic_cast<const CVlmGuiVBoxLayout*>(column), nullptr);
    EXPECT_NE(dynamic_cast<const CVlmGuiHBoxLayout*>(buttons), nullptr);

    struct Case
    {
        float width;
        const char* column;
        const char* description;
        const char* buttons;
        const char* send;
        const char* cancel;
    };
    // At width 480 the description loses a margin of 10 on each side, leaving 460. The button row
    // is 100 + 10 + 100 = 210 wide and centred at (480 - 210) / 2 = 135, so cancel starts at 135 +
    // 100 + 10 = 245. Vertically 10 + 260 + 10 + 30 + 10 fills 320. At 640 the description widens
    // by 160 and the row moves right by 80, while the buttons keep their size.
    const Case cases[] = {
        {480, "0,0 480x320", "10,10 460x260", "135,280 210x30", "135,280 100x30", "245,280 100x30"},
        {640, "0,0 640x320", "10,10 620x260", "215,280 210x30", "215,280 100x30", "325,280 100x30"},
    };
    for (const Case& c : cases)
    {
        // The same window is resized in each round, so the second case also shows that an existing
        // layout is computed afresh.
        window->Resize({c.width, 320.0f}, kGuiAnchorTopLeft, false, false);
        EXPECT_EQ(Rect(window, column), c.column) << c.width;
        EXPECT_EQ(Rect(window, description), c.description) << c.width;
        EXPECT_EQ(Rect(window, buttons), c.buttons) << c.width;
        EXPECT_EQ(Rect(window, send), c.send) << c.width;
        EXPECT_EQ(Rect(window, cancel), c.cancel) << c.width;
    }

    UpdateDataProperties(window);
    EXPECT_EQ(Label(description), "What happened?");
    EXPECT_EQ(Label(send), "Send");
    EXPECT_EQ(Label(cancel), "Cancel");
}

TEST_F(LayoutDialogTest, APositionInTheFileIsReportedAtItsLineAndIgnored)
{
    // The button stands on the third line of this text, which is the line number the error below
    // must give.
    Read("hbox = {\n"
         "\tname = \"row\"\n"
         "\tbutton = { name = \"placed\" size = { 50 20 } position = { 10 0 } }\n"
         "}\n",
         "gui/placed.gui");
    SVlmGuiOptimizedDesc optimized;
    Factory().ResolveDesc(*Root("gui/placed.gui"), optimized);
    ASSERT_EQ(optimized.children.GetSize(), 1);
    CVlmGuiWidget* window = Make("window", nullptr, {300.0f, 100.0f});
    CVlmGuiWidget* row = Factory().CreateWidget(optimized.children[0], window);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Errors("gui/placed.gui:3 - Widget cannot have a position in a layout"), 1);
    const CVlmGuiWidget* placed = row->FindChild("placed");
    ASSERT_NE(placed, nullptr);
    // The button is centred in the 300 by 100 window: (300 - 50) / 2 = 125 and (100 - 20) / 2 =
    // 40. Had the position been applied, it would not sit there.
    EXPECT_EQ(Rect(window, placed), "125,40 50x20");
}

} // namespace
