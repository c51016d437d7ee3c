// The mouse and keyboard devices: their observer lists, the abstract CMouse and CKeyBoard, the
// do-nothing devices of a program without a window, and the SDL devices of a windowed program.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_input/vlm_observable.h"

#include <cstdint>

struct SNativeCursor;

// The pointer position in the pair of the button concerned; every other value is -1.
struct SMouseButtonPositions
{
    std::int32_t leftX = -1;
    std::int32_t leftY = -1;
    std::int32_t rightX = -1;
    std::int32_t rightY = -1;
    std::int32_t middleX = -1;
    std::int32_t middleY = -1;
};

class CMouseButtonPressedObserver
{
public:
    virtual ~CMouseButtonPressedObserver() = default;
    virtual void OnMouseButtonPressed(const SMouseButtonPositions* positions) = 0;
};
class CMouseButtonReleasedObserver
{
public:
    virtual ~CMouseButtonReleasedObserver() = default;
    virtual void OnMouseButtonReleased(const SMouseButtonPositions* positions) = 0;
};
class CMouseDoubleClickObserver
{
public:
    virtual ~CMouseDoubleClickObserver() = default;
    virtual void OnMouseDoubleClick(const SMouseButtonPositions* positions) = 0;
};
class CMouseMovedObserver
{
public:
    virtual ~CMouseMovedObserver() = default;
    virtual void OnMouseMoved(std::int32_t x, std::int32_t y) = 0;
};
class CMouseWheelObserver
{
public:
    virtual ~CMouseWheelObserver() = default;
    virtual void OnMouseWheel(std::int32_t delta) = 0;
};
// Key events reach the GUI as input events; nothing notifies these.
class CKeyPressedObserver
{
public:
    virtual ~CKeyPressedObserver() = default;
    virtual void OnKeyPressed(std::int32_t keyCode) = 0;
};
class CKeyReleasedObserver
{
public:
    virtual ~CKeyReleasedObserver() = default;
    virtual void OnKeyReleased(std::int32_t keyCode) = 0;
};

class CMouseButtonPressedObservable
    : public CObservable<CMouseButtonPressedObserver, CMouseButtonPressedObservable>
{
};
class CMouseButtonReleasedObservable
    : public CObservable<CMouseButtonReleasedObserver, CMouseButtonReleasedObservable>
{
};
class CMouseDoubleClickObservable : public CObservable<CMouseDoubleClickObserver, CMouseDoubleClickObservable>
{
};
class CMouseMovedObservable : public CObservable<CMouseMovedObserver, CMouseMovedObservable>
{
};
class CMouseWheelObservable : public CObservable<CMouseWheelObserver, CMouseWheelObservable>
{
};
class CKeyPressedObservable : public CObservable<CKeyPressedObserver, CKeyPressedObservable>
{
};
class CKeyReleasedObservable : public CObservable<CKeyReleasedObserver, CKeyReleasedObservable>
{
};

// Where the mouse position comes from.
enum EMouseMode : std::int32_t
{
    MOUSE_MODE_HARDWARE = 0,
    // The program sets the position.
    MOUSE_MODE_EMULATED = 1,
    MOUSE_MODE_OFF = 2,
};

// What CMouse::HandleEvent is told; a and b are a position, a wheel step in b, or a motion.
enum EMouseEventCode : int
{
    MOUSE_EVENT_WHEEL = 0,
    MOUSE_EVENT_LEFT_PRESSED = 1,
    MOUSE_EVENT_RIGHT_PRESSED = 2,
    MOUSE_EVENT_MIDDLE_PRESSED = 3,
    MOUSE_EVENT_LEFT_RELEASED = 4,
    MOUSE_EVENT_RIGHT_RELEASED = 5,
    MOUSE_EVENT_MIDDLE_RELEASED = 6,
    MOUSE_EVENT_LEFT_DOUBLE_CLICK = 7,
    MOUSE_EVENT_RIGHT_DOUBLE_CLICK = 8,
    MOUSE_EVENT_MIDDLE_DOUBLE_CLICK = 9,
    MOUSE_EVENT_RELATIVE_MOTION = 10,
};

constexpr int kMouseCursorCount = 28;

class CMouse : public CMouseButtonPressedObservable,
               public CMouseButtonReleasedObservable,
               public CMouseDoubleClickObservable,
               public CMouseMovedObservable,
               public CMouseWheelObservable
{
public:
    CMouse();
    ~CMouse() override;

    virtual void SetCursor(int type) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void SetRelativeMode(bool relative) = 0;
    virtual bool IsRelativeMode() = 0;
    virtual void WarpTo(const CVector2i& point) = 0;
    virtual int GetCursor() { return m_cursorType; }
    // One path per cursor type; a shorter list leaves the rest as arrows.
    virtual void LoadCursors(const CVlmArray<CString>& paths) = 0;
    // True when the code was one the device handles.
    virtual bool HandleEvent(int code, int a, int b) = 0;
    // True when the pointer moved since the last update.
    virtual bool Update() = 0;
    virtual void SetWheelFactor(int factor) = 0;
    virtual void ClearUpdated() = 0;
    virtual bool IsRightButtonDown() = 0;
    virtual bool IsLeftButtonDown() = 0;
    virtual bool IsMiddleButtonDown() = 0;
    virtual void SetPosition(const CVector2i& point) = 0;
    virtual void SetLimits(const CVector2i& size) = 0;
    virtual void ClearChanged() = 0;
    virtual CVector2i GetMotion() = 0;
    virtual CVector2i GetPosition() = 0;
    virtual bool HasMoved() = 0;
    virtual int GetWheelTotal() = 0;
    virtual int GetWheelDelta() = 0;
    virtual CVector2i GetGlobalPosition() = 0;
    virtual CVector2i GetRelativeMotion() = 0;
    virtual bool HasChanged() = 0;
    virtual bool IsInsideWindow() = 0;
    virtual void SetInsideWindow(bool inside) = 0;
    virtual int GetMode() { return m_mode; }
    virtual void SetMode(int mode) { m_mode = mode; }
    virtual void ClampPosition() = 0;

protected:
    std::int32_t m_cursorType = 0;
    std::int32_t m_motionX = 0;
    std::int32_t m_motionY = 0;
    std::int32_t m_wheelDelta = 0;
    std::int32_t m_positionX = 0;
    std::int32_t m_positionY = 0;
    std::int32_t m_wheelTotal = 0;
    bool m_leftDown = false;
    bool m_rightDown = false;
    bool m_middleDown = false;
    // One per button; nothing reads them yet.
    CHighPerformanceClock* m_buttonClocks[3];
    std::int32_t m_mode = MOUSE_MODE_HARDWARE;
    std::int32_t m_wheelFactor = 1;
    std::int32_t m_limitWidth = 0;
    std::int32_t m_limitHeight = 0;
    double m_clickInterval = 0.2;
};

// The mouse of a program without a window: it reports nothing but keeps its mode and lists.
class CNullMouse : public CMouse
{
public:
    void SetCursor(int) override {}
    void ShowCursor(bool) override {}
    void SetRelativeMode(bool) override {}
    bool IsRelativeMode() override { return false; }
    void WarpTo(const CVector2i&) override {}
    void LoadCursors(const CVlmArray<CString>&) override {}
    bool HandleEvent(int, int, int) override { return false; }
    bool Update() override { return false; }
    void SetWheelFactor(int) override {}
    void ClearUpdated() override {}
    bool IsRightButtonDown() override { return false; }
    bool IsLeftButtonDown() override { return false; }
    bool IsMiddleButtonDown() override { return false; }
    void SetPosition(const CVector2i&) override {}
    void SetLimits(const CVector2i&) override {}
    void ClearChanged() override {}
    CVector2i GetMotion() override { return {}; }
    CVector2i GetPosition() override { return {}; }
    bool HasMoved() override { return false; }
    int GetWheelTotal() override { return 0; }
    int GetWheelDelta() override { return 0; }
    CVector2i GetGlobalPosition() override { return {}; }
    CVector2i GetRelativeMotion() override { return {}; }
    bool HasChanged() override { return false; }
    bool IsInsideWindow() override { return false; }
    void SetInsideWindow(bool) override {}
    void ClampPosition() override {}
};

// The windowed program's mouse over SDL. Per frame: the event pump's HandleEvent calls, then
// ClearUpdated, then Update.
class CVlmMouse : public CMouse
{
public:
    CVlmMouse();

    void SetCursor(int type) override;
    void ShowCursor(bool show) override;
    void SetRelativeMode(bool relative) override;
    bool IsRelativeMode() override;
    // Emulated and off modes only store the point; hardware mode moves the pointer in the window.
    void WarpTo(const CVector2i& point) override;
    void LoadCursors(const CVlmArray<CString>& paths) override;
    bool HandleEvent(int code, int a, int b) override;
    bool Update() override;
    void SetWheelFactor(int factor) override { m_wheelFactor = factor; }
    void ClearUpdated() override { m_updated = false; }
    bool IsRightButtonDown() override { return m_rightDown; }
    bool IsLeftButtonDown() override { return m_leftDown; }
    bool IsMiddleButtonDown() override { return m_middleDown; }
    void SetPosition(const CVector2i& point) override;
    void SetLimits(const CVector2i& size) override;
    void ClearChanged() override { m_changed = false; }
    CVector2i GetMotion() override { return {m_motionX, m_motionY}; }
    CVector2i GetPosition() override;
    bool HasMoved() override { return m_motionX != 0 || m_motionY != 0; }
    int GetWheelTotal() override { return m_wheelFactor * m_wheelTotal; }
    int GetWheelDelta() override { return m_wheelFactor * m_wheelDelta; }
    CVector2i GetGlobalPosition() override;
    CVector2i GetRelativeMotion() override { return {m_relativeX, m_relativeY}; }
    bool HasChanged() override { return m_changed; }
    bool IsInsideWindow() override { return m_insideWindow; }
    void SetInsideWindow(bool inside) override { m_insideWindow = inside; }
    // Lower bound first, so a zero limit gives 0.
    void ClampPosition() override;

    bool IsUpdated() const { return m_updated; }
    SNativeCursor* GetCursorHandle(int type) const { return m_cursors[type]; }

private:
    void NotifyButton(int button, bool pressed, bool doubleClick, int x, int y);

    bool m_wheelPending = false;
    bool m_changed = false;
    bool m_updated = false;
    bool m_insideWindow = false;
    SNativeCursor* m_cursors[kMouseCursorCount] = {};
    std::int32_t m_relativeX = 0;
    std::int32_t m_relativeY = 0;
};

class CKeyBoard : public CKeyPressedObservable, public CKeyReleasedObservable
{
public:
    virtual bool IsKeyDown(int keyCode) = 0;
    virtual bool IsShiftDown() = 0;
    virtual bool IsAltDown() = 0;
    virtual bool IsControlDown() = 0;
    virtual bool IsSystemKeyDown() = 0;
};

class CNullKeyBoard : public CKeyBoard
{
public:
    bool IsKeyDown(int) override { return false; }
    bool IsShiftDown() override { return false; }
    bool IsAltDown() override { return false; }
    bool IsControlDown() override { return false; }
    bool IsSystemKeyDown() override { return false; }
};

// Reads SDL's keyboard state on each question; a key without a scancode is up.
class CVlmKeyBoard : public CKeyBoard
{
public:
    bool IsKeyDown(int keyCode) override;
    bool IsShiftDown() override;
    bool IsAltDown() override;
    bool IsControlDown() override;
    bool IsSystemKeyDown() override;
};
