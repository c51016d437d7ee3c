/*
 * Pins down how CTextLexer cuts script text into tokens: id, quoted flag, text, line number and
 * the row data skipped before each token. Most tests wrap a string in CScriptText, call
 * GetNextToken and then look at GetCurrentToken; the last two open a name in the virtual file
 * system instead. The result of a read and the current token have to be judged separately: a last
 * word that touches the end of input returns 0 although it was read, while a read that finds
 * nothing also returns 0 and leaves the old token in place.
 */
#include <gtest/gtest.h>

#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/parser/lexer.h"

namespace
{

// Every token as id, a quote mark for quoted strings, and its text; "|" between tokens, and "$" after
// the token of a read that returned 0.
CString LexAll(const CString& text)
{
    CScriptText script(text);
    CTextLexer lexer(script.GetFile());
    CString out;
    // The limit turns a lexer that never reports the end into a failed comparison instead of a
    // hang.
    for (int guard = 0; guard < 100; ++guard)
    {
        const int result = lexer.GetNextToken();
        const CToken& token = lexer.GetCurrentToken();
        // The separator goes in front of a token, so that "$" directly follows the last one.
        if (!out.empty())
        {
            out += '|';
        }
        out += std::to_string(token.m_Id);
        out += token.m_Quoted ? "\"" : " ";
        out += token.GetText();
        // The token is added before this check, because a read that returns 0 may still have
        // delivered a new one.
        if (result == 0)
        {
            out += '$';
            break;
        }
    }
    return out;
}

CString RowData(CTextLexer& lexer)
{
    const CTextLexer::SRowData* row = lexer.GetRowData().Find<CTextLexer::SRowData>();
    return row != nullptr ? row->m_Text : CString("<none>");
}

} // namespace

// The table ends each input with a blank so that every token is followed by a character; the final
// read then fails and leaves the last token in place ("$").
TEST(ScriptLexer, ClassifiesOperatorsWordsAndStrings)
{
    struct Case
    {
        const char* in;
        const char* tokens;
    };
    // The longest operator wins from left to right: ">=" is one token, but "=>" is "=" and then
    // ">". Spelled-out operators share the id of their sign, so greater_than is 467 like ">". A
    // word that starts like a number gets 12 even if it isn't one, such as 5abc or 1.2.3. Keywords
    // match in either case but keep their spelling, and a quote ends the word before it without a
    // blank.
    const Case cases[] = {
        {"zork>=quux ", "15 zork|971 >=|15 quux|15 quux$"},
        {"zork=>quux ", "15 zork|1 =|467 >|15 quux|15 quux$"},
        {"!! ", "1371 !|1371 !|1371 !$"},
        {"zork=quux ", "15 zork|1 =|15 quux|15 quux$"},
        {"zork==quux <=blorp != frob ", "15 zork|1264 ==|15 quux|972 <=|15 blorp|1372 !=|15 frob|15 frob$"},
        {"< > ( ) , { } ", "468 <|467 >|5 (|6 )|8 ,|3 {|4 }|4 }$"},
        {"5abc 1e3 -7 .5 1.2.3 ", "12 5abc|12 1e3|12 -7|12 .5|12 1.2.3|12 1.2.3$"},
        {"Yes NO name NAME ", "14 Yes|14 NO|27 name|27 NAME|27 NAME$"},
        {"greater_than less_than greater_eq_than less_eq_than ",
         "467 greater_than|468 less_than|971 greater_eq_than|972 less_eq_than|972 less_eq_than$"},
        {"directly_eq not_eq not_op ", "1264 directly_eq|1372 not_eq|1371 not_op|1371 not_op$"},
        {"3dButtonType 3dposition ", "12 3dButtonType|12 3dposition|12 3dposition$"},
        {"@[a+b]$x ", "15 @[a+b]$x|15 @[a+b]$x$"},
        {"ab\"cd\" ", "15 ab|15\"cd|15\"cd$"},
        {"\"\" ", "15\"|15\"$"},
        {"zork;note\nquux ", "15 zork|15 quux|15 quux$"},
        {"\"a b\"=\"c\" ", "15\"a b|1 =|15\"c|15\"c$"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LexAll(c.in), c.tokens) << c.in;
    }
}

TEST(ScriptLexer, LastWordWithoutFollowingCharacterReturnsZeroButIsRead)
{
    // The 12 is new although its read returns 0; a caller that stopped at the result alone would
    // lose it.
    EXPECT_EQ(LexAll("zork = 12"), "15 zork|1 =|12 12$");
    // After a final line break the last read fails with the token left over from before.
    EXPECT_EQ(LexAll("zork\n"), "15 zork|15 zork$");
    // Before anything was read the current token has id 0 and no text.
    EXPECT_EQ(LexAll(""), "0 $");
}

TEST(ScriptLexer, ResolvesTheTwoEscapesAndEscapedLineFeeds)
{
    struct Case
    {
        const char* in;
        const char* text;
        int errors;
    };
    // Inputs are raw literals where backslashes matter. In "C:\\new" the first backslash resolves
    // the second, so the n after it is an ordinary letter and no line feed appears. An unknown
    // escape such as \t keeps both characters and logs one error, so \x\y logs two. A string cut
    // off by the end of input is accepted without an error.
    const Case cases[] = {
        {R"("a\"b")", "a\"b", 0},
        // Backslash, quote, backslash, backslash: a quote and one backslash.
        {R"("\"\\")", "\"\\", 0},
        // A character after a resolved escape never starts another one.
        {R"("\\\\")", "\\\\", 0},
        {R"("C:\\new")", "C:\\new", 0},
        {R"("line\nnext")", "line\nnext", 0},
        {R"("\t")", "\\t", 1},
        {R"("\x\y")", "\\x\\y", 2},
        {"\"unterminated", "unterminated", 0},
        {"\"ends in backslash\\", "ends in backslash\\", 0},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CScriptText script(c.in, "gui/strings.gui");
        CTextLexer lexer(script.GetFile());
        // A quoted string returns 1 even when the input ends inside it, unlike an unquoted last
        // word.
        EXPECT_EQ(lexer.GetNextToken(), 1) << c.in;
        EXPECT_EQ(lexer.GetCurrentToken().m_Id, 15) << c.in;
        EXPECT_TRUE(lexer.GetCurrentToken().m_Quoted) << c.in;
        EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), c.text) << c.in;
        EXPECT_EQ(CountLogged(log, "Backslash followed by neither quote nor backslash"), c.errors) << c.in;
        if (c.errors > 0)
        {
            // Each message carries the file name and line, so both counts agree.
            EXPECT_EQ(CountLogged(log, "Location: gui/strings.gui(1): Backslash"), c.errors) << c.in;
        }
    }
}

TEST(ScriptLexer, TellsRawLineFeedsInStringsFromEscapedOnes)
{
    // The first string holds a real line feed, the second a backslash and an n. Both give the same
    // text, and HasRawLineFeed is what tells them apart.
    CScriptText script("\"a\nb\" \"a\\nb\" word");
    CTextLexer lexer(script.GetFile());
    lexer.GetNextToken();
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "a\nb");
    EXPECT_TRUE(lexer.HasRawLineFeed());
    lexer.GetNextToken();
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "a\nb");
    // The flag describes the current token and does not stick from the one before.
    EXPECT_FALSE(lexer.HasRawLineFeed());
    lexer.GetNextToken();
    EXPECT_FALSE(lexer.HasRawLineFeed());
}

TEST(ScriptLexer, KeepsWhitespaceAndCommentsAsRowDataOfTheNextToken)
{
    CScriptText script("# first\n  ; second\nzork # trailing");
    CTextLexer lexer(script.GetFile());
    ASSERT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "zork");
    // Row data is the raw text, with comment marks, indentation and line feeds.
    EXPECT_EQ(RowData(lexer), "# first\n  ; second\n");
    EXPECT_EQ(lexer.GetLine(), 3);

    // A comment at the very end without a line feed ends the row data with its last character, and
    // the current token is the comment mark.
    EXPECT_EQ(lexer.GetNextToken(), 0);
    EXPECT_EQ(RowData(lexer), " # trailing");
    EXPECT_EQ(lexer.GetCurrentToken().m_Id, 9);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "#");

    // The end of input stays the end.
    EXPECT_EQ(lexer.GetNextToken(), 0);
    EXPECT_EQ(lexer.GetNextToken(), 0);
}

TEST(ScriptLexer, CountsLinesOfTheTokens)
{
    // A word ended by a line feed still reports its own line.
    CScriptText script("zork\nquux\n\n\"multi\nline\" {\n}");
    CTextLexer lexer(script.GetFile());
    const int expected[] = {1, 2, 5, 5, 6};
    for (int line : expected)
    {
        ASSERT_EQ(lexer.GetNextToken(), 1);
        EXPECT_EQ(lexer.GetLine(), line) << lexer.GetCurrentToken().GetText();
    }
}

TEST(ScriptLexer, PushedBackReadIsReturnedWithoutReading)
{
    CScriptText script("zork quux ");
    CTextLexer lexer(script.GetFile());
    ASSERT_EQ(lexer.GetNextToken(), 1);
    // The argument is the result that the next GetNextToken returns. That call reads nothing and
    // leaves the current token as it is; the one after it goes on with the input.
    lexer.PushBack(1);
    EXPECT_TRUE(lexer.IsLookAheadPending());
    EXPECT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "zork");
    EXPECT_FALSE(lexer.IsLookAheadPending());
    EXPECT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "quux");
}

TEST(ScriptLexer, ReadUntilTakesRawCharactersUpToTheStop)
{
    CScriptText script("@[1 + (2) * 3 ] after");
    CTextLexer lexer(script.GetFile());
    ASSERT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "@[1");
    CString rest;
    // The blank that ended the word "@[1" is the first character returned, so the lexer has not
    // swallowed it. The "]" is consumed but not returned, otherwise the next token would begin
    // with it.
    EXPECT_EQ(lexer.ReadUntil(rest, ']'), " + (2) * 3 ");
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "@[1");
    // The word touches the end of input, hence 0.
    ASSERT_EQ(lexer.GetNextToken(), 0);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "after");

    // Without a stop character the read ends at the end of input.
    EXPECT_EQ(lexer.ReadUntil(rest, ']'), "");
}

TEST(ScriptLexer, HighBytesAreWordCharactersSoAByteOrderMarkStaysInTheFirstWord)
{
    // The literal is split because a hex escape would take the b as a further digit.
    CScriptText script("\xEF\xBB\xBFname = a\xFF"
                       "b ");
    CTextLexer lexer(script.GetFile());
    ASSERT_EQ(lexer.GetNextToken(), 1);
    // With the three bytes in front, the word no longer matches the keyword "name" (27) and is a
    // plain word (15).
    EXPECT_EQ(lexer.GetCurrentToken().m_Id, 15);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "\xEF\xBB\xBFname");
    lexer.GetNextToken();
    ASSERT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "a\xFF"
                                                          "b");
}

TEST(ScriptLexer, LongWordsKeepEveryCharacter)
{
    // Long enough to show up a fixed-size token buffer that cuts words.
    const CString word(5000, 'w');
    CScriptText script(word + " ");
    CTextLexer lexer(script.GetFile());
    ASSERT_EQ(lexer.GetNextToken(), 1);
    EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), word);
}

using ScriptLexerFile = VfsTest;

TEST_F(ScriptLexerFile, ReadsAFileOfTheVirtualFileSystemWhole)
{
    // The file goes into the user directory of the fixture and is opened by its virtual path,
    // which GetFileName then returns.
    user.Write("gui/dialog.gui", "name = \"dialog\"\n");
    CTextLexer lexer(CString("gui/dialog.gui"));
    EXPECT_EQ(lexer.GetFileName(), "gui/dialog.gui");
    const char* expected[] = {"name", "=", "dialog"};
    for (const char* text : expected)
    {
        ASSERT_EQ(lexer.GetNextToken(), 1);
        EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), text);
    }
    // What remains is a line feed, so there is no further token.
    EXPECT_EQ(lexer.GetNextToken(), 0);
}

TEST_F(ScriptLexerFile, MissingFileReadsAsEmptyText)
{
    CLogCapture log;
    CTextLexer lexer(CString("no/such/script.txt"));
    // A missing file is no exception or special result: the first read simply reports the end, and
    // the name is still known for messages.
    EXPECT_EQ(lexer.GetNextToken(), 0);
    EXPECT_EQ(lexer.GetFileName(), "no/such/script.txt");
}
