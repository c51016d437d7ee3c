/*
 * Feeds random, damaged and sample script texts to the script reader and lexer and checks that the
 * lexer reaches the end of each random or damaged one. RandomScript and Mutate build the texts;
 * ReadWithoutFault runs a text through ReadScript and then through a lexer of its own, and the
 * calling loop stops at the first fatal failure. The last test goes the other way: random text is
 * written as a quoted string and must come back as the same token.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/test_paths.h"
#include "tests/vlm_core/script_node.h"

namespace
{

// Binary mode keeps the line ends as they are stored. A file that cannot be opened gives an empty
// string and no error, so a caller that depends on the content has to check for that.
CString ReadFixture(const char* name)
{
    std::ifstream file(CString(TestSourceDir().c_str()) + "/tests/fixtures/script/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Bytes that matter to the format, mixed with arbitrary ones.
CString RandomScript(std::mt19937& random)
{
    static const char interesting[] = "{}=\"\\@[]#;<>!(),-.0123456789 \t\n\rxyname";
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<int> anyByte(0, 255);
    // sizeof also counts the closing zero of the literal, so the last usable index is sizeof - 2.
    std::uniform_int_distribution<int> special(0, sizeof interesting - 2);
    CString text;
    const int n = length(random);
    for (int i = 0; i < n; ++i)
    {
        // One pick in four is an arbitrary byte; the other three come from the list, which keeps
        // the text close enough to the format to get past the first token.
        text += pick(random) == 0 ? static_cast<char>(anyByte(random)) : interesting[special(random)];
    }
    return text;
}

CString Mutate(const CString& original, std::mt19937& random)
{
    CString text = original;
    std::uniform_int_distribution<int> edits(1, 8);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> anyByte(0, 255);
    const int count = edits(random);
    // An earlier edit can empty the text. size() - 1 would then wrap to the largest size_t, so the
    // loop has to end before the distribution is built.
    for (int i = 0; i < count && !text.empty(); ++i)
    {
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        const size_t position = at(random);
        switch (kind(random))
        {
        case 0:
            text[position] = static_cast<char>(anyByte(random));
            break;
        case 1:
            text.erase(position, 1);
            break;
        case 2:
            // The literal has eight characters, so the remainder stays inside it and the 256 byte
            // values fall evenly on them.
            text.insert(position, 1, "{}\"@[]\\="[anyByte(random) % 8]);
            break;
        default:
            // Drops everything from position on, like a file cut short; position 0 leaves an empty
            // text and ends the loop.
            text.resize(position);
            break;
        }
    }
    return text;
}

// Reads the text as a file and lexes it once more on its own: every read that returns 1 consumes at
// least one byte, so the count of tokens bounds the work.
void ReadWithoutFault(const CString& text)
{
    CLogCapture log;
    CScriptNode node;
    ReadScript(text, node);

    CScriptText script(text);
    CTextLexer lexer(script.GetFile());
    size_t tokens = 0;
    while (lexer.GetNextToken() != 0)
    {
        // A failed ASSERT returns from this function only, which is why the callers ask
        // HasFatalFailure before going on.
        ASSERT_LE(++tokens, text.size()) << "the lexer stopped advancing";
    }
    // The end of input has to be stable: reading again after a 0 gives 0 once more.
    EXPECT_EQ(lexer.GetNextToken(), 0);
}

} // namespace

TEST(ScriptFixture, ReadsTheSampleDialog)
{
    CLogCapture log;
    CScriptNode node;
    ReadScript(ReadFixture("sample.txt"), node, "gui/sample.gui");
    EXPECT_EQ(node.Dump(), "name=report \"dialog\" x=4 y=40.5 debug=1 color=0,0,0,0 (incomplete)\n"
                           "  name=first x=10 y=0 debug=0 color=1,0.501961,0,1\n"
                           "    name=nested\nline x=-1 y=-0.5 debug=0 color=0,0,0,0\n"
                           "  name= x=31 y=0 debug=0 color=0,0,0,0\n");
    ASSERT_EQ(LoggedTexts(log).size(), 1u);
    EXPECT_EQ(
        LoggedTexts(log)[0],
        "Error: \"Unexpected token: size, near line: 17\n\" in file: \"gui/sample.gui\" near line: 17\n");
}

TEST(ScriptFixture, RandomBytesReadWithoutFault)
{
    // The fixed seed repeats the same cases on each run. The standard leaves the algorithm of the
    // distributions open, so another standard library may build other texts for the same case
    // number.
    std::mt19937 random(20261216);
    for (int i = 0; i < 400; ++i)
    {
        const CString text = RandomScript(random);
        SCOPED_TRACE(testing::Message() << "case " << i);
        ReadWithoutFault(text);
        if (HasFatalFailure())
        {
            return;
        }
    }
}

TEST(ScriptFixture, MutatedSamplesReadWithoutFault)
{
    const CString sample = ReadFixture("sample.txt");
    ASSERT_FALSE(sample.empty());
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i)
    {
        // Each mutant starts from the intact sample, so damage does not add up over the loop.
        const CString text = Mutate(sample, random);
        SCOPED_TRACE(testing::Message() << "mutant " << i);
        ReadWithoutFault(text);
        if (HasFatalFailure())
        {
            return;
        }
    }
}

TEST(ScriptFixture, AnyQuotedTextSurvivesWriteAndRead)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(0, 64);
    // Zero is left out because the text is handed over through c_str() and would end at the first
    // zero byte.
    std::uniform_int_distribution<int> anyByte(1, 255);
    for (int i = 0; i < 300; ++i)
    {
        CString text;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
        {
            text += static_cast<char>(anyByte(random));
        }
        COutputFile out;
        CWriter writer(out.GetFile());
        writer.WriteQuotedString(text.c_str(), false);

        CLogCapture log;
        CScriptText script(out.GetText());
        CTextLexer lexer(script.GetFile());
        lexer.GetNextToken();
        ASSERT_EQ(CString(lexer.GetCurrentToken().GetText()), text) << "case " << i;
        // The random text may contain line feeds, but the writer escapes them, so the lexer must
        // not see one typed inside the quotes.
        EXPECT_FALSE(lexer.HasRawLineFeed());
        EXPECT_TRUE(LoggedTexts(log).empty());
    }
}
