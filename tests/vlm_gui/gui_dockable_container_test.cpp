// The dockable container: sections laid out along its direction with the engine's 4-pixel dividers,
// dragging a divider, sizes handed between neighbours as sections are hidden and shown, nested
// containers, the direction swapping dividers, and children of a .gui file becoming sections.
#include "tests/vlm_gui/gui_dockable_support.h"

#include <vector>

namespace
{

// Each case builds a container of known pixel size, lets the layout run, and compares the recorded
// section sizes with the widgets' own geometry. The two differ on purpose: a section's size
// includes the divider drawn after it, the widget's does not. The three pointers are filled by
// MakeColumnOfTwo or by the case itself.
class GuiDockableContainer : public CGuiDockableTest
{
protected:
    void SetUp() override
    {
        CGuiDockableTest::SetUp();
        LoadFolder();
    }

    // Puts the container in the context's default layer unless a parent is given, so that context
    // updates and mouse input reach it. The size is set last, and the anchor keeps the origin at
    // the top left, which lets the cases use the same numbers for mouse and local positions.
    CVlmGuiDockableContainer* MakeContainer(VlmGui::EDirection direction, CVector2f size,
                                            CVlmGuiWidget* parent = nullptr)
    {
        auto* made = new CVlmGuiDockableContainer(context);
        made->SetName("container");
        made->SetDirection(direction);
        made->SetParent(parent ? parent : context->GetDefaultLayer());
        made->Resize(size, kGuiAnchorTopLeft, false, false);
        return made;
    }

    // The initial size is a weight and not a pixel length: two sections of 10 in a 300-pixel
    // column come out at 150 each.
    CVlmGuiWidget* AddSection(CVlmGuiDockableContainer* split, const char* name, float initialSize = 10.0f)
    {
        CVlmGuiWidget* widget = Make(name);
        widget->SetTransparent(false);
        split->AddSection(widget, {name, initialSize, false});
        return widget;
    }

    // A zero-length update runs the pending layout without letting time pass. Sizes read before it
    // can still be those from before the change.
    void Settle() { context->UpdateBy(0.0f); }

    // The 300-pixel column of two sections of 10 that several cases start from, laid out.
    void MakeColumnOfTwo()
    {
        container = MakeContainer(VlmGui::DIRECTION_VERTICAL, {200.0f, 300.0f});
        first = AddSection(container, "first");
        second = AddSection(container, "second");
        Settle();
    }

    // Lists the recorded shares, hidden sections included. A hidden section keeps its remembered
    // size here, so the sum can exceed the container's length.
    static std::vector<float> Sizes(const CVlmGuiDockableContainer* split)
    {
        std::vector<float> sizes;
        for (const CVlmGuiDockableContainer::SSection& section : split->GetSections())
            sizes.push_back(section.size);
        return sizes;
    }

    // Feeds one left-button event, with the mouse state brought in line before it. Moves count as
    // button held, so a move after a release still reports the button down, and only the
    // container's own drag state can make it ignore the move.
    void MouseAt(int x, int y, int32_t type)
    {
        mouse.position = {x, y};
        mouse.left = type != MOUSE_EVENT_TYPE_RELEASED;
        Feed(
            {MouseInput(type, type == MOUSE_EVENT_TYPE_MOVED ? MOUSE_BUTTON_NONE : MOUSE_BUTTON_LEFT, x, y)});
    }

    CVlmGuiDockableContainer* container = nullptr;
    CVlmGuiWidget* first = nullptr;
    CVlmGuiWidget* second = nullptr;
};

// 300 pixels split into 150 and 150. The first section gives up 4 for its divider, leaving its
// widget 146 and the divider at 146 to 150. The last section has a divider object too, but it is
// hidden, so its widget gets the full 150.
TEST_F(GuiDockableContainer, TwoSectionsShareTheLengthWithTheDividerAfterTheFirst)
{
    MakeColumnOfTwo();

    EXPECT_EQ(Sizes(container), (std::vector<float>{150.0f, 150.0f}));
    EXPECT_EQ(first->GetPosition(), CVector2f(0.0f, 0.0f));
    EXPECT_EQ(first->GetSize(), CVector2f(200.0f, 146.0f));
    const CVlmGuiWidget* divider = container->GetSections()[0].divider;
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->GetName(), "vdivider");
    EXPECT_TRUE(divider->IsVisible());
    EXPECT_EQ(divider->GetPosition(), CVector2f(0.0f, 146.0f));
    EXPECT_EQ(divider->GetSize(), CVector2f(200.0f, 4.0f));
    EXPECT_EQ(second->GetPosition(), CVector2f(0.0f, 150.0f));
    EXPECT_EQ(second->GetSize(), CVector2f(200.0f, 150.0f));
    EXPECT_FALSE(container->GetSections()[1].divider->IsVisible()) << "nothing visible follows the last";
}

TEST_F(GuiDockableContainer, DraggingTheDividerMovesTheShareBetweenItsNeighbours)
{
    MakeColumnOfTwo();

    // The divider covers 146 to 150, so 148 hits it.
    MouseAt(100, 148, MOUSE_EVENT_TYPE_PRESSED);
    ASSERT_TRUE(container->IsDragging());
    // The share follows the cursor position and not the distance moved: the first section ends at
    // 250, where a delta of 102 would have given 252.
    MouseAt(100, 250, MOUSE_EVENT_TYPE_MOVED);
    EXPECT_EQ(Sizes(container), (std::vector<float>{250.0f, 50.0f}));
    EXPECT_EQ(second->GetPosition().y, 250.0f);
    EXPECT_EQ(second->GetSize().y, 50.0f);
    // A cursor at 2 would leave the first section thinner than its divider, so the share is held
    // at 4 and the neighbour gets 296.
    MouseAt(100, 2, MOUSE_EVENT_TYPE_MOVED);
    EXPECT_EQ(Sizes(container), (std::vector<float>{4.0f, 296.0f}))
        << "the first keeps its divider's thickness";
    MouseAt(100, 2, MOUSE_EVENT_TYPE_RELEASED);
    EXPECT_FALSE(container->IsDragging());
    MouseAt(100, 200, MOUSE_EVENT_TYPE_MOVED);
    EXPECT_EQ(Sizes(container), (std::vector<float>{4.0f, 296.0f}))
        << "a move after the release drags nothing";
}

// Hiding a section leaves its own recorded size alone and adds that amount to a visible neighbour,
// which gives it back on showing. The next section is preferred; the last has none after it, so
// the previous one is used.
TEST_F(GuiDockableContainer, AHiddenSectionHandsItsShareToANeighbourAndTakesItBack)
{
    container = MakeContainer(VlmGui::DIRECTION_VERTICAL, {200.0f, 300.0f});
    AddSection(container, "a");
    CVlmGuiWidget* b = AddSection(container, "b");
    CVlmGuiWidget* c = AddSection(container, "c");
    Settle();
    ASSERT_EQ(Sizes(container), (std::vector<float>{100.0f, 100.0f, 100.0f}));

    b->SetVisible(false);
    Settle();
    EXPECT_EQ(Sizes(container), (std::vector<float>{100.0f, 100.0f, 200.0f})) << "the next one takes it";
    EXPECT_EQ(c->GetPosition().y, 100.0f);
    b->SetVisible(true);
    Settle();
    EXPECT_EQ(Sizes(container), (std::vector<float>{100.0f, 100.0f, 100.0f}));

    c->SetVisible(false);
    Settle();
    EXPECT_EQ(Sizes(container), (std::vector<float>{100.0f, 200.0f, 100.0f})) << "the last hands it back";
    // The middle section is still visible, but with the last one hidden nothing visible follows
    // it, so its divider goes as well.
    EXPECT_FALSE(container->GetSections()[1].divider->IsVisible());

    // Hiding the whole container is no change of its sections.
    c->SetVisible(true);
    container->SetVisible(false);
    container->SetVisible(true);
    Settle();
    EXPECT_EQ(Sizes(container), (std::vector<float>{100.0f, 100.0f, 100.0f}));
}

// The hidden middle section remembers 100, which the third took on to reach 200. Dragging the
// first to 290 leaves the third only 10, so handing back the full 100 would put it at -90. Showing
// must settle for less and still fill exactly 300.
TEST_F(GuiDockableContainer, HidingDraggingAndShowingLeavesNoNegativeShare)
{
    container = MakeContainer(VlmGui::DIRECTION_VERTICAL, {200.0f, 300.0f});
    AddSection(container, "a");
    CVlmGuiWidget* b = AddSection(container, "b");
    AddSection(container, "c");
    Settle();
    b->SetVisible(false);
    Settle();
    // With the middle one hidden, the first section's divider lies at 96 to 100 and separates it
    // from the third.
    MouseAt(100, 98, MOUSE_EVENT_TYPE_PRESSED);
    MouseAt(100, 290, MOUSE_EVENT_TYPE_MOVED);
    MouseAt(100, 290, MOUSE_EVENT_TYPE_RELEASED);
    const std::vector<float> dragged = Sizes(container);
    ASSERT_EQ(dragged.size(), 3u);
    EXPECT_NEAR(dragged[0], 290.0f, 0.01f);
    EXPECT_NEAR(dragged[2], 10.0f, 0.01f) << "the third keeps less than the second gave it";

    b->SetVisible(true);
    Settle();
    float total = 0.0f;
    for (const CVlmGuiDockableContainer::SSection& section : container->GetSections())
    {
        EXPECT_GE(section.size, 0.0f);
        EXPECT_GE(section.widget->GetSize().y, 0.0f) << section.name;
        total += section.size;
    }
    EXPECT_FLOAT_EQ(total, 300.0f);
}

// The inner container is never hidden itself; hiding its only section is enough for the outer one
// to treat it as hidden. The outer divider then disappears and the first widget grows from 146 to
// the full 300, until the inner section returns.
TEST_F(GuiDockableContainer, ANestedContainerWithEverySectionHiddenCountsAsHidden)
{
    CVlmGuiDockableContainer* outer = MakeContainer(VlmGui::DIRECTION_VERTICAL, {200.0f, 300.0f});
    CVlmGuiWidget* a = AddSection(outer, "a");
    auto* inner = new CVlmGuiDockableContainer(context);
    inner->SetDirection(VlmGui::DIRECTION_HORIZONTAL);
    inner->SetInitialSize(10.0f);
    outer->AddSection(inner, {"inner", 10.0f, false});
    CVlmGuiWidget* b = AddSection(inner, "b");
    Settle();
    ASSERT_EQ(Sizes(outer), (std::vector<float>{150.0f, 150.0f}));
    ASSERT_TRUE(outer->GetSections()[0].divider->IsVisible());
    EXPECT_EQ(b->GetSize(), CVector2f(200.0f, 150.0f));

    b->SetVisible(false);
    Settle();
    EXPECT_TRUE(inner->IsAllHidden());
    EXPECT_FALSE(outer->GetSections()[0].divider->IsVisible());
    EXPECT_EQ(a->GetSize(), CVector2f(200.0f, 300.0f));

    b->SetVisible(true);
    Settle();
    EXPECT_FALSE(inner->IsAllHidden());
    EXPECT_TRUE(outer->GetSections()[0].divider->IsVisible());
    EXPECT_EQ(Sizes(outer), (std::vector<float>{150.0f, 150.0f}));
}

// Weights that add up to zero offer no ratio to scale by, so the length is divided evenly: 150
// each, less 4 for the first one's divider.
TEST_F(GuiDockableContainer, SectionsThatAllStartFromZeroShareEqually)
{
    container = MakeContainer(VlmGui::DIRECTION_VERTICAL, {200.0f, 300.0f});
    first = AddSection(container, "first", 0.0f);
    second = AddSection(container, "second", 0.0f);
    Settle();
    EXPECT_EQ(first->GetSize().y, 146.0f);
    EXPECT_EQ(second->GetSize().y, 150.0f);
}

TEST_F(GuiDockableContainer, ChildrenOfAGuiFileBecomeSectionsAndTheDirectionSwapsTheDividers)
{
    WriteGui("gui/split.gui", "dockable_container = {\n"
                              "  name = \"split\"\n"
                              "  size = { 300 100 }\n"
                              "  direction = horizontal\n"
                              "  widget = { name = \"left\" }\n"
                              "  widget = { name = \"right\" }\n"
                              "}\n");
    // SetUp loaded the folder before this file was written, so it has to be loaded again for the
    // factory to find the split.
    LoadFolder();
    auto* split = dynamic_cast<CVlmGuiDockableContainer*>(
        context->GetFactory().CreateWidgetFromFile("gui/split.gui", "split", nullptr));
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->GetSections().GetSize(), 2);
    // A child taken from a file gets the default section name and weight; its widget name, left or
    // right, is not used for the section.
    EXPECT_EQ(split->GetSections()[0].name, "untitled");
    EXPECT_EQ(split->GetSections()[0].initialSize, 10.0f);
    EXPECT_EQ(split->GetSections()[0].divider->GetName(), "hdivider");
    Settle();
    EXPECT_EQ(split->GetSections()[0].widget->GetSize(), CVector2f(146.0f, 100.0f));

    // Changing the direction through the property replaces the divider widgets, so the section is
    // fetched afresh afterwards. The 100-pixel height now splits into 50 and 50, which leaves the
    // first widget 46.
    SVlmGuiProperty direction;
    direction.tokenId = LookupToken("direction");
    direction.value.Set(VlmGui::DIRECTION_VERTICAL);
    EXPECT_TRUE(split->SetProperty(direction));
    const CVlmGuiDockableContainer::SSection& first = split->GetSections()[0];
    ASSERT_NE(first.divider, nullptr);
    EXPECT_EQ(first.divider->GetName(), "vdivider");
    EXPECT_EQ(first.widget->GetSize(), CVector2f(300.0f, 46.0f)) << "laid out at once, without an update";
    EXPECT_EQ(first.divider->GetPosition(), CVector2f(0.0f, 46.0f));
    // Destroyed dividers stay among the children until deferred deletions run, so counting earlier
    // could include them. Two remain, one per section, the hidden last one included.
    context->ProcessDeferredDeletions();
    int dividers = 0;
    for (const CVlmGuiWidget* child : split->GetChildren())
        dividers += child->GetName() == "hdivider" || child->GetName() == "vdivider";
    EXPECT_EQ(dividers, 2) << "the old dividers are gone";
}

// Destroying the widget directly, without telling the container, must drop its section and end the
// drag that was resizing it. The later move then has nothing to act on, and the remaining section
// takes all 300 pixels with no divider deducted.
TEST_F(GuiDockableContainer, RemovingASectionDuringADragEndsTheDrag)
{
    MakeColumnOfTwo();
    MouseAt(100, 148, MOUSE_EVENT_TYPE_PRESSED);
    ASSERT_TRUE(container->IsDragging());
    CVlmGuiWidget::Destroy(second);
    EXPECT_FALSE(container->IsDragging());
    EXPECT_EQ(container->GetSections().GetSize(), 1);
    MouseAt(100, 200, MOUSE_EVENT_TYPE_MOVED);
    Settle();
    EXPECT_EQ(container->GetSections()[0].widget->GetSize().y, 300.0f);
}

} // namespace
