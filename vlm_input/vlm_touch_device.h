// The touch devices: the abstract CTouchDevice, the do-nothing one and the list of active touches.
#pragma once

#include "vlm_input/vlm_events.h"

#include <cstdint>
#include <vector>

struct STouchPoint
{
    std::int32_t id = -1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t previousX = 0;
    std::int32_t previousY = 0;
};

class CTouchDevice
{
public:
    virtual ~CTouchDevice() = default;
    virtual int GetTouchCount() = 0;
    // The empty touch point (id -1) for an index out of range.
    virtual STouchPoint GetTouch(int index) = 0;
    // The first active touch of that id, or the empty touch point.
    virtual STouchPoint FindTouch(int id) = 0;
    virtual void HandleTouchEvent(const SVlmTouchPart& touch) = 0;
};

class CNullTouchDevice : public CTouchDevice
{
public:
    int GetTouchCount() override { return 0; }
    STouchPoint GetTouch(int) override { return {}; }
    STouchPoint FindTouch(int) override { return {}; }
    void HandleTouchEvent(const SVlmTouchPart&) override {}
};

// One entry per active touch, in the order the touches began.
class CVlmTouchDevice : public CTouchDevice
{
public:
    int GetTouchCount() override { return static_cast<int>(m_touches.size()); }
    STouchPoint GetTouch(int index) override;
    STouchPoint FindTouch(int id) override;
    // A touch going down twice with one id is listed twice; going up removes the first.
    void HandleTouchEvent(const SVlmTouchPart& touch) override;

private:
    std::vector<STouchPoint>::iterator FindFirst(int id);

    std::vector<STouchPoint> m_touches;
};
