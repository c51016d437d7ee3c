// CGfxGL4MasterContext: the OpenGL 4.1 back end's device. It owns the master's context on the
// application window, reads the device limits once, keeps the default states and texture, creates
// every resource kind (on the render thread while it holds a context) and compiles GLSL stages.
#pragma once

#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_shadercache.h"

#include <GL/glew.h>
#include <atomic>

#include <cstdint>

struct SGfxGL4Context;

// The device limits, in the order they are read and logged.
struct SGfxGL4Caps
{
    int32_t maxTextureSize;
    int32_t max3DTextureSize;
    int32_t maxCubeMapTextureSize;
    int32_t maxArrayTextureLayers;
    int32_t maxSamples;
    int32_t maxDepthTextureSamples;
    int32_t maxColorTextureSamples;
    int32_t maxDrawBuffers;
    int32_t maxSampleMaskWords;
    int32_t maxViewports;
    int32_t maxVertexAttribs;
    int32_t maxPatchVertices;
    int32_t maxElementsVertices;
    int32_t maxElementsIndices;
    float maxViewportDims[2];
    float viewportBoundsRange[2];
    int32_t viewportSubpixelBits;
    int32_t maxVertexUniformComponents;
    int32_t maxVertexUniformVectors;
    int32_t maxCombinedVertexUniformComponents;
    int32_t maxVertexUniformBlocks;
    int32_t maxFragmentUniformComponents;
    int32_t maxFragmentUniformVectors;
    int32_t maxCombinedFragmentUniformComponents;
    int32_t maxFragmentUniformBlocks;
    int32_t maxUniformBlockSize;
    int32_t maxCombinedUniformBlocks;
    int32_t maxUniformBufferBindings;
    int32_t maxCombinedTextureImageUnits;
    int32_t maxColorAttachments;
    float maxAnisotropy;
};

// Zeroes the record and fills it from the current context.
void ReadGL4Caps(SGfxGL4Caps& caps);
// One information line per value, in the record's order.
void LogGL4Caps(const SGfxGL4Caps& caps);
// Appends {count, 0} for the sample counts walked from the last to the first, stopping at the first
// one above 8.
void AppendGL4MultisampleLevels(const GLint* counts, int count, CVlmArray<SGfxMultisampleLevel>& levels);

// One compiled GLSL stage.
class CGfxGL4Shader : public CGfxShader
{
public:
    CGfxGL4Shader(int stage, GLuint name) : m_stage(stage), m_name(name) {}
    ~CGfxGL4Shader() override;

    int GetStage() const { return m_stage; }
    GLuint GetName() const { return m_name; }

private:
    int m_stage;
    GLuint m_name;
};

class CGfxGL4TimeStamp : public CGfxTimeStamp
{
public:
    CGfxGL4TimeStamp();
    ~CGfxGL4TimeStamp() override;

    GLuint GetName() const { return m_name; }
    // A query never written has no result to wait for; set by the render context's WriteTimeStamp.
    bool IsWritten() const { return m_written; }
    void MarkWritten() { m_written = true; }

private:
    GLuint m_name = 0;
    bool m_written = false;
};

class CGfxGL4MasterContext : public CGfxMasterContextInterface, public CGfxMasterContextShaderAPI
{
public:
    // Publishes the object as the process's GL4 master.
    CGfxGL4MasterContext();
    ~CGfxGL4MasterContext() override;

    // The one GL4 master, or null.
    static CGfxGL4MasterContext* Get();

    CGfxRenderContextInterface* CreateRenderContext() override;
    // False when the master's context could not be made and made current, or offers no OpenGL 4.1.
    bool Init(const SGfxInitProperties* properties) override;
    void Shutdown() override;

    void CreateSwapChain(CVlmPtr<CGfxSwapChain>& out, const SGfxSwapChainProperties& properties) override;
    void CreateBlendState(CVlmPtr<CGfxBlendState>& out, const SGfxBlendStateProperties& properties) override;
    void CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                 const SGfxDepthStencilStateProperties& properties) override;
    void CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                               const SGfxRasterizerStateProperties& properties) override;
    void CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out, const SGfxVertexBufferProperties& properties,
                            const void* data, uint32_t dataSize) override;
    void CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out, const SGfxIndexBufferProperties& properties,
                           const void* data, uint32_t dataSize) override;
    void CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                              const SGfxConstantBufferProperties& properties, const void* data,
                              uint32_t dataSize) override;
    void CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties, const void* data,
                      uint32_t dataSize) override;
    void CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out, const SGfxPixelBufferProperties& properties,
                           const SGfxPixelBufferData* data, uint32_t count) override;
    void CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                            const SGfxRenderTargetView& view) override;
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override;
    void CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                             const SGfxBufferTextureView& view) override;
    void CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                               const SGfxRWBufferTextureView& view) override;
    void ResetShaderHeaderCache() override;
    void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                           const SGfxCreateShaderStateProperties& properties) override;
    void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) override;
    // OpenGL has neither here: always empty.
    void CreateFence(CVlmPtr<CGfxFence>& out) override;
    void CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate) override;
    void CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out) override;
    void GetCaps(SGfxCaps& caps) override;

    // Compiles one GLSL stage (1 pixel, any other vertex) on the calling thread.
    void CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage) override;

    // Runs create(result) on the render thread while it holds a context, waiting for it; otherwise on
    // the calling thread's own context, followed by glFlush so other contexts see the object.
    template <typename T, typename TCreate>
    void RunOnRenderThreadAndWait(CVlmPtr<T>& out, const TCreate& create);
    // Makes the buffer's GL object with its first bytes, posted when CanPostCreation allows.
    template <typename T, typename TBuffer>
    void MakeBuffer(CVlmPtr<T>& out, const CVlmPtr<TBuffer>& buffer, const void* data, uint32_t dataSize);

    SGfxGL4Context* GetContext() const { return m_context; }
    // Kept by the render thread as it takes up or drops a swap chain's context: while it holds one,
    // the tasks posted to it can make GL objects.
    void NoteRenderThreadContext(bool held)
    {
        m_renderThreadHasContext.store(held, std::memory_order_release);
    }
    // Whether an object that cannot fail may be made by a task posted to the render thread instead
    // of waiting for it: the render thread runs with a context and the caller is another thread.
    // Every later use of the object is posted after that task, so it finds the object made.
    bool CanPostCreation() const;
    // The master's context for the swap chain on the master's own window, which then draws and
    // presents with it instead of making a context of its own. Null for another window or while a
    // swap chain has it already.
    SGfxGL4Context* LendContext(SDL_Window* window);
    void ReturnContext() { m_contextLent = false; }
    const SGfxGL4Caps& GetGLCaps() const { return m_glCaps; }
    SDL_Window* GetWindow() const { return m_window; }
    CGfxBlendState* GetDefaultBlendState() const { return m_defaultBlendState.Get(); }
    CGfxDepthStencilState* GetDefaultDepthStencilState() const { return m_defaultDepthStencilState.Get(); }
    CGfxRasterizerState* GetDefaultRasterizerState() const { return m_defaultRasterizerState.Get(); }
    CGfxTexture* GetDefaultTexture() const { return m_defaultTexture.Get(); }

private:
    void CreateDefaultObjects();
    void DestroyContext();

    SGfxGL4Context* m_context = nullptr;
    SGfxGL4Caps m_glCaps = {};
    CVlmPtr<CGfxBlendState> m_defaultBlendState;
    CVlmPtr<CGfxDepthStencilState> m_defaultDepthStencilState;
    CVlmPtr<CGfxRasterizerState> m_defaultRasterizerState;
    CVlmPtr<CGfxTexture> m_defaultTexture;
    SDL_Window* m_window = nullptr;
    bool m_contextLent = false;
    std::atomic<bool> m_renderThreadHasContext{false};
};
