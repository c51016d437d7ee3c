// The tools search over one entry set: scoring and order, the markup of matched characters, the
// selection keys, re-opening with a kept filter, the data functions and choosing a result.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_localize/localize.h"

#include <string>
#include <vector>

namespace
{

using VlmTools::CSearch;
using VlmTools::SSearchEntry;

// Computes expected scores with the matcher and parameters of the tools search, so the tests do
// not depend on fixed numbers. A word that does not match counts as 0, like an entry no word
// matches.
int32_t MatchScore(const char* word, const char* text)
{
    int32_t score = 0;
    CVlmArray<SFuzzyMatchEntry> matches;
    return FuzzyMatchText(CUTF8String(word), CUTF8String(text), score, matches, VlmTools::FuzzyMatchParams)
               ? score
               : 0;
}

class ToolsSearchTest : public CToolsGuiTest
{
protected:
    void SetUp() override
    {
        CToolsGuiTest::SetUp();
        // Needs the context made by the base SetUp, so it comes second; TearDown goes the other
        // way and drops the search while the context still exists.
        search = std::make_unique<CSearch>(context, CSearch::DENSITY_NORMAL);
    }
    void TearDown() override
    {
        search.reset();
        CToolsGuiTest::TearDown();
    }

    // Opens over entries of the texts (descriptions empty); choosing one records its text.
    void Open(std::vector<std::string> texts, CSearch::SOpenOptions options = {})
    {
        // The texts are captured by value because the provider is stored in the search and may run
        // after this function has returned.
        search->Open(
            [this, texts](CVlmArray<SSearchEntry>& out)
            {
                for (const std::string& text : texts)
                    out.Add({text, "", [this, text] { chosen.push_back(text); }});
            },
            options);
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (const CSearch::CEntryDataCtx* result : search->GetResults())
            order.push_back(result->text);
        return order;
    }

    // Reads the text through the data function, so it includes the markup of matched characters,
    // unlike the text field of the result.
    std::string TextOf(int index)
    {
        CVlmDataValue value;
        EXPECT_TRUE(RunOn("ToolsSearchResult.Text", search->GetResults()[index], &value));
        const CUTF8String* text = value.Get<CUTF8String>();
        return text ? *text : "<none>";
    }

    bool IsShown() const
    {
        CVlmGuiWidget* root = search->GetWidget()->GetWidgetBase();
        // A search without a root widget counts as not shown.
        return root && root->IsVisible();
    }

    std::unique_ptr<CSearch> search;
    std::vector<std::string> chosen;
};

TEST_F(ToolsSearchTest, AnEmptyFilterOrdersByTextWithoutMarkup)
{
    // Compared by byte, upper case letters come before all lower case ones: "Alpha" is ahead of
    // "alpha", and both ahead of "beta".
    Open({"zeta", "Alpha", "beta", "alpha"});
    EXPECT_EQ(Order(), (std::vector<std::string>{"Alpha", "alpha", "beta", "zeta"}))
        << "bytes, upper case first";
    EXPECT_EQ(search->GetSelectedIndex(), 0);
    EXPECT_TRUE(IsShown());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(search->GetResults()[i]->totalScore, 0);
        EXPECT_EQ(TextOf(i), search->GetResults()[i]->text);
    }
}

TEST_F(ToolsSearchTest, ScoresAndOrderFollowTheWords)
{
    // A long text with few matched letters scores below 0 and sinks under the unmatched ones.
    const std::string longText = std::string(140, 'y') + "bxq";
    // The first text is there twice, to see that entries with equal score and text both stay in
    // the results.
    Open({"gfx/texture_cube.dds", "gfx/texture_cube.dds", "sound/ambient.wav", longText});
    struct Case
    {
        const char* filter;
        int32_t cubeScore;
    };
    // Words are split at spaces and their scores added. The double space and the trailing one must
    // not produce an empty word that changes the sum.
    const Case cases[] = {
        {"tex", MatchScore("tex", "gfx/texture_cube.dds")},
        {"tex  cube", MatchScore("tex", "gfx/texture_cube.dds") + MatchScore("cube", "gfx/texture_cube.dds")},
        {"tex ", MatchScore("tex", "gfx/texture_cube.dds")},
    };
    for (const Case& c : cases)
    {
        search->Search(c.filter);
        const auto& results = search->GetResults();
        ASSERT_EQ(results.GetSize(), 4);
        EXPECT_EQ(results[0]->text, "gfx/texture_cube.dds") << c.filter;
        EXPECT_EQ(results[0]->totalScore, c.cubeScore) << c.filter;
        // The total is the sum of both parts; the descriptions are empty here.
        EXPECT_EQ(results[0]->totalScore, results[0]->textScore + results[0]->descriptionScore);
        EXPECT_EQ(results[1]->totalScore, c.cubeScore) << "the twin keeps its place";
        EXPECT_EQ(results[2]->text, "sound/ambient.wav") << c.filter;
    }
    // The other texts contain no q, so they stay at 0, and the long text with its negative score
    // ends up last.
    search->Search("bq");
    EXPECT_LT(MatchScore("bq", longText.c_str()), 0) << "the case needs a negative score";
    EXPECT_EQ(Order().back(), longText) << "a negative score sorts under every unmatched entry";
    EXPECT_EQ(search->GetResults()[0]->totalScore, 0);
}

TEST_F(ToolsSearchTest, EqualTotalsAndTextsKeepTheProvidersOrder)
{
    // Same text and same score for all three, so only the description shows whether the sort kept
    // the order in which they were added.
    search->Open(
        [](CVlmArray<SSearchEntry>& out)
        {
            for (const char* description : {"first", "second", "third"})
                out.Add({"same", description, {}});
        },
        {});
    search->Search("sa");
    ASSERT_EQ(search->GetResults().GetSize(), 3);
    EXPECT_EQ(search->GetResults()[0]->description, "first");
    EXPECT_EQ(search->GetResults()[1]->description, "second");
    EXPECT_EQ(search->GetResults()[2]->description, "third");
}

TEST_F(ToolsSearchTest, MatchedRunsAreColouredAndClosed)
{
    // A matched run is wrapped in a colour tag and closed again, so the colour does not spill over
    // to the characters after it.
    const std::string start = GetTextFormatTagStart() + "COLOR:{0.827,0.525,0.608,1.0} ";
    const std::string end = GetTextFormatTagEnd();
    EXPECT_EQ(end, "\x15!");
    struct Case
    {
        const char* text;
        const char* word;
        std::string highlighted;
    };
    // Neighbouring matches share one pair of tags, while "ad" in "abcd" needs two. In the last two
    // cases the matched character takes two and three bytes in UTF-8, and the tags must go around
    // all of them and not between.
    const Case cases[] = {
        {"abcd", "bc", "a" + start + "bc" + end + "d"},
        {"abcd", "ad", start + "a" + end + "bc" + start + "d" + end},
        {"caf\xc3\xa9", "\xc3\xa9", "caf" + start + "\xc3\xa9" + end},
        {"a\xe2\x82\xac", "\xe2\x82\xac", "a" + start + "\xe2\x82\xac" + end},
    };
    for (const Case& c : cases)
    {
        // Opening again replaces the entries of the previous case; the filter left from it is
        // replaced by the search that follows.
        Open({c.text});
        search->Search(c.word);
        EXPECT_EQ(TextOf(0), c.highlighted) << c.text << " / " << c.word;
    }
}

TEST_F(ToolsSearchTest, SelectionKeysMoveClampAndConfirm)
{
    Open({"a", "b", "c"});
    struct Step
    {
        int32_t step;
        int32_t index;
    };
    // The index stops at both ends and does not wrap: -1 at the top stays 0, a third +1 stays at
    // 2, and -5 from there ends at 0.
    for (const Step& s : {Step{-1, 0}, Step{1, 1}, Step{1, 2}, Step{1, 2}, Step{-5, 0}})
    {
        search->MoveSelection(s.step);
        EXPECT_EQ(search->GetSelectedIndex(), s.index) << s.step;
    }
    search->MoveSelection(1);
    search->ConfirmSelection();
    // Starting from 0, one step down selects "b", and confirming runs that entry's callback only.
    EXPECT_EQ(chosen, std::vector<std::string>{"b"});
}

TEST_F(ToolsSearchTest, WithoutResultsTheKeysFindNothingAndReturnCloses)
{
    Open({});
    EXPECT_EQ(search->GetSelectedIndex(), -1);
    EXPECT_TRUE(IsShown()) << "an empty popup still shows";
    // With no results the last index is 0 - 1 = -1, so moving down stays there. Moving up is held
    // at 0, which leaves an index with no result behind it.
    search->MoveSelection(1);
    EXPECT_EQ(search->GetSelectedIndex(), -1);
    search->MoveSelection(-1);
    EXPECT_EQ(search->GetSelectedIndex(), 0);
    // Index 0 points past the empty results, so confirming must check the range; it closes the
    // search and runs nothing.
    search->ConfirmSelection();
    EXPECT_FALSE(IsShown());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(ToolsSearchTest, ReopeningWithAKeptFilterClampsTheOldIndex)
{
    Open({"alpha", "beta", "gamma", "delta"});
    search->Search("a");
    // All four texts contain an a, so index 3 is the last result.
    search->MoveSelection(3);
    EXPECT_EQ(search->GetSelectedIndex(), 3);
    search->Close();
    EXPECT_EQ(search->GetFilterText(), "a") << "closing keeps the words";
    Open({"alpha", "beta"});
    // The old index 3 is kept across closing and limited to the two new results, so it lands on 1.
    EXPECT_EQ(search->GetSelectedIndex(), 1);
    EXPECT_GT(search->GetResults()[0]->totalScore, 0) << "the kept words ranked the new entries";

    CSearch::SOpenOptions fresh;
    // Starting afresh drops both the words and the old selection.
    fresh.clearFilter = true;
    Open({"alpha", "beta"}, fresh);
    EXPECT_EQ(search->GetFilterText(), "");
    EXPECT_EQ(search->GetSelectedIndex(), 0);
}

TEST_F(ToolsSearchTest, TheSearchFunctionTakesItsStatementsText)
{
    Open({"sound.wav", "texture.dds"});
    CLogCapture log;
    CVlmDataValue none;
    // A missing argument and one that yields no text both make the statement fail, and neither may
    // disturb the present filter or order.
    EXPECT_FALSE(RunOn<CSearch>("ToolsSearch.Search", search.get(), &none)) << "no text";
    EXPECT_FALSE(RunOn<CSearch>("ToolsSearch.Search(ToolsSearch.Results)", search.get(), &none)) << "no text";
    EXPECT_EQ(search->GetFilterText(), "");
    EXPECT_EQ(Order(), (std::vector<std::string>{"sound.wav", "texture.dds"}));
    EXPECT_TRUE(RunOn<CSearch>("ToolsSearch.Search('tex')", search.get(), &none));
    EXPECT_EQ(search->GetFilterText(), "tex");
    EXPECT_EQ(Order().front(), "texture.dds");
    CVlmDataValue score;
    ASSERT_TRUE(RunOn("ToolsSearchResult.SortScore", search->GetResults()[0], &score));
    // The sort score comes from the word in the statement, which shows that the quoted text
    // reached the matcher unchanged.
    EXPECT_EQ(*score.Get<int32_t>(), MatchScore("tex", "texture.dds"));
    EXPECT_TRUE(RunOn<CSearch>("ToolsSearch.Search('wav')", search.get(), &none));
    EXPECT_EQ(Order().front(), "sound.wav");
}

TEST_F(ToolsSearchTest, ChoosingRunsOneCallbackAfterTheSearchClosed)
{
    // The starting values are the opposite of what is expected, so a callback that never ran
    // cannot pass the checks.
    int calls = 0;
    bool shownDuring = true;
    int entriesDuring = -1;
    search->Open(
        [&](CVlmArray<SSearchEntry>& out)
        {
            out.Add({"only", "",
                     [&]
                     {
                         // Records what the callback sees: the popup is hidden and the entries are
                         // gone by then. A callback may therefore open the search again, but it
                         // cannot rely on the entry it came from.
                         ++calls;
                         shownDuring = IsShown();
                         entriesDuring = search->GetEntries().GetSize();
                     }});
        },
        {});
    ASSERT_TRUE(RunOn("ToolsSearchResult.Callback", search->GetResults()[0]));
    // Running the data function on a result chooses it, and one choice must lead to exactly one
    // call.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(shownDuring);
    EXPECT_EQ(entriesDuring, 0);
    EXPECT_TRUE(search->GetResults().IsEmpty());
}

} // namespace
