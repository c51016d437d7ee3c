// The data handler of list widgets: items per model cell, reuse, item types, visible ranges, the
// widget's data-model properties and the refresh at every data pass.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/vlm_gui_enums.h"

using namespace VlmGui;

namespace
{

class GuiDataHandler : public CGuiTest
{
protected:
    // Fills the list with the values 0 to 39, so an object's value equals its index and a test can
    // name an object by its cell.
    GuiDataHandler()
    {
        list = Make("list");
        for (int i = 0; i < 40; ++i)
            objects.Add(i);
    }

    // A model of the first count objects in that many columns.
    CVlmPtr<CVlmGuiDataModel> Model(int columns, int count)
    {
        CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
        // The row count is rounded up so that a partly filled last row still counts: 4 objects in
        // 3 columns give (4 + 2) / 3 = 2 rows.
        model->size = [columns, count] { return CVector2i(columns, (count + columns - 1) / columns); };
        model->changeableItem = [this, columns, count](const CVector2i& cell) -> void*
        {
            // Cells are numbered row by row, the same order in which the tests index the handler's
            // entries: with 3 columns, column 1 of row 2 is object 7.
            const int index = cell.y * columns + cell.x;
            // A null object means the cell has no item. That covers the unused end of the last row
            // and the objects a test hides. The count is checked first, so hidden and objects are
            // not read for a cell past the last object.
            return index < count && !hidden[index] ? &objects[index] : nullptr;
        };
        model->typeId = GetDataTypeId<int>();
        return model;
    }

    // Binds the model with a creator of recording widgets named after their cells.
    void Bind(CVlmGuiDataModel* model, bool reuse, const SVlmGuiDataHandler::TItemType& type = {})
    {
        list->SetDataModel(
            model,
            [this](int32_t column, int32_t row)
            {
                // Counts creator calls, not living widgets. A widget taken back from the pool
                // leaves the number as it is, which is how the tests tell reuse from creation.
                ++created;
                CRecordingWidget* item = new CRecordingWidget(
                    context, &journal, (std::to_string(column) + "," + std::to_string(row)).c_str());
                // Gives the item its data properties up front, because the tests read contexts and
                // callbacksEnabled through GetDataProperties without a null check.
                GetOrCreateWidgetDataProperties(item);
                return item;
            },
            type, reuse);
    }

    // Dereferences the handler, so it may be used only while a model is bound to the list; the
    // tests compare GetGuiDataHandler with null directly when they expect none.
    SVlmGuiDataHandler& Handler() { return *GetGuiDataHandler(list); }
    // Taking the events also removes them from the journal, so each call counts the changes since
    // the call before.
    int ContextChanges() { return static_cast<int>(journal.Take({EVENT_DATA_CONTEXT_CHANGED}).size()); }

    CRecordingWidget* list = nullptr;
    CVlmArray<int> objects;
    // Indexed by object number like objects, and larger than the 40 objects. A test sets a flag to
    // make that cell's object disappear without changing the model's size.
    bool hidden[64] = {};
    int created = 0;
};

} // namespace

TEST_F(GuiDataHandler, ItemsAreMadeOncePerCellAndARepeatedPassChangesNothing)
{
    CVlmPtr<CVlmGuiDataModel> model = Model(3, 12);
    Bind(model.Get(), false);
    Handler().Update();
    EXPECT_EQ(created, 12);
    EXPECT_EQ(list->GetChildren().GetSize(), 12);
    EXPECT_EQ(Handler().shown.GetSize(), 12);
    EXPECT_EQ(ContextChanges(), 12);
    // Each item holds its cell's object.
    const SVlmGuiDataContextValue::EKind kind = SVlmGuiDataContextValue::CHANGEABLE;
    // Entry 7 of a model with 3 columns is row 7 / 3 = 2 and column 7 % 3 = 1, hence the name
    // "1,2".
    CVlmGuiWidget* item = Handler().entries[7].widget;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "1,2");
    SVlmGuiWidgetDataProperties::SDataContext* slot =
        item->GetDataProperties()->FindDataContext(GetDataTypeId<int>());
    ASSERT_NE(slot, nullptr);
    // The value is a variant whose index follows the order of the kinds, so the index doubles as
    // the kind. It is CHANGEABLE because the model supplies changeableItem, and the pointer is
    // then read as a plain void*.
    EXPECT_EQ(static_cast<SVlmGuiDataContextValue::EKind>(slot->value.value.index()), kind);
    EXPECT_EQ(std::get<void*>(slot->value.value), &objects[7]);

    // With size, objects and types unchanged the second pass must keep the same widgets and set no
    // context again, so neither counter moves.
    Handler().Update();
    EXPECT_EQ(created, 12);
    EXPECT_EQ(ContextChanges(), 0);
}

// An item whose one bound "text" property counts its evaluations, as the property's value.
class CItemEvaluations : public CVlmGuiDataCallback
{
public:
    bool Execute(const CVlmArray<SVlmDataContextAndType>&, CVlmDataValueArray&,
                 CVlmDataValue& result) override
    {
        // One instance serves several items, so the value an item receives is its place in the
        // overall order of evaluations. A repeated or misplaced evaluation shows up as a wrong
        // number.
        result.Set(++runs);
        return true;
    }
    void GetDebugName(CString&, bool) override {}

    int32_t runs = 0;
};

TEST_F(GuiDataHandler, NewItemsJoinTheRunningPassOnceAndWaitForTheNextOneOutsideIt)
{
    const CVlmPtr<CItemEvaluations> evaluations = new CItemEvaluations;
    // Kept in order of creation, which is also the order in which appliedTexts reads the values.
    std::vector<CRecordingWidget*> items;
    // Each new item finds the one made before it already filled in.
    std::vector<size_t> filledBefore;
    const auto bind = [&](CVlmGuiDataModel* model)
    {
        list->SetDataModel(
            model,
            [&](int32_t column, int32_t row)
            {
                // Records how many properties the previous item has at the moment the next one is
                // requested. A 1 proves that the item was evaluated right after its creation,
                // while a 0 would mean that evaluation waits until the list is complete.
                filledBefore.push_back(items.empty() ? 0 : items.back()->properties.size());
                auto* item = new CRecordingWidget(
                    context, nullptr, (std::to_string(column) + "," + std::to_string(row)).c_str());
                SVlmGuiDataProperty text;
                text.tokenId = LookupToken("text");
                text.callback = evaluations.Get();
                CVlmArray<SVlmGuiDataProperty> bound;
                bound.Add(text);
                AddWidgetDataProperties(item, bound);
                items.push_back(item);
                return item;
            },
            {}, false);
    };
    // Gathers the integer properties the items have received. The bound text is the evaluation
    // counter, so these are the numbers of the evaluations that reached each widget.
    const auto appliedTexts = [&]
    {
        std::vector<int32_t> texts;
        for (CRecordingWidget* item : items)
            for (const SVlmGuiProperty& property : item->properties)
                if (const int32_t* value = property.value.Get<int32_t>())
                    texts.push_back(*value);
        return texts;
    };

    CVlmPtr<CVlmGuiDataModel> model = Model(1, 4);
    bind(model.Get());
    // The pass starts at the default layer, reaches the list and runs its handler, which creates
    // the four items in the middle of the pass.
    UpdateDataProperties(context->GetDefaultLayer());
    EXPECT_EQ(appliedTexts(), (std::vector<int32_t>{1, 2, 3, 4})) << "each item once, in the pass";
    EXPECT_EQ(filledBefore, (std::vector<size_t>{0, 1, 1, 1})) << "evaluated as they are made";
    UpdateDataProperties(context->GetDefaultLayer());
    EXPECT_EQ(evaluations->runs, 8) << "the next pass evaluates every item again";

    // A handler run outside a pass leaves its new items to the next pass.
    items.clear();
    // Both records are emptied before the new binding so that the checks below see just the six
    // items of the larger model.
    filledBefore.clear();
    CVlmPtr<CVlmGuiDataModel> larger = Model(1, 6);
    bind(larger.Get());
    Handler().Update();
    EXPECT_EQ(items.size(), 6u);
    // Still the 8 evaluations of the two earlier passes: the direct Update has created six items
    // without evaluating them.
    EXPECT_EQ(evaluations->runs, 8);
    UpdateDataProperties(context->GetDefaultLayer());
    // The pass adds one evaluation for each of the six items, 8 + 6 = 14, so their values run from
    // 9 to 14.
    EXPECT_EQ(evaluations->runs, 14);
    EXPECT_EQ(appliedTexts(), (std::vector<int32_t>{9, 10, 11, 12, 13, 14}));
}

TEST_F(GuiDataHandler, ASizeChangeReleasesEveryItemToThePoolAndTakesThemBack)
{
    struct Case
    {
        bool reuse;
        int createdAfter;
        int destroyed;
    };
    // The model grows from 12 to 15 cells. With reuse the 12 pooled widgets come back and 3 are
    // new, 15 creations in total. Without reuse the 12 are destroyed and 15 are made afresh, 12 +
    // 15 = 27.
    const Case cases[] = {{true, 15, 0}, {false, 27, 12}};
    for (const Case& c : cases)
    {
        created = 0;
        // The model's size function holds a reference to this variable, so assigning 15 later
        // grows the bound model from 4 rows to 5 without binding it again.
        int count = 12;
        CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
        model->size = [&count] { return CVector2i(3, count / 3); };
        model->changeableItem = [this](const CVector2i& cell) -> void*
        { return &objects[cell.y * 3 + cell.x]; };
        Bind(model.Get(), c.reuse);
        Handler().Update();
        // Destroyed widgets are counted as a difference from this value, so deletions already
        // waiting do not disturb the result.
        const int pending = context->GetPendingDeletionCount();
        count = 15;
        Handler().Update();
        EXPECT_EQ(created, c.createdAfter) << c.reuse;
        EXPECT_EQ(Handler().shown.GetSize(), 15) << c.reuse;
        EXPECT_TRUE(Handler().pool.IsEmpty()) << c.reuse;
        EXPECT_EQ(context->GetPendingDeletionCount() - pending, c.destroyed) << c.reuse;
        // Unbinding removes the handler and its items, so the next case starts from an empty list.
        // It also comes before count goes out of scope, which the model's size function refers to.
        list->SetDataModel(nullptr);
        EXPECT_EQ(GetGuiDataHandler(list), nullptr);
        EXPECT_EQ(list->GetChildren().GetSize(), 0);
        Feed({});
    }
}

TEST_F(GuiDataHandler, CellsLoseOrChangeTheirItemWithTheirObjectOrType)
{
    CVlmPtr<CVlmGuiDataModel> model = Model(1, 4);
    int32_t types[4] = {0, 0, 0, 0};
    // The type function gives kNoItem for the rows whose object the model hides, so both sources
    // agree that the cell is empty. It reads types by reference, so later assignments take effect
    // at the next Update.
    Bind(model.Get(), true,
         [&](int32_t, int32_t row) { return hidden[row] ? SVlmGuiDataHandler::kNoItem : types[row]; });
    Handler().Update();
    ASSERT_EQ(created, 4);
    CVlmGuiWidget* second = Handler().entries[1].widget;

    // A cell without object has no item.
    hidden[1] = true;
    Handler().Update();
    EXPECT_EQ(Handler().entries[1].widget, nullptr);
    EXPECT_EQ(Handler().shown.GetSize(), 3);
    ASSERT_EQ(Handler().pool.GetSize(), 1);
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(second->GetParent(), nullptr);
    // A pooled item runs no callback statements.
    EXPECT_FALSE(second->GetDataProperties()->callbacksEnabled);

    // A new item type takes a pooled widget of that type, else makes one.
    hidden[1] = false;
    // Row 2 now needs type 5, which the pool lacks, so a fifth widget is made. Its old widget of
    // type 0 goes to the pool, while row 1 takes back the one it lost before.
    types[2] = 5;
    Handler().Update();
    EXPECT_EQ(Handler().entries[1].widget, second);
    EXPECT_TRUE(second->GetDataProperties()->callbacksEnabled);
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(second->GetParent(), list);
    EXPECT_EQ(created, 5);
    EXPECT_EQ(Handler().entries[2].itemType, 5);
    ASSERT_EQ(Handler().pool.GetSize(), 1);
    EXPECT_EQ(Handler().pool[0].itemType, 0);
    CVlmGuiWidget* pooled = Handler().pool[0].widget;
    types[3] = 0;
    types[0] = 0;
    types[1] = 0;
    types[2] = 0;
    Handler().Update();
    // Back at type 0, row 2 finds the widget it had released, and nothing is created.
    EXPECT_EQ(Handler().entries[2].widget, pooled);
    EXPECT_EQ(created, 5);

    // Without a model object function no cell has an item.
    CVlmPtr<CVlmGuiDataModel> empty(new CVlmGuiDataModel);
    empty->size = [] { return CVector2i(1, 3); };
    list->SetDataModel(empty.Get(), [](int32_t, int32_t) -> CVlmGuiWidget* { return nullptr; });
    Handler().Update();
    EXPECT_TRUE(Handler().shown.IsEmpty());
}

TEST_F(GuiDataHandler, AVisibleRangeLimitsTheItemsAndIsKeptInsideTheModel)
{
    CVlmPtr<CVlmGuiDataModel> model = Model(1, 30);
    Bind(model.Get(), true);
    int firstRow = 10;
    int lastRow = 19;
    // Only the rows are set; the columns keep the values the handler passes in. Both ends are
    // inclusive, so 10 to 19 means 10 items.
    Handler().visibleRange = [&](CVector2i& first, CVector2i& last)
    {
        first.y = firstRow;
        last.y = lastRow;
        return true;
    };
    Handler().Update();
    EXPECT_EQ(created, 10);
    // The entries cover the whole model, not just the range. A cell outside the range has an entry
    // whose widget is null.
    EXPECT_EQ(Handler().entries[9].widget, nullptr);
    EXPECT_NE(Handler().entries[10].widget, nullptr);

    // Rows 10 to 14 go to the pool, and rows 20 to 24 take them back.
    firstRow = 15;
    lastRow = 24;
    Handler().Update();
    for (int row = 0; row < 30; ++row)
        EXPECT_EQ(Handler().entries[row].widget != nullptr, row >= 15 && row <= 24) << row;
    EXPECT_EQ(Handler().shown.GetSize(), 10);
    // Rows 15 to 19 lie in both ranges and keep their items. The five released widgets exactly
    // cover the five new rows, so the pool ends empty and created stays at 10.
    EXPECT_TRUE(Handler().pool.IsEmpty());
    EXPECT_EQ(created, 10);

    // A range past the model is cut to it.
    firstRow = -5;
    lastRow = 40;
    Handler().Update();
    EXPECT_EQ(Handler().shown.GetSize(), 30);
    // The range -5 to 40 becomes 0 to 29. Ten widgets were there already, so 20 are new and the
    // total is 30.
    EXPECT_EQ(created, 30);

    // Clear destroys the pool too, and the next pass makes the items again.
    firstRow = 0;
    lastRow = 4;
    Handler().Update();
    ASSERT_EQ(Handler().pool.GetSize(), 25);
    const int pending = context->GetPendingDeletionCount();
    Handler().Clear();
    // The 5 shown items and the 25 pooled ones are destroyed together.
    EXPECT_EQ(context->GetPendingDeletionCount() - pending, 30);
    EXPECT_TRUE(Handler().pool.IsEmpty());
    // No model has this size, so it marks the handler as not laid out yet.
    EXPECT_EQ(Handler().modelSize, CVector2i(-1, -1));
    Handler().Update();
    // The visible range survives Clear: five rows are made again, 30 + 5 = 35, rather than the
    // whole model.
    EXPECT_EQ(created, 35);
}

TEST_F(GuiDataHandler, TheItemDescriptionAndModelPropertiesBuildItemsRefreshedAtEveryDataPass)
{
    SVlmGuiOptimizedDesc item;
    SVlmGuiOptimizedDesc child;
    child.name = "row";
    child.widgetTypeId = LookupToken("widget");
    item.children.Add(child);
    // The item description, the wrap and the reuse flag are set before the data model, since
    // setting the model builds the items at once.
    EXPECT_TRUE(list->SetProperty(MakeGuiProperty("item", item)));
    EXPECT_TRUE(list->SetProperty(MakeGuiProperty("datamodel_wrap", int32_t(2))));
    EXPECT_TRUE(list->SetProperty(MakeGuiProperty("datamodel_reuse_widgets", true)));

    // A static can be used by the creation function below without a capture, which lets it reach
    // the fixture's objects.
    static CVlmArray<int>* s_objects = nullptr;
    s_objects = &objects;
    SVlmGuiDataModelCreation creation;
    creation.create = [](const SVlmGuiDataModelCreation&, int32_t wrap)
    { return MakeGuiArrayDataModel(s_objects, wrap); };
    EXPECT_TRUE(list->SetProperty(MakeGuiProperty("datamodel", creation)));
    ASSERT_NE(GetGuiDataHandler(list), nullptr);
    EXPECT_TRUE(Handler().reuseWidgets);
    // The wrap of 2 gives two columns, and 40 objects then fill 20 rows. No Update was called;
    // setting the property has already run the handler.
    EXPECT_EQ(Handler().modelSize, CVector2i(2, 20));
    EXPECT_EQ(list->GetChildren().GetSize(), 40);
    EXPECT_EQ(list->GetChildren()[0]->GetName(), "row");

    // The data pass runs the handler at every pass, while the list is shown.
    objects.Add(40);
    UpdateDataProperties(context->GetDefaultLayer());
    EXPECT_EQ(list->GetChildren().GetSize(), 41);
    objects.Add(41);
    // The object added here has to wait: a hidden list is passed over, and the 42nd item appears
    // in the first pass after it is shown again.
    list->SetVisible(false);
    UpdateDataProperties(context->GetDefaultLayer());
    EXPECT_EQ(list->GetChildren().GetSize(), 41);
    list->SetVisible(true);
    UpdateDataProperties(context->GetDefaultLayer());
    EXPECT_EQ(list->GetChildren().GetSize(), 42);

    // Destroying the list takes the handler with it.
    CVlmGuiWidget::Destroy(list);
    EXPECT_EQ(GetGuiDataHandler(list), nullptr);
    Feed({});
}
