// CVlmGuiDrawer: the one object through which the GUI puts pixels on screen. Every primitive is one
// instanced draw of a shared unit quad with one 36-byte instance record per quad, written into a
// 1 MiB ring of instance data; the drawer also keeps the scissor of the widget tree's clipping, the
// GUI's default effects and constant buffers, the glyph cache and the text formatter.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/text/vlm_text_layout_records.h"

#include <cstdint>

class CGfxRenderContext;
class CVlmFontAtlas;
class CVlmTextFormatter;
struct FontContextFONT;
struct SVlmGuiSpriteConstants;

constexpr uint32_t kGuiInstanceBufferBytes = 1048576;
constexpr uint32_t kGuiQuadInstanceBytes = 36;
// The most instance records one upload can hold.
constexpr uint32_t kGuiInstanceWindow = kGuiInstanceBufferBytes / kGuiQuadInstanceBytes;
constexpr uint32_t kGuiSpriteConstantsBytes = 356;
// A look's own constants, bound two slots after VlmConstantBuffer.
constexpr uint32_t kGuiGfxTypeConstantsBytes = 16;
constexpr uint32_t kGuiGfxTypeConstantsSlotOffset = 2;
constexpr int kGuiVertexElementCount = 4;
// What the GUI applies of an effect: shader state, samplers, blend, depth-stencil and textures; the
// drawer owns the rasterizer state.
constexpr uint32_t kGuiEffectFlags =
    kGfxEffectShaderState | kGfxEffectBlendState | kGfxEffectDepthStencilState | kGfxEffectTextures;

// DrawQuad mirror flags.
constexpr uint32_t kGuiMirrorHorizontal = 1;
constexpr uint32_t kGuiMirrorVertical = 2;

// The instance record of one quad: a GPU vertex format.
struct SVlmGuiQuadInstance
{
    // x, y, width, height in GUI pixels.
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Passed through to the effect; (0, 0, 1, 1) is the whole texture.
    float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Alpha << 24 | red << 16 | green << 8 | blue.
    uint32_t color = 0;
};

static_assert(sizeof(SVlmGuiQuadInstance) == kGuiQuadInstanceBytes, "one GPU instance record");
static_assert(sizeof(SVlmTextQuad) == sizeof(SVlmGuiQuadInstance), "text quads upload as instance records");

// First slots of the GUI shader's constant buffers; -1 before registration.
extern int32_t g_namedConstantBufferVlmGuiConstants;
extern int32_t g_namedConstantBufferVlmGuiWidgetConstants;
extern int32_t g_namedConstantBufferVlmGuiSpriteConstants;
// Mirrors of the tweakables GUI.UseRingbuffer, GUI.Draw and GUI.Debug.
extern bool g_guiUseRingbuffer;
extern bool g_guiDraw;
extern bool g_guiDebug;

// The vertex elements every GUI effect is requested with: the unit quad corner in slot 0, the
// instance record in slot 1.
const SGfxInputLayoutElement* GetGuiVertexElements();

// Each component clamped into [0, 1] (a NaN counts as 0), times 255, truncated.
uint32_t PackGuiColor(const CColor& color);

// The effect set of a gfx type: default, sprite and frame-blend effect.
struct SVlmGuiEffects
{
    CVlmPtr<CGfxEffect> defaultEffect;
    CVlmPtr<CGfxEffect> spriteEffect;
    CVlmPtr<CGfxEffect> frameBlendEffect;
};

// Where AllocateVertexData put the caller's data.
struct SVlmGuiVertexAllocation
{
    uint32_t byteOffset = 0;
    uint32_t byteSize = 0;
    CVlmPtr<CGfxVertexBuffer> buffer;
};

// The overlap of two scissor rectangles, empty (zero size) when they do not meet.
SGfxScissorRect IntersectScissor(const SGfxScissorRect& a, const SGfxScissorRect& b);

class CVlmGuiDrawer
{
public:
    // Makes the glyph cache and the text formatter; the graphics resources come with
    // CreateDefaultEffects. The font context may be null.
    explicit CVlmGuiDrawer(FontContextFONT* fontContext);
    virtual ~CVlmGuiDrawer();
    CVlmGuiDrawer(const CVlmGuiDrawer&) = delete;
    CVlmGuiDrawer& operator=(const CVlmGuiDrawer&) = delete;

    // Needs the gfx system. False, after one line per member, when any member could not be made;
    // the drawer still draws with what it has.
    bool CreateDefaultEffects();
    // Replaces the set's three effects by those of the shader file's effect (with the suffix, when
    // given) made with the defines and the sprite and frame-blend defines; logs each one missing.
    static void CreateEffects(SVlmGuiEffects& effects, const char* shaderFile, const char* effect,
                              const char* suffix, const CVlmArray<CString>& defines);

    // ---- Per frame, on the render thread

    void Begin(float screenWidth, float screenHeight);
    // True when a texture slot changed.
    bool BindTextures();

    virtual void DrawQuad(CGfxEffect* effect, float x, float y, float width, float height,
                          const CVector4f& texRect, const CColor& color, uint32_t mirror);
    virtual void DrawTexturedRect(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                                  const CColor& color, uint32_t mirror);
    virtual void DrawSpriteRect(CGfxEffect* effect, const SVlmGuiRect& rect,
                                const SVlmGuiSpriteConstants& constants, const CColor& color,
                                uint32_t mirror);
    // rect is x, y, dx, dy: from (x, y) to (x + dx, y + dy).
    virtual void DrawLine(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                          const CColor& color);
    virtual void DrawRectOutline(const SVlmGuiRect& rect, const CColor& color);
    // Batches in order, each drawing its stretch of quads with its texture and effect.
    virtual void DrawText(const CVlmArray<SVlmTextBatch>& batches, const CVlmArray<SVlmTextQuad>& quads,
                          const CVector2f& position, const CColor& color);
    // Copies raw vertex data into the instance buffer for the caller's own draw. More than the
    // buffer holds is refused with a log line and an empty allocation.
    void AllocateVertexData(SVlmGuiVertexAllocation& allocation, CGfxRenderContext* context, const void* data,
                            uint32_t byteSize);

    // Render thread: writes up to 16 bytes of a look's own constants (a button's colour shift) and
    // binds their buffer two slots after VlmConstantBuffer, apart from the GUI and widget constants
    // that every quad rewrites. The table is marked changed only when the slot held another buffer.
    virtual void SetGfxTypeConstants(const void* data, uint32_t byteSize);
    // Render thread: uploads the block into the sprite constant buffer and binds it at
    // VlmGuiSpriteConstants, for looks that draw their own primitives.
    void SetSpriteConstants(const SVlmGuiSpriteConstants& constants);
    CGfxConstantBuffer* GetGfxTypeConstants() const { return m_gfxTypeConstants.Get(); }

    // ---- The frame's content

    // A digest of everything drawn through the drawer since Begin: the primitives, their effects,
    // bound textures and constant buffers, constants, scissor and screen size. False when the frame
    // also holds work the drawer did not see (its own draws, texture or buffer uploads by others,
    // then or since the last frame), so that equal digests mean equal pixels.
    bool GetFrameDigest(uint64_t& digest);

    // ---- Clipping

    void SetScissor(const SGfxScissorRect& rect);
    void ClearScissor();
    // Limits the frames drawn from the next Begin to an area of the screen (null: the whole
    // screen), for a target that keeps its image between frames: Begin fills the area with the
    // colour the whole frame is cleared to, and every scissor is cut to it, so the pixels inside come
    // out as a whole frame's would and those outside keep the last frame's.
    void SetFrameClip(const SGfxScissorRect* clip, const float clearColor[4]);
    const SGfxScissorRect& GetScissorRect() const { return m_scissorRect; }
    bool IsScissorActive() const { return m_scissorActive; }

    // ---- Accessors

    CVlmFontAtlas* GetGlyphCache() const { return m_glyphCache; }
    CVlmTextFormatter* GetTextFormatter() const { return m_textFormatter; }
    uint32_t GetTextGeneration() const { return m_textGeneration; }
    // Takes the glyph atlas's and formatter's generation as the text generation: at every Begin, and
    // before text is laid out ahead of a frame.
    void TakeTextGeneration();
    uint32_t GetRingOffset() const { return m_ringOffset; }
    CGfxEffect* GetDefaultEffect() const { return m_defaultEffect.Get(); }
    CGfxEffect* GetTextureEffect() const { return m_textureEffect.Get(); }
    CGfxEffect* GetTextEffect() const { return m_textEffect.Get(); }
    CGfxEffect* GetTextIconEffect() const { return m_textIconEffect.Get(); }
    CGfxEffect* GetTextUnderlineEffect() const { return m_textUnderlineEffect.Get(); }
    CGfxEffect* GetTextGlowEffect() const { return m_textGlowEffect.Get(); }
    CGfxEffect* GetDebugEffect() const { return m_debugEffect.Get(); }

private:
    // Writes the data at the ring offset, which it may first move back to 0; the caller binds
    // there and then advances past it.
    void UploadInstanceData(CGfxRenderContext* context, const void* data, uint32_t byteSize);
    void DrawInstance(CGfxEffect* effect, const SVlmGuiQuadInstance& instance, EGfxTopology topology,
                      CGfxIndexBuffer* indices, uint32_t indexCount);
    void WriteWidgetConstants(CGfxRenderContext* context, const CColor& color, float x, float y);
    void BindInstanceSlot(CGfxRenderContext* context, uint32_t byteOffset);
    // Begin's fill of a clipped frame's area with the clear colour.
    void FillFrameClip();
    void Digest(const void* data, size_t byteSize);
    // Before and after each drawing call: work that reached the back end in between came from
    // elsewhere.
    void CheckForeignWork(CGfxRenderContext* context);
    void NoteOwnWork(CGfxRenderContext* context);
    void DigestDrawState(CGfxRenderContext* context, const CGfxEffect* effect);

    CVlmPtr<CGfxConstantBuffer> m_guiConstants;
    CVlmPtr<CGfxConstantBuffer> m_widgetConstants;
    CVlmPtr<CGfxConstantBuffer> m_spriteConstants;
    CVlmPtr<CGfxConstantBuffer> m_defaultSpriteConstants;
    CVlmPtr<CGfxConstantBuffer> m_gfxTypeConstants;
    CVlmPtr<CGfxRasterizerState> m_rasterizerState;
    CVlmPtr<CGfxRasterizerState> m_scissorRasterizerState;
    CVlmPtr<CGfxIndexBuffer> m_quadIndices;
    CVlmPtr<CGfxIndexBuffer> m_outlineIndices;
    CVlmPtr<CGfxIndexBuffer> m_lineIndices;
    CVlmPtr<CGfxVertexBuffer> m_unitQuad;
    CVlmPtr<CGfxVertexBuffer> m_instanceBuffer;
    CVlmPtr<CGfxEffect> m_defaultEffect;
    CVlmPtr<CGfxEffect> m_textureEffect;
    CVlmPtr<CGfxEffect> m_textEffect;
    CVlmPtr<CGfxEffect> m_textIconEffect;
    CVlmPtr<CGfxEffect> m_textUnderlineEffect;
    CVlmPtr<CGfxEffect> m_textGlowEffect;
    CVlmPtr<CGfxEffect> m_debugEffect;
    SGfxScissorRect m_scissorRect;
    bool m_scissorActive = false;
    SGfxScissorRect m_frameClip;
    float m_frameClearColor[4] = {};
    bool m_frameClipActive = false;
    bool m_useRingBuffer = true;
    uint32_t m_ringOffset = 0;
    uint32_t m_textGeneration = 0;
    uint64_t m_frameDigest = 0;
    bool m_frameDigestKnown = false;
    // The back end's work counters after the drawer's last call.
    uint64_t m_workSeen = 0;
    CVlmFontAtlas* m_glyphCache = nullptr;
    CVlmTextFormatter* m_textFormatter = nullptr;
};
