// MurmurHash3 (x86, 32-bit, seed 0): the one hash of the engine's strings and keys.
#pragma once

#include <cstdint>
#include <cstring>

namespace VlmMurmurHash3
{
inline uint32_t RotateLeft(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

inline uint32_t MixBlock(uint32_t k)
{
    k *= 0xcc9e2d51u;
    k = RotateLeft(k, 15);
    return k * 0x1b873593u;
}
} // namespace VlmMurmurHash3

// Hashes len bytes at key. The values must stay those of the published algorithm: file names of
// the shader binary cache are made from them, so a different hash would orphan every cached file.
// Inline, because every hash-table lookup runs it: keys of a fixed size fold to a few operations.
inline void MurmurHash3(const void* key, int len, uint32_t* out)
{
    using namespace VlmMurmurHash3;
    const unsigned char* bytes = static_cast<const unsigned char*>(key);
    const int blockCount = len / 4;
    uint32_t h = 0;

    for (int i = 0; i < blockCount; ++i)
    {
        uint32_t k;
        std::memcpy(&k, bytes + i * 4, 4); // little-endian, unaligned
        h ^= MixBlock(k);
        h = RotateLeft(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const unsigned char* tail = bytes + blockCount * 4;
    uint32_t k = 0;
    switch (len & 3)
    {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= MixBlock(k);
    }

    h ^= uint32_t(len);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    *out = h;
}

// The same hash as a value, for callers that do not need the out-parameter form.
inline uint32_t MurmurHash3(const void* key, int len)
{
    uint32_t hash;
    MurmurHash3(key, len, &hash);
    return hash;
}
