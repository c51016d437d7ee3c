// The GUI's script types in statements: a fold-out bound by `oncreate` and toggled by a button of
// a .gui text, the fold-out functions and their failures, the profiler view's fixed answers and
// model, and `Localize` over the program's own localisation.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_list_support.h"
#include "tests/vlm_localize/localization_test_support.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/data/vlm_gui_script_types.h"
#include "vlm_localize/vlm_localize.h"

namespace
{

// Two routes lead to the script functions. The GuiFoldOut fixture builds a widget from this text
// and sends mouse input, so its statements run as the widget's own bindings; the other tests hand
// a statement to CStatementRunner, which builds it and then evaluates or executes it directly.
// Both install their own data factory through SetDataFactory and take it out again when they end.
// The profiler list and the localisation also outlive a single test, so the tests that fill them
// empty them at their end.
constexpr const char* kFoldOutText =
    "widget = {\n name = \"panel\"\n size = { 200 200 }\n"
    " oncreate = \"[BindFoldOutContext]\"\n"
    " widget = { name = \"content\" size = { 50 50 }\n"
    "  widget = { name = \"inner\" visible = \"[VlmGuiFoldOut.IsUnfolded]\" } }\n"
    " button = { name = \"toggle\" position = { 100 100 } size = { 50 20 }\n"
    "  onclick = \"[VlmGuiFoldOut.Toggle]\" }\n}\n";

// Builds and runs statements in a fresh data factory, with at most one context.
class CStatementRunner
{
public:
    // The member factory is complete before this body runs, and the destructor's body runs before
    // the member goes, so the installed pointer never refers to a dead factory. The destructor
    // installs null rather than the previous factory, so two runners must not overlap.
    CStatementRunner() { SetDataFactory(&m_factory); }
    ~CStatementRunner() { SetDataFactory(nullptr); }

    bool Build(const char* text, SVlmDataStatement& statement) const
    {
        return m_factory.BuildStatement(text, static_cast<int>(std::strlen(text)), statement, true);
    }

    // Evaluates the statement, or executes it with the callback value when one is given.
    bool Run(const char* text, CVlmDataValue& result, void* object = nullptr, int32_t typeId = -1,
             const CVlmDataValue* callbackValue = nullptr) const
    {
        // A text that does not build gives false here, just as a failing run does; tests that must
        // tell the two apart call Build themselves.
        SVlmDataStatement statement;
        if (!Build(text, statement))
            return false;
        CVlmArray<SVlmDataContextAndType> contexts;
        // Every context the statement refers to gets the same object and type, so a statement can
        // use one context type at most. With the defaults the entry holds a null object and type
        // -1, which is how the tests run a statement that lacks its context.
        for (int i = 0; i < statement.contextRefs.GetSize(); ++i)
            contexts.Add(SVlmDataContextAndType{object, typeId, true});
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        // The pointer being non-null selects execution, not what it points to: the address of an
        // empty value executes the statement without an argument. Execution leaves result as it
        // was. The cast is there because Execute takes a pointer to non-const.
        if (callbackValue)
            return statement.Execute(contexts, values, const_cast<CVlmDataValue*>(callbackValue));
        return statement.Evaluate(contexts, values, result);
    }

    // Wraps a plain value so that it can stand directly in a table of cases; the type T becomes
    // the held type, which the refusal cases depend on.
    template <typename T>
    static CVlmDataValue Value(const T& value)
    {
        CVlmDataValue held;
        held.Set(value);
        return held;
    }

private:
    CVlmDataFactory m_factory;
};

class GuiFoldOut : public CGuiFileTest
{
protected:
    GuiFoldOut()
    {
        SetDataFactory(&dataFactory);
        // A baseline for the count of living fold-outs, so the test compares differences and does
        // not depend on what else is alive.
        liveBefore = SVlmGuiDebug<CVlmGuiFoldOut>::GetLiveCount();
    }
    void TearDown() override
    {
        // The context has to go here and not in a base destructor: dataFactory is a member of this
        // derived class and is destroyed before the base part, so widgets with bound statements
        // would otherwise outlive their factory.
        DestroyGuiContext(context);
        context = nullptr;
    }
    ~GuiFoldOut() override { SetDataFactory(nullptr); }

    // Reads the fold state through the `visible` binding of `inner`, so it tells what the widget
    // shows and not what the fold-out stores. The panel must come from kFoldOutText, where that
    // child exists.
    bool InnerShown(CVlmGuiWidget* panel) const { return panel->FindChildRecursive("inner")->IsVisible(); }

    void ClickToggle()
    {
        // The toggle button covers x 100 to 150 and y 100 to 120 of a panel without an offset, so
        // (110, 110) lies inside it. The move comes first to bring the pointer there before the
        // press.
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 110, 110),
              MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 110, 110),
              MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 110, 110)});
        // An update of zero length lets the bindings follow the click without any time passing.
        context->UpdateBy(0.0f);
    }

    CVlmDataFactory dataFactory;
    int liveBefore = 0;
};

} // namespace

TEST_F(GuiFoldOut, ABoundFoldOutStartsFoldedAndAButtonBelowTogglesWhatItShows)
{
    Read(kFoldOutText);
    Factory().ValidateAll(false, true);
    CVlmGuiWidget* panel = Factory().CreateWidgetFromFile("gui/t.gui", "panel", context->GetDefaultLayer());
    ASSERT_NE(panel, nullptr);
    // Counted before the first update, so the fold-out must already be made while the widget is
    // created.
    EXPECT_EQ(SVlmGuiDebug<CVlmGuiFoldOut>::GetLiveCount(), liveBefore + 1);
    context->UpdateBy(0.0f);
    EXPECT_FALSE(InnerShown(panel)) << "folded when made";
    ClickToggle();
    EXPECT_TRUE(InnerShown(panel));
    ClickToggle();
    EXPECT_FALSE(InnerShown(panel));
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_NE(message.channel, LOG_CHANNEL_ERROR) << message.text;

    // The fold-out goes with its widget.
    CVlmGuiWidget::Destroy(panel);
    // The count is read after an empty feed, so the test does not demand that Destroy frees the
    // widget at once.
    Feed({});
    EXPECT_EQ(SVlmGuiDebug<CVlmGuiFoldOut>::GetLiveCount(), liveBefore);
}

TEST(GuiScriptTypes, EveryNameIsRegisteredOnceAndWithoutComplaint)
{
    // The capture has to start before the runner is made, as making the runner is what is tested
    // here; no statement is run.
    CLogCapture log;
    CStatementRunner runner;
    for (const CLogCapture::SMessage& message : log.GetMessages())
        EXPECT_NE(message.channel, LOG_CHANNEL_ERROR) << message.text;
}

TEST(GuiScriptTypes, FoldOutFunctionsReadAndChangeTheFoldStateAndRefuseWhatTheyCannotUse)
{
    CStatementRunner runner;
    CVlmGuiFoldOut foldOut;
    const int32_t type = GetDataTypeId<CVlmGuiFoldOut>();
    CVlmDataValue result;
    // Evaluates a state function on the local fold-out. The pointer check keeps a result of
    // another type from being dereferenced; it then counts as false.
    auto read = [&](const char* text)
    {
        EXPECT_TRUE(runner.Run(text, result, &foldOut, type)) << text;
        return result.Get<bool>() && *result.Get<bool>();
    };
    const CVlmDataValue none{};
    EXPECT_TRUE(read("VlmGuiFoldOut.IsFolded"));
    EXPECT_FALSE(read("VlmGuiFoldOut.IsUnfolded"));

    struct Case
    {
        const char* statement;
        CVlmDataValue value;
        bool runs;
        bool folded;
    };
    // The rows share one fold-out and build on each other, so their order matters. It starts
    // folded: the first Toggle unfolds, the second folds, and so on. After SetFoldState(false) the
    // int32 1 and the empty value are refused and the state stays unfolded, which shows that 1 is
    // not converted to true.
    const Case cases[] = {
        {"VlmGuiFoldOut.Toggle", none, true, false},
        {"VlmGuiFoldOut.Toggle", none, true, true},
        {"VlmGuiFoldOut.Unfold", none, true, false},
        {"VlmGuiFoldOut.Fold", none, true, true},
        {"VlmGuiFoldOut.SetFoldState", CStatementRunner::Value(false), true, false},
        {"VlmGuiFoldOut.SetFoldState", CStatementRunner::Value(int32_t(1)), false, false},
        {"VlmGuiFoldOut.SetFoldState", none, false, false},
        {"VlmGuiFoldOut.SetFoldState", CStatementRunner::Value(true), true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(runner.Run(c.statement, result, &foldOut, type, &c.value), c.runs) << c.statement;
        EXPECT_EQ(foldOut.folded, c.folded) << c.statement;
    }

    // Without a fold-out nothing runs; the state and the binding take no statement argument.
    EXPECT_FALSE(runner.Run("VlmGuiFoldOut.IsFolded", result));
    // The type matches here and just the object is null, so the refusal comes from the missing
    // object.
    EXPECT_FALSE(runner.Run("VlmGuiFoldOut.Toggle", result, nullptr, type, &none));
    CLogCapture log;
    SVlmDataStatement statement;
    // The argument is already refused when the statement is built, before a context or a callback
    // value plays a part.
    EXPECT_FALSE(runner.Build("VlmGuiFoldOut.SetFoldState('(bool)yes')", statement));
    SVlmDataStatement binding;
    EXPECT_FALSE(runner.Build("BindFoldOutContext('(int32)1')", binding));
    EXPECT_FALSE(runner.Run("BindFoldOutContext", result, nullptr, -1, &none)) << "no widget to bind";
}

TEST(GuiScriptTypes, ProfilerFunctionsGiveTheirFixedAnswersAndAnEmptyModel)
{
    CStatementRunner runner;
    CVlmDataValue result;
    ASSERT_TRUE(runner.Run("VlmProfilerGetFrameTimeMs", result));
    EXPECT_EQ(*result.Get<float>(), -1.0f);
    ASSERT_TRUE(runner.Run("VlmProfilerGetNsPerTick", result));
    EXPECT_EQ(*result.Get<float>(), -1.0f);
    ASSERT_TRUE(runner.Run("VlmProfilerGetCurrentFrame", result));
    EXPECT_EQ(*result.Get<int32_t>(), 0);
    ASSERT_TRUE(runner.Run("VlmProfilerGuiGraphLinesEnabled", result));
    EXPECT_EQ(*result.Get<bool>(), false);
    // The inner function's data model is the argument of the outer one, so this also covers
    // passing a model between functions. Zero holds only while the profiler list is empty.
    ASSERT_TRUE(runner.Run("GetDataModelSize(VlmGetProfilers)", result));
    EXPECT_EQ(*result.Get<int32_t>(), 0);
    ASSERT_TRUE(runner.Run("IsDataModelEmpty(VlmGetProfilers)", result));
    EXPECT_TRUE(*result.Get<bool>());

    struct Case
    {
        const char* statement;
        CVlmDataValue value;
        bool runs;
    };
    const CVlmDataValue none{};
    // The callback value's type decides: the filter takes a CUTF8String and the thread an int32,
    // and swapping them is refused. The functions without a value run on an empty one.
    const Case cases[] = {
        {"VlmProfilerPause", none, true},
        {"VlmProfilerSelectNextFrame", none, true},
        {"VlmProfilerGuiToggleStats", none, true},
        {"VlmProfilerFilterTimers", CStatementRunner::Value(CUTF8String("draw")), true},
        {"VlmProfilerFilterTimers", CStatementRunner::Value(int32_t(2)), false},
        {"VlmProfilerSelectThread", CStatementRunner::Value(int32_t(2)), true},
        {"VlmProfilerSelectThread", CStatementRunner::Value(CString("main")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner.Run(c.statement, result, nullptr, -1, &c.value), c.runs) << c.statement;
}

TEST(GuiScriptTypes, TheProfilerModelListsItsViewsInOneColumnOrWrappedColumnByColumn)
{
    CStatementRunner runner;
    CVlmDataValue result;
    ASSERT_TRUE(runner.Run("VlmGetProfilers", result));
    // Points into result, so result must not be reused while creation is needed.
    const SVlmGuiDataModelCreation* creation = result.Get<SVlmGuiDataModelCreation>();
    ASSERT_NE(creation, nullptr);
    ASSERT_TRUE(creation->create && creation->count);
    EXPECT_EQ(creation->create(*creation, -1)->size(), CVector2i(1, 0));

    // Nothing in the program fills the list; a test may, for the layout.
    SVlmProfiler views[5] = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
    // The list receives pointers to this local array, so it has to be cleared before the test
    // returns. The ASSERT checks stand above this loop, so none of them can leave the test with
    // the list filled.
    for (SVlmProfiler& view : views)
        GetVlmProfilers().Add(&view);
    // The creation was fetched while the list was empty, so 5 shows that the count is taken when
    // asked for.
    EXPECT_EQ(creation->count(*creation), 5);
    // The second argument is the number of rows per column, with 0 for a single column: five views
    // at two rows need three columns, hence the size (3, 2).
    CVlmPtr<CVlmGuiDataModel> column = creation->create(*creation, 0);
    CVlmPtr<CVlmGuiDataModel> wrapped = creation->create(*creation, 2);
    EXPECT_EQ(column->size(), CVector2i(1, 5));
    EXPECT_EQ(wrapped->size(), CVector2i(3, 2));
    EXPECT_EQ(wrapped->typeId, GetDataTypeId<SVlmProfiler>());
    struct Case
    {
        CVlmGuiDataModel* model;
        CVector2i cell;
        const SVlmProfiler* object;
    };
    // In the wrapped model a cell holds view x * 2 + y: (1, 1) is view 3 and (2, 0) is view 4,
    // while (2, 1) would be view 5, past the end. (0, 2) would compute to the existing view 2, so
    // it must be refused for its row.
    const Case cases[] = {
        {column.Get(), {0, 3}, &views[3]},  {column.Get(), {1, 0}, nullptr},
        {column.Get(), {0, 5}, nullptr},    {wrapped.Get(), {1, 1}, &views[3]},
        {wrapped.Get(), {2, 0}, &views[4]}, {wrapped.Get(), {2, 1}, nullptr},
        {wrapped.Get(), {0, 2}, nullptr},   {wrapped.Get(), {-1, 0}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.model->changeableItem(c.cell), c.object) << c.cell.x << "," << c.cell.y;
    GetVlmProfilers().Clear();
}

TEST_F(VfsTest, LocalizeLooksKeysUpInTheProgramsLocalisation)
{
    CStatementRunner runner;
    InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder, kDefaultLocalizationListFile,
                     true);
    struct Case
    {
        const char* statement;
        const char* text;
    };
    // A key that is not found comes back as its own text, and the statement still succeeds.
    const Case cases[] = {
        {"Localize('TOLLBECK_TITLE')", "Crash Reporter"},
        {"Localize('NO_SUCH_KEY')", "NO_SUCH_KEY"},
    };
    CVlmDataValue result;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(runner.Run(c.statement, result)) << c.statement;
        ASSERT_NE(result.Get<CString>(), nullptr);
        EXPECT_EQ(*result.Get<CString>(), c.text);
    }
    EXPECT_FALSE(runner.Run("Localize('(int32)3')", result)) << "a key must be a text";
    // Drops the program-wide localisation so that later tests do not find these texts.
    ForgetLocalization();
}
