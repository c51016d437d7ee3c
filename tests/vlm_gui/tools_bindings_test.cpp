// The data vocabulary of the curve editor, the search, the tools table and the save dialog: every
// function on its type with its slot, argument count and result; edit boxes driving the text
// callbacks; and the curve rows, which open one curve editor in the layout per value.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/tools_gui/tools_gui_save_dialog.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace VlmTools;
using CEditor = CVlmCurveEditorDockable;
using SCurvePoint = CEditor::SCurvePoint;
using CCurveValue = CVlmValue<CVlmCurve>;

// The values index the filled array of the slot test, so their order has to stay constFunction,
// function, constCallback, callback; a new kind of slot needs a place in both.
enum ESlot
{
    CONST_FUNCTION,
    FUNCTION,
    CONST_CALLBACK,
    CALLBACK
};

// One expected row. The argument count covers what a statement writes in its parentheses, not the
// text an edit box hands to a callback: SetFilename has 0 and SetLocation 1. The result id of a
// callback is that of void.
struct SEntry
{
    const char* type;
    const char* function;
    ESlot slot;
    int32_t arguments;
    int32_t resultTypeId;
};

// Two tests walk this list, one comparing each record with its row and one calling each function
// without a receiver. Records are looked up by type and function name, so a renamed binding shows
// up as a missing record. A new row also needs the expected size of 45 raised.
std::vector<SEntry> Vocabulary()
{
    const int32_t none = GetDataTypeId<void>();
    const int32_t flag = GetDataTypeId<bool>();
    const int32_t text = GetDataTypeId<CString>();
    const int32_t utf8 = GetDataTypeId<CUTF8String>();
    const int32_t number = GetDataTypeId<int32_t>();
    const int32_t model = GetDataTypeId<SVlmGuiDataModelCreation>();
    return {
        {"CurveEditor", "Undo", CALLBACK, 0, none},
        {"CurveEditor", "Redo", CALLBACK, 0, none},
        {"CurveEditor", "Configure", CALLBACK, 0, none},
        {"CurveEditor", "IsUndoable", CONST_FUNCTION, 0, flag},
        {"CurveEditor", "IsRedoable", CONST_FUNCTION, 0, flag},
        {"CurveEditor", "Delete", CALLBACK, 0, none},
        {"CurvePoint", "Position", CONST_FUNCTION, 0, GetDataTypeId<CVector2f>()},
        {"ToolsSearch", "Results", CONST_FUNCTION, 0, model},
        {"ToolsSearch", "Search", FUNCTION, 1, none},
        {"ToolsSearchResult", "Text", CONST_FUNCTION, 0, utf8},
        {"ToolsSearchResult", "Description", CONST_FUNCTION, 0, utf8},
        {"ToolsSearchResult", "SortScore", CONST_FUNCTION, 0, number},
        {"ToolsSearchResult", "Callback", CONST_CALLBACK, 0, none},
        {"VlmGuiTableRow", "GetIndex", CONST_FUNCTION, 0, number},
        {"Savable", "Filename", FUNCTION, 0, text},
        {"Savable", "IsFilenameModifiable", FUNCTION, 0, flag},
        {"Savable", "Location", FUNCTION, 0, text},
        {"Savable", "LocationTooltip", FUNCTION, 0, text},
        {"Savable", "HasWarning", FUNCTION, 0, flag},
        {"Savable", "Warning", FUNCTION, 0, text},
        {"Savable", "HasError", FUNCTION, 0, flag},
        {"Savable", "Error", FUNCTION, 0, text},
        {"Savable", "IsRevertible", FUNCTION, 0, flag},
        {"Savable", "IsModified", FUNCTION, 0, flag},
        {"Savable", "RevertLocation", CALLBACK, 0, none},
        {"Savable", "SetLocation", CALLBACK, 1, none},
        {"Savable", "SetModified", CALLBACK, 1, none},
        {"Savable", "SetFilename", CALLBACK, 0, none},
        {"SavableGroup", "Title", FUNCTION, 0, text},
        {"SavableGroup", "Location", FUNCTION, 0, text},
        {"SavableGroup", "IsExpanded", FUNCTION, 0, flag},
        {"SavableGroup", "HasWarning", FUNCTION, 0, flag},
        {"SavableGroup", "HasError", FUNCTION, 0, flag},
        {"SavableGroup", "IsRevertible", FUNCTION, 0, flag},
        {"SavableGroup", "IsModified", FUNCTION, 0, flag},
        {"SavableGroup", "IsModifiedIndeterminable", FUNCTION, 0, flag},
        {"SavableGroup", "RevertLocation", CALLBACK, 0, none},
        {"SavableGroup", "SetLocation", CALLBACK, 1, none},
        {"SavableGroup", "ToggleExpanded", CALLBACK, 0, none},
        {"SavableGroup", "SetModified", CALLBACK, 1, none},
        {"SavableGroup", "Savables", FUNCTION, 0, model},
        {"SaveDialog", "FindLocation", CALLBACK, 2, none},
        {"SaveDialog", "FindGroupLocation", CALLBACK, 2, none},
        {"SaveDialog", "SavableCount", CONST_FUNCTION, 0, number},
        {"SaveDialog", "Groups", FUNCTION, 0, model},
    };
}

struct SBoundType
{
    const char* name;
    int32_t typeId;
};

// Pairs the name a statement uses with the id of the C++ type behind it. Vocabulary draws its type
// names from this same set, so a type added there belongs here too, where its Self and AccessSelf
// are checked as well.
const SBoundType kTypes[] = {
    {"CurveEditor", GetDataTypeId<CEditor>()},
    {"CurvePoint", GetDataTypeId<SCurvePoint>()},
    {"ToolsSearch", GetDataTypeId<CSearch>()},
    {"ToolsSearchResult", GetDataTypeId<CSearch::CEntryDataCtx>()},
    {"VlmGuiTableRow", GetDataTypeId<SVlmGuiTableRowContext>()},
    {"Savable", GetDataTypeId<SSavableDataCtx>()},
    {"SavableGroup", GetDataTypeId<SSavableGroupDataCtx>()},
    {"SaveDialog", GetDataTypeId<CSaveDialogDataCtx>()},
};

class ToolsBindingsTest : public CToolsGuiTest
{
protected:
    void TearDown() override
    {
        for (CVlmGuiWidget* widget : widgets)
            CVlmGuiWidget::Destroy(widget);
        CToolsGuiTest::TearDown();
    }

    // A shipped tools edit box whose callback property runs the statement on the object.
    template <typename T>
    CVlmGuiEditbox* Field(const char* property, const char* statement, T* object)
    {
        // A null widget and one of another class both come out of the cast as null, so callers
        // have to test the result.
        auto* box =
            dynamic_cast<CVlmGuiEditbox*>(context->GetFactory().CreateWidgetOfType("tools_field", nullptr));
        if (!box)
            return nullptr;
        // Listed before the steps that can fail, so that TearDown destroys the box even when the
        // statement does not build and the caller gets null.
        widgets.push_back(box);
        SVlmGuiCallback callback;
        callback.tokenId = LookupToken(property);
        if (!dataFactory.BuildStatement(statement, int(strlen(statement)), callback.statement, true) ||
            !box->SetCallbackProperty(callback))
            return nullptr;
        // The type id comes from T, so the object has to be passed as its bound type: a pointer to
        // SSavableDataCtx makes the Savable statements fit.
        SetWidgetDataContext(box, object, nullptr, GetDataTypeId<T>(), true);
        return box;
    }

    // Builds the statement as a widget callback would; false, logged, when it does not build.
    bool Builds(const char* text)
    {
        SVlmDataStatement statement;
        return dataFactory.BuildStatement(text, int(strlen(text)), statement, true);
    }

    // Names the files file0.gui, file1.gui and so on and puts them in one group, which is why the
    // tests go straight to groups[0]. The caller must keep the returned pointer as long as it uses
    // references to groups or rows.
    CVlmPtr<CSaveDialogDataCtx> Dialog(int savables)
    {
        CVlmArray<SSavable> files;
        for (int i = 0; i < savables; ++i)
            files.Add(AddSavable(("file" + std::to_string(i) + ".gui").c_str(), {}));
        CVlmArray<SSavableGroup> groups;
        groups.Add(AddSavableGroup(files));
        return new CSaveDialogDataCtx(context, BuildSaveDialogState(groups));
    }

    std::vector<CVlmGuiWidget*> widgets;
};

TEST_F(ToolsBindingsTest, EveryFunctionStandsOnItsTypeWithItsSlotArgumentsAndResult)
{
    for (const SBoundType& type : kTypes)
    {
        EXPECT_EQ(dataFactory.FindTypeByName(type.name), type.typeId) << type.name;
        // Self and AccessSelf are not rows of Vocabulary, so they are checked here for each type.
        EXPECT_NE(dataFactory.FindFunction(type.typeId, "Self"), nullptr) << type.name;
        EXPECT_NE(dataFactory.FindFunction(type.typeId, "AccessSelf"), nullptr) << type.name;
    }
    const std::vector<SEntry> entries = Vocabulary();
    ASSERT_EQ(entries.size(), 45u);
    for (const SEntry& entry : entries)
    {
        const std::string name = std::string(entry.type) + "." + entry.function;
        const auto* record = dataFactory.FindFunction(dataFactory.FindTypeByName(entry.type), entry.function);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->argumentCount, entry.arguments) << name;
        EXPECT_EQ(record->resultTypeId, entry.resultTypeId) << name;
        // Laid out in the order of ESlot. For CurveEditor.Undo the loop expects false, false,
        // false, true: a record that filled a second slot as well would fail, not just one that
        // filled the wrong slot.
        const bool filled[] = {record->constFunction != nullptr, record->function != nullptr,
                               record->constCallback != nullptr, record->callback != nullptr};
        for (int slot = CONST_FUNCTION; slot <= CALLBACK; ++slot)
            EXPECT_EQ(filled[slot], slot == entry.slot) << name << " slot " << slot;
    }
}

TEST_F(ToolsBindingsTest, ANullReceiverFailsEveryFunction)
{
    CVlmDataValueArray values;
    // Four values are more than the two arguments that the longest rows take, so a function that
    // read its arguments before checking the receiver would still find values.
    values.Resize(4);
    CVlmDataValue word;
    word.Set(CString("text"));
    for (const SEntry& entry : Vocabulary())
    {
        const auto* record = dataFactory.FindFunction(dataFactory.FindTypeByName(entry.type), entry.function);
        ASSERT_NE(record, nullptr);
        const SVlmDataCallArguments arguments{&values, 0, record};
        CVlmDataValue result;
        // Runs the one filled slot. The last branch calls callback untested and so relies on what
        // the slot test checks, that a record fills one of the four. Functions get a result to
        // write to, callbacks the word as the value a widget would send.
        const bool ran = record->constFunction   ? record->constFunction(nullptr, result, arguments)
                         : record->function      ? record->function(nullptr, result, arguments)
                         : record->constCallback ? record->constCallback(nullptr, &word, arguments)
                                                 : record->callback(nullptr, &word, arguments);
        EXPECT_FALSE(ran) << entry.type << "." << entry.function;
        EXPECT_TRUE(result.IsEmpty()) << entry.type << "." << entry.function;
    }
}

TEST_F(ToolsBindingsTest, StatementsCheckTheArgumentCounts)
{
    CLogCapture log;
    EXPECT_FALSE(Builds("Savable.SetLocation"));
    EXPECT_TRUE(log.Contains(
        LOG_CHANNEL_ERROR, "Function 'SetLocation' expected 1 arguments, got 0 (in 'Savable.SetLocation')"));
    EXPECT_FALSE(Builds("SaveDialog.FindLocation(Savable.Self)"));
    EXPECT_FALSE(Builds("SaveDialog.FindGroupLocation(SavableGroup.Self)"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Function 'FindGroupLocation' expected 2 arguments, got 1"));
    EXPECT_TRUE(Builds("Savable.SetFilename")) << "the text comes with the callback, not the statement";
    EXPECT_FALSE(Builds("ToolsSearch.Search")) << "the text comes with the statement";
    EXPECT_TRUE(Builds("ToolsSearch.Search('tex')"));
}

TEST_F(ToolsBindingsTest, AStartRegistersEveryNameOnceAndTheCurveEditorDockable)
{
    // Starts before the factory is made, because name clashes are logged while the constructor
    // merges the registrations.
    CLogCapture log;
    // A new factory merges every registration that static initialisers left pending.
    CVlmDataFactory fresh;
    EXPECT_FALSE(log.Contains(LOG_CHANNEL_ERROR, "already registered"));
    int curveEditors = 0;
    // The list may hold other dockables, so names are compared and matches counted; the final
    // count of 1 rejects both a missing and a doubled registration.
    for (const auto& record : CVlmGuiDockableManager::GetRegisteredDockables())
        if (record.name.compare(CEditor::kDockableName) == 0)
        {
            ++curveEditors;
            EXPECT_EQ(record.title, "CurveEditor");
            EXPECT_TRUE(record.framed);
            ASSERT_TRUE(record.creator);
            CVlmDockable* made = record.creator();
            EXPECT_NE(dynamic_cast<CEditor*>(made), nullptr);
            // The creator hands over a bare pointer, so the caller has to delete what it made.
            delete made;
        }
    EXPECT_EQ(curveEditors, 1);
}

TEST_F(ToolsBindingsTest, TheSearchTakesItsTextFromItsBoxOrItsStatementAndSetFilenameFromItsBox)
{
    CSearch search(context, CSearch::DENSITY_NORMAL);
    std::vector<std::string> chosen;
    search.Open(
        [&](CVlmArray<SSearchEntry>& out)
        {
            // The text is captured by value, because the loop variable is gone when a chosen entry
            // runs; chosen is captured by reference so that the test sees what was added.
            for (const char* text : {"sound.wav", "texture.dds"})
                out.Add({text, "", [&chosen, text] { chosen.push_back(text); }});
        },
        {});
    // A statement's own text, a literal or another text, searches; a value of another type fails.
    CVlmDataValue none;
    ASSERT_TRUE(RunOn("ToolsSearch.Search('sou')", &search, &none));
    EXPECT_EQ(search.GetFilterText(), "sou");
    EXPECT_EQ(search.GetResults()[0]->text, "sound.wav");
    // From here the record is called directly, which lets the test put a value of its own choosing
    // into the argument, such as the number 7.
    const auto* record = dataFactory.FindFunction(GetDataTypeId<CSearch>(), "Search");
    ASSERT_NE(record, nullptr);
    CVlmDataValueArray values;
    values.Resize(1);
    values[0].Set<int32_t>(7);
    EXPECT_FALSE(record->function(&search, none, SVlmDataCallArguments{&values, 0, record}));
    values[0].Set(CUTF8String("so"));
    EXPECT_TRUE(record->function(&search, none, SVlmDataCallArguments{&values, 0, record}));
    EXPECT_EQ(search.GetFilterText(), "so");

    // The popup's box searches with what is typed into it.
    CVlmGuiEditbox* filter = search.GetWidget()->GetEditbox();
    ASSERT_NE(filter, nullptr);
    filter->SetText("tex");
    filter->GetEditedCallbacks().Invoke(filter);
    EXPECT_EQ(search.GetFilterText(), "tex");
    ASSERT_FALSE(search.GetResults().IsEmpty());
    EXPECT_EQ(search.GetResults()[0]->text, "texture.dds") << "the matching entry rose to the top";

    // The result model hands out the results; the first one's Callback runs its entry.
    CVlmDataValue results;
    ASSERT_TRUE(RunOn("ToolsSearch.Results", &search, &results));
    const auto* creation = results.Get<SVlmGuiDataModelCreation>();
    ASSERT_NE(creation, nullptr);
    // Both entries are still counted although sound.wav does not contain tex: the filter puts the
    // match first here and does not drop the rest.
    EXPECT_EQ(creation->count(*creation), 2);
    // Runs the first result's entry through its binding. The results are empty afterwards, so they
    // have to be read before this line.
    ASSERT_TRUE(RunOn("ToolsSearchResult.Callback", search.GetResults()[0]));
    EXPECT_EQ(chosen, std::vector<std::string>{"texture.dds"});
    EXPECT_TRUE(search.GetResults().IsEmpty()) << "choosing closed the search";

    const CVlmPtr<CSaveDialogDataCtx> dialog = Dialog(1);
    SSavableDataCtx& row = dialog->groups[0].rows[0];
    CVlmGuiEditbox* name = Field("oneditingfinished", "Savable.SetFilename", &row);
    ASSERT_NE(name, nullptr);
    name->SetText("renamed.gui");
    name->GetEditingFinishedCallbacks().Invoke(name);
    CVlmDataValue filename;
    ASSERT_TRUE(RunOn("Savable.Filename", &row, &filename));
    EXPECT_EQ(*filename.Get<CString>(), "renamed.gui");
}

TEST_F(ToolsBindingsTest, GroupsAggregateTheirSavablesAndRowsAndPointsAnswer)
{
    const CVlmPtr<CSaveDialogDataCtx> dialog = Dialog(2);
    SSavableGroupDataCtx& group = dialog->groups[0];
    // A statement that fails to run counts as false, so the answer is true just when it ran and
    // gave true.
    const auto flag = [&](const char* statement)
    {
        CVlmDataValue value;
        return RunOn(statement, &group, &value) && *value.Get<bool>();
    };
    // Both savables start out modified. Two of two gives modified and not indeterminable; after
    // one is switched off, one of two gives the opposite pair.
    EXPECT_TRUE(flag("SavableGroup.IsModified"));
    EXPECT_FALSE(flag("SavableGroup.IsModifiedIndeterminable"));
    // The argument is itself evaluated on the row: its IsModified is true, Not makes that false,
    // and SetModified stores false.
    ASSERT_TRUE(RunOn("Savable.SetModified(Not(Savable.IsModified))", &group.rows[1]));
    EXPECT_FALSE(flag("SavableGroup.IsModified")) << "one of the two is no longer modified";
    EXPECT_TRUE(flag("SavableGroup.IsModifiedIndeterminable"));
    CVlmDataValue count;
    ASSERT_TRUE(RunOn("SaveDialog.SavableCount", dialog.Get(), &count));
    EXPECT_EQ(*count.Get<int32_t>(), 2);

    for (int32_t index : {0, 7})
    {
        SVlmGuiTableRowContext row{index};
        CVlmDataValue value;
        ASSERT_TRUE(RunOn("VlmGuiTableRow.GetIndex", &row, &value));
        EXPECT_EQ(*value.Get<int32_t>(), index);
    }

    // The null third field is the editor. With one, Position scales by the size of its work area;
    // without one it must give the default vector instead of reading through null.
    SCurvePoint loose{0.5f, 0.25f, nullptr, 1};
    CVlmDataValue position;
    ASSERT_TRUE(RunOn("CurvePoint.Position", &loose, &position));
    EXPECT_EQ(*position.Get<CVector2f>(), CVector2f()) << "no editor, no graph to scale by";
}

// ---- Curve rows

constexpr const char* kLayout =
    "layout = { name = \"default\" container = { dockable = { id = Viewport } } }\n";

// A value here stands for the property behind one curve row: it reads and writes the fixture's
// curve. Opening an editor stores its pointer in the value's extension data, and after closing the
// value must count as having none, which Has and EditorOf let the tests observe.
class ToolsCurveRowTest : public CToolsGuiTest
{
protected:
    void SetUp() override
    {
        CToolsGuiTest::SetUp();
        curve.GetPoints().Add({0.0f, 0.2f});
        curve.GetPoints().Add({1.0f, 0.8f});
        value = NewValue();
    }
    void TearDown() override
    {
        value = nullptr;
        CToolsGuiTest::TearDown();
    }

    CVlmPtr<CCurveValue> NewValue()
    {
        // The getter returns a copy, and the setter stores the edited curve and counts the write.
        // Both capture the fixture, so the values made here share one curve and one counter, and
        // none may be called after the fixture is gone.
        return new CCurveValue([this] { return curve; },
                               [this](const CVlmCurve& edited)
                               {
                                   curve = edited;
                                   ++writes;
                               });
    }

    // A context whose dockable manager finds the "default" layout.
    void UseLayout()
    {
        WriteGui("gui/tools.layout", kLayout);
        // The layout file is already written, so the new context can find it. The old context goes
        // here, which means that widgets and editors taken from it must not be used after this
        // call, and that the ToolsGuiContext global has to be pointed at the new one.
        DestroyGuiContext(context);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        context->SetScreenSize({640.0f, 480.0f});
        LoadFolder();
        ToolsGuiContext = context;
    }

    // Tells whether the statement ran, not whether an editor appeared: without a layout it is true
    // and nothing opens.
    bool Open(CCurveValue* target) { return RunOn("ToolPropertyCurve.OpenCurveEditor", target); }
    bool Has(CCurveValue* target)
    {
        CVlmDataValue result;
        return RunOn("ToolPropertyCurve.HasCurveEditor", target, &result) && *result.Get<bool>();
    }
    static CEditor* EditorOf(CCurveValue* target)
    {
        // Find gives the address of the stored editor pointer, so it is null when nothing is
        // stored and has to be read through once more to reach the editor.
        CEditor* const* editor = target->GetExtensionData().Find<CEditor*>();
        return editor ? *editor : nullptr;
    }
    int OpenEditors() const
    {
        // Stays 0 without a layout. Dockables of other types fail the cast and add 0.
        int count = 0;
        if (CVlmDockableManagerGui* layout = context->GetDockableManager().GetCurrentLayout())
            for (const CVlmPtr<CDockableInternal>& internal : layout->GetOpenDockables())
                count += dynamic_cast<CEditor*>(internal->GetDockable()) != nullptr;
        return count;
    }
    // Needs a current layout, so UseLayout has to come first.
    void CloseAll() { context->GetDockableManager().GetCurrentLayout()->ClearLayout(); }

    CVlmCurve curve;
    int writes = 0;
    CVlmPtr<CCurveValue> value;
};

TEST_F(ToolsCurveRowTest, WithoutALayoutNothingIsKeptAndALaterOpenWorks)
{
    EXPECT_TRUE(Open(value.Get()));
    // The failed open must leave no entry behind, or the second Open could take the value as
    // already having an editor and open nothing.
    EXPECT_FALSE(Has(value.Get())) << "no editor came back, so none is kept";
    UseLayout();
    EXPECT_TRUE(Open(value.Get()));
    EXPECT_TRUE(Has(value.Get()));
    EXPECT_EQ(OpenEditors(), 1);
}

TEST_F(ToolsCurveRowTest, OneEditorPerValueUntilItClosesAndClonesKnowNone)
{
    UseLayout();
    ASSERT_TRUE(Open(value.Get()));
    ASSERT_TRUE(Open(value.Get()));
    EXPECT_EQ(OpenEditors(), 1) << "the second open opened nothing";
    CEditor* editor = EditorOf(value.Get());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetPoints().GetSize(), 2);
    EXPECT_EQ(editor->GetCurve().GetPoints()[1], CVector2f(1.0f, 0.8f)) << "the editor shows the row's curve";

    // The clone is a value of its own, so the editor stored in the original's extension data must
    // not be found on it.
    const CVlmPtr<CVlmProperty::CContext> clone = value->Clone();
    EXPECT_FALSE(Has(static_cast<CCurveValue*>(clone.Get())));

    // An edit there reaches the value's setter.
    editor->ApplyConfiguration(CURVE_TYPE_CATMULL_ROM, true, true);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(curve.GetInterpolationType(), CURVE_TYPE_CATMULL_ROM);

    // The editor pointer taken above must not be used from here on; the last checks fetch it from
    // the value again.
    CloseAll();
    EXPECT_FALSE(Has(value.Get()));
    ASSERT_TRUE(Open(value.Get()));
    EXPECT_TRUE(Has(value.Get()));
    EXPECT_NE(EditorOf(value.Get()), nullptr);
    EXPECT_EQ(OpenEditors(), 1);
}

TEST_F(ToolsCurveRowTest, ARowFreedWhileItsEditorIsOpenIsNotWrittenAfterItWent)
{
    UseLayout();
    {
        CVlmArray<CVlmProperty> rows;
        // The pointer from NewValue is a temporary that dies at the end of this statement, so the
        // property has to hold a reference of its own by then.
        rows.Add(CVlmProperty(NewValue().Get(), "Falloff", "How it fades"));
        // Borrowed from the row, so it must not be used once the block ends and rows is gone.
        auto* held = static_cast<CCurveValue*>(rows[0].GetContext().Get());
        ASSERT_TRUE(Open(held));
        ASSERT_TRUE(Has(held));
        EditorOf(held)->ApplyConfiguration(CURVE_TYPE_BEZIER, false, true);
    }
    // Freeing the row wrote nothing: the count is still the one from ApplyConfiguration.
    EXPECT_EQ(writes, 1);
    // The editor still holds the value; closing it writes to a live one (AddressSanitizer checks).
    CloseAll();
    EXPECT_EQ(OpenEditors(), 0);
}

} // namespace
