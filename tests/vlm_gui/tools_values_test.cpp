// Stored values and search lists: what a stored value and its clone hold, and what choosing from a
// search list's popup does to its selected text and its change callback.
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/tools_gui/tools_values.h"

#include <string>
#include <vector>

namespace
{

using VlmTools::CSearch;
using VlmTools::CVlmStoredValue;
using VlmTools::SSearchList;

TEST(ToolsStoredValue, AStoredValueAndItsCloneHoldTheirOwnValues)
{
    CVlmPtr<CVlmStoredValue<bool>> value = CVlmStoredValue<bool>::Create(false);
    EXPECT_FALSE(value->Get());
    value->Reapply();
    EXPECT_FALSE(value->Get()) << "reapplying changes nothing";
    value->Set(true);
    EXPECT_TRUE(value->Get());
    CVlmPtr<VlmTools::CVlmProperty::CContext> clone = value->Clone();
    // Clone returns the base context type, so the cast also checks that the copy kept its concrete
    // type.
    auto* copy = dynamic_cast<CVlmStoredValue<bool>*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Get()) << "the value of its moment";
    value->Set(false);
    EXPECT_TRUE(copy->Get());
    copy->Set(false);
    // Original and copy are now set to opposite values, so shared storage would show in either
    // direction: first true against false, here false against true.
    value->Set(true);
    EXPECT_FALSE(copy->Get());
}

TEST(ToolsStoredValue, AStoredReferenceCountsItsObject)
{
    CVlmPtr<SSearchList> list = new SSearchList("x", {}, {}, CSearch::DENSITY_COMPACT);
    // Counts are compared with this baseline, so the test does not depend on how many references a
    // new list starts with.
    const int before = list->GetRefCount();
    {
        // The stored value holds one reference of its own for as long as it lives. The inner scope
        // ends it, and the count must fall back to the baseline.
        CVlmPtr<CVlmStoredValue<CVlmPtr<SSearchList>>> value =
            CVlmStoredValue<CVlmPtr<SSearchList>>::Create(list);
        EXPECT_EQ(list->GetRefCount(), before + 1);
        EXPECT_EQ(value->Get().Get(), list.Get());
    }
    EXPECT_EQ(list->GetRefCount(), before);
}

TEST(ToolsPropertyRow, RowsAreWhiteWithGrowingIds)
{
    const VlmTools::CVlmProperty first(CVlmStoredValue<bool>::Create(true).Get(), "A", "tip A");
    const VlmTools::CVlmProperty second(CVlmStoredValue<bool>::Create(true).Get(), "B", "tip B");
    // Only the step between two rows is checked, since the first id depends on how many rows were
    // made earlier in the process.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_EQ(first.GetLabel(), "A");
    EXPECT_EQ(first.GetTooltip(), "tip A");
    EXPECT_EQ(first.GetColor(), CVector4f(1.0f, 1.0f, 1.0f, 1.0f));
}

class ToolsSearchListTest : public CToolsGuiTest
{
protected:
    // Opens the list's popup and confirms the entry the words rank first; what it offered.
    std::vector<std::string> Choose(SSearchList& list, const char* words)
    {
        // The offered texts are gathered before the words are searched, so the result is the full
        // list and not the filtered one. Needs a list that has a popup, as `search` is used
        // unchecked.
        list.OpenSearch({});
        std::vector<std::string> offered;
        for (const CSearch::CEntryDataCtx* result : list.search->GetResults())
            offered.push_back(result->text);
        list.search->Search(words);
        list.search->ConfirmSelection();
        return offered;
    }
};

TEST_F(ToolsSearchListTest, AListWithoutCallbackTakesTheChosenText)
{
    CVlmArray<CString> texts;
    for (const char* text : {"Linear", "Catmull-Rom", "Bezier"})
        texts.Add(text);
    CVlmPtr<SSearchList> list = SSearchList::Create("Linear", texts, {}, CSearch::DENSITY_COMPACT);
    texts.Clear();
    ASSERT_NE(list->search, nullptr);
    EXPECT_EQ(list->search->GetWidget()->GetWidgetName(), "search_compact");
    // The texts went in as Linear, Catmull-Rom, Bezier and are offered alphabetically. The
    // lower-case "catm" still finds "Catmull-Rom", so case does not matter.
    EXPECT_EQ(Choose(*list, "catm"), (std::vector<std::string>{"Bezier", "Catmull-Rom", "Linear"}))
        << "the texts were copied when the list was made";
    EXPECT_EQ(list->selectedText, "Catmull-Rom");
}

TEST_F(ToolsSearchListTest, ChoosingCopiesTheTextThenTellsTheCallback)
{
    CVlmArray<CString> texts;
    texts.Add("left");
    texts.Add("right");
    std::vector<std::string> seen;
    // The callback reads the text from the list it is handed. Seeing "right" there, and not the
    // initial "left", shows that the selection is stored before the callback runs.
    CVlmPtr<SSearchList> list = SSearchList::Create(
        "left", texts, [&](const SSearchList* changed) { seen.push_back(changed->selectedText); },
        CSearch::DENSITY_NORMAL);
    Choose(*list, "rig");
    EXPECT_EQ(seen, std::vector<std::string>{"right"});
}

TEST_F(ToolsSearchListTest, AnEmptyListOffersNothing)
{
    int calls = 0;
    CVlmPtr<SSearchList> list = SSearchList::Create(
        "kept", CVlmArray<CString>(), [&](const SSearchList*) { ++calls; }, CSearch::DENSITY_COMPACT);
    // With no result to confirm, ConfirmSelection must leave the selected text alone and not call
    // back.
    EXPECT_TRUE(Choose(*list, "k").empty());
    EXPECT_EQ(list->selectedText, "kept");
    EXPECT_EQ(calls, 0);
}

TEST_F(ToolsSearchListTest, WithoutAToolsContextAListHasNoPopup)
{
    CLogCapture log;
    // Cleared before Create, because that is where the list gets its popup. Opening such a list
    // must do no more than log the error.
    ToolsGuiContext = nullptr;
    CVlmPtr<SSearchList> list = SSearchList::Create("a", CVlmArray<CString>(), {}, CSearch::DENSITY_COMPACT);
    EXPECT_EQ(list->search, nullptr);
    list->OpenSearch({});
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "No tools GUI context"));
}

} // namespace
