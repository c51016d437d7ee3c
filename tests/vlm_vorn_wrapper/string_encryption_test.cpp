/*
 * Checks that texts survive encryption and decryption, that their characters do not show through,
 * and that damaged input or a bad key is refused. EncryptString writes "cbc:" followed by Base32
 * of an IV and AES-256 blocks, while DecryptString also accepts an older form without the prefix.
 * The fixture derives its key state from a global setting before each test and wipes it
 * afterwards. A test that changes the setting must therefore put the old value back, or the next
 * setup works from the wrong key.
 */
#include "tests/vlm_core/log_capture.h"
#include "vlm_core/base32.h"
#include "vlm_vorn_wrapper/encryption/aes256.h"
#include "vlm_vorn_wrapper/encryption/string_encryption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class StringEncryptionTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitStringEncryptionContext(context)); }
    void TearDown() override { WipeStringEncryptionContext(context); }

    // Eight Base32 characters hold five bytes, so 56 characters give a buffer of 35. The 32 bytes
    // of an IV and one block fill it except for the last three.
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
    // The key is the bytes 0 to 31 in order. The block is enciphered and deciphered in place, so
    // the second comparison starts from the cipher text that the first one has just checked.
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

// Four bytes of the text, anywhere in the bytes: the test of a leaked run.
bool HoldsRunOf(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    // A text of fewer than four characters has no run to look for and gives false, so the empty
    // text passes the check for leaks.
    for (std::size_t i = 0; i + 4 <= text.size(); ++i)
        if (std::search(bytes.begin(), bytes.end(), text.begin() + i, text.begin() + i + 4) != bytes.end())
            return true;
    return false;
}

// The text gets at least one zero byte and is filled up to whole blocks of 16, with the IV of 16
// in front. Fifteen characters make 32 bytes, which is 7 groups of five and so 56 characters.
// Sixteen already need a second block: 48 bytes, 10 groups, 80 characters. Thirty-two and forty
// both make 64 bytes, 13 groups, 104 characters.
TEST_F(StringEncryptionTest, EveryBlockIsEncipheredUnderAFreshIV)
{
    struct Case
    {
        const char* text;
        std::size_t characters;
    };
    // The prefix, then Base32 of the IV and the zero-filled blocks.
    const Case cases[] = {
        {"", 4 + 56},
        {"fifteen chars..", 4 + 56},
        {"sixteen chars...", 4 + 80},
        {"thirty-one characters of text..", 4 + 80},
        {"thirty-two characters of text...", 4 + 104},
        {"a forty-character password, long enough!", 4 + 104},
    };
    for (const Case& c : cases)
    {
        const CString printable = EncryptString(context, c.text);
        ASSERT_EQ(printable.size(), c.characters) << c.text;
        EXPECT_EQ(printable.substr(0, 4), "cbc:") << c.text;
        EXPECT_FALSE(IsFirstBlockOnlyForm(printable)) << c.text;
        EXPECT_FALSE(HoldsRunOf(Decode(printable.substr(4)), c.text)) << c.text;
        EXPECT_EQ(DecryptString(context, printable), c.text);
        // A fresh IV: the same text never gives the same bytes twice.
        EXPECT_NE(EncryptString(context, c.text), printable) << c.text;
    }
}

// Written by earlier builds: only the first block enciphered, the rest the zero-filled text.
CString FirstBlockOnlyForm(const SStringEncryptionContext& context, const std::string& text)
{
    // Adding 16 before rounding down leaves at least one zero after the text: 0 characters take 16
    // bytes, 16 take 32 and 40 take 48. The length is not stored, so these zeros are all that
    // marks the end.
    std::vector<std::uint8_t> bytes((text.size() + 16) / 16 * 16, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    Aes256EncryptBlock(context.keyState, bytes.data());
    // Rounds up to whole groups of five bytes: 16 bytes need 4 groups, 32 characters, and 48 bytes
    // need 10 groups, 80 characters.
    std::vector<char> printable((bytes.size() + 4) / 5 * 8);
    const int written = Base32Encode(printable.data(), bytes.data(), static_cast<int>(bytes.size()));
    return CString(printable.data(), static_cast<std::size_t>(written));
}

TEST_F(StringEncryptionTest, TheFirstBlockOnlyFormOfEarlierBuildsIsStillRead)
{
    // The texts cover one partly filled block, a text that ends exactly at a block, so that its
    // second block is all zeros, and one that runs on unenciphered through later blocks.
    for (const char* text : {"", "pw", "sixteen chars...", "a forty-character password, long enough!"})
    {
        const CString old = FirstBlockOnlyForm(context, text);
        EXPECT_TRUE(IsFirstBlockOnlyForm(old)) << text;
        EXPECT_EQ(DecryptString(context, old), text);
    }
}

TEST_F(StringEncryptionTest, ChainedTextsThatAreNotWholeBlocksAreRefused)
{
    // No block after the IV, or a block cut short.
    const std::uint8_t bytes[40] = {};
    std::vector<char> printable(64);
    // Sixteen bytes are an IV alone, and 40 are an IV with one and a half blocks. Forty bytes make
    // 64 characters, exactly the size of the buffer.
    for (int count : {16, 40})
    {
        const int written = Base32Encode(printable.data(), bytes, count);
        const CString text = CString("cbc:") + CString(printable.data(), static_cast<std::size_t>(written));
        CLogCapture log;
        EXPECT_EQ(DecryptString(context, text), "") << count;
        EXPECT_TRUE(
            log.Contains(LOG_CHANNEL_DEBUG, "Failed to decrypt a string that is not whole cipher blocks."))
            << count;
    }
}

TEST_F(StringEncryptionTest, UndecodableTextsGiveAnEmptyTextAndALogLine)
{
    const CString valid = EncryptString(context, "secret");
    // The first case keeps 27 characters after the prefix and the second has 7, so neither is made
    // of whole groups of eight. The third is one whole group but holds five bytes, less than a
    // block. The last two repeat the faults behind the prefix, with nothing or 7 characters after
    // it.
    const CString cases[] = {valid.substr(0, 31), CString("ABCDEFG"), CString("MFRGGZDF"), CString("cbc:"),
                             CString("cbc:ABCDEFG")};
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
    // Reads the key state as raw bytes, so that no part of the expanded key can remain unnoticed.
    // The fixture wipes the context again afterwards, which must do no harm.
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&context.keyState);
    for (std::size_t i = 0; i < sizeof(context.keyState); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    CLogCapture log;
    EXPECT_EQ(EncryptString(context, "text"), "");
    EXPECT_EQ(DecryptString(context, "MFRGGZDFMFRGGZDFMFRGGZDFMFRGGZDF"), "");
    // Both calls report the missing key, which gives the count of 2. For decryption this means the
    // key is asked for before the text is found fault with.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "without an initialised key"), 2);

    CVlmStringSetting& setting = GetStringEncryptionKeySetting();
    const CString kept = setting.GetValue();
    // A key must be 64 hex digits, which make 32 bytes. The second value is too short, and the
    // last has the right length but starts with two letters that are no hex digits.
    for (const char* bad : {"", "00", "zz947bd70f86da5361c741f1c257b4d995f37b634ac5408eb6b183d11598353b"})
    {
        setting.SetValue(bad);
        SStringEncryptionContext other;
        EXPECT_FALSE(InitStringEncryptionContext(other)) << bad;
        EXPECT_FALSE(other.initialised);
    }
    setting.SetValue(kept);
}

// A game built on the login without the application's own settings still reads the key from its
// settings file: this library registers it.
TEST(StringEncryptionKeySettingTest, IsASystemSettingOfItsOwnLibrary)
{
    ASSERT_TRUE(CreateSettingsManager());
    const SVlmSettingCategory* system = g_settingsManager->FindCategory("System");
    ASSERT_NE(system, nullptr);
    // Compares addresses: the category must hold the very object that the encryption code reads,
    // or a value loaded from the settings file would not reach it.
    EXPECT_EQ(system->FindSetting("StringEncryptionKey"), &GetStringEncryptionKeySetting());
    EXPECT_EQ(GetStringEncryptionKeySetting().GetWriteRank(),
              uint32_t(SYSTEM_SETTING_RANK_STRING_ENCRYPTION_KEY));
    DestroySettingsManager();
}

TEST_F(StringEncryptionTest, AnotherKeyCannotReadTheText)
{
    const CString printable = EncryptString(context, "password");
    CVlmStringSetting& setting = GetStringEncryptionKeySetting();
    const CString kept = setting.GetValue();
    setting.SetValue("00000000000000000000000000000000000000000000000000000000000000ff");
    SStringEncryptionContext other;
    ASSERT_TRUE(InitStringEncryptionContext(other));
    // Decrypting with a wrong key is not required to fail or to log, so the test asks just that
    // the password does not come back. The second context is wiped by hand because the fixture
    // wipes its own one alone.
    EXPECT_NE(DecryptString(other, printable), "password");
    WipeStringEncryptionContext(other);
    setting.SetValue(kept);
}
} // namespace
