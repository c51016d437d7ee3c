// Snprintf: printf-style formatting into a fixed character buffer that the caller keeps on its stack.
#pragma once

#include <cstdarg>
#include <cstdio>

// Formats as snprintf with the buffer's size N: the text is cut after N - 1 characters and always
// terminated. Returns the length the whole text needs (a result of N or more means it was cut), or
// -1 when formatting fails.
template <int N>
__attribute__((format(printf, 2, 3))) int Snprintf(char (&buffer)[N], const char* format, ...)
{
    static_assert(N > 0, "the buffer needs room for the terminator");
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, N, format, arguments);
    va_end(arguments);
    if (length < 0)
    {
        buffer[0] = '\0';
        return -1;
    }
    return length;
}
