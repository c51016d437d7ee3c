#include "platform/debug_output.h"

#include "platform/exception_filter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Asked at every text: a debugger may attach, or leave, while the program runs.
bool HasDebugOutputReader()
{
    const char* asked = std::getenv(kDebugOutputVariable);
    return (asked && *asked && std::strcmp(asked, "0") != 0) || IsDebuggerPresent();
}
} // namespace

void WriteDebugOutput(const char* text)
{
    if (text == nullptr || !HasDebugOutputReader())
    {
        return;
    }
    std::fputs(text, stderr);
}
