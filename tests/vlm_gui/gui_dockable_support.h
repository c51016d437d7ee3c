// Helpers of the dockable tests: a GUI context over a virtual file system that holds the engine's
// data (for gui/toolslayout.gui) and the test's own files, panels made in code, and a statement on
// a dockable run through the data system.
#pragma once

#include <cstring>
#include <string>

#include "tests/test_paths.h"
#include "tests/vlm_gui/gui_asset_test_support.h"
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"

// A panel whose content, made in code, is a non-transparent widget of its name and size.
class CCodePanel : public CVlmDockable
{
public:
    CCodePanel(const char* name, CVector2f size) : m_name(name), m_size(size) {}

    CVlmGuiWidget* CreateContent(CVlmGuiContext* context) override
    {
        CVlmGuiWidget* widget = new CVlmGuiWidget(context);
        widget->SetName(m_name);
        widget->SetParent(context->GetRoot());
        widget->Resize(m_size, kGuiAnchorTopLeft, false, false);
        widget->SetTransparent(false);
        return widget;
    }
    bool CanClose() override { return closeable; }

    bool closeable = true;

private:
    CString m_name;
    CVector2f m_size;
};

class CGuiDockableTest : public CGuiAssetTest
{
protected:
    void SetUp() override
    {
        CGuiAssetTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        RefreshVfsSearchPath();
    }

    // A new context, whose manager reads the layout files written so far, with the GUI files loaded.
    void Restart()
    {
        DestroyGuiContext(context);
        SetGuiReferenceScreenSize({640.0f, 480.0f});
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        context->SetScreenSize({640.0f, 480.0f});
        LoadFolder();
    }

    CVlmGuiDockableManager& Manager() { return context->GetDockableManager(); }

    // A type whose panels are code panels of the type's name and the size.
    const CVlmGuiDockableManager::SRegisteredDockable* RegisterCodeType(const char* name, bool framed,
                                                                        CVector2f size = {100.0f, 50.0f})
    {
        return Manager().RegisterDockableType([name, size] { return new CCodePanel(name, size); }, name, name,
                                              framed);
    }

    // Runs the statement on the dockable: evaluated into result, or executed when result is null.
    bool RunOnDockable(const char* text, CDockableInternal* internal, CVlmDataValue* result = nullptr)
    {
        SVlmDataStatement statement;
        if (!dataFactory.BuildStatement(text, static_cast<int>(strlen(text)), statement, true))
            return false;
        CVlmArray<SVlmDataContextAndType> contexts;
        contexts.Add({internal, GetDataTypeId<CDockableInternal>(), true});
        CVlmDataValueArray values;
        values.Resize(statement.GetValueCount());
        return result ? statement.Evaluate(contexts, values, *result)
                      : statement.Execute(contexts, values, nullptr);
    }

    int WindowFrameOf(CDockableInternal* internal)
    {
        CVlmDataValue result;
        if (!RunOnDockable("Dockable.GetWindowFrame", internal, &result))
            return -1;
        const int32_t* frame = result.Get<int32_t>();
        return frame ? *frame : -1;
    }
};
