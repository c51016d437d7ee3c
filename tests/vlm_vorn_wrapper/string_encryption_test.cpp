#include "tests/vlm_core/log_capture.h"
#include "vlm_core/base32.h"
#include "vlm_vorn_wrapper/encryption/aes256.h"
#include "vlm_vorn_wrapper/encryption/string_encryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class StringEncryptionTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitStringEncryptionContext(context)); }
    void TearDown() override { WipeStringEncryptionContext(context); }

    static std::vector<std::uint8_t> Decode(const CString& printable)
    {
        std::vector<std::uint8_t> bytes(printable.size() / 8 * 5);
        Base32DecodeBuffer(bytes.data(), printable.data(), static_cast<int>(printable.size()));
        return bytes;
    }

    SStringEncryptionContext context;
};

TEST(Aes256Test, MatchesTheStandardsExampleBothWays)
{
    std::uint8_t key[kAes256KeySize];
    for (int i = 0; i < kAes256KeySize; ++i)
        key[i] = static_cast<std::uint8_t>(i);
    const std::uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const std::uint8_t cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                     0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    SAes256KeyState state;
    Aes256ExpandKey(state, key);
    std::uint8_t block[16];
    std::memcpy(block, plain, 16);
    Aes256EncryptBlock(state, block);
    EXPECT_EQ(0, std::memcmp(block, cipher, 16));
    Aes256DecryptBlock(state, block);
    EXPECT_EQ(0, std::memcmp(block, plain, 16));
}

TEST_F(StringEncryptionTest, EnciphersOnlyTheFirstBlockAndPadsTheBase32Form)
{
    struct Case
    {
        const char* text;
        std::size_t characters;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"", 32, 16},
        {"fifteen chars..", 32, 16},
        {"sixteen chars...", 56, 32},
        {"thirty-one characters of text..", 56, 32},
        {"thirty-two characters of text...", 80, 48},
    };
    for (const Case& c : cases)
    {
        const CString printable = EncryptString(context, c.text);
        ASSERT_EQ(printable.size(), c.characters) << c.text;
        if (c.bytes == 16)
        {
            EXPECT_EQ(printable.substr(26), "======") << c.text;
        }
        const std::vector<std::uint8_t> bytes = Decode(printable);
        ASSERT_GE(bytes.size(), c.bytes) << c.text;
        // Past the first block the text and its zero fill stand as they were.
        const std::size_t length = std::strlen(c.text);
        for (std::size_t i = 16; i < c.bytes; ++i)
            EXPECT_EQ(bytes[i], i < length ? static_cast<std::uint8_t>(c.text[i]) : 0)
                << c.text << " byte " << i;
        EXPECT_EQ(DecryptString(context, printable), c.text);
    }
}

TEST_F(StringEncryptionTest, TheFirstBlockDoesNotShowTheText)
{
    const CString printable = EncryptString(context, "hunter2");
    const std::vector<std::uint8_t> bytes = Decode(printable);
    EXPECT_NE(0, std::memcmp(bytes.data(), "hunter2", 7));
}

TEST_F(StringEncryptionTest, UndecodableTextsGiveAnEmptyTextAndALogLine)
{
    const CString valid = EncryptString(context, "secret");
    const CString cases[] = {valid.substr(0, 31), CString("ABCDEFG"), CString("MFRGGZDF")};
    for (const CString& text : cases)
    {
        CLogCapture log;
        EXPECT_EQ(DecryptString(context, text), "") << text;
        EXPECT_EQ(log.GetMessages().size(), 1u) << text;
    }
    CLogCapture log;
    DecryptString(context, valid.substr(0, 31));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Failed to Base32 decode an encrypted string."));
}

TEST_F(StringEncryptionTest, AWipedOrMissingKeyRefusesToWork)
{
    WipeStringEncryptionContext(context);
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&context.keyState);
    for (std::size_t i = 0; i < sizeof(context.keyState); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    CLogCapture log;
    EXPECT_EQ(EncryptString(context, "text"), "");
    EXPECT_EQ(DecryptString(context, "MFRGGZDFMFRGGZDFMFRGGZDFMFRGGZDF"), "");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "without an initialised key"), 2);

    CVlmStringSetting& setting = GetStringEncryptionKeySetting();
    const CString kept = setting.GetValue();
    for (const char* bad : {"", "00", "zz947bd70f86da5361c741f1c257b4d995f37b634ac5408eb6b183d11598353b"})
    {
        setting.SetValue(bad);
        SStringEncryptionContext other;
        EXPECT_FALSE(InitStringEncryptionContext(other)) << bad;
        EXPECT_FALSE(other.initialised);
    }
    setting.SetValue(kept);
}

TEST_F(StringEncryptionTest, AnotherKeyCannotReadTheText)
{
    const CString printable = EncryptString(context, "password");
    CVlmStringSetting& setting = GetStringEncryptionKeySetting();
    const CString kept = setting.GetValue();
    setting.SetValue("00000000000000000000000000000000000000000000000000000000000000ff");
    SStringEncryptionContext other;
    ASSERT_TRUE(InitStringEncryptionContext(other));
    EXPECT_NE(DecryptString(other, printable), "password");
    WipeStringEncryptionContext(other);
    setting.SetValue(kept);
}
} // namespace
