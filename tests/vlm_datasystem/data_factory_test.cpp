/*
 * Checks what CVlmDataFactory takes in, refuses and finds again: types, promotes, functions and
 * literal converters, together with the error lines a clash leaves. The merge and pending tests
 * build factories themselves, because constructing one is what reads the pending lists. The
 * fixture tests go through the static Register calls, which act on the installed factory, and read
 * the outcome back through Factory(). Names from the linked test registrations, such as
 * TestWidget, GetParent and TestRoot, are already taken in each new factory, and several cases
 * clash with them on purpose. Error lines are mostly compared whole and in order, so moving a
 * registration within a test changes its expectation.
 */
#include "vlm_datasystem/vlm_data_factory.h"

#include "tests/datasystem_registrations/test_widget.h"
#include "tests/vlm_datasystem/data_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// These empty types serve for their ids alone; a type of its own per purpose keeps one test's
// names off another's record.
struct SLateType
{
};
struct SFarType
{
};
// Must stay without a registration: the promote cases below expect the message for a record that
// exists but has no name.
struct SNeverRegistered
{
};

// The tests tell these functions apart by address. Their different results also keep the bodies
// different, so a linker that folds identical functions cannot give two of them one address.
bool ConstFunction(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(1);
    return true;
}

bool OtherConstFunction(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(2);
    return true;
}

bool WritableFunction(void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(3);
    return true;
}

bool Callback(void*, void*, const SVlmDataCallArguments&)
{
    return true;
}

// A null argument leaves that slot free, which is how the tests below offer one variant at a time
// and let global records fill up slot by slot. The result type id keeps its default.
CVlmDataFactory::SFunction Function(const char* name, VlmDataConstFunction constFunction,
                                    VlmDataFunction function, VlmDataCallback callback)
{
    CVlmDataFactory::SFunction record;
    record.name = name;
    record.constFunction = constFunction;
    record.function = function;
    record.callback = callback;
    return record;
}

// Fills the const variant and leaves the other at its default, so a clash on a global promote is
// reported as a "const promote". The return type id is the part the registration checks look at.
CVlmDataFactory::SPromote Promote(const char* name, int32_t returnTypeId)
{
    CVlmDataFactory::SPromote record;
    record.name = name;
    record.returnTypeId = returnTypeId;
    record.constPromote = [](const void* object, const SVlmDataCallArguments&) { return object; };
    return record;
}

// Matches a whole line, not a part of one, so any change in a message's wording shows up here.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

// The library of test registrations is linked whole and never referenced: its static initialisers
// registered into the pending lists, and each new factory merges them.
TEST(DataFactoryMergeTest, StaticRegistrationsOfAnotherLibraryAreMergedWithTheirMessages)
{
    // Has to exist before the factory, since the merge and its messages happen inside the
    // constructor.
    CLogCapture log;
    CVlmDataFactory factory;
    const std::vector<std::string> lines = ErrorLines(log);
    const int32_t widget = GetDataTypeId<STestWidget>();
    const int32_t alias = GetDataTypeId<STestWidgetAlias>();

    EXPECT_EQ(factory.FindTypeByName("TestWidget"), widget) << "the lower id answers for a name given twice";
    // The name clash is logged, yet the second record takes the name all the same; a clashing
    // per-type function is refused instead.
    EXPECT_EQ(factory.GetTypes()[alias].name, "TestWidget");
    EXPECT_TRUE(Contains(lines, "Type 'TestWidget'(" + std::to_string(alias) + ") already registered"));

    // Promotes registered before their type's registration are accepted.
    EXPECT_NE(factory.FindPromote(widget, "GetParent"), nullptr);
    EXPECT_NE(factory.FindPromote(widget, "AccessParent"), nullptr);

    // The first GetName stays; the second is refused.
    EXPECT_TRUE(
        Contains(lines, "Function 'GetName' already registered for type '" + std::to_string(widget) + "'"));
    const CVlmDataFactory::SFunction* getName = factory.FindFunction(widget, "GetName");
    ASSERT_NE(getName, nullptr);
    // Both GetName registrations share the name, so calling the kept record is what shows which of
    // them survived.
    STestWidget object{nullptr, "panel"};
    CVlmDataValue name;
    ASSERT_TRUE(getName->constFunction(&object, name, SVlmDataCallArguments()));
    EXPECT_EQ(*name.Get<CString>(), "panel");

    // The global function ends as one record with the const function and the callback; the third
    // registration's const function clashes.
    const CVlmDataFactory::SFunction* global = factory.FindGlobalFunction("TestGlobal");
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global->constFunction, nullptr);
    EXPECT_NE(global->callback, nullptr);
    EXPECT_EQ(global->function, nullptr);
    EXPECT_TRUE(Contains(lines, "const function 'TestGlobal' already registered"));
    CVlmDataValue globalValue;
    // A global function has no receiver, hence the null object. The answer "const" identifies the
    // first registration's function, so the clash replaced nothing.
    global->constFunction(nullptr, globalValue, SVlmDataCallArguments());
    EXPECT_EQ(*globalValue.Get<CString>(), "const");

    // Both variants end up in one record, and GlobalPromotesNeedAKnownReturnType relies on that to
    // provoke its clash.
    const CVlmDataFactory::SPromote* root = factory.FindGlobalPromote("TestRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->constPromote, nullptr);
    EXPECT_NE(root->promote, nullptr);

    // Converters go the other way from functions: the later registration wins, and "x" comes back
    // as "second:x".
    EXPECT_TRUE(Contains(lines, "Literal Convert 'testconv' already registered, will overwrite"));
    CVlmDataValue converted;
    factory.FindLiteralConverter("testconv")->convert("x", converted);
    EXPECT_EQ(*converted.Get<CString>(), "second:x");

    // The messages come in the order of the merge: types, global promotes, promotes, global
    // functions, functions, converters.
    const auto position = [&](const std::string& line)
    { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    // An absent line gets the position lines.size(), so a missing right-hand line would still pass
    // as "later". The Contains checks above rule that out.
    EXPECT_LT(position("Type 'TestWidget'(" + std::to_string(alias) + ") already registered"),
              position("const function 'TestGlobal' already registered"));
    EXPECT_LT(position("const function 'TestGlobal' already registered"),
              position("Function 'GetName' already registered for type '" + std::to_string(widget) + "'"));
    // The four are the lines for TestWidget, GetName, TestGlobal and testconv. Another clashing
    // static registration raises the count.
    EXPECT_EQ(lines.size(), 4u) << "the basic vocabulary merges without a message";
}

// Merging reads the pending lists without emptying them, so a later factory gets the same
// registrations and repeats the same messages: four lines from the first make eight after the
// second.
TEST(DataFactoryMergeTest, ASecondFactoryMergesThePendingListsAgain)
{
    CLogCapture log;
    {
        CVlmDataFactory first;
    }
    const size_t firstCount = ErrorLines(log).size();
    CVlmDataFactory second;
    EXPECT_EQ(ErrorLines(log).size(), 2 * firstCount);
    EXPECT_NE(second.FindTypeByName("TestWidget"), -1);
}

TEST_F(DataFactoryTest, TypeRegistrationNamesRecordsAndReportsClashes)
{
    const int32_t late = GetDataTypeId<SLateType>();
    // The offset leaves a gap of ids above SFarType's own. Registering the far id grows the
    // records up to it, and far - 1 falls in that gap.
    const int32_t far = GetDataTypeId<SFarType>() + 40;
    CLogCapture log;

    EXPECT_TRUE(CVlmDataFactory::RegisterType(late, "LateType"));
    EXPECT_EQ(Factory().FindTypeByName("LateType"), late)
        << "a registration with a factory installed goes straight in";

    EXPECT_TRUE(CVlmDataFactory::RegisterType(far, "FarType"));
    EXPECT_EQ(Factory().GetTypes().GetSize(), far + 1);
    EXPECT_TRUE(Factory().GetTypes()[far - 1].name.empty()) << "records in between have no name";

    // Returns true although it logs: the new name replaces the old one, and the old one stops
    // resolving.
    EXPECT_TRUE(CVlmDataFactory::RegisterType(late, "Renamed"));
    EXPECT_EQ(Factory().GetTypes()[late].name, "Renamed");
    EXPECT_EQ(Factory().FindTypeByName("LateType"), -1);

    EXPECT_FALSE(CVlmDataFactory::RegisterType(-3, "Negative")) << "a negative id has no record to name";
    // Comparing the whole list also proves that the first registrations of LateType and FarType
    // were silent.
    EXPECT_EQ(ErrorLines(log), (std::vector<std::string>{
                                   "Type 'Renamed' is already registered with a different name: LateType'",
                                   "Type (-3) not registered"}));
}

TEST_F(DataFactoryTest, PromoteAndFunctionRegistrationsAreCheckedAgainstTheTypes)
{
    const int32_t widget = GetDataTypeId<STestWidget>();
    const int32_t unnamed = GetDataTypeId<SNeverRegistered>();
    struct Case
    {
        int32_t receiver;
        CVlmDataFactory::SPromote promote;
        bool ok;
        std::vector<std::string> lines;
    };
    struct SAboveUnnamed
    {
    };
    ASSERT_TRUE(CVlmDataFactory::RegisterType(GetDataTypeId<SAboveUnnamed>(), "AboveUnnamed"));
    // Read after the registration above, which may have grown the records. With 50 records the
    // valid ids are 0 to 49 and this gives 55.
    const int32_t outside = Factory().GetTypes().GetSize() + 5;
    const std::string w = std::to_string(widget);
    const std::string o = std::to_string(outside);
    const std::string u = std::to_string(unnamed);
    // The type registered above the unnamed one gave it an empty record.
    ASSERT_LT(unnamed, Factory().GetTypes().GetSize());
    // The dividing line is whether a record exists. An id without one, as receiver or as return
    // type, refuses the promote; a record that merely lacks a name lets it in with a message. Each
    // accepted row has its own name, so no row clashes with an earlier one.
    const Case cases[] = {
        {outside, Promote("P1", widget), false, {"Type (" + o + ") not registered"}},
        {-1, Promote("P2", widget), false, {"Type (-1) not registered"}},
        {widget,
         Promote("GetParent", widget),
         false,
         {"Promote 'GetParent' already registered for type '" + w + "'"}},
        {widget,
         Promote("P3", outside),
         false,
         {"Promote 'P3' for type '" + w + "' returns unknown type '" + o + "'"}},
        {widget,
         Promote("P4", unnamed),
         true,
         {"Promote 'P4' does not have a valid return type '" + u + "'"}},
        {unnamed, Promote("P5", widget), true, {"Promote 'P5' does not have a valid type '" + u + "'"}},
        {widget, Promote("P6", widget), true, {}},
    };
    for (const Case& c : cases)
    {
        // A capture per row keeps the messages of one case out of the next.
        CLogCapture log;
        EXPECT_EQ(CVlmDataFactory::RegisterPromote(c.receiver, c.promote), c.ok) << c.promote.name;
        EXPECT_EQ(ErrorLines(log), c.lines) << c.promote.name;
        // A refused name may still be found: GetParent is there from the linked registrations.
        if (c.ok)
        {
            EXPECT_NE(Factory().FindPromote(c.receiver, c.promote.name.c_str()), nullptr) << c.promote.name;
        }
    }

    CLogCapture log;
    EXPECT_TRUE(
        CVlmDataFactory::RegisterFunction(widget, Function("Extra", &ConstFunction, nullptr, nullptr)));
    EXPECT_FALSE(
        CVlmDataFactory::RegisterFunction(widget, Function("Extra", nullptr, &WritableFunction, nullptr)))
        << "per-type functions are never merged";
    EXPECT_FALSE(
        CVlmDataFactory::RegisterFunction(outside, Function("Extra", &ConstFunction, nullptr, nullptr)));
    EXPECT_EQ(ErrorLines(log),
              (std::vector<std::string>{"Function 'Extra' already registered for type '" + w + "'",
                                        "Type (" + o + ") not registered"}));
    // The refused registration offered a function for a free slot; null here shows that no part of
    // it was kept.
    EXPECT_EQ(Factory().FindFunction(widget, "Extra")->function, nullptr);
}

TEST_F(DataFactoryTest, GlobalFunctionsMergeSlotBySlotUntilTheFirstClash)
{
    CLogCapture log;
    EXPECT_TRUE(
        CVlmDataFactory::RegisterGlobalFunction(Function("Merged", &ConstFunction, nullptr, nullptr)));
    EXPECT_TRUE(CVlmDataFactory::RegisterGlobalFunction(Function("Merged", nullptr, nullptr, &Callback)));
    // The non-const function fills its slot before the callback clashes, and stays.
    EXPECT_FALSE(
        CVlmDataFactory::RegisterGlobalFunction(Function("Merged", nullptr, &WritableFunction, &Callback)));
    // Offers a different const function, so the address check below can tell whether the clash
    // replaced the first one.
    EXPECT_FALSE(
        CVlmDataFactory::RegisterGlobalFunction(Function("Merged", &OtherConstFunction, nullptr, nullptr)));
    EXPECT_EQ(ErrorLines(log),
              (std::vector<std::string>{"non-const callback function 'Merged' already registered",
                                        "const function 'Merged' already registered"}));
    const CVlmDataFactory::SFunction* merged = Factory().FindGlobalFunction("Merged");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->constFunction, &ConstFunction);
    EXPECT_EQ(merged->function, &WritableFunction);
    EXPECT_EQ(merged->callback, &Callback);
}

TEST_F(DataFactoryTest, GlobalPromotesNeedAKnownReturnType)
{
    const int32_t outside = Factory().GetTypes().GetSize() + 1;
    CLogCapture log;
    EXPECT_FALSE(CVlmDataFactory::RegisterGlobalPromote(Promote("Lost", outside)));
    EXPECT_EQ(Factory().FindGlobalPromote("Lost"), nullptr);
    // The return type is known here, which leaves the taken name as the one reason for the
    // refusal.
    EXPECT_FALSE(CVlmDataFactory::RegisterGlobalPromote(Promote("TestRoot", GetDataTypeId<STestWidget>())))
        << "both variants of TestRoot are taken";
    EXPECT_EQ(ErrorLines(log), (std::vector<std::string>{"Global promote 'Lost' returns unknown type '" +
                                                             std::to_string(outside) + "'",
                                                         "const promote 'TestRoot' already registered"}));
}

TEST_F(DataFactoryTest, LookupsOutsideTheRecordsFindNothing)
{
    const int32_t widget = GetDataTypeId<STestWidget>();
    const int32_t size = Factory().GetTypes().GetSize();
    // One id below the range, the first one past the last record, and one far beyond it.
    for (int32_t id : {-1, size, size + 100})
    {
        EXPECT_EQ(Factory().FindPromote(id, "GetParent"), nullptr) << id;
        EXPECT_EQ(Factory().FindFunction(id, "Self"), nullptr) << id;
    }
    EXPECT_EQ(Factory().FindFunction(widget, "self"), nullptr) << "names are case-sensitive";
    // A missing type is -1 where the other look-ups give nullptr. The loop above shows that this
    // -1 may be passed straight on to the look-ups by id.
    EXPECT_EQ(Factory().FindTypeByName("testwidget"), -1);
    EXPECT_EQ(Factory().FindGlobalFunction("NoSuchFunction"), nullptr);
    EXPECT_EQ(Factory().FindLiteralConverter("nosuch"), nullptr);
}

// Constructing a factory does not install it, so the registration goes to the pending lists, which
// the first factory has already read. The entry stays there for later factories in the process, so
// its name must not be used by another test.
TEST(DataFactoryPendingTest, RegistrationsWithoutAnInstalledFactoryWaitForTheNextOne)
{
    CVlmDataFactory uninstalled;
    EXPECT_TRUE(CVlmDataFactory::RegisterGlobalFunction(
        Function("WaitsForTheNextFactory", &ConstFunction, nullptr, nullptr)));
    EXPECT_EQ(uninstalled.FindGlobalFunction("WaitsForTheNextFactory"), nullptr);
    CVlmDataFactory next;
    EXPECT_NE(next.FindGlobalFunction("WaitsForTheNextFactory"), nullptr);
}

TEST(DataFactoryPendingTest, DataFunctionsOfLowerLayersReachTheInstalledFactory)
{
    struct SCoreType
    {
    };
    CVlmDataFactory factory;
    SetDataFactory(&factory);
    EXPECT_TRUE(CVlmDataFactory::RegisterType(GetDataTypeId<SCoreType>(), "CoreType"));
    // As a library below the data system registers: through the core's registration call.
    SVlmDataFunctionRecord record;
    record.name = "IsCore";
    record.resultTypeId = GetDataTypeId<bool>();
    record.constFunction = &ConstFunction;
    EXPECT_TRUE(RegisterDataFunction(GetDataTypeId<SCoreType>(), record));
    const CVlmDataFactory::SFunction* function = factory.FindFunction(GetDataTypeId<SCoreType>(), "IsCore");
    // Uninstalled before the first ASSERT: a failing ASSERT leaves the test at once, and the
    // global pointer would then outlive the local factory. The found record belongs to that
    // factory, which is still alive for the checks below.
    SetDataFactory(nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->constFunction, &ConstFunction);
    EXPECT_EQ(function->resultTypeId, GetDataTypeId<bool>());
    EXPECT_EQ(GetDataFactory(), nullptr);
}
