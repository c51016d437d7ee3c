// Fixtures of the GUI editor tests: a GUI context on null devices over a started virtual file system
// whose user folder holds the shipped editor files (or replacements), with a data factory.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_guieditor/gui_editor.h"

inline std::string ReadShippedFile(const std::string& relative)
{
    std::ifstream in(TestSourceDir() + "/data/karvane/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Outliner's file and the window type its panel is made in. The type goes under the name the
// dockable tests use, so that a cached folder listing never names a file missing from their folder.
inline void AddOutlinerFiles(std::vector<std::pair<std::string, std::string>>& files)
{
    files.push_back({"gui/gui_editor/gui_editor_outliner.gui",
                     ReadShippedFile("gui/gui_editor/gui_editor_outliner.gui")});
    files.push_back({"gui/test_dockables.gui", ReadShippedFile("gui/toolslayout.gui")});
}

// Files under the user folder before SetUp starts the file system; the shipped editor files unless
// a test replaced them in its constructor.
class CGuiEditorFilesTest : public CGuiTest
{
protected:
    CGuiEditorFilesTest()
    {
        editorGui = ReadShippedFile("gui/gui_editor/gui_editor.gui");
        editorShortcuts = ReadShippedFile("gui/gui_editor/gui_editor_shortcuts.shortcuts");
    }

    void SetUp() override
    {
        user.Write("gui/gui_editor/gui_editor.gui", editorGui);
        user.Write("gui/gui_editor/gui_editor_shortcuts.shortcuts", editorShortcuts);
        for (const auto& [path, text] : extraFiles)
            user.Write(path, text);
        ASSERT_EQ(StartTestVfs(user), user.path + "/");
        SetDataFactory(&dataFactory);
        context->SetScreenSize({480.0f, 320.0f});
    }
    void TearDown() override
    {
        delete editor;
        editor = nullptr;
        SetDataFactory(nullptr);
        StopTestVfs();
    }

    void LoadGui() { LoadGuiFolder(context, false, "gui", {}); }
    void MakeEditor() { editor = new CGuiEditor(context); }

    std::string editorGui;
    std::string editorShortcuts;
    std::vector<std::pair<std::string, std::string>> extraFiles;
    CTempFolder user;
    CVlmDataFactory dataFactory;
    CGuiEditor* editor = nullptr;
};

// The editor files and one fixture file, read, with an editor made over them.
class CGuiEditorFixtureTest : public CGuiEditorFilesTest
{
protected:
    static constexpr const char* kFixtureFile = "gui/fixture.gui";

    explicit CGuiEditorFixtureTest(const char* fixture) { extraFiles.push_back({kFixtureFile, fixture}); }

    void SetUp() override
    {
        CGuiEditorFilesTest::SetUp();
        LoadGui();
        // Read on its own: an earlier test's listing of the folder may be the cached one.
        if (!Factory().FindGuiAsset(kFixtureFile))
            LoadGuiFolder(context, false, "gui", {}, kFixtureFile);
        MakeEditor();
    }

    CVlmGuiFactory& Factory() { return context->GetFactory(); }
    // The fixture's last top-level description.
    SVlmGuiFileDesc& Top()
    {
        CVlmArray<const SVlmGuiFileDesc*> widgets;
        CollectChildDescriptions(Factory(), Factory().FindGuiAsset(kFixtureFile)->root, widgets);
        return const_cast<SVlmGuiFileDesc&>(*widgets[widgets.GetSize() - 1]);
    }
    // The first description below the top-level one whose name property is the text; null for none.
    SVlmGuiFileDesc* Named(const char* name) { return Named(Top(), name); }
    SVlmGuiFileDesc* Named(const SVlmGuiFileDesc& under, const char* name)
    {
        static const int nameToken = LookupToken("name");
        CVlmArray<const SVlmGuiFileDesc*> children;
        CollectChildDescriptions(Factory(), under, children);
        for (const SVlmGuiFileDesc* child : children)
        {
            const SVlmGuiProperty* property = FindGuiProperty(child->properties, nameToken);
            const CString* text = property ? property->value.Get<CString>() : nullptr;
            if (text && *text == name)
                return const_cast<SVlmGuiFileDesc*>(child);
            if (SVlmGuiFileDesc* found = Named(*child, name))
                return found;
        }
        return nullptr;
    }
    static uint64_t IdOf(const SVlmGuiFileDesc& description) { return description.debugData->nodeId; }
};
