/*
 * Converts text between UTF-8, UTF-16 and UTF-32. Both conversions out of UTF-8 run one template
 * loop, which checks and decodes a sequence and hands the code point to the WriteCodePoint
 * overload chosen by the target's unit type. The way back to UTF-8 has its own loop. The loops
 * work on local copies of the caller's pointers and store them on leaving, and Utf8ToUtf32 uses
 * the stored target to count what was written.
 */
#include "vlm_core/convert_utf.h"

#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_string.h"

namespace
{

constexpr UTF32 kReplacementCharacter = 0xFFFD;
constexpr UTF32 kMaxBmp = 0xFFFF;
constexpr UTF32 kMaxLegalUtf32 = 0x10FFFF;
constexpr UTF32 kSurrogateHighStart = 0xD800;
constexpr UTF32 kSurrogateLowStart = 0xDC00;
constexpr UTF32 kSurrogateLowEnd = 0xDFFF;
constexpr UTF32 kHalfBase = 0x10000;
constexpr UTF32 kHalfMask = 0x3FF;

bool IsSurrogate(UTF32 ch)
{
    return ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd;
}

// Reads the next UTF-8 sequence. Returns CONVERSION_OK with the code point and the sequence length, or
// the result that stops the conversion (the source pointer is not moved).
EConversionResult ReadUTF8(const UTF8* source, const UTF8* sourceEnd, UTF32& ch, int& length)
{
    // Needs at least one byte at source. A last byte of 0xFF announces six bytes and is therefore
    // reported as cut off, not as illegal.
    length = GetUTF8SequenceLength(*source);
    // A cut-off sequence is reported before its legality is tested.
    if (length > sourceEnd - source)
    {
        return SOURCE_EXHAUSTED;
    }
    if (!IsLegalUTF8Sequence(source, length))
    {
        return SOURCE_ILLEGAL;
    }
    ch = DecodeUTF8Sequence(source, length);
    return CONVERSION_OK;
}

// Writes one decoded code point as UTF-32. A value past U+10FFFF becomes the replacement character and
// the conversion goes on.
EConversionResult WriteCodePoint(UTF32 ch, UTF32*& target, UTF32* /*targetEnd*/)
{
    EConversionResult result = CONVERSION_OK;
    if (ch > kMaxLegalUtf32)
    {
        result = SOURCE_ILLEGAL;
        ch = kReplacementCharacter;
    }
    *target++ = ch;
    return result;
}

// Writes one decoded code point as UTF-16, above U+FFFF as a surrogate pair; returns TARGET_EXHAUSTED
// or SOURCE_ILLEGAL without writing when the conversion has to stop there.
EConversionResult WriteCodePoint(UTF32 ch, UTF16*& target, UTF16* targetEnd)
{
    if (ch > kMaxLegalUtf32)
    {
        return SOURCE_ILLEGAL;
    }
    if (ch <= kMaxBmp)
    {
        *target++ = static_cast<UTF16>(ch);
        return CONVERSION_OK;
    }
    // The caller's check covers one unit only. Testing for two before writing keeps half a pair
    // from being left in the target.
    if (targetEnd - target < 2)
    {
        return TARGET_EXHAUSTED;
    }
    // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which gives
    // 0xD83D and 0xDE00.
    ch -= kHalfBase;
    *target++ = static_cast<UTF16>((ch >> 10) + kSurrogateHighStart);
    *target++ = static_cast<UTF16>((ch & kHalfMask) + kSurrogateLowStart);
    return CONVERSION_OK;
}

template <typename Unit>
EConversionResult ConvertFromUTF8(const UTF8*& sourceStart, const UTF8* sourceEnd, Unit*& targetStart,
                                  Unit* targetEnd)
{
    EConversionResult result = CONVERSION_OK;
    const UTF8* source = sourceStart;
    Unit* target = targetStart;
    while (source < sourceEnd)
    {
        UTF32 ch = 0;
        int length = 0;
        const EConversionResult read = ReadUTF8(source, sourceEnd, ch, length);
        if (read != CONVERSION_OK)
        {
            result = read;
            break;
        }
        // Tested after the read, so with a full target a malformed sequence is still reported as
        // such.
        if (target >= targetEnd)
        {
            result = TARGET_EXHAUSTED;
            break;
        }
        if (IsSurrogate(ch))
        {
            result = SOURCE_ILLEGAL;
            break;
        }
        // The UTF-32 writer can report an error after writing a replacement, the UTF-16 writer
        // only without writing; the remembered position tells the two apart.
        Unit* const written = target;
        const EConversionResult write = WriteCodePoint(ch, target, targetEnd);
        if (write != CONVERSION_OK)
        {
            result = write;
            if (target == written)
            {
                break; // nothing written: the source stays at this sequence
            }
        }
        source += length;
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

} // namespace

int GetUTF8SequenceLength(UTF8 leadByte)
{
    // Continuation bytes 0x80 to 0xBF get length 1 as well; IsLegalUTF8Sequence then refuses them
    // as lead bytes.
    if (leadByte < 0xC0)
    {
        return 1;
    }
    if (leadByte < 0xE0)
    {
        return 2;
    }
    if (leadByte < 0xF0)
    {
        return 3;
    }
    if (leadByte < 0xF8)
    {
        return 4;
    }
    return leadByte < 0xFC ? 5 : 6;
}

bool IsLegalUTF8Sequence(const UTF8* source, int length)
{
    // The length is not compared with the lead byte, so it has to come from GetUTF8SequenceLength,
    // whose 5 and 6 are refused here.
    if (length < 1 || length > 4)
    {
        return false;
    }
    const UTF8 lead = source[0];
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 go past
    // U+10FFFF.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
    {
        return false;
    }
    for (int i = 1; i < length; ++i)
    {
        if (source[i] < 0x80 || source[i] > 0xBF)
        {
            return false;
        }
    }
    if (length >= 2)
    {
        // The second byte rules out overlong forms, surrogates and values past U+10FFFF.
        const UTF8 second = source[1];
        switch (lead)
        {
        // E0 9F BF would decode to U+07FF, which fits in two bytes.
        case 0xE0:
            return second >= 0xA0;
        // ED A0 80 would be the surrogate U+D800.
        case 0xED:
            return second <= 0x9F;
        case 0xF0:
            return second >= 0x90;
        // F4 90 80 80 would be 0x110000.
        case 0xF4:
            return second <= 0x8F;
        default:
            break;
        }
    }
    return true;
}

UTF32 DecodeUTF8Sequence(const UTF8* source, int length)
{
    // Indexed by the sequence length; the mask drops the lead byte's length bits. E2 82 AC builds
    // up as 0x2, 0x82, 0x20AC.
    static constexpr UTF8 kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    UTF32 ch = source[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i)
    {
        ch = (ch << 6) | (source[i] & 0x3F);
    }
    return ch;
}

EConversionResult ConvertUTF8toUTF32(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF32*& targetStart,
                                     UTF32* targetEnd)
{
    return ConvertFromUTF8(sourceStart, sourceEnd, targetStart, targetEnd);
}

EConversionResult ConvertUTF8toUTF16(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                     UTF16* targetEnd)
{
    return ConvertFromUTF8(sourceStart, sourceEnd, targetStart, targetEnd);
}

EConversionResult ConvertUTF32toUTF8(const UTF32*& sourceStart, const UTF32* sourceEnd, UTF8*& targetStart,
                                     UTF8* targetEnd)
{
    EConversionResult result = CONVERSION_OK;
    const UTF32* source = sourceStart;
    UTF8* target = targetStart;
    while (source < sourceEnd)
    {
        UTF32 ch = *source;
        if (IsSurrogate(ch))
        {
            result = SOURCE_ILLEGAL;
            break;
        }
        int length = 0;
        if (ch < 0x80)
        {
            length = 1;
        }
        else if (ch < 0x800)
        {
            length = 2;
        }
        else if (ch < 0x10000)
        {
            length = 3;
        }
        else if (ch <= kMaxLegalUtf32)
        {
            length = 4;
        }
        else
        {
            // Written as the replacement character; the conversion goes on.
            length = 3;
            ch = kReplacementCharacter;
            // Stays set while later code points convert, so the caller still learns of the
            // replacement at the end, unless the target runs full first.
            result = SOURCE_ILLEGAL;
        }
        // The whole sequence has to fit, so a partial one is never written.
        if (targetEnd - target < length)
        {
            result = TARGET_EXHAUSTED;
            break;
        }
        static constexpr UTF8 kLeadMark[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
        // Fills from the back, six bits a step: U+20AC yields AC, then 82, and the remaining 2
        // joins the lead mark as E2.
        for (int i = length - 1; i > 0; --i)
        {
            target[i] = static_cast<UTF8>((ch & 0x3F) | 0x80);
            ch >>= 6;
        }
        target[0] = static_cast<UTF8>(ch | kLeadMark[length]);
        target += length;
        ++source;
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

bool Utf8ToUtf32(const char* utf8, int byteCount, uint32_t* buffer, int capacity, int* count)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8);
    UTF32* target = buffer;
    if (ConvertUTF8toUTF32(source, source + byteCount, target, buffer + capacity) != CONVERSION_OK)
    {
        const CString text(utf8, static_cast<size_t>(byteCount));
        VLM_LOG_ERROR("Failed conversion of utf8 string: %s", text.c_str());
        return false;
    }
    // After a failure the count is untouched, though the buffer may hold the part converted before
    // the stop. No terminator is written.
    if (count != nullptr)
    {
        *count = static_cast<int>(target - buffer);
    }
    return true;
}
