#include "platform/debug_output.h"

#include "platform/exception_filter.h"
#include "platform/signal_safe_text.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<bool> g_askedAhead{false};

bool AskedByEnvironment()
{
    const char* asked = std::getenv(kDebugOutputVariable);
    return asked && *asked && std::strcmp(asked, "0") != 0;
}

// Asked at every text: a debugger may attach, or leave, while the program runs.
bool HasDebugOutputReader()
{
    const bool asked = IsCrashBeingHandled() ? g_askedAhead.load() : AskedByEnvironment();
    return asked || IsDebuggerPresent();
}
} // namespace

void PrepareDebugOutput()
{
    g_askedAhead.store(AskedByEnvironment());
}

void WriteDebugOutput(const char* text)
{
    if (text == nullptr || !HasDebugOutputReader())
    {
        return;
    }
    // Straight to the file, past the stream's lock: a crash handler writes here too.
    WriteWhole(STDERR_FILENO, text, strlen(text));
}
