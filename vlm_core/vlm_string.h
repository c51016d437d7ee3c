// CString, the engine's byte string with its text helpers, and the conversion of numbers to text and
// back (integers, floats, doubles and fixed-point numbers).
#pragma once

#include "vlm_core/fpml_fixed_point.h"
#include "vlm_core/vlm_fixed_point.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A standard byte string with the engine's helpers; it adds no data, so it copies, moves and lays out
// like std::string. Lengths and positions count bytes, and any byte value may be stored.
class CString : public std::string
{
public:
    using std::string::string;
    CString() = default;
    CString(const std::string& text) : std::string(text) {}
    CString(std::string&& text) noexcept : std::string(std::move(text)) {}
    using std::string::operator=;

    // Byte order, bytes compared unsigned; a prefix sorts before the longer text.
    bool operator<(const CString& other) const { return compare(other) < 0; }
    bool operator!=(const CString& other) const { return compare(other) != 0; }

    // Without leading and trailing newline, tab, carriage return and space.
    CString TrimCopy() const;
    void Trim();
    // Pieces between the delimiters, empty ones included; always at least one piece.
    std::vector<CString> Split(char delimiter) const;
    // Pieces between non-overlapping occurrences of separator; an empty separator gives the whole text.
    std::vector<CString> SplitByString(const CString& separator) const;
    // Bytes [begin, end), with begin clamped to 0 and end to the length; an end before begin gives the
    // rest from begin, and a begin beyond the length the empty text.
    CString SubString(int begin, int end) const;
    void ReplaceBackslashes();
    // Replaces every occurrence, never searching inserted text again; an empty from changes nothing.
    void ReplaceAll(const char* from, const char* to);
    // ASCII letters only, up to the first zero byte, as the C locale's tolower and toupper.
    void ToLower();
    void ToUpper();
    // The other text counts up to its first zero byte; an empty one is a prefix of everything.
    bool StartsWith(const CString& prefix) const;
    // True for the empty text.
    bool IsAllDigits() const;
    // Position of the first occurrence of other (up to its first zero byte) at or after start, or -1.
    int Find(const CString& other, int start = 0) const;
    // The last occurrence in the whole text when limit < 0, else among the first limit bytes; or -1.
    int FindLastChar(char byte, int limit = -1) const;

    static CString CharToString(char byte);
};

// Buffers that the Format functions below need at least: the longest text of the type and its zero.
constexpr int kIntTextBufferSize = 12;
constexpr int kInt64TextBufferSize = 21;
constexpr int kFixedPointTextBufferSize = 13;
// Doubles print up to 309 integer digits; longer texts (huge explicit precisions) are cut to fit.
constexpr int kDoubleTextBufferSize = 384;

// Decimal digits with '-' before negative values; return the position behind the terminating zero.
char* FormatInt(char* buffer, int32_t value);
char* FormatUint(char* buffer, uint32_t value);
// As FormatInt, but returns the buffer's start.
char* FormatInt64(char* buffer, int64_t value);
// Precision >= 0 prints "%.<precision>f" untrimmed; a negative precision prints "%.3f" and cuts trailing
// zero decimals, and the point with them when all three are zero. Writes at most size bytes, the zero
// included, cutting a longer text. Returns the position behind the zero.
char* FormatDouble(char* buffer, size_t size, int precision, double value);
char* FormatFloat(char* buffer, size_t size, int precision, float value);
// The array's own size bounds the text.
template <size_t N>
char* FormatDouble(char (&buffer)[N], int precision, double value)
{
    return FormatDouble(buffer, N, precision, value);
}
template <size_t N>
char* FormatFloat(char (&buffer)[N], int precision, float value)
{
    return FormatFloat(buffer, N, precision, value);
}
// Always the integer part; then, unless precision is 0, a point and the first precision decimals (at
// most three, cut, not rounded), or with a negative precision the decimals without trailing zeros but
// at least one.
void FormatFixedPoint(char* buffer, CFixedPoint value, int precision);
char* FormatFixedPoint64(char* buffer, size_t size, CFixedPoint64 value, int precision);
template <size_t N>
char* FormatFixedPoint64(char (&buffer)[N], CFixedPoint64 value, int precision)
{
    return FormatFixedPoint64(buffer, N, value, precision);
}

CString FixedPointToString(CFixedPoint value);
CString FixedPoint64ToString(CFixedPoint64 value);
CString FloatToString(float value);
CString FloatToStringNoDecimals(float value);
CString DoubleToString(double value);

// The fixed-point number a text denotes, 0 when it does not begin with an integer.
CFixedPoint FixedPointFromString(const CString& text);
