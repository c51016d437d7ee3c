// The overlapping item box: items pulled together or spread to fit, in either order and direction,
// resizing to its items within its maximum, raising the hovered item, removal by index and item, and
// the items a bound data handler hands it.
#include <string>
#include <vector>

#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/layouts/vlm_gui_overlappingitembox.h"

namespace
{

// Builds real boxes on the context's default layer, fills them with recording widgets and reads
// back positions, sizes and child order. The tests change a property, an item or the box and check
// the result on the next line, so the box must lay itself out within the call that changed it.
// Only the data handler test has a separate step, the handler's Update. Items taken out of a box
// lose their parent but stay alive, and the test that took them out destroys them.
class GuiOverlappingItemBox : public CGuiTest
{
protected:
    CVlmGuiOverlappingItemBox* MakeBox(CVector2f size)
    {
        CVlmGuiOverlappingItemBox* box = new CVlmGuiOverlappingItemBox(context);
        box->SetParent(context->GetDefaultLayer());
        box->Resize(size, kGuiAnchorTopLeft, false, false);
        return box;
    }

    // Names carry the index so that ChildNames can show the stacking order, and inserting at i
    // keeps the returned vector in the same order as the box's list.
    std::vector<CRecordingWidget*> Fill(CVlmGuiOverlappingItemBox* box, int count, CVector2f size = {50, 40})
    {
        std::vector<CRecordingWidget*> items;
        for (int i = 0; i < count; ++i)
        {
            items.push_back(Make(("item" + std::to_string(i)).c_str(), nullptr, size));
            box->InsertItem(items.back(), i);
        }
        return items;
    }

    // Positions along one axis in list order, 0 for x and 1 for y, so one comparison covers a row
    // or a column.
    static std::vector<float> Mains(const std::vector<CRecordingWidget*>& items, int axis)
    {
        std::vector<float> mains;
        for (const CRecordingWidget* item : items)
            mains.push_back(item->GetPosition()[axis]);
        return mains;
    }
};

TEST_F(GuiOverlappingItemBox, ItemsArePulledTogetherOrSpreadToFitTheBox)
{
    struct Case
    {
        const char* name;
        float length;
        const char* property;
        bool vertical;
        std::vector<float> mains;
    };
    // Three items of 50 in a length of 100 leave (100 - 50) / 2 = 25 from one start to the next,
    // so they overlap. In 200 they fit and sit 50 apart, unless autospacing stretches the step to
    // (200 - 50) / 2 = 75. Reversing gives the same positions to the items in opposite order.
    const Case cases[] = {
        {"overlapping", 100.0f, nullptr, false, {0.0f, 25.0f, 50.0f}},
        {"reversed", 100.0f, "righttoleft", false, {50.0f, 25.0f, 0.0f}},
        {"fits", 200.0f, nullptr, false, {0.0f, 50.0f, 100.0f}},
        {"autospacing", 200.0f, "autospacing", false, {0.0f, 75.0f, 150.0f}},
        {"vertical", 100.0f, nullptr, true, {0.0f, 25.0f, 50.0f}},
        {"vertical reversed", 100.0f, "bottomtotop", true, {50.0f, 25.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // The box is square so that one length serves both directions.
        CVlmGuiOverlappingItemBox* box = MakeBox({c.length, c.length});
        const VlmGui::EDirection direction =
            c.vertical ? VlmGui::DIRECTION_VERTICAL : VlmGui::DIRECTION_HORIZONTAL;
        EXPECT_TRUE(box->SetProperty(MakeGuiProperty("direction", direction))) << c.name;
        const std::vector<CRecordingWidget*> items = Fill(box, 3, {50.0f, 50.0f});
        if (c.property)
        {
            // Set after the items are in, so the property has to move items that are already
            // placed.
            EXPECT_TRUE(box->SetProperty(MakeGuiProperty(c.property, true))) << c.name;
        }
        EXPECT_EQ(Mains(items, c.vertical ? 1 : 0), c.mains) << c.name;
        // With no margin the cross axis stays at 0, which also shows that the direction did not
        // mix up the axes.
        EXPECT_EQ(items[1]->GetPosition()[c.vertical ? 0 : 1], 0.0f) << c.name;
    }
}

TEST_F(GuiOverlappingItemBox, MarginsSpacingAndHiddenItemsShapeTheRow)
{
    CVlmGuiOverlappingItemBox* box = MakeBox({300.0f, 100.0f});
    const std::vector<CRecordingWidget*> items = Fill(box, 3);
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("margin", CVector2f(10.0f, 5.0f))));
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("spacing", 4.0f)));
    // The first item starts at the margin of 10 and the following ones step by width plus spacing:
    // 10 + 50 + 4 = 64, then 64 + 54 = 118.
    EXPECT_EQ(Mains(items, 0), (std::vector<float>{10.0f, 64.0f, 118.0f}));
    EXPECT_EQ(items[0]->GetPosition().y, 5.0f);
    items[1]->SetVisible(false);
    // A hidden item gives up its spacing as well as its width, so the third item moves into the
    // second one's place.
    EXPECT_EQ(items[2]->GetPosition().x, 64.0f);
    // Now the hidden item counts again and its gap reopens, though it is still not visible.
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("ignoreinvisible", false)));
    EXPECT_EQ(items[2]->GetPosition().x, 118.0f);
    // A single counted item sits at the leading margin, whatever the box's size.
    box->SetProperty(MakeGuiProperty("ignoreinvisible", true));
    // The second item is still hidden, so one item remains and there is no gap between items for
    // autospacing to widen.
    items[2]->SetVisible(false);
    box->SetProperty(MakeGuiProperty("autospacing", true));
    EXPECT_EQ(items[0]->GetPosition().x, 10.0f);
    // Spacing is a float property; a bool is refused rather than converted.
    EXPECT_FALSE(box->SetProperty(MakeGuiProperty("spacing", true)));
}

TEST_F(GuiOverlappingItemBox, AutoresizeTakesWhatTheItemsNeedUpToTheMaximumSize)
{
    CVlmGuiOverlappingItemBox* box = MakeBox({10.0f, 10.0f});
    box->SetMaximumSize({120.0f, 1000.0f});
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("margin_top", 3.0f)));
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("autoresize", true)));
    const std::vector<CRecordingWidget*> items = Fill(box, 3);
    // Three items need 150 but the maximum stops the width at 120. The height is the top margin of
    // 3 plus the item height of 40.
    EXPECT_EQ(box->GetSize(), CVector2f(120.0f, 43.0f));
    // Held at 120, the items overlap to fit: (120 - 150) / 2 each.
    EXPECT_EQ(Mains(items, 0), (std::vector<float>{0.0f, 35.0f, 70.0f}));
    box->RemoveItemAt(0);
    // Two items need 100, which is below the maximum, so the box shrinks to the exact need.
    EXPECT_EQ(box->GetSize(), CVector2f(100.0f, 43.0f));
    // A minimum above the need holds the size, and the items are still placed.
    box->SetMinimumSize({150.0f, 43.0f});
    // The box follows its items' sizes: the need drops to 20 + 50 = 70, under the minimum of 150,
    // and the last item closes up to x = 20 although the box keeps its size.
    items[1]->Resize({20.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetSize(), CVector2f(150.0f, 43.0f));
    EXPECT_EQ(items[2]->GetPosition().x, 20.0f);
    // RemoveItemAt detached this item without destroying it, so the box will not clean it up.
    CVlmGuiWidget::Destroy(items[0]);
}

TEST_F(GuiOverlappingItemBox, TheHoveredItemIsRaisedAndGoesBackUnderItsSuccessor)
{
    CVlmGuiOverlappingItemBox* box = MakeBox({100.0f, 50.0f});
    const std::vector<CRecordingWidget*> items = Fill(box, 3);
    // An item inserted in the middle is stacked in list order.
    CRecordingWidget* middle = Make("middle", nullptr, {50.0f, 40.0f});
    box->InsertItem(middle, 1);
    // Child order is the stacking order, the last name being on top, so the new item must go
    // beneath item1 and not at the end.
    EXPECT_EQ(ChildNames(box), "item0 middle item1 item2");
    EXPECT_EQ(box->GetItems()[1], middle);

    CVlmGuiEvent enter(VlmGui::EVENT_MOUSE_HIERARCHY_ENTER);
    context->SendEventToWidget(middle, enter);
    EXPECT_EQ(ChildNames(box), "item0 item1 item2 middle");
    CVlmGuiEvent leave(VlmGui::EVENT_MOUSE_HIERARCHY_LEAVE);
    context->SendEventToWidget(middle, leave);
    EXPECT_EQ(ChildNames(box), "item0 middle item1 item2");
    // The last item has no successor to go back under, so leaving must keep it at the end.
    context->SendEventToWidget(items[2], enter);
    context->SendEventToWidget(items[2], leave);
    EXPECT_EQ(ChildNames(box), "item0 middle item1 item2") << "the last item stays on top";
}

TEST_F(GuiOverlappingItemBox, RemovalDetachesItemsAndIgnoresWhatIsNotThere)
{
    CVlmGuiOverlappingItemBox* box = MakeBox({100.0f, 50.0f});
    const std::vector<CRecordingWidget*> items = Fill(box, 3);
    // A null item, an index equal to the count, a negative index and a widget that is no item must
    // each leave the list alone.
    box->InsertItem(nullptr, 0);
    box->RemoveItemAt(3);
    box->RemoveItemAt(-1);
    box->RemoveItem(nullptr);
    CRecordingWidget* stranger = Make("stranger");
    box->RemoveItem(stranger);
    EXPECT_EQ(box->GetItems().size(), 3u);
    // Removal detaches a widget only if it is in the list; otherwise the stranger would lose its
    // parent here.
    EXPECT_EQ(stranger->GetParent(), context->GetDefaultLayer());

    box->RemoveItem(items[1]);
    EXPECT_EQ(items[1]->GetParent(), nullptr);
    EXPECT_FALSE(items[1]->IsDestroyed());
    // The two remaining items fill 100 exactly, so they sit side by side without overlap.
    EXPECT_EQ(Mains({items[0], items[2]}, 0), (std::vector<float>{0.0f, 50.0f}));
    // No longer watched.
    items[1]->Resize({500.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(items[2]->GetPosition().x, 50.0f);
    // An item destroyed elsewhere leaves the list with its parent.
    CVlmGuiWidget::Destroy(items[0]);
    EXPECT_EQ(box->GetItems(), std::vector<CVlmGuiWidget*>{items[2]});
    EXPECT_EQ(items[2]->GetPosition().x, 0.0f);
    CVlmGuiWidget::Destroy(items[1]);
}

TEST_F(GuiOverlappingItemBox, ABoundDataHandlerPlacesItsItemsInModelOrder)
{
    CVlmGuiOverlappingItemBox* box = MakeBox({100.0f, 50.0f});
    CVlmArray<int> objects;
    for (int i = 0; i < 3; ++i)
        objects.Add(i);
    // The model is given the address of the array, so the array has to live as long as the
    // binding. The callback makes one widget per row and names it after the row.
    box->SetDataModel(MakeGuiArrayDataModel(&objects).Get(),
                      [this](int32_t, int32_t row) {
                          return Make(("model" + std::to_string(row)).c_str(), nullptr, {50.0f, 40.0f});
                      });
    // Changes in the array reach the box through the handler's Update, so the test calls it after
    // binding and again after the resize.
    GetGuiDataHandler(box)->Update();
    ASSERT_EQ(box->GetItems().size(), 3u);
    EXPECT_EQ(box->GetItems()[2]->GetName(), "model2");
    EXPECT_EQ(box->GetItems()[2]->GetPosition().x, 50.0f);
    EXPECT_EQ(ChildNames(box), "model0 model1 model2");

    objects.Resize(1);
    GetGuiDataHandler(box)->Update();
    ASSERT_EQ(box->GetItems().size(), 1u);
    EXPECT_EQ(box->GetItems()[0]->GetPosition().x, 0.0f);
    // Unbinding takes the remaining item out, so the box no longer depends on the array.
    box->SetDataModel(nullptr);
    EXPECT_TRUE(box->GetItems().empty());
}

} // namespace
