/*
 * Checks how a token gets its text and how that text is read back as a fixed-point number, a float
 * or a character. Fixed-point values are compared by their raw count of thousandths, so 1500 is
 * 1.5. The readers return whether they could read, and the tests preset the target to see whether
 * it was written. Two kinds of text size appear: tokens built from a value report the whole inline
 * room, while tokens built from a text report its length and the terminator.
 */
#include "vlm_core/parser/token.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// Shared check for tokens built from a value. The expected text is added to the failure messages,
// because it tells which row or call went wrong.
void ExpectValueToken(const CToken& token, int id, const char* text)
{
    EXPECT_EQ(token.m_Id, id) << text;
    EXPECT_STREQ(token.GetText(), text);
    EXPECT_FALSE(token.m_Quoted) << text;
    EXPECT_EQ(token.GetTextSize(), CToken::kInlineTextSize) << text;
}

TEST(TokenValue, FixedPointTextDropsZeroDecimals)
{
    struct Case
    {
        int32_t raw;
        const char* text;
    };
    // Zeros at the end go and zeros after the point stay: 50 gives "0.05", and 1100 gives "1.1".
    // Values between -1 and 0 must keep their sign although the whole part is 0. INT_MIN has no
    // positive counterpart in 32 bits, so simply negating the raw value would break the last row.
    const Case cases[] = {{1500, "1.5"},
                          {2000, "2"},
                          {50, "0.05"},
                          {5, "0.005"},
                          {1234, "1.234"},
                          {-500, "-0.5"},
                          {-1, "-0.001"},
                          {0, "0"},
                          {1000, "1"},
                          {1100, "1.1"},
                          {1010, "1.01"},
                          {1001, "1.001"},
                          {-1000, "-1"},
                          {-1050, "-1.05"},
                          {100, "0.1"},
                          {120, "0.12"},
                          {INT_MAX, "2147483.647"},
                          {INT_MIN, "-2147483.648"}};
    for (const Case& c : cases)
    {
        const CToken token(CFixedPoint::FromRaw(c.raw));
        ExpectValueToken(token, TOKEN_DECIMAL, c.text);

        // The text reads back to the same number.
        CFixedPoint back = CFixedPoint::FromRaw(7);
        // The preset 7 is not the raw value of any row, so a reader that returns true without
        // writing is caught.
        EXPECT_TRUE(token.GetFixedPoint(&back)) << c.text;
        EXPECT_EQ(back.GetRaw(), c.raw) << c.text;
    }
}

TEST(TokenValue, NumbersAndBooleansHaveTheirClassAndText)
{
    // Floats keep six decimals, as printf does with %f, while the fixed-point texts above are
    // shortened.
    ExpectValueToken(CToken(1.5f), TOKEN_DECIMAL, "1.500000");
    ExpectValueToken(CToken(-0.25f), TOKEN_DECIMAL, "-0.250000");
    ExpectValueToken(CToken(true), TOKEN_BOOLEAN, "yes");
    ExpectValueToken(CToken(false), TOKEN_BOOLEAN, "no");
    // The type of the argument picks the class: 7u becomes an unsigned token and -7 a number
    // token.
    ExpectValueToken(CToken(7u), TOKEN_UNSIGNED, "7");
    ExpectValueToken(CToken(4294967295u), TOKEN_UNSIGNED, "4294967295");
    ExpectValueToken(CToken(-7), TOKEN_NUMBER, "-7");
    ExpectValueToken(CToken(INT_MIN), TOKEN_NUMBER, "-2147483648");
    // The largest float prints 39 digits and its decimals, well inside the inline room.
    ExpectValueToken(CToken(3.40282347e38f), TOKEN_DECIMAL, "340282346638528859811704183484516925440.000000");
}

TEST(TokenValue, ReadsFixedPointText)
{
    struct Case
    {
        const char* text;
        bool read;
        int32_t raw;
    };
    // The whole part follows C notation, so "010" is octal 8 and "0x10" is 16. Decimals after the
    // third are cut, not rounded: "1.2345" gives 1234. Empty or blank text counts as read and
    // stores 0, while a failed read leaves the preset 77 in place.
    const Case cases[] = {{"1.5", true, 1500},  {"1.05", true, 1050},  {"-1.5", true, -1500},
                          {"-0.5", true, -500}, {"1.0", true, 1000},   {"1.2345", true, 1234},
                          {"010", true, 8000},  {"0x10", true, 16000}, {"3", true, 3000},
                          {"2.", true, 2000},   {"", true, 0},         {"  ", true, 0},
                          {".5", false, 77},    {"abc", false, 77},    {"-.5", false, 77}};
    for (const Case& c : cases)
    {
        CFixedPoint value = CFixedPoint::FromRaw(77);
        EXPECT_EQ(CToken(TOKEN_DECIMAL, c.text).GetFixedPoint(&value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value.GetRaw(), c.raw) << '"' << c.text << '"';
    }
}

TEST(TokenValue, ReadsFloatsAndCharacters)
{
    float number = 9.0f;
    EXPECT_TRUE(CToken(TOKEN_DECIMAL, "1.5").GetFloat(&number));
    EXPECT_EQ(number, 1.5f);
    EXPECT_TRUE(CToken(TOKEN_DECIMAL, "").GetFloat(&number)) << "nothing to read counts as read";
    // The target still holds the value from the read before: empty text reports success without
    // storing. GetFixedPoint differs here and stores 0.
    EXPECT_EQ(number, 1.5f);
    EXPECT_FALSE(CToken(TOKEN_STRING, "abc").GetFloat(&number));

    struct Case
    {
        const char* text;
        bool read;
        char value;
    };
    // A number is taken as a character code and cut to eight bits, so "321" gives 321 - 256 = 65,
    // the letter A, and "-1" gives the byte FF. A letter needs single quotes. Failed reads store a
    // zero character and do not keep the preset x.
    const Case cases[] = {{"65", true, 'A'},  {"'A'", true, 'A'},   {"A", false, '\0'}, {"", true, '\0'},
                          {"321", true, 'A'}, {"-1", true, '\xff'}, {"' '", true, ' '}, {"'", false, '\0'}};
    for (const Case& c : cases)
    {
        char value = 'x';
        EXPECT_EQ(CToken(TOKEN_STRING, c.text).GetChar(&value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(TokenValue, ComparisonOperatorsAreTheSixRelations)
{
    for (int id : {971, 467, 972, 468, 1264, 1372})
        EXPECT_TRUE(CToken(id, GetTokenText(id)).IsComparisonOperator()) << id;
    // Includes "!" and "=", which look like parts of a relation but are none by themselves.
    for (int id : {1371, 1, 0, 12, 1038})
        EXPECT_FALSE(CToken(id, GetTokenText(id)).IsComparisonOperator()) << id;
}

TEST(Token, KeepsItsTextWithTheTerminator)
{
    const CToken empty;
    EXPECT_EQ(empty.m_Id, 0);
    EXPECT_STREQ(empty.GetText(), "");
    EXPECT_EQ(empty.GetTextSize(), 1);

    // The cast selects the constructor that takes a character pointer. A null text becomes an
    // empty one of size 1.
    const CToken unnamed(TOKEN_STRING, static_cast<const char*>(nullptr));
    EXPECT_STREQ(unnamed.GetText(), "");
    EXPECT_EQ(unnamed.GetTextSize(), 1);

    const CToken named(27, CString("name"));
    EXPECT_STREQ(named.GetText(), "name");
    EXPECT_EQ(named.GetTextSize(), 5);

    // Texts beyond the inline room move to the heap and survive copies.
    const std::string longText(300, 'w');
    CToken longToken(TOKEN_STRING, longText.c_str());
    longToken.m_Quoted = true;
    const CToken copy(longToken);
    CToken assigned;
    assigned = copy;
    // Original, copy and assigned token must agree: 300 characters and the terminator make 301,
    // and the id and the quoted flag travel along.
    for (const CToken* token :
         {static_cast<const CToken*>(&longToken), &copy, static_cast<const CToken*>(&assigned)})
    {
        EXPECT_EQ(token->GetText(), longText);
        EXPECT_EQ(token->GetTextSize(), 301);
        EXPECT_TRUE(token->m_Quoted);
        EXPECT_EQ(token->m_Id, TOKEN_STRING);
    }

    // Setting a token's text from its own text.
    CToken self(TOKEN_STRING, "abcdef");
    // The source lies inside the token's own buffer. Clearing or releasing that buffer before the
    // copy would lose the three characters "cde".
    self.SetText(self.GetText() + 2, 3);
    EXPECT_STREQ(self.GetText(), "cde");
    EXPECT_EQ(self.GetTextSize(), 4);
}

TEST(Token, SetCharGrowsTheText)
{
    CToken token;
    token.SetChar(0, 'a');
    token.SetChar(1, 'b');
    // The size is the highest index written plus one. No terminator is added, which is why the
    // text is read as a string only after index 2 is set to zero.
    EXPECT_EQ(token.GetTextSize(), 2);
    token.SetChar(2, '\0');
    EXPECT_STREQ(token.GetText(), "ab");
    EXPECT_EQ(token.GetTextSize(), 3);

    token.SetChar(5, 'x');
    EXPECT_EQ(token.GetTextSize(), 6);
    // Going from size 3 to 6 fills the skipped indexes 3 and 4 with zeros. The explicit length is
    // needed to compare past the first zero.
    EXPECT_EQ(std::string(token.GetText(), 6), std::string("ab\0\0\0x", 6));

    token.SetChar(0, 'z');
    // A write inside the existing text does not shorten it.
    EXPECT_EQ(token.GetTextSize(), 6);
    EXPECT_STREQ(token.GetText(), "zb");

    // A value token's text is its whole inline room.
    CToken value(12);
    // Index 255 is the last place in the inline room, so the size stays at 256. The zero after
    // "12" still ends the string, and the q behind it is not seen.
    value.SetChar(255, 'q');
    EXPECT_EQ(value.GetTextSize(), 256);
    EXPECT_STREQ(value.GetText(), "12");
}
} // namespace
