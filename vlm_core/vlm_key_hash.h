// Hash and equality of the engine's map keys: strings by their bytes, scalars by their memory.
#pragma once

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// MurmurHash3 of a key. A zero-terminated string hashes like the equal CString, so either can be
// used to look up a CString key. Also serves as the hash of standard maps keyed by CString.
struct CVlmKeyHash
{
    uint32_t operator()(const CString& key) const
    {
        return MurmurHash3(key.data(), static_cast<int>(key.size()));
    }

    uint32_t operator()(const char* key) const
    {
        return MurmurHash3(key, static_cast<int>(std::strlen(key)));
    }

    template <typename T, typename = std::enable_if_t<std::is_scalar_v<T>>>
    uint32_t operator()(T key) const
    {
        return MurmurHash3(&key, static_cast<int>(sizeof(T)));
    }
};

// Key equality matching CVlmKeyHash: strings compare length and bytes.
struct CVlmKeyEqual
{
    bool operator()(const CString& stored, const CString& key) const
    {
        return stored.size() == key.size() && std::memcmp(stored.data(), key.data(), key.size()) == 0;
    }

    bool operator()(const CString& stored, const char* key) const
    {
        const size_t length = std::strlen(key);
        return stored.size() == length && std::memcmp(stored.data(), key, length) == 0;
    }

    template <typename T, typename = std::enable_if_t<std::is_scalar_v<T>>>
    bool operator()(T stored, T key) const
    {
        return stored == key;
    }
};
