/*
 * Hands out consecutive binding slots to names, separately for each kind, and turns a name with a
 * decimal suffix back into its slot. AddNamedRun moves a kind's counter on and records the run in
 * that kind's table; GetNamedIndex later looks the run up and adds the suffix. Registration
 * belongs to static initialisation, with the core's runs placed first so that their slots don't
 * depend on initialisation order between files.
 */
#include "vlm_gfx2/gfx_named_index.h"

#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace
{

struct SNamedRun
{
    int32_t first = -1;
    int32_t count = 0;
};

struct SNamedIndexRegistry
{
    std::atomic<uint32_t> nextSlot{0};
    CVlmRobinHoodTable<CString, SNamedRun> names;
};

// Made by the first registration, before the entry function runs.
SNamedIndexRegistry& GetRegistry(EGfxNamedIndexKind kind)
{
    // Function-local, so the tables are constructed on first use, even when another file's static
    // initialiser registers first. A kind out of range falls back to registry 0 instead of
    // indexing past the array.
    static SNamedIndexRegistry registries[kGfxNamedIndexKindCount];
    return registries[kind < kGfxNamedIndexKindCount ? static_cast<int>(kind) : 0];
}

void AddNamedRun(EGfxNamedIndexKind kind, const char* name, int32_t count, int32_t* first)
{
    SNamedIndexRegistry& registry = GetRegistry(kind);
    // fetch_add returns the counter before the addition, which is the run's first slot: the core's
    // constant buffers take 0 to 15, 16 and 17, leaving the counter at 18.
    const int32_t slot = static_cast<int32_t>(registry.nextSlot.fetch_add(static_cast<uint32_t>(count)));
    *first = slot;
    const CString key(name);
    registry.names.FindOrInsert(registry.names.HashKey(key), key, SNamedRun{slot, count});
}

void RegisterCoreNamedIndices();

} // namespace

void RegisterNamedIndex(EGfxNamedIndexKind kind, const char* name, int32_t count, int32_t* first)
{
    // The core's names come first, whichever library's static initialisers run before the core's.
    RegisterCoreNamedIndices();
    AddNamedRun(kind, name, count, first);
}

int32_t GetNamedIndexSlotCount(EGfxNamedIndexKind kind)
{
    return static_cast<int32_t>(GetRegistry(kind).nextSlot.load());
}

int32_t GetNamedIndex(EGfxNamedIndexKind kind, const char* text)
{
    const size_t length = std::strlen(text);
    size_t baseLength = length;
    // Cuts the trailing digits off, so a registered name must not end in a digit itself.
    // "VlmTexture3" gives base "VlmTexture" and offset 3, hence slot 0 + 3; "VlmTexture16" is
    // refused, as the run has 16 slots.
    while (baseLength > 0 && text[baseLength - 1] >= '0' && text[baseLength - 1] <= '9')
        --baseLength;
    const CString base(text, baseLength);

    const SNamedIndexRegistry& registry = GetRegistry(kind);
    const auto* found = registry.names.Find(base);
    if (found == registry.names.End())
    {
        VLM_LOG_ERROR("Could not find NamedIndex '%s'", base.c_str());
        return -1;
    }

    // A suffix too long for 32 bits is out of every run; it saturates instead of wrapping round.
    int64_t offset = 0;
    for (size_t i = baseLength; i < length; ++i)
        offset = std::min<int64_t>(offset * 10 + (text[i] - '0'), INT32_MAX);
    const int32_t first = found->GetValue().first;
    const int32_t count = found->GetValue().count;
    if (offset < 0 || offset >= count)
    {
        VLM_LOG_ERROR("Invalid offset '%d' for NamedIndex '%s'", static_cast<int>(offset), text);
        return -1;
    }
    return first + static_cast<int32_t>(offset);
}

// Constant initialisation sets these to -1 before any dynamic initialiser runs, so it can't
// overwrite a slot already registered.
int32_t g_namedConstantBufferVlmConstantBuffer = -1;
int32_t g_namedConstantBufferVlmShadowmap = -1;
int32_t g_namedConstantBufferVlmCamera = -1;
int32_t g_namedTextureVlmTexture = -1;
int32_t g_namedTextureVlmShadowmap = -1;
int32_t g_namedBufferTextureVlmBufferTexture = -1;
int32_t g_namedRWBufferTextureVlmRWBufferTexture = -1;

namespace
{

// Registered once, in this order, before the entry function runs.
void RegisterCoreNamedIndices()
{
    static const bool registered = []
    {
        // Calls AddNamedRun directly: RegisterNamedIndex would come back here while the static
        // above is still being initialised.
        AddNamedRun(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmConstantBuffer", kVlmConstantBufferSlots,
                    &g_namedConstantBufferVlmConstantBuffer);
        AddNamedRun(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmShadowmap", 1, &g_namedConstantBufferVlmShadowmap);
        AddNamedRun(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmCamera", 1, &g_namedConstantBufferVlmCamera);
        AddNamedRun(GFX_NAMED_INDEX_TEXTURE, "VlmTexture", kVlmTextureSlots, &g_namedTextureVlmTexture);
        AddNamedRun(GFX_NAMED_INDEX_TEXTURE, "VlmShadowmap", 1, &g_namedTextureVlmShadowmap);
        AddNamedRun(GFX_NAMED_INDEX_BUFFER_TEXTURE, "VlmBufferTexture", kVlmBufferTextureSlots,
                    &g_namedBufferTextureVlmBufferTexture);
        AddNamedRun(GFX_NAMED_INDEX_RW_BUFFER_TEXTURE, "VlmRWBufferTexture", kVlmRWBufferTextureSlots,
                    &g_namedRWBufferTextureVlmRWBufferTexture);
        return true;
    }();
    (void)registered;
}

// Registers the core's names even when no other code calls RegisterNamedIndex; after an earlier
// registration it adds nothing.
const bool s_coreNamedIndices = (RegisterCoreNamedIndices(), true);

} // namespace
