// CVlmGuiIntersectionMask: the one-bit opacity of a texture that a look's hit test follows, its
// path-keyed cache shared by every look using the same texture, and the `intersectionmask`
// property converter.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"

class CVlmGuiContext;
class CVlmGuiImageSprite;
class CVlmGuiWidget;
struct SGfxImageData;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiProperty;
struct SVlmGuiResolvedDesc;

class CVlmGuiIntersectionMask : public CVlmResource
{
public:
    // Null for an empty or missing path, a file the texture loader cannot decode, and anything but
    // a non-empty 32-bit blue-green-red-alpha image.
    static CVlmGuiIntersectionMask* CreateFromFile(const CString& path);
    // Null unless the image is 32-bit blue-green-red-alpha and has pixels.
    static CVlmGuiIntersectionMask* CreateFromImage(const SGfxImageData& image);

    // (u, v) in normalised texture coordinates, top-left 0; false outside [0, 1].
    bool HitTest(float u, float v) const;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    // 4x4-pixel blocks, row-major; bit (x % 4) + 4 * (y % 4) is pixel (x, y) of its block.
    const CVlmArray<uint16_t>& GetBits() const { return m_bits; }

private:
    CVlmGuiIntersectionMask(uint32_t width, uint32_t height);

    uint32_t m_width;
    uint32_t m_height;
    CVlmArray<uint16_t> m_bits;
};

// The living mask of the path, else a new one that the cache keeps until its last release; null
// after logging "Failed creating intersection mask for '%s'". Main thread only.
CVlmPtr<CVlmGuiIntersectionMask> GetIntersectionMask(const CString& path);

// Turns the bool `intersectionmask` of a look's description into a mask reference of the same name,
// made from `intersectionmask_texture`, else `texture`.
bool ConvertIntersectionMaskProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat);

// What looks with a mask share: the `intersectionmask` property takes the reference (true when the
// property is that one), and the hit test maps a widget-space point into the sprite's texture and
// asks the mask, hitting everywhere without one.
bool SetGuiIntersectionMaskProperty(const SVlmGuiProperty& property, CVlmPtr<CVlmGuiIntersectionMask>& mask);
bool HitTestGuiIntersectionMask(const CVlmGuiIntersectionMask* mask, const CVlmGuiImageSprite& sprite,
                                const CVlmGuiWidget* widget, float x, float y);
