// Push buttons, button groups and check buttons driven through the context's input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/vlm_gui_button.h"
#include "vlm_gui/vlm_gui_desc.h"

using namespace VlmGui;

namespace
{

class GuiButton : public CGuiTest
{
protected:
    template <typename T = CVlmGuiPushButton>
    T* MakeButton(CVlmGuiWidget* parent, CVector2f size = {50.0f, 50.0f}, CVector2f position = {})
    {
        T* button = new T(context);
        button->SetParent(parent ? parent : context->GetDefaultLayer());
        button->Resize(size, kGuiAnchorTopLeft, false, false);
        button->Move(position);
        Count(button);
        return button;
    }

    void Count(CVlmGuiButtonBase* button)
    {
        button->GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("click"); });
        button->GetRightClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("right"); });
        button->GetPressedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("pressed"); });
    }

    static SVlmGuiProperty Property(const char* name, const CVlmAny<32>& value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value = value;
        return property;
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    std::vector<std::string> events;
};

SVlmInputEvent Move(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y);
}
SVlmInputEvent Press(int x, int y, int button = MOUSE_BUTTON_LEFT)
{
    return MouseInput(MOUSE_EVENT_TYPE_PRESSED, button, x, y);
}
SVlmInputEvent Release(int x, int y, int button = MOUSE_BUTTON_LEFT)
{
    return MouseInput(MOUSE_EVENT_TYPE_RELEASED, button, x, y);
}
SVlmInputEvent DoubleClick(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_DOUBLE_CLICK, MOUSE_BUTTON_LEFT, x, y);
}

} // namespace

TEST_F(GuiButton, ClicksFollowTheTriggerAndWhereTheMouseIsReleased)
{
    struct Case
    {
        const char* name;
        EButtonTrigger trigger;
        std::vector<SVlmInputEvent> frames;
        int clicks;
    };
    const Case cases[] = {
        {"in and release in", BUTTON_TRIGGER_RELEASE, {Move(10, 10), Press(10, 10), Release(10, 10)}, 1},
        {"press in, out, release out", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Move(200, 200), Release(200, 200)}, 0},
        {"back in before the release", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Move(200, 200), Move(20, 20), Release(20, 20)}, 1},
        {"double click, trigger release", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 2},
        {"double click, trigger press", BUTTON_TRIGGER_PRESS,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 2},
        {"double click, trigger doubleclick", BUTTON_TRIGGER_DOUBLE_CLICK,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 1},
        {"trigger none", BUTTON_TRIGGER_NONE, {Move(10, 10), Press(10, 10), Release(10, 10)}, 0},
    };
    for (const Case& c : cases)
    {
        CVlmGuiPushButton* button = MakeButton(nullptr);
        button->SetTrigger(c.trigger);
        for (const SVlmInputEvent& frame : c.frames)
        {
            mouse.left = frame.mouse.type == MOUSE_EVENT_TYPE_PRESSED ||
                         frame.mouse.type == MOUSE_EVENT_TYPE_DOUBLE_CLICK ||
                         (mouse.left && frame.mouse.type == MOUSE_EVENT_TYPE_MOVED);
            Feed({frame});
        }
        mouse.left = false;
        int clicks = 0;
        for (const std::string& event : Take())
            clicks += event == "click";
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_FALSE(button->IsPressed()) << c.name;
        CVlmGuiWidget::Destroy(button);
        Feed({Move(500, 500)});
    }
}

TEST_F(GuiButton, VisualStateFollowsHoverPressAndTheMouseBeingInside)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    Feed({Move(10, 10)});
    EXPECT_TRUE(button->IsHovered());
    mouse.left = true;
    Feed({Press(10, 10)});
    EXPECT_TRUE(button->IsPressed());
    EXPECT_TRUE(button->IsDown());
    Feed({Move(200, 200)});
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FALSE(button->IsDown());
    mouse.left = false;
    Feed({Release(200, 200)});
    EXPECT_FALSE(button->IsPressed());
    Feed({Move(300, 300)});
    EXPECT_FALSE(button->IsHovered());
}

TEST_F(GuiButton, RightClicksIgnoredButtonsAndDisabledButtons)
{
    CRecordingWidget* parent = Make("parent", nullptr, {200.0f, 200.0f});
    CVlmGuiPushButton* button = MakeButton(parent);

    Feed({Move(10, 10), Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"right"}));
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS}).empty());

    button->SetIgnoredButton(BUTTON_IGNORE_RIGHT);
    Feed({Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(journal.Take({EVENT_MOUSE_PRESS}), (std::vector<std::string>{"parent:13"}));

    button->SetIgnoredButton(BUTTON_IGNORE_NONE);
    button->SetEnabled(false);
    Feed({Press(10, 10), Release(10, 10), Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE}).empty());
}

TEST_F(GuiButton, AShortcutClicksOnceAndOnlyWhenEnabled)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    CVlmGuiShortcutEvent shortcut("ok");
    EXPECT_TRUE(context->SendEventToWidget(button, shortcut));
    EXPECT_EQ(Take(), (std::vector<std::string>{"click"}));
    button->SetEnabled(false);
    CVlmGuiShortcutEvent ignored("ok");
    context->SendEventToWidget(button, ignored);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiButton, AClickThatDestroysItsOwnWindowIsSafe)
{
    CRecordingWidget* window = Make("window", nullptr, {200.0f, 200.0f});
    CVlmGuiPushButton* button = MakeButton(window);
    button->GetClickedCallbacks().Add(this, [window](CVlmGuiButtonBase*) { CVlmGuiWidget::Destroy(window); });
    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    Feed({Move(20, 20), Press(20, 20), Release(20, 20)});
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiButton, PropertiesReachTheButton)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    EXPECT_TRUE(button->SetProperty(Property("button_trigger", CVlmAny<32>(BUTTON_TRIGGER_PRESS))));
    EXPECT_TRUE(button->SetProperty(Property("button_ignore", CVlmAny<32>(BUTTON_IGNORE_LEFT))));
    EXPECT_TRUE(button->SetProperty(Property("distribute_visual_state", CVlmAny<32>(false))));
    EXPECT_TRUE(button->SetProperty(Property("inherit_visual_state", CVlmAny<32>(false))));
    EXPECT_EQ(button->GetTrigger(), BUTTON_TRIGGER_PRESS);
    EXPECT_EQ(button->GetIgnoredButton(), BUTTON_IGNORE_LEFT);
    EXPECT_FALSE(button->GetDistributeVisualState());
    EXPECT_FALSE(button->GetInheritVisualState());
    // A value of the wrong type is refused and changes nothing.
    EXPECT_FALSE(button->SetProperty(Property("button_trigger", CVlmAny<32>(CString("press")))));
    EXPECT_EQ(button->GetTrigger(), BUTTON_TRIGGER_PRESS);
}

TEST_F(GuiButton, VisualStateReachesNestedPushButtonsAsTheirSettingsSay)
{
    CVlmGuiPushButton* outer = MakeButton(nullptr, {100.0f, 100.0f});
    CRecordingWidget* plain = Make("plain", outer, {100.0f, 100.0f});
    CVlmGuiPushButton* inner = MakeButton(plain);
    CVlmGuiPushButton* stubborn = MakeButton(plain);
    stubborn->SetProperty(Property("inherit_visual_state", CVlmAny<32>(false)));

    outer->UpdateButtonState(outer, CVlmGuiButtonBase::STATE_HOVERED, true);
    EXPECT_TRUE(inner->IsHovered());
    EXPECT_FALSE(stubborn->IsHovered());

    // From the inner button the change goes up to the outer one.
    outer->UpdateButtonState(outer, CVlmGuiButtonBase::STATE_HOVERED, false);
    inner->UpdateButtonState(inner, CVlmGuiButtonBase::STATE_PRESSED, true);
    EXPECT_TRUE(outer->IsPressed());
    EXPECT_FALSE(stubborn->IsPressed());
}

TEST_F(GuiButton, AGroupClicksOnceForAClickOnAnyChildAndFitsItsChildren)
{
    CVlmGuiButtonGroup* group = MakeButton<CVlmGuiButtonGroup>(nullptr, {0.0f, 0.0f}, {0.0f, 0.0f});
    CRecordingWidget* first = Make("first", group, {50.0f, 20.0f}, {10.0f, 0.0f});
    CVlmGuiPushButton* second = MakeButton(group, {30.0f, 40.0f});
    second->SetParentAnchor(kGuiAnchorHCenter | kGuiAnchorTop);
    second->SetPosition({0.0f, 0.0f}, kGuiAnchorHCenter | kGuiAnchorTop, false);
    group->FitToChildren();
    EXPECT_EQ(group->GetSize(), CVector2f(60.0f, 40.0f));
    Take();

    Feed({Move(15, 5), Press(15, 5), Release(15, 5)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE}).empty()) << first->GetName().c_str();

    // The group's visual state reaches the push buttons inside it.
    Feed({Move(30, 30)});
    mouse.left = true;
    Feed({Press(30, 30)});
    EXPECT_TRUE(group->IsPressed());
    EXPECT_TRUE(second->IsPressed());
    mouse.left = false;
    Feed({Release(30, 30)});
    EXPECT_FALSE(second->IsPressed());
}

TEST_F(GuiButton, CheckButtonsToggleUnlessTheirStateIsBound)
{
    CVlmGuiCheckButton* check = MakeButton<CVlmGuiCheckButton>(nullptr);
    int toggles = 0;
    check->GetToggledCallbacks().Add(this, [&](CVlmGuiCheckButton*) { ++toggles; });
    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(check->SetProperty(Property("checked", CVlmAny<32>(true))));
    EXPECT_EQ(toggles, 1);

    SVlmGuiOptimizedDesc bound;
    SVlmGuiDataProperty data;
    data.tokenId = LookupToken("checked");
    bound.dataProperties.Add(data);
    check->BeginApplyDescription(bound, nullptr);
    Feed({Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(toggles, 1);
}

TEST_F(GuiButton, AnExclusiveGroupKeepsItsCurrentMember)
{
    CVlmGuiCheckButtonGroup group;
    CVlmGuiCheckButton* a = MakeButton<CVlmGuiCheckButton>(nullptr);
    CVlmGuiCheckButton* b = MakeButton<CVlmGuiCheckButton>(nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    std::vector<CVlmGuiCheckButton*> toggled;
    group.GetToggledCallbacks().Add(this, [&](CVlmGuiCheckButton* member) { toggled.push_back(member); });
    group.Add(a);
    group.Add(b);
    a->SetChecked(true);
    EXPECT_EQ(group.GetCurrent(), a);

    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(a->IsChecked());

    toggled.clear();
    Feed({Move(110, 10), Press(110, 10), Release(110, 10)});
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());
    EXPECT_EQ(group.GetCurrent(), b);
    EXPECT_EQ(toggled, (std::vector<CVlmGuiCheckButton*>{b, a}));
}

TEST_F(GuiButton, EitherSideOfACheckButtonGroupMayGoFirst)
{
    {
        CVlmGuiCheckButtonGroup group;
        CVlmGuiCheckButton* a = MakeButton<CVlmGuiCheckButton>(nullptr);
        group.Add(a);
        a->SetChecked(true);
        CVlmGuiWidget::Destroy(a);
        Feed({});
        EXPECT_TRUE(group.GetMembers().empty());
        EXPECT_EQ(group.GetCurrent(), nullptr);
    }
    CVlmGuiCheckButton* b = MakeButton<CVlmGuiCheckButton>(nullptr);
    {
        CVlmGuiCheckButtonGroup group;
        group.Add(b);
        b->SetChecked(true);
    }
    EXPECT_EQ(b->GetGroup(), nullptr);
    b->SetChecked(false);
    EXPECT_FALSE(b->IsChecked());
}
