/*
 * Checks the lookup that turns a binding name into a slot number, with a separate numbering for
 * each kind of binding. Core names are read through their global index variables, while the case
 * table goes through GetNamedIndex, which gives the slot, or -1 together with a logged error. The
 * second test adds a name of its own behind the core names, so its slot depends on what that kind
 * already holds.
 */
#include "vlm_gfx2/gfx_named_index.h"

#include "tests/vlm_core/log_capture.h"

#include <gtest/gtest.h>

namespace
{

// A name can hold a run of slots: VlmConstantBuffer starts at 0 and the next name at 16, so it
// holds 16. VlmShadowmap holds one, as VlmCamera follows at 17. Numbering starts at 0 again for
// another kind.
TEST(GfxNamedIndexTest, CoreNamesHoldTheFirstSlotsInRegistrationOrder)
{
    EXPECT_EQ(g_namedConstantBufferVlmConstantBuffer, 0);
    EXPECT_EQ(g_namedConstantBufferVlmShadowmap, 16);
    EXPECT_EQ(g_namedConstantBufferVlmCamera, 17);
    EXPECT_EQ(g_namedTextureVlmTexture, 0);
    EXPECT_EQ(g_namedTextureVlmShadowmap, 16);
    EXPECT_EQ(g_namedBufferTextureVlmBufferTexture, 0);
    EXPECT_EQ(g_namedRWBufferTextureVlmRWBufferTexture, 0);
}

TEST(GfxNamedIndexTest, LookupsSplitTrailingDigitsAsOffset)
{
    // Digits inside a name belong to the name; only the trailing run is the offset.
    static int32_t inner = -1;
    // The static initializer registers the name once per process, even if the test is repeated.
    static const bool registered = []
    {
        RegisterNamedIndex(GFX_NAMED_INDEX_RW_BUFFER_TEXTURE, "Test2Slots", 2, &inner);
        return true;
    }();
    ASSERT_TRUE(registered);

    struct Case
    {
        EGfxNamedIndexKind kind;
        const char* text;
        int32_t slot;
        // Null means that the lookup must log nothing.
        const char* message;
    };
    const Case cases[] = {
        {GFX_NAMED_INDEX_TEXTURE, "VlmTexture", 0, nullptr},
        {GFX_NAMED_INDEX_TEXTURE, "VlmTexture15", 15, nullptr},
        {GFX_NAMED_INDEX_TEXTURE, "VlmTexture015", 15, nullptr},
        {GFX_NAMED_INDEX_TEXTURE, "VlmTexture16", -1, "Invalid offset '16' for NamedIndex 'VlmTexture16'"},
        {GFX_NAMED_INDEX_TEXTURE, "VlmShadowmap", 16, nullptr},
        {GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmShadowmap", 16, nullptr},
        {GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmCamera", 17, nullptr},
        {GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmCamera0", 17, nullptr},
        {GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmCamera1", -1, "Invalid offset '1' for NamedIndex 'VlmCamera1'"},
        {GFX_NAMED_INDEX_BUFFER_TEXTURE, "VlmBufferTexture7", 7, nullptr},
        {GFX_NAMED_INDEX_RW_BUFFER_TEXTURE, "Test2Slots1", inner + 1, nullptr},
        // A name of one kind is not found among another kind's names.
        {GFX_NAMED_INDEX_BUFFER_TEXTURE, "VlmTexture", -1, "Could not find NamedIndex 'VlmTexture'"},
        {GFX_NAMED_INDEX_TEXTURE, "VlmTextures", -1, "Could not find NamedIndex 'VlmTextures'"},
        {GFX_NAMED_INDEX_TEXTURE, "vlmtexture", -1, "Could not find NamedIndex 'vlmtexture'"},
        // Only digits: the base is empty.
        {GFX_NAMED_INDEX_TEXTURE, "123", -1, "Could not find NamedIndex ''"},
        {GFX_NAMED_INDEX_TEXTURE, "", -1, "Could not find NamedIndex ''"},
        // A suffix past 32 bits saturates rather than wrapping into the run.
        {GFX_NAMED_INDEX_TEXTURE, "VlmTexture4294967296", -1, "Invalid offset '2147483647'"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps one case's error from satisfying or failing the next.
        CLogCapture log;
        EXPECT_EQ(GetNamedIndex(c.kind, c.text), c.slot) << c.text;
        if (c.message)
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.text;
        else
            EXPECT_TRUE(log.GetMessages().empty()) << c.text;
    }
    // The new run follows the core name's eight slots, so it takes 8 and 9 and Test2Slots1
    // resolves to 9.
    EXPECT_EQ(inner, 8);
}

} // namespace
