#include "platform/native_input.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

struct SNativeCursor
{
    // Made on first show, since the system cursors need a running video subsystem.
    SDL_Cursor* sdlCursor = nullptr;
    bool arrow = false;
};

namespace
{
// What the system's own setting defaults to.
constexpr std::uint32_t kDoubleClickTimeMs = 500;

struct SModifierScancode
{
    int virtualKey;
    SDL_Scancode scancode;
};
constexpr SModifierScancode kModifierScancodes[] = {
    {VK_LSHIFT, SDL_SCANCODE_LSHIFT},  {VK_RSHIFT, SDL_SCANCODE_RSHIFT}, {VK_LCONTROL, SDL_SCANCODE_LCTRL},
    {VK_RCONTROL, SDL_SCANCODE_RCTRL}, {VK_LMENU, SDL_SCANCODE_LALT},    {VK_RMENU, SDL_SCANCODE_RALT},
    {VK_LWIN, SDL_SCANCODE_LGUI},      {VK_RWIN, SDL_SCANCODE_RGUI},
};
} // namespace

SNativeCursor* LoadArrowCursor()
{
    static SNativeCursor arrow{nullptr, true};
    return &arrow;
}

SNativeCursor* LoadCursorFromFile(const char* path)
{
    SDL_Surface* image = SDL_LoadBMP(path);
    if (!image)
        return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, 0, 0);
    SDL_FreeSurface(image);
    // Like the system's cursor handles, loaded cursors are never freed; the list keeps them.
    static std::vector<SNativeCursor*>* loaded = new std::vector<SNativeCursor*>();
    // Without a video subsystem there is no cursor object, but the file was a cursor image.
    loaded->push_back(new SNativeCursor{cursor, false});
    return loaded->back();
}

bool IsArrowCursor(const SNativeCursor* cursor)
{
    return cursor && cursor->arrow;
}

void SetNativeCursor(SNativeCursor* cursor)
{
    if (!cursor)
        return;
    if (!cursor->sdlCursor && cursor->arrow)
        cursor->sdlCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (cursor->sdlCursor)
        SDL_SetCursor(cursor->sdlCursor);
}

std::uint32_t GetDoubleClickTime()
{
    return kDoubleClickTimeMs;
}

bool GetKeyboardState(std::uint8_t (&state)[kKeyboardStateSize])
{
    std::memset(state, 0, sizeof(state));
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (!keys)
        return false;
    for (const SModifierScancode& modifier : kModifierScancodes)
    {
        if (modifier.scancode < count && keys[modifier.scancode])
            state[modifier.virtualKey] = 0x80;
    }
    return true;
}
