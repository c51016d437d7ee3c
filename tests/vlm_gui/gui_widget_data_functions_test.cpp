// Statements on widgets through the data system: the tree promotes, the widget's callbacks and
// values, and the global destroy.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"

namespace
{

// Runs textual data statements against a live widget tree and checks what they reach or change.
// The fixture builds a panel with the children button, a and b, in that order, and a second widget
// named "b" inside a. Run builds a statement and either evaluates or executes it with one widget
// as context, while Reach turns an evaluated result into a widget pointer. The data factory is
// registered globally for the life of the fixture and unregistered in the destructor body, before
// the factory member itself is destroyed.
class GuiWidgetDataFunctions : public CGuiTest
{
protected:
    GuiWidgetDataFunctions()
    {
        SetDataFactory(&factory);
        panel = Make("panel");
        button = Make("button", panel);
        a = Make("a", panel);
        ab = Make("b", a);
        b = Make("b", panel);
    }
    ~GuiWidgetDataFunctions() override { SetDataFactory(nullptr); }

    // Builds the statement and runs it on the widget as its one context: evaluated into result, or
    // executed when result is null.
    bool Run(const char* text, CVlmGuiWidget* widget, CVlmDataValue* result = nullptr)
    {
        SVlmDataStatement statement;
        // A text that does not build gives false just like a statement that fails when run.
        if (!factory.BuildStatement(text, static_cast<int>(strlen(text)), statement, true))
            return false;
        CVlmArray<SVlmDataContextAndType> contexts;
        // The flag set to true offers the widget as changeable, which the hiding, restacking and
        // destroying statements rely on.
        contexts.Add({widget, GetDataTypeId<CVlmGuiWidget>(), true});
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        return result ? statement.Evaluate(contexts, values, *result)
                      : statement.Execute(contexts, values, nullptr);
    }

    // The widget a statement ending in AccessSelf reaches, or null.
    CVlmGuiWidget* Reach(const char* text, CVlmGuiWidget* widget)
    {
        CVlmDataValue result;
        if (!Run(text, widget, &result))
            return nullptr;
        // Get yields a pointer to the stored pointer, so a missing value must be tested before it
        // is dereferenced.
        CVlmGuiWidget* const* reached = result.Get<CVlmGuiWidget*>();
        return reached ? *reached : nullptr;
    }

    CVlmDataFactory factory;
    CRecordingWidget* panel;
    CRecordingWidget* button;
    CRecordingWidget* a;
    CRecordingWidget* ab;
    CRecordingWidget* b;
};

TEST_F(GuiWidgetDataFunctions, PromotesWalkTheTreeByNames)
{
    struct Case
    {
        const char* text;
        CVlmGuiWidget* from;
        CVlmGuiWidget* reached;
    };
    // A dotted name descends level by level, so 'a.b' from the panel ends at ab. A name without a
    // match and an argument that is a number instead of a text both reach null.
    const Case cases[] = {
        {"VlmGuiWidget.AccessParent.AccessSelf", button, panel},
        {"VlmGuiWidget.AccessParent.AccessChild('a').AccessSelf", button, a},
        {"VlmGuiWidget.AccessChild('a.b').AccessSelf", panel, ab},
        // A direct child of the name wins over a deeper one met first.
        {"VlmGuiWidget.FindChild('b').AccessSelf", panel, b},
        {"VlmGuiWidget.FindChild('b').AccessSelf", a, ab},
        {"VlmGuiWidget.AccessChild('nope').AccessSelf", panel, nullptr},
        {"VlmGuiWidget.AccessChild('(int32)1').AccessSelf", panel, nullptr},
        {"VlmGuiWidget.AccessParent.AccessSelf", panel, context->GetDefaultLayer()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reach(c.text, c.from), c.reached) << c.text;

    // Without a closing AccessSelf the promote itself is the result, and it already holds a widget
    // pointer.
    CVlmDataValue parent;
    ASSERT_TRUE(Run("VlmGuiWidget.AccessParent", button, &parent));
    ASSERT_TRUE(parent.Holds<CVlmGuiWidget*>());
    EXPECT_EQ(*parent.Get<CVlmGuiWidget*>(), panel);
}

TEST_F(GuiWidgetDataFunctions, CallbacksHideShowAndRestackTheWidget)
{
    ASSERT_TRUE(Run("VlmGuiWidget.AccessParent.AccessChild('a').Hide", button));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_TRUE(button->IsVisible());
    ASSERT_TRUE(Run("VlmGuiWidget.AccessParent.AccessChild('a').Show", button));
    EXPECT_TRUE(a->IsVisible());

    // The panel has three children, so b moves from index 2 to 0 and back to 2.
    ASSERT_TRUE(Run("VlmGuiWidget.StackBottom", b));
    EXPECT_EQ(panel->GetChildIndex(b), 0);
    ASSERT_TRUE(Run("VlmGuiWidget.StackTop", b));
    EXPECT_EQ(panel->GetChildIndex(b), 2);

    // Without animation states of that name the start does nothing, and the call still succeeds.
    EXPECT_TRUE(Run("VlmGuiWidget.TriggerAnimation('_show')", button));
    EXPECT_TRUE(Run("VlmGuiWidget.InterruptAnimation('_show')", button));
    EXPECT_TRUE(Run("VlmGuiWidget.InterruptThenTriggerAnimation('_show', '_show')", button));
    // An argument of the wrong type fails the call, unlike a state name that matches nothing.
    EXPECT_FALSE(Run("VlmGuiWidget.TriggerAnimation('(int32)3')", button));
}

TEST_F(GuiWidgetDataFunctions, AWidgetWithoutShortcutHasEmptyShortcutTexts)
{
    for (const char* text : {"VlmGuiWidget.GetShortcut", "VlmGuiWidget.GetRawShortcut"})
    {
        CVlmDataValue result;
        ASSERT_TRUE(Run(text, button, &result)) << text;
        ASSERT_TRUE(result.Holds<CUTF8String>()) << text;
        EXPECT_EQ(*result.Get<CUTF8String>(), "") << text;
    }
}

TEST_F(GuiWidgetDataFunctions, DestroyNeedsTheChangeablePointer)
{
    // The refused call has to come first, because the accepted one destroys a. Self is not enough
    // for destroying, AccessSelf is.
    EXPECT_FALSE(Run("VlmGuiDestroyWidget(VlmGuiWidget.Self)", a));
    EXPECT_FALSE(a->IsDestroyed());
    EXPECT_TRUE(Run("VlmGuiDestroyWidget(VlmGuiWidget.AccessSelf)", a));
    // The object is still queried after its destruction, while its parent no longer finds it by
    // name.
    EXPECT_TRUE(a->IsDestroyed());
    EXPECT_EQ(panel->FindChild("a"), nullptr);
}

} // namespace
