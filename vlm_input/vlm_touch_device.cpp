/*
 * Follows active touches through their phases: down appends an entry, moved updates the first
 * entry with that id, up erases it. Lookups return copies, so callers cannot change the list
 * through them.
 */
#include "vlm_input/vlm_touch_device.h"

#include <algorithm>

STouchPoint CVlmTouchDevice::GetTouch(int index)
{
    if (index < 0 || index >= GetTouchCount())
        return {};
    return m_touches[index];
}

std::vector<STouchPoint>::iterator CVlmTouchDevice::FindFirst(int id)
{
    return std::find_if(m_touches.begin(), m_touches.end(),
                        [id](const STouchPoint& p) { return p.id == id; });
}

STouchPoint CVlmTouchDevice::FindTouch(int id)
{
    auto it = FindFirst(id);
    return it == m_touches.end() ? STouchPoint{} : *it;
}

void CVlmTouchDevice::HandleTouchEvent(const SVlmTouchPart& touch)
{
    if (touch.phase == TOUCH_PHASE_DOWN)
    {
        // The previous position stays (0, 0) until the first move.
        m_touches.push_back({touch.id, touch.x, touch.y, 0, 0});
        return;
    }
    if (touch.phase != TOUCH_PHASE_UP && touch.phase != TOUCH_PHASE_MOVED)
        return;
    auto it = FindFirst(touch.id);
    if (it == m_touches.end())
        return;
    if (touch.phase == TOUCH_PHASE_UP)
    {
        // Later touches shift down one index here, so an index is no lasting handle; ids are.
        m_touches.erase(it);
        return;
    }
    // Saved before being overwritten: moving from (10, 20) to (15, 20) leaves (10, 20) as
    // previous.
    it->previousX = it->x;
    it->previousY = it->y;
    it->x = touch.x;
    it->y = touch.y;
}
