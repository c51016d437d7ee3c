/*
 * Builds the null device's objects from the descriptions it is given and drops any initial data.
 * The Create methods put a new object into the caller's pointer and report no failure; buffers,
 * states, queries and fences use the general classes directly, while render targets, textures,
 * samplers and swap chains have null subclasses. CreateSwapChain goes through two of the other
 * methods to get its back buffer. Released resources are destroyed at the end of the frame, as no
 * GPU work can still be using them.
 */
#include "vlm_gfx2/gfx_null_context.h"

#include "vlm_gfx2/gfx_release.h"

#include <utility>

// The view's format wins when it is set; GFX_FORMAT_UNKNOWN means the pixel buffer's own format.
// Without a pixel buffer the view's format is kept even if unknown, which avoids reading through a
// null pointer.
CGfxNullTexture::CGfxNullTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
    : CGfxTexture(view.format != GFX_FORMAT_UNKNOWN || !pixelBuffer ? view.format
                                                                    : pixelBuffer->GetProperties().format),
      m_pixelBuffer(pixelBuffer), m_view(view)
{
}

// Exchanges contents, not objects: pointers to either texture stay valid and see the other's pixel
// buffer afterwards. The inherited m_format has to move too, or it would no longer match the pixel
// buffer.
void CGfxNullTexture::Swap(CGfxTexture& other)
{
    // A texture of another back end makes the cast null, and both stay as they were.
    CGfxNullTexture* null = dynamic_cast<CGfxNullTexture*>(&other);
    if (!null)
        return;
    std::swap(m_format, null->m_format);
    std::swap(m_pixelBuffer, null->m_pixelBuffer);
    std::swap(m_view, null->m_view);
}

CGfxRenderContextInterface* CGfxNullMasterContext::CreateRenderContext()
{
    // A plain pointer that passes to the caller; a CGfxRenderContext built on it deletes it.
    return new CGfxNullRenderContext;
}

void CGfxNullMasterContext::CreateSwapChain(CVlmPtr<CGfxSwapChain>& out,
                                            const SGfxSwapChainProperties& properties)
{
    SGfxPixelBufferProperties bufferProperties(properties.width, properties.height,
                                               GetSwapChainFormat(properties), 0);
    // The order matters: the render target needs the pixel buffer, and keeps its own reference to
    // it, so this local pointer can go at the end of the method.
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    CreatePixelBuffer(pixelBuffer, bufferProperties, nullptr, 0);
    CVlmPtr<CGfxRenderTarget> backBuffer;
    CreateRenderTarget(backBuffer, pixelBuffer.Get(), SGfxRenderTargetView());
    out = new CGfxNullSwapChain(backBuffer.Get(), properties);
}

void CGfxNullMasterContext::CreateBlendState(CVlmPtr<CGfxBlendState>& out,
                                             const SGfxBlendStateProperties& properties)
{
    out = new CGfxBlendState(properties);
}

void CGfxNullMasterContext::CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                                    const SGfxDepthStencilStateProperties& properties)
{
    out = new CGfxDepthStencilState(properties);
}

void CGfxNullMasterContext::CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                                                  const SGfxRasterizerStateProperties& properties)
{
    out = new CGfxRasterizerState(properties);
}

// The unnamed data pointer and size are ignored, so the buffer gets only its description; the same
// goes for the other buffer and pixel buffer methods below.
void CGfxNullMasterContext::CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out,
                                               const SGfxVertexBufferProperties& properties, const void*,
                                               uint32_t)
{
    out = new CGfxVertexBuffer(properties);
}

void CGfxNullMasterContext::CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out,
                                              const SGfxIndexBufferProperties& properties, const void*,
                                              uint32_t)
{
    out = new CGfxIndexBuffer(properties);
}

void CGfxNullMasterContext::CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                                                 const SGfxConstantBufferProperties& properties, const void*,
                                                 uint32_t)
{
    out = new CGfxConstantBuffer(properties);
}

void CGfxNullMasterContext::CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties,
                                         const void*, uint32_t)
{
    out = new CGfxBuffer(properties);
}

void CGfxNullMasterContext::CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out,
                                              const SGfxPixelBufferProperties& properties,
                                              const SGfxPixelBufferData*, uint32_t)
{
    out = new CGfxPixelBuffer(properties);
}

void CGfxNullMasterContext::CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                                               const SGfxRenderTargetView& view)
{
    out = new CGfxNullRenderTarget(pixelBuffer, view);
}

void CGfxNullMasterContext::CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                                          const SGfxTextureView& view)
{
    out = new CGfxNullTexture(pixelBuffer, view);
}

void CGfxNullMasterContext::CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                                                const SGfxBufferTextureView& view)
{
    out = new CGfxBufferTexture(buffer, view);
}

void CGfxNullMasterContext::CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                                                  const SGfxRWBufferTextureView& view)
{
    out = new CGfxRWBufferTexture(buffer, view);
}

// The shader description is ignored: nothing is loaded or compiled, and the state is
// default-constructed.
void CGfxNullMasterContext::CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                                              const SGfxCreateShaderStateProperties&)
{
    out = new CGfxShaderState;
}

void CGfxNullMasterContext::CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties)
{
    out = new CGfxNullSampler(properties);
}

void CGfxNullMasterContext::CreateFence(CVlmPtr<CGfxFence>& out)
{
    out = new CGfxFence;
}

void CGfxNullMasterContext::CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate)
{
    out = new CGfxOcclusionQuery(flag, predicate);
}

void CGfxNullMasterContext::CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out)
{
    out = new CGfxTimeStamp;
}

// Deletes at once instead of waiting for a fence. DestroyReleasedResources takes no lock, so the
// lists passed in must already be swapped out of the shared ones.
void CGfxNullRenderContext::EndFrame(SGfxReleaseLists& releaseLists)
{
    DestroyReleasedResources(releaseLists);
}
