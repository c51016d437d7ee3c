/*
 * Checks the keyboard helpers: parsing shortcut texts, converting between key codes and names,
 * spotting reserved editor keys, lowering letters and using the clipboard. Several tests are
 * tables of inputs and expected results, run in a loop with the input in the failure message. The
 * parser reports bad names through the global logger, so its test installs a recording one. The
 * reserved key and clipboard tests start SDL's dummy video driver first.
 */
#include "sdl_test_support.h"
#include "vlm_core/vlm_log.h"
#include "vlm_input/keyevent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Keeps the texts of the error channel and drops the rest, so that other log lines cannot upset
// the error counts.
class CRecordingLogger : public CLogger
{
public:
    explicit CRecordingLogger(std::vector<CString>& lines) : m_lines(lines) {}
    void Write(std::uint32_t channel, const CString&, std::int32_t, const CString& text) override
    {
        if (channel == LOG_CHANNEL_ERROR)
            m_lines.push_back(text);
    }
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }

private:
    std::vector<CString>& m_lines;
};

TEST(KeyCombinationTest, ParsesModifiersAndKeysFromShortcutTexts)
{
    std::vector<CString> errors;
    SetLogger(new CRecordingLogger(errors));
    // Modifiers are bits that add up: 1 for ctrl, 2 for alt and 4 for shift, so ctrl+shift gives
    // 5. Names match here in any case, meta adds no bit, and a lone "+" is the key 43 itself
    // rather than a separator. When the last part names no key, as in "ctrl+", one error is logged
    // and the modifiers are dropped along with the key.
    const struct
    {
        const char* text;
        std::int32_t key, modifiers;
        bool logged;
    } cases[] = {
        {"ctrl+shift+F5", SDLK_F5, 5, false},
        {"Control+Alt+left", SDLK_LEFT, 3, false},
        {"SHIFT+a", 97, 4, false},
        {"F1", SDLK_F1, 0, false},
        {"+", 43, 0, false},
        {"A", 97, 0, false},
        {"1", 49, 0, false},
        {"alt+kp_return", 13, 2, false},
        {"meta+ctrl+del", 127, 1, false},
        {"ctrl+", 0, 0, true},
        {"ctrl+foo", 0, 0, true},
        {"escape", 27, 0, false},
    };
    for (const auto& c : cases)
    {
        errors.clear();
        const SKeyCombination k = ParseKeyCombination(c.text);
        EXPECT_EQ(k.keyCode, c.key) << c.text;
        EXPECT_EQ(k.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(k.released, 0) << c.text;
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged)
        {
            EXPECT_EQ(errors[0], CString("Could not find matching key for name: \"") + c.text + "\"\n")
                << c.text;
        }
    }
    // The logger holds a reference to errors, so it has to be taken out before that vector goes
    // out of scope.
    SetLogger(nullptr);
}

TEST(KeyNameTest, NamesAndCodesConvertBothWaysForTheNamedKeysOnly)
{
    CString name = "untouched";
    EXPECT_TRUE(KeyCodeToName(SDLK_DELETE, name));
    EXPECT_EQ(name, "DEL");
    EXPECT_TRUE(KeyCodeToName(SDLK_KP_ENTER, name));
    EXPECT_EQ(name, "KP_RETURN");
    // Set back to a marker, since KeyCodeToName must leave the name alone for a key without one,
    // such as a plain letter.
    name = "untouched";
    EXPECT_FALSE(KeyCodeToName('a', name));
    EXPECT_EQ(name, "untouched");

    std::int32_t code = 0;
    EXPECT_TRUE(NameToKeyCode("PAGE_UP", code));
    EXPECT_EQ(code, SDLK_PAGEUP);
    // Exact names only: case and length matter.
    for (const char* unknown : {"page_up", "PAGE_UPX", "F", ""})
    {
        // Unlike KeyCodeToName, a failed NameToKeyCode does write its output; starting from 0
        // makes the -1 visible.
        code = 0;
        EXPECT_FALSE(NameToKeyCode(unknown, code)) << unknown;
        EXPECT_EQ(code, -1) << unknown;
    }
    // Every named key reads back as itself.
    for (std::int32_t key : {SDLK_F12, SDLK_SPACE, SDLK_KP_9, SDLK_RALT, SDLK_BACKSPACE, SDLK_TAB})
    {
        ASSERT_TRUE(KeyCodeToName(key, name)) << key;
        EXPECT_TRUE(NameToKeyCode(name, code));
        EXPECT_EQ(code, key) << name;
    }
}

TEST(ReservedEditorKeyTest, AltShiftCAndTheGraveKeyAreReserved)
{
    // The key-to-scancode map comes with the video subsystem.
    ASSERT_TRUE(StartDummySdlVideo());
    // Code 96 is the grave key, reserved with or without modifiers. Code 99 is c, reserved for
    // exactly alt and shift, 2 + 4 = 6, so shift alone (4) or ctrl added (7) does not count.
    const struct
    {
        SKeyCombination key;
        bool reserved;
    } cases[] = {
        {{96, 0, 0}, true},  {{96, 5, 0}, true},  {{99, 6, 0}, true},
        {{99, 4, 0}, false}, {{99, 7, 0}, false}, {{0, 6, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReservedEditorKey(c.key), c.reserved) << c.key.keyCode << "/" << c.key.modifiers;
}

TEST(CharToLowerTest, LowersAsciiLettersOnly)
{
    // Results are signed, so bytes from 0x80 up come out negative and '\xff' gives -1. '[' comes
    // right after 'Z' in ASCII and guards the upper edge of the letter range.
    const struct
    {
        char in;
        int out;
    } cases[] = {{'A', 'a'},  {'z', 'z'}, {'1', '1'}, {'[', '['}, {'\xc3', static_cast<signed char>('\xc3')},
                 {'\xff', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CharToLower(c.in), c.out) << int(c.in);
}

TEST(ClipboardTest, ReadsAndWritesTheClipboardText)
{
    ASSERT_TRUE(StartDummySdlVideo());
    // The dummy driver keeps the clipboard inside SDL.
    SDL_SetClipboardText("");
    EXPECT_EQ(GetClipboardText(), "");
    ASSERT_EQ(SDL_SetClipboardText("crash \xe2\x80\x94 text"), 0) << SDL_GetError();
    EXPECT_EQ(GetClipboardText(), "crash \xe2\x80\x94 text");
    EXPECT_TRUE(SetClipboardText(CString("copied \x15link\x15")));
    EXPECT_EQ(GetClipboardText(), "copied \x15link\x15");
}

} // namespace
