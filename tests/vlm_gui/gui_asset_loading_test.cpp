// GUI files from disk to widgets: loading a folder, finding a file's widgets, creating them and the
// stores' behaviour when files are read again or cannot be.
#include "tests/vlm_gui/gui_asset_test_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_static_registrations.h"

namespace
{

using GuiAssetLoading = CGuiAssetTest;

// Checks how GUI text files become widget descriptions in the context's factory and how widgets
// are made from them. A test writes files into a temporary user folder and loads them with
// reloading on; the factory then answers lookups by file, dotted widget name or type. Later tests
// rewrite, break or remove a file and load again, comparing addresses to see which records were
// kept. The last fixture leaves files deferred until a widget request misses. Log captures start
// just before the step under test, so the errors counted come from that step.
TEST_F(GuiAssetLoading, TheFixtureDialogIsMadeFromItsFileInDescriptionOrder)
{
    WriteGui("gui/dialog.gui", FixtureDialogText());
    LoadFolder();
    std::vector<uint64_t> hooked;
    GetGuiWidgetCreatedHook() = [&](CVlmGuiWidget*, uint64_t nodeId) { hooked.push_back(nodeId); };

    CLogCapture log;
    CVlmGuiWidget* window =
        context->GetFactory().CreateWidgetFromFile("gui/dialog.gui", "fixture_window", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), context->GetRoot());
    // The three children stand in the order of the file; ghost is left out and does not stop the
    // ones after it from being made.
    EXPECT_EQ(ChildNames(window), "send_button cancel_button description_editbox");
    // The file declares tickstamp as a type, so its description loads, but the fixture registers
    // no class for that keyword. Creation therefore fails for ghost alone, with one error.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR,
                        "Could not find a registered widget of type 'tickstamp' for widget 'ghost'"),
              1);
    // The typed lookup needs both the name and the class to match: the keyword receiver makes
    // CFixtureButton and commandlist makes CFixtureEditbox, so the swapped pairs below give null.
    EXPECT_NE(window->FindChild<CFixtureButton>("send_button"), nullptr);
    EXPECT_NE(window->FindChild<CFixtureEditbox>("description_editbox"), nullptr);
    EXPECT_EQ(window->FindChild<CFixtureEditbox>("send_button"), nullptr);
    EXPECT_EQ(window->FindChild<CFixtureButton>("description_editbox"), nullptr);
    // RecordCreate runs for the two widgets whose text has an oncreate. The child comes first
    // because the window's oncreate runs after its children are made.
    EXPECT_EQ(created, (std::vector<CString>{"send_button", "fixture_window"}));

    // Every made widget reached the hook with its description's node id, the window last.
    const SVlmGuiOptimizedDesc* description =
        context->GetFactory().FindWidgetDesc("gui/dialog.gui", "fixture_window");
    ASSERT_NE(description, nullptr);
    ASSERT_EQ(hooked.size(), 4u);
    EXPECT_EQ(hooked.back(), description->debugData->nodeId);
    EXPECT_EQ(hooked[0], description->children[0].debugData->nodeId);
    EXPECT_NE(hooked[0], 0u);
}

TEST_F(GuiAssetLoading, WidgetDescriptionsAreFoundByFileAndDottedName)
{
    WriteGui("gui/dialog.gui", FixtureDialogText());
    WriteGui("gui/other.gui", "widget = { name = \"lonely\" widget = { name = \"inner\" } }\n");
    LoadFolder();
    CVlmGuiFactory& factory = context->GetFactory();

    // A null widget name gives the description of the file itself, whose children are its
    // top-level widgets. The dialog's types block adds none, hence the single child.
    const SVlmGuiOptimizedDesc* file = factory.FindWidgetDesc("gui/dialog.gui", nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->children.GetSize(), 1);
    EXPECT_EQ(file->children[0].name, "fixture_window");
    ASSERT_NE(factory.FindWidgetDesc("gui/dialog.gui", "fixture_window.cancel_button"), nullptr);
    EXPECT_EQ(factory.FindWidgetDesc("gui/dialog.gui", "fixture_window.cancel_button")->name,
              "cancel_button");
    // A path whose last part is missing gives null rather than its deepest match, and the file
    // name needs its extension.
    EXPECT_EQ(factory.FindWidgetDesc("gui/dialog.gui", "fixture_window.nothing"), nullptr);
    EXPECT_EQ(factory.FindWidgetDesc("gui/dialog", "fixture_window"), nullptr);

    CLogCapture log;
    EXPECT_EQ(factory.CreateWidgetFromFile("gui/dialog.gui", "lonely", nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not find widget 'lonely' in file 'gui/dialog.gui'"));
    // With a null file the name is looked for across files. The dotted path picks the description
    // of inner, so the result is that widget and not its parent lonely.
    CVlmGuiWidget* lonely = factory.CreateWidgetFromFile(nullptr, "lonely.inner", nullptr);
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->GetName(), "inner");
    EXPECT_EQ(factory.CreateWidgetFromFile("gui/missing.gui", nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not find widget '' in file 'gui/missing.gui'"));
}

TEST_F(GuiAssetLoading, WithoutAFileNameEveryFileIsSearched)
{
    WriteGui("gui/dialog.gui", FixtureDialogText());
    WriteGui("gui/other.gui", "widget = { name = \"lonely\" widget = { name = \"inner\" } }\n");
    LoadFolder();
    CVlmGuiFactory& factory = context->GetFactory();

    const SVlmGuiOptimizedDesc* inner = factory.FindWidgetDesc(nullptr, "lonely.inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner, factory.FindWidgetDesc("gui/other.gui", "lonely.inner"));
    const SVlmGuiOptimizedDesc* button = factory.FindWidgetDesc(nullptr, "fixture_window.send_button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, factory.FindWidgetDesc("gui/dialog.gui", "fixture_window.send_button"));
    // Without a widget name either, the first file's own description answers; the engine's data
    // folder may bring GUI files of its own.
    const SVlmGuiOptimizedDesc* first = factory.FindWidgetDesc(nullptr, nullptr);
    TVfsFileList loaded;
    ListDirectoryFiles("gui", loaded, {}, nullptr, true, ".gui");
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(),
                            [&](const CString& path)
                            { return first == factory.FindWidgetDesc(path.c_str(), nullptr); }));

    CLogCapture log;
    EXPECT_EQ(factory.FindWidgetDesc(nullptr, "nothing"), nullptr);
    EXPECT_EQ(factory.CreateWidgetFromFile(nullptr, "nothing", nullptr), nullptr);
    // Two calls missed but one error is counted: FindWidgetDesc returns null silently and
    // CreateWidgetFromFile does the logging.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find widget 'nothing' in file ''"), 1);
}

TEST_F(GuiAssetLoading, WidgetsOfATypeAreMadeFromTheTypesDescription)
{
    // The type is declared as Panel and asked for as panel, so the lookup must ignore case. The
    // widget's name comes from the name property inside the type, not from the type's own name.
    WriteGui("gui/types.gui",
             "types shared { type Panel = widget { name = \"panel\" widget = { name = \"body\" } } }\n");
    LoadFolder();
    CVlmGuiFactory& factory = context->GetFactory();
    CVlmGuiWidget* panel = factory.CreateWidgetOfType("panel", nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), "panel");
    EXPECT_EQ(ChildNames(panel), "body");

    CLogCapture log;
    EXPECT_EQ(factory.CreateWidgetOfType("nothing", nullptr), nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown type 'nothing'"));
}

// A reload keeps descriptions that are equal to the new ones. The test follows one type through an
// unchanged load, a moved line, a load without that comparison and a load that is not a reload.
TEST_F(GuiAssetLoading, ReadingUnchangedFilesAgainChangesNothing)
{
    WriteGui("gui/types.gui", "template look { alpha = 0.5 }\n"
                              "types shared { type panel = widget { using = look } }\n"
                              "panel = { name = \"p\" }\n");
    LoadFolder();
    CVlmGuiFactory& factory = context->GetFactory();
    const SVlmGuiFileDesc* type = factory.FindType("panel");
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(factory.IsChanged());

    {
        CLogCapture log;
        LoadFolder();
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already registered"), 0);
        EXPECT_FALSE(factory.IsChanged());
        EXPECT_EQ(factory.FindType("panel"), type);
    }

    // Moved down a line, a type keeps its description but reports at its new place.
    WriteGui("gui/types.gui", "template look { alpha = 0.5 }\n\n"
                              "types shared { type panel = widget { using = look } }\n"
                              "panel = { name = \"p\" }\n");
    // This pointer keeps the old record alive after the factory lets it go, so the later address
    // comparison cannot be fooled by a new record in the same place.
    const CVlmPtr<SVlmGuiDebugData> record = type->debugData;
    LoadFolder();
    EXPECT_EQ(factory.FindType("panel")->debugData, record);
    // One blank line was put in above, so the types line moved from 2 to 3. The record is updated
    // in place instead of being replaced.
    EXPECT_EQ(record->line, 3);

    // Without the optimised reload an equal description counts as changed.
    g_guiOptimizedReload = false;
    LoadFolder();
    g_guiOptimizedReload = true;
    EXPECT_NE(factory.FindType("panel")->debugData, record);

    // A repeat without reload is reported and keeps the first description.
    CLogCapture log;
    LoadGuiFolder(context, false, "gui", {}, "gui/types.gui");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Type 'panel' already registered at 'gui/types.gui'(3)"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "GUI asset 'gui/types.gui' already registered"), 1);
}

TEST_F(GuiAssetLoading, AFileWithATopLevelReadingErrorKeepsItsWidgets)
{
    WriteGui("gui/dialog.gui", FixtureDialogText());
    LoadFolder();
    // The bad line stands after the closing brace of the widget, at file level. The same text also
    // renames the edit box, which shows below whether the old or the new widgets are in use.
    WriteGui("gui/dialog.gui", FixtureDialogText("renamed") + "enabled = maybe\n");
    CLogCapture log;
    LoadFolder();
    EXPECT_NE(context->GetFactory().FindWidgetDesc("gui/dialog.gui", "fixture_window.description_editbox"),
              nullptr);
    // The new text is refused as a whole: the widget block itself is sound, yet its renamed edit
    // box does not replace the old one.
    EXPECT_EQ(context->GetFactory().FindWidgetDesc("gui/dialog.gui", "fixture_window.renamed"), nullptr);
}

// A file that is gone or cannot be read when it is read again keeps the descriptions and the node
// tree it had, so that the editor's next save still writes its comments.
TEST_F(GuiAssetLoading, AFileThatCannotBeReadAgainKeepsItsTreeAndDescriptions)
{
    // The comment is the first line, so the last check can look for it at position 0 of the
    // written text.
    const std::string text = "# The fixture's own comment.\n" + FixtureDialogText();
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> spoil;
    } cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"a folder in its place",
         [](const std::string& path)
         {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const auto& c : cases)
    {
        const std::string path = user.Write("gui/dialog.gui", text);
        LoadGuiFolder(context, true, "gui", {}, "gui/dialog.gui");
        GuiFile::SFile* tree = GuiFile::FindFileNode(GuiFile::GetFileNodes(*context), "gui/dialog.gui");
        ASSERT_NE(tree, nullptr) << c.what;

        c.spoil(path);
        CLogCapture log;
        LoadGuiFolder(context, true, "gui", {}, "gui/dialog.gui");
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "gui/dialog.gui"), 1) << c.what << ": logged once";
        ASSERT_EQ(GuiFile::FindFileNode(GuiFile::GetFileNodes(*context), "gui/dialog.gui"), tree) << c.what;
        EXPECT_NE(context->GetFactory().FindWidgetDesc("gui/dialog.gui", "fixture_window.send_button"),
                  nullptr)
            << c.what;
        COutputFile output;
        CWriter writer(output.GetFile());
        EXPECT_TRUE(GuiFile::WriteFileByName(*context, writer, *tree)) << c.what;
        // Position 0 means the text begins with the comment. The file on disk cannot supply it at
        // this point, so it comes from the kept tree.
        EXPECT_EQ(output.GetText().find("# The fixture's own comment."), 0u) << c.what;
        // remove_all copes with both a missing path and a directory, so the next case can write
        // the file afresh.
        std::filesystem::remove_all(path);
    }
}

// Files that nothing needs yet wait in the factory; the first widget asked for that the read files
// do not hold reads them all into the running GUI, whose widgets stay as they are.
class GuiDeferredFiles : public CGuiAssetTest
{
protected:
    // Runs one request through the same steps: read the dialog, defer three tool files, reload one
    // of those, then let the caller ask for a widget that needs the others. The last parameter is
    // the name the resulting widget must have.
    void ExpectDeferredFilesReadBy(const std::function<CVlmGuiWidget*(CVlmGuiFactory&)>& ask,
                                   const char* made)
    {
        WriteGui("gui/dialog.gui", FixtureDialogText());
        WriteGui("gui/tools/types.gui", "types tools { type tool_panel = widget { name = \"tool\" } }\n");
        WriteGui("gui/tools/window.gui", "tool_panel = { name = \"tool_window\" }\n");
        WriteGui("gui/tools/reloaded.gui", "widget = { name = \"reloaded\" }\n");
        LoadGuiFiles(context, true, {"gui/dialog.gui"});
        CVlmGuiFactory& factory = context->GetFactory();
        factory.DeferFiles({"gui/tools/types.gui", "gui/tools/window.gui", "gui/tools/reloaded.gui"});
        CVlmGuiWidget* dialog = factory.CreateWidgetFromFile("gui/dialog.gui", "fixture_window", nullptr);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(factory.FindGuiAsset("gui/tools/window.gui"), nullptr);
        // A deferred file reloaded on its own in the meantime is not read a second time.
        LoadGuiFolder(context, true, "gui", {}, "gui/tools/reloaded.gui");

        CLogCapture log;
        CVlmGuiWidget* widget = ask(factory);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetName(), made);
        // This holds also when the caller asked by window.gui: the miss reads the deferred files
        // together, which tool_window needs because its type stands in types.gui.
        EXPECT_NE(factory.FindGuiAsset("gui/tools/types.gui"), nullptr);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "already registered"), 0);
        EXPECT_EQ(dialog->GetParent(), context->GetRoot());
        EXPECT_NE(dialog->FindChild<CFixtureButton>("send_button"), nullptr);
        EXPECT_FALSE(factory.LoadDeferredFiles());

        // With nothing deferred a miss is the logged error it always was.
        EXPECT_EQ(factory.CreateWidgetOfType("nothing", nullptr), nullptr);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown type 'nothing'"), 1);
    }
};

TEST_F(GuiDeferredFiles, AWidgetAskedForByItsFileReadsThem)
{
    // window.gui names its widget tool_window, which replaces the name tool that the type
    // tool_panel gives.
    ExpectDeferredFilesReadBy(
        [](CVlmGuiFactory& factory)
        { return factory.CreateWidgetFromFile("gui/tools/window.gui", "tool_window", nullptr); },
        "tool_window");
}

TEST_F(GuiDeferredFiles, AWidgetAskedForByItsTypeReadsThem)
{
    ExpectDeferredFilesReadBy(
        [](CVlmGuiFactory& factory) { return factory.CreateWidgetOfType("tool_panel", nullptr); }, "tool");
}

} // namespace
