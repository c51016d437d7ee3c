/*
 * Formats the same tagged texts on the test thread and in render thread tasks at the same time.
 * FormatAll is the load for both sides: its output arrays are local, so concurrent calls meet in
 * the shared formatter and what lies behind it, and the glyph count it returns lets the sides be
 * compared. The second test keeps render tasks formatting while the font language changes, and
 * checks that the atlas generation follows.
 */
#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
const CColor kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// Latin, Greek and Cyrillic with tags, so that both threads rasterise, upload and push formats.
const char* const kTexts[] = {
    "The ^bold quick^! brown fox",
    "Γειά ^color:{1,0,0} σου^! κόσμε",
    "Привет ^size:20 мир^!",
    "^underline;tooltip:K 0123456789^!",
};

class TextThreadTest : public TextTest
{
protected:
    // Formats every text once; the number of glyph records written.
    int FormatAll(SFontSize* font)
    {
        int glyphs = 0;
        for (const char* text : kTexts)
        {
            CVlmArray<SVlmTextRenderData> records;
            CVlmArray<SVlmTextLineData> lines;
            SVlmTextFormatOutput output;
            output.glyphs = &records;
            output.lines = &lines;
            SVlmTextFormatParams params(font, kWhite, "");
            params.widthLimit = 120.0f;
            if (formatter->FormatTextUtf8(MarkupUtf8(text), params, output, {}))
                glyphs += records.GetSize();
        }
        return glyphs;
    }
};

TEST_F(TextThreadTest, PassesRunOnTheGuiAndRenderThreadsAtOnce)
{
    SFontSize* guiFont = Font("sans", 14);
    SFontSize* renderFont = Font("sans", 15);
    std::atomic<int> renderGlyphs{0};
    std::vector<CVlmPtr<CGfxTask>> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.push_back(PostRenderThreadTask([&] { renderGlyphs += FormatAll(renderFont); }));
    int guiGlyphs = 0;
    for (int i = 0; i < 4; ++i)
        guiGlyphs += FormatAll(guiFont);
    // The tasks hold references to renderGlyphs and renderFont, so they have to finish before this
    // function returns; after the waits the render total is final too.
    for (CVlmPtr<CGfxTask>& task : tasks)
        task->Wait();
    EXPECT_GT(guiGlyphs, 0);
    // Both sides format the four texts four times, so the totals must match although the fonts are
    // 14 and 15 in size.
    EXPECT_EQ(renderGlyphs.load(), guiGlyphs);
    FlushRenderThread();
    EXPECT_EQ(backEnd.recorder->uploadsOffRenderThread.load(), 0);
}

TEST_F(TextThreadTest, LanguageChangeWhileARenderTaskLaysOutText)
{
    SFontSize* font = Font("sans", 14);
    std::atomic<int> glyphs{0};
    // Draw jobs keep arriving one after the other while the language changes.
    std::thread feeder(
        [&]
        {
            for (int i = 0; i < 8; ++i)
                PostRenderThreadTask([&] { glyphs += FormatAll(font); })->Wait();
        });
    const uint32_t generation = atlas->GetGeneration();
    // Goes Russian, English, Russian, English, and each change must raise the generation by one.
    for (int i = 0; i < 4; ++i)
        ChangeFontLanguage(fonts, i % 2 == 0 ? "l_russian" : "l_english");
    feeder.join();
    EXPECT_GT(glyphs.load(), 0);
    EXPECT_EQ(atlas->GetGeneration(), generation + 4);
    EXPECT_GT(FormatAll(font), 0);
}
} // namespace
