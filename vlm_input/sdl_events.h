// CSdlEvents: the program's one event source, which turns SDL's queue into input events, feeds
// the mouse, detects double clicks and keeps the window-active flag.
#pragma once

#include "vlm_input/vlm_events.h"

#include <cstdint>

union SDL_Event;

class CSdlEvents : public CVlmEvents
{
public:
    // Text input is off until StartTextInput.
    CSdlEvents();

    // Nothing is consumed for a null handler or off the main thread. The keyboard reads SDL's
    // state itself and is not used here.
    bool Pump(CVlmEventHandler* handler, CMouse* mouse, CKeyBoard* keyboard, CTouchDevice* touch,
              CVlmGameControllerGroup* controllers) override;
    void Flush() override;
    void SetDropFileCallback(TDropFileCallback callback, void* context) override;
    void PushQuit() override;
    void StartTextInput(int x, int y, int w, int h) override;
    void StopTextInput() override;
    bool IsTextInputActive() override;
    void SetTextInputRect(int x, int y, int w, int h) override;

    // Drains SDL's queue; true when a quit request stopped it, leaving later events queued.
    bool PumpEvents(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                    CVlmGameControllerGroup* controllers);

private:
    void ExpirePendingClick();
    void HandleWindowEvent(CVlmEventHandler* handler, CMouse* mouse, const SDL_Event& event);
    void HandleKey(CVlmEventHandler* handler, const SDL_Event& event);
    void HandleButtonDown(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                          const SDL_Event& event);
    void HandleButtonUp(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                        const SDL_Event& event);
    bool IsMouseAllowed(std::uint32_t mouseId) const;
    void DispatchPointerEvent(CVlmEventHandler* handler, CTouchDevice* touch, const SVlmInputEvent& event);

    std::int32_t m_mouseToTouch = 0;
    bool m_ignoreTouchMouse = false;
    bool m_leftPending = false;
    std::uint32_t m_leftPressTime = 0;
    bool m_rightPending = false;
    std::uint32_t m_rightPressTime = 0;
    bool m_middlePending = false;
    std::uint32_t m_middlePressTime = 0;
    TDropFileCallback m_dropFileCallback = nullptr;
    void* m_dropFileContext = nullptr;
    std::int32_t m_relativeX = 0;
    std::int32_t m_relativeY = 0;
};

// EKeyModifier bits of SDL's modifier bits.
std::int32_t ToKeyModifiers(std::uint32_t sdlModifiers);
// Brings SDL's idea of the held modifiers in line with the system's, which it misses while the
// pointer is outside the window.
void SyncModifierState();
// The touch form of a mouse record: id 0, the phase from the mouse type.
SVlmInputEvent MouseEventToTouchEvent(const SVlmInputEvent& mouseEvent);

// 0 keyboard and mouse, 1 game controller.
std::int32_t& GetInputMode();
constexpr std::int32_t kInputModeGameController = 1;
// Handles mouse events even in game-controller mode.
bool& GetMouseAlwaysOn();
// The position the last mouse event gave, in the client coordinates of the window it came to;
// false before the first. Takes no lock and asks the window system nothing: a crash reads it.
bool GetLastMousePosition(std::int32_t& x, std::int32_t& y);

// Makes the process's one event source when there is none; it is never deleted.
void CreateSdlEventSource();
CVlmEvents* GetSdlEventSource();
