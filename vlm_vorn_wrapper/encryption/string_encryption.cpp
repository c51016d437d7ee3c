#include "vlm_vorn_wrapper/encryption/string_encryption.h"

#include "vlm_core/base32.h"
#include "vlm_core/vlm_log.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#ifndef TOLLBECK_STRING_ENCRYPTION_KEY
#error "TOLLBECK_STRING_ENCRYPTION_KEY must be set by the build"
#endif

namespace
{
constexpr int kBase32GroupChars = 8;
constexpr int kBase32GroupBytes = 5;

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
} // namespace

CVlmStringSetting& GetStringEncryptionKeySetting()
{
    static const CVlmPtr<CVlmStringSetting> setting = new CVlmStringSetting(
        "StringEncryptionKey", "SETTING_STRING_ENCRYPTION_KEY", TOLLBECK_STRING_ENCRYPTION_KEY, true);
    return *setting;
}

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

CString EncryptString(const SStringEncryptionContext& context, const CString& text)
{
    if (!context.initialised)
    {
        VLM_LOG_ERROR("EncryptString called without an initialised key");
        return CString();
    }
    // The terminating zero is part of the enciphered bytes.
    const std::size_t length = (text.size() + 1 + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
    std::vector<std::uint8_t> buffer(length, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    Aes256EncryptBlock(context.keyState, buffer.data());

    std::vector<char> printable((length + kBase32GroupBytes - 1) / kBase32GroupBytes * kBase32GroupChars);
    CString out;
    try
    {
        const int written = Base32Encode(printable.data(), buffer.data(), static_cast<int>(length));
        out.assign(printable.data(), static_cast<std::size_t>(written));
    }
    catch (const std::exception&)
    {
        VLM_LOG_DEBUG("Failed to Base32 encode an encrypted string.");
    }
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
    if (printable.size() % kBase32GroupChars != 0)
    {
        VLM_LOG_DEBUG("Failed to Base32 decode an encrypted string.");
        return CString();
    }
    std::vector<std::uint8_t> buffer(printable.size() / kBase32GroupChars * kBase32GroupBytes);
    try
    {
        Base32DecodeBuffer(buffer.data(), printable.data(), static_cast<int>(printable.size()));
    }
    catch (const std::exception&)
    {
        VLM_LOG_DEBUG("Failed to Base32 decode an encrypted string.");
        return CString();
    }
    // EncryptString never writes less than one block, so a shorter text was not made by it.
    if (buffer.size() < static_cast<std::size_t>(kAesBlockSize))
    {
        VLM_LOG_DEBUG("Failed to decrypt a string shorter than one cipher block.");
        return CString();
    }
    Aes256DecryptBlock(context.keyState, buffer.data());
    std::size_t end = 0;
    while (end < buffer.size() && buffer[end] != 0)
        ++end;
    CString out(reinterpret_cast<const char*>(buffer.data()), end);
    Wipe(buffer.data(), buffer.size());
    return out;
}
