// Helpers of the tools GUI tests: a GUI context over the engine's shipped GUI files (the search
// popup, the curve editor), the tools GUI context set to it, and statements run on a data object.
#pragma once

#include <cstring>

#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"

class CToolsGuiTest : public CGuiAssetTest
{
protected:
    void SetUp() override
    {
        CGuiAssetTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        RefreshVfsSearchPath();
        context->SetScreenSize({640.0f, 480.0f});
        LoadFolder();
        ToolsGuiContext = context;
    }
    void TearDown() override
    {
        ToolsGuiContext = nullptr;
        CGuiAssetTest::TearDown();
    }

    // Runs the statement on the object of type T: evaluated into result, or executed (with the
    // callback word) when result is null.
    template <typename T>
    bool RunOn(const char* text, T* object, CVlmDataValue* result = nullptr,
               const CVlmDataValue* word = nullptr)
    {
        SVlmDataStatement statement;
        if (!dataFactory.BuildStatement(text, static_cast<int>(strlen(text)), statement, true))
            return false;
        CVlmArray<SVlmDataContextAndType> contexts;
        contexts.Add({object, GetDataTypeId<T>(), false});
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        return result ? statement.Evaluate(contexts, values, *result)
                      : statement.Execute(contexts, values, const_cast<CVlmDataValue*>(word));
    }

    // One GUI update, which runs the data bindings.
    void Step() { context->Update(); }
};
