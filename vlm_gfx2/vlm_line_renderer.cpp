#include "vlm_gfx2/vlm_line_renderer.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <cstring>

namespace
{

const char kLineShaderFile[] = "gfx/FX/kv/debuglines.shader";

// Shader state and samplers, blend, rasterizer and textures: the renderer sets its own
// depth-stencil state.
constexpr uint32_t kLineEffectFlags =
    kGfxEffectShaderState | kGfxEffectBlendState | kGfxEffectRasterizerState | kGfxEffectTextures;

const SGfxInputLayoutElement kLineVertexElements[2] = {
    {0, 0, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
    {0, 12, GFX_FORMAT_B8G8R8A8_UNORM, GFX_SEMANTIC_COLOR, 0, 0, 0},
};

const SGfxInputLayoutElement kLineVertex2DElements[2] = {
    {0, 0, GFX_FORMAT_R32G32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
    {0, 8, GFX_FORMAT_B8G8R8A8_UNORM, GFX_SEMANTIC_COLOR, 0, 0, 0},
};

struct SLineVertex2D
{
    float x = 0.0f;
    float y = 0.0f;
    // Blue, green, red, alpha: the bytes of a B8G8R8A8 colour.
    uint8_t bgra[4] = {};
};

static_assert(sizeof(SLineVertex2D) == kLineVertex2DBytes, "a GPU vertex format");

CVlmPtr<CGfxEffect> GetLineEffect(CGfxMasterContext& gfx, const char* name,
                                  const SGfxInputLayoutElement* elements)
{
    CVlmPtr<CGfxEffect> effect = gfx.GetEffect(kLineShaderFile, name, elements, 2, CVlmArray<CString>());
    if (!effect)
        VLM_LOG_ERROR("Failed creating effect '%s:%s' for the line renderer", kLineShaderFile, name);
    return effect;
}

} // namespace

CVlmPtr<CGfxVertexBuffer> CreateLineVertexBuffer(CGfxMasterContext& gfx, const void* data, uint32_t count,
                                                 uint32_t processorAccess)
{
    const uint32_t byteSize = count * kLineVertexBytes;
    return gfx.CreateVertexBuffer({byteSize, kLineVertexBytes, 0, processorAccess}, data,
                                  data ? byteSize : 0);
}

CVlmLineRenderer::CVlmLineRenderer(bool depthTest)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
    {
        VLM_LOG_ERROR("Cannot create the line renderer without a graphics system");
        return;
    }
    m_effect3D = GetLineEffect(*gfx, "DebugLines", kLineVertexElements);
    m_effect2D = GetLineEffect(*gfx, "DebugLines2D", kLineVertex2DElements);
    SGfxDepthStencilStateProperties depth;
    depth.depthTest = depthTest;
    depth.depthWrite = true;
    depth.depthFunction = GFX_COMPARISON_LESS;
    m_depthStencilState = gfx->GetDepthStencilState(depth);
    m_vertexBuffer = CreateLineVertexBuffer(*gfx, nullptr, kLineVertexCount, 3);
    if (!m_vertexBuffer)
        VLM_LOG_ERROR("Failed creating the line renderer's vertex buffer");
}

void CVlmLineRenderer::DrawLines2D(int32_t viewportWidth, int32_t viewportHeight, float x0, float y0,
                                   float x1, float y1, const uint8_t rgba[4])
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    const float projection[16] = {
        2.0f / float(viewportWidth),
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        -2.0f / float(viewportHeight),
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
        0.0f,
        -1.0f,
        1.0f,
        0.0f,
        1.0f,
    };
    static_assert(sizeof(projection) == kLineProjectionBytes, "four rows of four floats");
    context->SetConstantData(projection, sizeof(projection), 0);
    context->SetEffect(m_effect2D.Get(), kLineEffectFlags);
    CGfxDepthStencilState* depth = m_depthStencilState.Get();
    if (!depth)
        depth = CGfxMasterContext::Get()->GetDefaultDepthStencilState();
    // The context forwards the state only when it is not current already.
    context->SetDepthStencilState(depth, 0);
    context->SetPrimitiveTopology(GFX_TOPOLOGY_LINE_STRIP, 0);

    if (m_ringPosition >= kLineRingSlots)
        m_ringPosition = 0;
    const uint32_t byteOffset = m_ringPosition * kLineSlotBytes;
    ++m_ringPosition;
    const SLineVertex2D vertices[2] = {
        {x0, y0, {rgba[2], rgba[1], rgba[0], rgba[3]}},
        {x1, y1, {rgba[2], rgba[1], rgba[0], rgba[3]}},
    };
    const EGfxMapMode mode = byteOffset == 0 ? GFX_MAP_WRITE_DISCARD : GFX_MAP_WRITE_NO_OVERWRITE;
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    ++backEnd->m_statistics.bufferMaps;
    backEnd->m_statistics.mappedBytes += sizeof(vertices);
    if (!m_vertexBuffer)
        return;
    void* mapped = backEnd->MapVertexBuffer(m_vertexBuffer.Get(), byteOffset, sizeof(vertices), mode, 0);
    if (!mapped)
        return;
    std::memcpy(mapped, vertices, sizeof(vertices));
    backEnd->UnmapVertexBuffer(m_vertexBuffer.Get());

    CGfxVertexBuffer* const buffer = m_vertexBuffer.Get();
    const uint32_t stride = kLineVertex2DBytes;
    context->SetVertexBuffers(0, &buffer, 1, &byteOffset, &stride);
    context->FlushBindings();
    context->Draw(2, 0);
}
