/*
 * Enciphers and deciphers single 16-byte blocks in place with AES-256. Aes256ExpandKey must run
 * first: it spreads the 32-byte key over 15 round keys, which encryption uses from first to last
 * and decryption from last to first. Both look bytes up in a pair of tables that are computed once
 * on first use and only read afterwards. Chaining blocks and filling up short ones is left to the
 * caller.
 */
#include "vlm_vorn_wrapper/encryption/aes256.h"

#include <cstring>

namespace
{
constexpr int kRounds = 14;

struct STables
{
    std::uint8_t sbox[256];
    std::uint8_t inverse[256];

    STables()
    {
        // The S-box is the multiplicative inverse in GF(2^8) followed by the affine map.
        std::uint8_t p = 1, q = 1;
        // p is multiplied by 3 and q divided by 3 on each pass, so q stays the inverse of p. Since
        // 3 generates every nonzero element, p returns to 1 after 255 passes. The test stands at
        // the end because p also starts at 1. The first pass gives p = 3 and q = 0xf6, and so
        // sbox[3] = 0x7b.
        do
        {
            p = static_cast<std::uint8_t>(p ^ (p << 1) ^ (p & 0x80 ? 0x1b : 0));
            q ^= static_cast<std::uint8_t>(q << 1);
            q ^= static_cast<std::uint8_t>(q << 2);
            q ^= static_cast<std::uint8_t>(q << 4);
            if (q & 0x80)
                q ^= 0x09;
            const std::uint8_t rotated =
                static_cast<std::uint8_t>(q ^ ((q << 1) | (q >> 7)) ^ ((q << 2) | (q >> 6)) ^
                                          ((q << 3) | (q >> 5)) ^ ((q << 4) | (q >> 4)));
            sbox[p] = static_cast<std::uint8_t>(rotated ^ 0x63);
        } while (p != 1);
        // Zero has no inverse and the loop does not reach it, so its entry is the affine constant
        // alone.
        sbox[0] = 0x63;
        // The S-box is a permutation, so this fills every entry of the inverse table.
        for (int i = 0; i < 256; ++i)
            inverse[sbox[i]] = static_cast<std::uint8_t>(i);
    }
};

const STables& Tables()
{
    static const STables tables;
    return tables;
}

std::uint8_t Times2(std::uint8_t x)
{
    // When the top bit is shifted out, 0x1b folds it back into the byte: 0x80 becomes 0x1b.
    return static_cast<std::uint8_t>((x << 1) ^ (x & 0x80 ? 0x1b : 0));
}

// Multiplies in GF(2^8) by shift and add, where adding is XOR. For 0x80 times 3 the product is
// first 0x80, then a doubles to 0x1b, and the result is 0x9b.
std::uint8_t Multiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b)
    {
        if (b & 1)
            product ^= a;
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

void AddRoundKey(std::uint8_t* block, const std::uint8_t* roundKey)
{
    for (int i = 0; i < kAesBlockSize; ++i)
        block[i] ^= roundKey[i];
}

// The block is column-major: byte r + 4c is row r of column c.
void ShiftRows(std::uint8_t* block, bool inverse)
{
    // The rows are moved in place, so the sources are read from a copy.
    std::uint8_t copy[kAesBlockSize];
    std::memcpy(copy, block, kAesBlockSize);
    for (int row = 1; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // In row 1, column 0 takes from column 1 when enciphering and from column 3 when
            // deciphering. The added 4 keeps the left side of % from going negative.
            const int from = inverse ? (column - row + 4) % 4 : (column + row) % 4;
            block[row + 4 * column] = copy[row + 4 * from];
        }
}

void MixColumns(std::uint8_t* block, bool inverse)
{
    const std::uint8_t m[4] = {
        static_cast<std::uint8_t>(inverse ? 14 : 2), static_cast<std::uint8_t>(inverse ? 11 : 3),
        static_cast<std::uint8_t>(inverse ? 13 : 1), static_cast<std::uint8_t>(inverse ? 9 : 1)};
    for (int column = 0; column < 4; ++column)
    {
        std::uint8_t* c = block + 4 * column;
        // Each new byte depends on all four old ones, so they are saved before the first is
        // overwritten.
        const std::uint8_t a[4] = {c[0], c[1], c[2], c[3]};
        for (int row = 0; row < 4; ++row)
            c[row] = static_cast<std::uint8_t>(Multiply(a[row], m[0]) ^ Multiply(a[(row + 1) % 4], m[1]) ^
                                               Multiply(a[(row + 2) % 4], m[2]) ^
                                               Multiply(a[(row + 3) % 4], m[3]));
    }
}
} // namespace

void Aes256ExpandKey(SAes256KeyState& state, const std::uint8_t (&key)[kAes256KeySize])
{
    const std::uint8_t* sbox = Tables().sbox;
    std::memcpy(state.key, key, kAes256KeySize);
    std::uint8_t* words = state.roundKeys;
    std::memcpy(words, key, kAes256KeySize);
    std::uint8_t roundConstant = 1;
    // Counts in 4-byte words: the key fills words 0 to 7 and the loop makes words 8 to 59, which
    // are 240 bytes or 15 round keys.
    for (int i = 8; i < 4 * (kRounds + 1); ++i)
    {
        std::uint8_t t[4];
        std::memcpy(t, words + 4 * (i - 1), 4);
        if (i % 8 == 0)
        {
            // t[0] is overwritten before t[3] needs its old value.
            const std::uint8_t first = t[0];
            t[0] = static_cast<std::uint8_t>(sbox[t[1]] ^ roundConstant);
            t[1] = sbox[t[2]];
            t[2] = sbox[t[3]];
            t[3] = sbox[first];
            // Used at words 8, 16 and so on to 56, so the constant takes the values 1 to 64 in
            // doublings.
            roundConstant = Times2(roundConstant);
        }
        else if (i % 8 == 4)
        {
            for (std::uint8_t& b : t)
                b = sbox[b];
        }
        // Word 9, for example, is word 1 XOR word 8.
        for (int j = 0; j < 4; ++j)
            words[4 * i + j] = static_cast<std::uint8_t>(words[4 * (i - 8) + j] ^ t[j]);
    }
}

void Aes256EncryptBlock(const SAes256KeyState& state, std::uint8_t* block)
{
    const std::uint8_t* sbox = Tables().sbox;
    AddRoundKey(block, state.roundKeys);
    for (int round = 1; round <= kRounds; ++round)
    {
        for (int i = 0; i < kAesBlockSize; ++i)
            block[i] = sbox[block[i]];
        ShiftRows(block, false);
        // The last round goes without the column mix, and decryption relies on that by starting
        // without its inverse.
        if (round != kRounds)
            MixColumns(block, false);
        AddRoundKey(block, state.roundKeys + round * kAesBlockSize);
    }
}

void Aes256DecryptBlock(const SAes256KeyState& state, std::uint8_t* block)
{
    const std::uint8_t* inverse = Tables().inverse;
    AddRoundKey(block, state.roundKeys + kRounds * kAesBlockSize);
    for (int round = kRounds - 1; round >= 0; --round)
    {
        ShiftRows(block, true);
        for (int i = 0; i < kAesBlockSize; ++i)
            block[i] = inverse[block[i]];
        // The key comes off before the columns are unmixed, because encryption mixed them before
        // adding it. Round key 0 was added before any mixing, so nothing is left to unmix after
        // it.
        AddRoundKey(block, state.roundKeys + round * kAesBlockSize);
        if (round != 0)
            MixColumns(block, true);
    }
}
