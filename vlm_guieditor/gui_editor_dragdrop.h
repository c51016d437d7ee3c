// Dragging a GUI type from the editor's type tree onto the edited interface: the source proxy of a
// type row shows a preview of the type under the mouse, the target proxy of the editor's window adds
// a description of the type to the selected one at the drop point.
#pragma once

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_widget.h"

class CGuiEditor;

// The payload of a type drag in the context's drag values.
struct SGuiEditorDragDropData
{
    // The preview's top-left corner from the mouse, in root pixels.
    CVector2f offset;
    CString type;
};

template <>
struct SVlmAnyNeverEqual<SGuiEditorDragDropData> : std::true_type
{
};

class CGuiEditorDragDrop : public CVlmGuiDragDropProxy
{
public:
    static constexpr const char* kVisualWidget = "editor_dragdrop_widget";
    static constexpr const char* kIconWidget = "editor_dragdrop_icon";

    // The name is copied: a reload frees the type record while the row lives on.
    CGuiEditorDragDrop(CGuiEditor* editor, const CString& type) : m_editor(editor), m_type(type) {}
    ~CGuiEditorDragDrop() override;

    void OnDragStart(CVlmGuiWidget* widget, CVlmGuiDragStartEvent& event) override;
    void OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.Ignore(); }
    void OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.Ignore(); }
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.Ignore(); }
    void OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.Ignore(); }
    void OnDropCompleted(CVlmGuiWidget* widget, CVlmGuiDragDropCompletedEvent& event) override;

    CVlmGuiWidget* GetVisual() const { return m_visual; }
    const CString& GetType() const { return m_type; }

private:
    void DestroyVisual();

    CGuiEditor* m_editor;
    CVlmGuiWidget* m_visual = nullptr;
    CString m_type;
};

class CGuiEditorDragDropTarget : public CVlmGuiDragDropProxy
{
public:
    explicit CGuiEditorDragDropTarget(CGuiEditor* editor) : m_editor(editor) {}

    void OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event) override { event.Ignore(); }
    // The window takes the hit tests while a drag is over it.
    void OnDragEnter(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDragLeave(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDragMove(CVlmGuiWidget*, CVlmGuiDragDropEvent& event) override { event.Ignore(); }
    void OnDrop(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDropCompleted(CVlmGuiWidget* widget, CVlmGuiDragDropCompletedEvent& event) override
    {
        OnDragLeave(widget, event);
    }

private:
    void RestoreTransparency();

    CGuiEditor* m_editor;
};
