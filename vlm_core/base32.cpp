/*
 * Converts between bytes and Base32 text one group at a time, 5 bytes against 8 characters of 5
 * bits each. The encoder gathers a group into a 40-bit number and cuts it from the top; the
 * decoder looks each character up in a table built at compile time and joins the bits again. A
 * short last group is filled with zero bits when encoding, and its padding is counted when
 * decoding to find the true length.
 */
#include "vlm_core/base32.h"

#include <stdexcept>

namespace
{
// A character's position is its value; '=' stands at 32, the same number as kPadValue, beyond the
// reach of a 5-bit value.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567=";
constexpr int kGroupBytes = 5;
constexpr int kGroupChars = 8;
constexpr unsigned char kPadValue = 32;
constexpr unsigned char kInvalidValue = 255;

struct SDecodeTable
{
    unsigned char values[128];

    constexpr SDecodeTable() : values()
    {
        for (unsigned char& v : values)
            v = kInvalidValue;
        for (int i = 0; i < 26; ++i)
        {
            // Both cases get the same value, so lower-case text decodes too.
            values['A' + i] = static_cast<unsigned char>(i);
            values['a' + i] = static_cast<unsigned char>(i);
        }
        for (int i = 0; i < 6; ++i)
            values['2' + i] = static_cast<unsigned char>(26 + i);
        values['='] = kPadValue;
    }
};
constexpr SDecodeTable kDecodeTable;

inline unsigned DecodeChar(char c)
{
    // A plain char may be negative; the cast prevents a negative index, and codes from 128 up skip
    // the table.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 128 ? kDecodeTable.values[u] : kInvalidValue;
}
} // namespace

int Base32Encode(char* target, const unsigned char* source, int sourceLength)
{
    if (target == nullptr || source == nullptr)
        throw std::runtime_error("Invalid parameter");

    int written = 0;
    for (int start = 0; start < sourceLength; start += kGroupBytes)
    {
        const int groupLength = sourceLength - start < kGroupBytes ? sourceLength - start : kGroupBytes;
        unsigned long long bits = 0;
        for (int i = 0; i < kGroupBytes; ++i)
            bits = bits << 8 | (i < groupLength ? source[start + i] : 0);

        // Characters that carry at least one bit of a present byte: 2, 4, 5, 7 or 8.
        const int dataChars = (groupLength * 8 + 4) / 5;
        for (int i = 0; i < kGroupChars; ++i)
        {
            // The first character takes the top bits with a shift of 35, the last a shift of 0. A
            // single byte 0xFF gives 31 and 28, so "74" followed by six '='.
            const unsigned value = static_cast<unsigned>(bits >> (35 - 5 * i)) & 31;
            target[written++] = i < dataChars ? kAlphabet[value] : '=';
        }
    }
    return written;
}

void ThrowInvalidBase32Size()
{
    throw std::runtime_error("Invalid source, size is not a multiple of 8");
}

int Base32DecodeBuffer(unsigned char* target, const char* source, int sourceLength)
{
    if (target == nullptr || source == nullptr)
        throw std::runtime_error("Invalid parameter");
    if (sourceLength % kGroupChars != 0)
        ThrowInvalidBase32Size();

    int dataBytes = 0;
    for (int start = 0; start < sourceLength; start += kGroupChars)
    {
        const char* group = source + start;
        unsigned x[kGroupChars];
        // A pad value of 32 has its low five bits clear and so adds zero bits below; an invalid
        // 255 has them all set and decodes like '7'.
        for (int i = 0; i < kGroupChars; ++i)
            x[i] = DecodeChar(group[i]);

        // The division comes first: start 16 gives 2 * 5 = 10. Target and source must not overlap,
        // since the padding is read from the group after these bytes are written.
        unsigned char* out = target + start / kGroupChars * kGroupBytes;
        out[0] = static_cast<unsigned char>(x[0] << 3 | (x[1] >> 2 & 7));
        out[1] = static_cast<unsigned char>(x[1] << 6 | (x[2] & 31) << 1 | (x[3] >> 4 & 1));
        out[2] = static_cast<unsigned char>(x[3] << 4 | (x[4] >> 1 & 15));
        out[3] = static_cast<unsigned char>(x[4] << 7 | (x[5] & 31) << 2 | (x[6] >> 3 & 3));
        out[4] = static_cast<unsigned char>(x[6] << 5 | (x[7] & 31));

        // Padding of 1, 3, 4 and 6 characters stands for 4, 3, 2 and 1 data bytes.
        int groupBytes = kGroupBytes;
        if (group[7] == '=')
        {
            --groupBytes;
            // Stops at the first position that is not padding: with three '=' position 7 leaves 4
            // bytes, position 5 leaves 3, and position 4 ends the loop.
            for (int position : {5, 4, 2})
            {
                if (group[position] != '=')
                    break;
                --groupBytes;
            }
        }
        dataBytes += groupBytes;
    }
    return dataBytes;
}
