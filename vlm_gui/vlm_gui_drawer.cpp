/*
 * Draws the GUI's rectangles, lines and text as instances of one unit quad, whose per-instance
 * data goes through a single vertex buffer shared by all draws. CreateDefaultEffects makes the
 * resources and Begin opens each frame; after that the quad, line and outline calls end in
 * DrawInstance, while DrawText uploads and draws its quads in windows. Alongside, the drawer
 * hashes what it draws and watches the back end's work counters, so that GetFrameDigest can tell
 * whether two frames are the same. Scissor calls are combined with an optional clip of the whole
 * frame.
 */
#include "vlm_gui/vlm_gui_drawer.h"

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The value -1 means that the name has no slot yet. The registration below hands out the addresses
// of these variables so that they can be filled in.
int32_t g_namedConstantBufferVlmGuiConstants = -1;
int32_t g_namedConstantBufferVlmGuiWidgetConstants = -1;
int32_t g_namedConstantBufferVlmGuiSpriteConstants = -1;
// Copied into m_useRingBuffer by Begin, so a change made during a frame takes effect with the next
// one.
bool g_guiUseRingbuffer = true;

namespace
{

const char kGuiShaderFile[] = "gfx/FX/vlmgui.shader";

static_assert(sizeof(SVlmGuiSpriteConstants) == kGuiSpriteConstantsBytes, "the shader's sprite block");

// Two floats per corner. The two block sizes below follow from what is written to them: 8 bytes
// for the screen's width and height, 24 for four colour floats plus x and y.
constexpr uint32_t kUnitQuadStride = 8;
constexpr uint32_t kGuiConstantsBytes = 8;
constexpr uint32_t kGuiWidgetConstantsBytes = 24;

// The indices refer to the corners in kUnitQuad: 0 is (0,0), 1 is (1,0), 2 is (0,1) and 3 is
// (1,1). The quad's two triangles share the diagonal from 1 to 2, the outline walks the four edges
// as separate lines, and the single line joins corner 0 to corner 3.
const uint16_t kQuadIndices[] = {0, 1, 2, 3, 2, 1};
const uint16_t kOutlineIndices[] = {0, 1, 1, 3, 3, 2, 2, 0};
const uint16_t kLineIndices[] = {0, 3};
const float kUnitQuad[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// Slot 0 carries the shared corner and slot 1 the data of one instance: the rectangle at byte 0,
// the texture rectangle at 16 and the packed colour at 32. These offsets must stay in step with
// SVlmGuiQuadInstance and with the quads that DrawText copies into the same buffer.
const SGfxInputLayoutElement kGuiVertexElements[kGuiVertexElementCount] = {
    {0, 0, GFX_FORMAT_R32G32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
    {1, 0, GFX_FORMAT_R32G32B32A32_FLOAT, GFX_SEMANTIC_TEXCOORD, 0, 1, 0},
    {1, 16, GFX_FORMAT_R32G32B32A32_FLOAT, GFX_SEMANTIC_TEXCOORD, 1, 1, 0},
    {1, 32, GFX_FORMAT_B8G8R8A8_UNORM, GFX_SEMANTIC_COLOR, 0, 1, 0},
};

// Registered before the entry function runs, after the graphics core's names.
const bool g_guiNamedIndicesRegistered = []
{
    RegisterNamedIndex(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmGuiConstants", 1,
                       &g_namedConstantBufferVlmGuiConstants);
    RegisterNamedIndex(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmGuiWidgetConstants", 1,
                       &g_namedConstantBufferVlmGuiWidgetConstants);
    RegisterNamedIndex(GFX_NAMED_INDEX_CONSTANT_BUFFER, "VlmGuiSpriteConstants", 1,
                       &g_namedConstantBufferVlmGuiSpriteConstants);
    RegisterTweakableBool("GUI.UseRingbuffer", &g_guiUseRingbuffer);
    return true;
}();

// Rounds down: 0.5 gives 127.5 and so 127, and only values of 1.0 and above are certain to reach
// 255.
uint32_t PackGuiChannel(float value)
{
    // Clamped first: 1.01 must stay 255 rather than wrap, and a NaN has no integer value.
    if (!(value > 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(value, 1.0f) * 255.0f);
}

// Logs and carries on instead of stopping, so one start reports every missing resource. It only
// ever clears the flag, which the caller must set to true first.
template <typename T>
void ReportMissing(const CVlmPtr<T>& member, const char* what, bool& complete)
{
    if (member)
        return;
    VLM_LOG_ERROR("Failed creating %s for gui", what);
    complete = false;
}

CVlmPtr<CGfxEffect> GetGuiEffect(const char* shaderFile, const char* effect,
                                 const CVlmArray<CString>& defines)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return {};
    return gfx->GetEffect(shaderFile, effect, kGuiVertexElements, kGuiVertexElementCount, defines);
}

// Start value and multiplier of the 64-bit FNV-1a hash that Digest computes.
constexpr uint64_t kDigestBasis = 14695981039346656037ull;
constexpr uint64_t kDigestPrime = 1099511628211ull;

// What the back end counts of work that changes pixels or resource contents; the sum only needs to
// move when any of them does.
uint64_t CountBackEndWork(CGfxRenderContext* context)
{
    const SGfxRenderStatistics& statistics = context->GetStatistics();
    return uint64_t(statistics.drawCalls) + statistics.bufferMaps + statistics.textureUpdates +
           statistics.constantBufferUpdates;
}

} // namespace

const SGfxInputLayoutElement* GetGuiVertexElements()
{
    return kGuiVertexElements;
}

// Alpha goes in the top byte and blue in the lowest, which in little-endian memory is the B, G, R,
// A order that the colour element of the vertex layout names. Opaque red becomes 0xFFFF0000.
uint32_t PackGuiColor(const CColor& color)
{
    return PackGuiChannel(color.a) << 24 | PackGuiChannel(color.r) << 16 | PackGuiChannel(color.g) << 8 |
           PackGuiChannel(color.b);
}

// The formatter is built from m_glyphCache, and members are initialised in declaration order, so
// the atlas must stay declared ahead of the formatter.
CVlmGuiDrawer::CVlmGuiDrawer(FontContextFONT* fontContext)
    : m_glyphCache(new CVlmFontAtlas(fontContext)),
      m_textFormatter(new CVlmTextFormatter(m_glyphCache, fontContext))
{
}

CVlmGuiDrawer::~CVlmGuiDrawer()
{
    // Goes first, because it was given the atlas that is deleted next.
    delete m_textFormatter;
    // The atlas clears itself and leaves the font context's language listeners.
    delete m_glyphCache;
    // The resource members then go in reverse order of declaration.
}

// Creates everything before checking anything, so a false result can leave the drawer partly
// equipped. Needs a graphics system; without one it returns before making a single resource.
bool CVlmGuiDrawer::CreateDefaultEffects()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
    {
        VLM_LOG_ERROR("Cannot create the gui drawer's resources without a graphics system");
        return false;
    }
    m_guiConstants = gfx->CreateConstantBuffer({kGuiConstantsBytes, 0, 1}, nullptr, 0);
    m_widgetConstants = gfx->CreateConstantBuffer({kGuiWidgetConstantsBytes, 0, 1}, nullptr, 0);
    // What every textured quad draws with.
    SVlmGuiSpriteConstants defaultSprite;
    defaultSprite.Reset();
    m_defaultSpriteConstants =
        gfx->CreateConstantBuffer({kGuiSpriteConstantsBytes, 0, 1}, &defaultSprite, kGuiSpriteConstantsBytes);
    m_spriteConstants = gfx->CreateConstantBuffer({kGuiSpriteConstantsBytes, 0, 1}, nullptr, 0);
    m_gfxTypeConstants = gfx->CreateConstantBuffer({kGuiGfxTypeConstantsBytes, 0, 1}, nullptr, 0);

    SGfxRasterizerStateProperties rasterizer;
    rasterizer.fillMode = GFX_FILL_SOLID;
    // Mirrored quads have a negative width or height, which reverses their winding, so culling
    // either side would make them vanish.
    rasterizer.cullMode = GFX_CULL_NONE;
    rasterizer.frontCounterClockwise = false;
    rasterizer.depthClip = true;
    rasterizer.multisample = true;
    rasterizer.scissor = false;
    m_rasterizerState = gfx->GetRasterizerState(rasterizer);
    // The second state differs from the first in the scissor switch alone; SetScissor and
    // ClearScissor choose between the two.
    rasterizer.scissor = true;
    m_scissorRasterizerState = gfx->GetRasterizerState(rasterizer);

    const auto makeIndices = [gfx](const uint16_t* indices, uint32_t count) {
        // Each index takes 2 bytes, so the quad's 6 indices make a 12-byte buffer.
        return gfx->CreateIndexBuffer({2 * count, GFX_FORMAT_R16_UINT, 0, 0}, indices, 2 * count);
    };
    m_quadIndices = makeIndices(kQuadIndices, 6);
    m_outlineIndices = makeIndices(kOutlineIndices, 8);
    m_lineIndices = makeIndices(kLineIndices, 2);
    m_unitQuad =
        gfx->CreateVertexBuffer({sizeof(kUnitQuad), kUnitQuadStride, 0, 0}, kUnitQuad, sizeof(kUnitQuad));

    const CVlmArray<CString> noDefines;
    m_defaultEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUI", noDefines);
    m_textureEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUITexture", noDefines);
    m_textEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUIText", noDefines);
    m_textIconEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUITextIcon", noDefines);
    m_textUnderlineEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUITextUnderline", noDefines);
    m_textGlowEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUITextGlow", noDefines);
    m_debugEffect = GetGuiEffect(kGuiShaderFile, "VlmDefaultGUIDebug", noDefines);
    // DrawText draws with the effect that each batch carries and reads none of these members, so
    // the formatter has to be given them, and only after they have been requested above.
    m_textFormatter->SetTextIconEffect(m_textIconEffect.Get());
    m_textFormatter->SetTextEffect(m_textEffect.Get());
    m_textFormatter->SetTextUnderlineEffect(m_textUnderlineEffect.Get());
    m_textFormatter->SetTextGlowEffect(m_textGlowEffect.Get());

    m_instanceBuffer = gfx->CreateVertexBuffer({kGuiInstanceBufferBytes, 1, 0, 3}, nullptr, 0);

    bool complete = true;
    ReportMissing(m_guiConstants, "the constant buffer VlmGuiConstants", complete);
    ReportMissing(m_widgetConstants, "the constant buffer VlmGuiWidgetConstants", complete);
    ReportMissing(m_defaultSpriteConstants, "the default constant buffer VlmGuiSpriteConstants", complete);
    ReportMissing(m_spriteConstants, "the constant buffer VlmGuiSpriteConstants", complete);
    ReportMissing(m_rasterizerState, "the rasterizer state", complete);
    ReportMissing(m_scissorRasterizerState, "the scissor rasterizer state", complete);
    ReportMissing(m_quadIndices, "the quad index buffer", complete);
    ReportMissing(m_outlineIndices, "the outline index buffer", complete);
    ReportMissing(m_lineIndices, "the line index buffer", complete);
    ReportMissing(m_unitQuad, "the unit quad vertex buffer", complete);
    ReportMissing(m_defaultEffect, "effect 'VlmDefaultGUI'", complete);
    ReportMissing(m_textureEffect, "effect 'VlmDefaultGUITexture'", complete);
    ReportMissing(m_textEffect, "effect 'VlmDefaultGUIText'", complete);
    ReportMissing(m_textIconEffect, "effect 'VlmDefaultGUITextIcon'", complete);
    ReportMissing(m_textUnderlineEffect, "effect 'VlmDefaultGUITextUnderline'", complete);
    ReportMissing(m_textGlowEffect, "effect 'VlmDefaultGUITextGlow'", complete);
    ReportMissing(m_debugEffect, "effect 'VlmDefaultGUIDebug'", complete);
    ReportMissing(m_instanceBuffer, "the instance vertex buffer", complete);
    return complete;
}

// Requests three variants of one effect by adding to the same list of defines: the default variant
// gets the caller's defines and the sprite limit, the sprite variant one more, and the frame-blend
// variant both extras. The order of the additions therefore matters. A variant that fails is
// logged and left null, and the others are still requested. The suffix may be null or empty.
void CVlmGuiDrawer::CreateEffects(SVlmGuiEffects& effects, const char* shaderFile, const char* effect,
                                  const char* suffix, const CVlmArray<CString>& defines)
{
    CString name(effect);
    if (suffix && *suffix)
        name += suffix;
    CVlmArray<CString> list = defines;
    char spriteCount[48];
    std::snprintf(spriteCount, sizeof(spriteCount), "VLM_GUI_MAX_NUM_SPRITES %d", kVlmGuiMaxNumSprites);
    list.Add(spriteCount);
    effects.defaultEffect = GetGuiEffect(shaderFile, name.c_str(), list);
    list.Add("VLM_GUI_SPRITE_EFFECT");
    effects.spriteEffect = GetGuiEffect(shaderFile, name.c_str(), list);
    list.Add("VLM_GUI_FRAME_BLEND_EFFECT");
    effects.frameBlendEffect = GetGuiEffect(shaderFile, name.c_str(), list);
    if (!effects.defaultEffect)
        VLM_LOG_ERROR("Failed creating default effect '%s:%s' for gui", shaderFile, name.c_str());
    if (!effects.spriteEffect)
        VLM_LOG_ERROR("Failed creating sprite effect '%s:%s' for gui", shaderFile, name.c_str());
    if (!effects.frameBlendEffect)
        VLM_LOG_ERROR("Failed creating frame blend effect '%s:%s' for gui", shaderFile, name.c_str());
}

// Starts a frame. The back end's work count has to be compared before anything is uploaded here,
// or the drawer's own uploads would pass for foreign work. Without a render context the digest
// counts as unknown.
void CVlmGuiDrawer::Begin(float screenWidth, float screenHeight)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    m_frameDigest = kDigestBasis;
    // The first frame, and any after uploads by others since the last one, count as new.
    m_frameDigestKnown = context && m_workSeen == CountBackEndWork(context);
    const float screenSize[2] = {screenWidth, screenHeight};
    // Makes a change of screen size alone give a different digest.
    Digest(screenSize, sizeof(screenSize));
    if (context && m_guiConstants)
    {
        const float screen[2] = {screenWidth, screenHeight};
        context->GetBackEnd()->UpdateConstantBuffer(m_guiConstants.Get(), screen, sizeof(screen));
    }
    BindTextures();
    ClearScissor();
    m_useRingBuffer = g_guiUseRingbuffer;
    // The frame's first upload thus lands at offset 0, which UploadInstanceData maps with discard.
    m_ringOffset = 0;
    TakeTextGeneration();
    if (context)
        NoteOwnWork(context);
    // Has to come last, since this is a real draw: it needs the screen constants, the ring state
    // and the scissor set above.
    if (m_frameClipActive)
        FillFrameClip();
}

void CVlmGuiDrawer::TakeTextGeneration()
{
    m_textGeneration = GetTextGenerationStamp(*m_glyphCache, *m_textFormatter);
}

// Folds in the raw bytes in order, so the same values supplied in another order give another
// digest. The running value is kept in a local because byte pointers may alias the member, which
// would force a load and a store for each byte.
void CVlmGuiDrawer::Digest(const void* data, size_t byteSize)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t digest = m_frameDigest;
    for (size_t i = 0; i < byteSize; ++i)
        digest = (digest ^ bytes[i]) * kDigestPrime;
    m_frameDigest = digest;
}

// Goes before the drawer's own work, with NoteOwnWork after it. If the count moved in between,
// something else drew or changed a resource that the digest knows nothing of, so the digest stays
// unknown until the next Begin.
void CVlmGuiDrawer::CheckForeignWork(CGfxRenderContext* context)
{
    if (m_workSeen != CountBackEndWork(context))
        m_frameDigestKnown = false;
}

// Must follow whatever the drawer sends to the back end; otherwise the next CheckForeignWork takes
// that work for someone else's.
void CVlmGuiDrawer::NoteOwnWork(CGfxRenderContext* context)
{
    m_workSeen = CountBackEndWork(context);
}

// Hashes the addresses of what is bound, not the contents; changes of content are left to the work
// count or to a separate Digest by the caller. Call it once the effect and textures of the draw
// are set.
void CVlmGuiDrawer::DigestDrawState(CGfxRenderContext* context, const CGfxEffect* effect)
{
    Digest(&effect, sizeof(effect));
    Digest(context->m_textures, sizeof(context->m_textures));
    Digest(context->m_constantBuffers, sizeof(context->m_constantBuffers));
    Digest(&m_scissorActive, sizeof(m_scissorActive));
    // The old rectangle stays in the member after ClearScissor, so it is hashed only while it
    // applies.
    if (m_scissorActive)
        Digest(&m_scissorRect, sizeof(m_scissorRect));
}

// The digest is meaningful only when this returns true. The check catches foreign work since the
// last draw, and noting the count afterwards keeps the same work from also marking the next frame
// as unknown at its Begin.
bool CVlmGuiDrawer::GetFrameDigest(uint64_t& digest)
{
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
    {
        CheckForeignWork(context);
        NoteOwnWork(context);
    }
    digest = m_frameDigest;
    return m_frameDigestKnown;
}

// Binds the two frame-wide constant buffers and empties four texture slots. A table is marked
// dirty only when a slot changed. The result speaks of the textures alone: false can also mean
// that only constant buffers changed, or that there is no context.
bool CVlmGuiDrawer::BindTextures()
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return false;
    CGfxConstantBuffer* const buffers[2] = {m_guiConstants.Get(), m_widgetConstants.Get()};
    if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers, g_namedConstantBufferVlmGuiConstants,
                                           0, &buffers[0], 1))
        context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers,
                                           g_namedConstantBufferVlmGuiWidgetConstants, 0, &buffers[1], 1))
        context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    CGfxTexture* const empty[4] = {};
    if (!CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, empty, 4))
        return false;
    context->m_dirtyTables |= kGfxDirtyTextures;
    return true;
}

// Writes at m_ringOffset but does not move it past the data; each caller does that after reading
// the offset, which this call may have set back to 0. The data must be no larger than the buffer.
void CVlmGuiDrawer::UploadInstanceData(CGfxRenderContext* context, const void* data, uint32_t byteSize)
{
    EGfxMapMode mode = GFX_MAP_WRITE_DISCARD;
    if (m_useRingBuffer)
    {
        // An upload that would end exactly at the buffer's end wraps too. In a buffer of 1000
        // bytes, 36 bytes at offset 964 would go to 0, while at 963 they would stay.
        if (uint64_t(m_ringOffset) + byteSize >= kGuiInstanceBufferBytes)
            m_ringOffset = 0;
        // Past offset 0 the map promises not to touch bytes that earlier draws may still be
        // reading. At offset 0 it discards instead, which gives fresh storage.
        if (m_ringOffset != 0)
            mode = GFX_MAP_WRITE_NO_OVERWRITE;
    }
    else
    {
        // Without the ring, each upload discards the buffer and starts at 0, whatever the callers
        // added to the offset.
        m_ringOffset = 0;
    }
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    // Counted even if the buffer is missing or the map fails, and CountBackEndWork includes it, so
    // callers have to note their work in those cases as well.
    ++backEnd->m_statistics.bufferMaps;
    backEnd->m_statistics.mappedBytes += byteSize;
    if (!m_instanceBuffer)
        return;
    // A failed map leaves the buffer as it was; the draw still runs.
    void* mapped = backEnd->MapVertexBuffer(m_instanceBuffer.Get(), m_ringOffset, byteSize, mode, 0);
    if (!mapped)
        return;
    std::memcpy(mapped, data, byteSize);
    backEnd->UnmapVertexBuffer(m_instanceBuffer.Get());
}

// Rebinds slot 1 alone; the unit quad in slot 0 must already be bound.
void CVlmGuiDrawer::BindInstanceSlot(CGfxRenderContext* context, uint32_t byteOffset)
{
    CGfxVertexBuffer* const buffer = m_instanceBuffer.Get();
    const uint32_t stride = kGuiQuadInstanceBytes;
    context->SetVertexBuffers(1, &buffer, 1, &byteOffset, &stride);
}

// Binds a block for the effect of the draws that follow. Shorter data is filled up with zeros and
// longer data is cut off at the block's size, so the whole block is defined for both the upload
// and the digest.
void CVlmGuiDrawer::SetGfxTypeConstants(const void* data, uint32_t byteSize)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context || !m_gfxTypeConstants || g_namedConstantBufferVlmConstantBuffer < 0)
        return;
    // Added in 64 bits so that the sum cannot overflow before it is compared with the number of
    // slots.
    const int64_t slot = int64_t(g_namedConstantBufferVlmConstantBuffer) + kGuiGfxTypeConstantsSlotOffset;
    if (slot >= kGfxConstantBufferSlots)
        return;
    uint8_t bytes[kGuiGfxTypeConstantsBytes] = {};
    std::memcpy(bytes, data, std::min<uint32_t>(byteSize, kGuiGfxTypeConstantsBytes));
    CheckForeignWork(context);
    Digest(bytes, sizeof(bytes));
    context->GetBackEnd()->UpdateConstantBuffer(m_gfxTypeConstants.Get(), bytes, kGuiGfxTypeConstantsBytes);
    NoteOwnWork(context);
    if (context->m_constantBuffers[slot] != m_gfxTypeConstants.Get())
    {
        context->m_constantBuffers[slot] = m_gfxTypeConstants.Get();
        context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    }
}

void CVlmGuiDrawer::WriteWidgetConstants(CGfxRenderContext* context, const CColor& color, float x, float y)
{
    if (!m_widgetConstants)
        return;
    const float constants[6] = {color.r, color.g, color.b, color.a, x, y};
    context->GetBackEnd()->UpdateConstantBuffer(m_widgetConstants.Get(), constants, sizeof(constants));
}

// The shared path of the quad, line and outline calls: it draws one instance and advances the ring
// by one record.
void CVlmGuiDrawer::DrawInstance(CGfxEffect* effect, const SVlmGuiQuadInstance& instance,
                                 EGfxTopology topology, CGfxIndexBuffer* indices, uint32_t indexCount)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    CheckForeignWork(context);
    context->SetEffect(effect, kGuiEffectFlags);
    DigestDrawState(context, effect);
    Digest(&instance, sizeof(instance));
    Digest(&topology, sizeof(topology));
    UploadInstanceData(context, &instance, sizeof(instance));
    context->SetPrimitiveTopology(topology, 0);
    context->SetIndexBuffer(indices, 0);
    // Puts back white and a zero offset, because DrawText leaves its own colour and position in
    // this buffer.
    WriteWidgetConstants(context, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 0.0f);
    CGfxVertexBuffer* const buffers[2] = {m_unitQuad.Get(), m_instanceBuffer.Get()};
    // Read after the upload, which may have wrapped the offset to 0, and before the advance below.
    const uint32_t offsets[2] = {0, m_ringOffset};
    const uint32_t strides[2] = {kUnitQuadStride, kGuiQuadInstanceBytes};
    context->SetVertexBuffers(0, buffers, 2, offsets, strides);
    m_ringOffset += kGuiQuadInstanceBytes;
    context->DrawIndexedInstanced(indexCount, 1, 0, 0, 0);
    NoteOwnWork(context);
}

void CVlmGuiDrawer::DrawQuad(CGfxEffect* effect, float x, float y, float width, float height,
                             const CVector4f& texRect, const CColor& color, uint32_t mirror)
{
    // Mirroring starts at the far edge and runs backwards over the same area: x 10 with width 20
    // becomes x 30 with width -20, so the texture appears reversed while the rectangle stays in
    // place.
    if (mirror & kGuiMirrorHorizontal)
    {
        x += width;
        width = -width;
    }
    if (mirror & kGuiMirrorVertical)
    {
        y += height;
        height = -height;
    }
    const SVlmGuiQuadInstance instance = {
        {x, y, width, height}, {texRect.x, texRect.y, texRect.z, texRect.w}, PackGuiColor(color)};
    DrawInstance(effect, instance, GFX_TOPOLOGY_TRIANGLE_LIST, m_quadIndices.Get(), 6);
}

void CVlmGuiDrawer::DrawTexturedRect(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                                     const CColor& color, uint32_t mirror)
{
    // An earlier SetSpriteConstants leaves its own block bound in this slot, so the default block
    // has to be put back before a plain textured draw.
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
    {
        CGfxConstantBuffer* const buffer = m_defaultSpriteConstants.Get();
        if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers,
                                               g_namedConstantBufferVlmGuiSpriteConstants, 0, &buffer, 1))
            context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    }
    DrawQuad(effect, rect.x, rect.y, rect.width, rect.height, texRect, color, mirror);
}

void CVlmGuiDrawer::DrawSpriteRect(CGfxEffect* effect, const SVlmGuiRect& rect,
                                   const SVlmGuiSpriteConstants& constants, const CColor& color,
                                   uint32_t mirror)
{
    // Must precede the draw, which uses whichever block is bound at that moment.
    SetSpriteConstants(constants);
    DrawQuad(effect, rect.x, rect.y, rect.width, rect.height, {0.0f, 0.0f, 1.0f, 1.0f}, color, mirror);
}

// One buffer serves every sprite, so each call replaces the previous block, and the binding lasts
// until DrawTexturedRect restores the default.
void CVlmGuiDrawer::SetSpriteConstants(const SVlmGuiSpriteConstants& constants)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    CGfxConstantBuffer* const buffer = m_spriteConstants.Get();
    CheckForeignWork(context);
    // The contents are hashed here because DigestDrawState sees only the buffer's address, which
    // is the same for every sprite.
    Digest(&constants, sizeof(constants));
    if (buffer)
        context->GetBackEnd()->UpdateConstantBuffer(buffer, &constants, kGuiSpriteConstantsBytes);
    NoteOwnWork(context);
    if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers,
                                           g_namedConstantBufferVlmGuiSpriteConstants, 0, &buffer, 1))
        context->m_dirtyTables |= kGfxDirtyConstantBuffers;
}

// Draws from the rectangle's corner to the opposite one, so width and height act as the line's
// extent: {10, 20, 30, 0} runs from (10, 20) to (40, 20).
void CVlmGuiDrawer::DrawLine(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                             const CColor& color)
{
    const SVlmGuiQuadInstance instance = {{rect.x, rect.y, rect.width, rect.height},
                                          {texRect.x, texRect.y, texRect.z, texRect.w},
                                          PackGuiColor(color)};
    DrawInstance(effect, instance, GFX_TOPOLOGY_LINE_LIST, m_lineIndices.Get(), 2);
}

void CVlmGuiDrawer::DrawRectOutline(const SVlmGuiRect& rect, const CColor& color)
{
    const SVlmGuiQuadInstance instance = {{rect.x, rect.y, rect.width, rect.height}, {}, PackGuiColor(color)};
    DrawInstance(m_debugEffect.Get(), instance, GFX_TOPOLOGY_LINE_LIST, m_outlineIndices.Get(), 8);
}

// The quads are uploaded as they are; position and colour travel in the widget constants, so one
// laid-out text can be drawn elsewhere or tinted without a new layout. Batches are ranges of quads
// that share an effect and a texture, and quads beyond one upload window are sent as they are
// needed.
void CVlmGuiDrawer::DrawText(const CVlmArray<SVlmTextBatch>& batches, const CVlmArray<SVlmTextQuad>& quads,
                             const CVector2f& position, const CColor& color)
{
    if (batches.IsEmpty() || quads.IsEmpty())
        return;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    CheckForeignWork(context);
    Digest(quads.GetData(), size_t(quads.GetSize()) * sizeof(SVlmTextQuad));
    Digest(&position, sizeof(position));
    Digest(&color, sizeof(color));
    const int32_t total = quads.GetSize();
    int32_t windowStart = 0;
    int32_t windowCount = 0;
    uint32_t windowOffset = 0;
    // Uploads the quads from start on, up to kGuiInstanceWindow of them, and replaces the current
    // window. The offset is taken after the upload because that may have wrapped the ring.
    const auto uploadWindow = [&](int32_t start)
    {
        windowStart = start;
        windowCount = std::min<int32_t>(total - start, kGuiInstanceWindow);
        const uint32_t bytes = uint32_t(windowCount) * kGuiQuadInstanceBytes;
        UploadInstanceData(context, quads.GetData() + start, bytes);
        windowOffset = m_ringOffset;
        m_ringOffset += bytes;
    };
    uploadWindow(0);

    WriteWidgetConstants(context, color, position.x, position.y);
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);
    context->SetIndexBuffer(m_quadIndices.Get(), 0);
    CGfxVertexBuffer* const unitQuad = m_unitQuad.Get();
    const uint32_t zero = 0;
    context->SetVertexBuffers(0, &unitQuad, 1, &zero, &kUnitQuadStride);

    const CGfxEffect* previousEffect = nullptr;
    for (const SVlmTextBatch& batch : batches)
    {
        // A range that leaves the text is cut to fit and logged: with 10 quads in all, a batch of
        // 5 from quad 8 draws 8 and 9, and one of 5 from -2 draws 0 to 2. The end is added in 64
        // bits so that it cannot overflow.
        int32_t first = std::max(batch.firstQuad, 0);
        const int32_t end = int32_t(std::min<int64_t>(int64_t(batch.firstQuad) + batch.quadCount, total));
        if (first != batch.firstQuad || end != int64_t(batch.firstQuad) + batch.quadCount)
            VLM_LOG_ERROR("Text batch of quads %d to %d lies outside the text's %d quads", batch.firstQuad,
                          batch.firstQuad + batch.quadCount, total);
        if (first >= end)
            continue;
        if (batch.effect.Get() != previousEffect)
        {
            context->SetEffect(batch.effect.Get(), kGuiEffectFlags);
            previousEffect = batch.effect.Get();
        }
        CGfxTexture* const texture = batch.texture.Get();
        if (CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, &texture, 1))
            context->m_dirtyTables |= kGfxDirtyTextures;
        // Follows the effect and texture changes, so that the digest covers the state this batch
        // is drawn with.
        DigestDrawState(context, batch.effect.Get());
        Digest(&first, sizeof(first));
        Digest(&end, sizeof(end));
        while (first < end)
        {
            // A batch may cross a window's end or start before the window. If a window held 100
            // quads, a batch from 80 to 250 in a text of 250 would draw 20 from the first window,
            // 100 from a second starting at 100, and 50 from a third starting at 200.
            if (first < windowStart || first >= windowStart + windowCount)
                uploadWindow(first);
            const int32_t count = std::min(end, windowStart + windowCount) - first;
            BindInstanceSlot(context, windowOffset + uint32_t(first - windowStart) * kGuiQuadInstanceBytes);
            context->DrawIndexedInstanced(6, uint32_t(count), 0, 0, 0);
            first += count;
        }
    }
    NoteOwnWork(context);
}

// Places caller data in the shared buffer for a draw of the caller's own. The result is emptied
// first, so a refused or empty request leaves no buffer in it. The bytes last only until a later
// upload discards the buffer, by wrapping the ring or, without the ring, at once, so the draw must
// be issued before that.
void CVlmGuiDrawer::AllocateVertexData(SVlmGuiVertexAllocation& allocation, CGfxRenderContext* context,
                                       const void* data, uint32_t byteSize)
{
    allocation = {};
    // Data of exactly the buffer's size is accepted: the upload then goes to offset 0 and fills
    // it.
    if (byteSize > kGuiInstanceBufferBytes)
    {
        VLM_LOG_ERROR("Cannot place %u bytes of gui vertex data in a buffer of %u bytes", byteSize,
                      kGuiInstanceBufferBytes);
        return;
    }
    if (!context || byteSize == 0)
        return;
    CheckForeignWork(context);
    Digest(data, byteSize);
    UploadInstanceData(context, data, byteSize);
    NoteOwnWork(context);
    allocation.byteOffset = m_ringOffset;
    allocation.byteSize = byteSize;
    allocation.buffer = m_instanceBuffer;
    m_ringOffset += byteSize;
}

// Gives the overlap of two rectangles: {0, 0, 100, 100} and {80, 50, 50, 100} give {80, 50, 20,
// 50}. Rectangles that do not meet get a size of 0 rather than a negative one, and the far edges
// are added in 64 bits to avoid overflow.
SGfxScissorRect IntersectScissor(const SGfxScissorRect& a, const SGfxScissorRect& b)
{
    const int64_t left = std::max(a.x, b.x);
    const int64_t top = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return {int32_t(left), int32_t(top), int32_t(std::max<int64_t>(right - left, 0)),
            int32_t(std::max<int64_t>(bottom - top, 0))};
}

void CVlmGuiDrawer::SetScissor(const SGfxScissorRect& rect)
{
    // Stored as requested, not cut to the frame clip, so that DigestDrawState hashes the same
    // rectangle with and without a clip.
    m_scissorRect = rect;
    m_scissorActive = true;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    // A null state is the gfx system's default; the context forwards only a change.
    context->SetRasterizerState(m_scissorRasterizerState.Get());
    context->SetScissorRect(m_frameClipActive ? IntersectScissor(rect, m_frameClip) : rect);
}

void CVlmGuiDrawer::ClearScissor()
{
    m_scissorActive = false;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    // With a frame clip the scissor test stays on and falls back to the clip, so nothing is drawn
    // outside it.
    if (!m_frameClipActive)
    {
        context->SetRasterizerState(m_rasterizerState.Get());
        return;
    }
    context->SetRasterizerState(m_scissorRasterizerState.Get());
    context->SetScissorRect(m_frameClip);
}

// Only stores the values; Begin, SetScissor and ClearScissor apply them, so call it before Begin.
// The colour is read only when a clip is given and must then hold four floats.
void CVlmGuiDrawer::SetFrameClip(const SGfxScissorRect* clip, const float clearColor[4])
{
    m_frameClipActive = clip != nullptr;
    if (!clip)
        return;
    m_frameClip = *clip;
    std::copy(clearColor, clearColor + 4, m_frameClearColor);
}

// Paints the clip area in the clear colour with an ordinary quad, which the scissor keeps to that
// area.
void CVlmGuiDrawer::FillFrameClip()
{
    // The fill is no part of what the frame shows: a clipped frame digests as the whole one does.
    const uint64_t digest = m_frameDigest;
    const SVlmGuiRect area = {float(m_frameClip.x), float(m_frameClip.y), float(m_frameClip.width),
                              float(m_frameClip.height)};
    const CColor colour = {m_frameClearColor[0], m_frameClearColor[1], m_frameClearColor[2],
                           m_frameClearColor[3]};
    DrawTexturedRect(GetDefaultEffect(), area, CVector4f(0.0f, 0.0f, 1.0f, 1.0f), colour, 0);
    m_frameDigest = digest;
}
