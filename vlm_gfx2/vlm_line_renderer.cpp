/*
 * Draws debug lines, wire spheres and boxes through the calling thread's render context, and does
 * nothing where there is none. 2D and 3D lines share one vertex buffer used as a ring: each line
 * takes a slot, m_ringPosition moves on after it and returns to 0 at the end. Spheres have a fixed
 * vertex buffer of their own, made on first use, while boxes are turned into twelve 3D lines. Each
 * draw sets its constants, effect, depth state and topology before it issues vertices.
 */
#include "vlm_gfx2/vlm_line_renderer.h"

#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_matrix.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const char kLineShaderFile[] = "gfx/FX/kv/debuglines.shader";

// Shader state and samplers, blend, rasterizer and textures: the renderer sets its own
// depth-stencil state.
constexpr uint32_t kLineEffectFlags =
    kGfxEffectShaderState | kGfxEffectBlendState | kGfxEffectRasterizerState | kGfxEffectTextures;

// Must agree with SLineVertex: three floats fill bytes 0 to 11 and the colour starts at 12.
const SGfxInputLayoutElement kLineVertexElements[2] = {
    {0, 0, GFX_FORMAT_R32G32B32_FLOAT, GFX_SEMANTIC_POSITION, 0, 0, 0},
    {0, 12, GFX_FORMAT_B8G8R8A8_UNORM, GFX_SEMANTIC_COLOR, 0, 0, 0},
};

// Must agree with SLineVertex2D: two floats fill bytes 0 to 7 and the colour starts at 8.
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

struct SLineVertex
{
    float position[3];
    // 0xAARRGGBB: the bytes of a B8G8R8A8 colour.
    uint32_t color;
};

static_assert(sizeof(SLineVertex) == kLineVertexBytes, "a GPU vertex format");

// One upload's vertices: the whole ring at most.
SLineVertex g_lineScratch[kLineVertexCount];

uint32_t PackLineColor(const uint8_t* rgba)
{
    // Red 255, green 128, blue 0, alpha 255 pack to 0xFFFF8000, which lies in little-endian memory
    // as 00 80 FF FF: blue, green, red, alpha.
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]);
}

CVlmPtr<CGfxEffect> GetLineEffect(CGfxMasterContext& gfx, const char* name,
                                  const SGfxInputLayoutElement* elements)
{
    // The 2 is the element count of both layouts. A failure is logged, and the empty pointer still
    // goes back to the caller.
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
    // Without data the initial size is 0, which creates a buffer to be filled later by mapping, as
    // the ring is.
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
    // The parameter switches only the test; depth writes are requested either way.
    depth.depthTest = depthTest;
    depth.depthWrite = true;
    depth.depthFunction = GFX_COMPARISON_LESS;
    m_depthStencilState = gfx->GetDepthStencilState(depth);
    // Created empty, since the draw calls write into it. The sphere's buffer and effect are not
    // made here but by the first DrawSphere.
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
    // Maps pixels with y down to clip space, for row vectors with the translation in the last row.
    // In an 800 x 600 viewport (0, 0) goes to (-1, 1), (400, 300) to (0, 0) and (800, 600) to (1,
    // -1).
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
    // A 2D line needs only 24 bytes but uses up a whole slot, so 2D and 3D lines can follow each
    // other in the ring at offsets counted in slots.
    const uint32_t byteOffset = m_ringPosition * kLineSlotBytes;
    ++m_ringPosition;
    // Red and blue change places here, because the vertex stores its colour blue first while the
    // caller passes red first.
    const SLineVertex2D vertices[2] = {
        {x0, y0, {rgba[2], rgba[1], rgba[0], rgba[3]}},
        {x1, y1, {rgba[2], rgba[1], rgba[0], rgba[3]}},
    };
    // Discarding at the start of the ring gives fresh storage, so draws still queued keep their
    // old vertices. Elsewhere the no-overwrite mode promises that only bytes unused since that
    // discard are written, and the advancing ring position keeps the promise. Reusing a slot
    // without a discard would break it.
    const EGfxMapMode mode = byteOffset == 0 ? GFX_MAP_WRITE_DISCARD : GFX_MAP_WRITE_NO_OVERWRITE;
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    // Counted before the buffer is tested or mapped, so uploads that fail are included.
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
    // The buffer is bound at this line's offset, so the draw starts at vertex 0. The stride is
    // that of the smaller 2D vertex, not the one the buffer was created with.
    context->SetVertexBuffers(0, &buffer, 1, &byteOffset, &stride);
    context->FlushBindings();
    context->Draw(2, 0);
}

void CVlmLineRenderer::ApplyLineState(CGfxRenderContext& context, CGfxEffect* effect)
{
    context.SetEffect(effect, kLineEffectFlags);
    // A null state is the gfx system's default; the context forwards it only when it changed and
    // marks the depth-stencil part overridden, so the next effect applies its own again.
    context.SetDepthStencilState(m_depthStencilState.Get(), 0);
    context.SetPrimitiveTopology(GFX_TOPOLOGY_LINE_LIST, 0);
}

void CVlmLineRenderer::DrawLines3D(const float* viewProjection, uint32_t lineCount, const float* points,
                                   const uint8_t* colors, uint32_t colorCount)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    context->SetConstantData(viewProjection, kLineProjectionBytes, 0);
    ApplyLineState(*context, m_effect3D.Get());
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    CGfxVertexBuffer* const buffer = m_vertexBuffer.Get();
    uint32_t drawn = 0;
    while (drawn < lineCount)
    {
        if (m_ringPosition >= kLineRingSlots)
            m_ringPosition = 0;
        // A batch ends where the ring does. With 25 lines to draw and 10 slots left, 10 are drawn
        // first, then the position wraps and the rest start at slot 0.
        const uint32_t n = std::min(lineCount - drawn, kLineRingSlots - m_ringPosition);
        for (uint32_t v = 0; v < 2 * n; ++v)
        {
            // Index of the vertex within the whole call, not the batch. Halving it gives the line,
            // so both ends of a line get the same colour.
            const uint32_t g = 2 * drawn + v;
            const uint32_t line = g / 2;
            SLineVertex& vertex = g_lineScratch[v];
            std::memcpy(vertex.position, points + 3 * size_t(g), sizeof(vertex.position));
            vertex.color = PackLineColor(colors + 4 * size_t(colorCount > 0 ? line % colorCount : line));
        }
        const uint32_t byteOffset = m_ringPosition * kLineSlotBytes;
        const uint32_t byteSize = n * kLineSlotBytes;
        // The same rule as in DrawLines2D: discard at slot 0, no overwrite after it.
        const EGfxMapMode mode = m_ringPosition == 0 ? GFX_MAP_WRITE_DISCARD : GFX_MAP_WRITE_NO_OVERWRITE;
        ++backEnd->m_statistics.bufferMaps;
        backEnd->m_statistics.mappedBytes += byteSize;
        void* mapped = buffer ? backEnd->MapVertexBuffer(buffer, byteOffset, byteSize, mode, 0) : nullptr;
        // When mapping fails this batch is not drawn, but the counters below still advance, so the
        // loop always ends.
        if (mapped)
        {
            std::memcpy(mapped, g_lineScratch, byteSize);
            backEnd->UnmapVertexBuffer(buffer);
            const uint32_t stride = kLineVertexBytes;
            context->SetVertexBuffers(0, &buffer, 1, &byteOffset, &stride);
            context->Draw(2 * n, 0);
        }
        drawn += n;
        m_ringPosition += n;
    }
}

void CVlmLineRenderer::CreateSphereBuffer()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return;
    // The vertex colours stay 0; DrawSphere passes the colour as shader constants instead.
    SLineVertex vertices[kLineSphereVertexCount] = {};
    // Accumulated in single precision, as the segments' ends must meet.
    const float step = 0.25132743f;
    float a = 0.0f;
    for (uint32_t k = 0; k < kLineSphereSegments; ++k)
    {
        const float b = a + step;
        const float ends[2] = {a, b};
        for (int e = 0; e < 2; ++e)
        {
            const float c = std::cos(ends[e]);
            const float s = std::sin(ends[e]);
            const uint32_t v = 2 * k + e;
            // One point on each of three unit circles, in the xz, yz and xy planes. Each circle
            // fills its own block of 2 * kLineSphereSegments vertices, so the second starts right
            // after the first.
            const float circles[3][3] = {{c, 0.0f, s}, {0.0f, c, s}, {c, s, 0.0f}};
            for (uint32_t circle = 0; circle < 3; ++circle)
                std::memcpy(vertices[circle * 2 * kLineSphereSegments + v].position, circles[circle],
                            sizeof(circles[circle]));
        }
        // Carrying the angle over gives the next segment exactly the same start value, so the
        // circle has no gaps between segments.
        a = b;
    }
    // Processor access 0, as the contents are given at creation and never mapped.
    m_sphereVertexBuffer = CreateLineVertexBuffer(*gfx, vertices, kLineSphereVertexCount, 0);
    if (!m_sphereVertexBuffer)
        VLM_LOG_ERROR("Failed creating the line renderer's sphere vertex buffer");
    m_sphereEffect = GetLineEffect(*gfx, "DebugSphere", kLineVertexElements);
}

void CVlmLineRenderer::DrawSphere(const CCamera& camera, const SMatrix4x4& world, const float centre[3],
                                  float radius, const uint8_t rgba[4])
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return;
    // Only the buffer is tested: if creating it fails, the next call tries again, but a missing
    // effect is not looked up again once the buffer exists.
    if (!m_sphereVertexBuffer)
        CreateSphereBuffer();
    // Row vectors: the shader's point goes through the world matrix first, then the view-projection.
    SMatrix4x4 matrix;
    MultiplyMatrix4x4(matrix, camera.viewProjection, world);
    // Colour bytes are scaled to the range 0 to 1, so 255 becomes 1.0.
    const float constants[8] = {centre[0],        centre[1],        centre[2],        radius,
                                rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    context->SetConstantData(matrix.m, sizeof(matrix.m), 0);
    context->SetConstantData(constants, sizeof(constants), 1);
    ApplyLineState(*context, m_sphereEffect.Get());
    if (!m_sphereVertexBuffer || !m_sphereEffect)
        return;
    CGfxVertexBuffer* const buffer = m_sphereVertexBuffer.Get();
    context->SetVertexBuffers(0, &buffer, 1, nullptr, nullptr);
    context->Draw(kLineSphereVertexCount, 0);
}

void CVlmLineRenderer::DrawOrientedBox(const CCamera& camera, const uint8_t rgba[4], const SOrientedBox& box)
{
    // Corner i takes the sign of axis a from bit a of i.
    float corners[8][3];
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // Starts at the centre and adds each axis scaled by its half extent. Corner 5, binary
            // 101, lies on the positive side of axes 0 and 2 and on the negative side of axis 1.
            float value = box.centre[c];
            for (int axis = 0; axis < 3; ++axis)
                value += ((i >> axis) & 1 ? 1.0f : -1.0f) * box.halfExtents[axis] * box.axes[axis][c];
            corners[i][c] = value;
        }
    // Every pair of corners that differ in one bit.
    static const uint8_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Two ends for each of the 12 edges, in the pair order DrawLines3D reads.
    float points[24][3];
    for (int e = 0; e < 12; ++e)
        for (int end = 0; end < 2; ++end)
            std::memcpy(points[2 * e + end], corners[kEdges[e][end]], sizeof(points[0]));
    // A colour count of 1 makes all twelve lines use the one colour given.
    DrawLines3D(&camera.viewProjection.m[0][0], 12, &points[0][0], rgba, 1);
}
