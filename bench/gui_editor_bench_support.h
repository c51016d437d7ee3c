// The GUI editor benchmarks' generated .gui text: windows of nested widgets.
#pragma once

#include <string>

// Windows "window_<first>" on, each holding perWindow - 1 children with one alpha record.
inline std::string MakeBenchWindows(int first, int last, int perWindow)
{
    std::string text;
    for (int i = first; i < last; ++i)
    {
        text += "widget = {\n\tname = \"window_" + std::to_string(i) + "\"\n";
        for (int k = 1; k < perWindow; ++k)
            text += "\twidget = { name = \"child_" + std::to_string(k) + "\" alpha = 0.5 }\n";
        text += "}\n";
    }
    return text;
}
