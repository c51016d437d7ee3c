/*
 * Checks which tree a statement text parses into, how much of the text is consumed and which
 * errors malformed or too deeply nested input logs. Parse runs the parser on a C string and
 * gathers success, tree and consumed length, and Describe turns the tree into a short notation
 * that the case tables can hold as plain text. Parsing can succeed without reaching the end of the
 * text, so the tests compare the consumed length as well.
 */
#include "vlm_datasystem/vlm_data_statementparser.h"

#include "tests/vlm_datasystem/data_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The tree as text: elements joined by '.', arguments in parentheses, literals as their text, an
// empty name as "_".
std::string Describe(const SParsedDataStatement& statement);

// Calls the overload for statements on its arguments, which in turn calls this one on its
// elements; the declaration above makes that mutual recursion possible.
std::string Describe(const SParsedDataElement& element)
{
    std::string out = element.name.empty() ? "_" : std::string(element.name);
    // F() and F look the same from here on, as an empty argument list leaves nothing in the tree.
    if (element.arguments.GetSize() == 0)
        return out;
    out += "(";
    for (int i = 0; i < element.arguments.GetSize(); ++i)
        out += (i ? "," : "") + Describe(element.arguments[i]);
    return out + ")";
}

std::string Describe(const SParsedDataStatement& statement)
{
    if (statement.literal)
        return statement.text;
    std::string out;
    for (size_t i = 0; i < statement.elements.size(); ++i)
        out += (i ? "." : "") + Describe(statement.elements[i]);
    // The braces mark where a statement begins and ends, so F(G(H)) reads {F({G({H})})}, while a
    // literal argument stands without them.
    return "{" + out + "}";
}

struct SParsed
{
    bool ok;
    SParsedDataStatement statement;
    size_t consumed;
};

SParsed Parse(const char* text)
{
    SParsed parsed{false, {}, 0};
    // The parser takes the cursor by reference and moves it, so its distance from the start is the
    // consumed length.
    const char* cursor = text;
    parsed.ok = ParseDataStatement(cursor, text + std::strlen(text), parsed.statement);
    parsed.consumed = static_cast<size_t>(cursor - text);
    return parsed;
}
} // namespace

TEST(DataStatementParserTest, TextsParseIntoTheirTrees)
{
    struct Case
    {
        const char* text;
        const char* tree;
        // The part of the text that belongs to the statement, which may be shorter than the input.
        const char* statementText;
    };
    const Case cases[] = {
        {"VlmGuiWidget.AccessParent.Hide", "{VlmGuiWidget.AccessParent.Hide}",
         "VlmGuiWidget.AccessParent.Hide"},
        {"VlmGuiWidget.AccessChild('name').Hide", "{VlmGuiWidget.AccessChild('name').Hide}",
         "VlmGuiWidget.AccessChild('name').Hide"},
        {"F(G(H), 'x')", "{F({G({H})},'x')}", "F(G(H), 'x')"},
        {"F()", "{F}", "F()"},
        {"F", "{F}", "F"},
        {"F('a,b)')", "{F('a,b)')}", "F('a,b)')"},
        {"A.B)", "{A.B}", "A.B"},
        {"A,B", "{A}", "A"},
        {"", "{}", ""},
        {")", "{}", ""},
        // Blanks separate like dots, and commas are optional or may trail.
        {"A B", "{A.B}", "A B"},
        {"F('a' 'b')", "{F('a','b')}", "F('a' 'b')"},
        {"F('a',)", "{F('a')}", "F('a',)"},
        {"F( 'a' , 'b' )", "{F('a','b')}", "F( 'a' , 'b' )"},
        {"A .B", "{A.B}", "A .B"},
        // A blank or a second dot where a name is expected gives an element with an empty name.
        {" A", "{_.A}", " A"},
        {"A. B", "{A._.B}", "A. B"},
        {"A..B", "{A._.B}", "A..B"},
        {"F(,)", "{F({})}", "F(,)"},
        // Quotes, bars, brackets, tabs and line ends are name characters.
        {"a'b|c[d]\te\nf", "{a'b|c[d]\te\nf}", "a'b|c[d]\te\nf"},
        {"Select_int32(InDebugMode, '(int32)1', '(int32)2')",
         "{Select_int32({InDebugMode},'(int32)1','(int32)2')}",
         "Select_int32(InDebugMode, '(int32)1', '(int32)2')"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        const SParsed parsed = Parse(c.text);
        EXPECT_TRUE(parsed.ok) << c.text;
        EXPECT_EQ(Describe(parsed.statement), c.tree) << c.text;
        EXPECT_EQ(parsed.statement.text, c.statementText) << c.text;
        // "A.B)" stops after 3 characters and "A,B" after 1. The parenthesis or comma is left
        // unread and, as the next check shows, is no error.
        EXPECT_EQ(parsed.consumed, std::strlen(c.statementText)) << c.text;
        EXPECT_TRUE(ErrorLines(log).empty()) << c.text;
    }
}

TEST(DataStatementParserTest, LiteralsKeepTheirQuotesAndAreMarked)
{
    const SParsed parsed = Parse("F('name', G)");
    ASSERT_TRUE(parsed.ok);
    const SParsedDataElement& f = parsed.statement.elements[0];
    ASSERT_EQ(f.arguments.GetSize(), 2);
    EXPECT_TRUE(f.arguments[0].literal);
    // A literal is kept as text alone; splitting it into elements would break on dots or
    // parentheses inside the quotes.
    EXPECT_TRUE(f.arguments[0].elements.empty());
    EXPECT_EQ(f.arguments[0].text, "'name'");
    EXPECT_FALSE(f.arguments[1].literal);
    // The blank after the comma is neither part of the text nor an element with an empty name,
    // unlike a blank at the start of a whole statement.
    EXPECT_EQ(f.arguments[1].text, "G");
}

TEST(DataStatementParserTest, MalformedStatementsLogEveryLevelInnermostFirst)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // The first line names the cause, the later ones the levels around it. For "A(B(" they go from
    // the arguments of B through B and its statement to A, and "Missing parenthesis at end"
    // appears once. In the last case the argument line starts at F, while the line after it quotes
    // the text from X.
    const Case cases[] = {
        {"A(B(",
         {"Failed parsing arguments from: 'B('. Missing parenthesis at end",
          "Failed parsing promote/function from: 'B('", "Failed parsing statement from: 'B('",
          "Failed parsing arguments from: 'A(B('", "Failed parsing promote/function from: 'A(B('"}},
        {"F(a",
         {"Failed parsing arguments from: 'F(a'. Missing parenthesis at end",
          "Failed parsing promote/function from: 'F(a'"}},
        // The unclosed literal takes the parenthesis as text.
        {"F('abc)",
         {"Failed parsing arguments from: 'F('abc)'. Missing parenthesis at end",
          "Failed parsing promote/function from: 'F('abc)'"}},
        {"X.F(G(1) 'a'",
         {"Failed parsing arguments from: 'F(G(1) 'a''. Missing parenthesis at end",
          "Failed parsing promote/function from: 'X.F(G(1) 'a''"}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        EXPECT_FALSE(Parse(c.text).ok) << c.text;
        EXPECT_EQ(ErrorLines(log), c.lines) << c.text;
    }
}

TEST(DataStatementParserTest, NestingIsBoundedWithOneError)
{
    struct Case
    {
        int levels;
        bool ok;
    };
    // The limit itself parses; one more level, and far more, fail alike.
    const Case cases[] = {
        {kMaxDataStatementDepth, true}, {kMaxDataStatementDepth + 1, false}, {100000, false}};
    for (const Case& c : cases)
    {
        std::string text;
        for (int i = 0; i < c.levels; ++i)
            text += "F(";
        // The innermost argument is a plain name, so the closing parentheses match and depth is
        // the one thing that can fail.
        text += "x";
        text += std::string(size_t(c.levels), ')');
        CLogCapture log;
        const SParsed parsed = Parse(text.c_str());
        EXPECT_EQ(parsed.ok, c.ok) << c.levels;
        const std::vector<std::string> lines = ErrorLines(log);
        if (c.ok)
        {
            EXPECT_TRUE(lines.empty()) << c.levels;
            // At the limit the whole text must be consumed, closing parentheses included.
            EXPECT_EQ(parsed.consumed, text.size());
            continue;
        }
        // Malformed text logs a line per level, which would flood the log here, so a text that is
        // too deep must give a single line. The assertion also guards the access to the first one.
        ASSERT_EQ(lines.size(), 1u) << c.levels;
        EXPECT_EQ(lines[0].rfind("Data statement nested deeper than 256 levels: 'F(F(F(", 0), 0u) << lines[0];
    }
}

TEST(DataStatementParserTest, TheEndBoundsTheTextWithoutATerminator)
{
    // Only the first five characters belong to the statement.
    const char text[] = {'F', '(', 'a', ')', '.', 'G', '(', 'x'};
    SParsedDataStatement statement;
    const char* cursor = text;
    ASSERT_TRUE(ParseDataStatement(cursor, text + 5, statement));
    // The five characters end with the dot. It is consumed but adds no element with an empty name,
    // unlike the second dot in "A..B".
    EXPECT_EQ(Describe(statement), "{F({a})}");
    EXPECT_EQ(cursor, text + 5);
}
