// AES-256 block cipher (14 rounds, 16-byte blocks): the key schedule and one-block encryption and
// decryption, as the string encryption uses them.
#pragma once

#include <cstdint>

constexpr int kAesBlockSize = 16;
constexpr int kAes256KeySize = 32;

struct SAes256KeyState
{
    std::uint8_t key[kAes256KeySize];
    // The 15 round keys; decryption walks them backwards.
    std::uint8_t roundKeys[15 * kAesBlockSize];
};

void Aes256ExpandKey(SAes256KeyState& state, const std::uint8_t (&key)[kAes256KeySize]);
void Aes256EncryptBlock(const SAes256KeyState& state, std::uint8_t* block);
void Aes256DecryptBlock(const SAes256KeyState& state, std::uint8_t* block);
