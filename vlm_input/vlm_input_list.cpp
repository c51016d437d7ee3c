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
        SVlmInputListNode* next = node->next;
        delete node;
        node = next;
    }
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
}
