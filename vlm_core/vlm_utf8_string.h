// CUTF8String, a CString holding UTF-8 text, with its code-point operations and iterator.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstdint>

// Byte positions and code-point indexes are both used on it; each operation says which it takes.
// Code points are counted as the bytes that are not continuation bytes (10xxxxxx).
class CUTF8String : public CString
{
public:
    // Walks a text by code points. Positions 0 to the byte length - 1 are valid; stepping beyond
    // either end stops at -1 (before the start) or at the byte length (the end).
    class Iterator
    {
    public:
        explicit Iterator(const CUTF8String& text, int32_t position = 0) : m_Position(position), m_Text(&text)
        {
        }

        int32_t GetPosition() const { return m_Position; }
        bool IsValid() const { return m_Position >= 0 && m_Position < static_cast<int32_t>(m_Text->size()); }
        // The code point whose sequence starts here; 0 outside the text and for an illegal or cut-off
        // sequence, so callers read 0 as no character.
        uint32_t GetCodePoint() const;
        // On by one byte and over the continuation bytes after it; stays at the end.
        void Next();
        // Back by one byte and over continuation bytes; stays at -1.
        void Prev();

    private:
        int32_t m_Position;
        const CUTF8String* m_Text;
    };

    using CString::CString;
    CUTF8String() = default;
    CUTF8String(const CString& text) : CString(text) {}
    CUTF8String(CString&& text) noexcept : CString(std::move(text)) {}
    using CString::operator=;

    // Code points up to the first zero byte.
    int Length() const;
    // Byte position of the lead byte of code point index; the byte length when there are not that many.
    int GetByteOffset(int index) const;
    // count code points from code point start, all the rest when fewer remain (a count of -1 means all
    // the rest); empty when start is not below Length() or count is 0.
    CUTF8String SubString(uint32_t start, uint32_t count) const;
    // Replaces the code point at index with '*', as the password display shows it; an index outside the
    // text changes nothing.
    void MaskCodePoint(int index);
    // Replace or extend the content with a zero-terminated UTF-32 text. Null empties (assign) or adds
    // nothing (append); a text holding a surrogate or a value past U+10FFFF leaves the string unchanged.
    void AssignUtf32(const uint32_t* text);
    void AppendUtf32(const uint32_t* text);

    // Trim (inherited) cuts the same blank bytes as CString's; they are single-byte characters, so
    // multi-byte characters are never split.
};
