// The Properties panel over a fixture: its categories and rows, the filter and show-all, folding,
// adding properties, its data functions and the typed edits its rows make.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"
#include "vlm_guieditor/gui_editor_properties.h"

namespace
{
using GuiEditor::CCategory;
using GuiEditor::CProperty;
using GuiEditor::CVlmGuiEditorProperties;

// A keyword naming type A built on type B built on button, a template it uses, a block, an override
// of A's alpha, a data-bound record and two records of one token; two types naming each other; a
// button with a tooltip widget and a state.
constexpr const char* kFixture = R"(
types fixture_types {
	type fixture_b = button { size = { 50 20 } alpha = 0.5 }
	type fixture_a = fixture_b { alpha = 0.8 tooltip = "from a" }
	type ring_a = ring_b { }
	type ring_b = ring_a { }
}
widget = {
	name = "root"
	size = { 200 200 }
	template fixture_look { alpha = 0.7 scale = 2 }
	fixture_a = {
		name = "subject"
		using = fixture_look
		block "content" { alpha = 0.4 scale = 1 }
		alpha = 0.9
		visible = "[GuiEditor.IsEnableEdit]"
		position = { 10 10 }
		fontsize = 12
	}
	widget = { size = { 10 10 } }
	ring_a = { name = "ring" }
	button = { name = "tipped" tooltipwidget = { size = { 5 5 } } state = { name = "a" } }
}
)";

class GuiEditorProperties : public CGuiEditorFixtureTest
{
protected:
    GuiEditorProperties() : CGuiEditorFixtureTest(kFixture)
    {
        extraFiles.push_back({"gui/toolslayout.gui", ReadShippedFile("gui/toolslayout.gui")});
        extraFiles.push_back({"gui/gui_editor/gui_editor_properties.gui",
                              ReadShippedFile("gui/gui_editor/gui_editor_properties.gui")});
    }
    // The base comes first because it provides the context and the editor. The tools context is
    // set before the panel is added, and the assertion at the end catches a panel that is missing
    // or of another class.
    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        for (const auto& [path, text] : extraFiles)
            if (!Factory().FindGuiAsset(path.c_str()))
                LoadGuiFolder(context, false, "gui", {}, path.c_str());
        ToolsGuiContext = context;
        editor->PropertyEditorHub();
        GuiEditor::AddPropertiesPanel(*editor);
        panel = dynamic_cast<CVlmGuiEditorProperties*>(editor->GetPropertiesPanel());
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the base takes the context down, so it does not
        // outlive what it points to.
        ToolsGuiContext = nullptr;
        CGuiEditorFixtureTest::TearDown();
    }

    // Looked up by name on each call, so it gives the new description after the file was read
    // again. A reference kept from before such a read must not be used.
    SVlmGuiFileDesc& Subject() { return *Named("subject"); }
    void Show(const char* name) { panel->ShowDescription(Named(name)); }
    // Labels in panel order: the description's own category first, then its types.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (const CCategory& category : panel->GetCategories())
            labels.push_back(category.label);
        return labels;
    }
    static std::vector<std::string> RowLabels(const CCategory& category)
    {
        std::vector<std::string> labels;
        for (const CProperty& row : category.GetRows())
            labels.push_back(row.GetLabel());
        return labels;
    }
    // Gives the row with this label after passing over "skip" earlier ones. The counter goes down
    // on matching labels alone: with skip = 1 the first match compares 1 with 0 and leaves 0, and
    // the second is returned. The pointer leads into the category's rows and ends with the next
    // refill.
    static const CProperty* Row(const CCategory& category, const char* label, int skip = 0)
    {
        for (const CProperty& row : category.GetRows())
            if (row.GetLabel() == label && skip-- == 0)
                return &row;
        return nullptr;
    }
    // The category a nested row opens.
    static CCategory* Nested(const CProperty* row)
    {
        // A null row and a row that edits a plain value both give null, so calls can be nested and
        // checked once at the end.
        auto* context = row ? dynamic_cast<GuiEditor::CCategoryProperty*>(row->GetContext().Get()) : nullptr;
        return context ? &context->GetCategory() : nullptr;
    }
    // The reference leads into the panel's own array, so it has to be taken again after a refill:
    // index 0 may then be another category.
    CCategory& Category(int index) { return panel->GetCategories()[index]; }
    const SVlmDataFunctionRecord* Function(int32_t typeId, const char* name) const
    {
        return dataFactory.FindFunction(typeId, name);
    }

    CVlmGuiEditorProperties* panel = nullptr;
};
} // namespace

// ---- Categories and rows

TEST_F(GuiEditorProperties, CategoriesComeAsNameThenEachTypeNearestFirst)
{
    Show("subject");
    // fixture_a is built on fixture_b, which is built on button. The button keyword ends the chain
    // without a category, as it is not a type defined in a file.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"subject", "type: fixture_a", "type: fixture_b"}));
    // A description without a name is "Properties".
    CVlmArray<const SVlmGuiFileDesc*> children;
    // The template counts as a child too: fixture_look is 0, "subject" 1 and the nameless widget
    // 2.
    CollectChildDescriptions(Factory(), Top(), children);
    panel->ShowDescription(children[2]);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Properties"}));
    // A type's definition lists the types it is built on, not itself.
    panel->ShowDescription(Factory().FindType("fixture_a"));
    // A definition has no name property, hence "Properties"; its own type is left out because its
    // records already are the first category.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Properties", "type: fixture_b"}));
    panel->ShowDescription(Factory().FindType("fixture_b"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Properties"}));
}

TEST_F(GuiEditorProperties, TypesNamingEachOtherAreListedOnce)
{
    CVlmArray<const CVlmGuiFactory::SGuiType*> types;
    // ring_a leads to ring_b, which leads back to ring_a. The walk has to notice the type it has
    // already listed, or it would never end.
    GuiEditor::CollectTypeChain(Factory(), *Named("ring"), types);
    ASSERT_EQ(types.GetSize(), 2);
    EXPECT_EQ(types[0]->typeName, "ring_a");
    EXPECT_EQ(types[1]->typeName, "ring_b");
    Show("ring");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"ring", "type: ring_a", "type: ring_b"}));
}

TEST_F(GuiEditorProperties, NestedElementsOfferTheirOwnDefaultsOrNone)
{
    Show("tipped");
    const CCategory* tooltip = Nested(Row(Category(0), "tooltipwidget"));
    ASSERT_NE(tooltip, nullptr);
    // A tooltip widget is a plain nested element. Handing it the defaults of the button around it
    // would offer properties that belong to the button.
    EXPECT_EQ(tooltip->GetDefaults(), nullptr) << "not the button's set";
    const CCategory* state = Nested(Row(Category(0), "state"));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->GetDefaults(), nullptr);
    // The pointers are compared: the category refers to the editor's own default description and
    // not to a copy.
    EXPECT_EQ(state->GetDefaults(), editor->FindDefaultDescription(LookupToken("state")));
}

TEST_F(GuiEditorProperties, OverriddenRecordsAreHiddenOrGreyed)
{
    Show("subject");
    // Category 1 is fixture_a with alpha 0.8, which the 0.9 of "subject" overrides. Its row stays
    // visible but is drawn at an opacity of 0.3.
    const CProperty* overridden = Row(Category(1), "alpha");
    ASSERT_NE(overridden, nullptr);
    EXPECT_FLOAT_EQ(overridden->GetColor().w, 0.3f);
    const CProperty* own = Row(Category(0), "alpha");
    ASSERT_NE(own, nullptr);
    EXPECT_FLOAT_EQ(own->GetColor().w, 1.0f);
    // With show-all off the overridden row is left out altogether. The rows are looked up again,
    // since the pointers taken above belong to the earlier fill.
    panel->SetShowAll(false);
    EXPECT_EQ(Row(Category(1), "alpha"), nullptr);
    EXPECT_NE(Row(Category(0), "alpha"), nullptr);
}

TEST_F(GuiEditorProperties, FilterKeepsMatchingRowsAndNestedCategories)
{
    Show("subject");
    // The upper case shows that the filter ignores case.
    panel->SetPropertyFilter(CUTF8String("ALP"));
    const CCategory& own = Category(0);
    // "using" and "block" do not match themselves; they stay because the categories they open hold
    // a matching row.
    for (const std::string& label : RowLabels(own))
        EXPECT_TRUE(label == "alpha" || label == "using" || label == "block") << label;
    const CCategory* block = Nested(Row(own, "block"));
    ASSERT_NE(block, nullptr);
    // The block holds alpha and scale; the filter reaches into it and leaves alpha.
    EXPECT_EQ(RowLabels(*block), (std::vector<std::string>{"alpha"}));
    const CCategory* look = Nested(Row(own, "using"));
    ASSERT_NE(look, nullptr);
    // A template use is labelled with the name of the template and not with the keyword.
    EXPECT_EQ(look->label, "fixture_look");
    EXPECT_EQ(RowLabels(*look), (std::vector<std::string>{"alpha"}));

    // Show-all off and nothing matching: only categories holding nested rows stay.
    panel->SetShowAll(false);
    panel->SetPropertyFilter(CUTF8String("zzz"));
    // The type categories have no rows left and go. The one of "subject" stays, because its
    // "using" and "block" rows are kept even when nothing in them matches.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"subject"}));
    panel->SetShowAll(true);
    EXPECT_EQ(Labels().size(), 3u);
}

TEST_F(GuiEditorProperties, ShowAllUnchangedDoesNotRefillButTheFilterAlwaysDoes)
{
    Show("subject");
    // A refill makes new categories with new ids, so an unchanged id shows that the old ones were
    // left in place.
    const uint32_t id = Category(0).GetId();
    // Show-all is already on, so this sets the value it has.
    panel->SetShowAll(true);
    EXPECT_EQ(Category(0).GetId(), id);
    panel->SetPropertyFilter(CUTF8String(""));
    // A different id: the filter call has built the categories again.
    EXPECT_NE(Category(0).GetId(), id);
}

TEST_F(GuiEditorProperties, FoldingAllAndRememberedFolds)
{
    Show("subject");
    // Folded by hand through a reference, so the panel's own categories change and not copies.
    for (CCategory& category : panel->GetCategories())
        category.expanded = false;
    // One call serves both ways: with everything folded it opens all, with everything open it
    // folds all.
    panel->CollapseCategories();
    for (const CCategory& category : panel->GetCategories())
        EXPECT_TRUE(category.expanded);
    panel->CollapseCategories();
    for (const CCategory& category : panel->GetCategories())
        EXPECT_FALSE(category.expanded);

    // One category folded stays folded after another description was shown.
    panel->CollapseCategories();
    // The call before has opened everything, so this is the one folded category, and the
    // difference from category 0 can be told later.
    Category(1).expanded = false;
    // Showing "ring" replaces the categories. The state of fixture_a can come back only if the
    // panel remembers it outside of them.
    Show("ring");
    Show("subject");
    EXPECT_TRUE(Category(0).expanded);
    EXPECT_FALSE(Category(1).expanded);
}

TEST_F(GuiEditorProperties, BlockOpensFoldedAndRecordsOfOneTokenAreRowsOfTheirOwn)
{
    static const int fontsize = LookupToken("fontsize");
    // A second record of the token, as an edited file may hold.
    SVlmGuiProperty twin = *FindGuiProperty(Subject().properties, fontsize);
    // The copy shares the debug data of the first record and thereby its node id. It needs data of
    // its own, or the two rows could not be told apart.
    twin.debugData = SVlmGuiDebugData::Create(0, nullptr);
    Subject().properties.Add(twin);
    Show("subject");
    const CCategory* block = Nested(Row(Category(0), "block"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->label, "content");
    // A block starts folded, unlike the categories of the panel.
    EXPECT_FALSE(block->expanded);

    const CProperty* first = Row(Category(0), "fontsize");
    const CProperty* second = Row(Category(0), "fontsize", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The id is kept, not the row: the rows are made anew below, and the id is what tells which of
    // the two records survived.
    const uint64_t kept = first->GetPropertyId();
    // The second row is removed, so a removal that went by token would take the first record by
    // mistake.
    const_cast<CProperty*>(second)->Remove();
    Show("subject");
    ASSERT_NE(Row(Category(0), "fontsize"), nullptr);
    EXPECT_EQ(Row(Category(0), "fontsize")->GetPropertyId(), kept);
    EXPECT_EQ(Row(Category(0), "fontsize", 1), nullptr);
}

TEST_F(GuiEditorProperties, DataBoundRowEditsTheStatementWithUndo)
{
    static const int visible = LookupToken("visible");
    Show("subject");
    const CProperty* row = Row(Category(0), "visible");
    ASSERT_NE(row, nullptr);
    // The row of a bound property edits text, whatever type the property has; the value cast to
    // here is the statement without its brackets.
    auto* value = dynamic_cast<VlmTools::CVlmValue<CString>*>(row->GetContext().Get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Get(), "GuiEditor.IsEnableEdit");
    value->Set("GuiEditor.IsEnableHierarchy");
    // Looked up as a data property again: after the edit the record must still be bound and must
    // not have turned into a plain string.
    const auto* statement =
        FindGuiProperty(Subject().properties, visible)->value.Get<CVlmGuiFactory::SDataProperty>();
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->statement, "GuiEditor.IsEnableHierarchy");
    editor->Undo();
    // The same value object reads the restored statement, so it looks at the record each time
    // instead of keeping a copy.
    EXPECT_EQ(value->Get(), "GuiEditor.IsEnableEdit");
}

TEST_F(GuiEditorProperties, RefillAfterTheDescriptionWentShowsNothingNew)
{
    Show("subject");
    // The id of the category shown, to see whether the refill further down replaces it.
    const uint32_t id = Category(0).GetId();
    // The shown id names nothing any more.
    Subject().debugData = SVlmGuiDebugData::Create(0, nullptr);
    // The description is still in the file but has a new node id. Without clearing the cache the
    // old id could still lead to it, and the case would not be tested.
    ClearDescriptionCache();
    panel->SetPropertyFilter(CUTF8String("a"));
    // With nothing to show, the refill stops early and leaves the old categories where they are.
    EXPECT_EQ(Category(0).GetId(), id);
}

// ---- Adding properties

TEST_F(GuiEditorProperties, AddablePropertiesSkipHeldOnesAndFollowTheGfxType)
{
    CLogCapture log;
    static const int alpha = LookupToken("alpha");
    static const int gfxtype = LookupToken("gfxtype");
    Show("subject");
    // A set of defaults made by hand: alpha, which "subject" already has, and gfxtype, which it
    // lacks and whose value decides what else is offered.
    SVlmGuiFileDesc defaults;
    for (const auto& [token, text] :
         std::vector<std::pair<int, const char*>>{{alpha, ""}, {gfxtype, "buttongfx"}})
    {
        SVlmGuiProperty record;
        record.tokenId = token;
        // gfxtype needs its name as a string, since the palette is searched with it; for alpha any
        // number will do.
        if (token == gfxtype)
            record.value.Set(CString(text));
        else
            record.value.Set(1.0f);
        defaults.properties.Add(record);
    }
    CVlmArray<SVlmGuiProperty> out;
    Category(0).CollectAddableProperties(Subject(), defaults, out);
    // gfxtype itself and at least one property of the button graphics.
    ASSERT_GE(out.GetSize(), 2);
    // alpha is held already; gfxtype comes first, then what buttongfx offers.
    EXPECT_EQ(out[0].tokenId, gfxtype);
    // Makes sure that the palette knows this type and can create its defaults, so that the count
    // above really comes from them.
    const SPaletteEntry* gfx = editor->GetPalette().FindGfxType("buttongfx");
    ASSERT_NE(gfx, nullptr);
    const SVlmGuiFileDesc* gfxDefaults = gfx->creator();
    ASSERT_NE(gfxDefaults, nullptr);
    for (const SVlmGuiProperty& record : out)
        EXPECT_NE(record.tokenId, alpha);

    // Index 1 is the gfxtype record, added second in the loop. Its name now matches nothing in the
    // palette.
    defaults.properties[1].value.Set(CString("no_such_gfx"));
    out.Clear();
    Category(0).CollectAddableProperties(Subject(), defaults, out);
    // alpha is held and an unknown graphics type adds nothing, so gfxtype alone is left. The
    // failed lookup is logged but does not stop the collection.
    EXPECT_EQ(out.GetSize(), 1);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "GfxType 'no_such_gfx' has not been registered to the editor"));
}

TEST_F(GuiEditorProperties, PropertyWithoutARowIsStillOffered)
{
    CLogCapture log;
    Show("subject");
    int bare = 0;
    // Searches the registry for a property with neither an editor row nor defaults that "subject"
    // does not hold, so no particular property has to be named here.
    for (const SVlmGuiPropertyRegistration& registration : Factory().GetProperties())
        if (!editor->FindPropertyRow(registration.key.tokenId) &&
            !editor->FindDefaultDescription(registration.key.tokenId) &&
            !FindGuiProperty(Subject().properties, registration.key.tokenId))
        {
            bare = registration.key.tokenId;
            break;
        }
    // Still 0 when the search found none; then the case cannot be tested and the test fails.
    ASSERT_NE(bare, 0);
    SVlmGuiFileDesc defaults;
    SVlmGuiProperty record;
    record.tokenId = bare;
    defaults.properties.Add(record);
    CVlmArray<SVlmGuiProperty> out;
    Category(0).CollectAddableProperties(Subject(), defaults, out);
    // The missing row is reported as an error, yet the property remains in the list and can be
    // added.
    EXPECT_EQ(out.GetSize(), 1);
    const CString expected = CString("Property '") + FindPredefinedToken(bare).GetText() +
                             "' has not been registered to the editor";
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, expected.c_str()));
}

TEST_F(GuiEditorProperties, ChosenEntryAddsAFreshRecordThatOneUndoRemoves)
{
    static const int scale = LookupToken("scale");
    static const int state = LookupToken("state");
    Show("subject");
    // The size before the addition is also the index at which the new record will stand.
    const int before = Subject().properties.GetSize();
    SVlmGuiProperty record;
    record.tokenId = scale;
    record.value.Set(3.0f);
    record.debugData = SVlmGuiDebugData::Create(7, nullptr);
    const uint64_t sourceId = record.debugData->nodeId;
    CVlmArray<VlmTools::SSearchEntry> entries;
    CVlmArray<SVlmGuiProperty> records;
    records.Add(record);
    // Each entry keeps what it needs to add its record to the category given here; running its
    // callback is what picking it in the search does.
    GuiEditor::BuildAddPropertyEntries(records, Category(0), entries);
    ASSERT_EQ(entries.GetSize(), 1);
    EXPECT_EQ(entries[0].text, "scale");
    entries[0].callback();

    ASSERT_EQ(Subject().properties.GetSize(), before + 1);
    const SVlmGuiProperty& added = Subject().properties[before];
    EXPECT_EQ(added.tokenId, scale);
    ASSERT_NE(added.debugData.Get(), nullptr);
    EXPECT_GT(added.debugData->nodeId, sourceId);
    EXPECT_EQ(added.debugData->line, 0);
    ASSERT_NE(added.debugData->file.Get(), nullptr);
    EXPECT_EQ(added.debugData->file->fileName, "GUIEDITOR");
    // The addition is one single change, so one undo has to bring the old size back.
    editor->Undo();
    EXPECT_EQ(Subject().properties.GetSize(), before);

    // A nested widget arrives named after its property.
    SVlmGuiProperty nested;
    nested.tokenId = state;
    nested.value.Set(SVlmGuiFileDesc());
    // After the undo "before" is again the index of the next record. The call is made directly on
    // the category, without a search entry.
    Category(0).AddProperty(nested);
    const SVlmGuiFileDesc* made = Subject().properties[before].value.Get<SVlmGuiFileDesc>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "state");
    // The nested description gets debug data of its own, which it needs to be found by id.
    EXPECT_EQ(made->debugData->file->fileName, "GUIEDITOR");
}

TEST_F(GuiEditorProperties, AReloadWhileTheAddSearchIsOpenClosesItAndAHeldPickAddsNothing)
{
    editor->Enable();
    editor->SelectDescription(IdOf(Subject()), false, true, false);
    // The editor has to be enabled and the subject selected first; the search popup belongs to the
    // panel's window.
    VlmTools::CSearch* search = panel->GetSearch();
    ASSERT_NE(search, nullptr);
    CVlmGuiWidget* popup = search->GetWidget()->GetWidgetBase();
    ASSERT_NE(popup, nullptr);
    Category(0).OpenAddPropertySearch(panel->GetWindow());
    ASSERT_TRUE(popup->IsVisible());
    // Without an entry there would be no callback to keep, and the line below would read past the
    // end.
    ASSERT_GT(search->GetEntries().GetSize(), 0);
    // An entry's callback as a result row holds it, kept past the refill.
    const VlmTools::CSearch::Callback held = search->GetEntries()[0].callback;

    // The file read again, and the selection shown anew as the editor's reloader does: the
    // categories the entries were made for are gone with their description.
    LoadGuiFolder(context, true, "gui", {}, kFixtureFile);
    // The cached ids still lead to the descriptions from before the read, so they are dropped
    // before the selection is made anew.
    ClearDescriptionCache();
    editor->SelectDescription(IdOf(Subject()), false, true, false);
    // Closing is not enough: the entries have to go too, because their callbacks refer to
    // categories that no longer exist.
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(search->GetEntries().GetSize(), 0);
    // Counted on the newly read description, the one that would wrongly receive the record.
    const int before = Subject().properties.GetSize();
    search->ConfirmSelection();
    // The kept callback outlives its category. It has to notice that and do nothing, which
    // includes leaving no undo step.
    held();
    EXPECT_EQ(Subject().properties.GetSize(), before);
    EXPECT_FALSE(editor->IsUndoable());
    EXPECT_EQ(Labels(), (std::vector<std::string>{"subject", "type: fixture_a", "type: fixture_b"}));
    for (const CCategory& category : panel->GetCategories())
        EXPECT_NE(editor->FindDescription(category.GetDescriptionId()), nullptr) << category.label;

    // Opened on the new categories, a pick adds to the description shown.
    Category(0).OpenAddPropertySearch(panel->GetWindow());
    ASSERT_GT(search->GetEntries().GetSize(), 0);
    // Confirming takes the entry marked at the moment, and exactly one record is added.
    search->ConfirmSelection();
    EXPECT_EQ(Subject().properties.GetSize(), before + 1);
}

TEST_F(GuiEditorProperties, PanelWindowHoldsTheAddMenuAndTheCategoryList)
{
    editor->Enable();
    CVlmGuiWidget* window = editor->GetPanelWindow(panel);
    ASSERT_NE(window, nullptr);
    // The menu and the list are made along with the window, so they can be asked for once the
    // editor is enabled.
    ASSERT_NE(panel->GetAddMenu(), nullptr);
    std::vector<std::string> labels;
    for (const SContextMenuItem& item : panel->GetAddMenu()->GetItems())
        labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"blockoverride", "animation", "attach to widget",
                                                "format override"}));
    EXPECT_NE(panel->GetCategoryList(), nullptr);
    EXPECT_LE(window->GetSize().x, 480.0f);
    EXPECT_LE(window->GetSize().y, 320.0f);
    // The window's frame must let buttons and the wheel through; otherwise it would take input
    // away from what lies beneath it.
    for (int32_t button : {VlmGui::MOUSE_LEFT, VlmGui::MOUSE_RIGHT, VlmGui::MOUSE_MIDDLE})
        EXPECT_FALSE(window->SwallowsMouseButton(button));
    EXPECT_FALSE(window->SwallowsWheel());

    // A selection fills the list with widgets of the editor's own.
    editor->SelectDescription(IdOf(Subject()), false, true, false);
    EXPECT_EQ(Labels().front(), "subject");
    // An update of no duration: the list makes its row widgets without any animation moving on.
    context->UpdateBy(0.0f);
    CVlmGuiWidget* list = panel->GetCategoryList();
    ASSERT_GE(list->GetChildren().GetSize(), 1);
    // Walks the whole window with a stack of its own. A widget not marked as the editor's would be
    // taken for part of the gui being edited.
    std::vector<CVlmGuiWidget*> stack{window};
    while (!stack.empty())
    {
        CVlmGuiWidget* widget = stack.back();
        stack.pop_back();
        EXPECT_TRUE(IsEditorWidget(widget)) << widget->GetName();
        for (CVlmGuiWidget* child : widget->GetChildren())
            stack.push_back(child);
    }
    // "add" opens the menu, given the button it was pressed on.
    CVlmDataValue pressed;
    // The function expects the pressed widget as its value; the window serves here because any
    // widget will do.
    pressed.Set(window);
    EXPECT_TRUE(Function(GetDataTypeId<CVlmGuiEditorProperties>(), "Add")->callback(panel, &pressed, {}));
    EXPECT_TRUE(panel->GetAddMenu()->IsOpen());
    panel->GetAddMenu()->Close();
    // Close is the editor's toggle of the window.
    Function(GetDataTypeId<CVlmGuiEditorDockable>(), "OnClose")->callback(panel, nullptr, {});
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(GuiEditorProperties, TheCategoriesScrollWithTheirBarInsideTheWindow)
{
    editor->Enable();
    editor->SelectDescription(IdOf(Subject()), false, true, false);
    // Several updates, because sizes that depend on their contents may need more than one pass to
    // settle.
    for (int i = 0; i < 3; ++i)
        context->Update();
    CVlmGuiWidget* window = editor->GetPanelWindow(panel);
    ASSERT_NE(window, nullptr);
    auto* area = dynamic_cast<CVlmGuiScrollArea*>(window->FindChildRecursive("categories_area"));
    ASSERT_NE(area, nullptr);
    const CVlmGuiScrollBar* bar = area->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL);
    ASSERT_NE(bar, nullptr);
    const SVlmGuiRect frame = window->GetGlobalRect();
    const SVlmGuiRect view = area->GetGlobalRect();
    // The scroll area must end inside the window, with half a pixel allowed for rounding.
    EXPECT_LE(view.y + view.height, frame.y + frame.height + 0.5f) << "the last rows would lie out of reach";
    // Guards against an area squeezed to almost nothing, which would pass the check above.
    EXPECT_GT(view.height, 40.0f);
    const CVlmGuiWidget* list = area->GetScrollWidget();
    ASSERT_NE(list, nullptr);
    // A precondition of the rest: a list shorter than its view has nothing to scroll, and the
    // wheel would not move it.
    ASSERT_GT(list->GetSize().y, view.height) << "the rows fit the short window";
    EXPECT_TRUE(bar->IsVisible());

    // A wheel turn over the categories brings later rows up.
    const float top = list->GetGlobalRect().y;
    // A point safely inside the view, 20 pixels from its left edge at half its height: for a view
    // at x 10, y 100 and 80 high that is (30, 140).
    const CVector2i at{int(view.x + 20), int(view.y + view.height / 2)};
    // The position is set on the mouse as well as in the event, so that the widget under the
    // pointer and the event agree.
    mouse.position = at;
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, at.x, at.y, -1)});
    context->Update();
    // The list moves up inside the fixed view, so its top gets a smaller y and later rows come
    // into sight.
    EXPECT_LT(list->GetGlobalRect().y, top);
    editor->Disable();
}

// ---- Data functions

TEST_F(GuiEditorProperties, DataFunctionsFailOnANullReceiverOrAWrongValue)
{
    for (int32_t typeId :
         {GetDataTypeId<CVlmGuiEditorProperties>(), GetDataTypeId<CCategory>(), GetDataTypeId<CProperty>()})
    {
        const CVlmDataFactory::SDataType& type = dataFactory.GetTypes()[typeId];
        ASSERT_FALSE(type.name.empty());
        // All registered functions of the three types are called with a null object, so one added
        // later is covered without a change here.
        for (auto* entry = type.functions.Begin(); entry != type.functions.End();
             entry = type.functions.Next(entry))
        {
            const SVlmDataFunctionRecord& function = entry->GetValue();
            if (function.name == "Self" || function.name == "AccessSelf")
                continue;
            CVlmDataValue result;
            // A mark that a failing call must leave alone; it is read back after both kinds of
            // function were tried.
            result.Set(7);
            if (function.constFunction)
            {
                EXPECT_FALSE(function.constFunction(nullptr, result, {})) << function.name;
            }
            if (function.callback)
            {
                EXPECT_FALSE(function.callback(nullptr, nullptr, {})) << function.name;
            }
            EXPECT_EQ(*result.Get<int>(), 7);
        }
    }
    Show("subject");
    const int32_t panelType = GetDataTypeId<CVlmGuiEditorProperties>();
    CVlmDataValue number;
    number.Set(3);
    // Without the pressed widget, or with a number in its place, the menu has nowhere to open and
    // the call has to fail.
    EXPECT_FALSE(Function(panelType, "Add")->callback(panel, nullptr, {}));
    EXPECT_FALSE(Function(panelType, "Add")->callback(panel, &number, {}));
    EXPECT_FALSE(Function(GetDataTypeId<CCategory>(), "AddProperty")->callback(&Category(0), &number, {}));
    EXPECT_FALSE(Function(panelType, "SetPropertyFilter")->callback(panel, &number, {}));
    CVlmDataValueArray arguments;
    arguments.Add(number);
    // The setter reads its argument from the list, where it finds an int instead of a bool. The
    // next line makes sure that the failed call changed nothing.
    EXPECT_FALSE(Function(panelType, "SetShowAll")->callback(panel, nullptr, {&arguments, 0, nullptr}));
    EXPECT_TRUE(panel->IsShowAll());

    CVlmDataValue flag;
    ASSERT_TRUE(Function(panelType, "IsShowAll")->constFunction(panel, flag, {}));
    EXPECT_TRUE(*flag.Get<bool>());
    CVlmDataValue title;
    // The title is registered for the base class of the panels, hence the other type id.
    ASSERT_TRUE(Function(GetDataTypeId<CVlmGuiEditorDockable>(), "Title")->constFunction(panel, title, {}));
    EXPECT_EQ(*title.Get<CString>(), "Properties");
    CVlmDataValue text;
    text.Set(CString("alp"));
    EXPECT_TRUE(Function(panelType, "SetPropertyFilter")->callback(panel, &text, {}));
    EXPECT_EQ(panel->GetPropertyFilter(), "alp");

    // The row as a tool row: its label and colour.
    const CProperty* row = Row(Category(0), "alpha");
    ASSERT_NE(row, nullptr);
    const auto& promotes = dataFactory.GetTypes()[GetDataTypeId<CProperty>()].promotes;
    // The promotion lets a layout written for any tool row show this one, so it is looked up by
    // the name such a layout uses.
    const auto* found = promotes.Find("ToolProperty");
    ASSERT_NE(found, promotes.End());
    const CVlmDataFactory::SPromote* promote = &found->GetValue();
    // The cast is not checked at run time, so the promotion has to return exactly this type; the
    // label and the colour below would expose a wrong object.
    auto* tool = static_cast<VlmTools::CVlmProperty*>(promote->promote(const_cast<CProperty*>(row), {}));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetLabel(), "alpha");
    EXPECT_EQ(tool->GetColor(), row->GetColor());
}

// ---- The typed edits the rows make

TEST_F(GuiEditorProperties, TypedEditsRecordOnlyChanges)
{
    static const int alpha = LookupToken("alpha");
    static const int color = LookupToken("color");
    SVlmGuiFileDesc& subject = Subject();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        const char* what;
        float before;
        float after;
        int entries;
    };
    // NaN is not equal to itself, so writing it over itself counts as a change and is recorded,
    // while 0.9 over 0.9 is not.
    for (const SCase& c :
         {SCase{"equal", 0.9f, 0.9f, 0}, SCase{"different", 0.9f, 0.2f, 1}, SCase{"NaN", nan, nan, 1}})
    {
        // Sets the starting value without recording it, so that it does not count among the
        // entries measured below.
        editor->SetProperty<float>(subject, c.before, alpha, false);
        const int start = editor->GetChanges().GetSize();
        editor->SetProperty<float>(subject, c.after, alpha, true);
        EXPECT_EQ(editor->GetChanges().GetSize() - start, c.entries) << c.what;
    }

    // The two colours differ in their last component alone, so a comparison that left it out would
    // miss the change.
    editor->SetProperty<CColor>(subject, CColor{1, 2, 3, 5}, color, true);
    const int start = editor->GetChanges().GetSize();
    editor->SetProperty<CColor>(subject, CColor{1, 2, 3, 4}, color, true);
    ASSERT_EQ(editor->GetChanges().GetSize(), start + 1);
    // The entry keeps the value from before the edit, which is what undo writes back.
    EXPECT_EQ(*editor->GetChanges()[start].oldValue.Get<CColor>(), (CColor{1, 2, 3, 5}));
    // Undo restores without an entry of its own; redo brings the new value back.
    editor->Undo();
    // Undo moves back through the list but leaves it as long as it was; otherwise there would be
    // nothing to redo.
    EXPECT_EQ(editor->GetChanges().GetSize(), start + 1);
    EXPECT_EQ(*FindGuiProperty(subject.properties, color)->value.Get<CColor>(), (CColor{1, 2, 3, 5}));
    editor->Redo();
    EXPECT_EQ(*FindGuiProperty(subject.properties, color)->value.Get<CColor>(), (CColor{1, 2, 3, 4}));
    // With the record gone, undo changes nothing.
    editor->RemoveWidgetProperty(subject, FindGuiProperty(subject.properties, color)->debugData->nodeId,
                                 false);
    // The removal above was not recorded, so the next undo is still the one of the colour. It
    // finds no record and must not create one.
    editor->Undo();
    EXPECT_EQ(FindGuiProperty(subject.properties, color), nullptr);
}

TEST_F(GuiEditorProperties, AnIntOverAFloatReplacesTheRecord)
{
    static const int alpha = LookupToken("alpha");
    SVlmGuiFileDesc& subject = Subject();
    const int start = editor->GetChanges().GetSize();
    // The record holds a float, and a value of another type cannot simply be written over it: the
    // old record is removed and a new one added.
    editor->SetProperty<int>(subject, 3, alpha, true);
    const SVlmGuiProperty* record = FindGuiProperty(subject.properties, alpha);
    ASSERT_NE(record, nullptr);
    // Asking for an int gives null if the record kept its float, so this checks the stored type
    // before the value is read.
    ASSERT_NE(record->value.Get<int>(), nullptr);
    EXPECT_EQ(*record->value.Get<int>(), 3);
    // The removal and the addition, each recorded.
    EXPECT_EQ(editor->GetChanges().GetSize() - start, 2);
}

TEST_F(GuiEditorProperties, AnAddPropertyCopySharesItsSourceAndIsNeverEqual)
{
    SAddProperty change;
    change.tokenId = LookupToken("alpha");
    change.debugData = SVlmGuiDebugData::Create(0, nullptr);
    CVlmAny<32> first;
    // Storing the change copies it, so the count is taken after this line and the next copy can be
    // measured alone.
    first.Set(change);
    const int count = change.debugData->GetRefCount();
    // One more reference and not a new object. A copy of the bare bytes would leave the count
    // unchanged and release the data once too often.
    CVlmAny<32> second = first;
    EXPECT_EQ(change.debugData->GetRefCount(), count + 1);
    // Both hold the same token and the same data and still compare as different, so an addition is
    // never taken for an edit without effect.
    EXPECT_FALSE(first == second);
}
