/*
 * Builds one-bit opacity masks from the alpha of texture files and tells whether a point on a
 * sprite lands on a visible pixel. While a description is converted, its bool property is replaced
 * by a mask from a path-keyed cache, which decodes the file on a miss. A look stores that
 * reference through the setter; the hit test then maps a widget point through the sprite into
 * texture coordinates and reads one bit.
 */
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_texture_loader.h"
#include "vlm_gfx2/vlm_resource_cache.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

constexpr uint32_t kBlockSide = 4;
constexpr uint16_t kOpaqueBlock = 0xFFFF;

struct SMaskPathHash
{
    uint32_t operator()(const CString& path) const
    {
        uint32_t hash = 0;
        MurmurHash3(path.c_str(), static_cast<int>(path.size()), &hash);
        return hash;
    }
};

using CIntersectionMaskCache =
    CVlmResourceCache<CVlmGuiIntersectionMask, CString, SVlmResourceNoLock, SMaskPathHash>;

CIntersectionMaskCache& GetMaskCache()
{
    // Never destroyed: masks still held at exit must not reach a cache that is gone.
    static CIntersectionMaskCache* cache = new CIntersectionMaskCache;
    return *cache;
}

// The first CString of the token among the resolved description's properties.
const CString* FindResolvedString(const SVlmGuiResolvedDesc& resolved, int32_t tokenId)
{
    for (const SVlmGuiProperty& property : resolved.properties)
    {
        // The first property with the token ends the search, whatever its type; a later one is not
        // tried.
        if (property.tokenId == tokenId)
            return GetGuiPropertyPointer<CString>(property);
    }
    return nullptr;
}

} // namespace

CVlmGuiIntersectionMask::CVlmGuiIntersectionMask(uint32_t width, uint32_t height)
    : m_width(width), m_height(height)
{
    // Rounds up so that a partly filled block at the right or bottom edge gets its own entry: 10
    // by 6 pixels need 3 by 2 blocks.
    m_bits.Resize(
        static_cast<int>(((width + kBlockSide - 1) / kBlockSide) * ((height + kBlockSide - 1) / kBlockSide)));
}

CVlmGuiIntersectionMask* CVlmGuiIntersectionMask::CreateFromFile(const CString& path)
{
    if (path.empty() || !VfsFileExists(path))
        return nullptr;
    SGfxImageData image;
    CVlmArray<char> fileData;
    if (!LoadTextureFile(image, path.c_str(), fileData, 0))
        return nullptr;
    return CreateFromImage(image);
}

CVlmGuiIntersectionMask* CVlmGuiIntersectionMask::CreateFromImage(const SGfxImageData& image)
{
    if (image.format != GFX_FORMAT_B8G8R8A8_UNORM || image.width == 0 || image.height == 0)
        return nullptr;
    // Widened before multiplying: 32768 by 32768 pixels take 4 GiB, which would wrap to 0 in 32
    // bits.
    const uint64_t byteSize = uint64_t(image.width) * image.height * 4;
    const unsigned char* pixels = nullptr;
    // Subresource data wins over the pixel array; if its first entry is too short the image is
    // refused, without falling back to the array.
    if (image.subresources.GetSize() > 0)
    {
        if (image.subresources[0].byteSize >= byteSize)
            pixels = static_cast<const unsigned char*>(image.subresources[0].data);
    }
    else if (uint64_t(image.pixels.GetSize()) >= byteSize)
    {
        pixels = image.pixels.GetData();
    }
    if (!pixels)
        return nullptr;

    CVlmGuiIntersectionMask* mask = new CVlmGuiIntersectionMask(image.width, image.height);
    const uint32_t blocksAcross = (image.width + kBlockSide - 1) / kBlockSide;
    for (uint32_t y = 0; y < image.height; ++y)
    {
        const unsigned char* row = pixels + uint64_t(y) * image.width * 4;
        uint16_t* blocks = mask->m_bits.GetData() + (y / kBlockSide) * blocksAcross;
        const uint32_t rowShift = kBlockSide * (y % kBlockSide);
        for (uint32_t x = 0; x < image.width; ++x)
        {
            // Byte 3 is alpha, and any value above 0 counts as solid. Pixel (5, 6) goes to block
            // (1, 1), bit 1 + 4 * 2 = 9.
            if (row[x * 4 + 3] != 0)
                blocks[x / kBlockSide] |= uint16_t(1u << ((x % kBlockSide) + rowShift));
        }
    }
    return mask;
}

bool CVlmGuiIntersectionMask::HitTest(float u, float v) const
{
    // The negated form also refuses NaN.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    // At u = 1 the product equals the width, one past the last column, so it is clamped back. The
    // subtraction relies on a width above 0, which CreateFromImage ensures.
    const uint32_t x = std::min(static_cast<uint32_t>(u * float(m_width)), m_width - 1);
    const uint32_t y = std::min(static_cast<uint32_t>(v * float(m_height)), m_height - 1);
    const uint32_t blocksAcross = (m_width + kBlockSide - 1) / kBlockSide;
    const uint16_t block = m_bits[static_cast<int>((y / kBlockSide) * blocksAcross + x / kBlockSide)];
    // Full and empty blocks are answered without working out the bit. A block cut off by the image
    // edge never becomes full, so its solid pixels go through the bit test.
    if (block == kOpaqueBlock)
        return true;
    if (block == 0)
        return false;
    return (block >> ((x % kBlockSide) + kBlockSide * (y % kBlockSide))) & 1u;
}

CVlmPtr<CVlmGuiIntersectionMask> GetIntersectionMask(const CString& path)
{
    CIntersectionMaskCache& cache = GetMaskCache();
    CIntersectionMaskCache::CTicket ticket;
    CVlmPtr<CVlmGuiIntersectionMask> mask = cache.Find(path, ticket);
    if (mask)
        return mask;
    mask = CVlmGuiIntersectionMask::CreateFromFile(path);
    // Nothing is inserted on failure, so the next request for this path tries the file again.
    if (!mask)
    {
        VLM_LOG_ERROR("Failed creating intersection mask for '%s'", path.c_str());
        return mask;
    }
    return cache.Insert(path, mask.Get(), ticket);
}

bool ConvertIntersectionMaskProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat)
{
    const bool* enabled = GetGuiPropertyPointer<bool>(property);
    if (!enabled)
    {
        VLM_GUI_ERROR(property, "Missing bool property for intersectionmask");
        return false;
    }
    // Switched off counts as success, with no mask property added.
    if (!*enabled)
        return true;
    static const int32_t maskTexture = LookupToken("intersectionmask_texture");
    static const int32_t texture = LookupToken("texture");
    // The dedicated texture wins, so a look can be drawn with one picture and hit-tested with
    // another.
    const CString* path = FindResolvedString(resolved, maskTexture);
    if (!path)
        path = FindResolvedString(resolved, texture);
    if (!path)
    {
        VLM_GUI_ERROR(property, "Missing texture property for intersectionmask");
        return false;
    }
    // A mask that could not be made is passed on as null.
    return AddConvertedGuiProperty(optimized, property, GetIntersectionMask(*path), mayRepeat);
}

bool SetGuiIntersectionMaskProperty(const SVlmGuiProperty& property, CVlmPtr<CVlmGuiIntersectionMask>& mask)
{
    static const int32_t token = LookupToken("intersectionmask");
    if (property.tokenId != token)
        return false;
    // A value of the wrong type leaves the old mask in place; the result is still true because the
    // property was this one.
    if (const auto* held = GetGuiPropertyPointer<CVlmPtr<CVlmGuiIntersectionMask>>(property))
        mask = *held;
    else
        VLM_LOG_ERROR("property has wrong type");
    return true;
}

bool HitTestGuiIntersectionMask(const CVlmGuiIntersectionMask* mask, const CVlmGuiImageSprite& sprite,
                                const CVlmGuiWidget* widget, float x, float y)
{
    if (!mask || !widget)
        return true;
    const CVector2f& size = widget->GetSize();
    const CVector2f uv = sprite.MapToTexture(CVector2f(x, y), SVlmGuiRect{0.0f, 0.0f, size.x, size.y});
    return mask->HitTest(uv.x, uv.y);
}
