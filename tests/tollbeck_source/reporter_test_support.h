// Test helpers for the reporter: a command line made from option texts, and message boxes that
// land on standard error instead of the screen.
#pragma once

#include "vlm_core/vlm_command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// With no display to open, a message box writes its caption and text to standard error and
// answers at once, so tests can read what it would have shown.
inline void UseStandardErrorForMessageBoxes()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// Parses "tollbeck" followed by the options as the process's command line.
inline void SetCommandLine(const std::vector<std::string>& options)
{
    std::vector<std::string> texts = {"tollbeck"};
    texts.insert(texts.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    CreateCommandLine(static_cast<int>(texts.size()), argv.data());
}
