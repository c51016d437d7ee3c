/*
 * Checks how widget properties bound to data statements are evaluated, compared and applied. A
 * small model type is registered with getters and one callback; the fixture builds statements on
 * it from text, binds them to recording widgets and sets a model as their data context. An update
 * pass then evaluates the widgets, and the tests read back what arrived and change the model
 * between passes to see what is applied again. Reading back empties the widget's record, so the
 * order of passes and reads matters. Other tests cover inherited contexts, changes made during a
 * pass, callbacks and debug text.
 */
#include "vlm_gui/data/vlm_gui_data_binding.h"

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/tweakable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The object statements of these tests act on.
struct SBindingModel
{
    CString label;
    bool visible = true;
    int32_t number = 0;
    // GetValue answers a float instead of an int.
    bool asFloat = false;
    // Mutable, because Press gets a const object and still has to leave a trace of its run.
    mutable int presses = 0;
    mutable CVlmDataValue lastArgument;
};

// A value type without equality: every evaluation counts as a change.
struct SNoEquality
{
    int32_t value = 0;
};

// The object must not be null and must really be an SBindingModel, as nothing is checked here; the
// functions below test for null before they call it.
const SBindingModel& Model(const void* object)
{
    return *static_cast<const SBindingModel*>(object);
}

// Like the other getters, answers false without an object and leaves the result untouched, so a
// missing context differs from a value of false.
bool IsVisible(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Model(object).visible);
    return true;
}

bool GetNumber(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Model(object).number);
    return true;
}

bool GetLabel(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Model(object).label);
    return true;
}

// The type of the result depends on the model: number 3 comes out as the int 3 or, with asFloat,
// as the float 3.0. This lets a test change the type while the number stays the same.
bool GetValue(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    if (Model(object).asFloat)
        result.Set(static_cast<float>(Model(object).number));
    else
        result.Set(Model(object).number);
    return true;
}

bool GetUnequal(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(SNoEquality{Model(object).number});
    return true;
}

// The callback word is the argument given to RunGuiCallback, passed as a pointer to a
// CVlmDataValue. Without an object it returns before counting, so presses tells how many runs
// really reached a model.
bool Press(const void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    ++Model(object).presses;
    Model(object).lastArgument = *static_cast<const CVlmDataValue*>(callbackWord);
    return true;
}

struct SBindingRegistrations
{
    SBindingRegistrations()
    {
        // Gives the type the name that the statement texts use, as in "BindingModel.GetLabel".
        RegisterDataType<SBindingModel>("BindingModel");
        RegisterTypeDataFunction<SBindingModel, bool>("IsVisible", &IsVisible, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataFunction<SBindingModel, int32_t>("GetNumber", &GetNumber, nullptr, nullptr, nullptr,
                                                         0);
        RegisterTypeDataFunction<SBindingModel, CString>("GetLabel", &GetLabel, nullptr, nullptr, nullptr, 0);
        // Registered with the any-result type, since GetValue has no single result type.
        RegisterTypeDataFunction<SBindingModel, SVlmDataAnyResult>("GetValue", &GetValue, nullptr, nullptr,
                                                                   nullptr, 0);
        RegisterTypeDataFunction<SBindingModel, SNoEquality>("GetUnequal", &GetUnequal, nullptr, nullptr,
                                                             nullptr, 0);
        // Press stands in the third function slot, not in the first as the getters do: it takes a
        // callback word and gives no result.
        RegisterTypeDataFunction<SBindingModel, void>("Press", nullptr, nullptr, &Press, nullptr, 0);
    }
};

// Constructing this object registers the type and its functions during static initialisation,
// before a test builds its first statement.
const SBindingRegistrations g_BindingRegistrations;

// Gives the number of its runs, so each run is a change.
class CCountingCallback : public CVlmGuiDataCallback
{
public:
    // Ignores the contexts and the call stack, so it gives a value even on a widget without a data
    // context: 1, then 2, and so on.
    bool Execute(const CVlmArray<SVlmDataContextAndType>&, CVlmDataValueArray&,
                 CVlmDataValue& result) override
    {
        result.Set(++runs);
        return true;
    }
    // Appends to the text instead of replacing it, since the caller collects several names in one
    // string.
    void GetDebugName(CString& text, bool heavy) override
    {
        text += heavy ? "counting, in full" : "counting";
    }

    int32_t runs = 0;
};

// Tries the types in turn, as Get answers null for a type the value does not hold. The float keeps
// three characters and gains an "f": 3 becomes "3.000000", then "3.0f", so it cannot be mistaken
// for the int "3". Types not listed give "?".
std::string ValueText(const SVlmGuiProperty& property)
{
    const CVlmDataValue& value = property.value;
    if (const bool* b = value.Get<bool>())
        return *b ? "yes" : "no";
    if (const int32_t* i = value.Get<int32_t>())
        return std::to_string(*i);
    if (const float* f = value.Get<float>())
        return std::to_string(*f).substr(0, 3) + "f";
    if (const CString* s = value.Get<CString>())
        return *s;
    if (value.Get<SNoEquality>())
        return "unequal";
    return "?";
}

using SBoundProperty = SVlmGuiWidgetDataProperties::SBoundProperty;

class DataBindingTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        // Made anew for each test and installed globally, so statements from one test do not reach
        // another.
        factory = new CVlmDataFactory;
        SetDataFactory(factory);
        a.label = "a";
        b.label = "b";
    }
    void TearDown() override
    {
        // The global is reset before the factory is deleted, so it does not point at a dead object
        // in between.
        SetDataFactory(nullptr);
        delete factory;
    }

    // Builds the statement at once, so a mistake in its text is reported here with the text, not
    // later as a missing value.
    SVlmGuiDataProperty Property(const char* token, const char* statement)
    {
        SVlmGuiDataProperty property;
        property.tokenId = LookupToken(token);
        EXPECT_TRUE(factory->BuildStatement(statement, static_cast<int>(std::strlen(statement)),
                                            property.statement, true))
            << statement;
        return property;
    }

    SVlmDataStatement Statement(const char* text)
    {
        SVlmDataStatement statement;
        EXPECT_TRUE(factory->BuildStatement(text, static_cast<int>(std::strlen(text)), statement, true))
            << text;
        return statement;
    }

    // Hands over the properties in one call, in the order given. Calling it again on the same
    // widget adds to the properties already there.
    void Bind(CVlmGuiWidget* widget, std::initializer_list<SVlmGuiDataProperty> properties)
    {
        CVlmArray<SVlmGuiDataProperty> list;
        for (const SVlmGuiDataProperty& property : properties)
            list.Add(property);
        AddWidgetDataProperties(widget, list);
    }

    // Token names in stored order, so that a comparison checks the order within the group as well
    // as its members.
    static std::vector<std::string> Tokens(const CVlmArray<SBoundProperty>& group)
    {
        std::vector<std::string> tokens;
        for (const SBoundProperty& bound : group)
            tokens.push_back(GetTokenText(bound.property.tokenId));
        return tokens;
    }

    // "token=value" of every property the widget was given since the last call.
    static std::vector<std::string> Applied(CRecordingWidget* widget)
    {
        std::vector<std::string> applied;
        for (const SVlmGuiProperty& property : widget->properties)
            applied.push_back(GetTokenText(property.tokenId) + "=" + ValueText(property));
        // Emptied so that the next call reports just what later passes applied; the checks for
        // "nothing applied" depend on it.
        widget->properties.clear();
        return applied;
    }

    // Passes the model as the changeable object and no constant one. It is explicit by default, so
    // descendants inherit it.
    static void SetModel(CVlmGuiWidget* widget, SBindingModel* model, bool isExplicit = true)
    {
        SetWidgetDataContext(widget, model, nullptr, GetDataTypeId<SBindingModel>(), isExplicit);
    }

    // The widget shows and hides itself by its `visible` property, as widgets do.
    static void FollowVisible(CRecordingWidget* widget)
    {
        widget->propertyHook = [](CRecordingWidget& self, const SVlmGuiProperty& property)
        {
            // Get is dereferenced without a check, so a widget with this hook needs its visible
            // property bound to a statement that gives a bool.
            if (property.tokenId == LookupToken("visible"))
                self.SetVisible(*property.value.Get<bool>());
        };
    }

    CVlmDataFactory* factory = nullptr;
    SBindingModel a;
    // The second model differs in its label, so an applied "a" or "b" tells which context a value
    // was read from.
    SBindingModel b;
};

using Strings = std::vector<std::string>;

TEST_F(DataBindingTest, PropertiesGoToTheirGroupsWithTheDataContextFirst)
{
    CRecordingWidget* both = Make("both");
    Bind(both,
         {Property("text", "BindingModel.GetLabel"), Property("visible", "BindingModel.IsVisible"),
          Property("datacontext", "BindingModel.GetNumber"), Property("tooltip", "BindingModel.GetLabel")});
    const SVlmGuiWidgetDataProperties* record = both->GetDataProperties();
    ASSERT_NE(record, nullptr);
    // The data context was bound third but stands first, because the statements after it may
    // depend on the context it sets. It shares the group of visible when the widget has one.
    EXPECT_EQ(Tokens(record->visibilityGroup), (Strings{"datacontext", "visible"}));
    EXPECT_EQ(Tokens(record->ordinaryGroup), (Strings{"text"}));
    EXPECT_EQ(Tokens(record->tooltipGroup), (Strings{"tooltip"}));
    // One slot for the type every statement refers to, made by the first.
    ASSERT_EQ(record->dataContexts.GetSize(), 1);
    // The slot was made for a statement and not by setting a context, so it is not explicit and
    // does not hide what an ancestor offers.
    EXPECT_FALSE(record->dataContexts[0].isExplicit);

    CRecordingWidget* alone = Make("alone");
    Bind(alone, {Property("text", "BindingModel.GetLabel")});
    Bind(alone,
         {Property("alpha", "BindingModel.GetNumber"), Property("datacontext", "BindingModel.GetNumber")});
    // Without a visible property the data context goes to the ordinary group, and it moves ahead
    // of text although text was bound by an earlier call.
    EXPECT_EQ(Tokens(alone->GetDataProperties()->ordinaryGroup), (Strings{"datacontext", "text", "alpha"}));
    EXPECT_TRUE(alone->GetDataProperties()->visibilityGroup.IsEmpty());

    // The pass applies the visibility group before the ordinary one; the tooltip group only on
    // request.
    SetModel(both, &a);
    UpdateDataProperties(context->GetRoot());
    // The data context gives 0 because it is bound to GetNumber here and the model's number is 0.
    EXPECT_EQ(Applied(both), (Strings{"datacontext=0", "visible=yes", "text=a"}));
    EXPECT_TRUE(UpdateTooltipDataProperties(both));
    EXPECT_EQ(Applied(both), (Strings{"tooltip=a"}));
    // Both answer false for different reasons: "alone" has a record with an empty tooltip group,
    // "unbound" has no record.
    EXPECT_FALSE(UpdateTooltipDataProperties(alone));
    EXPECT_FALSE(UpdateTooltipDataProperties(Make("unbound")));

    // One property replaced wherever it stands; an unknown one joins the tooltip group.
    AddWidgetDataProperty(both, Property("text", "BindingModel.GetNumber"));
    AddWidgetDataProperty(both, Property("tooltip_delayed", "BindingModel.GetLabel"));
    EXPECT_EQ(Tokens(record->ordinaryGroup), (Strings{"text"}));
    EXPECT_EQ(Tokens(record->tooltipGroup), (Strings{"tooltip", "tooltip_delayed"}));
    UpdateDataProperties(context->GetRoot());
    // Only text is applied, since its new statement has no earlier value to match. The others are
    // unchanged, and the tooltip group is not part of this pass.
    EXPECT_EQ(Applied(both), (Strings{"text=0"}));

    // The two tokens stand in different groups, so one call has to search beyond a single group.
    CVlmArray<int32_t> removed;
    removed.Add(LookupToken("text"));
    removed.Add(LookupToken("datacontext"));
    RemoveWidgetDataProperties(both, removed);
    EXPECT_EQ(Tokens(record->visibilityGroup), (Strings{"visible"}));
    EXPECT_TRUE(record->ordinaryGroup.IsEmpty());
    EXPECT_EQ(record->dataContexts.GetSize(), 1) << "slots stay";
}

TEST_F(DataBindingTest, AValueIsAppliedOnlyWhenItChanges)
{
    // Holds how many passes to run and how many of them should apply the value.
    struct Case
    {
        const char* statement;
        int passes;
        int applied;
    };
    const Case cases[] = {
        {"BindingModel.GetNumber", 3, 1},
        // A type without equality is applied at every pass.
        {"BindingModel.GetUnequal", 3, 3},
    };
    for (const Case& c : cases)
    {
        // A new widget for each case, so no earlier value is there to compare with and the first
        // pass applies.
        CRecordingWidget* widget = Make(c.statement);
        SetModel(widget, &a);
        Bind(widget, {Property("text", c.statement)});
        int changedPasses = 0;
        // With a single bound property, the passes that report a change should equal the values
        // applied: 1 of 3 for the number, 3 of 3 for the type without equality.
        for (int pass = 0; pass < c.passes; ++pass)
            changedPasses += UpdateDataProperties(widget) ? 1 : 0;
        EXPECT_EQ(Applied(widget).size(), static_cast<size_t>(c.applied)) << c.statement;
        // A pass that applied nothing tells the frame nothing changed.
        EXPECT_EQ(changedPasses, c.applied) << c.statement;
    }

    CRecordingWidget* widget = Make("changing");
    SetModel(widget, &a);
    Bind(widget, {Property("text", "BindingModel.GetValue")});
    UpdateDataProperties(widget);
    EXPECT_EQ(Applied(widget), (Strings{"text=0"}));
    a.number = 3;
    // Two passes after one change: the first applies 3, the second finds it unchanged, so a single
    // entry is expected below.
    UpdateDataProperties(widget);
    UpdateDataProperties(widget);
    EXPECT_EQ(Applied(widget), (Strings{"text=3"}));
    // The same number as another type is a change.
    a.asFloat = true;
    UpdateDataProperties(widget);
    UpdateDataProperties(widget);
    EXPECT_EQ(Applied(widget), (Strings{"text=3.0f"}));
}

TEST_F(DataBindingTest, AWidgetThatTurnsInvisibleSkipsItsOrdinaryPropertiesAndItsChildren)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    // The hook hides the widget while visible is being applied, thus in the middle of its own
    // evaluation, which is the moment this test is about.
    FollowVisible(parent);
    SetModel(parent, &a);
    Bind(parent, {Property("text", "BindingModel.GetNumber"), Property("visible", "BindingModel.IsVisible")});
    Bind(child, {Property("text", "BindingModel.GetLabel")});

    a.visible = false;
    UpdateDataProperties(context->GetRoot());
    // Text was bound first but is missing: the visibility group runs first, hides the widget, and
    // the rest of the pass then leaves out its ordinary group and its child.
    EXPECT_EQ(Applied(parent), (Strings{"visible=no"}));
    EXPECT_TRUE(Applied(child).empty());

    // Changed while the widget is hidden, so evaluating text by mistake would show up as an
    // applied value.
    a.number = 5;
    UpdateDataProperties(context->GetRoot());
    EXPECT_TRUE(Applied(parent).empty()) << "hidden, only what can show it again is evaluated";

    a.visible = true;
    UpdateDataProperties(context->GetRoot());
    // One pass both shows the widget and brings it up to date: once visible is applied, text is
    // evaluated with the current 5, and the child follows.
    EXPECT_EQ(Applied(parent), (Strings{"visible=yes", "text=5"}));
    EXPECT_EQ(Applied(child), (Strings{"text=a"}));
}

TEST_F(DataBindingTest, ContextsComeFromTheNearestExplicitOne)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* grandchild = Make("grandchild", child);
    SetModel(parent, &a);
    // Each of the three gets a slot for the model type from its statement, but only the parent's
    // is explicit. The lookup passes through the others up to it.
    for (CRecordingWidget* widget : {parent, child, grandchild})
        Bind(widget, {Property("text", "BindingModel.GetLabel")});
    UpdateDataProperties(context->GetRoot());
    EXPECT_EQ(Applied(parent), (Strings{"text=a"}));
    EXPECT_EQ(Applied(child), (Strings{"text=a"}));
    EXPECT_EQ(Applied(grandchild), (Strings{"text=a"}));

    // An explicit context of the child replaces the parent's for its subtree only; it is resolved
    // anew at every pass.
    SetModel(child, &b);
    UpdateDataProperties(context->GetRoot());
    // The parent still reads model a, whose label has not changed, so nothing is applied to it.
    EXPECT_TRUE(Applied(parent).empty());
    EXPECT_EQ(Applied(child), (Strings{"text=b"}));
    EXPECT_EQ(Applied(grandchild), (Strings{"text=b"}));

    // A context given without the explicit flag lands in the slot the statement made, downgrading
    // it, so the child inherits again.
    SBindingModel c;
    c.label = "c";
    // Model c is stored without the flag, so its label should not turn up: child and grandchild go
    // back to "a" from the parent.
    SetModel(child, &c, false);
    UpdateDataProperties(context->GetRoot());
    EXPECT_EQ(Applied(child), (Strings{"text=a"}));
    EXPECT_EQ(Applied(grandchild), (Strings{"text=a"}));
}

TEST_F(DataBindingTest, ATooltipWidgetInheritsFromItsDataContextParent)
{
    CRecordingWidget* owner = Make("owner");
    SetModel(owner, &a);
    // The two models separate the two routes: "b" comes through the tooltip root, "a" through the
    // owner.
    SetModel(context->GetTooltipRoot(), &b);
    CRecordingWidget* tooltip = Make("tooltip", context->GetTooltipRoot());
    Bind(tooltip, {Property("text", "BindingModel.GetLabel")});
    UpdateDataProperties(context->GetTooltipRoot());
    EXPECT_EQ(Applied(tooltip), (Strings{"text=b"}));

    // Redirects just the context lookup. The widget stays under the tooltip root, and the pass
    // still reaches it from there.
    tooltip->GetDataProperties()->dataContextParent = owner;
    UpdateDataProperties(context->GetTooltipRoot());
    EXPECT_EQ(Applied(tooltip), (Strings{"text=a"}));
}

TEST_F(DataBindingTest, SettingAContextTellsTheWidgetAloneAndStoresOnlyWhatItMay)
{
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    // Drops the events from the set-up, so that Take returns those of the next call.
    journal.Clear();
    SetModel(child, &a, false);
    EXPECT_EQ(child->GetDataProperties(), nullptr) << "no record, so nothing to store";
    // The event is sent even though nothing was stored.
    EXPECT_EQ(journal.Take({VlmGui::EVENT_DATA_CONTEXT_CHANGED}), (Strings{"child:4"}));

    const int32_t type = GetDataTypeId<SBindingModel>();
    const SVlmGuiDataContextValue* seenValue = nullptr;
    int32_t seenType = -1;
    CVlmGuiWidget* seenWidget = nullptr;
    parent->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        // The cast below is valid for this event type alone, so other events must leave first.
        if (event.GetType() != VlmGui::EVENT_DATA_CONTEXT_CHANGED)
            return;
        auto& changed = static_cast<CVlmGuiDataContextChangedEvent&>(event);
        seenWidget = changed.widget;
        seenValue = changed.value;
        seenType = *changed.typeId;
    };
    SetModel(parent, &a);
    // The child is not in the list: the event goes to the widget whose context was set and is not
    // passed down.
    EXPECT_EQ(journal.Take({VlmGui::EVENT_DATA_CONTEXT_CHANGED}), (Strings{"parent:4"}));
    EXPECT_EQ(seenWidget, parent);
    EXPECT_EQ(seenType, type);
    // The pointer was taken from an event that has ended, so it is compared with null and not read
    // through.
    ASSERT_NE(seenValue, nullptr);
    // The pointer is used again after the two calls below, since setting a context of the same
    // type writes into the slot that is already there.
    const SVlmGuiWidgetDataProperties::SDataContext* slot =
        parent->GetDataProperties()->FindDataContext(type);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->isExplicit);
    EXPECT_EQ(slot->value.value.index(), static_cast<size_t>(SVlmGuiDataContextValue::CHANGEABLE));

    // A constant object alone is stored as constant; nothing given is a null changeable pointer.
    SetWidgetDataContext(parent, nullptr, &b, type, true);
    EXPECT_EQ(slot->value.value.index(), static_cast<size_t>(SVlmGuiDataContextValue::CONSTANT));
    SetWidgetDataContext(parent, nullptr, nullptr, type, true);
    EXPECT_EQ(slot->value.value.index(), static_cast<size_t>(SVlmGuiDataContextValue::CHANGEABLE));
    // std::get throws when the variant holds another alternative, so this relies on the index
    // checked just above.
    EXPECT_EQ(std::get<void*>(slot->value.value), nullptr);
}

TEST_F(DataBindingTest, AGetterWithoutObjectSkipsThePropertyForThePass)
{
    CRecordingWidget* widget = Make("widget");
    bool available = false;
    // The first getter, for a changeable object, is left empty; the second gives a constant one.
    // It fills in the object even when it answers false, so the test shows that the answer decides
    // and not the pointer.
    SetWidgetDataContextGetter(
        widget, {},
        [&](const void*& object)
        {
            object = &a;
            return available;
        },
        GetDataTypeId<SBindingModel>());
    Bind(widget, {Property("text", "BindingModel.GetLabel")});
    UpdateDataProperties(widget);
    EXPECT_TRUE(Applied(widget).empty());
    // The getter holds this flag by reference, so it answers differently from here on without
    // being set again. The property that was skipped before is then applied as usual.
    available = true;
    UpdateDataProperties(widget);
    EXPECT_EQ(Applied(widget), (Strings{"text=a"}));

    // The same getter refuses the callback statement too.
    available = false;
    EXPECT_FALSE(RunGuiCallback(widget, CVlmDataValue(), Statement("BindingModel.Press")));
    EXPECT_EQ(a.presses, 0);
}

TEST_F(DataBindingTest, ChangesMadeInsideSetPropertyWaitForTheEndOfTheEvaluation)
{
    CRecordingWidget* widget = Make("widget");
    SetModel(widget, &a);
    Bind(widget, {Property("text", "BindingModel.GetNumber"), Property("alpha", "BindingModel.GetLabel"),
                  Property("size", "BindingModel.GetNumber")});
    // Called in the middle of the evaluation, while the list of properties is being walked; adding
    // or removing entries at once would change that list under the loop.
    widget->propertyHook = [this](CRecordingWidget& self, const SVlmGuiProperty& property)
    {
        // The hook runs for each property applied, later for alpha and name too. Without this test
        // those would bind and remove again.
        if (property.tokenId != LookupToken("text"))
            return;
        Bind(&self, {Property("name", "BindingModel.GetLabel")});
        CVlmArray<int32_t> removed;
        removed.Add(LookupToken("size"));
        RemoveWidgetDataProperties(&self, removed);
    };
    UpdateDataProperties(widget);
    // Queued for removal, size is no longer evaluated; name is added after the evaluation.
    EXPECT_EQ(Applied(widget), (Strings{"text=0", "alpha=a"}));
    // The queued changes are in place once the pass returns: size is gone and name stands at the
    // end.
    EXPECT_EQ(Tokens(widget->GetDataProperties()->ordinaryGroup), (Strings{"text", "alpha", "name"}));
    UpdateDataProperties(widget);
    // Text and alpha keep their values, so only the newly added name is applied.
    EXPECT_EQ(Applied(widget), (Strings{"name=a"}));
}

TEST_F(DataBindingTest, ThePassSurvivesASetPropertyThatDestroysOrMovesTheNextSibling)
{
    enum EChange
    {
        DESTROY,
        REPARENT,
    };
    // Covers both ways in which the sibling that comes next can leave the list of children during
    // the walk.
    for (EChange change : {DESTROY, REPARENT})
    {
        CRecordingWidget* parent = Make("parent");
        CRecordingWidget* first = Make("first", parent);
        CRecordingWidget* second = Make("second", parent);
        CRecordingWidget* third = Make("third", parent);
        // The pass from the root must not evaluate second under this widget, or the check below
        // that second received nothing would fail.
        CRecordingWidget* away = new CRecordingWidget(context, &journal, "away");
        SetModel(parent, &a);
        // Applied at every evaluation, so a widget visited twice shows it.
        for (CRecordingWidget* widget : {first, second, third})
            Bind(widget, {Property("text", "BindingModel.GetUnequal")});
        first->propertyHook = [&](CRecordingWidget&, const SVlmGuiProperty&)
        {
            // Second is the next one in line when first is evaluated, so a pass that had simply
            // remembered it would go on to a widget that has left the parent.
            if (change == DESTROY)
                CVlmGuiWidget::Destroy(second);
            else
                second->SetParent(away);
        };
        UpdateDataProperties(context->GetRoot());
        EXPECT_EQ(Applied(first), (Strings{"text=unequal"})) << change;
        // Reading second after Destroy works because deletion is deferred; its memory stays until
        // ProcessDeferredDeletions at the end of the round.
        EXPECT_TRUE(Applied(second).empty()) << change;
        EXPECT_EQ(Applied(third), (Strings{"text=unequal"})) << change;
        // The widgets are cleared away within the loop, so the second round's pass from the root
        // meets only its own.
        CVlmGuiWidget::Destroy(parent);
        CVlmGuiWidget::Destroy(away);
        context->ProcessDeferredDeletions();
    }
}

TEST_F(DataBindingTest, CallbacksRunInTheWidgetsContextsUnlessDisabled)
{
    const SVlmDataStatement press = Statement("BindingModel.Press");
    CRecordingWidget* parent = Make("parent");
    CRecordingWidget* child = Make("child", parent);
    CRecordingWidget* stranger = Make("stranger");
    CVlmDataValue argument;
    argument.Set(int32_t(7));

    // Comes before any context is set and before the child has a record; the next lines add these
    // one at a time.
    EXPECT_FALSE(RunGuiCallback(child, argument, press)) << "no record";
    SetModel(parent, &a);
    // Creates records without slots, so the calls below get past the "no record" case.
    GetOrCreateWidgetDataProperties(child);
    GetOrCreateWidgetDataProperties(stranger);
    // The child made no slot for the type: its parent's context still reaches the statement.
    EXPECT_TRUE(RunGuiCallback(child, argument, press));
    EXPECT_EQ(a.presses, 1);
    ASSERT_NE(a.lastArgument.Get<int32_t>(), nullptr);
    // The 7 given to RunGuiCallback arrives unchanged in the model's copy of the argument.
    EXPECT_EQ(*a.lastArgument.Get<int32_t>(), 7);
    EXPECT_FALSE(RunGuiCallback(stranger, argument, press)) << "no object anywhere";

    // Slots made for registered callbacks hold nothing themselves and inherit.
    struct SCallbackRecord
    {
        // The record is a type of this test, so the function has to accept any record that offers
        // these two members.
        int32_t tokenId;
        SVlmDataStatement statement;
    };
    const SCallbackRecord callbacks[] = {{LookupToken("onclick"), press}};
    AddWidgetCallbackDataContexts(child, callbacks);
    EXPECT_NE(child->GetDataProperties()->FindDataContext(GetDataTypeId<SBindingModel>()), nullptr);
    // The child now has a slot of its own, empty and not explicit; the callback still reaches the
    // parent's model, and the count goes to 2.
    EXPECT_TRUE(RunGuiCallback(child, argument, press));
    EXPECT_EQ(a.presses, 2);

    // With the last argument true the change reaches the child as well, so both refuse and the
    // count stays at 2.
    SetWidgetDataCallbacksEnabled(parent, false, true);
    EXPECT_FALSE(RunGuiCallback(child, argument, press));
    EXPECT_FALSE(RunGuiCallback(parent, argument, press));
    EXPECT_EQ(a.presses, 2);
    // The child is enabled by itself, while the parent is left disabled. Its callbacks run again,
    // so they depend on the child's own state.
    SetWidgetDataCallbacksEnabled(child, true, false);
    EXPECT_TRUE(RunGuiCallback(child, argument, press));
    EXPECT_EQ(a.presses, 3);
}

TEST_F(DataBindingTest, CreateCallbacksRunWithTheWidgetAsArgument)
{
    struct SCallbackRecord
    {
        int32_t tokenId;
        SVlmDataStatement statement;
    };
    CRecordingWidget* widget = Make("widget");
    SetModel(widget, &a);
    // Both callbacks would press the same model; a count of 1 shows that onclick was left out and
    // just the oncreate entry ran.
    const SCallbackRecord callbacks[] = {{LookupToken("onclick"), Statement("BindingModel.Press")},
                                         {GetGuiOnCreateTokenId(), Statement("BindingModel.Press")}};
    RunWidgetCreateCallbacks(widget, callbacks);
    EXPECT_EQ(a.presses, 1);
    // The argument holds a pointer to the widget, so the value has to be asked for by that pointer
    // type.
    ASSERT_NE(a.lastArgument.Get<CVlmGuiWidget*>(), nullptr);
    EXPECT_EQ(*a.lastArgument.Get<CVlmGuiWidget*>(), widget);

    // The widget's own context of its type is constant and not explicit: no child sees it.
    SetWidgetOwnDataContext(widget);
    // The widget already has a record, from the explicit model above. The missing slot is
    // therefore due to the context not being explicit, not to a missing record.
    const auto* own = widget->GetDataProperties()->FindDataContext(GetDataTypeId<CVlmGuiWidget>());
    EXPECT_EQ(own, nullptr) << "a context that is not explicit makes no slot";
}

TEST_F(DataBindingTest, DataCallbacksEvaluateInPlaceOfAStatementAndNameThemselves)
{
    CRecordingWidget* widget = Make("widget");
    // The smart pointer keeps the callback alive in the test, while the property is given the raw
    // pointer.
    CVlmPtr<CCountingCallback> callback = new CCountingCallback;
    SVlmGuiDataProperty property;
    property.tokenId = LookupToken("text");
    property.callback = callback.Get();
    // The widget has no data context, so alpha's getter finds no object and alpha does not appear
    // among the applied values.
    Bind(widget, {property, Property("alpha", "BindingModel.GetNumber")});
    UpdateDataProperties(widget);
    UpdateDataProperties(widget);
    EXPECT_EQ(Applied(widget), (Strings{"text=1", "text=2"}));

    CString text = "before\n";
    AppendDataPropertiesDebugText(widget, text);
    // The text is appended after what was there. Each property takes a line: "counting" for the
    // callback and an empty one for alpha, whose statement shows no name.
    EXPECT_EQ(text, "before\nData Properties\ncounting\n\n");
    // A global flag, so it is set back right after the call to keep the full names out of later
    // checks.
    g_GuiDebugHeavyData = true;
    text.clear();
    AppendDataPropertiesDebugText(widget, text);
    g_GuiDebugHeavyData = false;
    EXPECT_EQ(text, "Data Properties\ncounting, in full\n\n");

    CRecordingWidget* plain = Make("plain");
    text.clear();
    AppendDataPropertiesDebugText(plain, text);
    EXPECT_EQ(text, "") << "no record";
    Bind(plain, {Property("alpha", "BindingModel.GetNumber"), Property("text", "BindingModel.GetLabel")});
    AppendDataPropertiesDebugText(plain, text);
    // Two statements without a name give two empty lines after the heading.
    EXPECT_EQ(text, "Data Properties\n\n\n");

    bool probe = true;
    EXPECT_NE(FindTweakableBool("GUI.Debug.HeavyData", &probe), nullptr);
    FindTweakableBool("GUI.Debug.HeavyData", &g_GuiDebugHeavyData);
}

TEST_F(DataBindingTest, TheContextUpdateBindsBothTrees)
{
    CRecordingWidget* onRoot = Make("on root");
    CRecordingWidget* onTooltips = Make("on tooltips", context->GetTooltipRoot());
    // Each root gets its own model, so the labels show that a single Update runs both trees and
    // that each one reads from its own root.
    SetModel(context->GetRoot(), &a);
    SetModel(context->GetTooltipRoot(), &b);
    Bind(onRoot, {Property("text", "BindingModel.GetLabel")});
    Bind(onTooltips, {Property("text", "BindingModel.GetLabel")});
    context->Update();
    EXPECT_EQ(Applied(onRoot), (Strings{"text=a"}));
    EXPECT_EQ(Applied(onTooltips), (Strings{"text=b"}));
}
} // namespace
