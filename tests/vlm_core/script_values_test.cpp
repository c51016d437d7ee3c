/*
 * Checks how script values are turned into numbers, strings, colours and computed results, and
 * what is logged or reported when they are malformed. ValueOf and CValueReader both wrap a value
 * in a statement "v = ..." and run it through script, lexer and reader; the tests then look at the
 * value token or call the typed readers on it. Problems with variables and expressions show up in
 * the captured log, while those of the typed readers collect in the reader's error text. The last
 * tests call the colour conversion and the expression parser directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/vlm_core/script_node.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/parser/color_hsv.h"
#include "vlm_core/parser/math_parser.h"

namespace
{

// Returning a CString makes comparisons with a literal compare characters and not addresses.
CString Text(const CToken& token)
{
    return token.GetText();
}

// Each reported error ends with a line feed, so for values without a line feed of their own this
// is the number of errors.
int CountLines(const CString& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Reads "v = <value>" after the given definitions and returns the value token the statement got.
CToken ValueOf(const CString& definitions, const CString& value, const char* name = "vars.txt")
{
    CScriptText script(definitions + "v = " + value + "\n", name);
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    // Rejected definitions leave statements of their own in front of the one asked for.
    for (int i = 0; i < 10 && Text(reader.m_KeyToken) != CString("v"); ++i)
    {
        reader.ReadNextStatement();
    }
    return reader.m_ValueToken;
}

// A reader positioned on the value of "v = <value>", for the typed readers.
class CValueReader
{
public:
    explicit CValueReader(const CString& value) : m_Script("v = " + value + "\n"), m_Lexer(m_Script.GetFile())
    {
        m_Reader = std::make_unique<CReader>(m_Lexer);
        // Reading the statement here leaves its value as the current one, so a test can call
        // several typed readers in a row on the same text.
        EXPECT_TRUE(m_Reader->ReadNextStatement());
    }
    CReader& operator*() { return *m_Reader; }
    CReader* operator->() { return m_Reader.get(); }

private:
    // The order of these members matters: m_Lexer is initialised from the file inside m_Script,
    // and destruction runs backwards, so the reader goes before the lexer and the lexer before the
    // script.
    CScriptText m_Script;
    CTextLexer m_Lexer;
    std::unique_ptr<CReader> m_Reader;
};

} // namespace

TEST(ScriptVariables, AdvancedStatementsComputeInThousandths)
{
    struct Case
    {
        const char* value;
        const char* text;
    };
    // Results have three decimals: 1 / 3 gives 0.333. Half a thousandth goes upwards, so 0.0005
    // becomes 0.001 but -0.0005 becomes 0. Division by zero gives -0.001, the raw value -1,
    // without a log message. Subtraction groups from the left: 10 - 4 - 3 is 3.
    const Case cases[] = {
        {"@[width * 2 + 1]", "21"}, {"@[ (1 + 2) * 3 ]", "9"},
        {"@[(1+2)*3]", "9"},        {"@[-2 * -3]", "6"},
        {"@[5 - -2]", "7"},         {"@[10 / 4]", "2.5"},
        {"@[1 / 3]", "0.333"},      {"@[2 / 0]", "-0.001"},
        {"@[0.0005]", "0.001"},     {"@[-0.0005]", "0"},
        {"@[2 + 3 * 4]", "14"},     {"@[10 - 4 - 3]", "3"},
        {"@[width / half]", "20"},  {"@[width*width*width]", "1000"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        const CToken token = ValueOf("@width = 10\n@half = 0.5\n", c.value);
        // A computed result has id 13 even when it is whole, such as "21"; a plain "@width" with
        // the value 10 has id 12 in the next test.
        EXPECT_EQ(token.m_Id, 13) << c.value;
        EXPECT_EQ(Text(token), c.text) << c.value;
        EXPECT_TRUE(LoggedTexts(log).empty()) << c.value;
    }
}

TEST(ScriptVariables, BadExpressionsLogAndGiveZero)
{
    struct Case
    {
        const char* value;
        int id;
        const char* text;
        std::vector<const char*> messages;
    };
    // Only an expression that cannot be parsed turns into "0" with id 12. A variable that is not a
    // number counts as 0, so flag + 1 is 1. An invalid character is dropped and its neighbours
    // join: "2 % 3" becomes 23. An empty "@[]" and an unknown "@nothing" stay as plain text
    // without a message, and a quoted "@width" is not replaced by its value.
    const Case cases[] = {
        {"@[1 +]", 12, "0", {"Failed to parse advanced statement at  file: vars.txt line: 3"}},
        {"@[]", 15, "@[]", {}},
        {"@[abc]",
         12,
         "0",
         {"unknown variable [abc].  file: vars.txt line: 3", "Failed to parse advanced statement"}},
        {"@[flag + 1]", 13, "1", {"Variable flag is not a number.  file: vars.txt line: 3"}},
        {"@[2 % 3]", 13, "23", {"Invalid character '%' in advanced statement at  file: vars.txt line: 3"}},
        {"@[(((]", 12, "0", {"Failed to parse"}},
        {"@nothing", 15, "@nothing", {}},
        {"@width", 12, "10", {}},
        {"\"@width\"", 15, "@width", {}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        const CToken token = ValueOf("@width = 10\n@flag = yes\n", c.value);
        EXPECT_EQ(token.m_Id, c.id) << c.value;
        EXPECT_EQ(Text(token), c.text) << c.value;
        // The messages are compared by position, so their number has to match before the loop
        // indexes the log.
        ASSERT_EQ(LoggedTexts(log).size(), c.messages.size()) << c.value;
        for (size_t i = 0; i < c.messages.size(); ++i)
        {
            EXPECT_NE(LoggedTexts(log)[i].find(c.messages[i]), CString::npos)
                << c.value << ": " << LoggedTexts(log)[i];
        }
    }
}

TEST(ScriptVariables, UnclosedExpressionIsTakenToTheEndOfInput)
{
    // Built without ValueOf, which would append a line feed; here the input ends right after the
    // 2, with no "]" to close the expression.
    CScriptText script("v = @[1 + 2");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    ASSERT_TRUE(reader.ReadNextStatement());
    EXPECT_EQ(Text(reader.m_ValueToken), "3");
}

TEST(ScriptVariables, DefinitionsAreCheckedAndNeverRedefined)
{
    struct Case
    {
        const char* definitions;
        const char* value;
        const char* message;
    };
    // The first definition wins, so @w stays 1. A rejected name defines nothing, and using it
    // gives back its own text. The last case passes a value along: b takes 1 from a, and b * 3
    // gives 3.
    const Case cases[] = {
        {"@w = 1\n@w = 2\n", "@w", "Variable name w is already taken."},
        {"@9lives = 1\n", "@9lives",
         "Invalid variable name [9lives]. Variable names must start with a letter"},
        {"@a-b = 1\n", "@a-b", "Invalid variable name [a-b]."},
        {"@a = 1\n@b = @a\n@c = @[b * 3]\n", "@c", nullptr},
    };
    // Runs parallel to cases by index, so a new case needs its expected text at the same place.
    const char* expected[] = {"1", "@9lives", "@a-b", "3"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        CLogCapture log;
        const Case& c = cases[i];
        EXPECT_EQ(Text(ValueOf(c.definitions, c.value)), expected[i]) << c.definitions;
        if (c.message != nullptr)
        {
            EXPECT_EQ(CountLogged(log, c.message), 1) << c.definitions;
        }
        else
        {
            EXPECT_TRUE(LoggedTexts(log).empty()) << c.definitions;
        }
    }
}

TEST(ScriptVariables, RejectedDefinitionLeavesItsValueAsAStatement)
{
    CLogCapture log;
    CScriptNode node;
    // The statement x and the variable @x do not clash; only the second definition of @x is
    // rejected.
    ReadScript("x = 1\n@x = 2\n@x = 3\n", node);
    // "= 3" becomes a statement of its own whose key is the "=".
    EXPECT_EQ(node.m_Statements, (std::vector<CString>{"x = 1", "= = 1"}));
}

TEST(ScriptVariables, NamesWithTheSameHashAreDifferentVariables)
{
    // Secures the premise of the test: if the two names stopped sharing a hash, the checks below
    // would pass without showing anything about collisions.
    ASSERT_EQ(MurmurHash3("vjgwb", 5), MurmurHash3("vhkbh", 5));
    CLogCapture log;
    EXPECT_EQ(Text(ValueOf("@vjgwb = 1\n@vhkbh = 2\n", "@vhkbh")), "2");
    EXPECT_EQ(Text(ValueOf("@vjgwb = 1\n@vhkbh = 2\n", "@[vjgwb + vhkbh]")), "3");
    // Only the other name is defined here. A lookup by hash alone would find it and give 1; the
    // name has to be compared too, so the text stays as it is.
    EXPECT_EQ(Text(ValueOf("@vjgwb = 1\n", "@vhkbh")), "@vhkbh");
    EXPECT_TRUE(LoggedTexts(log).empty());
}

TEST(ScriptVariables, DefinitionsAreInvisibleToTheObject)
{
    CLogCapture log;
    CScriptNode node;
    // A definition as the last statement of a block or file leaves no statement behind.
    ReadScript("@w = 4\nx = @[w * 2]\nobject = {\n\t@h = 3\n}\ny = @h\n@last = 1\n", node);
    EXPECT_TRUE(LoggedTexts(log).empty());
    EXPECT_EQ(node.m_X, 8);
    // @h is defined inside the block of object and still has its value after the closing brace:
    // definitions are not limited to the block they stand in.
    EXPECT_FLOAT_EQ(node.m_Y, 3.0f);
    EXPECT_EQ(node.m_Statements, (std::vector<CString>{"x = 8", "object = {", "y = 3"}));
    ASSERT_EQ(node.m_Children.size(), 1u);
    EXPECT_TRUE(node.m_Children[0]->m_Statements.empty());
    EXPECT_TRUE(node.m_Children[0]->m_Completed);
    EXPECT_TRUE(node.m_Completed);
}

TEST(ScriptValues, TypedReadersConvertOrReportMalformed)
{
    struct Case
    {
        const char* value;
        const char* result;
        int errors;
    };
    // Int, uint, float, bool and char of the same value text; targets start at 7, 7, 7, false and 'z'.
    const auto readAll = [](const char* value, int& errors)
    {
        CLogCapture log;
        CValueReader reader(value);
        // Start values that the cases do not produce by conversion show whether a reader wrote to
        // its target. A failed number reader leaves its 7, whereas a failed char reader replaces
        // 'z' by 0.
        int32_t i = 7;
        uint32_t u = 7;
        float f = 7;
        bool b = false;
        char ch = 'z';
        reader->ReadInt(i);
        reader->ReadUint(u);
        reader->ReadFloat(f);
        reader->ReadBool(b);
        reader->ReadChar(ch);
        errors = CountLines(reader->GetErrorText());
        char buffer[128];
        snprintf(buffer, sizeof buffer, "%d %u %g %s %d", i, u, f, b ? "yes" : "no", ch);
        return CString(buffer);
    };
    // The readers treat prefixes differently: the int reader takes "0x10" as 16 and "010" as octal
    // 8, while the uint reader gets 0 and 10. A negative number wraps for uint, so -3 becomes
    // 4294967296 - 3. The error count is the number of readers that refuse the text: "12" fails
    // only as a bool, "Yes" as everything but a bool.
    const Case cases[] = {
        {"12", "12 12 12 no 12", 1},  {"0x10", "16 0 16 no 0", 1},
        {"010", "8 10 10 no 10", 1},  {"-3", "-3 4294967293 -3 no -3", 1},
        {"2.75", "2 2 2.75 no 2", 1}, {"Yes", "7 7 7 yes 0", 4},
        {"NO", "7 7 7 no 0", 4},      {"'A'", "7 7 7 no 65", 4},
        {"abc", "7 7 7 no 0", 5},
    };
    for (const Case& c : cases)
    {
        int errors = 0;
        EXPECT_EQ(readAll(c.value, errors), c.result) << c.value;
        EXPECT_EQ(errors, c.errors) << c.value;
    }
}

TEST(ScriptValues, StringsWithLineFeeds)
{
    // An escaped line feed is part of the text; one typed inside the quotes is a sign of a lost quote.
    {
        CValueReader reader("\"first\\nsecond\"");
        CString text;
        reader->ReadString(text);
        EXPECT_EQ(text, "first\nsecond");
        EXPECT_FALSE(reader->HasErrors());
    }
    {
        CValueReader reader("\"first\nsecond\"");
        CString text;
        reader->ReadString(text);
        EXPECT_EQ(text, "Unreadable String");
        EXPECT_EQ(reader->GetErrorText(), "Malformed token: first\nsecond, near line: 2\n");
    }
}

TEST(ScriptValues, ColoursInTheirFourForms)
{
    struct Case
    {
        const char* in;
        float r, g, b, a;
        int errors;
    };
    // A hex colour is packed as alpha, red, green, blue from the highest byte down: 80ff0000 has
    // alpha 0x80 and red 0xff. Missing leading digits count as zero, so 0xff is blue with alpha 0.
    const Case cases[] = {
        {"{ 0.1 0.2 0.3 0.4 }", 0.1f, 0.2f, 0.3f, 0.4f, 0},
        {"rgb { 255 128 0 255 }", 1.0f, 128.0f / 255.0f, 0.0f, 1.0f, 0},
        {"hex { 0xff }", 0.0f, 0.0f, 1.0f, 0.0f, 0},
        {"hex { 80ff0000 }", 1.0f, 0.0f, 0.0f, 128.0f / 255.0f, 0},
        // Starting with a letter it is read, but the lexer gave it the string class.
        {"hex { ff00ff00 }", 0.0f, 1.0f, 0.0f, 1.0f, 1},
        {"hsv { 0 0 0.5 1 }", 0.5f, 0.5f, 0.5f, 1.0f, 0},
        {"hsv { 0.5 1 1 0.25 }", 0.0f, 1.0f, 1.0f, 0.25f, 0},
        // Hues outside one turn wrap around it.
        {"hsv { -0.5 1 1 1 }", 0.0f, 1.0f, 1.0f, 1.0f, 0},
        {"hsv { 1.25 1 1 1 }", 0.5f, 1.0f, 0.0f, 1.0f, 0},
        // Three numbers: the "}" stands in for alpha and the next token is checked as the brace.
        {"{ 1 1 1 } x", 1.0f, 1.0f, 1.0f, -1.0f, 2},
        // Without "{" the first number is taken in its place.
        {"rgb 1 2 3 4 }", 2.0f / 255, 3.0f / 255, 4.0f / 255, -1.0f / 255, 2},
        {"grey { 1 1 1 1 }", -1.0f, 1.0f, 1.0f, 1.0f, 3},
    };
    for (const Case& c : cases)
    {
        CScriptText script(CString(c.in) + "\n");
        CTextLexer lexer(script.GetFile());
        CReader reader(lexer);
        // ReadColor starts at the current token, so the first one has to be fetched beforehand.
        reader.NextToken();
        // The -1 marks a component that was not read. In the rgb form it is still divided by 255
        // with the others, hence the expected -1/255.
        float r = -1, g = -1, b = -1, a = -1;
        reader.ReadColor(r, g, b, a);
        EXPECT_NEAR(r, c.r, 1e-5) << c.in;
        EXPECT_NEAR(g, c.g, 1e-5) << c.in;
        EXPECT_NEAR(b, c.b, 1e-5) << c.in;
        EXPECT_NEAR(a, c.a, 1e-5) << c.in;
        const CString errors = reader.GetErrorText();
        EXPECT_EQ(CountLines(errors), c.errors) << c.in << ": " << errors;
    }
}

TEST(ScriptValues, HsvAndRgbConvertBothWays)
{
    struct Case
    {
        float h, s, v, r, g, b;
    };
    // The cases must survive both directions, so grey is listed with hue 0: its colour components
    // cannot carry any other hue back. In the fifth case the largest component is v = 0.8 and the
    // smallest v * (1 - s) = 0.4.
    const Case cases[] = {
        {0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {0, 1, 1, 1, 0, 0},
        {1.0f / 3, 1, 1, 0, 1, 0},
        {2.0f / 3, 1, 1, 0, 0, 1},
        {0.5f, 0.5f, 0.8f, 0.4f, 0.8f, 0.8f},
        {5.0f / 6, 1, 1, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        float r, g, b;
        HsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-5) << c.h;
        EXPECT_NEAR(g, c.g, 1e-5) << c.h;
        EXPECT_NEAR(b, c.b, 1e-5) << c.h;
        float h, s, v;
        RgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5) << c.h;
        EXPECT_NEAR(s, c.s, 1e-5) << c.h;
        EXPECT_NEAR(v, c.v, 1e-5) << c.h;
    }
    // Hue 1 wraps to red; black has no hue.
    float r, g, b;
    HsvToRgb(1, 1, 1, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    // Any hue, however far outside one turn or not a number, gives components within 0..1.
    for (float hue : {-0.5f, -1.0f, -7.3f, 2.0f, 1e9f, -1e9f, std::nanf(""), INFINITY, -INFINITY})
    {
        HsvToRgb(hue, 1, 1, r, g, b);
        for (float component : {r, g, b})
        {
            // Both comparisons are false for a result that is not a number, so such a component
            // fails the test as well.
            EXPECT_GE(component, 0.0f) << hue;
            EXPECT_LE(component, 1.0f) << hue;
        }
    }
    // Starting from -1 makes a target that was left unset push the sum away from 0.
    float h = -1, s = -1, v = -1;
    RgbToHsv(0, 0, 0, h, s, v);
    EXPECT_EQ(h + s + v, 0.0f);
}

TEST(ScriptValues, MathParserHandlesLongAndMalformedExpressions)
{
    CFixedPoint result;
    CString sum = "0";
    for (int i = 0; i < 500; ++i)
    {
        sum += "+1";
    }
    ASSERT_TRUE(NMathParser::Parse(sum, result));
    // The raw value counts thousandths: 500 additions of 1 give 500 * 1000.
    EXPECT_EQ(result.GetRaw(), 500000);

    // Two numbers without an operator fail when the parser gets them directly, whereas "@[2 % 3]"
    // above ends up as the single number 23.
    const char* failing[] = {"", "+", "1 2", "()", "*3"};
    for (const char* text : failing)
    {
        EXPECT_FALSE(NMathParser::Parse(text, result)) << text;
    }
    // Additions wrap around instead of overflowing.
    ASSERT_TRUE(NMathParser::Parse("2000000+2000000", result));
    // Each operand is 2000000000 raw. Their sum of 4000000000 exceeds the int32_t maximum of
    // 2147483647 and wraps to -294967296.
    EXPECT_EQ(result.GetRaw(), static_cast<int32_t>(4000000000u));
}
