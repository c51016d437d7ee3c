// The widget settings registry filled from `widgetsettings` blocks and resolved after a load, the
// reset of a drag's data, and the names of shortcut modifier keys.
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_widget_settings.h"

#include <string>
#include <vector>

namespace
{

using Texts = std::vector<std::string>;

// Reads settings blocks into the context's registry and checks how entries are replaced and
// resolved. Reading stores each target as a file description, and ResolveGuiWidgetSettings later
// builds the widget description from it, so a group shows empty resolved properties until that
// call. Group renders both forms as text for comparison. Two more tests cover the naming of
// modifier bits and the clearing of drag data, which do not use the registry.
class GuiWidgetSettings : public CGuiFileTest
{
protected:
    SVlmGuiWidgetSettingsRegistry& Registry() { return context->GetWidgetSettings(); }

    // Each entry as "name:file description=resolved properties".
    Texts Group(const char* name)
    {
        // A name that is not registered gives an empty list.
        Texts texts;
        if (const SVlmGuiWidgetSettingsEntries* entries = Registry().Find(name))
            for (const SVlmGuiWidgetSettingsEntry& entry : *entries)
                texts.push_back(entry.name + ":" + DescText(entry.fileDescription) + "=" +
                                PropertiesText(entry.widgetDescription.properties));
        return texts;
    }
};

TEST_F(GuiWidgetSettings, ANameRegisteredTwiceReportsOnceAndKeepsTheLaterBlock)
{
    Read("widgetsettings = { name = \"dark\" target = { name = \"a\" frame = 1 } target = { frame = 2 } }\n"
         "widgetsettings = { name = \"dark\" target = { name = \"b\" frame = 3 } }\n");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Setting 'dark' already registered"), 1);
    // The later block replaces the earlier one as a whole. Both targets of the first are gone, not
    // merged with b.
    EXPECT_EQ(Group("dark"), (Texts{"b:{name=b frame=3}={}"}));

    // A reload may replace silently.
    Read("widgetsettings = { name = \"dark\" target = { name = \"c\" } }\n", "gui/t.gui", true);
    // The log keeps counting across reads, so a count that stays at 1 shows that the reload added
    // no error.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already registered"), 1);
    EXPECT_EQ(Group("dark"), (Texts{"c:{name=c}={}"}));
}

TEST_F(GuiWidgetSettings, ResolvingDropsEveryNameAndLeavesUnnamedTargetsEmpty)
{
    Read("template first { name = \"one\" frame = 4 }\n"
         "template second { name = \"two\" alpha = 0.5 }\n"
         "widgetsettings = {\n"
         "  name = \"look\"\n"
         "  target = { using = first using = second name = \"three\" }\n"
         "  target = { frame = 7 }\n"
         "}\n");
    // The named target combines two templates, frame from the first and alpha from the second.
    // Three names meet there, the target's own name wins for the entry, and none may remain as a
    // property.
    ResolveGuiWidgetSettings(Registry());
    const SVlmGuiWidgetSettingsEntries* entries = Registry().Find("look");
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->GetSize(), 2);
    const SVlmGuiWidgetSettingsEntry& named = (*entries)[0];
    EXPECT_EQ(named.name, "three");
    EXPECT_FALSE(named.widgetDescription.HasProperty(GUI_KEYWORD_NAME)) << PropertiesText(named.widgetDescription.properties);
    EXPECT_TRUE(named.widgetDescription.HasProperty(LookupToken("frame")));
    EXPECT_TRUE(named.widgetDescription.HasProperty(LookupToken("alpha")));
    // The target without a name did read frame = 7, yet its resolved description stays empty.
    EXPECT_EQ(PropertiesText((*entries)[1].widgetDescription.properties), "{}");

    // Resolving again changes nothing.
    ResolveGuiWidgetSettings(Registry());
    EXPECT_FALSE((*entries)[0].widgetDescription.HasProperty(GUI_KEYWORD_NAME));
}

TEST_F(GuiWidgetSettings, ModifierNamesFollowCtrlAltShiftOs)
{
    struct Case
    {
        uint32_t bits;
        const char* names;
    };
    // The order of the names is fixed and does not follow the bit values: 1 gives shift, which
    // comes third in the full list. Bit 16 has no name and is skipped, so 16 | 8 gives just "os".
    const Case cases[] = {{15, "ctrl alt shift os"}, {0, ""}, {1, "shift"}, {6, "ctrl alt"}, {16 | 8, "os"}};
    for (const Case& c : cases)
    {
        CVlmArray<CString> names;
        // The function appends, so an entry already in the array must survive at index 0. The
        // joining loop therefore starts at 1.
        names.Add(CString("kept"));
        AppendShortcutModifierNames(c.bits, names);
        std::string joined;
        for (int i = 1; i < names.GetSize(); ++i)
            joined += (joined.empty() ? "" : " ") + std::string(names[i].c_str());
        EXPECT_EQ(names[0], "kept");
        EXPECT_EQ(joined, c.names) << c.bits;
    }
}

TEST_F(GuiWidgetSettings, EndingADragDestroysOnlyAnOwnedDragWidget)
{
    struct SPayload
    {
        int value;
    };
    for (const bool owned : {true, false})
    {
        CVlmAnyArray values;
        // The array gets a value first, so that a count of 0 afterwards proves the reset emptied
        // it.
        values.Set(SPayload{3});
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetParent(context->GetRoot());
        SVlmGuiDragData drag{&values, widget, 42, owned};
        ResetGuiDragData(drag);
        EXPECT_EQ(values.GetCount(), 0);
        EXPECT_EQ(drag.dragWidget, nullptr);
        EXPECT_EQ(drag.word, 0u);
        EXPECT_FALSE(drag.ownsDragWidget);
        // An owned widget is queued for deletion. One that is not owned is merely forgotten by the
        // drag, so the test has to destroy it itself.
        EXPECT_EQ(context->IsPendingDeletion(widget), owned);
        if (!owned)
            CVlmGuiWidget::Destroy(widget);
        // Running the queued deletions in each turn keeps the first widget from lingering into the
        // second.
        context->ProcessDeferredDeletions();
    }
}

} // namespace
