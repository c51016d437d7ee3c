/*
 * Checks a packer that places boxes on a page, a conversion from an angle to a point on the edge
 * of a square, and a UTF-8 decoder that fills an array of code points. The packer keeps its page
 * as a tree: Insert searches from the node it is given and returns the node it placed, or null
 * when nothing fits. An insert changes the tree, so the order of the requests decides the places
 * that the tests expect.
 */
#include "vlm_font/rectangle_packer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct SPlaced
{
    int w, h;
    // Expected place, or x -1 when nothing may fit.
    int x, y;
};

// The inserts run in order against one packer, so the place expected of an entry depends on the
// ones before it.
struct SPackCase
{
    const char* name;
    int pageWidth, pageHeight;
    std::vector<SPlaced> inserts;
};
} // namespace

TEST(RectanglePacker, PlacesRectanglesWhereTheSplitsLeaveRoom)
{
    const SPackCase cases[] = {
        {"whole page, then full", 2048, 2048, {{2048, 2048, 0, 0}, {1, 1, -1, -1}}},
        // dh 80 < dw 90 cuts a 10-wide column first; the next glyph goes under the first.
        {"column then row", 100, 100, {{10, 20, 0, 0}, {10, 20, 0, 20}, {90, 100, 10, 0}, {10, 60, 0, 40}}},
        // Equal leftovers cut a full-width row first, so a wide glyph still fits below.
        {"tie cuts a row", 100, 100, {{50, 50, 0, 0}, {100, 50, 0, 50}, {50, 50, 50, 0}, {1, 1, -1, -1}}},
        {"too wide or too tall", 64, 64, {{65, 1, -1, -1}, {1, 65, -1, -1}, {64, 64, 0, 0}}},
        // The empty leaf takes no room: the whole page is still free below it.
        {"zero size is placed", 16, 16, {{0, 0, 0, 0}, {16, 16, 0, 0}, {1, 1, -1, -1}}},
        {"exact row fill", 30, 10, {{10, 10, 0, 0}, {10, 10, 10, 0}, {10, 10, 20, 0}, {1, 1, -1, -1}}},
    };
    for (const SPackCase& c : cases)
    {
        RectanglePacker packer(c.pageWidth, c.pageHeight);
        for (const SPlaced& insert : c.inserts)
        {
            RectanglePacker::SNode* node = packer.Insert(packer.GetRoot(), insert.w, insert.h);
            if (insert.x < 0)
            {
                EXPECT_EQ(node, nullptr) << c.name << " " << insert.w << "x" << insert.h;
                continue;
            }
            ASSERT_NE(node, nullptr) << c.name << " " << insert.w << "x" << insert.h;
            EXPECT_EQ(node->x, insert.x) << c.name;
            EXPECT_EQ(node->y, insert.y) << c.name;
            EXPECT_EQ(node->width, insert.w) << c.name;
            EXPECT_EQ(node->height, insert.h) << c.name;
            EXPECT_TRUE(node->used);
            EXPECT_EQ(node->first, nullptr);
        }
    }
}

TEST(RectanglePacker, RefusedRequestLeavesTheTreeAlone)
{
    RectanglePacker packer(100, 100);
    EXPECT_EQ(packer.Insert(packer.GetRoot(), 101, 10), nullptr);
    // A child here would mean that the root was split before the size check, leaving useless cuts
    // on an empty page.
    EXPECT_EQ(packer.GetRoot()->first, nullptr);
    EXPECT_FALSE(packer.GetRoot()->used);
}

TEST(RectanglePacker, PlacedRectanglesNeverOverlapAndStayOnThePage)
{
    RectanglePacker packer(256, 256);
    struct SRect
    {
        int x, y, width, height;
    };
    std::vector<SRect> placed;
    // Widths run through 3 to 31 and heights through 5 to 27. The widths repeat after 29 steps and
    // the heights after 23, so a pair comes back only after 667 and the 400 requests all differ.
    for (int i = 0; i < 400; ++i)
    {
        const int w = 3 + (i * 7) % 29;
        const int h = 5 + (i * 13) % 23;
        RectanglePacker::SNode* node = packer.Insert(packer.GetRoot(), w, h);
        if (!node)
            continue;
        ASSERT_GE(node->x, 0);
        ASSERT_GE(node->y, 0);
        ASSERT_LE(node->x + w, 256);
        ASSERT_LE(node->y + h, 256);
        for (const SRect& other : placed)
            ASSERT_TRUE(node->x + w <= other.x || other.x + other.width <= node->x ||
                        node->y + h <= other.y || other.y + other.height <= node->y)
                << "glyph " << i;
        placed.push_back({node->x, node->y, w, h});
    }
    EXPECT_GT(placed.size(), 50u);
}

TEST(RectanglePacker, ClearEmptiesThePageAgain)
{
    RectanglePacker packer(32, 32);
    ASSERT_NE(packer.Insert(packer.GetRoot(), 32, 32), nullptr);
    packer.Clear(packer.GetRoot());
    EXPECT_NE(packer.Insert(packer.GetRoot(), 32, 32), nullptr);
    packer.Clear(packer.GetRoot());
    // The earlier clears met a root filled as a whole; this insert splits it, so the next clear
    // has children to remove.
    ASSERT_NE(packer.Insert(packer.GetRoot(), 8, 8), nullptr);
    packer.Clear(packer.GetRoot());
    EXPECT_EQ(packer.GetRoot()->first, nullptr);
    RectanglePacker::SNode* node = packer.Insert(packer.GetRoot(), 32, 16);
    ASSERT_NE(node, nullptr);
    // An 8x8 split left behind would keep the top row 8 high and push this wide box down to y 8.
    EXPECT_EQ(node->y, 0);
}

TEST(AngleToSquareEdge, MeetsTheEdgeOnEachSide)
{
    const float pi = 3.1415927f;
    struct SCase
    {
        float angle;
        float x, y;
    };
    // Positive angles turn toward negative y. Whole turns drop out: 5pi/2 + 40pi is 21 turns and a
    // quarter, the same as pi/2, and -2pi + 0.1 meets the right edge at -tan(0.1), about -0.1003.
    const SCase cases[] = {
        {0.0f, 1.0f, 0.0f},
        {pi / 4, 1.0f, -1.0f},
        {pi / 2, 0.0f, -1.0f},
        {pi, -1.0f, 0.0f},
        {-pi / 2, 0.0f, 1.0f},
        {-3 * pi / 4, -1.0f, 1.0f},
        {2 * pi, 1.0f, 0.0f},
        {-2 * pi + 0.1f, 1.0f, -std::tan(0.1f)},
        {5 * pi / 2 + 40 * pi, 0.0f, -1.0f},
    };
    for (const SCase& c : cases)
    {
        const SSquarePoint p = AngleToSquareEdge(c.angle);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.angle;
        EXPECT_NEAR(p.y, c.y, 1e-4f) << c.angle;
    }
    // A non-finite angle has no edge point, but must still come back.
    AngleToSquareEdge(INFINITY);
    AngleToSquareEdge(NAN);
}

TEST(AssignUtf32FromUtf8, DecodesOrKeepsTheOldText)
{
    CVlmArray<uint32_t> text;
    const char* word = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Sequences of one, two, three and four bytes: 10 bytes in, 4 code points out. The length
    // passed is in bytes.
    AssignUtf32FromUtf8(text, word, static_cast<int>(std::strlen(word)));
    ASSERT_EQ(text.GetSize(), 4);
    EXPECT_EQ(text[0], 0x61u);
    EXPECT_EQ(text[1], 0xE9u);
    EXPECT_EQ(text[2], 0x20ACu);
    EXPECT_EQ(text[3], 0x1F600u);

    // A lead byte with nothing after it cannot be decoded, so the four old code points stay. Empty
    // or null input clears the array instead.
    AssignUtf32FromUtf8(text, "\xC3", 1);
    EXPECT_EQ(text.GetSize(), 4);
    AssignUtf32FromUtf8(text, "", 0);
    EXPECT_EQ(text.GetSize(), 0);
    text.Add(1);
    AssignUtf32FromUtf8(text, nullptr, 5);
    EXPECT_EQ(text.GetSize(), 0);
}
