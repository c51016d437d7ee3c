/*
 * Builds the window of one editor panel and exposes the panel to GUI files. CreatePanelWindow
 * makes the parentless content first, then the window and its frame, moves the content into the
 * frame and binds the window to the panel. That binding lets the data functions registered at the
 * bottom receive the panel as their object.
 */
#include "vlm_guieditor/gui_editor_dockable.h"

#include <algorithm>

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_guieditor/gui_editor_lookups.h"

CVlmGuiWidget* CVlmGuiEditorDockable::CreateContent(CVlmGuiContext* context)
{
    CVlmGuiWidget* content = CVlmDockable::CreateContent(context);
    if (content)
        MarkEditorWidgets(content);
    return content;
}

CVlmGuiWidget* CVlmGuiEditorDockable::CreatePanelWindow(CVlmGuiContext* context, CVlmGuiWidget* parent)
{
    CVlmGuiFactory& factory = context->GetFactory();
    CVlmGuiWidget* content = CreateContent(context);
    CVlmGuiWidget* window = factory.CreateWidgetOfType(kWindowType, parent);
    if (!window)
    {
        // The content was made without a parent, so nothing else would free it once the window
        // fails.
        CVlmGuiWidget::Destroy(content);
        return nullptr;
    }
    // The editor's own handling of presses and wheel turns sits above the window.
    window->SetMouseFilter(0);
    // Passing the window's own size changes nothing unless the screen is smaller.
    ResizeWithinScreen(window, window->GetSize());
    CVlmGuiWidget* frame = factory.CreateWidgetOfType(kFrameType, window);
    if (frame)
        frame->StackBottom();
    // Content that finds no place in the frame would float over the edited interface: it goes.
    if (content && !(frame && PlaceDockableContent(factory, frame, content)))
        CVlmGuiWidget::Destroy(content);
    // CreateContent marked only the content; the window and frame get their marks here.
    MarkEditorWidgets(window);
    SetWidgetDataContext(window, this, this, GetDataTypeId<CVlmGuiEditorDockable>(), true);
    OnContentCreated(window);
    return window;
}

float CVlmGuiEditorDockable::GetColumnSplit(const CVector2f& screen)
{
    // On a height of 1080 half the column is 530, so the 512 limit holds and the split is at 532;
    // on 720 half is 350 and the split is at 370.
    return kColumnTop + std::min(kPropertiesHeight, std::max(0.0f, screen.y - kColumnTop) * 0.5f);
}

void CVlmGuiEditorDockable::ResizeWithinScreen(CVlmGuiWidget* window, const CVector2f& size)
{
    // A window larger than the screen could not be moved back into it.
    const CVector2f& screen = window->GetContext()->GetScreenSize();
    CVector2f fitted = size;
    // With a screen size of zero the cut would collapse the window, so the requested size is kept.
    if (screen.x > 0.0f && screen.y > 0.0f)
        fitted = {std::min(size.x, screen.x), std::min(size.y, screen.y)};
    if (fitted != window->GetSize())
        window->Resize(fitted, window->GetWidgetAnchor(), false, false);
}

namespace
{
bool Title(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CVlmGuiEditorDockable*>(object)->GetTitle());
    return true;
}

bool OnClose(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CVlmGuiEditorDockable*>(object)->Close();
    return true;
}

bool RegisterGuiEditorDockable()
{
    bool registered = RegisterDataType<CVlmGuiEditorDockable>("GuiEditorDockable");
    // Using &= rather than && means a failed registration does not keep the later ones from being
    // attempted.
    registered &= RegisterTypeDataFunction<CVlmGuiEditorDockable, CString>("Title", &Title, nullptr, nullptr,
                                                                           nullptr, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiEditorDockable, void>("OnClose", nullptr, nullptr, nullptr,
                                                                        &OnClose, 0);
    return registered;
}

// Exists for its initializer, which registers the type during static initialization.
[[maybe_unused]] const bool g_guiEditorDockableRegistered = RegisterGuiEditorDockable();
} // namespace
