/*
 * Checks the exact output of the script writer in its two modes: readable text with quotes,
 * escapes and tabs, and a binary form of tagged items. Each test points a CWriter at a memory
 * file, writes through it and compares the bytes that arrived; the text mode given to COutputFile
 * decides which form the writer uses. CTwoStatements is saved through WriteBlock in both modes,
 * which shows what layout the text form adds and the binary form leaves out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"

namespace
{

// Writes two digits per byte with single blanks between them, so a failed comparison of binary
// output stays readable.
CString Hex(const CString& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    CString out;
    // The unsigned type matters: a byte above 127 could be negative as a plain char, and the shift
    // would then give an index outside digits.
    for (unsigned char byte : bytes)
    {
        if (!out.empty())
        {
            out += ' ';
        }
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Uses the byte order of the machine, so the expected bytes match the little-endian output only
// where floats are stored that way too.
CString FloatBytes(float value)
{
    char bytes[4];
    memcpy(bytes, &value, 4);
    return Hex(CString(bytes, 4));
}

// Two statements, written the way every saver of the engine writes them.
class CTwoStatements : public CPersistent
{
public:
    static void EndStatement(CWriter& writer)
    {
        // Token 16 is the line end in text mode. It goes straight to the file here, so the binary
        // check has to be made by hand to keep it out of binary output.
        if (!writer.IsBinary())
        {
            writer.GetFile().WriteString(GetTokenText(16).c_str());
        }
    }

    void Write(CWriter& writer) override
    {
        // Write leaves depth and braces to WriteBlock and only asks for the current indent, so the
        // same code serves a whole file and a nested block.
        writer.WriteIndent();
        writer.WriteToken(27);
        writer.WriteToken(1);
        writer.WriteQuotedString("dialog", false);
        EndStatement(writer);
        writer.WriteIndent();
        writer.WriteQuotedString("visible", false);
        writer.WriteToken(1);
        writer.WriteBool(true);
        EndStatement(writer);
    }
};

} // namespace

TEST(ScriptWriter, QuotesAndEscapesStringsInTextMode)
{
    struct Case
    {
        const char* in;
        bool raw;
        const char* out;
    };
    // Quoted output turns a\b"c into a\\b\"c and a line feed into a backslash and an n. Raw output
    // adds neither quotes nor escapes, so a null string gives nothing there but an empty pair of
    // quotes otherwise.
    const Case cases[] = {
        {nullptr, false, "\"\""},
        {"", false, "\"\""},
        {"plain", false, "\"plain\""},
        // The backslashes added before quotes are not doubled again.
        {"a\\b\"c", false, "\"a\\\\b\\\"c\""},
        {"two\nlines", false, "\"two\\nlines\""},
        {"back\\\nslash", false, "\"back\\\\\\nslash\""},
        {"a\\b\"c", true, "a\\b\"c"},
        {nullptr, true, ""},
    };
    for (const Case& c : cases)
    {
        COutputFile out;
        CWriter writer(out.GetFile());
        writer.WriteQuotedString(c.in, c.raw);
        EXPECT_EQ(out.GetText(), c.out) << (c.in ? c.in : "(null)");
    }
}

TEST(ScriptWriter, WritesValuesAsTheirTokenTexts)
{
    COutputFile out;
    CWriter writer(out.GetFile());
    const auto next = [&](auto write)
    {
        write();
        // Token 18 is a blank in text mode and separates the values in the one expected string.
        writer.WriteToken(18);
    };
    next([&] { writer.WriteFloat(0.1234567f); });
    next([&] { writer.WriteFloat(-2.0f); });
    next([&] { writer.WriteFloat(1.5f); });
    // Written as a subtraction because 2147483648 does not fit into an int before the minus sign
    // is applied.
    next([&] { writer.WriteInt(-2147483647 - 1); });
    next([&] { writer.WriteUint(4294967295u); });
    next([&] { writer.WriteBool(true); });
    next([&] { writer.WriteBool(false); });
    next([&] { writer.WriteToken(1264); });
    next([&] { writer.WriteToken(27); });
    // Ids without a text write nothing.
    next([&] { writer.WriteToken(7); });
    EXPECT_EQ(out.GetText(), "0.123457 -2.000000 1.500000 -2147483648 4294967295 yes no == name  ");
}

TEST(ScriptWriter, WritesLongFloatTokensWithFiveDecimals)
{
    struct Case
    {
        const char* raw;
        const char* out;
    };
    // The raw text is a whole number of 1/32768 units: 114688 / 32768 is 3.5, and 1 is about
    // 0.0000305, shown as 0.00003. The last case is the smallest 64-bit value, -2^63, which gives
    // -2^48.
    const Case cases[] = {
        {"114688", "3.50000"},  {"-16384", "-0.50000"}, {"1", "0.00003"},
        {"-32768", "-1.00000"}, {"0", "0.00000"},       {"-9223372036854775808", "-281474976710656.00000"},
    };
    for (const Case& c : cases)
    {
        COutputFile out;
        CWriter::WriteValueToken(CToken(359, c.raw), out.GetFile());
        EXPECT_EQ(out.GetText(), c.out) << c.raw;
    }
}

TEST(ScriptWriter, IndentsWithTabsOnlyAtPositiveDepthInChunksOf64)
{
    // Counts the texts handed to the file.
    class CCountingFile : public CMemoryFile
    {
    public:
        explicit CCountingFile(CVlmArray<char>* bytes) : CMemoryFile(bytes, 1, 1, false) {}
        void WriteString(const char* text) override
        {
            // Counts the call and then passes the text on, so one run shows both the number of
            // writes and the bytes.
            ++m_Writes;
            CMemoryFile::WriteString(text);
        }
        int m_Writes = 0;
    };
    struct Case
    {
        int depth;
        int writes;
    };
    // One write covers up to 64 tabs: 70 needs 64 + 6, and 129 needs 64 + 64 + 1. Depth 0 and
    // below must not reach the file at all.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {64, 1}, {70, 2}, {129, 3}};
    for (const Case& c : cases)
    {
        CVlmArray<char> bytes;
        CCountingFile file(&bytes);
        CWriter writer(file, c.depth);
        writer.WriteIndent();
        // The expected depth is held at 0 because a negative count would turn into a huge unsigned
        // length.
        EXPECT_EQ(CString(bytes.GetData(), bytes.GetData() + bytes.GetSize()),
                  CString(c.depth > 0 ? c.depth : 0, '\t'))
            << c.depth;
        EXPECT_EQ(file.m_Writes, c.writes) << c.depth;
    }
}

TEST(ScriptWriter, CloseBlockWritesTheBraceAtTheOuterDepth)
{
    COutputFile out;
    CWriter writer(out.GetFile(), 2);
    // The depth goes down before the indent is written: from 2 to 1, hence a single tab in front
    // of the brace.
    writer.CloseBlock();
    EXPECT_EQ(out.GetText(), "\t}\n");
    EXPECT_EQ(writer.GetDepth(), 1);

    COutputFile outermost;
    CWriter top(outermost.GetFile(), 0);
    // At depth 0 there is no enclosing block to close: the depth still drops to -1, but no brace
    // is written.
    top.CloseBlock();
    EXPECT_EQ(top.GetDepth(), -1);
    EXPECT_EQ(outermost.GetText(), "");
}

TEST(ScriptWriter, WritesBlocksWithOrWithoutBraces)
{
    CTwoStatements object;

    COutputFile file;
    // Depth -1 stands for the file itself: the statements are written at depth 0 without braces.
    // Starting at 0 gives braces and one tab instead. Either way WriteBlock restores the depth it
    // found.
    CWriter whole(file.GetFile(), -1);
    object.WriteBlock(whole);
    EXPECT_EQ(file.GetText(), "name=\"dialog\"\n\"visible\"=yes\n");
    EXPECT_EQ(whole.GetDepth(), -1);

    COutputFile block;
    CWriter nested(block.GetFile(), 0);
    object.WriteBlock(nested);
    EXPECT_EQ(block.GetText(), "{\n\tname=\"dialog\"\n\t\"visible\"=yes\n}\n");
    EXPECT_EQ(nested.GetDepth(), 0);
}

TEST(ScriptWriter, BinaryModeWritesTaggedLittleEndianItems)
{
    struct Case
    {
        const char* what;
        void (*write)(CWriter&);
        CString bytes;
    };
    // Items start with a two-byte id, low byte first: 1264 is 0x04F0 and becomes F0 04. A bool
    // adds one byte, numbers four, and a string a two-byte length and its characters without a
    // closing zero or escapes. A float keeps three decimals, so 0.1234567 is stored as 0.123. Line
    // ends, indents and blanks write nothing.
    const Case cases[] = {
        {"token =", [](CWriter& w) { w.WriteToken(1); }, "01 00"},
        {"keyword", [](CWriter& w) { w.WriteToken(1264); }, "F0 04"},
        {"layout tokens", [](CWriter& w) { w.WriteToken(16), w.WriteToken(17), w.WriteToken(18); }, ""},
        {"indent", [](CWriter& w) { w.SetDepth(3), w.WriteIndent(); }, ""},
        {"bool", [](CWriter& w) { w.WriteBool(true); }, "0E 00 01"},
        {"int", [](CWriter& w) { w.WriteInt(-2); }, "0C 00 FE FF FF FF"},
        {"uint", [](CWriter& w) { w.WriteUint(0x01020304u); }, "14 00 04 03 02 01"},
        {"float", [](CWriter& w) { w.WriteFloat(0.1234567f); }, "0D 00 " + FloatBytes(0.123f)},
        {"null string", [](CWriter& w) { w.WriteQuotedString(nullptr, false); }, "0F 00 00 00"},
        {"string", [](CWriter& w) { w.WriteQuotedString("a\"b", true); }, "0F 00 03 00 61 22 62"},
        {"close block", [](CWriter& w) { w.SetDepth(1), w.CloseBlock(); }, "04 00"},
    };
    for (const Case& c : cases)
    {
        COutputFile out(0);
        CWriter writer(out.GetFile());
        // Stops early if the file's mode did not reach the writer, since text output would fail
        // each comparison below.
        ASSERT_TRUE(writer.IsBinary());
        c.write(writer);
        EXPECT_EQ(Hex(out.GetText()), c.bytes) << c.what;
    }
}

TEST(ScriptWriter, BinaryBlockHasNoLayout)
{
    CTwoStatements object;
    COutputFile out(0);
    CWriter writer(out.GetFile());
    object.WriteBlock(writer);
    // In order: opening brace 03, name 1B (27), equals 01, the string "dialog" with length 6, the
    // string "visible" with length 7, equals, bool 0E with value 1, and closing brace 04.
    EXPECT_EQ(Hex(out.GetText()), "03 00 1B 00 01 00 0F 00 06 00 64 69 61 6C 6F 67 "
                                  "0F 00 07 00 76 69 73 69 62 6C 65 01 00 0E 00 01 04 00");
}
