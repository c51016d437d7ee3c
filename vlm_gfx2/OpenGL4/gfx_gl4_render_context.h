// CGfxGL4RenderContext: the OpenGL command context. It keeps a shadow of the GL state and issues a
// call only when a value differs (or defaults are forced), counts its GL calls, defers the vertex
// attribute set-up to the next draw, and carries out Direct3D-shaped commands with framebuffer
// objects, a pixel-unpack scratch buffer and attribute offsets.
#pragma once

#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/gfx_interfaces.h"

#include <GL/glew.h>

#include <cstdint>

class CGfxGL4MasterContext;
class CGfxGL4ShaderState;
class CGfxEffect;
struct SGfxGL4Context;

// Length of m_vertexBindings, so valid slots run from 0 to 15; a caller that sets a range must
// keep firstSlot + count at or below 16.
constexpr int kGfxGL4VertexBufferSlots = 16;
constexpr int kGfxGL4MaxViewports = 8;

// What one attachment point of a framebuffer holds.
struct SGfxGL4Attachment
{
    // A plain pointer: a cached attachment does not keep its pixel buffer alive.
    CGfxGL4PixelBuffer* pixelBuffer = nullptr;
    GLenum target = GL_TEXTURE_2D;
    // Mip level, cube face, first depth slice, first array slice.
    uint32_t view[4] = {0, 0, 0, 0};

    // Compares the pixel buffer and all four view numbers, so another mip level or cube face of
    // the same texture counts as a different attachment. The target takes no part: two attachments
    // that differ in target alone are equal.
    bool operator==(const SGfxGL4Attachment& other) const
    {
        return pixelBuffer == other.pixelBuffer && view[0] == other.view[0] && view[1] == other.view[1] &&
               view[2] == other.view[2] && view[3] == other.view[3];
    }
};

// Remembers what one framebuffer object has attached, so that Attach can compare a request with
// it. The content is only meaningful for the framebuffer it was filled for, which is why the
// context holds one cache for each of its framebuffers.
struct SGfxGL4AttachmentCache
{
    SGfxGL4Attachment colors[kGfxMaxRenderTargets];
    uint32_t colorCount = 0;
    SGfxGL4Attachment depth;
    // GL attaches a depth image at a different point when it carries stencil as well, so the point
    // is stored beside the image.
    GLenum depthPoint = GL_DEPTH_ATTACHMENT;
};

// Setters for targets, vertex buffers, index buffer, topology and shader leave their values in
// members, and the draw calls read them through the Prepare functions. The overrides with an empty
// body accept a command and do nothing, so a caller gets no sign that it was dropped. The object
// relies on one GL context being current on the calling thread.
class CGfxGL4RenderContext : public CGfxRenderContextInterface
{
public:
    // The master is held as a plain pointer and has to outlive this object.
    explicit CGfxGL4RenderContext(CGfxGL4MasterContext* master);
    ~CGfxGL4RenderContext() override;

    // The one GL4 render context, or null.
    static CGfxGL4RenderContext* Get();

    // The arguments are interface pointers, while m_colorTargets stores the GL4 type and has room
    // for kGfxMaxRenderTargets entries, which bounds count.
    void SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count, CGfxRenderTarget* depth) override;
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) override;
    void ClearDepthStencil(CGfxRenderTarget* depth, float depthValue, uint8_t stencil,
                           uint32_t flags) override;
    void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                          const uint32_t* offsets, const uint32_t* strides) override;
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset) override;
    void SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints) override;
    void SetConstantBuffers(CGfxShaderState* shaderState, CGfxConstantBuffer* const* table) override;
    void SetTexturesAndSamplers(CGfxShaderState* shaderState, CGfxTexture* const* textures,
                                bool texturesChanged, CGfxSampler* const* samplers,
                                bool samplersChanged) override;
    void SetBufferTextures(CGfxShaderState* shaderState, CGfxBufferTexture* const* table) override;
    // Ignored, as Dispatch is below: read-write buffer bindings have no effect in this context.
    void SetRWBufferTextures(CGfxShaderState*, CGfxRWBufferTexture* const*) override {}
    void SetBlendState(CGfxBlendState* state, const float factor[4], uint32_t sampleMask) override;
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) override;
    void SetRasterizerState(CGfxRasterizerState* state) override;
    void SetViewports(const SGfxViewport* viewports, uint32_t count) override;
    void SetScissorRects(const SGfxScissorRect* rects, uint32_t count) override;
    void SetShaderState(CGfxShaderState* shaderState) override;
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t byteSize,
                            uint32_t byteOffset) override;
    void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t byteSize,
                           uint32_t byteOffset) override;
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t byteSize) override;
    void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t byteSize, uint32_t byteOffset) override;
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                          uint32_t flags) override;
    bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) override;
    void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                         uint32_t flags) override;
    bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) override;
    void* MapBuffer(CGfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                    uint32_t flags) override;
    bool UnmapBuffer(CGfxBuffer* buffer) override;
    void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t byteSize,
                                uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t byteSize,
                               uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyBufferRegion(CGfxBuffer*, CGfxBuffer*, uint32_t, uint32_t, uint32_t) override {}
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data, const SGfxOffset& offset,
                       const SGfxExtent& extent, uint32_t rowPitch, uint32_t slicePitch) override;
    SGfxMappedData& MapTexture(SGfxMappedData& mapped, CGfxTexture* texture, EGfxMapMode mode,
                               const SGfxPixelBufferData& subresource, uint32_t flags) override;
    void UnmapTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource) override;
    void CopyTextureRegion(CGfxTexture* destination, const SGfxOffset& destinationOffset,
                           const SGfxPixelBufferData& destinationSubresource, CGfxTexture* source,
                           const SGfxOffset& sourceOffset, const SGfxPixelBufferData& sourceSubresource,
                           const SGfxExtent& extent) override;
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override;
    void ResolveTexture(CGfxTexture* destination, const SGfxPixelBufferData& destinationSubresource,
                        CGfxTexture* source, const SGfxPixelBufferData& sourceSubresource) override;
    void Draw(uint32_t vertexCount, uint32_t firstVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) override;
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t firstVertex,
                       uint32_t firstInstance) override;
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t firstIndex,
                              int32_t baseVertex, uint32_t firstInstance) override;
    void Dispatch(uint32_t, uint32_t, uint32_t) override {}
    void SignalFence(CGfxFence*) override {}
    // False for any fence, since SignalFence records nothing. WaitForFence returns at once, but a
    // loop that polls this function until it turns true would not end.
    bool IsFenceSignalled(CGfxFence*) override { return false; }
    void WaitForFence(CGfxFence*) override {}
    void BeginOcclusionQuery(CGfxOcclusionQuery*) override {}
    void EndOcclusionQuery(CGfxOcclusionQuery*) override {}
    // Reports failure without writing the count, so the caller's variable keeps its earlier value.
    // Begin and End do nothing, so there is no result to wait for and the last argument has no
    // effect.
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery*, uint64_t&, bool) override
    {
        return GFX_QUERY_FAILED;
    }
    // Predication is not applied: draws between Begin and End are carried out whatever the query
    // would have said.
    void BeginPredication(CGfxOcclusionQuery*, bool) override {}
    void EndPredication(CGfxOcclusionQuery*) override {}
    void WriteTimeStamp(CGfxTimeStamp* timeStamp) override;
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& frequency,
                                       bool wait) override;
    void EndFrame(SGfxReleaseLists& releaseLists) override;
    void EndTimeStampFrame() override {}
    // Makes the swap chain's context current here and forces the master's default states.
    void SetCurrentSwapChain(CGfxSwapChain* swapChain) override;

    // The swap chain's blit: draws the image over the window's framebuffer with the blit effect.
    void DrawBlit(CGfxGL4Texture* image, uint32_t width, uint32_t height);
    // Makes the blit vertex buffer and effect when missing.
    void CreateBlitResources();
    // Null until CreateBlitResources has made the effect. The context keeps its own reference, and
    // the caller gets a plain pointer.
    CGfxEffect* GetBlitEffect() const { return m_blitEffect.Get(); }

    GLenum GetPrimitive() const { return m_primitive; }
    uint32_t GetCommandCount() const { return m_commandCount; }

private:
    // Indexes both m_framebuffers and m_caches, so an entry in one describes the same entry in the
    // other. FRAMEBUFFER_COUNT sizes both arrays and must stay last. Separate objects keep clears,
    // copies and resolves from disturbing the attachments of the render target framebuffer.
    enum EFramebuffer
    {
        FRAMEBUFFER_RENDER_TARGET,
        FRAMEBUFFER_CLEAR,
        // A resolve is a blit from a read framebuffer to a draw framebuffer, so the two sides need
        // an object each.
        FRAMEBUFFER_RESOLVE_SOURCE,
        FRAMEBUFFER_RESOLVE_DESTINATION,
        FRAMEBUFFER_COPY_SOURCE,
        FRAMEBUFFER_COUNT,
    };

    // One vertex buffer slot as the caller set it. GL ties the buffer, offset and stride to an
    // attribute rather than to a slot, so the values wait here until the shader's inputs are known
    // at the draw.
    struct SVertexBinding
    {
        CGfxGL4VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    // The blend state last sent to GL. Each target has six enums, matching the two factors and the
    // equation for colour and the same three for alpha, and four write masks for red, green, blue
    // and alpha.
    struct SBlendShadow
    {
        bool alphaToCoverage = false;
        bool independentBlend = false;
        // Invalid values, so the first state is applied in full.
        GLenum entries[kGfxMaxRenderTargets][6];
        GLboolean masks[kGfxMaxRenderTargets][4];
        GLboolean enabled[kGfxMaxRenderTargets];
        // Usual blend factors lie between 0 and 1, so the first one compared with -1 is seen as a
        // change.
        float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        uint32_t sampleMask = 0;
        bool initialised = false;
    };

    // The depth and stencil state last sent to GL. The test and write flags start at GL's own
    // initial values: depth test off, depth writes on, stencil test off.
    struct SDepthStencilShadow
    {
        GLboolean depthTest = GL_FALSE;
        GLboolean depthWrite = GL_TRUE;
        // GL_INVALID_ENUM equals no comparison function, so the first real one differs and is
        // sent. The stencil faces below start the same way.
        GLenum depthFunction = GL_INVALID_ENUM;
        GLboolean stencilTest = GL_FALSE;
        uint32_t reference = 0;
        uint32_t readMask = 255;
        uint32_t writeMask = 255;
        SGfxGL4StencilFace front{GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM};
        SGfxGL4StencilFace back{GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM};
        bool initialised = false;
    };

    // The rasterizer state last sent to GL. Not all starting values match a fresh context: GL
    // begins with counter-clockwise front faces, while frontCounterClockwise begins false. The
    // initialised flag tells such a starting shadow from one that has been applied.
    struct SRasterizerShadow
    {
        GLenum polygonMode = GL_INVALID_ENUM;
        GLenum cullFace = GL_INVALID_ENUM;
        int32_t depthBias = 0;
        float biasClamp = 0.0f;
        float slopeBias = 0.0f;
        bool polygonOffset = false;
        bool frontCounterClockwise = false;
        // GL expresses this the other way round: depth clipping is on while GL_DEPTH_CLAMP is
        // disabled.
        bool depthClip = true;
        bool scissor = false;
        bool multisample = true;
        bool initialised = false;
    };

    // One state-changing GL call.
    void CountCall(uint32_t calls = 1) { m_statistics.deviceCalls += calls; }
    // In the three Apply functions, force sends the state even where the shadow already matches.
    // That is needed after a change of context, because the shadow then describes the state of the
    // previous one.
    void ApplyBlendState(CGfxGL4BlendState* state, const float factor[4], uint32_t sampleMask, bool force);
    void ApplyDepthStencilState(CGfxGL4DepthStencilState* state, uint32_t reference, bool force);
    void ApplyRasterizerState(CGfxGL4RasterizerState* state, bool force);
    // The cache passed in must be the one of the framebuffer bound at framebufferTarget. With
    // another cache the comparison would be made against the wrong attachments and a needed change
    // could be left out.
    void Attach(GLenum framebufferTarget, SGfxGL4AttachmentCache& cache, const SGfxGL4Attachment* colors,
                uint32_t count, const SGfxGL4Attachment* depth);
    // Binds the clear framebuffer (or the window's) with the target; returns the binding to restore,
    // or -1 when none changed.
    GLint BindForClear(CGfxGL4RenderTarget* target, bool depth);
    // Binds the buffer's level as the read framebuffer's colour source of a copy; the caller keeps
    // the previous read binding.
    void BindCopySource(CGfxGL4PixelBuffer* from, uint32_t mipLevel);
    void SetUpVertexAttributes(uint32_t startInstance);
    void PrepareDraw();
    void PrepareInstancedDraw(uint32_t startInstance);
    // While an index buffer is bound, GL reads the pointer argument of an indexed draw as a byte
    // offset into that buffer, so the result is an offset in pointer form and must not be
    // dereferenced.
    const void* GetIndexPointer(uint32_t firstIndex) const;

    CGfxGL4MasterContext* m_master;
    uint32_t m_commandCount = 0;
    // The context the framebuffers were made in, and a serial that changes with it.
    SGfxGL4Context* m_objectContext = nullptr;
    uint32_t m_contextSerial = 0;
    // Framebuffer objects are not shared between GL contexts, unlike buffers and textures, so
    // these names mean something only in m_objectContext. Zero is GL's name for the window's
    // framebuffer and stands here for one not yet made.
    GLuint m_framebuffers[FRAMEBUFFER_COUNT] = {};
    GLuint m_scratchBuffer = 0;
    // There is a single scratch buffer, so this marks it as taken while a piece of work still
    // holds it.
    bool m_scratchBusy = false;

    // Only the first m_colorTargetCount entries are in use. These are plain pointers and keep no
    // target alive.
    CGfxGL4RenderTarget* m_colorTargets[kGfxMaxRenderTargets] = {};
    uint32_t m_colorTargetCount = 0;
    CGfxGL4RenderTarget* m_depthTarget = nullptr;
    // A new framebuffer object has nothing attached, so when the framebuffers are made again their
    // caches have to go back to the default state too.
    SGfxGL4AttachmentCache m_caches[FRAMEBUFFER_COUNT];

    SVertexBinding m_vertexBindings[kGfxGL4VertexBufferSlots];
    // Starts true so that the first draw sets up its attributes. Whatever changes the inputs of
    // that set-up has to raise it again, or a draw would read through old attribute pointers.
    bool m_bindingsDirty = true;
    CGfxGL4ShaderState* m_shaderState = nullptr;
    GLenum m_primitive = GL_TRIANGLES;
    CGfxGL4IndexBuffer* m_indexBuffer = nullptr;
    // In bytes, not in indices; it applies on top of the first index of a draw.
    uint32_t m_indexByteOffset = 0;

    // The three shadows describe the context that is current. State set in GL without going
    // through them makes a later comparison skip a call that was needed.
    SBlendShadow m_blend;
    SDepthStencilShadow m_depthStencil;
    SRasterizerShadow m_rasterizer;

    // Reference-holding pointers, both null until CreateBlitResources fills them.
    CVlmPtr<CGfxVertexBuffer> m_blitVertexBuffer;
    CVlmPtr<CGfxEffect> m_blitEffect;
};
