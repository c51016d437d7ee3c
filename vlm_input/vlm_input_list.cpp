/*
 * Keeps input events in a doubly linked list whose nodes own their copies. Removal has two forms,
 * chosen by the walk count: unlinking outside a walk, marking during one. Marked nodes stay
 * linked, so a walker has to test the consumed flag itself.
 */
#include "vlm_input/vlm_input_list.h"

void CVlmInputList::Append(const SVlmInputEvent& event)
{
    SVlmInputListNode* node = new SVlmInputListNode(event);
    node->previous = m_last;
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
}

void CVlmInputList::Remove(SVlmInputListNode* node)
{
    if (!node)
        return;
    // A marked node still counts in m_count; a later Remove outside a walk, or Clear, frees it.
    if (m_walkCount > 0)
    {
        node->consumed = true;
        return;
    }
    (node->previous ? node->previous->next : m_first) = node->next;
    (node->next ? node->next->previous : m_last) = node->previous;
    --m_count;
    delete node;
}

void CVlmInputList::Clear()
{
    for (SVlmInputListNode* node = m_first; node;)
    {
        // The link is read before the delete, since the node's memory is gone afterwards.
        SVlmInputListNode* next = node->next;
        delete node;
        node = next;
    }
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
}

// Only marks, so links and count stay as they are: of a key press and a button release after the
// node, just the press becomes consumed.
void CVlmInputList::DropStaleAfter(SVlmInputListNode* node)
{
    for (SVlmInputListNode* later = node ? node->next : m_first; later; later = later->next)
        if (!OutlastsModalWait(later->event))
            later->consumed = true;
}

bool OutlastsModalWait(const SVlmInputEvent& event)
{
    switch (event.kind)
    {
    case INPUT_EVENT_MOUSE:
        return event.mouse.type == MOUSE_EVENT_TYPE_RELEASED;
    case INPUT_EVENT_KEY:
        return event.key.released != 0;
    case INPUT_EVENT_TOUCH:
        return event.touch.phase == TOUCH_PHASE_UP;
    case INPUT_EVENT_GAME_CONTROLLER:
        return event.controller.type == CONTROLLER_EVENT_ADDED ||
               event.controller.type == CONTROLLER_EVENT_REMOVED ||
               event.controller.type == CONTROLLER_EVENT_BUTTON_RELEASED;
    default:
        return false;
    }
}
