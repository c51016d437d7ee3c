// EncryptString and DecryptString: a text as printable Base32 of its AES-256 enciphered bytes (CBC
// under a random IV) and back, under the key of the StringEncryptionKey setting.
#pragma once

#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"
#include "vlm_vorn_wrapper/encryption/aes256.h"

struct SStringEncryptionContext
{
    bool initialised = false;
    SAes256KeyState keyState;
};

// 64 hexadecimal digits, the 32 key bytes, registered in the System category; its default comes from
// the build, and texts written under one key are read only under the same key.
CVlmStringSetting& GetStringEncryptionKeySetting();

// Loads the key state from the setting; false (logged) when the setting holds no valid key.
bool InitStringEncryptionContext(SStringEncryptionContext& context);
// Sets every byte of the key state to zero when the context was initialised.
void WipeStringEncryptionContext(SStringEncryptionContext& context);

// Empty on failure, which is logged. DecryptString also reads the earlier form, in which only the
// first block was enciphered; EncryptString never writes it.
CString EncryptString(const SStringEncryptionContext& context, const CString& text);
CString DecryptString(const SStringEncryptionContext& context, const CString& printable);
// True for a text of the earlier form, which a reader should write again in the current one.
bool IsFirstBlockOnlyForm(const CString& printable);
