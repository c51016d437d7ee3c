// The frame both back ends' frame tests draw: a clear, then a quad over the middle half of the
// target with the test effect and a 2x2 texture whose top-left texel is red, the others blue.
#pragma once

#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <gtest/gtest.h>

struct SQuadFrame
{
    CVlmPtr<CGfxEffect> effect;
    CVlmPtr<CGfxTexture> texture;
    CVlmPtr<CGfxVertexBuffer> vertices;
};

// An RGBA texture of the texels, rows from the top.
inline CVlmPtr<CGfxTexture> CreateRgbaTexture(CGfxMasterContext& gfx, uint32_t width, uint32_t height,
                                              const uint8_t* texels)
{
    SGfxPixelBufferData record;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.byteSize = width * height * 4;
    record.data = texels;
    return gfx.CreateTexture(
        SGfxPixelBufferProperties(width, height, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource), &record,
        1, SGfxTextureView(), CString());
}

// A 2x2 texture whose top-left texel is red, the others blue.
inline CVlmPtr<CGfxTexture> CreateRedCornerTexture(CGfxMasterContext& gfx)
{
    static const uint8_t kTexels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    return CreateRgbaTexture(gfx, 2, 2, kTexels);
}

// Binds the target with a viewport of its size and clears it; on the render thread.
inline void BeginTargetFrame(CGfxRenderContext* context, CGfxRenderTarget* target, float width, float height,
                             const float clear[4])
{
    context->SetRenderTargets(&target, 1, nullptr);
    SGfxViewport viewport;
    viewport.width = width;
    viewport.height = height;
    viewport.maxDepth = 1.0f;
    context->SetViewport(viewport);
    context->ClearRenderTarget(target, clear);
}

// The effect, texture and vertex buffer of the frame; check with ASSERT_NO_FATAL_FAILURE.
inline void MakeQuadFrame(CGfxMasterContext& gfx, SQuadFrame& frame)
{
    struct SQuadVertex
    {
        float x, y, u, v;
    };
    // Texture coordinates start at the quad's top-left.
    static const SQuadVertex kQuad[4] = {{-0.5f, 0.5f, 0.0f, 0.0f},
                                         {0.5f, 0.5f, 1.0f, 0.0f},
                                         {-0.5f, -0.5f, 0.0f, 1.0f},
                                         {0.5f, -0.5f, 1.0f, 1.0f}};
    SGfxInputLayoutElement layout[2];
    layout[0].format = GFX_FORMAT_R32G32_FLOAT;
    layout[0].semantic = GFX_SEMANTIC_POSITION;
    layout[1].format = GFX_FORMAT_R32G32_FLOAT;
    layout[1].semantic = GFX_SEMANTIC_TEXCOORD;
    layout[1].byteOffset = 8;
    frame.effect = gfx.GetEffect("shaders/gl4_textured_quad.shader", "Quad", layout, 2, CVlmArray<CString>());
    ASSERT_TRUE(frame.effect);
    frame.texture = CreateRedCornerTexture(gfx);
    ASSERT_TRUE(frame.texture);
    SGfxVertexBufferProperties vertexProperties;
    vertexProperties.byteSize = sizeof(kQuad);
    vertexProperties.stride = sizeof(SQuadVertex);
    frame.vertices = gfx.CreateVertexBuffer(vertexProperties, kQuad, sizeof(kQuad));
    ASSERT_TRUE(frame.vertices);
}

// Clears the target to the colour and draws the quad over it, on the render thread.
inline void DrawQuadFrame(const SQuadFrame& frame, CGfxRenderTarget* target, float width, float height,
                          const float clear[4])
{
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            BeginTargetFrame(context, target, width, height, clear);
            context->SetEffect(frame.effect.Get(), kGfxEffectAll);
            CGfxTexture* bound = frame.texture.Get();
            if (CGfxRenderContext::SetBindingSlots(context->m_textures, 0, 0, &bound, 1))
                context->m_dirtyTables |= kGfxDirtyTextures;
            CGfxVertexBuffer* buffers[1] = {frame.vertices.Get()};
            context->SetVertexBuffers(0, buffers, 1, nullptr, nullptr);
            context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
            context->Draw(4, 0);
        })
        ->Wait();
}
