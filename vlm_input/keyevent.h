// Key names of the keys without a printable character, key combinations read from shortcut texts,
// the GUI editor's reserved keys, the clipboard text and one-character lower-casing.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstdint>

struct SKeyCombination
{
    // An SDL key code; printable keys are their lower-case character.
    std::int32_t keyCode = 0;
    // EKeyModifier bits.
    std::int32_t modifiers = 0;
    std::int32_t released = 0;
};

// The name of a key code that has one; false with the name untouched otherwise.
bool KeyCodeToName(std::int32_t keyCode, CString& name);
// The code of an exact, upper-case name; -1 and false for an unknown name.
bool NameToKeyCode(const CString& name, std::int32_t& keyCode);
// Texts such as "ctrl+shift+F5" or "A"; {0, 0, 0} with a logged error when no key matches.
SKeyCombination ParseKeyCombination(const CString& text);
// Keys the GUI editor lets through: alt+shift+c, and the key left of 1 with any modifiers.
bool IsReservedEditorKey(const SKeyCombination& key);
// Empty when the clipboard holds no text.
CString GetClipboardText();
// False when the platform would not take the text.
bool SetClipboardText(const CString& text);
int CharToLower(char character);
