/*
 * Turns pumped mouse events and polled SDL state into stored values and observer calls. Buttons
 * and wheel arrive through HandleEvent, which notifies at once, while pointer movement is found in
 * Update by comparing SDL's position with the stored one. The mode decides the source of the
 * position: outside hardware mode Update does nothing and the stored point changes only through
 * WarpTo, SetPosition or ClampPosition. The keyboard part stores nothing and asks SDL on each
 * query.
 */
#include "vlm_input/vlminput.h"

#include "platform/native_input.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_input/vlm_window.h"

#include <SDL2/SDL.h>

#include <algorithm>

// The clock pointers have no initialiser in the class, so they must be filled here before the
// destructor deletes them.
CMouse::CMouse()
{
    for (CHighPerformanceClock*& clock : m_buttonClocks)
        clock = new CHighPerformanceClock();
}

CMouse::~CMouse()
{
    for (CHighPerformanceClock* clock : m_buttonClocks)
        delete clock;
}

CVlmMouse::CVlmMouse() = default;

void CVlmMouse::SetCursor(int type)
{
    // Asking for the current type is skipped, which spares a native call when the same cursor is
    // requested repeatedly. The type starts at 0, so a first request for 0 also returns here.
    if (type < 0 || type >= kMouseCursorCount || !m_cursors[type] || type == m_cursorType)
        return;
    m_cursorType = type;
    SetNativeCursor(m_cursors[type]);
}

void CVlmMouse::ShowCursor(bool show)
{
    SDL_ShowCursor(show ? 1 : 0);
}

void CVlmMouse::SetRelativeMode(bool relative)
{
    if (SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) != 0)
        SDL_GetError();
}

bool CVlmMouse::IsRelativeMode()
{
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void CVlmMouse::WarpTo(const CVector2i& point)
{
    if (m_mode != MOUSE_MODE_HARDWARE)
    {
        // Stored as given, without the clamping that SetPosition applies.
        m_positionX = point.x;
        m_positionY = point.y;
        return;
    }
    if (SDL_Window* window = EnsureWindowHolder()->GetHandle())
        SDL_WarpMouseInWindow(window, point.x, point.y);
}

void CVlmMouse::LoadCursors(const CVlmArray<CString>& paths)
{
    std::fill(std::begin(m_cursors), std::end(m_cursors), nullptr);
    for (int i = 0; i < kMouseCursorCount; ++i)
    {
        // With five paths, slots 5 to 27 take the arrow here; an empty path or a file the virtual
        // file system lacks does the same for its own slot.
        if (i >= paths.GetSize() || paths[i].empty() || !VfsFileExists(paths[i]))
        {
            m_cursors[i] = LoadArrowCursor();
            continue;
        }
        // The native loader opens a file by its real name, so the virtual path is joined to the
        // directory that holds it.
        CString fileName = GetVfsRealDirectory(paths[i]) + "/" + paths[i];
        m_cursors[i] = LoadCursorFromFile(fileName.c_str());
        if (!m_cursors[i])
        {
            m_cursors[i] = LoadArrowCursor();
            VLM_LOG_STREAM(LOG_CHANNEL_SYSTEM) << "Error loading cursor: " << fileName;
        }
    }
}

// Button is 0 for left, 1 for right and 2 for middle, and indexes both arrays unchecked. The y
// value is written through the pointer to x, so each X field of SMouseButtonPositions must stay
// directly followed by its Y. A double click notifies its own observers and leaves the down flags
// alone.
void CVlmMouse::NotifyButton(int button, bool pressed, bool doubleClick, int x, int y)
{
    SMouseButtonPositions positions;
    bool* flags[] = {&m_leftDown, &m_rightDown, &m_middleDown};
    std::int32_t* pairs[] = {&positions.leftX, &positions.rightX, &positions.middleX};
    pairs[button][0] = x;
    pairs[button][1] = y;
    if (doubleClick)
    {
        CMouseDoubleClickObservable::NotifyObservers([&](CMouseDoubleClickObserver* observer)
                                                     { observer->OnMouseDoubleClick(&positions); });
        return;
    }
    *flags[button] = pressed;
    // The flag is already updated at this point, so observers that query the button see its new
    // state.
    if (pressed)
        CMouseButtonPressedObservable::NotifyObservers([&](CMouseButtonPressedObserver* observer)
                                                       { observer->OnMouseButtonPressed(&positions); });
    else
        CMouseButtonReleasedObservable::NotifyObservers([&](CMouseButtonReleasedObserver* observer)
                                                        { observer->OnMouseButtonReleased(&positions); });
}

bool CVlmMouse::HandleEvent(int code, int a, int b)
{
    switch (code)
    {
    case MOUSE_EVENT_WHEEL:
        // The delta holds just the latest step while the total adds up: steps of 1 and 2 in one
        // frame leave a delta of 2 and add 3. Observers get the raw step, without the wheel
        // factor.
        m_wheelDelta = b;
        CMouseWheelObservable::NotifyObservers([b](CMouseWheelObserver* observer)
                                               { observer->OnMouseWheel(b); });
        m_wheelTotal += b;
        m_wheelPending = true;
        break;
    case MOUSE_EVENT_LEFT_PRESSED:
    case MOUSE_EVENT_RIGHT_PRESSED:
    case MOUSE_EVENT_MIDDLE_PRESSED:
        // The subtraction relies on the codes running left, right, middle within each group: a
        // right release is 5 - 4 = 1.
        NotifyButton(code - MOUSE_EVENT_LEFT_PRESSED, true, false, a, b);
        break;
    case MOUSE_EVENT_LEFT_RELEASED:
    case MOUSE_EVENT_RIGHT_RELEASED:
    case MOUSE_EVENT_MIDDLE_RELEASED:
        NotifyButton(code - MOUSE_EVENT_LEFT_RELEASED, false, false, a, b);
        break;
    case MOUSE_EVENT_LEFT_DOUBLE_CLICK:
    case MOUSE_EVENT_RIGHT_DOUBLE_CLICK:
    case MOUSE_EVENT_MIDDLE_DOUBLE_CLICK:
        NotifyButton(code - MOUSE_EVENT_LEFT_DOUBLE_CLICK, false, true, a, b);
        break;
    case MOUSE_EVENT_RELATIVE_MOTION:
        // Keeps the latest motion event, not a sum, and Update does not reset it.
        m_relativeX = a;
        m_relativeY = b;
        break;
    default:
        return false;
    }
    m_changed = true;
    return true;
}

bool CVlmMouse::Update()
{
    if (m_mode != MOUSE_MODE_HARDWARE)
        return false;
    m_changed = false;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    // Measured from the stored position, which SetPosition or clamping may have altered: stored
    // 790 and pointer 795 give a motion of 5.
    m_motionX = x - m_positionX;
    m_motionY = y - m_positionY;
    const bool moved = m_motionX != 0 || m_motionY != 0;
    // Observers run before the new position is stored, but GetMotion already returns the new
    // motion.
    if (moved)
        CMouseMovedObservable::NotifyObservers([x, y](CMouseMovedObserver* observer)
                                               { observer->OnMouseMoved(x, y); });
    m_positionX = x;
    m_positionY = y;
    ClampPosition();
    // A wheel step stays visible from the frame it arrived in until the next frame's update.
    if (m_wheelPending)
        m_wheelPending = false;
    else
        m_wheelDelta = 0;
    m_updated = true;
    return moved;
}

void CVlmMouse::SetPosition(const CVector2i& point)
{
    m_positionX = point.x;
    m_positionY = point.y;
    ClampPosition();
}

void CVlmMouse::SetLimits(const CVector2i& size)
{
    m_limitWidth = size.x;
    m_limitHeight = size.y;
}

CVector2i CVlmMouse::GetPosition()
{
    // Hardware mode asks SDL afresh, so its answer is not clamped and may be newer than the
    // position Update stored.
    if (m_mode == MOUSE_MODE_EMULATED)
        return {m_positionX, m_positionY};
    if (m_mode == MOUSE_MODE_OFF)
        return {-100, -100};
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    return {x, y};
}

CVector2i CVlmMouse::GetGlobalPosition()
{
    if (m_mode != MOUSE_MODE_HARDWARE)
        return {};
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}

void CVlmMouse::ClampPosition()
{
    // The limits are inclusive: with a width of 800, 805 becomes 800 and 800 stays.
    m_positionX = std::min(std::max(m_positionX, 0), m_limitWidth);
    m_positionY = std::min(std::max(m_positionY, 0), m_limitHeight);
}

bool CVlmKeyBoard::IsKeyDown(int keyCode)
{
    int count = 0;
    // SDL owns this array and it is indexed by scancode, so the key code is translated first and
    // checked against the count.
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state)
        return false;
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(keyCode);
    return scancode != SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode] != 0;
}

bool CVlmKeyBoard::IsShiftDown()
{
    // Either the left or the right key is enough, as in the three queries below.
    return IsKeyDown(SDLK_LSHIFT) || IsKeyDown(SDLK_RSHIFT);
}

bool CVlmKeyBoard::IsAltDown()
{
    return IsKeyDown(SDLK_LALT) || IsKeyDown(SDLK_RALT);
}

bool CVlmKeyBoard::IsControlDown()
{
    return IsKeyDown(SDLK_LCTRL) || IsKeyDown(SDLK_RCTRL);
}

bool CVlmKeyBoard::IsSystemKeyDown()
{
    return IsKeyDown(SDLK_LGUI) || IsKeyDown(SDLK_RGUI);
}
