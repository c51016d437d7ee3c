#include "platform/debug_output.h"

#include "platform/signal_safe_text.h"

#include <unistd.h>

#include <cstring>

void WriteDebugOutput(const char* text)
{
    if (text == nullptr)
    {
        return;
    }
    // Straight to the file, past the stream's lock: a crash handler writes here too.
    WriteWhole(STDERR_FILENO, text, strlen(text));
}
