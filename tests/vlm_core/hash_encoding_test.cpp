/*
 * Checks MurmurHash3, Base32 and the conversions between colors and hex text against fixed
 * expected values. The hash and Base32 tables run through the input lengths where block and
 * padding handling changes. Output buffers are filled with a marker byte first, so the tests also
 * see how far each function writes. The color tests pin down the channel order, which differs
 * between text and packed integer, and what happens to values out of range and to malformed text.
 */
#include "vlm_core/base32.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
TEST(MurmurHash3, MatchesPublishedValuesForSeedZero)
{
    struct Case
    {
        // A std::string with an explicit length where needed, because several inputs contain zero
        // bytes that would end a C string early.
        std::string bytes;
        uint32_t hash;
    };
    const Case cases[] = {
        {std::string(), 0x00000000u},
        {"abc", 0xb3dd93fau},
        {"hello", 0x248bfa47u},
        {std::string("\x01\x00\x00\x00", 4), 0xfbf1402au},
        // Every tail length, and whole blocks of zero and of all-ones bytes.
        {std::string("\x00", 1), 0x514e28b7u},
        {std::string("\x00\x00", 2), 0x30f4c306u},
        {std::string("\x00\x00\x00", 3), 0x85f0b427u},
        {std::string("\x00\x00\x00\x00", 4), 0x2362f9deu},
        {"\xff\xff\xff\xff", 0x76293b50u},
        {"\x21", 0x72661cf4u},
        {"\x21\x43", 0xa0f7b07au},
        {"\x21\x43\x65", 0x7e4a8634u},
        {"\x21\x43\x65\x87", 0xf55b516bu},
    };
    for (const Case& c : cases)
    {
        // Preset to a value other than 0, so the empty input passes only if the function really
        // writes its result.
        uint32_t hash = 1;
        MurmurHash3(c.bytes.data(), static_cast<int>(c.bytes.size()), &hash);
        EXPECT_EQ(hash, c.hash) << "length " << c.bytes.size();
    }
}

TEST(MurmurHash3, ReadsUnalignedBlocks)
{
    // The aligned buffer puts buffer + 1 one byte off a four-byte boundary. The 22 bytes from
    // there make five whole blocks and a tail of two.
    alignas(4) const char buffer[] = "xhello world, unaligned";
    const std::string copy(buffer + 1);
    EXPECT_EQ(MurmurHash3(buffer + 1, static_cast<int>(copy.size())),
              MurmurHash3(copy.data(), static_cast<int>(copy.size())));
}

struct Base32Case
{
    const char* bytes;
    const char* text;
};

// RFC 4648 vectors: every padding length once.
const Base32Case kBase32Cases[] = {
    {"", ""},
    {"f", "MY======"},
    {"fo", "MZXQ===="},
    {"foo", "MZXW6==="},
    {"foob", "MZXW6YQ="},
    {"fooba", "MZXW6YTB"},
    {"foobar", "MZXW6YTBOI======"},
    {"abc", "MFRGG==="},
    {"abcde", "MFRGGZDF"},
};

TEST(Base32, EncodesWithPadding)
{
    for (const Base32Case& c : kBase32Cases)
    {
        char text[32];
        std::memset(text, '#', sizeof(text));
        const int length = static_cast<int>(std::strlen(c.bytes));
        // Each started group of five bytes gives eight characters, so the six bytes of "foobar"
        // give 16. The caller must use the returned length, as the text is not terminated.
        const int written = Base32Encode(text, reinterpret_cast<const unsigned char*>(c.bytes), length);
        EXPECT_EQ(std::string(text, written), c.text) << c.bytes;
        EXPECT_EQ(text[written], '#') << "no terminator is written after " << c.text;
    }
}

TEST(Base32, DecodesToTheDataLengthAndWritesWholeGroups)
{
    for (const Base32Case& c : kBase32Cases)
    {
        unsigned char bytes[32];
        std::memset(bytes, 0xee, sizeof(bytes));
        const int textLength = static_cast<int>(std::strlen(c.text));
        const int length = Base32DecodeBuffer(bytes, c.text, textLength);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), c.bytes) << c.text;
        // The padded part of the last group is written as zero bytes, and nothing beyond it.
        const int groupEnd = textLength / 8 * 5;
        for (int i = length; i < groupEnd; ++i)
            EXPECT_EQ(bytes[i], 0) << c.text << " byte " << i;
        EXPECT_EQ(bytes[groupEnd], 0xee) << c.text;
    }
}

TEST(Base32, DecodesLowerCaseLikeUpperCase)
{
    // Exactly the two whole groups that 16 characters decode to, although only six bytes are data.
    unsigned char bytes[10];
    ASSERT_EQ(Base32DecodeBuffer(bytes, "mzxw6ytboi======", 16), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "foobar");
}

TEST(Base32, RejectsNullPointersAndPartialGroups)
{
    unsigned char bytes[16];
    char text[16];
    const unsigned char source[] = "abc";
    // Takes the call as a lambda so that each case can check the message and not only the type of
    // the exception.
    const auto expectError = [](auto call, const char* message)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error for " << message;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    };
    expectError([&] { Base32Encode(nullptr, source, 3); }, "Invalid parameter");
    expectError([&] { Base32Encode(text, nullptr, 3); }, "Invalid parameter");
    expectError([&] { Base32DecodeBuffer(nullptr, "MFRGG===", 8); }, "Invalid parameter");
    expectError([&] { Base32DecodeBuffer(bytes, nullptr, 8); }, "Invalid parameter");
    expectError([&] { Base32DecodeBuffer(bytes, "MFRGG==", 7); },
                "Invalid source, size is not a multiple of 8");
    expectError([] { ThrowInvalidBase32Size(); }, "Invalid source, size is not a multiple of 8");
}

TEST(HexColor, FormatsRedGreenBlueOnly)
{
    // The packed form is alpha, red, green, blue from the top byte down; the alpha 80 is left out
    // of the text.
    EXPECT_EQ(PackedColorToHexString(0x80ff8000u), "ff8000");
    EXPECT_EQ(PackedColorToHexString(0x00010203u), "010203");
    // Channels are scaled by 255 and truncated, then cut to a byte: 2.0 gives 510 = 0x1fe, so fe,
    // and -0.5 gives -127, whose low byte is 81.
    EXPECT_EQ(ColorToHexString(CColor{1.0f, 0.5f, 0.0f, 1.0f}), "ff7f00"); // 127.5 truncates
    EXPECT_EQ(ColorToHexString(CColor{2.0f, -0.5f, 1e20f, 0.0f}),
              "fe8100"); // low byte kept; unrepresentable gives 0
}

TEST(HexColor, ParsesPairsAsRedGreenBlueAlpha)
{
    struct Case
    {
        const char* text;
        uint32_t packed;
    };
    // Text has alpha last, the packed value has it on top, and a missing alpha gives 0, not ff. A
    // single last digit counts as a whole pair ("8" is 08), digits after the eighth are ignored,
    // and a pair that is not two hex digits gives 0, even with a sign or space that number parsers
    // often accept.
    const Case cases[] = {
        {"ff8000", 0x00ff8000u}, {"ff800080", 0x80ff8000u}, {"", 0u},
        {"FF8000", 0x00ff8000u}, {"ff8", 0x00ff0800u},      {"ff80008012", 0x80ff8000u},
        {"zz8000", 0x00008000u}, {"f", 0x000f0000u},        {" f-1+1", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexColor(c.text), c.packed) << '"' << c.text << '"';
}

TEST(HexColor, ConvertsToFloatChannels)
{
    const CColor green = HexStringToColor("00ff00");
    EXPECT_EQ(green.r, 0.0f);
    EXPECT_EQ(green.g, 1.0f);
    EXPECT_EQ(green.b, 0.0f);
    // Six digits carry no alpha, so the color comes out fully transparent unless the caller sets
    // it.
    EXPECT_EQ(green.a, 0.0f);

    const CColor packed = ColorFromPacked(0x80ff3300u);
    EXPECT_FLOAT_EQ(packed.r, 1.0f);
    // The second byte from below is green: 0x33 is 51, and 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(packed.g, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(packed.b, 0.0f);
    EXPECT_FLOAT_EQ(packed.a, 0x80 / 255.0f);
}
} // namespace
