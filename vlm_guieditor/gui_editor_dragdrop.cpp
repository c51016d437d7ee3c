#include "vlm_guieditor/gui_editor_dragdrop.h"

#include <cstring>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_lookups.h"

namespace
{
// The drag record's word holds the offset as two float32, x in the low half.
uint64_t PackOffset(const CVector2f& offset)
{
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, &offset.x, sizeof(x));
    std::memcpy(&y, &offset.y, sizeof(y));
    return uint64_t(x) | (uint64_t(y) << 32);
}
} // namespace

CGuiEditorDragDrop::~CGuiEditorDragDrop()
{
    DestroyVisual();
}

void CGuiEditorDragDrop::DestroyVisual()
{
    if (!m_visual)
        return;
    SVlmGuiDragData& drag = m_editor->GetGuiContext()->GetDragState();
    if (drag.dragWidget == m_visual)
    {
        drag.dragWidget = nullptr;
        drag.word = 0;
    }
    CVlmGuiWidget::Destroy(m_visual);
    m_visual = nullptr;
}

void CGuiEditorDragDrop::OnDragStart(CVlmGuiWidget*, CVlmGuiDragStartEvent& event)
{
    CVlmGuiContext* context = m_editor->GetGuiContext();
    CVlmGuiFactory& factory = context->GetFactory();
    DestroyVisual();
    m_visual = factory.CreateWidgetFromFile(CGuiEditor::kEditorFile, kVisualWidget, nullptr);
    if (m_visual)
    {
        // Drawn by the context above everything, and never hit by the mouse.
        m_visual->SetParent(nullptr);
        MarkEditorWidgets(m_visual);
    }
    CVector2f offset;
    if (CVlmGuiWidget* preview = m_visual ? factory.CreateWidgetOfType(m_type, m_visual) : nullptr)
    {
        MarkEditorWidgets(preview);
        const CVector2f half = preview->GetSize() * 0.5f;
        if (CVlmGuiWidget* icon = m_visual->FindChildRecursive(kIconWidget))
        {
            icon->StackTop();
            icon->SetPosition(icon->GetAnchoredPosition() + half, icon->GetWidgetAnchor(), false);
        }
        offset = half * -preview->GetAccumulatedScale();
    }
    SGuiEditorDragDropData payload;
    payload.offset = offset;
    payload.type = m_type;
    if (event.dragData)
        event.dragData->Set(payload);
    SVlmGuiDragData& drag = context->GetDragState();
    drag.dragWidget = m_visual;
    drag.word = PackOffset(offset);
    drag.ownsDragWidget = false;
    event.Accept();
}

void CGuiEditorDragDrop::OnDropCompleted(CVlmGuiWidget*, CVlmGuiDragDropCompletedEvent& event)
{
    DestroyVisual();
    event.Accept();
}

void CGuiEditorDragDropTarget::RestoreTransparency()
{
    if (CVlmGuiWidget* window = m_editor->GetWindow())
        if (!window->IsTransparent())
            window->SetTransparent(true);
}

void CGuiEditorDragDropTarget::OnDragEnter(CVlmGuiWidget*, CVlmGuiDragDropEvent& event)
{
    if (CVlmGuiWidget* window = m_editor->GetWindow())
        window->SetTransparent(false);
    event.Accept();
}

void CGuiEditorDragDropTarget::OnDragLeave(CVlmGuiWidget*, CVlmGuiDragDropEvent& event)
{
    RestoreTransparency();
    event.Accept();
}

void CGuiEditorDragDropTarget::OnDrop(CVlmGuiWidget*, CVlmGuiDragDropEvent& event)
{
    RestoreTransparency();
    const SGuiEditorDragDropData* payload =
        event.dragData ? event.dragData->Find<SGuiEditorDragDropData>() : nullptr;
    CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    if (!payload || !factory.FindType(payload->type))
    {
        event.Ignore();
        return;
    }
    CVector2f point = payload->offset + event.position;
    CVlmArray<CVlmGuiWidget*> widgets;
    GetWidgetsOfDescription(m_editor->GetSelectedDescriptionId(), widgets);
    if (widgets.GetSize() > 0)
        point = widgets[0]->MapFromGlobal(point);
    SVlmGuiFileDesc description;
    description.name = payload->type;
    description.debugData = SVlmGuiDebugData::Create(0, nullptr);
    m_editor->AddWidgetDescription(std::move(description), m_editor->GetSelectedDescriptionId(), point);
    event.Accept();
}

void CGuiEditor::AddWidgetDescription(SVlmGuiFileDesc description, uint64_t parentId,
                                      const CVector2f& position)
{
    TDescriptionPath chain;
    SVlmGuiFileDesc* parent =
        parentId ? FindDescriptionById(m_guiContext->GetFactory(), nullptr, &chain, parentId, nullptr)
                 : nullptr;
    if (!parent)
        return;
    // Inside a layout the layout places the child: a position would only be overridden. A block
    // leaves its content to its container; an override's content goes wherever its block stands,
    // so a drop onto one gets no position.
    bool placed = !(parent->name == "blockoverride");
    for (const SVlmGuiFileDesc* element : chain)
        if (placed && !(element->name == "block"))
        {
            placed = !IsLayoutDescription(*element);
            break;
        }
    if (placed)
    {
        SVlmGuiProperty record;
        record.tokenId = LookupToken("position");
        record.value.Set(CVlmGuiPercentValue<2, float>{{position.x, position.y}, {false, false}});
        record.debugData = SVlmGuiDebugData::Create(0, nullptr);
        description.properties.Add(std::move(record));
    }
    // Filed as the reader files a child: under the widget keyword, the type being its name; under
    // any other token it is no child, so it would be neither made nor saved as one.
    SVlmGuiProperty entry;
    entry.tokenId = GUI_KEYWORD_WIDGET;
    entry.debugData = description.debugData;
    // Unsaved until its file is written: its row carries the mark like an edited one.
    SetDescModified(description, true);
    entry.value.Set(std::move(description));
    SetWidgetProperty(*parent, entry, parent->properties.GetSize(), true);
}
