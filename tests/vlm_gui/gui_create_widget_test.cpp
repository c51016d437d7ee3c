// Widgets made from descriptions: subtree order, unregistered types, property failures, oncreate
// order and the created hook.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_datasystem/vlm_data_factory.h"

namespace
{

// Points at the running fixture's list, because RecordCreate is registered as a plain function and
// gets no fixture passed in. It is null outside a fixture's lifetime, and RecordCreate then
// records nothing.
std::vector<CString>* g_createdOrder = nullptr;

// The cast relies on the registration below, which ties this function to CVlmGuiWidget. It answers
// true even when there is nothing to record, so a missing list does not make the statement fail.
bool RecordCreate(void* object, void*, const SVlmDataCallArguments&)
{
    if (g_createdOrder && object)
        g_createdOrder->push_back(static_cast<CVlmGuiWidget*>(object)->GetName());
    return true;
}

class GuiCreateWidget : public CGuiTest
{
protected:
    GuiCreateWidget()
    {
        // The members are already constructed when this body runs, so their addresses can be
        // handed to the globals here.
        SetDataFactory(&dataFactory);
        RegisterTypeDataFunction<CVlmGuiWidget, void>("RecordCreate", nullptr, nullptr, nullptr,
                                                      &RecordCreate, 0);
        g_createdOrder = &created;
    }
    ~GuiCreateWidget() override
    {
        // Undone before the members are destroyed, so no global is left pointing at the list or
        // the factory. The hook is cleared too, since a test may have set a lambda that captures
        // its own locals by reference, and those are gone by now.
        g_createdOrder = nullptr;
        GetGuiWidgetCreatedHook().clear();
        SetDataFactory(nullptr);
    }

    // A description of the widget type with the name, its children and an oncreate callback that
    // records the widget's name.
    SVlmGuiOptimizedDesc Desc(const char* type, const char* name,
                              std::initializer_list<SVlmGuiOptimizedDesc> children = {}, int line = 0)
    {
        SVlmGuiOptimizedDesc description;
        description.name = name;
        description.widgetTypeId = LookupToken(type);
        description.debugData = MakeDebugData("gui/dialog.gui", line);
        for (const SVlmGuiOptimizedDesc& child : children)
            description.children.Add(child);
        SVlmGuiCallback onCreate{LookupToken("oncreate"), {}};
        const char* text = "VlmGuiWidget.RecordCreate";
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(
            dataFactory.BuildStatement(text, static_cast<int>(strlen(text)), onCreate.statement, true));
        description.callbacks.Add(onCreate);
        return description;
    }

    // Direct children in sibling order; deeper levels are reached by calling it again on a child.
    std::vector<CString> Names(const CVlmGuiWidget* widget)
    {
        std::vector<CString> names;
        for (const CVlmGuiWidget* child : widget->GetChildren())
            names.push_back(child->GetName());
        return names;
    }

    CVlmDataFactory dataFactory;
    std::vector<CString> created;
};

TEST_F(GuiCreateWidget, TheSubtreeIsMadeInOrderAndEachOnCreateRunsAfterItsChildren)
{
    std::vector<std::pair<CString, uint64_t>> hooked;
    GetGuiWidgetCreatedHook() = [&](CVlmGuiWidget* widget, uint64_t nodeId)
    { hooked.emplace_back(widget->GetName(), nodeId); };
    const SVlmGuiOptimizedDesc window =
        Desc("window", "dialog",
             {Desc("widget", "body", {Desc("editbox", "description")}), Desc("button", "send")});

    CVlmGuiWidget* widget = context->GetFactory().CreateWidget(window, nullptr);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetParent(), context->GetRoot());
    EXPECT_EQ(widget->GetTypeTokenId(), LookupToken("window"));
    EXPECT_EQ(Names(widget), (std::vector<CString>{"body", "send"}));
    EXPECT_EQ(Names(widget->FindChild("body")), std::vector<CString>{"description"});
    // The order is depth first with the parent last: description ends before body, body before its
    // sibling send, and dialog comes after both.
    EXPECT_EQ(created, (std::vector<CString>{"description", "body", "send", "dialog"}));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_EQ(hooked.size(), 4u);
    EXPECT_EQ(hooked.back().first, "dialog");
    EXPECT_EQ(hooked.back().second, window.debugData->nodeId);
}

TEST_F(GuiCreateWidget, AnUnregisteredTypeLeavesOutOnlyThatSubtree)
{
    CLogCapture log;
    SVlmGuiOptimizedDesc window =
        Desc("window", "dialog", {Desc("widget", "first"), Desc("url", "odd", {}, 4)});
    window.children.Add(Desc("button", "last"));
    SVlmGuiOptimizedDesc untyped = Desc("widget", "untyped", {}, 6);
    // Cleared after Desc has filled it in, so this child has no type at all, while 'url' has a
    // token that no widget is registered for. The two cases give different messages.
    untyped.widgetTypeId = 0;
    window.children.Add(untyped);

    CVlmGuiWidget* widget = context->GetFactory().CreateWidget(window, context->GetDefaultLayer());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetParent(), context->GetDefaultLayer());
    // "last" was added after the failing 'odd', so its presence shows that a failure does not end
    // the loop over the siblings.
    EXPECT_EQ(Names(widget), (std::vector<CString>{"first", "last"}));
    EXPECT_TRUE(log.Contains(
        LOG_CHANNEL_ERROR,
        "gui/dialog.gui:4 - Could not find a registered widget of type 'url' for widget 'odd'\n"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "gui/dialog.gui:6 - untyped is not a valid type\n"));
}

TEST_F(GuiCreateWidget, AFailedPropertyIsReportedAndTheWidgetKept)
{
    CLogCapture log;
    SVlmGuiOptimizedDesc button = Desc("button", "send", {}, 9);
    // A string where alpha cannot take one. It is added before visible, so the hidden widget below
    // proves that the properties after a failed one are still set.
    button.properties.Add(MakeGuiProperty("alpha", CString("half")));
    button.properties.Add(MakeGuiProperty("visible", false));
    CVlmGuiWidget* widget = context->GetFactory().CreateWidget(button, nullptr);
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(widget->IsVisible());
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "gui/dialog.gui:9 - Error setting properties for 'send' (button)\n"));
    // The oncreate callback runs in spite of the failed property.
    EXPECT_EQ(created, std::vector<CString>{"send"});
}

} // namespace
