/*
 * Builds data statements from text and runs them, checking both the flat form a build leaves
 * behind and the outcome of running it. A test gets a statement from the fixture's factory, looks
 * at its value slots, context references and constness, then evaluates it against a list of
 * contexts. The statement tells how many slots it needs, and the array has to have that size
 * before the run. Failing builds are judged by the error lines a log capture collects, so the
 * capture must be opened before the build.
 */
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_statementparser.h"

#include "tests/datasystem_registrations/test_widget.h"
#include "tests/vlm_datasystem/data_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Registered with null for the other variants, so the name can be found but has no value to give.
bool OnlyCallback(void*, void*, const SVlmDataCallArguments&)
{
    return true;
}

// The first argument handed back, so that a test can see the literal slots.
bool Echo(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    // Slot 0 is read without a check. The argument count of 1 given at registration is what guards
    // it, since a build refuses a call with another number of arguments.
    result = arguments[0];
    return true;
}

class DataStatementTest : public DataFactoryTest
{
protected:
    void SetUp() override
    {
        // The base makes and installs the factory first. The names below are added afterwards, so
        // the builds also show that a factory finds functions registered after it was made.
        DataFactoryTest::SetUp();
        // The position decides the variant: Echo goes first, as a function on a const object with
        // a result, and OnlyCallback fourth, as a callback without one. The last number is the
        // argument count.
        RegisterGlobalDataFunction<void>("OnlyCallback", nullptr, nullptr, nullptr, &OnlyCallback, 0);
        RegisterGlobalDataFunction<CString>("Echo", &Echo, nullptr, nullptr, nullptr, 1);
        // An entry with a name and nothing to call. Its lookup succeeds, so the build fails later,
        // with "Invalid function" and not "Could not find function".
        CVlmDataFactory::SFunction empty;
        empty.name = "NoVariant";
        CVlmDataFactory::RegisterGlobalFunction(empty);
        parent.name = "parent";
        child.name = "child";
        // The chain ends here: GetParent on child gives parent, while parent has no parent of its
        // own. The test of null promotes relies on that.
        child.parent = &parent;
    }

    // The widget as the one data context of its type.
    CVlmArray<SVlmDataContextAndType> Contexts(void* object, int32_t typeId = GetDataTypeId<STestWidget>())
    {
        CVlmArray<SVlmDataContextAndType> contexts;
        // A null object is added like any other, which lets a test tell an entry without an object
        // from an empty list. Read-only and writable chains are both run on this entry.
        contexts.Add({object, typeId, true});
        return contexts;
    }

    // Uses a new slot array of the exact size for each call, so no value is carried from one
    // evaluation to the next. Tests about reused or short arrays call the statement directly
    // instead.
    bool Evaluate(const SVlmDataStatement& statement, const CVlmArray<SVlmDataContextAndType>& contexts,
                  CVlmDataValue& result)
    {
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        return statement.Evaluate(contexts, values, result);
    }

    STestWidget parent;
    STestWidget child;
    // A type id, not an instance. Statements find their context by this id together with the
    // read-only flag.
    const int32_t widget = GetDataTypeId<STestWidget>();
};
} // namespace

TEST_F(DataStatementTest, AGlobalFunctionBuildsAsOneCallWithoutContext)
{
    SVlmDataStatement statement;
    ASSERT_TRUE(Build("TestGlobal", statement));
    // The outermost call is kept in root, so calls holds just the nested ones and is empty here.
    EXPECT_EQ(statement.calls.GetSize(), 0);
    EXPECT_EQ(statement.root.promoteSteps.GetSize(), 0);
    EXPECT_EQ(statement.root.contextTypeId, -1);
    EXPECT_EQ(statement.root.kind, SVlmDataStatement::FUNCTION_KIND_CONST_FUNCTION)
        << "a function merged from a const function and a callback resolves to the function";
    EXPECT_EQ(statement.contextRefs.GetSize(), 0);
    // The root has an entry here even when it uses no context. The -1 does no harm in this
    // statement, but a chain that needs a context fails on it, as the re-basing test below shows.
    ASSERT_EQ(statement.contextIndices.GetSize(), 1);
    EXPECT_EQ(statement.contextIndices[0], -1);

    CVlmDataValue result;
    EXPECT_TRUE(Evaluate(statement, {}, result));
    EXPECT_EQ(*result.Get<CString>(), "const");
    CVlmDataValueArray values;
    EXPECT_FALSE(statement.Execute({}, values, nullptr)) << "the root is a function, not a callback";
}

TEST_F(DataStatementTest, ArgumentsAreFlattenedBehindTheCallsTheyNeed)
{
    SVlmDataStatement statement;
    ASSERT_TRUE(Build("Select_CString(Not('(bool)yes'), 'a', 'b')", statement));
    // Flat list: the literal of Not, the call Not, then the literals a and b.
    ASSERT_EQ(statement.calls.GetSize(), 1);
    // A call writes its result to valueIndex and reads its arguments from firstArgument onward.
    // The result of Not lands in slot 1, right before 'a' in 2 and 'b' in 3, so the root can read
    // slots 1 to 3 as one run.
    EXPECT_EQ(statement.calls[0].valueIndex, 1);
    EXPECT_EQ(statement.calls[0].firstArgument, 0);
    ASSERT_EQ(statement.literalValues.GetSize(), 3);
    EXPECT_EQ(statement.literalValues[0].valueIndex, 0);
    EXPECT_EQ(statement.literalValues[1].valueIndex, 2);
    EXPECT_EQ(*statement.literalValues[1].value.Get<CString>(), "a");
    EXPECT_EQ(statement.literalValues[2].valueIndex, 3);
    EXPECT_EQ(statement.root.firstArgument, 1);
    // Three literals and one nested result make four slots. The root needs none, as its result
    // goes to the result parameter.
    EXPECT_EQ(statement.GetValueCount(), 4);

    CVlmDataValue result;
    ASSERT_TRUE(Evaluate(statement, {}, result));
    // Not turns yes into false, so Select_CString takes the second choice.
    EXPECT_EQ(*result.Get<CString>(), "b");

    SVlmDataStatement nested;
    ASSERT_TRUE(Build("Not(Not(Not('(bool)yes')))", nested));
    // Three negations give two entries, as the outermost is the root. The literal is in slot 0,
    // the innermost result in 1 and the middle one in 2, which the root reads: true becomes false,
    // true, then false.
    ASSERT_EQ(nested.calls.GetSize(), 2);
    EXPECT_EQ(nested.calls[0].valueIndex, 1) << "the innermost call runs first";
    EXPECT_EQ(nested.calls[0].firstArgument, 0);
    EXPECT_EQ(nested.calls[1].firstArgument, 1);
    EXPECT_EQ(nested.root.firstArgument, 2);
    ASSERT_TRUE(Evaluate(nested, {}, result));
    EXPECT_EQ(*result.Get<bool>(), false);
}

TEST_F(DataStatementTest, ChainsRunWithTheConstnessTheirStepsNeed)
{
    struct Case
    {
        const char* text;
        bool allConst;
        // The touchCount expected on parent after one run, not a yes or no.
        int touchedParent;
        // Null where the result is no string to compare; such a case is judged by touchCount.
        const char* name;
    };
    const Case cases[] = {
        {"TestWidget.GetParent.GetName", true, 0, "parent"},
        // AccessParent has only a writable variant, so the chain is writable from the context on.
        {"TestWidget.AccessParent.GetName", false, 0, "parent"},
        {"TestWidget.AccessParent.Touch", false, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SVlmDataStatement statement;
        ASSERT_TRUE(Build(c.text, statement)) << c.text;
        EXPECT_EQ(statement.root.allConst, c.allConst) << c.text;
        ASSERT_EQ(statement.contextRefs.GetSize(), 1) << c.text;
        // The constness of the whole chain passes into the context reference: a single writable
        // step makes the statement ask for a writable context.
        EXPECT_EQ(statement.contextRefs[0], (SVlmDataStatement::SContextRef{widget, c.allConst})) << c.text;

        // The cases share one parent, so the count of an earlier case must not leak into the next.
        parent.touchCount = 0;
        CVlmDataValue result;
        ASSERT_TRUE(Evaluate(statement, Contexts(&child), result)) << c.text;
        EXPECT_EQ(parent.touchCount, c.touchedParent) << c.text;
        if (c.name)
        {
            EXPECT_EQ(*result.Get<CString>(), c.name) << c.text;
        }
    }

    // A callback reached through the writable promote acts on the parent, with the caller's word.
    SVlmDataStatement hide;
    ASSERT_TRUE(Build("TestWidget.AccessParent.Hide", hide));
    // May stay empty, as this chain has neither literals nor nested calls and so needs no slots.
    CVlmDataValueArray values;
    STestHideArgument three{3};
    EXPECT_TRUE(hide.Execute(Contexts(&child), values, &three));
    // One call raises the count by the 3 in the argument, which shows that the caller's pointer
    // reached the callback. The zero on child shows that the promote was followed first.
    EXPECT_EQ(parent.hideCount, 3);
    EXPECT_EQ(child.hideCount, 0);
    CVlmDataValue result;
    EXPECT_FALSE(hide.Evaluate(Contexts(&child), values, result)) << "the root is a callback";

    // A global promote with both variants gives the read-only object to const chains.
    SVlmDataStatement rootName;
    ASSERT_TRUE(Build("TestRoot.GetName", rootName));
    ASSERT_TRUE(Evaluate(rootName, {}, result));
    EXPECT_EQ(*result.Get<CString>(), "const root");
    SVlmDataStatement rootTouch;
    // Touch needs a writable object, so the same promote now has to hand out its other variant.
    ASSERT_TRUE(Build("TestRoot.Touch", rootTouch));
    ASSERT_TRUE(Evaluate(rootTouch, {}, result));
    EXPECT_EQ(*result.Get<int>(), 1);
}

TEST_F(DataStatementTest, SelfAndAccessSelfHandBackTheContextObject)
{
    SVlmDataStatement self;
    SVlmDataStatement access;
    ASSERT_TRUE(Build("TestWidget.Self", self));
    ASSERT_TRUE(Build("TestWidget.AccessSelf", access));
    CVlmDataValue result;
    ASSERT_TRUE(Evaluate(self, Contexts(&child), result));
    // The held value is itself a pointer, so Get returns a pointer to a pointer. The assertion
    // stops the test before a null one would be dereferenced.
    ASSERT_NE(result.Get<const STestWidget*>(), nullptr);
    EXPECT_EQ(*result.Get<const STestWidget*>(), &child);
    ASSERT_TRUE(Evaluate(access, Contexts(&child), result));
    ASSERT_NE(result.Get<STestWidget*>(), nullptr);
    EXPECT_EQ(*result.Get<STestWidget*>(), &child);
    // Even without a further step, AccessSelf makes the statement ask for a writable context.
    EXPECT_EQ(access.contextRefs[0].readOnly, false);
}

TEST_F(DataStatementTest, AMissingOrForeignContextFailsBeforeAnyPromoteRuns)
{
    SVlmDataStatement statement;
    ASSERT_TRUE(Build("TestWidget.GetParent.GetName", statement));
    // Serves to get a type id that differs from the widget's; the object passed with it is still
    // the child.
    struct SOther
    {
    };
    CVlmDataValue result;
    EXPECT_FALSE(Evaluate(statement, Contexts(&child, GetDataTypeId<SOther>()), result));
    EXPECT_FALSE(Evaluate(statement, Contexts(nullptr), result));
    EXPECT_FALSE(Evaluate(statement, {}, result)) << "an index beyond the contexts is no context";
    // The three failures above, by foreign type, null object and empty list, must come before the
    // first step. A visit counted here would mean that GetParent ran on an object that had not
    // been checked.
    EXPECT_EQ(child.promoteVisits, 0);

    // A promote that yields null fails the walk.
    ASSERT_TRUE(Evaluate(statement, Contexts(&child), result));
    // GetParent does run on parent, hence the one visit below, but it yields null and GetName must
    // not be called on that.
    EXPECT_FALSE(Evaluate(statement, Contexts(&parent), result));
    EXPECT_EQ(parent.promoteVisits, 1);

    // Re-based on a list without the statement's pair, the call has no context any more.
    CVlmArray<SVlmDataStatement::SContextRef> path;
    // Same type but writable, placed first on purpose: the statement asks for the read-only pair
    // and must skip this one to end at index 1.
    path.Add({widget, false});
    path.Add({widget, true});
    SVlmDataStatement rebased = statement;
    rebased.SetContextPath(path);
    EXPECT_EQ(rebased.contextIndices[0], 1);
    // Runs parallel to the path, so index 1 picks child, whose parent gives the name. Had index 0
    // been used, the walk would have failed, as parent has no parent.
    CVlmArray<SVlmDataContextAndType> shared;
    shared.Add({&parent, widget, true});
    shared.Add({&child, widget, true});
    ASSERT_TRUE(Evaluate(rebased, shared, result));
    EXPECT_EQ(*result.Get<CString>(), "parent");
    // This leaves just the writable pair, which does not stand in for the read-only one. The index
    // becomes -1 and evaluation fails although both contexts are still there.
    path.RemoveFirst({widget, true});
    rebased.SetContextPath(path);
    EXPECT_EQ(rebased.contextIndices[0], -1);
    EXPECT_FALSE(Evaluate(rebased, shared, result));
}

TEST_F(DataStatementTest, EveryEvaluationStartsFromTheLiterals)
{
    SVlmDataStatement statement;
    ASSERT_TRUE(Build("Echo('(int32)7')", statement));
    CVlmDataValueArray values;
    values.Resize(statement.GetValueCount());
    CVlmDataValue result;
    ASSERT_TRUE(statement.Evaluate({}, values, result));
    // Overwrites the slot of the literal with a value of another type. The next run must put the
    // int32 back, so a caller can keep one array for many evaluations.
    values[0].Set(CString("scribbled"));
    ASSERT_TRUE(statement.Evaluate({}, values, result));
    ASSERT_TRUE(result.Holds<int32_t>());
    EXPECT_EQ(*result.Get<int32_t>(), 7);

    // Has no slots, while the statement needs one for its literal.
    CVlmDataValueArray tooShort;
    EXPECT_FALSE(statement.Evaluate({}, tooShort, result)) << "a short value array is refused, not overrun";
}

TEST_F(DataStatementTest, CallbacksCannotServeAsArguments)
{
    SVlmDataStatement statement;
    // The build accepts this, since the name exists. The failure comes with evaluation, where the
    // nested call has no function to fill its slot.
    ASSERT_TRUE(Build("Not(OnlyCallback)", statement));
    CVlmDataValue result;
    EXPECT_FALSE(Evaluate(statement, {}, result));
}

TEST_F(DataStatementTest, PromoteOnlyStatementsResolveTheirContext)
{
    SVlmDataStatement toParent;
    ASSERT_TRUE(Build("TestWidget.GetParent", toParent, false));
    // With the last argument of Build false, the final name is taken as a promote too, so the root
    // carries steps but no function.
    EXPECT_EQ(toParent.root.kind, SVlmDataStatement::FUNCTION_KIND_NONE);
    CVlmDataValueArray values;
    SVlmDataObjectRef object;
    int32_t typeId = 0;
    ASSERT_TRUE(toParent.ResolveContext(Contexts(&child), values, object, typeId));
    EXPECT_EQ(object.object, &parent);
    // GetParent is a const promote, so the object comes out read-only.
    EXPECT_TRUE(object.readOnly);
    EXPECT_EQ(typeId, widget);
    CVlmDataValue result;
    EXPECT_FALSE(toParent.Evaluate(Contexts(&child), values, result)) << "no function to evaluate";

    SVlmDataStatement itself;
    // A bare type name has no steps, so the context object itself comes back.
    ASSERT_TRUE(Build("TestWidget", itself, false));
    ASSERT_TRUE(itself.ResolveContext(Contexts(&child), values, object, typeId));
    EXPECT_EQ(object.object, &child);

    // The number is the length of the text: 10 for TestWidget, 1 for the dot and 9 for GetParent
    // make 20.
    EXPECT_EQ(Factory().GetStatementType("TestWidget.GetParent", 20), widget);
    EXPECT_EQ(Factory().GetStatementType("TestRoot", 8), widget);
    // A bare type name yields -1 just like the unknown name below, although ResolveContext
    // accepted it above. Callers cannot tell the two apart by this value.
    EXPECT_EQ(Factory().GetStatementType("TestWidget", 10), -1);
    EXPECT_EQ(Factory().GetStatementType("Nowhere", 7), -1);
}

TEST_F(DataStatementTest, ArgumentsAfterATypeNameAreConvertedAndDropped)
{
    SVlmDataStatement statement;
    ASSERT_TRUE(Build("TestWidget('x').GetName", statement));
    // The argument was converted but takes no slot, as nothing would read it.
    EXPECT_EQ(statement.literalValues.GetSize(), 0);
    CLogCapture log;
    SVlmDataStatement failing;
    // The conversion still takes place, so a bad type name fails the build even though its value
    // would be dropped.
    EXPECT_FALSE(Build("TestWidget('(nosuch)x').GetName", failing));
    EXPECT_FALSE(ErrorLines(log).empty());
}

TEST_F(DataStatementTest, BuildFailuresLogEveryLevel)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // Lookup and conversion errors climb from the innermost cause to a closing "Failed converting
    // statement" line. A variant that does not fit, as for GetParent.Touch and NoVariant, gives
    // one line alone. "Not(" already fails in the parser, so its lines speak of parsing. In
    // "Not(,)" the comma makes an argument without elements, which then fails as argument 0.
    const Case cases[] = {
        {"Not(G)",
         {"Could not find function for 'G' in 'G'",
          "Failed to convert statement for argument '0' for call 'Not' in 'Not(G)'",
          "Failed converting statement for 'Not(G)'"}},
        {"Not('(nosuch)5')",
         {"Could not find converter for 'nosuch'",
          "Failed to convert literal (''(nosuch)5'') for argument '0' for call 'Not' in 'Not('(nosuch)5')'",
          "Failed converting statement for 'Not('(nosuch)5')'"}},
        {"Not('a', 'b')",
         {"Function 'Not' expected 1 arguments, got 2 (in 'Not('a', 'b')')",
          "Failed converting statement for 'Not('a', 'b')'"}},
        {"TestWidget.Nope.GetName",
         {"Could not find promote for 'Nope' in 'TestWidget.Nope.GetName'",
          "Failed converting statement for 'TestWidget.Nope.GetName'"}},
        {"TestWidget.GetParent.Missing",
         {"Could not find function for 'Missing' in 'TestWidget.GetParent.Missing'",
          "Failed converting statement for 'TestWidget.GetParent.Missing'"}},
        {"TestWidget.GetParent.Touch",
         {"Invalid promote 'GetParent'(0) for 'TestWidget.GetParent.Touch', requires non const promote"}},
        {"NoVariant", {"Invalid function 'NoVariant' for 'NoVariant'"}},
        {"", {"Failed converting statement for ''"}},
        {"Not(,)",
         {"Failed to convert statement for argument '0' for call 'Not' in 'Not(,)'",
          "Failed converting statement for 'Not(,)'"}},
        {"Not(",
         {"Failed parsing arguments from: 'Not('. Missing parenthesis at end",
          "Failed parsing promote/function from: 'Not('", "Failed parsing statement for 'Not('"}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        SVlmDataStatement statement;
        EXPECT_FALSE(Build(c.text, statement)) << c.text;
        // Compares whole lists, so an extra line, a lost one or a changed order fails the case.
        EXPECT_EQ(ErrorLines(log), c.lines) << c.text;
    }
}

TEST_F(DataStatementTest, NestingUpToTheLimitRunsAndDeeperFailsWithOneError)
{
    // For 2 levels this gives Not(Not('(bool)no')).
    const auto nots = [](int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "Not(";
        return text + "'(bool)no'" + std::string(size_t(levels), ')');
    };
    SVlmDataStatement deepest;
    ASSERT_TRUE(Build(nots(kMaxDataStatementDepth).c_str(), deepest));
    CVlmDataValue result;
    ASSERT_TRUE(Evaluate(deepest, {}, result));
    EXPECT_FALSE(*result.Get<bool>()) << "an even number of negations";

    CLogCapture log;
    SVlmDataStatement statement;
    // Far past the limit, so the parser has to stop at the limit and not go down the whole text.
    // One error in total also means that the outer levels add none of their own.
    EXPECT_FALSE(Build(nots(100000).c_str(), statement));
    const std::vector<std::string> lines = ErrorLines(log);
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this is a test for a
    // prefix; the quoted text after it is very long.
    EXPECT_EQ(lines[0].rfind("Data statement nested deeper than 256 levels: 'Not(Not(", 0), 0u) << lines[0];
}

TEST_F(DataStatementTest, EveryErrorOfAStatementNamesTheSourceItWasWrittenIn)
{
    std::string deep;
    // Runs once more than the limit and leaves the parentheses open.
    for (int i = 0; i <= kMaxDataStatementDepth; ++i)
        deep += "Not(";
    // The failures come from different places: G is not found, "Not(" breaks in the parser,
    // NoVariant has nothing to call, and the last opens one parenthesis more than the limit.
    const std::string statements[] = {"Not(G)", "Not(", "NoVariant", deep};
    SVlmDataStatementSource file;
    file.file = "gui/dialog.gui";
    file.line = 7;
    SVlmDataStatementSource key;
    key.key = "TOLLBECK_HEADING";
    struct Case
    {
        SVlmDataStatementSource source;
        const char* prefix;
    };
    // A file gives path and line, a key without a file gives the localization form.
    const Case cases[] = {{file, "gui/dialog.gui:7 - "}, {key, "loc key 'TOLLBECK_HEADING' - "}};
    for (const std::string& text : statements)
    {
        // The lines logged without a source serve as the expected text, so this test depends on
        // the prefix alone and not on the wording of the errors.
        std::vector<std::string> bare;
        {
            CLogCapture log;
            SVlmDataStatement statement;
            EXPECT_FALSE(Build(text.c_str(), statement));
            bare = ErrorLines(log);
        }
        ASSERT_FALSE(bare.empty()) << text;
        for (const Case& c : cases)
        {
            CLogCapture log;
            SVlmDataStatement statement;
            // Calls the factory directly, as the fixture's Build has no parameter for a source.
            EXPECT_FALSE(
                m_Factory->BuildStatement(text.c_str(), int(text.size()), statement, true, c.source));
            // The prefix is due on each line, not just on the first, so a line read on its own
            // still leads to its source.
            std::vector<std::string> expected;
            for (const std::string& line : bare)
                expected.push_back(c.prefix + line);
            // Cuts the text shown on failure, as the deep one has over a thousand characters.
            EXPECT_EQ(ErrorLines(log), expected) << text.substr(0, 20);
        }
    }
}

TEST_F(DataStatementTest, AGlobalPromoteWithAContextTypeBindsTheStatementToThatContext)
{
    CVlmDataFactory::SPromote promote;
    promote.name = "ContextRoot";
    promote.returnTypeId = widget;
    // Ties the global name to a context of this type; without it the promote would be called with
    // no object, like TestRoot.
    promote.contextTypeId = widget;
    // Returns the context itself, so GetName answers with the name of child. As the const variant
    // is the one given, the reference below is read-only.
    promote.constPromote = [](const void* object, const SVlmDataCallArguments&) { return object; };
    ASSERT_TRUE(CVlmDataFactory::RegisterGlobalPromote(promote));

    SVlmDataStatement statement;
    ASSERT_TRUE(Build("ContextRoot.GetName", statement));
    ASSERT_EQ(statement.contextRefs.GetSize(), 1);
    EXPECT_EQ(statement.contextRefs[0], (SVlmDataStatement::SContextRef{widget, true}));
    CVlmDataValue result;
    ASSERT_TRUE(Evaluate(statement, Contexts(&child), result));
    EXPECT_EQ(*result.Get<CString>(), "child");
    // The name is global, yet the statement fails without a context of its type.
    EXPECT_FALSE(Evaluate(statement, {}, result));
}
