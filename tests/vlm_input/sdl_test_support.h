// Starts SDL's video on the dummy driver once for the tests that need SDL's queue and state; SDL
// virtual game controllers; an event handler base for tests that only watch input events.
#pragma once

#include "vlm_input/vlm_events.h"

#include <SDL2/SDL.h>

#include <cstdlib>

inline bool StartDummySdlVideo()
{
    static const bool started = []
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }();
    return started;
}

// One SDL virtual joystick of the game-controller kind with 6 axes and 15 buttons, detached when it
// goes. Needs SDL's joystick subsystem.
class CVirtualPad
{
public:
    explicit CVirtualPad(const char* name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = name;
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        m_InstanceId = device >= 0 ? SDL_JoystickGetDeviceInstanceID(device) : -1;
    }
    CVirtualPad(const CVirtualPad&) = delete;
    CVirtualPad& operator=(const CVirtualPad&) = delete;
    ~CVirtualPad() { Detach(); }

    SDL_JoystickID GetInstanceId() const { return m_InstanceId; }
    // Device indices move as devices come and go; -1 once detached.
    int GetDeviceIndex() const
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_InstanceId)
                return i;
        }
        return -1;
    }
    void Detach()
    {
        const int device = GetDeviceIndex();
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
    }

private:
    SDL_JoystickID m_InstanceId = -1;
};

// Ignores everything but input events.
class CInputEventHandler : public CVlmEventHandler
{
public:
    void OnAltTab() override {}
    void OnMinimizeShortcut() override {}
    void OnResize(int, int) override {}
    void OnToggleFullscreen() override {}
    void OnFocusChanged(bool) override {}
    void OnClose() override {}
};
