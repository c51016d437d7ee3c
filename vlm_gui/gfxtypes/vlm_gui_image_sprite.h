// CVlmGuiImageSprite: the textured picture widget looks draw, and the constant block of one sprite
// draw that the GUI shader reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/gfx_skin.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CGfxEffect;
class CVlmGuiContext;
class CVlmGuiDrawer;
class CVlmGuiFactory;
class CReader;
class CWriter;
struct SVlmGuiEffects;
struct SVlmGuiWidgetDesc;
namespace GuiFile
{
struct SNode;
}
struct SVlmGuiOptimizedDesc;
struct SVlmGuiResolvedDesc;

// The main sprite and at most three texture layers; the shader's VLM_GUI_MAX_NUM_SPRITES.
constexpr int kVlmGuiMaxNumSprites = 4;

// The block is bound at the named constant-buffer index VlmGuiSpriteConstants. Entry i describes
// sprite i: 0 the main sprite, 1 to 3 the layers in order. The layout is what the shader declares
// (std140 and HLSL packing alike), so the offsets below are fixed.
struct SVlmGuiSpriteConstants
{
    // Texture width, height, frame width / texture width, frame height / texture height.
    float textureSize[kVlmGuiMaxNumSprites][4];
    // Border left, top, right, bottom in pixels.
    float borders[kVlmGuiMaxNumSprites][4];
    // Uv translation x, y, uv rotation, alpha.
    float uvTransform[kVlmGuiMaxNumSprites][4];
    // Draw size x, y, then two zeros.
    float drawSize[4];
    // One float per sprite, read by the shader as a single float4.
    float frameTransitionAmount[kVlmGuiMaxNumSprites];
    // Frame index, transition frame index (both from 0), sprite type, blend mode.
    int32_t frame[kVlmGuiMaxNumSprites][4];
    // Frame width, frame height, columns, rows.
    int32_t frameGrid[kVlmGuiMaxNumSprites][4];
    // Layers + 1.
    int32_t numSprites;

    // All zero but the alpha of every entry, which is 1.
    void Reset()
    {
        *this = SVlmGuiSpriteConstants{};
        for (float(&entry)[4] : uvTransform)
            entry[3] = 1.0f;
    }
};

static_assert(sizeof(SVlmGuiSpriteConstants) == 356);
static_assert(offsetof(SVlmGuiSpriteConstants, textureSize) == 0);
static_assert(offsetof(SVlmGuiSpriteConstants, borders) == 64);
static_assert(offsetof(SVlmGuiSpriteConstants, uvTransform) == 128);
static_assert(offsetof(SVlmGuiSpriteConstants, drawSize) == 192);
static_assert(offsetof(SVlmGuiSpriteConstants, frameTransitionAmount) == 208);
static_assert(offsetof(SVlmGuiSpriteConstants, frame) == 224);
static_assert(offsetof(SVlmGuiSpriteConstants, frameGrid) == 288);
static_assert(offsetof(SVlmGuiSpriteConstants, numSprites) == 352);

// One texture reference of the GUI: a skin-following texture, shared by the descriptions and looks
// that show it.
struct SVlmGuiTexture : CVlmRefCounted
{
    // Loads the path through the texture cache and follows the active skin's file for it.
    explicit SVlmGuiTexture(const CString& path) : skinned(path) {}
    // A texture made in code, which follows no skin.
    explicit SVlmGuiTexture(CGfxTexture* texture) { skinned.texture = texture; }

    // The texture for the active skin, reloaded when the skin changed; null when none is loaded.
    CGfxTexture* Resolve() { return skinned.GetTexture().Get(); }

    SGfxSkinnedTexture skinned;
};

namespace VlmGui
{
// The frame a sprite blends towards, and how far (0 shows the sprite's own frame).
struct SFrameTransition
{
    int32_t frame = 1;
    float amount = 0.0f;

    friend bool operator==(const SFrameTransition&, const SFrameTransition&) = default;
};
} // namespace VlmGui

// Textures bound to numbered slots after VlmTexture; T is the path as read, or the loaded texture.
template <typename T>
struct SVlmGuiSpriteTextures
{
    struct SEntry
    {
        T texture{};
        int32_t index = 0;

        friend bool operator==(const SEntry&, const SEntry&) = default;
    };

    friend bool operator==(const SVlmGuiSpriteTextures&, const SVlmGuiSpriteTextures&) = default;

    CVlmArray<SEntry> entries;
};

// Constant buffers bound to numbered slots after VlmConstantBuffer; set by code only.
struct SVlmGuiSpriteConstantBuffers
{
    struct SEntry
    {
        CVlmPtr<CGfxConstantBuffer> buffer;
        int32_t slot = 0;

        friend bool operator==(const SEntry&, const SEntry&) = default;
    };

    friend bool operator==(const SVlmGuiSpriteConstantBuffers&,
                           const SVlmGuiSpriteConstantBuffers&) = default;

    CVlmArray<SEntry> entries;
};

// The `textures` value as the .gui reader reads it: a braced block of entries, each with a file
// and an index; the keys of the entries are not checked.
struct SVlmGuiSpriteTexturesFile : CPersistent
{
    // One entry block: `file` with a quoted path, `index` with an unsigned number.
    struct STextureReader : CPersistent
    {
        void ReadStatement(CReader& reader, int keyId) override;

        CString file;
        uint32_t index = 0;
    };

    void ReadStatement(CReader& reader, int keyId) override;

    friend bool operator==(const SVlmGuiSpriteTexturesFile& a, const SVlmGuiSpriteTexturesFile& b)
    {
        return a.textures == b.textures;
    }

    SVlmGuiSpriteTextures<CString> textures;
};

// Rectangles in drawing pixels or uv space: origin, then extent.
struct SVlmGuiUvRect
{
    float u = 0.0f;
    float v = 0.0f;
    float width = 1.0f;
    float height = 1.0f;

    friend bool operator==(const SVlmGuiUvRect&, const SVlmGuiUvRect&) = default;
};

class CVlmGuiImageSprite
{
public:
    enum ESpriteType : int32_t
    {
        SPRITE_TYPE_STRETCHED = 0,
        SPRITE_TYPE_CORNERED_TILED = 1,
        SPRITE_TYPE_CORNERED_STRETCHED = 2,
    };

    enum EBlendMode : int32_t
    {
        BLEND_MODE_ADD = 0,
        BLEND_MODE_OVERLAY = 1,
        BLEND_MODE_MULTIPLY = 2,
        BLEND_MODE_COLOR_DODGE = 3,
        BLEND_MODE_LIGHTEN = 4,
        BLEND_MODE_DARKEN = 5,
        BLEND_MODE_ALPHA_MULTIPLY = 6,
        BLEND_MODE_MASK = 7,
    };

    // The main sprite, or one texture layer.
    struct SSpriteTexture
    {
        bool SetProperty(const SVlmGuiProperty& property);
        // Both frame-size components above 0.
        bool HasFrameGrid() const { return frameSize.x > 0 && frameSize.y > 0; }

        CVlmPtr<SVlmGuiTexture> texture;
        // Left, right, top, bottom, in texture pixels.
        int32_t borders[4] = {0, 0, 0, 0};
        float alpha = 1.0f;
        CVector2i frameSize;
        CVector2f translateUv;
        float rotateUv = 0.0f;
        // From 1.
        int32_t frame = 1;
        VlmGui::SFrameTransition frameTransition;
        ESpriteType spriteType = SPRITE_TYPE_STRETCHED;
        EBlendMode blendMode = BLEND_MODE_ADD;
        CString name;
    };

    struct STextureSlot
    {
        CVlmPtr<SVlmGuiTexture> texture;
        int32_t index = 0;
    };

    // True when the property belongs to the sprite and its value had the right type.
    bool SetProperty(const SVlmGuiProperty& property);

    // Widget size is the owning widget's own size in GUI units; the rectangle is in drawing pixels.
    void Draw(CVlmGuiDrawer& drawer, const SVlmGuiEffects& effects, const CVector2f& widgetSize,
              const SVlmGuiRect& rect) const;
    // The quad of a sprite without layers, after its textures are bound.
    void DrawSprite(CVlmGuiDrawer& drawer, const SVlmGuiEffects& effects, const CVector2f& drawSize,
                    const SVlmGuiRect& rect) const;
    void FillSpriteConstants(SVlmGuiSpriteConstants& constants, const CVector2f& drawSize) const;
    static void FillLayerConstants(SVlmGuiSpriteConstants& constants, const SSpriteTexture& sprite,
                                   int entry);
    CGfxEffect* ChooseEffect(const SVlmGuiEffects& effects) const;

    // Normalised coordinates across the whole texture of a point of the rectangle (same space).
    CVector2f MapToTexture(const CVector2f& point, const SVlmGuiRect& rect) const;

    // The frame size, else the texture size; false without a main texture or a positive size.
    bool GetFrameSize(CVector2f& size) const;
    // Rows times columns of the main sprite; 0 without a frame grid.
    int GetFrameCount() const;
    static CVector2f GetTextureSize(const SSpriteTexture& sprite);
    // Frames count from 1, left to right, then top to bottom; frame 0 and below give the first
    // cell, frames past the grid stay in its last row.
    static SVlmGuiUvRect GetFrameRect(const SSpriteTexture& sprite, int frame);

    // The main texture (even when null), then each layer's that has one.
    void GetTextures(CVlmArray<CGfxTexture*>& textures) const;
    // Shows the frame, from 1, on the main sprite and on every texture layer.
    void ShowFrame(int32_t frame)
    {
        m_main.frame = frame;
        for (SSpriteTexture& layer : m_layers)
            layer.frame = frame;
    }
    void SetTexture(const CVlmPtr<SVlmGuiTexture>& texture) { m_main.texture = texture; }
    void SetTexture(CGfxTexture* texture) { m_main.texture = new SVlmGuiTexture(texture); }
    void GetDebugText(CString& text) const;

    const SSpriteTexture& GetMainSprite() const { return m_main; }
    CVlmArray<SSpriteTexture>& GetLayers() { return m_layers; }
    const CVlmArray<SSpriteTexture>& GetLayers() const { return m_layers; }
    const CVlmArray<STextureSlot>& GetTextureSlots() const { return m_textures; }
    const CColor& GetColor() const { return m_color; }
    const CColor& GetTintColor() const { return m_tintColor; }
    EMirror GetMirror() const { return m_mirror; }
    // Colour times tint, component by component.
    CColor GetDrawColor() const;
    bool IsFrameBlendEnabled() const { return m_enableFrameBlend; }
    bool IsTiledWhenScaled() const { return m_tileWhenScaled; }

private:
    bool AddLayer(const SVlmGuiProperty& property);
    // Binds the sprite's textures and constant buffers on the thread's render context.
    void BindResources() const;
    // The quad of a sprite with a constant block.
    void DrawWithConstants(CVlmGuiDrawer& drawer, CGfxEffect* effect, const CVector2f& drawSize,
                           const SVlmGuiRect& rect) const;

    CVlmArray<STextureSlot> m_textures;
    SVlmGuiSpriteConstantBuffers m_constantBuffers;
    SSpriteTexture m_main;
    CVlmArray<SSpriteTexture> m_layers;
    CColor m_color{1.0f, 1.0f, 1.0f, 1.0f};
    CColor m_tintColor{1.0f, 1.0f, 1.0f, 1.0f};
    EMirror m_mirror = EMirror(0);
    bool m_enableFrameBlend = false;
    bool m_tileWhenScaled = false;
};

// Property converters of the sprite's own value kinds, with the registry's converter signature.
bool ConvertSpriteTypeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                               const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                               bool mayRepeat);
bool ConvertBlendModeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                              const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                              bool mayRepeat);
bool ConvertSpriteTexturesProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat);
// The registry's reader and writer of a `textures` value.
bool ReadGuiSpriteTexturesProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                                   GuiFile::SNode* group, bool mayRepeat, SVlmGuiDebugData* debugData);
bool WriteGuiSpriteTexturesProperty(CVlmGuiFactory& factory, CWriter& writer,
                                    const SVlmGuiProperty& property);
// The keyword's value, or false for an unknown word (trimmed and lower-cased before comparing).
bool ReadSpriteType(const CString& text, CVlmGuiImageSprite::ESpriteType& type);
bool ReadBlendMode(const CString& text, CVlmGuiImageSprite::EBlendMode& mode);
// Writes a `textures` value after the registry's writer wrote its name and " = ".
void WriteSpriteTexturesValue(CWriter& writer, const SVlmGuiSpriteTexturesFile& value);
