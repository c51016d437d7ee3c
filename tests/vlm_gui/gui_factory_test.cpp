// The factory's registries: order, lookups, duplicates, and the registration callbacks a new factory
// runs.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace
{

// Records are registered with factories made on the spot, and the tests check their order,
// lookups, refused duplicates and the callbacks a new factory runs. Record builds an entry with
// nothing but its key filled in, and Ids reads the ids back in stored order. The callback list is
// global and runs whenever a factory is constructed, so the fixture empties it before each test
// and puts it back afterwards.
template <typename TRecord>
TRecord Record(int32_t id)
{
    TRecord record;
    record.key = SVlmGuiRegistryKey(id);
    return record;
}

template <typename TRecord>
std::vector<int32_t> Ids(const CVlmArray<TRecord>& records)
{
    std::vector<int32_t> ids;
    for (const TRecord& record : records)
        ids.push_back(record.key.tokenId);
    return ids;
}

// The factories of these tests start from an empty registration list, so the program's own
// vocabulary does not take the ids they register.
class GuiFactory : public CGuiTest
{
protected:
    // The member copies the list before the constructor body clears it; in the other order the
    // program's callbacks would be lost.
    GuiFactory() : m_programCallbacks(GetGuiRegistrationCallbacks()) { GetGuiRegistrationCallbacks().Clear(); }
    // Restoring in the destructor also covers tests that stop early at a failed ASSERT.
    ~GuiFactory() override { GetGuiRegistrationCallbacks() = m_programCallbacks; }

private:
    CVlmArray<TGuiRegistrationCallback> m_programCallbacks;
};

TEST_F(GuiFactory, RegistriesStaySortedAndFindOnlyRegisteredIds)
{
    CVlmGuiFactory factory(context);
    // Added out of order, so a registry that merely appended would give 30, 10, 20.
    for (int32_t id : {30, 10, 20})
    {
        EXPECT_TRUE(factory.RegisterProperty(Record<SVlmGuiPropertyRegistration>(id)));
        EXPECT_TRUE(factory.RegisterWidgetType(Record<SVlmGuiWidgetRegistration>(id)));
        EXPECT_TRUE(factory.RegisterGfxType(Record<SVlmGuiGfxTypeRegistration>(id)));
    }
    const std::vector<int32_t> sorted{10, 20, 30};
    EXPECT_EQ(Ids(factory.GetProperties()), sorted);
    EXPECT_EQ(Ids(factory.GetWidgetTypes()), sorted);
    EXPECT_EQ(Ids(factory.GetGfxTypes()), sorted);
    EXPECT_NE(factory.FindWidgetType(20), nullptr);
    // The missing ids cover each place a search can end: 15 lies between two entries, 31 past the
    // last and 9 before the first.
    EXPECT_EQ(factory.FindWidgetType(15), nullptr);
    EXPECT_EQ(factory.FindProperty(31), nullptr);
    EXPECT_EQ(factory.FindGfxType(9), nullptr);
}

TEST_F(GuiFactory, ASecondRecordOfAnIdIsLoggedAndTheFirstKept)
{
    CVlmGuiFactory factory(context);
    CLogCapture log;
    SVlmGuiPropertyRegistration first = Record<SVlmGuiPropertyRegistration>(47);
    // The flag marks the first record. The second one has the default, so finding the flag set
    // afterwards proves that the first was kept; the class id 7 does the same for widgets below.
    first.mayRepeat = true;
    ASSERT_TRUE(factory.RegisterProperty(first));
    EXPECT_FALSE(factory.RegisterProperty(Record<SVlmGuiPropertyRegistration>(47)));
    EXPECT_TRUE(factory.FindProperty(47)->mayRepeat);
    // Record passes only the number 47, so the name comes from building the key.
    EXPECT_EQ(factory.FindProperty(47)->key.name, "size");

    SVlmGuiWidgetRegistration widget = Record<SVlmGuiWidgetRegistration>(710);
    widget.widgetClassId = 7;
    ASSERT_TRUE(factory.RegisterWidgetType(widget));
    EXPECT_FALSE(factory.RegisterWidgetType(Record<SVlmGuiWidgetRegistration>(710)));
    EXPECT_EQ(factory.FindWidgetType(710)->widgetClassId, 7);

    ASSERT_TRUE(factory.RegisterGfxType(Record<SVlmGuiGfxTypeRegistration>(802)));
    EXPECT_FALSE(factory.RegisterGfxType(Record<SVlmGuiGfxTypeRegistration>(802)));

    for (const char* message : {"Property 'size'(47) already registered", "Widget '710' already registered",
                                "GfxType '802' already registered"})
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, message), 1) << message;
}

TEST_F(GuiFactory, NestedAndCallbackPropertiesGetTheirFlags)
{
    CVlmGuiFactory factory(context);
    ASSERT_TRUE(factory.RegisterNestedWidgetProperty(652, true));
    ASSERT_TRUE(factory.RegisterCallbackProperty(1491));
    const SVlmGuiPropertyRegistration* nested = factory.FindProperty(652);
    // Both kinds may repeat and allow a data statement. They differ in the other two flags, of
    // which each kind has exactly one set.
    EXPECT_TRUE(nested->nestedWidget && nested->dataStatementAllowed && nested->mayRepeat &&
                !nested->callback);
    const SVlmGuiPropertyRegistration* callback = factory.FindProperty(1491);
    EXPECT_TRUE(!callback->nestedWidget && callback->dataStatementAllowed && callback->mayRepeat &&
                callback->callback);
    EXPECT_EQ(callback->dataTypeIds[0], -1);
    EXPECT_EQ(callback->dataTypeIds[1], -1);
}

TEST_F(GuiFactory, EveryNewFactoryRunsTheProgramsRegistrationCallbacksInOrder)
{
    std::vector<int> calls;
    CVlmArray<TGuiRegistrationCallback> saved = GetGuiRegistrationCallbacks();
    // Added first but with the lower number, so it runs second: the callback with 0 writes 1, then
    // this one writes 2.
    AddGuiRegistrationCallback(-1,
                               [&](CVlmGuiFactory& factory)
                               {
                                   calls.push_back(2);
                                   factory.RegisterWidgetType(Record<SVlmGuiWidgetRegistration>(1000));
                               });
    AddGuiRegistrationCallback(0, [&](CVlmGuiFactory&) { calls.push_back(1); });
    {
        // Constructing the factory is what runs the list, so the widget type is there without any
        // further call.
        CVlmGuiFactory factory(context);
        EXPECT_NE(factory.FindWidgetType(1000), nullptr);
    }
    // The list must be restored before the test ends, since the two callbacks refer to the local
    // calls vector.
    GetGuiRegistrationCallbacks() = saved;
    // The callbacks already in the list run before the test's two.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<int>(calls.end() - 2, calls.end()), (std::vector<int>{1, 2}));
}

TEST_F(GuiFactory, CreateGfxTypeHandsTheRegisteredLookToTheWidget)
{
    CVlmGuiFactory factory(context);
    SVlmGuiGfxTypeRegistration look = Record<SVlmGuiGfxTypeRegistration>(826);
    look.create = [](CVlmGuiWidget* widget) { return new CRecordingGfxType(widget); };
    ASSERT_TRUE(factory.RegisterGfxType(look));
    CRecordingWidget* widget = Make("w");

    // An id that was never registered leaves the widget without a look.
    factory.CreateGfxType(widget, 999);
    EXPECT_EQ(widget->GetGfxType(), nullptr);
    factory.CreateGfxType(widget, 826);
    ASSERT_NE(widget->GetGfxType(), nullptr);
    EXPECT_EQ(widget->GetGfxType()->GetType(), 826);
    EXPECT_EQ(widget->GetGfxType()->GetWidget(), widget);
}

TEST_F(GuiFactory, NamedTooltipTypesAreFoundByTheirExactName)
{
    CVlmGuiFactory factory(context);
    CVlmPtr<CVlmGuiTooltipCallback> below(new CVlmGuiTooltipCallback), above(new CVlmGuiTooltipCallback);
    factory.SetNamedValue("below", below.Get());
    factory.SetNamedValue("above", above.Get());
    EXPECT_EQ(factory.FindNamedValue("above"), above.Get());
    EXPECT_EQ(factory.FindNamedValue("below"), below.Get());
    // Neither a different case nor a mere prefix of the name is a match.
    EXPECT_EQ(factory.FindNamedValue("Below"), nullptr);
    EXPECT_EQ(factory.FindNamedValue("abov"), nullptr);
    // Unlike the registries, a second value under the same name replaces the first.
    factory.SetNamedValue("below", above.Get());
    EXPECT_EQ(factory.FindNamedValue("below"), above.Get());
}

TEST(GuiWidgetTypeId, EachClassKeepsTheIdItGotFirst)
{
    struct A
    {
    };
    struct B
    {
    };
    const int32_t a = GetWidgetTypeId<A>();
    EXPECT_NE(a, GetWidgetTypeId<B>());
    // Asked again after B got its id, so a counter that moved on with every call would fail here.
    EXPECT_EQ(a, GetWidgetTypeId<A>());
}

} // namespace
