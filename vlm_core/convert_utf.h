// Conversions between UTF-8, UTF-16 and UTF-32 text, always in the reference converter's strict mode.
#pragma once

#include <cstdint>

using UTF32 = uint32_t;
using UTF16 = uint16_t;
using UTF8 = uint8_t;

// Numbered as the reference converter numbers its results.
enum EConversionResult
{
    CONVERSION_OK = 0,    // the whole source was converted
    SOURCE_EXHAUSTED = 1, // a sequence is cut off by the end of the source
    TARGET_EXHAUSTED = 2, // no room for the next code point
    SOURCE_ILLEGAL = 3,   // an illegal sequence, a surrogate or a value past U+10FFFF
};

// Each conversion reads [sourceStart, sourceEnd) and writes into [targetStart, targetEnd), and leaves
// both start pointers just behind what it consumed and produced. When it stops on an illegal sequence
// or a full target, sourceStart is left at the start of the offending sequence.
EConversionResult ConvertUTF8toUTF32(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF32*& targetStart,
                                     UTF32* targetEnd);
EConversionResult ConvertUTF8toUTF16(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                     UTF16* targetEnd);
EConversionResult ConvertUTF32toUTF8(const UTF32*& sourceStart, const UTF32* sourceEnd, UTF8*& targetStart,
                                     UTF8* targetEnd);

// Number of bytes of the UTF-8 sequence that a lead byte announces (1 to 6; 5 and 6 are never legal).
int GetUTF8SequenceLength(UTF8 leadByte);

// True when the length bytes at source form one legal UTF-8 sequence.
bool IsLegalUTF8Sequence(const UTF8* source, int length);

// Decodes one sequence of the given length that IsLegalUTF8Sequence accepted.
UTF32 DecodeUTF8Sequence(const UTF8* source, int length);

// Converts byteCount bytes of UTF-8 into buffer (room for capacity code points). On complete success
// stores the number of code points written in *count (when given) and returns true; an illegal or
// cut-off input and a full buffer are logged as errors and return false.
bool Utf8ToUtf32(const char* utf8, int byteCount, uint32_t* buffer, int capacity, int* count = nullptr);
