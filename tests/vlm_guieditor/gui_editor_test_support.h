// Fixtures of the GUI editor tests: a GUI context on null devices over a started virtual file system
// whose user folder holds the shipped editor files (or replacements), with a data factory.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "tests/vlm_core/log_capture.h"
#include "tests/test_paths.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_guieditor/gui_editor.h"

inline std::string ReadShippedFile(const std::string& relative)
{
    std::ifstream in(TestSourceDir() + "/data/karvane/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
