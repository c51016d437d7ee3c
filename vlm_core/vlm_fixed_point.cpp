#include "vlm_core/vlm_fixed_point.h"

#include <cstdio>
#include <cstring>

bool ParseFixedPointText(const char* text, CFixedPoint* value)
{
    long long whole = 0;
    // EOF (nothing but blanks) reads as 0; a text that begins with anything but an integer fails.
    if (std::sscanf(text, "%lli", &whole) == 0)
    {
        return false;
    }
    // Unsigned arithmetic: an oversized text wraps into 32 bits instead of overflowing.
    unsigned long long result = static_cast<unsigned long long>(whole) * CFixedPoint::kOne;
    if (const char* point = std::strchr(text, '.'))
    {
        char field[4] = {'0', '0', '0', '\0'};
        for (int i = 0; i < 3 && point[1 + i] != '\0'; ++i)
        {
            field[i] = point[1 + i];
        }
        const char* digits = field;
        while (*digits == '0')
        {
            ++digits;
        }
        long long fraction = 0;
        std::sscanf(digits, "%lli", &fraction);
        if (whole < 0)
        {
            fraction = -fraction;
        }
        result += static_cast<unsigned long long>(fraction);
    }
    int32_t thousandths = static_cast<int32_t>(static_cast<uint32_t>(result));
    // "-0.5": the sign belongs to a whole part of 0 that cannot carry it.
    if (text[0] == '-' && whole == 0)
    {
        thousandths = static_cast<int32_t>(0u - static_cast<uint32_t>(thousandths));
    }
    *value = CFixedPoint::FromRaw(thousandths);
    return true;
}
