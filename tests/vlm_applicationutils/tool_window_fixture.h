// The fixture of the developer tool windows: a GUI context on a null gfx system with the engine's
// GUI files loaded as the program loads them, made the tools' context, and a settings manager whose
// file lives in the test's user folder.
#pragma once

#include <cstring>

#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"

class CToolWindowTest : public GuiGfxTest
{
protected:
    void SetUp() override
    {
        GuiGfxTest::SetUp();
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        ToolsGuiContext = context;
        LoadGuiFolder(context, true, "gui", {});
        CreateSettingsManager();
    }

    void TearDown() override
    {
        // Open tool windows go with the context.
        ToolsGuiContext = nullptr;
        DestroyGuiContext(context);
        DestroySettingsManager();
        GuiGfxTest::TearDown();
    }

    static SConsoleCommandResult Run(const char* command, const ConsoleArguments& arguments = {})
    {
        const SConsoleCommand* found = CConsoleCommandRegistry::GetInstance().Find(command);
        EXPECT_NE(found, nullptr) << command;
        return found ? found->callback(arguments) : SConsoleCommandResult();
    }

    // The topmost widget of the default layer's tree of that name.
    CVlmGuiWidget* FindWindow(const char* name) const { return context->GetRoot()->FindChildRecursive(name); }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmGuiContext* context = nullptr;
};

// Runs the data statement on the object of the type: evaluated into result when one is given,
// else executed with the callback value as the running callback's word.
inline bool RunToolStatement(const char* text, void* object, int32_t typeId, CVlmDataValue* result = nullptr,
                             CVlmDataValue* callbackValue = nullptr)
{
    SVlmDataStatement statement;
    if (!GetDataFactory()->BuildStatement(text, static_cast<int>(std::strlen(text)), statement, true))
        return false;
    // One context per reference the statement makes, read-only or not, each the object.
    CVlmArray<SVlmDataContextAndType> contexts;
    for (const SVlmDataStatement::SContextRef& ref : statement.contextRefs)
        contexts.Add({ref.typeId == typeId ? object : nullptr, ref.typeId, true});
    CVlmDataValueArray values;
    values.Resize(statement.GetValueCount());
    return result ? statement.Evaluate(contexts, values, *result)
                  : statement.Execute(contexts, values, callbackValue);
}
