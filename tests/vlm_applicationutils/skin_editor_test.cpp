// The skin editor's data functions over two skins read from files, and the thread view's fixed
// answers.
#include "tests/vlm_applicationutils/tool_window_fixture.h"
#include "tests/vlm_gfx2/gfx_test_images.h"

#include "vlm_applicationutils/gfx_skin_editor.h"
#include "vlm_applicationutils/thread_debug_view.h"
#include "vlm_core/vlm_paths.h"
#include "vlm_gfx2/gfx_skin.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"

namespace
{

// Sets up two skins, the default at index 0 and "dark" at index 1, and runs data statements
// against them.
class SkinEditorTest : public CToolWindowTest
{
protected:
    void SetUp() override
    {
        CToolWindowTest::SetUp();
        // Cleared before the files are written, so that paths recorded by an earlier test do not
        // carry over.
        GetPathTable().Clear();
        for (const char* folder : {"gfx/skinned", "gfx/skinned_dark"})
            user.Write(std::string(folder) + "/a.dds", MakeTestDds(4, 4, EDdsKind::Bgra32));
        // The files must exist before the skins are initialised below. No skin file is written for
        // the default here, yet two skins are expected.
        user.Write("gfx/skins/dark.skin", "name = \"dark\"\nfolder = \"gfx/skinned_dark\"\n");
        InitGfxSkins();
        ASSERT_EQ(GetGfxSkins().GetSize(), 2);
    }

    void TearDown() override
    {
        ShutdownGfxSkins();
        CToolWindowTest::TearDown();
    }

    // In these tests Run means a data statement, not a console command as in the window tests.
    // Null and -1 stand for no object and no object type, so it suits only functions that need
    // none.
    static bool Run(const char* text, CVlmDataValue* result = nullptr)
    {
        return RunToolStatement(text, nullptr, -1, result);
    }
};

TEST_F(SkinEditorTest, SetActiveSkinSelectsByNameAndIgnoresUnknownNames)
{
    EXPECT_EQ(GetActiveGfxSkin().name, "default");
    // An unknown name is no error: the statement succeeds and the active skin stays. An argument
    // of the wrong type, as in the int below, makes the statement itself fail.
    EXPECT_TRUE(Run("GfxSetActiveSkin('nope')"));
    EXPECT_EQ(GetActiveGfxSkin().name, "default");
    EXPECT_FALSE(Run("GfxSetActiveSkin('(int)1')"));
    EXPECT_EQ(GetActiveGfxSkin().name, "default");
    EXPECT_TRUE(Run("GfxSetActiveSkin('dark')"));
    EXPECT_EQ(GetActiveGfxSkin().name, "dark");

    struct Case
    {
        const char* statement;
        bool active;
    };
    const Case cases[] = {{"GfxSkinIsActive('dark')", true}, {"GfxSkinIsActive('default')", false}};
    for (const Case& c : cases)
    {
        CVlmDataValue result;
        ASSERT_TRUE(Run(c.statement, &result)) << c.statement;
        // Get returns a pointer, so it is checked for null before the value behind it is read.
        ASSERT_TRUE(result.Get<bool>());
        EXPECT_EQ(*result.Get<bool>(), c.active) << c.statement;
    }
    CVlmDataValue result;
    EXPECT_FALSE(Run("GfxSkinIsActive('(int)0')", &result));
}

TEST_F(SkinEditorTest, SkinListWrapsIntoColumnsWithNoItemPastTheLast)
{
    CVlmDataValue result;
    ASSERT_TRUE(Run("GfxGetSkins", &result));
    // The statement returns not a finished model but a description with functions to count the
    // items and to build a model for a given number of columns.
    const SVlmGuiDataModelCreation* creation = result.Get<SVlmGuiDataModelCreation>();
    ASSERT_TRUE(creation);
    EXPECT_EQ(creation->count(*creation), 2);
    CVlmPtr<CVlmGuiDataModel> model = creation->create(*creation, 3);
    // Two skins in three columns fill one row. Cell (1, 0) is skin 1, and cell (2, 0) would be
    // item 2, which does not exist and gives null.
    EXPECT_EQ(model->size(), CVector2i(3, 1));
    EXPECT_EQ(model->typeId, GetDataTypeId<SGfxSkin>());
    // The item is the address of the skin in the global array, not of a copy.
    EXPECT_EQ(model->changeableItem(CVector2i(1, 0)), &GetGfxSkins()[1]);
    EXPECT_EQ(model->changeableItem(CVector2i(2, 0)), nullptr);
    // Zero columns gives a plain list, one column wide and two rows high.
    CVlmPtr<CVlmGuiDataModel> plain = creation->create(*creation, 0);
    EXPECT_EQ(plain->size(), CVector2i(1, 2));

    // The statement takes a pointer to a changeable object, while the skins are handed out as
    // const. The functions called on it here are getters.
    SGfxSkin& dark = const_cast<SGfxSkin&>(GetGfxSkins()[1]);
    const int32_t type = GetDataTypeId<SGfxSkin>();
    for (const auto& [statement, text] :
         {std::pair{"GfxSkin.GetName", "dark"}, std::pair{"GfxSkin.GetPath", "gfx/skins/dark.skin"}})
    {
        CVlmDataValue value;
        ASSERT_TRUE(RunToolStatement(statement, &dark, type, &value)) << statement;
        EXPECT_EQ(*value.Get<CString>(), text);
    }
    CVlmDataValue textures;
    ASSERT_TRUE(RunToolStatement("GfxSkin.GetTextures", &dark, type, &textures));
    const SVlmGuiDataModelCreation* files = textures.Get<SVlmGuiDataModelCreation>();
    CVlmPtr<CVlmGuiDataModel> fileModel = files->create(*files, 0);
    // The entry is the path with its folder, not just the file name.
    EXPECT_EQ(*static_cast<CString*>(fileModel->changeableItem(CVector2i(0, 0))), "gfx/skinned_dark/a.dds");
    // The type is right but the object is null, so the statement must fail.
    EXPECT_FALSE(RunToolStatement("GfxSkin.GetFolders", nullptr, type, &textures));
}

using ThreadDebugViewTest = CToolWindowTest;

// Checks that the view's statements are registered and need an object. Close and Refresh succeed,
// and the three getters answer with empty text.
TEST_F(ThreadDebugViewTest, AnswersFixedResults)
{
    CThreadAnalyzeDummy view;
    CThreadAnalyzeDummy::CThread thread;
    CThreadAnalyzeDummy::CTask task;
    const int32_t viewType = GetDataTypeId<CThreadAnalyzeDummy>();
    for (const char* action : {"ThreadDebugView.Close", "ThreadDebugView.Refresh"})
    {
        EXPECT_TRUE(RunToolStatement(action, &view, viewType)) << action;
        EXPECT_FALSE(RunToolStatement(action, nullptr, viewType)) << action;
    }
    struct Case
    {
        const char* statement;
        void* object;
        int32_t type;
    };
    // Each statement is paired with the type it belongs to, so the null object alone is what makes
    // the second call fail.
    const Case cases[] = {
        {"ThreadDebugThread.GetName", &thread, GetDataTypeId<CThreadAnalyzeDummy::CThread>()},
        {"ThreadDebugTask.GetName", &task, GetDataTypeId<CThreadAnalyzeDummy::CTask>()},
        {"ThreadDebugTask.GetTooltip", &task, GetDataTypeId<CThreadAnalyzeDummy::CTask>()}};
    for (const Case& c : cases)
    {
        CVlmDataValue result;
        ASSERT_TRUE(RunToolStatement(c.statement, c.object, c.type, &result)) << c.statement;
        ASSERT_TRUE(result.Get<CString>()) << c.statement;
        // Empty text is still a result of type CString, which the check above tells apart from no
        // result.
        EXPECT_TRUE(result.Get<CString>()->empty());
        EXPECT_FALSE(RunToolStatement(c.statement, nullptr, c.type, &result)) << c.statement;
    }
}

} // namespace
