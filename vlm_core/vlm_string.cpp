#include "vlm_core/vlm_string.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
bool IsTrimmedByte(char byte)
{
    return byte == '\n' || byte == '\t' || byte == '\r' || byte == ' ';
}

// Writes '-' for negative values, then the digits of the magnitude; returns the position behind the
// terminating zero.
char* WriteDecimal(char* buffer, bool negative, uint64_t magnitude)
{
    char* out = buffer;
    if (negative)
    {
        *out++ = '-';
    }
    int digits = 1;
    for (uint64_t rest = magnitude / 10; rest != 0; rest /= 10)
    {
        ++digits;
    }
    for (int i = digits - 1; i >= 0; --i)
    {
        out[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    out[digits] = '\0';
    return out + digits + 1;
}

// Moves the letters first..last by shift, up to the first zero byte.
void ShiftLetters(std::string& text, char first, char last, int shift)
{
    for (char& byte : text)
    {
        if (byte == '\0')
        {
            return;
        }
        if (byte >= first && byte <= last)
        {
            byte = static_cast<char>(byte + shift);
        }
    }
}

uint64_t Magnitude(int64_t value)
{
    // Through unsigned arithmetic so that the most negative value keeps all its digits.
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

template <typename TSeparatorFinder>
std::vector<CString> SplitPieces(const CString& text, size_t separatorLength, TSeparatorFinder findFrom)
{
    std::vector<CString> pieces;
    pieces.reserve(2);
    size_t position = 0;
    for (;;)
    {
        const size_t hit = findFrom(position);
        if (hit == std::string::npos)
        {
            pieces.emplace_back(text.substr(position));
            return pieces;
        }
        pieces.emplace_back(text.substr(position, hit - position));
        position = hit + separatorLength;
    }
}
} // namespace

CString CString::TrimCopy() const
{
    size_t first = 0;
    while (first < size() && IsTrimmedByte((*this)[first]))
    {
        ++first;
    }
    size_t last = size();
    while (last > first && IsTrimmedByte((*this)[last - 1]))
    {
        --last;
    }
    if (first == 0 && last == size())
    {
        return *this;
    }
    return CString(substr(first, last - first));
}

void CString::Trim()
{
    *this = TrimCopy();
}

std::vector<CString> CString::Split(char delimiter) const
{
    return SplitPieces(*this, 1, [&](size_t position) { return find(delimiter, position); });
}

std::vector<CString> CString::SplitByString(const CString& separator) const
{
    if (separator.empty())
    {
        // Every position would match an empty separator; the whole text is the one piece.
        return {*this};
    }
    return SplitPieces(*this, separator.size(), [&](size_t position) { return find(separator, position); });
}

CString CString::SubString(int begin, int end) const
{
    const int length = static_cast<int>(size());
    begin = std::min(std::max(begin, 0), length);
    end = std::min(end, length);
    if (end < begin)
    {
        end = length;
    }
    return CString(substr(begin, end - begin));
}

void CString::ReplaceBackslashes()
{
    for (char& byte : *this)
    {
        if (byte == '\\')
        {
            byte = '/';
        }
    }
}

void CString::ReplaceAll(const char* from, const char* to)
{
    const size_t fromLength = std::strlen(from);
    if (fromLength == 0)
    {
        return;
    }
    const size_t toLength = std::strlen(to);
    for (size_t hit = find(from, 0, fromLength); hit != npos; hit = find(from, hit + toLength, fromLength))
    {
        replace(hit, fromLength, to, toLength);
    }
}

void CString::ToLower()
{
    ShiftLetters(*this, 'A', 'Z', 'a' - 'A');
}

void CString::ToUpper()
{
    ShiftLetters(*this, 'a', 'z', 'A' - 'a');
}

bool CString::StartsWith(const CString& prefix) const
{
    const size_t length = std::strlen(prefix.c_str());
    return size() >= length && compare(0, length, prefix.c_str(), length) == 0;
}

bool CString::IsAllDigits() const
{
    for (char byte : *this)
    {
        if (byte < '0' || byte > '9')
        {
            return false;
        }
    }
    return true;
}

int CString::Find(const CString& other, int start) const
{
    const size_t hit = find(other.c_str(), static_cast<size_t>(std::max(start, 0)));
    return hit == npos ? -1 : static_cast<int>(hit);
}

int CString::FindLastChar(char byte, int limit) const
{
    size_t hit = npos;
    if (limit < 0)
    {
        hit = rfind(byte);
    }
    else if (limit > 0)
    {
        hit = rfind(byte, static_cast<size_t>(limit - 1));
    }
    return hit == npos ? -1 : static_cast<int>(hit);
}

CString CString::CharToString(char byte)
{
    return CString(1, byte);
}

char* FormatInt(char* buffer, int32_t value)
{
    return WriteDecimal(buffer, value < 0, Magnitude(value));
}

char* FormatUint(char* buffer, uint32_t value)
{
    return WriteDecimal(buffer, false, value);
}

char* FormatInt64(char* buffer, int64_t value)
{
    WriteDecimal(buffer, value < 0, Magnitude(value));
    return buffer;
}

namespace
{

// Cuts the trailing zero decimals of a "%.3f" text, and the point with them when all three are
// zero; returns the position behind the terminating zero.
char* TrimThousandths(char* buffer)
{
    size_t length = std::strlen(buffer);
    // Infinities and not-a-number texts have no point four places from the end and stay as printed.
    if (length >= 4 && buffer[length - 4] == '.')
    {
        if (buffer[length - 1] == '0')
        {
            if (buffer[length - 2] != '0')
            {
                length -= 1;
            }
            else if (buffer[length - 3] != '0')
            {
                length -= 2;
            }
            else
            {
                length -= 4;
            }
            buffer[length] = '\0';
        }
    }
    return buffer + length + 1;
}

// "%.<decimals>f" of a float with at most three decimals, without printf: a float times 1000 is
// exact in a double, so rounding it to an integer in the current mode rounds as printf does. False
// for values printf must write (not finite, or too large for the integer).
bool PrintFloatDecimals(char (&text)[32], int decimals, float value)
{
    static constexpr double kScales[] = {1.0, 10.0, 100.0, 1000.0};
    if (!std::isfinite(value) || std::fabs(value) >= 1e15f)
        return false;
    const uint64_t scale = static_cast<uint64_t>(kScales[decimals]);
    // Rounded with its sign, so that a directed rounding mode rounds as printf's does.
    const uint64_t scaled =
        static_cast<uint64_t>(std::fabs(std::nearbyint(static_cast<double>(value) * kScales[decimals])));
    char* out = text;
    if (std::signbit(value))
        *out++ = '-';
    out = WriteDecimal(out, false, scaled / scale) - 1;
    if (decimals > 0)
    {
        *out++ = '.';
        uint64_t fraction = scaled % scale;
        for (int i = decimals - 1; i >= 0; --i, fraction /= 10)
            out[i] = static_cast<char>('0' + fraction % 10);
        out += decimals;
    }
    *out = '\0';
    return true;
}

} // namespace

char* FormatDouble(char* buffer, size_t size, int precision, double value)
{
    if (size == 0)
        return buffer;
    if (precision >= 0)
    {
        std::snprintf(buffer, size, "%.*f", precision, value);
        return buffer + std::strlen(buffer) + 1;
    }
    std::snprintf(buffer, size, "%.3f", value);
    return TrimThousandths(buffer);
}

char* FormatFloat(char* buffer, size_t size, int precision, float value)
{
    char text[32];
    if (size == 0 || precision > 3 || !PrintFloatDecimals(text, precision < 0 ? 3 : precision, value))
        return FormatDouble(buffer, size, precision, static_cast<double>(value));
    // Cut to the buffer as printf cuts.
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return precision < 0 ? TrimThousandths(buffer) : buffer + length + 1;
}

void FormatFixedPoint(char* buffer, CFixedPoint value, int precision)
{
    int64_t magnitude = value.GetRaw();
    char* out = buffer;
    if (magnitude < 0)
    {
        *out++ = '-';
        magnitude = -magnitude;
    }
    FormatInt64(out, magnitude / CFixedPoint::kOne);
    if (precision == 0)
    {
        return;
    }
    // The remainder plus 1000 gives the three decimals with their leading zeros; its leading 1 becomes
    // the point.
    char* point = out + std::strlen(out);
    FormatInt64(point, magnitude % CFixedPoint::kOne + CFixedPoint::kOne);
    *point = '.';
    int decimals = 3;
    if (precision > 0)
    {
        decimals = std::min(precision, 3);
    }
    else
    {
        while (decimals > 1 && point[decimals] == '0')
        {
            --decimals;
        }
    }
    point[decimals + 1] = '\0';
}

char* FormatFixedPoint64(char* buffer, size_t size, CFixedPoint64 value, int precision)
{
    const double number =
        static_cast<double>(value.GetRaw()) / static_cast<double>(1LL << CFixedPoint64::kFractionBits);
    return FormatDouble(buffer, size, precision, number);
}

CString FixedPointToString(CFixedPoint value)
{
    char buffer[kFixedPointTextBufferSize];
    FormatFixedPoint(buffer, value, -1);
    return CString(buffer);
}

CString FixedPoint64ToString(CFixedPoint64 value)
{
    char buffer[kDoubleTextBufferSize];
    FormatFixedPoint64(buffer, value, -1);
    return CString(buffer);
}

CString FloatToString(float value)
{
    char buffer[kDoubleTextBufferSize];
    FormatFloat(buffer, -1, value);
    return CString(buffer);
}

CString FloatToStringNoDecimals(float value)
{
    char buffer[kDoubleTextBufferSize];
    FormatFloat(buffer, 0, value);
    return CString(buffer);
}

CString DoubleToString(double value)
{
    char buffer[kDoubleTextBufferSize];
    FormatDouble(buffer, -1, value);
    return CString(buffer);
}

CFixedPoint FixedPointFromString(const CString& text)
{
    CFixedPoint value;
    ParseFixedPointText(text.c_str(), &value);
    return value;
}
