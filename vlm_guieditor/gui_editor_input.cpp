// The GUI editor's input while editing: its event filter over the editor layer, picking widgets of
// the running interface under a click, the tree steps of the selection and the move tool.
#include <SDL_keycode.h>

#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_input/keyevent.h"

namespace
{
// The focus reason the editor layer takes focus with when a click selects.
constexpr int32_t kPickFocusReason = 6;
// Clicks closer than this (squared, in pixels) are on the same spot.
constexpr float kSameSpotDistanceSquared = 2.0f;

// The key of a key press, or the first character of a text input; keypad Enter counts as Return.
int32_t KeyOf(const CVlmGuiEvent& event)
{
    int32_t key = 0;
    if (event.GetType() == VlmGui::EVENT_TEXT_INPUT)
    {
        const CString& text = static_cast<const CVlmGuiTextInputEvent&>(event).text;
        // Read as unsigned, since a byte above 127 could otherwise turn into a negative key.
        key = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    }
    else
        key = static_cast<const CVlmGuiKeyEvent&>(event).keyCode;
    return key == SDLK_KP_ENTER ? SDLK_RETURN : key;
}

// The buttons held at a press, the pressed one among them: a press and its release read in one
// frame leave the held bits without it.
int32_t PressedButtons(const CVlmGuiMouseEvent& press)
{
    return press.buttons | press.button;
}

// The topmost widget under the point in the whole tree, transparent ones and children outside their
// parent included, leaving out the editor's own widgets.
CVlmGuiWidget* FindTopmostWidget(CVlmGuiWidget* root, const CVector2f& position)
{
    const CVlmArray<CVlmGuiWidget*>& layers = root->GetChildren();
    // Later children lie on top, so the search runs from the last layer down to the first.
    for (int i = layers.GetSize() - 1; i >= 0; --i)
    {
        CVlmGuiWidget* layer = layers[i];
        if (IsEditorWidget(layer))
            continue;
        CVlmGuiWidget* hit = layer->GetWidgetAt(layer->MapFromGlobal(position), true, true);
        // A hit on an editor widget ends the search of this layer only; the next lower layer is
        // tried.
        if (hit && !IsEditorWidget(hit))
            return hit;
    }
    return nullptr;
}
} // namespace

// The active tool sees each event before the switch, whatever the switch then returns. That is how
// the move tool gets the middle press, which the switch passes over, and the mouse release, which
// ends in the default case.
bool CGuiEditor::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    if (m_activeTool)
        m_activeTool->HandleEvent(event);
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_MOVE:
        return false;
    case VlmGui::EVENT_MOUSE_PRESS:
    {
        const auto& mouse = static_cast<const CVlmGuiMouseEvent&>(event);
        // A press of another button while the left one is held counts too, because the held bits
        // are part of the test.
        if (!(PressedButtons(mouse) & VlmGui::MOUSE_LEFT))
            return false;
        m_guiContext->SetFocus(m_editorLayer, 0, kPickFocusReason);
        SelectAt(mouse.position);
        return true;
    }
    case VlmGui::EVENT_MOUSE_WHEEL:
        CyclePickCandidates(static_cast<const CVlmGuiMouseWheelEvent&>(event));
        return true;
    case VlmGui::EVENT_KEY_PRESS:
    case VlmGui::EVENT_TEXT_INPUT:
    {
        const int32_t key = KeyOf(event);
        // Tested without modifiers, so only the key left of 1 passes, to whoever else wants it.
        if (IsReservedEditorKey({key, 0, 0}))
        {
            event.SetAccepted(false);
            return false;
        }
        if (key == SDLK_DELETE)
        {
            DeleteSelectedDescription();
            return true;
        }
        return false;
    }
    default:
        return true;
    }
}

// Selects the topmost widget at first. A click on a new spot also collects everything stacked
// there as pick candidates; another click on the same spot replaces that first selection with the
// next candidate. With three candidates the index runs 0, 1, 2 and back to 0.
void CGuiEditor::SelectAt(const CVector2f& position)
{
    CVlmGuiWidget* root = m_guiContext->GetRoot();
    if (CVlmGuiWidget* hit = FindTopmostWidget(root, position))
        SelectWidget(hit);
    CVlmArray<CVlmGuiWidget*> stacked;
    root->CollectWidgetsAt(stacked, position, true, false);

    const CVector2f step = position - m_lastClick;
    // Compared squared to spare the root: a step of (1, 0) gives 1 and is the same spot, (1, 1)
    // gives 2 and is a new one.
    if (step.x * step.x + step.y * step.y >= kSameSpotDistanceSquared)
    {
        // Set only for a new spot, so a row of tiny steps is measured from the first click and
        // cannot creep along unnoticed.
        m_lastClick = position;
        ForgetPickCandidates();
        // The collected stack can hold hidden widgets and the editor's own; neither may become
        // selectable by cycling.
        for (CVlmGuiWidget* widget : stacked)
            if (widget->IsVisible() && !IsEditorWidget(widget))
                AddPickCandidate(widget);
    }
    else if (m_pickCandidates.GetSize() > 0)
    {
        m_pickIndex = (m_pickIndex + 1) % m_pickCandidates.GetSize();
        SelectWidget(m_pickCandidates[m_pickIndex]);
    }
}

void CGuiEditor::AddPickCandidate(CVlmGuiWidget* widget)
{
    m_pickCandidates.Add(widget);
    // The list holds plain pointers, so each widget reports its own destruction to be taken out.
    // The list's address serves as the owner key under which the callback is removed again.
    widget->GetDestroyedCallbacks().Add(&m_pickCandidates,
                                        [this](CVlmGuiWidget* gone) { RemovePickCandidate(gone); });
}

void CGuiEditor::RemovePickCandidate(CVlmGuiWidget* widget)
{
    const int index = m_pickCandidates.Find(widget);
    if (index < 0)
        return;
    widget->GetDestroyedCallbacks().RemoveOwner(&m_pickCandidates);
    m_pickCandidates.EraseRange(index, index + 1);
    // Keeps the index inside the list: with three candidates and index 2, losing one leaves two
    // and the index returns to 0. An emptied list also ends at 0.
    if (m_pickIndex >= m_pickCandidates.GetSize())
        m_pickIndex = 0;
}

void CGuiEditor::ForgetPickCandidates()
{
    // The callbacks go before the list is cleared, as only the list tells which widgets carry one.
    for (CVlmGuiWidget* widget : m_pickCandidates)
        widget->GetDestroyedCallbacks().RemoveOwner(&m_pickCandidates);
    m_pickCandidates.Clear();
    m_pickIndex = 0;
}

void CGuiEditor::CyclePickCandidates(const CVlmGuiMouseWheelEvent& event)
{
    const int count = m_pickCandidates.GetSize();
    if (count == 0)
        return;
    // A wheel value below 1 steps forward, others step back, both wrapping. With three candidates
    // at index 0, a value of -1 leads to 1, while a value of 1 makes the index -1 and so 2.
    if (event.wheel < 1)
        m_pickIndex = (m_pickIndex + 1) % count;
    else if (--m_pickIndex < 0)
        m_pickIndex = count - 1;
    SelectWidget(m_pickCandidates[m_pickIndex]);
}

bool CGuiEditor::SelectNextSibling()
{
    CVlmGuiWidget* parent = m_selectedWidget ? m_selectedWidget->GetParent() : nullptr;
    // With fewer than two children there is no other sibling to go to, and the step reports false.
    if (!parent || parent->GetChildren().GetSize() < 2)
        return false;
    const CVlmArray<CVlmGuiWidget*>& siblings = parent->GetChildren();
    const int index = siblings.Find(m_selectedWidget);
    // Wraps at the end: after index 2 of three siblings comes 0.
    SelectWidget(siblings[(index + 1) % siblings.GetSize()]);
    return true;
}

bool CGuiEditor::SelectPreviousSibling()
{
    CVlmGuiWidget* parent = m_selectedWidget ? m_selectedWidget->GetParent() : nullptr;
    if (!parent || parent->GetChildren().GetSize() < 2)
        return false;
    const CVlmArray<CVlmGuiWidget*>& siblings = parent->GetChildren();
    int index = siblings.GetSize() - 1;
    // Stops at 0 without comparing it, so index 0 means the first sibling, from which the step
    // wraps to the last.
    while (index > 0 && siblings[index] != m_selectedWidget)
        --index;
    SelectWidget(siblings[index == 0 ? siblings.GetSize() - 1 : index - 1]);
    return true;
}

bool CGuiEditor::SelectParent()
{
    CVlmGuiWidget* parent = m_selectedWidget ? m_selectedWidget->GetParent() : nullptr;
    if (!parent)
        return false;
    SelectWidget(parent);
    return true;
}

bool CGuiEditor::SelectChild()
{
    if (!m_selectedWidget || m_selectedWidget->GetChildren().GetSize() == 0)
        return false;
    // The first child is the lowest in the stack, the opposite end from where the click search
    // starts.
    SelectWidget(m_selectedWidget->GetChildren()[0]);
    return true;
}

bool CGuiEditor::FilterOutlinerWidgets()
{
    return m_outliner && m_outliner->FilterWidgets();
}

void CGuiEditor::BindShortcut(const char* name, bool (CGuiEditor::*step)())
{
    // Only a nonzero handle is kept. The callback captures this editor, so it must not outlive it;
    // the step's result becomes the callback's.
    if (const uint32_t handle = m_guiContext->GetShortcutManager().AddShortcutCallback(
            name, [this, step](uint32_t, const CString&, int32_t, uint32_t) { return (this->*step)(); }))
        m_shortcutHandles.Add(handle);
}

// ---- The move tool

SVlmGuiFileDesc* CGuiEditorMoveTool::GetSelectedPosition(Position& position) const
{
    static const int positionToken = LookupToken("position");
    const uint64_t id = m_editor->GetSelectedDescriptionId();
    SVlmGuiFileDesc* description =
        id ? FindDescriptionCached(m_editor->GetGuiContext()->GetFactory(), id) : nullptr;
    // Without a selection, or when its id leads to no description, the tool has nothing to move.
    if (!description)
        return nullptr;
    // A description without the property is movable as well and starts from the default position.
    position = Position();
    if (const SVlmGuiProperty* record = FindGuiProperty(description->properties, positionToken))
    {
        const Position* held = record->value.Get<Position>();
        // Moves add pixel steps, which would mean something else on a percentage, so one percent
        // axis is enough to refuse.
        if (!held || held->percent[0] || held->percent[1])
            return nullptr;
        position = *held;
    }
    return description;
}

void CGuiEditorMoveTool::Apply(SVlmGuiFileDesc& description, const Position& position)
{
    static const int positionToken = LookupToken("position");
    // Writes an interim value while a move is running; the undo entry is left to Record at its
    // end.
    m_editor->SetProperty<Position>(description, position, positionToken, false);
}

void CGuiEditorMoveTool::Record(SVlmGuiFileDesc& description, const Position& position)
{
    static const int positionToken = LookupToken("position");
    // Takes m_start as the old value, so a whole drag or run of key presses is undone in one step.
    m_editor->SetPropertyWithUndo<Position>(description, &m_start, position, positionToken, true);
}

void CGuiEditorMoveTool::HandleEvent(const CVlmGuiEvent& event)
{
    // The position is read back from the description for each event, so the description itself
    // carries the progress of a move between events.
    Position position;
    SVlmGuiFileDesc* description = GetSelectedPosition(position);
    if (!description)
        return;
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_MOVE:
    {
        const CVector2f& at = static_cast<const CVlmGuiMouseEvent&>(event).position;
        // Rounded down so that steps are whole pixels: from 10.7 to 11.2 the mouse moves from 10
        // to 11, a step of 1. Rounding errors do not add up over a drag.
        const CVector2f mouse(std::floor(at.x), std::floor(at.y));
        if (m_mouseDrag)
        {
            position.values[0] += mouse.x - m_lastMouse.x;
            position.values[1] += mouse.y - m_lastMouse.y;
            Apply(*description, position);
        }
        // Kept up to date without a drag too, so the first step of a drag starts from where the
        // mouse last was.
        m_lastMouse = mouse;
        break;
    }
    case VlmGui::EVENT_MOUSE_PRESS:
        // Pressing another button during a drag must not overwrite the start that undo returns to.
        if ((PressedButtons(static_cast<const CVlmGuiMouseEvent&>(event)) & VlmGui::MOUSE_MIDDLE) &&
            !m_mouseDrag)
        {
            m_start = position;
            m_mouseDrag = true;
        }
        break;
    case VlmGui::EVENT_MOUSE_RELEASE:
        if (m_mouseDrag)
        {
            // The moves have already been applied, so the position just read is the final one.
            Record(*description, position);
            m_mouseDrag = false;
        }
        break;
    case VlmGui::EVENT_KEY_PRESS:
    case VlmGui::EVENT_TEXT_INPUT:
    {
        CVector2f step;
        // The arrow key codes lie far above a single byte, so a text input never matches them.
        switch (KeyOf(event))
        {
        case SDLK_RIGHT:
            step = {1.0f, 0.0f};
            break;
        case SDLK_LEFT:
            step = {-1.0f, 0.0f};
            break;
        case SDLK_UP:
            step = {0.0f, -1.0f};
            break;
        case SDLK_DOWN:
            step = {0.0f, 1.0f};
            break;
        default:
            return;
        }
        // Repeated presses share one start: three steps right from x = 5 keep 5 as the start and
        // record 8.
        if (!m_keyboardMove)
            m_start = position;
        position.values[0] += step.x;
        position.values[1] += step.y;
        m_keyboardMove = true;
        Apply(*description, position);
        break;
    }
    case VlmGui::EVENT_KEY_RELEASE:
        // The key is not checked: the release of any key closes the move.
        if (m_keyboardMove)
        {
            Record(*description, position);
            m_keyboardMove = false;
        }
        break;
    default:
        break;
    }
}
