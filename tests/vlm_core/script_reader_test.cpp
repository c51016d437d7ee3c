/*
 * Checks the path from script text to a filled object and back. ReadScript puts a lexer and a
 * CReader over the text, ReadBlock takes statements of key, operator and value from the reader,
 * and CScriptNode stores them and opens a child for each nested block. Errors are collected in the
 * reader during a statement and printed as one message after it, so the tests compare the captured
 * log as well as the object. Some tests drive CReader directly to fix what its tokens hold after a
 * step.
 */
#include <gtest/gtest.h>

#include "tests/vlm_core/script_node.h"

TEST(ScriptReader, PrintsAnUnknownKeyAfterItsStatement)
{
    CLogCapture log;
    CScriptNode node;
    ReadScript("name = \"dialog\"\nx = 1\nsize = yes\nx = 2\n", node, "a.txt");
    ASSERT_EQ(LoggedTexts(log).size(), 1u);
    // Every collected error ends with a line feed, which is why one stands before the closing
    // quote. The file and line are added once for the whole message.
    EXPECT_EQ(LoggedTexts(log)[0],
              "Error: \"Unexpected token: size, near line: 3\n\" in file: \"a.txt\" near line: 3\n");
    // Reading goes on after the error, but the object is not told the block was read.
    EXPECT_EQ(node.m_X, 2);
    EXPECT_EQ(node.m_Name, "dialog");
    EXPECT_FALSE(node.m_Completed);
}

TEST(ScriptReader, CompletesAnObjectWithTheLinesItWasReadFrom)
{
    CLogCapture log;
    CScriptNode node;
    ReadScript("x = 1\nobject = {\n\tx = 2\n\ty = 2.5\n}\ndebug = YES\n", node, "gui/x.gui");
    EXPECT_TRUE(LoggedTexts(log).empty());
    EXPECT_TRUE(node.m_Completed);
    EXPECT_TRUE(node.m_Debug);
    EXPECT_EQ(node.m_SourceFile, "gui/x.gui");
    EXPECT_EQ(node.m_FirstLine, 1);
    // The end of input lies after the last line feed.
    EXPECT_EQ(node.m_LastLine, 7);
    ASSERT_EQ(node.m_Children.size(), 1u);
    const CScriptNode& child = *node.m_Children[0];
    EXPECT_TRUE(child.m_Completed);
    EXPECT_EQ(child.m_X, 2);
    EXPECT_FLOAT_EQ(child.m_Y, 2.5f);
    EXPECT_EQ(child.m_FirstLine, 2);
    EXPECT_EQ(child.m_LastLine, 5);
}

TEST(ScriptReader, ReadsALastValueWithoutFinalLineBreak)
{
    CLogCapture log;
    CScriptNode node;
    // The read of 42 returns 0 because nothing follows it, yet the statement has to count.
    ReadScript("name = \"n\"\nx = 42", node);
    EXPECT_EQ(node.m_X, 42);
    EXPECT_TRUE(node.m_Completed);
    EXPECT_TRUE(LoggedTexts(log).empty());
}

TEST(ScriptReader, MissingClosingBraceEndsTheBlockSilently)
{
    CLogCapture log;
    CScriptNode node;
    // The end of input closes both open blocks, and what was read until then is kept.
    ReadScript("object = {\n\tx = 7\n\tobject = {\n\t\ty = 1\n", node);
    EXPECT_TRUE(LoggedTexts(log).empty());
    EXPECT_TRUE(node.m_Completed);
    ASSERT_EQ(node.m_Children.size(), 1u);
    EXPECT_EQ(node.m_Children[0]->m_X, 7);
    ASSERT_EQ(node.m_Children[0]->m_Children.size(), 1u);
    EXPECT_FLOAT_EQ(node.m_Children[0]->m_Children[0]->m_Y, 1.0f);
}

TEST(ScriptReader, SkipsTheWholeBlockOfAnUnknownKey)
{
    CLogCapture log;
    CScriptNode node;
    // Skipping has to count nested braces. Stopping at the first "}" would hand "x = 3" to the
    // node as a statement of its own.
    ReadScript("junk = { x = { y = 1 } x = 3 }\nx = 5\n", node);
    EXPECT_EQ(node.m_X, 5);
    ASSERT_EQ(LoggedTexts(log).size(), 1u);
    EXPECT_EQ(CountLogged(log, "Unexpected token: junk, near line: 1"), 1);
    // Nothing from inside the skipped block reached ReadStatement.
    EXPECT_EQ(node.m_Statements, (std::vector<CString>{"junk = {", "x = 5"}));
}

TEST(ScriptReader, PrintsOneMessagePerStatement)
{
    {
        CLogCapture log;
        CScriptNode node;
        // Two unknown keys: two messages.
        ReadScript("size = 1\nwidth = 2\n", node);
        EXPECT_EQ(LoggedTexts(log).size(), 2u);
    }

    // Two errors recorded by one statement: one message of two lines.
    struct CTwoErrors : CPersistent
    {
        // Reports the same token twice on purpose: the list keeps duplicates and prints them
        // together.
        void ReadStatement(CReader& reader, int) override
        {
            reader.ReportMalformedToken();
            reader.ReportMalformedToken();
        }
    };
    CLogCapture log;
    CTwoErrors twoErrors;
    CScriptText script("x = oops\n", "b.txt");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    twoErrors.ReadBlock(reader);
    ASSERT_EQ(LoggedTexts(log).size(), 1u);
    EXPECT_EQ(LoggedTexts(log)[0],
              "Error: \"Malformed token: oops, near line: 1\nMalformed token: oops, near line: "
              "1\n\" in file: \"b.txt\" near line: 1\n");
}

TEST(ScriptReader, ErrorsInAChildArePrintedByTheChild)
{
    CLogCapture log;
    CScriptNode node;
    // The child prints and clears its errors before the parent goes on. Otherwise the parent would
    // print them again and count as incomplete.
    ReadScript("object = {\n\tsize = 1\n}\nx = 1\n", node);
    ASSERT_EQ(LoggedTexts(log).size(), 1u);
    EXPECT_EQ(CountLogged(log, "Unexpected token: size, near line: 2"), 1);
    ASSERT_EQ(node.m_Children.size(), 1u);
    EXPECT_FALSE(node.m_Children[0]->m_Completed);
    EXPECT_TRUE(node.m_Completed);
}

TEST(ScriptReader, ReadsOperatorsAndAClosingBraceAsValue)
{
    CLogCapture log;
    CScriptNode node;
    // The child's second x has "}" where its number should be.
    ReadScript("object = { x > 3 x = }\nx = 9\n", node);
    ASSERT_EQ(node.m_Children.size(), 1u);
    const CScriptNode& child = *node.m_Children[0];
    EXPECT_EQ(child.m_Statements, (std::vector<CString>{"x > 3", "x = }"}));
    // The "}" value is a malformed number, and it still ends the child's block.
    EXPECT_EQ(CountLogged(log, "Malformed token: }"), 1);
    // Shows that the brace closed the child: if it had been used up as a mere value, "x = 9" would
    // have gone into the child.
    EXPECT_EQ(node.m_X, 9);
}

TEST(ScriptReader, KeyWithoutOperatorKeepsThePreviousOperatorAndValue)
{
    CScriptText script("x = 1\ny ! 2\n");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    ASSERT_TRUE(reader.ReadNextStatement());
    // Returns true although just the key is new, so the old "=" and 1 are still in place. A caller
    // can't tell from the result that the statement was incomplete.
    ASSERT_TRUE(reader.ReadNextStatement());
    EXPECT_EQ(CString(reader.m_KeyToken.GetText()), "y");
    EXPECT_EQ(reader.m_OperatorToken.m_Id, 1);
    EXPECT_EQ(CString(reader.m_ValueToken.GetText()), "1");
    // The "!" was consumed; the 2 is read as the next key.
    ASSERT_TRUE(reader.ReadNextStatement());
    EXPECT_EQ(CString(reader.m_KeyToken.GetText()), "2");
}

TEST(ScriptReader, TopLevelClosingBraceEndsReadingEarly)
{
    CLogCapture log;
    CScriptNode node;
    // The top level has no "{" of its own, but a "}" ends it like any other block, without an
    // error, and the second x is not read.
    ReadScript("x = 1\n}\nx = 2\n", node);
    EXPECT_EQ(node.m_X, 1);
    EXPECT_TRUE(node.m_Completed);
    EXPECT_TRUE(LoggedTexts(log).empty());
}

TEST(ScriptReader, SkipHelpersStopAtTheRightBrace)
{
    // SkipBlock consumes up to the "}" that closes the block whose "{" was read.
    {
        CScriptText script("{ a { b } c } after ");
        CTextLexer lexer(script.GetFile());
        CReader reader(lexer);
        // Reads the opening brace, because SkipBlock expects to start inside the block. It passes
        // the inner "{ b }" and stops with the outer "}" as current token.
        lexer.GetNextToken();
        reader.SkipBlock();
        EXPECT_EQ(lexer.GetCurrentToken().m_Id, 4);
        lexer.GetNextToken();
        EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "after");
    }
    // SkipToBlockEnd leaves the block's own "}" unconsumed.
    {
        CScriptText script("a { b } c } after ");
        CTextLexer lexer(script.GetFile());
        CReader reader(lexer);
        // Starts inside a block whose "{" is not part of the text. The inner pair is passed over
        // as above.
        reader.SkipToBlockEnd();
        reader.PeekToken();
        EXPECT_EQ(lexer.GetCurrentToken().m_Id, 4);
        // The first call returns the brace that is still pending, the second reads the word behind
        // it.
        lexer.GetNextToken();
        lexer.GetNextToken();
        EXPECT_EQ(CString(lexer.GetCurrentToken().GetText()), "after");
    }
}

TEST(ScriptReader, DeepNestingIsSkippedWithoutRecursion)
{
    CLogCapture log;
    CScriptNode node;
    // One call per level would use up the stack at this depth, so skipping has to count levels in
    // a loop.
    const int depth = 200000;
    ReadScript("junk = " + CString(depth, '{') + CString(depth, '}') + "\nx = 4\n", node);
    EXPECT_EQ(node.m_X, 4);
    // The skipped key gives one message, however deep its block is.
    EXPECT_EQ(LoggedTexts(log).size(), 1u);
}

TEST(ScriptReader, LocationTextNamesFileAndLine)
{
    CScriptText script("\n\n\n\n\n\nx = 1\n", "gui/x.gui");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    ASSERT_TRUE(reader.ReadNextStatement());
    EXPECT_EQ(reader.GetLocationText(), " file: gui/x.gui line: 7");
}

TEST(ScriptReader, ErrorListCollectsAndClears)
{
    CScriptText script("size = 1\n");
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    EXPECT_EQ(reader.GetErrorText(), "");
    ASSERT_TRUE(reader.ReadNextStatement());
    // AddError names the key of the statement, AddTokenError its value, here 1. The errors come
    // out in the order added, one line each.
    reader.AddError("First");
    reader.AddTokenError("Second");
    EXPECT_EQ(reader.GetErrorText(), "First: size, near line: 1\nSecond: 1, near line: 1\n");
    reader.ClearErrors();
    EXPECT_FALSE(reader.HasErrors());
    EXPECT_EQ(reader.GetErrorText(), "");
}

TEST(ScriptReader, WriteThenReadGivesTheSameObjectAndBytes)
{
    CScriptNode original;
    // Holds the three characters that need an escape in a quoted string: quote, backslash and line
    // feed.
    original.m_Name = "say \"hi\"\\\nsecond line";
    original.m_X = -12;
    original.m_Y = 0.25f;
    original.m_Debug = true;
    original.m_Children.push_back(std::make_unique<CScriptNode>());
    original.m_Children[0]->m_Name = "child";
    original.m_Children[0]->m_X = 3;

    COutputFile out;
    // Starting at depth -1 makes the outermost block come out without braces or indentation, while
    // its child gets both, with one tab.
    CWriter writer(out.GetFile(), -1);
    original.WriteBlock(writer);
    // Floats are written with six decimals, and values that were not set are written too: the
    // child's y is 0.000000 and its debug is no.
    const CString expected = "name=\"say \\\"hi\\\"\\\\\\nsecond line\"\n"
                             "x=-12\n"
                             "y=0.250000\n"
                             "debug=yes\n"
                             "object={\n"
                             "\tname=\"child\"\n"
                             "\tx=3\n"
                             "\ty=0.000000\n"
                             "\tdebug=no\n"
                             "}\n";
    ASSERT_EQ(out.GetText(), expected);

    CLogCapture log;
    CScriptNode copy;
    // Reading has to undo the escapes. A lost or doubled backslash would show in the name compared
    // below.
    ReadScript(out.GetText(), copy);
    EXPECT_TRUE(LoggedTexts(log).empty());
    EXPECT_EQ(copy.m_Name, original.m_Name);
    EXPECT_EQ(copy.m_X, -12);
    EXPECT_FLOAT_EQ(copy.m_Y, 0.25f);
    EXPECT_TRUE(copy.m_Debug);
    ASSERT_EQ(copy.m_Children.size(), 1u);
    EXPECT_EQ(copy.m_Children[0]->m_Name, "child");

    // Writing the copy once more must give the same bytes, so nothing that Write puts out changes
    // on the way through the reader.
    COutputFile again;
    CWriter secondWriter(again.GetFile(), -1);
    copy.WriteBlock(secondWriter);
    EXPECT_EQ(again.GetText(), expected);
}
