#include "platform/debug_output.h"

#include <cstdio>

void WriteDebugOutput(const char* text)
{
    if (text == nullptr)
    {
        return;
    }
    std::fputs(text, stderr);
}
