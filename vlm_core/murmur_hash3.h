// MurmurHash3 (x86, 32-bit, seed 0): the one hash of the engine's strings and keys.
#pragma once

#include <cstdint>

// Hashes len bytes at key. The values must stay those of the published algorithm: file names of
// the shader binary cache are made from them, so a different hash would orphan every cached file.
void MurmurHash3(const void* key, int len, uint32_t* out);

// The same hash as a value, for callers that do not need the out-parameter form.
inline uint32_t MurmurHash3(const void* key, int len)
{
    uint32_t hash;
    MurmurHash3(key, len, &hash);
    return hash;
}
