/*
 * Translates between key codes and key names, reads shortcut texts into key combinations and wraps
 * SDL's clipboard calls. Both directions of the name lookup share one map, filled from a fixed
 * list when first needed. A shortcut text is split at the plus signs, its last piece is looked up
 * as a name, and a single character without a name stands for itself.
 */
#include "vlm_input/keyevent.h"

#include "vlm_core/vlm_log.h"
#include "vlm_input/vlm_events.h"

#include <SDL2/SDL.h>

#include <cctype>
#include <map>

namespace
{
struct SKeyName
{
    const char* name;
    SDL_Keycode key;
};
constexpr SKeyName kKeyNames[] = {
    {"LEFT", SDLK_LEFT},
    {"RIGHT", SDLK_RIGHT},
    {"UP", SDLK_UP},
    {"DOWN", SDLK_DOWN},
    {"LSHIFT", SDLK_LSHIFT},
    {"RSHIFT", SDLK_RSHIFT},
    {"LCTRL", SDLK_LCTRL},
    {"RCTRL", SDLK_RCTRL},
    {"LALT", SDLK_LALT},
    {"RALT", SDLK_RALT},
    {"PAUSE", SDLK_PAUSE},
    {"HOME", SDLK_HOME},
    {"BACKSPACE", SDLK_BACKSPACE},
    {"SPACE", SDLK_SPACE},
    {"END", SDLK_END},
    {"INSERT", SDLK_INSERT},
    {"TAB", SDLK_TAB},
    {"ESCAPE", SDLK_ESCAPE},
    {"DEL", SDLK_DELETE},
    {"PAGE_DOWN", SDLK_PAGEDOWN},
    {"PAGE_UP", SDLK_PAGEUP},
    {"RETURN", SDLK_RETURN},
    {"KP_RETURN", SDLK_KP_ENTER},
    {"KP_PLUS", SDLK_KP_PLUS},
    {"KP_MINUS", SDLK_KP_MINUS},
    {"KP_0", SDLK_KP_0},
    {"KP_1", SDLK_KP_1},
    {"KP_2", SDLK_KP_2},
    {"KP_3", SDLK_KP_3},
    {"KP_4", SDLK_KP_4},
    {"KP_5", SDLK_KP_5},
    {"KP_6", SDLK_KP_6},
    {"KP_7", SDLK_KP_7},
    {"KP_8", SDLK_KP_8},
    {"KP_9", SDLK_KP_9},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
};

// A static inside the function exists as soon as it is called, even from another file's static
// initialisers.
std::map<std::int32_t, CString>& KeyNameTable()
{
    static std::map<std::int32_t, CString> table;
    return table;
}
bool g_keyNameTableBuilt = false;

void BuildKeyNameTable()
{
    // The map is keyed by code, so a code has one name, and emplace would keep the first if the
    // list gave it two.
    for (const SKeyName& entry : kKeyNames)
        KeyNameTable().emplace(entry.key, entry.name);
    g_keyNameTableBuilt = true;
}

const std::map<std::int32_t, CString>& GetKeyNameTable()
{
    if (!g_keyNameTableBuilt)
        BuildKeyNameTable();
    return KeyNameTable();
}
} // namespace

bool KeyCodeToName(std::int32_t keyCode, CString& name)
{
    const auto& table = GetKeyNameTable();
    auto it = table.find(keyCode);
    if (it == table.end())
        return false;
    name = it->second;
    return true;
}

bool NameToKeyCode(const CString& name, std::int32_t& keyCode)
{
    // Written before the search, so a failed lookup also overwrites what the caller had there.
    keyCode = -1;
    // The map is ordered by code, so finding a name means walking through it. The comparison is
    // case-sensitive, which is why ParseKeyCombination upper-cases its text first.
    for (const auto& [code, entryName] : GetKeyNameTable())
    {
        if (entryName == name)
        {
            keyCode = code;
            return true;
        }
    }
    return false;
}

// "Ctrl+Shift+a" splits into three pieces: the first two set flags, and "A" is no key name but one
// character, so the result is 'a' with the shift and control bits.
SKeyCombination ParseKeyCombination(const CString& text)
{
    CString keyText = text;
    bool control = false;
    bool alt = false;
    bool shift = false;
    // Two bytes or fewer are a key of their own, so "+" and "F1" are not split.
    if (text.size() > 2)
    {
        const std::vector<CString> pieces = text.Split('+');
        // The last piece is the key and is left out here. An unknown modifier is passed over:
        // "foo+F5" reads as plain F5.
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
        {
            CString piece = pieces[i];
            piece.ToLower();
            if (piece == "shift")
                shift = true;
            else if (piece == "alt")
                alt = true;
            else if (piece == "ctrl" || piece == "control")
                control = true;
        }
        keyText = pieces.back();
    }
    keyText.ToUpper();

    std::int32_t keyCode = 0;
    if (NameToKeyCode(keyText, keyCode))
    {
        // HandleKey in the event code folds keypad Enter into Return as well, so a shortcut
        // written with KP_RETURN matches what arrives.
        if (keyCode == SDLK_KP_ENTER)
            keyCode = SDLK_RETURN;
    }
    else if (keyText.size() == 1)
    {
        keyCode = CharToLower(keyText[0]);
    }
    else
    {
        VLM_LOG_ERROR("Could not find matching key for name: \"%s\"", text.c_str());
        return {};
    }
    std::int32_t modifiers = 0;
    if (shift)
        modifiers |= KEY_MODIFIER_SHIFT;
    if (control)
        modifiers |= KEY_MODIFIER_CONTROL;
    if (alt)
        modifiers |= KEY_MODIFIER_ALT;
    return {keyCode, modifiers, 0};
}

bool IsReservedEditorKey(const SKeyCombination& key)
{
    // Code 0 is what a failed parse returns, so it must not count as reserved.
    if (key.keyCode == 0)
        return false;
    // The modifiers must match exactly; with control held as well, this is an ordinary key.
    if (key.modifiers == (KEY_MODIFIER_ALT | KEY_MODIFIER_SHIFT) && key.keyCode == 'c')
        return true;
    // Compared by position on the keyboard, because the character on that key changes with the
    // layout.
    return SDL_GetScancodeFromKey(key.keyCode) == SDL_SCANCODE_GRAVE;
}

CString GetClipboardText()
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return CString();
    CString copy(text);
    // SDL hands over memory that the caller must release with SDL_free, hence the copy first.
    SDL_free(text);
    return copy;
}

bool SetClipboardText(const CString& text)
{
    // SDL returns 0 for success.
    if (SDL_SetClipboardText(text.c_str()) == 0)
        return true;
    VLM_LOG_ERROR("Could not set the clipboard text: %s", SDL_GetError());
    return false;
}

int CharToLower(char character)
{
    // Bytes above 127 are negative as signed chars; tolower is only defined for EOF and
    // unsigned-char values, and would leave them unchanged anyway.
    if (character < 0)
        return character;
    return std::tolower(character);
}
