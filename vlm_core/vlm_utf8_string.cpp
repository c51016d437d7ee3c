#include "vlm_core/vlm_utf8_string.h"

#include "vlm_core/convert_utf.h"

#include <memory>

namespace
{

// A code point takes at most four bytes of UTF-8, the replacement of an illegal value three.
constexpr size_t kMaxUtf8BytesPerCodePoint = 4;
// Conversions of short texts stay on the stack; longer ones go to the heap, so that a long text
// cannot overflow the stack.
constexpr size_t kStackConversionBytes = 1024;

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Converts a zero-terminated UTF-32 text to UTF-8 and hands the bytes to take; false (nothing handed)
// when the text does not convert completely.
template <typename Take>
bool ConvertUtf32Text(const uint32_t* text, Take take)
{
    size_t count = 0;
    while (text[count] != 0)
    {
        ++count;
    }
    const size_t capacity = (count + 1) * kMaxUtf8BytesPerCodePoint;
    UTF8 stackBuffer[kStackConversionBytes];
    std::unique_ptr<UTF8[]> heapBuffer;
    UTF8* buffer = stackBuffer;
    if (capacity > kStackConversionBytes)
    {
        heapBuffer.reset(new UTF8[capacity]);
        buffer = heapBuffer.get();
    }
    // The terminating zero is converted too.
    const UTF32* source = text;
    UTF8* target = buffer;
    if (ConvertUTF32toUTF8(source, text + count + 1, target, buffer + capacity) != CONVERSION_OK)
    {
        return false;
    }
    take(reinterpret_cast<const char*>(buffer), static_cast<size_t>(target - buffer) - 1);
    return true;
}

} // namespace

uint32_t CUTF8String::Iterator::GetCodePoint() const
{
    if (!IsValid())
    {
        return 0;
    }
    const UTF8* source = reinterpret_cast<const UTF8*>(m_Text->data()) + m_Position;
    const int length = GetUTF8SequenceLength(*source);
    if (length > static_cast<int>(m_Text->size()) - m_Position || !IsLegalUTF8Sequence(source, length))
    {
        return 0;
    }
    return DecodeUTF8Sequence(source, length);
}

void CUTF8String::Iterator::Next()
{
    const int32_t end = static_cast<int32_t>(m_Text->size());
    if (m_Position >= end)
    {
        return;
    }
    ++m_Position;
    while (m_Position < end && IsContinuationByte((*m_Text)[m_Position]))
    {
        ++m_Position;
    }
}

void CUTF8String::Iterator::Prev()
{
    if (m_Position < 0)
    {
        return;
    }
    --m_Position;
    while (m_Position >= 0 && IsContinuationByte((*m_Text)[m_Position]))
    {
        --m_Position;
    }
}

int CUTF8String::Length() const
{
    int count = 0;
    for (const char* byte = c_str(); *byte != 0; ++byte)
    {
        count += !IsContinuationByte(*byte);
    }
    return count;
}

int CUTF8String::GetByteOffset(int index) const
{
    int seen = 0;
    for (size_t position = 0; position < size(); ++position)
    {
        if (!IsContinuationByte((*this)[position]))
        {
            if (seen == index)
            {
                return static_cast<int>(position);
            }
            ++seen;
        }
    }
    return static_cast<int>(size());
}

CUTF8String CUTF8String::SubString(uint32_t start, uint32_t count) const
{
    const uint32_t total = static_cast<uint32_t>(Length());
    if (start >= total || count == 0)
    {
        return CUTF8String();
    }
    const int byteStart = GetByteOffset(static_cast<int>(start));
    const uint32_t taken = std::min(total - start, count);
    // Walk over the lead bytes taken, up to the lead byte that follows them (or the end).
    size_t byteEnd = static_cast<size_t>(byteStart);
    for (uint32_t leads = 0; byteEnd < size(); ++byteEnd)
    {
        if (!IsContinuationByte((*this)[byteEnd]) && leads++ == taken)
        {
            break;
        }
    }
    return CUTF8String(substr(static_cast<size_t>(byteStart), byteEnd - static_cast<size_t>(byteStart)));
}

void CUTF8String::MaskCodePoint(int index)
{
    if (index < 0)
    {
        return;
    }
    Iterator it(*this);
    for (int i = 0; i < index; ++i)
    {
        it.Next();
    }
    if (!it.IsValid())
    {
        return;
    }
    Iterator next = it;
    next.Next();
    replace(static_cast<size_t>(it.GetPosition()), static_cast<size_t>(next.GetPosition() - it.GetPosition()),
            "*");
}

void CUTF8String::AssignUtf32(const uint32_t* text)
{
    if (text == nullptr)
    {
        clear();
        return;
    }
    ConvertUtf32Text(text, [this](const char* bytes, size_t length) { assign(bytes, length); });
}

void CUTF8String::AppendUtf32(const uint32_t* text)
{
    if (text == nullptr)
    {
        return;
    }
    ConvertUtf32Text(text, [this](const char* bytes, size_t length) { append(bytes, length); });
}
