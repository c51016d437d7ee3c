#include "vlm_vorn_wrapper/encryption/string_encryption.h"

#include "vlm_core/base32.h"
#include "vlm_core/vlm_log.h"

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#ifndef TOLLBECK_STRING_ENCRYPTION_KEY
#error "TOLLBECK_STRING_ENCRYPTION_KEY must be set by the build"
#endif

namespace
{
constexpr int kBase32GroupChars = 8;
constexpr int kBase32GroupBytes = 5;

// Marks the chained form: Base32 of a random IV and every block enciphered in CBC. Its colon is no
// Base32 character, so a text of the earlier form (first block enciphered alone) never starts so.
constexpr const char* kChainedFormPrefix = "cbc:";
constexpr std::size_t kChainedFormPrefixLength = 4;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseKey(const CString& text, std::uint8_t (&key)[kAes256KeySize])
{
    if (text.size() != 2 * kAes256KeySize)
        return false;
    for (int i = 0; i < kAes256KeySize; ++i)
    {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

void Wipe(void* bytes, std::size_t count)
{
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        p[i] = 0;
}

void XorBlock(std::uint8_t* block, const std::uint8_t* with)
{
    for (int i = 0; i < kAesBlockSize; ++i)
        block[i] ^= with[i];
}

// The enciphered bytes as Base32 behind the prefix; empty (logged) when the encoder fails.
CString ToPrintable(const char* prefix, const std::vector<std::uint8_t>& bytes)
{
    const int count = static_cast<int>(bytes.size());
    std::vector<char> printable((bytes.size() + kBase32GroupBytes - 1) / kBase32GroupBytes *
                                kBase32GroupChars);
    try
    {
        const int written = Base32Encode(printable.data(), bytes.data(), count);
        return CString(prefix) + CString(printable.data(), static_cast<std::size_t>(written));
    }
    catch (const std::exception&)
    {
        VLM_LOG_DEBUG("Failed to Base32 encode an encrypted string.");
        return CString();
    }
}

// The decoded bytes, trimmed to the data the text holds; false (logged) when it does not decode.
bool FromPrintable(const char* text, std::size_t length, std::vector<std::uint8_t>& bytes)
{
    if (length % kBase32GroupChars != 0)
    {
        VLM_LOG_DEBUG("Failed to Base32 decode an encrypted string.");
        return false;
    }
    bytes.assign(length / kBase32GroupChars * kBase32GroupBytes, 0);
    try
    {
        bytes.resize(
            static_cast<std::size_t>(Base32DecodeBuffer(bytes.data(), text, static_cast<int>(length))));
    }
    catch (const std::exception&)
    {
        VLM_LOG_DEBUG("Failed to Base32 decode an encrypted string.");
        return false;
    }
    return true;
}

// The text up to its first zero byte, or to the end when there is none.
CString TextOf(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t end = 0;
    while (end < count && bytes[end] != 0)
        ++end;
    return CString(reinterpret_cast<const char*>(bytes), end);
}

CString DecryptChained(const SStringEncryptionContext& context, const CString& printable)
{
    std::vector<std::uint8_t> bytes;
    if (!FromPrintable(printable.data() + kChainedFormPrefixLength,
                       printable.size() - kChainedFormPrefixLength, bytes))
        return CString();
    // The IV and at least one block, whole blocks only: anything else was not written here.
    if (bytes.size() < 2 * static_cast<std::size_t>(kAesBlockSize) || bytes.size() % kAesBlockSize != 0)
    {
        VLM_LOG_DEBUG("Failed to decrypt a string that is not whole cipher blocks.");
        Wipe(bytes.data(), bytes.size());
        return CString();
    }
    // Backwards, so every block still has its enciphered predecessor to undo the chain with.
    for (std::size_t at = bytes.size() - kAesBlockSize; at >= static_cast<std::size_t>(kAesBlockSize);
         at -= kAesBlockSize)
    {
        Aes256DecryptBlock(context.keyState, bytes.data() + at);
        XorBlock(bytes.data() + at, bytes.data() + at - kAesBlockSize);
    }
    CString out = TextOf(bytes.data() + kAesBlockSize, bytes.size() - kAesBlockSize);
    Wipe(bytes.data(), bytes.size());
    return out;
}

// The earlier form: Base32 of the zero-filled text whose first block alone was enciphered.
CString DecryptFirstBlockOnly(const SStringEncryptionContext& context, const CString& printable)
{
    std::vector<std::uint8_t> bytes;
    if (!FromPrintable(printable.data(), printable.size(), bytes))
        return CString();
    // That form never wrote less than one block, so a shorter text was not made by it.
    if (bytes.size() < static_cast<std::size_t>(kAesBlockSize))
    {
        VLM_LOG_DEBUG("Failed to decrypt a string shorter than one cipher block.");
        return CString();
    }
    Aes256DecryptBlock(context.keyState, bytes.data());
    CString out = TextOf(bytes.data(), bytes.size());
    Wipe(bytes.data(), bytes.size());
    return out;
}
} // namespace

CVlmStringSetting& GetStringEncryptionKeySetting()
{
    static const CVlmPtr<CVlmStringSetting> setting = new CVlmStringSetting(
        "StringEncryptionKey", "SETTING_STRING_ENCRYPTION_KEY", TOLLBECK_STRING_ENCRYPTION_KEY, true);
    return *setting;
}

namespace
{
// A studio changes the key in its settings file without a rebuild. Beside the getter, so that every
// program that reads the key also registers it.
const CVlmSettingRegistration g_stringEncryptionKeyRegistration("System", &GetStringEncryptionKeySetting(), 0,
                                                                SYSTEM_SETTING_RANK_STRING_ENCRYPTION_KEY);
} // namespace

bool InitStringEncryptionContext(SStringEncryptionContext& context)
{
    std::uint8_t key[kAes256KeySize];
    if (!ParseKey(GetStringEncryptionKeySetting().GetValue(), key))
    {
        VLM_LOG_ERROR(
            "The setting StringEncryptionKey is not 64 hexadecimal digits; strings cannot be encrypted");
        context.initialised = false;
        return false;
    }
    Aes256ExpandKey(context.keyState, key);
    Wipe(key, sizeof(key));
    context.initialised = true;
    return true;
}

void WipeStringEncryptionContext(SStringEncryptionContext& context)
{
    if (context.initialised)
        Wipe(&context.keyState, sizeof(context.keyState));
    context.initialised = false;
}

bool IsFirstBlockOnlyForm(const CString& printable)
{
    return printable.compare(0, kChainedFormPrefixLength, kChainedFormPrefix) != 0;
}

CString EncryptString(const SStringEncryptionContext& context, const CString& text)
{
    if (!context.initialised)
    {
        VLM_LOG_ERROR("EncryptString called without an initialised key");
        return CString();
    }
    // The IV, then the text with its terminating zero, zero-filled to whole blocks.
    const std::size_t length = (text.size() + 1 + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
    std::vector<std::uint8_t> buffer(kAesBlockSize + length, 0);
    std::random_device random;
    for (int i = 0; i < kAesBlockSize; i += 4)
    {
        const std::uint32_t word = random();
        std::memcpy(buffer.data() + i, &word, 4);
    }
    std::memcpy(buffer.data() + kAesBlockSize, text.data(), text.size());
    for (std::size_t at = kAesBlockSize; at < buffer.size(); at += kAesBlockSize)
    {
        XorBlock(buffer.data() + at, buffer.data() + at - kAesBlockSize);
        Aes256EncryptBlock(context.keyState, buffer.data() + at);
    }
    CString out = ToPrintable(kChainedFormPrefix, buffer);
    Wipe(buffer.data(), buffer.size());
    return out;
}

CString DecryptString(const SStringEncryptionContext& context, const CString& printable)
{
    if (!context.initialised)
    {
        VLM_LOG_ERROR("DecryptString called without an initialised key");
        return CString();
    }
    return IsFirstBlockOnlyForm(printable) ? DecryptFirstBlockOnly(context, printable)
                                           : DecryptChained(context, printable);
}
