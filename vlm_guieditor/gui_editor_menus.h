// The GUI editor's add-property menus: the block overrides the selected description may still
// declare, its nested state and sound descriptions, and the attachto and format-override additions.
// Every addition is a recorded change.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"

class CGuiEditor;
class CVlmGuiContextMenu;

namespace GuiEditorMenusImpl
{
void ReportMissingWidget(const char* widgetName, const char* fileName);
}

// The file's top-level widget of that name, made under the root; null when the file has none or the
// widget is no T (which is then destroyed).
template <typename T>
T* CreateTypedWidgetFromFile(CVlmGuiContext* context, const char* fileName, const char* widgetName)
{
    CVlmGuiFactory& factory = context->GetFactory();
    const SVlmGuiOptimizedDesc* description = factory.FindWidgetDesc(fileName, widgetName);
    if (!description)
    {
        GuiEditorMenusImpl::ReportMissingWidget(widgetName, fileName);
        return nullptr;
    }
    CVlmGuiWidget* widget = factory.CreateWidget(*description, nullptr);
    T* typed = dynamic_cast<T*>(widget);
    if (widget && !typed)
        CVlmGuiWidget::Destroy(widget);
    return typed;
}

// Appends the blocks in reach of the description that no override on the scope or in the
// description hides, each block name once, in discovery order.
void CollectOverridableBlocks(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                              CVlmArray<const CVlmGuiFactory::SBlockOverrideDesc*>& scope,
                              CVlmArray<const CVlmGuiFactory::SBlockDesc*>& blocks);

// Null without a selected description or when the editor's file has no such menu.
CVlmGuiContextMenu* CreateBlockOverrideContextMenu(CGuiEditor& editor);
CVlmGuiContextMenu* CreateWidgetStateContextMenu(CGuiEditor& editor);

// An empty override of the block, appended to the description with that id; nothing when it is gone.
void AddBlockOverride(CGuiEditor& editor, uint64_t descriptionId, const CString& blockName);
// An empty nested description of the keyword, appended to the selected description.
void AddNestedDescription(CGuiEditor& editor, const CString& keyword, int tokenId);
void AddAttachTo(CGuiEditor& editor);
void AddFormatOverride(CGuiEditor& editor);
