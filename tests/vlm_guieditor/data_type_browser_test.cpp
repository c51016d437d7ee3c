/*
 * Checks the GUI editor's two type browsers: the tree of data types with their functions and
 * promotes, and the tree of GUI types grouped by file. The data type tests build a small
 * vocabulary by hand, pass it to BuildDataTypeTree or DumpDataTypes, and compare the result as
 * text. The dump tests first replace the command line, since its options decide the name of the
 * log file. The last two tests run a live editor, which needs LoadGui, MakeEditor and Enable in
 * that order before its window and trees can be used.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"

namespace
{
// Global function f, type T with function g and promote p, orphan O, and an unnamed type.
struct SVocabularyFixture
{
    // The unnamed type sits at index 0, T at 1 and O at 2; AddPromote relies on T's place. Each
    // reference returned by Add is finished with before the next Add, so nothing depends on
    // elements staying where they are.
    SVocabularyFixture()
    {
        AddFunction(globalFunctions, "f");
        CVlmDataFactory::SDataType& unnamed = *types.Add(CVlmDataFactory::SDataType());
        AddFunction(unnamed.functions, "hidden");
        CVlmDataFactory::SDataType& t = *types.Add(CVlmDataFactory::SDataType());
        t.name = "T";
        AddFunction(t.functions, "g");
        types.Add(CVlmDataFactory::SDataType())->name = "O";
        // The vocabulary only points at the fixture's own members, so the fixture has to stay
        // alive, and must not be copied, while the vocabulary is in use.
        vocabulary.globalPromotes = &globalPromotes;
        vocabulary.globalFunctions = &globalFunctions;
        vocabulary.types = &types;
    }

    static void AddFunction(CVlmDataFactory::FunctionTable& table, const char* name)
    {
        CVlmDataFactory::SFunction function;
        function.name = name;
        table.FindOrInsert(table.HashKey(name), name, function);
    }
    // Adds to T, at index 1. The tests call it late, because a promote changes what T shows in the
    // tree.
    void AddPromote(const char* name)
    {
        CVlmDataFactory::SPromote promote;
        promote.name = name;
        types[1].promotes.FindOrInsert(types[1].promotes.HashKey(name), name, promote);
    }

    CVlmDataFactory::PromoteTable globalPromotes;
    CVlmDataFactory::FunctionTable globalFunctions;
    CVlmArray<CVlmDataFactory::SDataType> types;
    SDataVocabulary vocabulary;
};

// Flattens a tree into one line: each name, its children in braces if it has any, then a space. A
// type T with the single function g becomes "T{g } ", which is why the expected strings end in a
// space.
std::string TreeText(const CGuiEditor::NameTree::Nodes& nodes)
{
    std::string text;
    for (const CGuiEditor::NameTree::SNode& node : nodes)
    {
        text += std::string(node.value);
        if (!node.children.IsEmpty())
            text += "{" + TreeText(node.children) + "}";
        text += " ";
    }
    return text;
}

class DataTypeDumpTest : public CGuiEditorFilesTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because user.path is read right after it.
        CGuiEditorFilesTest::SetUp();
        // The options of the log files, beside the user folder the file system was started with.
        std::string option = "-userdir=" + user.path;
        // The prefix and postfix go around the base name data_types, giving
        // logs/a_data_types_b.log under the user folder.
        std::vector<char*> argv = {const_cast<char*>("tollbeck"), option.data(),
                                   const_cast<char*>("-logprefix=a_"), const_cast<char*>("-logpostfix=_b")};
        // The existing command line is removed first, so that only these options are in force.
        DeleteCommandLine();
        CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    }
};
} // namespace

TEST(DataTypeTree, FiltersChooseGroupsAndMembers)
{
    SVocabularyFixture fixture;
    struct Case
    {
        const char* nameFilter;
        const char* typeFilter;
        uint8_t flags;
        const char* tree;
    };
    // A name filter picks members without regard to case: "G" keeps T's g and drops the global f.
    // Orphans have no members and ignore it, so O survives even "zz". A type is listed only with a
    // member to show, so the types flag alone gives nothing, and the functions flag alone reaches
    // just the global ones. The function "hidden" turns up in no row, as its type has no name.
    const Case cases[] = {
        {"", "", DATA_TYPES_FILTER_ALL, "Global Functions{f } Types{T{g } } Orphan Types{O } "},
        {"", "", 0, ""},
        {"zz", "", DATA_TYPES_FILTER_ALL, "Orphan Types{O } "},
        {"G", "", DATA_TYPES_FILTER_ALL, "Types{T{g } } Orphan Types{O } "},
        // The type filter touches the orphans only.
        {"", "zz", DATA_TYPES_FILTER_ALL, "Global Functions{f } Types{T{g } } "},
        {"", "o", DATA_TYPES_FILTER_ORPHAN_TYPES, "Orphan Types{O } "},
        {"", "", DATA_TYPES_FILTER_TYPES, ""},
        {"", "", DATA_TYPES_FILTER_FUNCTIONS, "Global Functions{f } "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeText(CGuiEditor::BuildDataTypeTree(fixture.vocabulary, c.nameFilter, c.typeFilter,
                                                         c.flags, false)),
                  c.tree)
            << c.nameFilter << "/" << c.typeFilter << "/" << int(c.flags);

    // Added after the table has run, since its rows expect T to hold nothing but g.
    fixture.AddPromote("p");
    EXPECT_EQ(
        TreeText(CGuiEditor::BuildDataTypeTree(fixture.vocabulary, "", "", DATA_TYPES_FILTER_ALL, false)),
        "Global Functions{f } Types{T{p g } } Orphan Types{O } ")
        << "promotes before functions";
    // The last argument turns on text formatting: functions in italics, promotes in bold, orphans
    // in a colour. The groups keep their fixed order, so index 0 is the global functions, 1 the
    // types and 2 the orphans.
    const CGuiEditor::NameTree::Nodes formatted =
        CGuiEditor::BuildDataTypeTree(fixture.vocabulary, "", "", DATA_TYPES_FILTER_ALL, true);
    EXPECT_EQ(formatted[0].children[0].value, FormatTextItalic("f"));
    EXPECT_EQ(formatted[1].children[0].value, CString("T")) << "type names stay plain";
    EXPECT_EQ(formatted[1].children[0].children[0].value, FormatTextBold("p"));
    EXPECT_EQ(formatted[2].children[0].value, FormatTextColor(0.5f, 0.5f, 1.0f, 1.0f, "O"));
}

TEST_F(DataTypeDumpTest, TheDumpWritesTheTreeAsIndentedText)
{
    SVocabularyFixture fixture;
    const SConsoleCommandResult result = CGuiEditor::DumpDataTypes(fixture.vocabulary);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, CString("Data types dumped to file"));
    // Each level adds one tab, and each closing brace is followed by an empty line, even inside a
    // group. That is why one stands between the end of T and the end of Types.
    EXPECT_EQ(user.Read("logs/a_data_types_b.log"), "Global Functions = {\n"
                                                    "\tf\n"
                                                    "}\n"
                                                    "\n"
                                                    "Types = {\n"
                                                    "\tT = {\n"
                                                    "\t\tg\n"
                                                    "\t}\n"
                                                    "\n"
                                                    "}\n"
                                                    "\n"
                                                    "Orphan Types = {\n"
                                                    "\tO\n"
                                                    "}\n"
                                                    "\n");
}

TEST_F(DataTypeDumpTest, AnUnopenableFileIsReportedAndNothingWritten)
{
    // A directory of the log file's exact name makes opening it for writing fail.
    std::filesystem::create_directories(user.path + "/logs/a_data_types_b.log");
    SVocabularyFixture fixture;
    const SConsoleCommandResult result = CGuiEditor::DumpDataTypes(fixture.vocabulary);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, CString("Unable to open file to log"));
}

TEST_F(CGuiEditorFilesTest, TypingAFilterExpandsTheTreeAndClearingItCollapses)
{
    LoadGui();
    MakeEditor();
    editor->Enable();
    CVlmGuiWidget* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);
    auto* filter = dynamic_cast<CVlmGuiEditbox*>(window->FindChildRecursive("filter"));
    auto* tree = dynamic_cast<CVlmGuiTree*>(window->FindChildRecursive("datatypes_tree"));
    // A widget that is missing and one of the wrong class both come out of the cast as null, so
    // one check covers both.
    ASSERT_TRUE(filter && tree);
    ASSERT_FALSE(tree->GetItems().IsEmpty()) << "filled when the window is built";
    EXPECT_FALSE(tree->GetItems()[0].item.expanded);

    // Setting the text is enough to refilter; no frame has to pass. The items are fetched afresh
    // after each change and checked for being empty before the first one is read.
    filter->SetText("Self");
    ASSERT_FALSE(tree->GetItems().IsEmpty());
    EXPECT_TRUE(tree->GetItems()[0].item.expanded);
    filter->SetText("");
    EXPECT_FALSE(tree->GetItems()[0].item.expanded);

    const uint8_t before = editor->GetDataTypeFilterFlags();
    editor->ToggleDataTypeFilter(DATA_TYPES_FILTER_TYPES);
    // Toggling flips this one bit and leaves the others, so the check holds whatever flags the
    // editor starts with.
    EXPECT_EQ(editor->GetDataTypeFilterFlags(), before ^ DATA_TYPES_FILTER_TYPES);
}

TEST_F(CGuiEditorFilesTest, TheTypeTreeGroupsTypesByFileAndGroup)
{
    LoadGui();
    MakeEditor();
    editor->Enable();
    const CGuiEditor::TypeTree::Nodes& files = editor->GetTypeNodes();
    const CGuiEditor::TypeTree::SNode* editorFile = nullptr;
    // The top level holds files, below them come groups, and the types are the leaves. File and
    // group nodes both carry their name in groupName.
    for (const auto& node : files)
        if (node.value.groupName == "gui/gui_editor/gui_editor.gui")
            editorFile = &node;
    ASSERT_NE(editorFile, nullptr);
    ASSERT_EQ(editorFile->children.GetSize(), 1);
    EXPECT_EQ(editorFile->children[0].value.groupName, CString("gui_editor_types"));
    bool found = false;
    for (const auto& leaf : editorFile->children[0].children)
        found |= leaf.value.typeName == "selection_line" && leaf.value.description;
    EXPECT_TRUE(found);

    CVlmGuiWidget* typeWindow = editor->GetWindow()->FindChildRecursive("typewindow");
    ASSERT_NE(typeWindow, nullptr);
    // The type window starts hidden, so the first toggle shows it and the second hides it again.
    EXPECT_FALSE(typeWindow->IsVisible());
    editor->ToggleTypeWindow();
    EXPECT_TRUE(typeWindow->IsVisible());
    editor->ToggleTypeWindow();
    EXPECT_FALSE(typeWindow->IsVisible());
}
