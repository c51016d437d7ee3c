// CVlmLineRenderer: thin coloured lines, wire spheres and boxes for debug and tool drawing, through
// the effects of "gfx/FX/kv/debuglines.shader", a depth-stencil state and one dynamic vertex buffer
// filled as a ring of 32-byte slots, one line per slot.
#pragma once

#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

class CCamera;
class CGfxMasterContext;
class CGfxRenderContext;
struct SMatrix4x4;
struct SOrientedBox;

constexpr uint32_t kLineVertexBytes = 16;
constexpr uint32_t kLineVertex2DBytes = 12;
constexpr uint32_t kLineVertexCount = 32768;
constexpr uint32_t kLineSlotBytes = 32;
constexpr uint32_t kLineRingSlots = kLineVertexCount * kLineVertexBytes / kLineSlotBytes;
constexpr uint32_t kLineProjectionBytes = 64;
// Three great circles of 25 segments each, as a line list.
constexpr uint32_t kLineSphereSegments = 25;
constexpr uint32_t kLineSphereVertexCount = 3 * 2 * kLineSphereSegments;

// A vertex buffer of count 16-byte vertices, stride 16, usage 0, with that processor access; the
// data may be null. Empty, logged by the back end, on failure.
CVlmPtr<CGfxVertexBuffer> CreateLineVertexBuffer(CGfxMasterContext& gfx, const void* data, uint32_t count,
                                                 uint32_t processorAccess);

class CVlmLineRenderer
{
public:
    // Needs the gfx system; what cannot be made is logged and left empty, and the lines then
    // draw nothing.
    explicit CVlmLineRenderer(bool depthTest);
    CVlmLineRenderer(const CVlmLineRenderer&) = delete;
    CVlmLineRenderer& operator=(const CVlmLineRenderer&) = delete;

    // Render thread: one line from (x0, y0) to (x1, y1) in window pixels, y down, over a viewport
    // of that size; the colour as red, green, blue, alpha bytes. Uploads the projection at
    // VlmConstantBuffer and leaves the 2D effect, the renderer's depth-stencil state and the line
    // strip topology applied.
    void DrawLines2D(int32_t viewportWidth, int32_t viewportHeight, float x0, float y0, float x1, float y1,
                     const uint8_t rgba[4]);

    // Render thread: world-space lines, two three-float points each, through the view-projection
    // (16 floats, row vectors) at VlmConstantBuffer. Line i takes colours[i % colorCount], or
    // colours[i] when colorCount is 0; a colour is red, green, blue, alpha bytes. Lines are
    // appended behind the previous ones in the ring; only a wrap to its start discards it.
    void DrawLines3D(const float* viewProjection, uint32_t lineCount, const float* points,
                     const uint8_t* colors, uint32_t colorCount);
    // Render thread: a wire sphere of three great circles, placed by the world matrix.
    void DrawSphere(const CCamera& camera, const SMatrix4x4& world, const float centre[3], float radius,
                    const uint8_t rgba[4]);
    // Render thread: the box's twelve edges in one colour.
    void DrawOrientedBox(const CCamera& camera, const uint8_t rgba[4], const SOrientedBox& box);
    // The unit sphere's vertex buffer and the "DebugSphere" effect, made anew.
    void CreateSphereBuffer();

    CGfxEffect* GetEffect3D() const { return m_effect3D.Get(); }
    CGfxEffect* GetEffect2D() const { return m_effect2D.Get(); }
    CGfxEffect* GetSphereEffect() const { return m_sphereEffect.Get(); }
    CGfxDepthStencilState* GetDepthStencilState() const { return m_depthStencilState.Get(); }
    CGfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.Get(); }
    CGfxVertexBuffer* GetSphereVertexBuffer() const { return m_sphereVertexBuffer.Get(); }
    uint32_t GetRingPosition() const { return m_ringPosition; }
    void SetRingPosition(uint32_t position) { m_ringPosition = position; }

private:
    // The effect's parts, the renderer's depth-stencil state and the line-list topology.
    void ApplyLineState(CGfxRenderContext& context, CGfxEffect* effect);

    // Released in reverse order by the members' destructors.
    CVlmPtr<CGfxEffect> m_effect3D;
    CVlmPtr<CGfxEffect> m_effect2D;
    // Null until the first sphere.
    CVlmPtr<CGfxEffect> m_sphereEffect;
    CVlmPtr<CGfxDepthStencilState> m_depthStencilState;
    CVlmPtr<CGfxVertexBuffer> m_vertexBuffer;
    CVlmPtr<CGfxVertexBuffer> m_sphereVertexBuffer;
    uint32_t m_ringPosition = 0;
};
