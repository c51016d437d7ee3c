/*
 * Feeds short script texts through the lexer and reader into a holder and checks which strings end
 * up in its lists. Read builds that chain and calls ReadBlock on the holder, whose ReadStatement
 * passes braced values on to ReadStringList. The items, the statement after the list, the
 * completed flag and the captured log then show where reading stopped and whether it complained.
 */
#include "vlm_core/parser/string_list_reader.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"

namespace
{

// Reads every braced value into the list of its key; other values are kept as plain statements.
class CListHolder : public CPersistent
{
public:
    void ReadStatement(CReader& reader, int) override
    {
        // The key is fetched before ReadStringList moves the reader on. A repeated key finds the
        // same map entry again, so a second block appends to the first list.
        const CString key = reader.m_KeyToken.GetText();
        if (reader.m_ValueToken.m_Id == TOKEN_OPEN_BRACE)
            ReadStringList(reader, lists[key]);
        else
            values[key] = reader.m_ValueToken.GetText();
    }
    // Stays false when a malformed token breaks the block off, which tells that case from a normal
    // end.
    void OnBlockRead() override { completed = true; }

    std::map<CString, CVlmArray<CString>> lists;
    std::map<CString, CString> values;
    bool completed = false;
};

std::vector<CString> Items(const CVlmArray<CString>& list)
{
    return std::vector<CString>(list.begin(), list.end());
}

// The script, lexer and reader are gone on return, so whatever a test checks must be stored in the
// holder.
void Read(const char* text, CListHolder& holder)
{
    CScriptText script(text);
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    holder.ReadBlock(reader);
}

TEST(StringListTest, ReadsQuotedAndBareItemsOfAnyClass)
{
    struct Case
    {
        const char* text;
        std::vector<CString> items;
    };
    // Braces do not nest: in the fourth row the inner "{" is an item like "=" and the first "}"
    // ends the list. In the last row @lang is replaced by the value given to it earlier, l_polish.
    const Case cases[] = {
        {"files = { }\nafter = 1\n", {}},
        {"files = {}\nafter = 1\n", {}},
        {"files = { \"fonts/a b.ttf\" bare }\nafter = 1\n", {"fonts/a b.ttf", "bare"}},
        {"files = {\n\t12 1.5 = { yes\n}\nafter = 1\n", {"12", "1.5", "=", "{", "yes"}},
        {"@lang = l_polish\nfiles = { l_english @lang }\nafter = 1\n", {"l_english", "l_polish"}},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CListHolder holder;
        Read(c.text, holder);
        EXPECT_EQ(Items(holder.lists["files"]), c.items) << c.text;
        // The closing brace was consumed: the next statement reads normally.
        EXPECT_EQ(holder.values["after"], "1") << c.text;
        EXPECT_TRUE(holder.completed) << c.text;
        EXPECT_TRUE(LoggedTexts(log).empty()) << c.text;
    }
}

TEST(StringListTest, AppendsToWhatTheListHolds)
{
    CLogCapture log;
    CListHolder holder;
    holder.lists["files"].Add(CString("earlier"));
    Read("files = { a b }\nfiles = { c }\n", holder);
    EXPECT_EQ(Items(holder.lists["files"]), (std::vector<CString>{"earlier", "a", "b", "c"}));
}

TEST(StringListTest, ListWithoutClosingBraceTakesTheRestOfTheFile)
{
    CLogCapture log;
    CListHolder holder;
    // With no "}" the second line is no statement: c, = and d become items. The end of the text
    // ends the list and the block without a message.
    Read("files = { a \"b\"\nc = d\n", holder);
    EXPECT_EQ(Items(holder.lists["files"]), (std::vector<CString>{"a", "b", "c", "=", "d"}));
    EXPECT_TRUE(holder.completed);
    EXPECT_TRUE(LoggedTexts(log).empty());
}

TEST(StringListTest, QuotedItemSpanningLinesKeepsItsPlace)
{
    CLogCapture log;
    CListHolder holder;
    // The broken string leaves the text "Unreadable String" in its position, so c remains the
    // second item.
    Read("files = { \"a\nb\" c }\n", holder);
    EXPECT_EQ(Items(holder.lists["files"]), (std::vector<CString>{"Unreadable String", "c"}));
    EXPECT_EQ(CountLogged(log, "Malformed token"), 1);
    EXPECT_FALSE(holder.completed);
}

} // namespace
