// Helpers of the scroll bar and scroll area tests: .gui texts of bars with their four parts, mouse
// input records and a fixture that makes widgets from such texts.
#pragma once

#include <string>

#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

// A scroll bar 20 thick with buttons 20 long, a slider 30 long and a track 10 thick; extra is put
// inside the bar's block, so it may add or override properties.
inline std::string ScrollBarText(const char* name, bool vertical, float length, const std::string& extra = "")
{
    const std::string along = std::to_string(static_cast<int>(length));
    auto part = [&](const char* property, const char* partName, int partLength, int thickness)
    {
        const std::string size = vertical ? std::to_string(thickness) + " " + std::to_string(partLength)
                                          : std::to_string(partLength) + " " + std::to_string(thickness);
        return std::string(property) + " = { button = { name = \"" + partName + "\" size = { " + size +
               " } } }\n";
    };
    return std::string("scrollbar = {\n name = \"") + name +
           "\"\n direction = " + (vertical ? "vertical" : "horizontal") + "\n size = { " +
           (vertical ? "20 " + along : along + " 20") + " }\n" + part("dec_button", "dec", 20, 20) +
           part("inc_button", "inc", 20, 20) + part("slider", "slider", 30, 20) +
           part("track", "track", 100, 10) + extra + "}\n";
}

inline SVlmInputEvent ScrollMove(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y);
}
inline SVlmInputEvent ScrollPress(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, x, y);
}
inline SVlmInputEvent ScrollRelease(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, x, y);
}
inline SVlmInputEvent ScrollWheel(int x, int y, int delta)
{
    return MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, x, y, delta);
}

class CScrollTest : public CGuiFileTest
{
protected:
    // Reads the text as a file and makes its widget of that name in the default layer.
    template <typename T>
    T* MakeFromText(const std::string& text, const char* name)
    {
        Read(text.c_str());
        Factory().ValidateAll(false, true);
        return MakeFromFile<T>(name);
    }

    // The read file's widget of that name in the default layer; null, with the log as failures, if
    // it is missing or no T.
    template <typename T>
    T* MakeFromFile(const char* name)
    {
        T* widget =
            dynamic_cast<T*>(Factory().CreateWidgetFromFile("gui/t.gui", name, context->GetDefaultLayer()));
        if (!widget)
            for (const auto& message : log.GetMessages())
                ADD_FAILURE() << message.text;
        return widget;
    }
};
