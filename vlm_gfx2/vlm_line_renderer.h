// CVlmLineRenderer: thin coloured lines for debug and tool drawing, through the two effects of
// "gfx/FX/kv/debuglines.shader", a depth-stencil state and one dynamic vertex buffer filled as a
// ring of 32-byte slots, one line per slot.
#pragma once

#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

class CGfxMasterContext;

constexpr uint32_t kLineVertexBytes = 16;
constexpr uint32_t kLineVertex2DBytes = 12;
constexpr uint32_t kLineVertexCount = 32768;
constexpr uint32_t kLineSlotBytes = 32;
constexpr uint32_t kLineRingSlots = kLineVertexCount * kLineVertexBytes / kLineSlotBytes;
constexpr uint32_t kLineProjectionBytes = 64;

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

    CGfxEffect* GetEffect3D() const { return m_effect3D.Get(); }
    CGfxEffect* GetEffect2D() const { return m_effect2D.Get(); }
    CGfxDepthStencilState* GetDepthStencilState() const { return m_depthStencilState.Get(); }
    CGfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.Get(); }
    uint32_t GetRingPosition() const { return m_ringPosition; }

private:
    // Released in reverse order by the members' destructors.
    CVlmPtr<CGfxEffect> m_effect3D;
    CVlmPtr<CGfxEffect> m_effect2D;
    CVlmPtr<CGfxDepthStencilState> m_depthStencilState;
    CVlmPtr<CGfxVertexBuffer> m_vertexBuffer;
    uint32_t m_ringPosition = 0;
};
