// The compiled-shader caches: CGfxMasterContextShaderAPI's in-memory cache of stage shaders keyed by
// their source text, and the disk cache of compiled code under "shadercache/" in the user folder.
#pragma once

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <cstdint>

// Hash of the caches keyed by a text.
struct SGfxStringKeyHash
{
    uint32_t operator()(const CString& key) const
    {
        return MurmurHash3(key.data(), static_cast<int>(key.size()));
    }
};

// Base of the compiled stage objects of the back ends. It is no graphics resource kind: the last
// release deletes it at once.
class CGfxShader : public CVlmResource
{
};

// Second base of every back-end master context.
class CGfxMasterContextShaderAPI
{
public:
    CGfxMasterContextShaderAPI() = default;
    CGfxMasterContextShaderAPI(const CGfxMasterContextShaderAPI&) = delete;
    CGfxMasterContextShaderAPI& operator=(const CGfxMasterContextShaderAPI&) = delete;
    virtual ~CGfxMasterContextShaderAPI() = default;

    // Compiles one stage (0 vertex, 1 pixel, 2 compute) from length bytes of source; empty on
    // failure.
    virtual void CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage) = 0;

    // The shader compiled from exactly this source, shared while anyone holds it; compiled on the
    // first request. Empty when compiling fails, and then nothing is cached.
    void GetShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage);

protected:
    // Holds no reference of its own: the last release of a shader removes its entry.
    CVlmResourceCache<CGfxShader, CString, CVlmRecursiveMutex, SGfxStringKeyHash> m_shaderCache;
};

// Length of a disk-cache key: three numbers of eight hexadecimal digits.
constexpr int kShaderCacheKeyLength = 24;

// Appends the eight hexadecimal digits of value, least significant first (0x12AB is "BA210000").
void AppendHex(CString& out, uint32_t value);

// The key of a source: the compile flags, the length and the hash of the source up to its first
// zero byte.
void BuildShaderCacheKey(CString& key, const char* source, int length, uint32_t flags);

// Builds the key into key and, when folder holds a binary compiled from exactly this source,
// reads it into binary and gives true. Every failure is a silent miss.
bool LookupShaderBinaryCache(const CString& folder, CString& key, const char* source, int length,
                             uint32_t flags, CVlmArray<uint8_t>& binary);

// Write the ".scache" copy of the source and the ".bin" compiled code beside pathPrefix (the
// folder and the key). Failures go unreported: a later lookup misses.
void WriteShaderSourceCache(const CString& pathPrefix, const char* source, int length);
void WriteShaderBinaryCache(const CString& pathPrefix, const CVlmArray<uint8_t>& binary);

// The disk-cache folder of a shader profile ("vs_5_0"), ending in "/".
CString GetShaderCacheFolder(const char* profile);
