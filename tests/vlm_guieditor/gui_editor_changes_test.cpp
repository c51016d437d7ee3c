/*
 * Exercises the GUI editor's change list: setting, adding, replacing and deleting properties,
 * undoing and redoing them, and the modified marks that follow. The fixture passes a small GUI
 * text to its base class and installs a fake reload manager after the base set-up, so that tests
 * can see which reloads a change asks for. Spy widgets registered for a description show whether a
 * change was instead handed to live widgets. A typical test finds a description by name, changes
 * it through the editor, then compares its records, the change list and what the spies and the
 * fake recorded. The last test attaches a spy in place of the editor's panels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/tools_gui/vlm_gui_property_edit.h"
#include "vlm_gui/vlm_gui_datatypes.h"

namespace
{
using Percent2 = CVlmGuiPercentValue<2, float>;

// A top-level widget with plain children, one inside a template and one inside a block, and types
// to tell layouts by.
constexpr const char* kFixture =
    "types fixture_types {\n"
    "  type fixture_panel = widget { size = { 10 10 } }\n"
    "  type my_box = vbox { }\n"
    "  type my_deep_box = my_box { }\n"
    "  type loop_a = loop_b { }\n"
    "  type loop_b = loop_a { }\n"
    "}\n"
    "widget = {\n"
    "  name = \"top\"\n"
    "  size = { 200 100 }\n"
    "  widget = { name = \"plain\" position = { 10 20 } size = { 30 40 } text = \"a\" }\n"
    "  widget = { name = \"other\" }\n"
    "  template look { widget = { name = \"in_template\" position = { 1 1 } } }\n"
    "  block \"area\" { widget = { name = \"in_block\" position = { 2 2 } } }\n"
    "}\n";

// Answers the argument reloads it is told to accept, and records every call.
class CFakeReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;
    // The call is stored before the comparison, so the first call already sees a size of 1. With
    // acceptFrom 0 that gives 1 > 0 and the first call is accepted; with 1 the first is refused (1
    // > 1 is false) and the second accepted.
    bool Reload(const std::vector<CString>& arguments, CString& message) override
    {
        calls.push_back(arguments);
        message = "fake";
        return acceptFrom >= 0 && static_cast<int>(calls.size()) > acceptFrom;
    }
    // Stored as a list of one and accepted whatever acceptFrom says. It still adds to the count
    // that the other overload compares with acceptFrom.
    bool Reload(const CString& target) override
    {
        calls.push_back({target});
        return true;
    }

    // The index of the first argument call accepted; -1 accepts none.
    int acceptFrom = -1;
    // Both overloads append here in call order. Clearing it between steps also restarts the count
    // used by acceptFrom.
    std::vector<std::vector<CString>> calls;
};

// A live widget of a description that records the properties it is given.
class CSpyWidget : public CVlmGuiWidget
{
public:
    CSpyWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData) : CVlmGuiWidget(context, debugData) {}
    // The token is stored before the base class sees the property, so a property the base refuses
    // is recorded too. The base's answer is passed on unchanged.
    bool SetProperty(const SVlmGuiProperty& property) override
    {
        tokens.push_back(property.tokenId);
        return CVlmGuiWidget::SetProperty(property);
    }

    // In order of arrival, with an entry for each call, so setting the same property twice gives
    // two entries.
    std::vector<int> tokens;
};

class GuiEditorChanges : public CGuiEditorFixtureTest
{
protected:
    GuiEditorChanges() : CGuiEditorFixtureTest(kFixture) {}

    void SetUp() override
    {
        // The base comes first, so reloads made during its set-up do not reach the fake and calls
        // starts empty for the test.
        CGuiEditorFixtureTest::SetUp();
        manager = new CFakeReloadManager;
        InstallReloadManager(manager);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the fake is taken out before the base tears down, so nothing done
        // there is sent to it.
        InstallReloadManager(nullptr);
        CGuiEditorFixtureTest::TearDown();
    }

    // Counts the description's own records and does not look into nested descriptions. Each
    // comparison adds 0 or 1.
    static int Count(const SVlmGuiFileDesc& description, int tokenId)
    {
        int count = 0;
        for (const SVlmGuiProperty& property : description.properties)
            count += property.tokenId == tokenId;
        return count;
    }
    // Both percent flags are false. They take part in equality, so the same numbers with another
    // flag make a different value.
    static Percent2 Pixels(float x, float y) { return Percent2{{x, y}, {false, false}}; }
    // Null means either that there is no position record or that its value has another type, such
    // as a data binding.
    static const Percent2* PositionOf(const SVlmGuiFileDesc& description)
    {
        const SVlmGuiProperty* property = FindGuiProperty(description.properties, LookupToken("position"));
        return property ? property->value.Get<Percent2>() : nullptr;
    }
    // A spy registered as a live widget of the description.
    CSpyWidget* Spy(const SVlmGuiFileDesc& description)
    {
        // The widget is registered under the description's node id, which is how a change to the
        // description finds it. Several spies may be registered for one description.
        CSpyWidget* widget = new CSpyWidget(context, description.debugData.Get());
        widget->SetParent(context->GetDefaultLayer());
        RegisterWidgetOfDescription(widget, IdOf(description));
        return widget;
    }

    CFakeReloadManager* manager = nullptr;
};

// These are looked up during static initialisation, before a fixture exists, so LookupToken must
// already work then.
const int kPosition = LookupToken("position");
const int kSize = LookupToken("size");
const int kText = LookupToken("text");
} // namespace

TEST_F(GuiEditorChanges, ThePushAfterUndoesDropsTheUndoneChanges)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    // The fixture's x is 10, so the three changes run 10 to 11, 11 to 12 and 12 to 13. The two
    // undos below leave the first one applied, with x at 11.
    for (float x : {11.0f, 12.0f, 13.0f})
        editor->SetProperty<Percent2>(plain, Pixels(x, 20.0f), kPosition, true);
    ASSERT_EQ(editor->GetChanges().GetSize(), 3);
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(*PositionOf(plain), Pixels(11.0f, 20.0f));
    // The change index is 0 here, so the entries for 12 and 13 are dropped before this one is
    // appended. That leaves 11 and 14 in the list and the index at 1.
    editor->SetProperty<Percent2>(plain, Pixels(14.0f, 20.0f), kPosition, true);

    ASSERT_EQ(editor->GetChanges().GetSize(), 2);
    EXPECT_EQ(editor->GetChangeIndex(), 1);
    EXPECT_EQ(*editor->GetChanges()[0].newValue.Get<Percent2>(), Pixels(11.0f, 20.0f));
    EXPECT_EQ(*editor->GetChanges()[1].newValue.Get<Percent2>(), Pixels(14.0f, 20.0f));
    EXPECT_FALSE(editor->IsRedoable());
    EXPECT_TRUE(editor->IsUndoable());

    editor->Redo(); // at the end: nothing
    EXPECT_EQ(*PositionOf(plain), Pixels(14.0f, 20.0f));
    editor->Undo();
    editor->Undo();
    editor->Undo(); // at -1: nothing
    EXPECT_EQ(editor->GetChangeIndex(), -1);
    EXPECT_FALSE(editor->IsUndoable());
    // The value written in the fixture, so the oldest change gave back what it had replaced.
    EXPECT_EQ(*PositionOf(plain), Pixels(10.0f, 20.0f));
}

TEST_F(GuiEditorChanges, UndoingBackToTheSavedStateClearsTheMarksAndFurtherUndoSetsThem)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    SVlmGuiFileDesc& top = Top();
    editor->SetProperty<Percent2>(plain, Pixels(11.0f, 20.0f), kPosition, true);
    // The saved state is now the one after the first change, not the one with an empty list.
    // Moving away from it in either direction, on to 12 or back to 10, must set the marks.
    editor->MarkDescriptionSaved(top);
    EXPECT_FALSE(IsDescModified(plain));
    EXPECT_FALSE(HasModifiedDescendant(top));

    editor->SetProperty<Percent2>(plain, Pixels(12.0f, 20.0f), kPosition, true);
    EXPECT_TRUE(IsDescModified(plain));
    EXPECT_TRUE(HasModifiedDescendant(top));
    // The changed description carries its own mark, while its parent is marked just for having a
    // modified descendant.
    EXPECT_FALSE(IsDescModified(top));

    editor->Undo();
    EXPECT_FALSE(IsDescModified(plain));
    EXPECT_FALSE(HasModifiedDescendant(top));
    editor->Undo();
    EXPECT_TRUE(IsDescModified(plain)) << "now older than the saved file";
    EXPECT_TRUE(HasModifiedDescendant(top));
    editor->Redo();
    EXPECT_FALSE(IsDescModified(plain));
}

TEST_F(GuiEditorChanges, AnUndoneAdditionIsFoundByItsNodeIdAndRedoPutsItBackAtItsIndex)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    const int alpha = LookupToken("alpha");
    editor->AddWidgetProperty<float>(plain, alpha, 0.5f);
    // The addition goes to the end, so its index is the last one. This is the index that the redo
    // must use again.
    const int added = plain.properties.GetSize() - 1;
    const uint64_t addedId = plain.properties[added].debugData->nodeId;
    // A record put before it moves it back.
    SVlmGuiProperty front;
    front.tokenId = LookupToken("frame");
    front.value.Set(1);
    front.debugData = SVlmGuiDebugData::Create(0, nullptr);
    // Inserted directly and not through the editor, so no change is recorded and the index kept
    // for the addition is now one too low. Undo must therefore go by node id, or it would remove
    // the wrong record.
    plain.properties.InsertRange(0, &front, 1);
    ASSERT_EQ(FindGuiPropertyIndexByNode(plain.properties, addedId), added + 1);

    editor->Undo();
    EXPECT_EQ(FindGuiPropertyIndexByNode(plain.properties, addedId), -1);
    EXPECT_EQ(Count(plain, alpha), 0);
    editor->Redo();
    EXPECT_EQ(FindGuiPropertyIndexByNode(plain.properties, addedId), added) << "put back at its index";

    // An index past the end, as after other records went, appends.
    RemovePropertiesOfNode(plain.properties, front.debugData->nodeId);
    // With the four records the fixture writes, the addition was made at index 4. After these
    // removals and the undo below two records are left, so index 4 lies past the end and redo has
    // to append.
    plain.properties.EraseRange(0, 2);
    editor->Undo();
    editor->Redo();
    EXPECT_EQ(FindGuiPropertyIndexByNode(plain.properties, addedId), plain.properties.GetSize() - 1);
}

TEST_F(GuiEditorChanges, RecordsOfEachKindAreReplacedOrRepeated)
{
    struct SCase
    {
        const char* what;
        int tokenId;
        std::function<void(SVlmGuiProperty&)> fill;
        // A replaced token keeps one record; the others gain one per setting.
        bool replaced;
    };
    // Both the token and the type of the value can make a record repeatable. The last row holds a
    // plain float like the first, so there it is the token that decides.
    const SCase cases[] = {
        {"plain token", LookupToken("alpha"), [](SVlmGuiProperty& p) { p.value.Set(0.5f); }, true},
        {"nested description", LookupToken("widget"),
         [](SVlmGuiProperty& p) { p.value.Set(SVlmGuiFileDesc()); }, false},
        {"block", LookupToken("block"), [](SVlmGuiProperty& p) { p.value.Set(CVlmGuiFactory::SBlockDesc()); },
         false},
        {"block override", LookupToken("blockoverride"),
         [](SVlmGuiProperty& p) { p.value.Set(CVlmGuiFactory::SBlockOverrideDesc()); }, false},
        {"template reference", LookupToken("template"),
         [](SVlmGuiProperty& p) { p.value.Set(CVlmGuiFactory::STemplateID()); }, false},
        {"repeatable token", LookupToken("state"), [](SVlmGuiProperty& p) { p.value.Set(0.5f); }, false},
    };
    for (const SCase& entry : cases)
    {
        SVlmGuiFileDesc& other = *Named("other");
        // Some records of a token may be there already: "other" may have gained them earlier. A
        // replaced token ends at one whatever the number was, so its row does not use this.
        const int before = Count(other, entry.tokenId);
        // One setting would not tell the kinds apart, as it leaves a new record in either case.
        // The second shows whether the first one's record is replaced or joined by another.
        for (int i = 0; i < 2; ++i)
        {
            SVlmGuiProperty property;
            property.tokenId = entry.tokenId;
            entry.fill(property);
            property.debugData = SVlmGuiDebugData::Create(0, nullptr);
            editor->SetWidgetProperty(other, property, other.properties.GetSize(), true);
        }
        EXPECT_EQ(Count(other, entry.tokenId), entry.replaced ? 1 : before + 2) << entry.what;
    }
}

TEST_F(GuiEditorChanges, RemovingTheRecordsOfANodeRemovesEveryOneOfThem)
{
    CVlmArray<SVlmGuiProperty> properties;
    CVlmPtr<SVlmGuiDebugData> shared(SVlmGuiDebugData::Create(0, nullptr));
    // Tokens 1, 3 and 5 share one source record, 2 has one of its own and 4 has none. Removing the
    // shared id must take out three records that are not adjacent and leave 2 and 4 in their
    // order.
    for (int token : {1, 2, 3, 4, 5})
    {
        SVlmGuiProperty property;
        property.tokenId = token;
        if (token % 2)
            property.debugData = shared;
        else if (token == 2)
            property.debugData = SVlmGuiDebugData::Create(0, nullptr);
        properties.Add(property);
    }
    RemovePropertiesOfNode(properties, shared->nodeId);
    ASSERT_EQ(properties.GetSize(), 2);
    EXPECT_EQ(properties[0].tokenId, 2);
    EXPECT_EQ(properties[1].tokenId, 4) << "a record without a source record never matches";
    // The id is gone by now, so a second removal must find nothing and leave the array as it is.
    RemovePropertiesOfNode(properties, shared->nodeId);
    EXPECT_EQ(properties.GetSize(), 2);
}

TEST_F(GuiEditorChanges, SettingAValueRecordsAsManyChangesAsItMakes)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    SVlmGuiFileDesc& other = *Named("other");
    const int alpha = LookupToken("alpha");
    const int binding = LookupToken("tooltip");
    struct SCase
    {
        const char* what;
        std::function<void()> set;
        // How many entries the step adds to the change list: 0 when nothing changes, 1 for a new
        // value or a new record, 2 when a record of another type is removed and a fresh one added.
        int changes;
    };
    // The rows run in order on the same two descriptions and build on each other. The row without
    // an old value relies on the alpha of 0.5 set two rows before, and the second binding differs
    // from the first in its flag alone.
    const SCase cases[] = {
        {"equal value", [&] { editor->SetProperty<Percent2>(plain, Pixels(10, 20), kPosition, true); }, 0},
        {"equal numbers, other percent flags",
         [&] {
             editor->SetProperty<Percent2>(plain, Percent2{{10, 20}, {true, false}}, kPosition, true);
         },
         1},
        {"missing record", [&] { editor->SetProperty<float>(plain, 0.5f, alpha, true); }, 1},
        {"float over a text", [&] { editor->SetProperty<float>(plain, 2.0f, kText, true); }, 2},
        {"no old value", [&] { editor->SetPropertyWithUndo<float>(plain, nullptr, 0.7f, alpha, true); }, 0},
        {"equal text",
         [&] { editor->SetProperty<CString>(other, CString("other"), LookupToken("name"), true); }, 0},
        {"other text",
         [&] { editor->SetProperty<CString>(other, CString("renamed"), LookupToken("name"), true); }, 1},
        {"binding",
         [&] {
             editor->SetProperty(plain, CVlmGuiFactory::SDataProperty{"[A.B]", false}, binding, true);
         },
         1},
        {"binding, other callback flag",
         [&] {
             editor->SetProperty(plain, CVlmGuiFactory::SDataProperty{"[A.B]", true}, binding, true);
         },
         1},
    };
    for (const SCase& entry : cases)
    {
        // The list keeps growing across the rows, so each row is judged by the difference.
        const int before = editor->GetChanges().GetSize();
        entry.set();
        EXPECT_EQ(editor->GetChanges().GetSize() - before, entry.changes) << entry.what;
    }
    // The float replaced the text record: a fresh record at the end.
    const SVlmGuiProperty& last = plain.properties[plain.properties.GetSize() - 1];
    EXPECT_EQ(Count(plain, kText), 1);
    EXPECT_TRUE(FindGuiProperty(plain.properties, kText)->value.Get<float>());
    EXPECT_NE(last.tokenId, kText) << "later additions follow it";
    // The 0.7 given without an old value was not stored, so alpha still has the value from the
    // earlier row.
    EXPECT_EQ(*FindGuiProperty(plain.properties, alpha)->value.Get<float>(), 0.5f);
}

// Every record a new one replaces is a change of its own: undo brings it back where it stood, with
// or without a source record, and redo replaces it again.
TEST_F(GuiEditorChanges, AReplacedRecordComesBackOnUndoWithOrWithoutASourceRecord)
{
    const int alpha = LookupToken("alpha");
    const struct
    {
        const char* what;
        // Whether the old record has debug data. Without it there is no node id to find the record
        // by, yet undo must still restore it.
        bool sourceRecord;
        std::function<void(SVlmGuiFileDesc&)> replace;
    } cases[] = {
        {"typed set, sourced", true,
         [&](SVlmGuiFileDesc& other) { editor->SetProperty<float>(other, 0.5f, alpha, true); }},
        {"typed set, no source", false,
         [&](SVlmGuiFileDesc& other) { editor->SetProperty<float>(other, 0.5f, alpha, true); }},
        {"added record, no source", false,
         [&](SVlmGuiFileDesc& other)
         {
             SVlmGuiProperty added;
             added.tokenId = alpha;
             added.value.Set(0.5f);
             added.debugData = SVlmGuiDebugData::Create(0, nullptr);
             editor->SetWidgetProperty(other, added, other.properties.GetSize(), true);
         }},
    };
    for (const auto& c : cases)
    {
        SVlmGuiFileDesc& other = *Named("other");
        // The round before ends with a redo, which leaves a float alpha behind. It is taken out
        // directly, so that each round starts with exactly one record.
        RemoveGuiProperty(other, alpha);
        SVlmGuiProperty old;
        old.tokenId = alpha;
        // A text under alpha has another type than the float that follows, which forces a
        // replacement instead of a change of value.
        old.value.Set(CString("half"));
        if (c.sourceRecord)
            old.debugData = SVlmGuiDebugData::Create(0, nullptr);
        // Put at the front, while the replacement goes elsewhere, so finding the text at index 0
        // after the undos shows that its place was restored too.
        other.properties.Insert(0, old);
        // Drops the changes of the round before, so the count below starts from zero and the undos
        // cannot reach into that round.
        editor->ClearChanges();

        c.replace(other);
        EXPECT_EQ(editor->GetChanges().GetSize(), 2) << c.what << ": the removal and the addition";
        ASSERT_EQ(Count(other, alpha), 1) << c.what;
        EXPECT_NE(FindGuiProperty(other.properties, alpha)->value.Get<float>(), nullptr) << c.what;

        // One undo for each of the two changes, newest first: the added float goes, then the
        // removed text comes back.
        editor->Undo();
        editor->Undo();
        ASSERT_EQ(Count(other, alpha), 1) << c.what;
        const CString* text = other.properties[0].value.Get<CString>();
        ASSERT_NE(text, nullptr) << c.what << ": the old record at its place";
        EXPECT_EQ(*text, CString("half")) << c.what;

        editor->Redo();
        editor->Redo();
        ASSERT_EQ(Count(other, alpha), 1) << c.what;
        EXPECT_NE(FindGuiProperty(other.properties, alpha)->value.Get<float>(), nullptr) << c.what;
    }
}

TEST_F(GuiEditorChanges, ALiveChangeReachesTheWidgetsAndAnyOtherReloads)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    CSpyWidget* first = Spy(plain);
    // A second widget of the same description, since a live change has to reach each one
    // registered for it and not just the first.
    CSpyWidget* second = Spy(plain);

    editor->SetProperty<Percent2>(plain, Pixels(15, 25), kPosition, true);
    for (CSpyWidget* widget : {first, second})
    {
        EXPECT_EQ(widget->tokens, std::vector<int>{kPosition});
    }
    EXPECT_TRUE(manager->calls.empty());

    // Unlike position, a new size is not handed to the widgets. With acceptFrom at -1 the fake
    // refuses each argument reload, so the whole chain of attempts becomes visible.
    editor->SetProperty<Percent2>(plain, Pixels(31, 41), kSize, true);
    // Each element below the top-level description, then the whole file.
    const std::vector<std::vector<CString>> tried = {{"gui/fixture.gui", "plain"}, {"gui/fixture.gui"}};
    EXPECT_EQ(manager->calls, tried);
    EXPECT_EQ(first->tokens.size(), 1u) << "a rebuild, not a live change";

    manager->calls.clear();
    // Together with the cleared list this accepts the next call, so the fallback to the whole file
    // must not be tried.
    manager->acceptFrom = 0;
    editor->SetProperty<Percent2>(plain, Pixels(32, 41), kSize, true);
    EXPECT_EQ(manager->calls, (std::vector<std::vector<CString>>{{"gui/fixture.gui", "plain"}}))
        << "stops at the first one accepted";
}

TEST_F(GuiEditorChanges, SharedDescriptionsAndBindingsAlwaysTakeTheRebuild)
{
    // Position is the property that reached the spies directly for a plain widget, so here it is
    // the place inside a template or a block that must lead to a reload.
    for (const char* name : {"in_template", "in_block"})
    {
        manager->calls.clear();
        SVlmGuiFileDesc& shared = *Named(name);
        CSpyWidget* spy = Spy(shared);
        editor->SetProperty<Percent2>(shared, Pixels(5, 5), kPosition, true);
        EXPECT_TRUE(spy->tokens.empty()) << name;
        // Needed for the loop below, which would pass without checking anything if there were no
        // calls.
        EXPECT_FALSE(manager->calls.empty()) << name;
        // As under a type: every file is resolved again and reloaded whole, since other files may
        // use what changed.
        for (const std::vector<CString>& call : manager->calls)
            EXPECT_EQ(call.size(), 1u) << name;
    }

    manager->calls.clear();
    // FindType gives a const description, while the editor changes the one it is handed, hence the
    // cast.
    SVlmGuiFileDesc& type = const_cast<SVlmGuiFileDesc&>(*Factory().FindType("fixture_panel"));
    editor->SetProperty<Percent2>(type, Pixels(5, 5), kPosition, true);
    for (const std::vector<CString>& call : manager->calls)
        EXPECT_EQ(call.size(), 1u) << "only the rebuild's own whole-file reloads";

    manager->calls.clear();
    SVlmGuiFileDesc& plain = *Named("plain");
    CSpyWidget* spy = Spy(plain);
    // The description is a plain one and position can be set live, so the binding as its value is
    // what forces the rebuild here.
    editor->SetProperty(plain, CVlmGuiFactory::SDataProperty{"GuiEditor.GetSelectedAnchor", false}, kPosition,
                        true);
    EXPECT_TRUE(spy->tokens.empty());
    EXPECT_FALSE(manager->calls.empty());
}

TEST_F(GuiEditorChanges, UndoingAChangeOfARemovedPropertyDoesNothing)
{
    SVlmGuiFileDesc& plain = *Named("plain");
    editor->SetProperty<Percent2>(plain, Pixels(15, 25), kPosition, true);
    // Removed without telling the editor, so the change list still holds a change whose record no
    // longer exists.
    RemoveGuiProperty(plain, kPosition);
    const int count = plain.properties.GetSize();
    editor->Undo();
    EXPECT_EQ(plain.properties.GetSize(), count);
    EXPECT_EQ(PositionOf(plain), nullptr);
    // The index moves back even though there was nothing to restore, so a change that lost its
    // record does not block the ones before it.
    EXPECT_EQ(editor->GetChangeIndex(), -1);
}

TEST_F(GuiEditorChanges, DeletingRemovesANestedDescriptionButNeverATopLevelOne)
{
    // A top-level description is selected first, so the deletion has a target and must refuse it:
    // no record goes and no change is recorded.
    editor->SelectDescription(IdOf(Top()), false, true, false);
    const int count = Top().properties.GetSize();
    editor->DeleteSelectedDescription();
    EXPECT_EQ(Top().properties.GetSize(), count);
    EXPECT_TRUE(editor->GetChanges().IsEmpty());

    // The id is read before the deletion because the description goes away with its record. After
    // the undo the description is looked up anew, and the equal id shows that the same one came
    // back and not a fresh copy.
    const uint64_t other = IdOf(*Named("other"));
    editor->DeleteDescription(other);
    EXPECT_EQ(Named("other"), nullptr);
    editor->Undo();
    ASSERT_NE(Named("other"), nullptr);
    EXPECT_EQ(IdOf(*Named("other")), other);
}

TEST_F(GuiEditorChanges, LayoutsFollowBaseNamesAndACycleIsNone)
{
    // my_deep_box reaches vbox in two steps, through my_box. loop_a and loop_b name each other as
    // base, so the search must notice the cycle and answer false instead of running on.
    const struct
    {
        const char* name;
        bool layout;
    } cases[] = {{"vbox", true},        {"hbox", true},    {"flowcontainer", true},  {"my_box", true},
                 {"my_deep_box", true}, {"widget", false}, {"fixture_panel", false}, {"loop_a", false}};
    for (const auto& entry : cases)
    {
        // Just the name is filled in, as it alone leads to the type and its bases.
        SVlmGuiFileDesc description;
        description.name = entry.name;
        EXPECT_EQ(editor->IsLayoutDescription(description), entry.layout) << entry.name;
    }
}

namespace
{
// Records what the editor tells its panels.
struct SPanelSpy : IGuiEditorPropertiesPanel, IGuiEditorOutliner
{
    // Stores the bare pointer, which is later compared by address and gives no ownership.
    void ShowDescription(const SVlmGuiFileDesc* description) override { shown.push_back(description); }
    // Keeps the node id and drops both flags, so the tests say nothing about how a refresh was
    // asked for.
    void Refresh(uint64_t nodeId, bool, bool) override { refreshed.push_back(nodeId); }
    void UpdateItem(uint64_t nodeId) override { updated.push_back(nodeId); }
    void SelectDescription(uint64_t nodeId) override { selected.push_back(nodeId); }

    std::vector<const SVlmGuiFileDesc*> shown;
    std::vector<uint64_t> refreshed;
    std::vector<uint64_t> updated;
    std::vector<uint64_t> selected;
};
} // namespace

TEST_F(GuiEditorChanges, ThePanelsHearOfSelectionsMarksAndTreeChanges)
{
    SPanelSpy spy;
    // One object plays both panels. It is attached before the first selection, so its lists hold
    // everything the steps below cause.
    editor->SetPanels(&spy, &spy);
    SVlmGuiFileDesc& other = *Named("other");
    editor->SelectDescription(IdOf(other), true, true, false);
    EXPECT_EQ(spy.shown, std::vector<const SVlmGuiFileDesc*>{&other});
    EXPECT_EQ(spy.selected, std::vector<uint64_t>{IdOf(other)});

    SVlmGuiProperty nested;
    nested.tokenId = LookupToken("widget");
    nested.value.Set(SVlmGuiFileDesc());
    nested.debugData = SVlmGuiDebugData::Create(0, nullptr);
    editor->SetWidgetProperty(other, nested, other.properties.GetSize(), true);
    EXPECT_EQ(spy.refreshed, std::vector<uint64_t>{IdOf(other)}) << "a nested description changes the tree";
    // The changed description comes first, then its parent, and the order is part of the
    // comparison.
    const std::vector<uint64_t> rows = {IdOf(other), IdOf(Top())};
    EXPECT_EQ(spy.updated, rows) << "the rows of the modified description's path";
    // Shown once for the selection and at least once more after the change. The exact number is
    // left open; what matters is that the last one shown is still the selected description.
    EXPECT_GE(spy.shown.size(), 2u);
    EXPECT_EQ(spy.shown.back(), &other);
    // The spy is a local that ends with this function while the editor belongs to the fixture, so
    // it must be detached before the fixture is torn down.
    editor->SetPanels(nullptr, nullptr);
}
