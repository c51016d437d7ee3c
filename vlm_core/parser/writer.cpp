/*
 * Puts script tokens and values into a file in one of two forms, chosen at construction by the
 * file's mode. In text form tokens are written as their registry text, blocks are indented by
 * depth, and numbers go through a CToken to WriteValueToken. In binary form a token is a 16-bit id
 * or tag, low byte first, followed by the bytes of its value, and layout is left out. CloseBlock
 * lowers the depth, while raising it is left to SetDepth.
 */
#include "vlm_core/parser/writer.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_string.h"

namespace
{

constexpr int kTokenLongFloat = 359;

// Tabs go out in chunks of one buffer each.
constexpr int kIndentBufferSize = 64;
// Fraction bits of the 64-bit fixed-point numbers behind long_float tokens.
constexpr int kLongFloatFractionBits = 15;

} // namespace

CWriter::CWriter(CFile& file, int depth) : m_File(&file), m_Depth(depth), m_Binary(file.GetTextMode() == 0)
{
}

CWriter::~CWriter()
{
    if (m_OwnsFile)
    {
        delete m_File;
    }
}

void CWriter::WriteU16(uint16_t value)
{
    // Shifting fixes the byte order on every machine: 467, which is 0x01D3, goes out as D3 01.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    m_File->Write(bytes, 2);
}

void CWriter::WriteU32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    m_File->Write(bytes, 4);
}

void CWriter::WriteIndent()
{
    if (m_Binary || m_Depth < 1)
    {
        return;
    }
    const CString& tab = GetTokenText(TOKEN_TAB);
    const int tabLength = static_cast<int>(tab.size());
    if (tabLength == 0)
    {
        return;
    }
    // A one-byte tab gives 64 per chunk, so depth 70 is written as 64 tabs and then 6.
    const int perChunk = kIndentBufferSize / tabLength;
    char buffer[kIndentBufferSize + 1];
    for (int remaining = m_Depth; remaining > 0;)
    {
        const int count = remaining < perChunk ? remaining : perChunk;
        for (int i = 0; i < count; ++i)
        {
            memcpy(buffer + i * tabLength, tab.data(), tabLength);
        }
        buffer[count * tabLength] = 0;
        m_File->WriteString(buffer);
        remaining -= count;
    }
}

void CWriter::WriteToken(int id)
{
    if (!m_Binary)
    {
        m_File->WriteString(GetTokenText(id).c_str());
        return;
    }
    if (id == TOKEN_NEWLINE || id == TOKEN_TAB || id == TOKEN_SPACE)
    {
        return;
    }
    // An id above the predefined ones is not fixed, so its text is stored in its place: the tag, a
    // 16-bit length, then as many bytes as that length says.
    if (id > GetHighestPredefinedTokenId() && id < GetTokenCount())
    {
        const CString& text = GetTokenText(id);
        WriteU16(TOKEN_RUNTIME_TAG);
        WriteU16(static_cast<uint16_t>(text.size()));
        m_File->Write(text.data(), static_cast<int>(static_cast<uint16_t>(text.size())));
        return;
    }
    WriteU16(static_cast<uint16_t>(id));
}

void CWriter::CloseBlock()
{
    // Lowered first, so the brace lines up with the statement that opened the block. Going from 0
    // to -1 ends the outermost object, which has no brace.
    --m_Depth;
    WriteIndent();
    if (m_Depth >= 0)
    {
        WriteToken(TOKEN_CLOSE_BRACE);
        if (!m_Binary)
        {
            m_File->WriteString(GetTokenText(TOKEN_NEWLINE).c_str());
        }
    }
}

void CWriter::WriteValueToken(const CToken& token, CFile& file)
{
    if (token.m_Id != kTokenLongFloat)
    {
        file.WriteString(token.GetText());
        return;
    }
    long long raw = strtoll(token.GetText(), nullptr, 10);
    const char* sign = "";
    // Work in unsigned so that the most negative raw value keeps its magnitude.
    unsigned long long magnitude = static_cast<unsigned long long>(raw);
    if (raw < 0)
    {
        sign = "-";
        magnitude = 0ull - magnitude;
    }
    // For raw 49152 whole is 1 and the rest, 16384, gives 16384 * 100000 / 32768 = 50000, so the
    // text is 1.50000. Further digits are cut, not rounded.
    const unsigned long long whole = magnitude >> kLongFloatFractionBits;
    const unsigned long long fraction =
        (magnitude % (1ull << kLongFloatFractionBits)) * 100000ull / (1ull << kLongFloatFractionBits);
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%s%llu.%05llu", sign, whole, fraction);
    file.WriteString(buffer);
}

void CWriter::WriteFloat(float value)
{
    if (m_Binary)
    {
        // Printing and parsing again reduces the value to whole thousandths, so the binary form
        // keeps three decimals where the text form prints six. 1.5 becomes "1.500000", then 1500,
        // then 1.5 again.
        char text[512];
        snprintf(text, sizeof text, "%f", static_cast<double>(value));
        const float kept = static_cast<float>(FixedPointFromString(text).GetRaw() / 1000.0);
        uint32_t bits = 0;
        memcpy(&bits, &kept, sizeof bits);
        WriteU16(TOKEN_DECIMAL);
        WriteU32(bits);
        return;
    }
    WriteValueToken(CToken(value), *m_File);
}

void CWriter::WriteInt(int32_t value)
{
    if (m_Binary)
    {
        WriteU16(TOKEN_NUMBER);
        // Negative numbers keep their two's complement bits: -2 goes out as FE FF FF FF.
        WriteU32(static_cast<uint32_t>(value));
        return;
    }
    WriteValueToken(CToken(static_cast<int>(value)), *m_File);
}

void CWriter::WriteUint(uint32_t value)
{
    if (m_Binary)
    {
        WriteU16(TOKEN_UNSIGNED);
        WriteU32(value);
        return;
    }
    WriteValueToken(CToken(static_cast<unsigned>(value)), *m_File);
}

void CWriter::WriteBool(bool value)
{
    if (m_Binary)
    {
        WriteU16(TOKEN_BOOLEAN);
        m_File->WriteByte(value ? 1 : 0);
        return;
    }
    WriteValueToken(CToken(value), *m_File);
}

void CWriter::WriteQuotedString(const char* text, bool raw)
{
    if (text == nullptr)
    {
        text = "";
    }
    if (m_Binary)
    {
        // Only the low 16 bits of the length fit the stream; the bytes written match the length.
        const uint16_t length = static_cast<uint16_t>(strlen(text));
        // An empty text still writes its tag and a zero length, so the value keeps its place in
        // the stream.
        WriteU16(TOKEN_STRING);
        WriteU16(length);
        if (length != 0)
        {
            m_File->Write(text, length);
        }
        return;
    }
    // Only the text form looks at raw; binary strings carry their length and need no quotes or
    // escapes.
    if (raw)
    {
        m_File->WriteString(text);
        return;
    }
    // Backslashes first, so the backslashes added before quotes and line feeds are not doubled.
    CString escaped;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\\')
        {
            escaped += "\\\\";
        }
        else
        {
            escaped += *p;
        }
    }
    CString result;
    // A lower bound: each quote or line feed adds one more byte.
    result.reserve(escaped.size());
    for (char c : escaped)
    {
        if (c == '"')
        {
            result += "\\\"";
        }
        else if (c == '\n')
        {
            // A raw line feed would not survive a text-mode file; the lexer decodes this escape.
            result += "\\n";
        }
        else
        {
            result += c;
        }
    }
    const CString& quote = GetTokenText(TOKEN_QUOTE);
    m_File->WriteString(quote.c_str());
    m_File->WriteString(result.c_str());
    m_File->WriteString(quote.c_str());
}
