// The OpenGL objects behind the front end's resource kinds: buffers, pixel buffers, render targets,
// textures, buffer textures, samplers and the three fixed-function states converted to GL values
// once; the EGfxFormat table; and the scoped bindings every creation and the render context use.
#pragma once

#include "vlm_gfx2/gfx_interfaces.h"

#include <GL/glew.h>

#include <cstdint>

// How a format is allocated, uploaded and read as a vertex attribute.
struct SGfxGL4FormatInfo
{
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum type;
    // Vertex-attribute size; GL_BGRA for B8G8R8A8_UNORM.
    GLint components;
};

// Formats outside 0 to 65 answer as Unknown.
const SGfxGL4FormatInfo& GetGL4FormatInfo(uint32_t format);

// The binding query of a buffer or texture target; GL_INVALID_ENUM for other targets.
GLenum GetGL4BufferBindingQuery(GLenum target);
GLenum GetGL4TextureBindingQuery(GLenum target);

class CGfxGL4ScopedBuffer
{
public:
    CGfxGL4ScopedBuffer(GLenum target, GLuint buffer);
    ~CGfxGL4ScopedBuffer();
    CGfxGL4ScopedBuffer(const CGfxGL4ScopedBuffer&) = delete;
    CGfxGL4ScopedBuffer& operator=(const CGfxGL4ScopedBuffer&) = delete;

private:
    GLenum m_target;
    GLint m_saved = 0;
    bool m_changed;
};

class CGfxGL4ScopedTexture
{
public:
    CGfxGL4ScopedTexture(GLenum target, GLuint texture);
    ~CGfxGL4ScopedTexture();
    CGfxGL4ScopedTexture(const CGfxGL4ScopedTexture&) = delete;
    CGfxGL4ScopedTexture& operator=(const CGfxGL4ScopedTexture&) = delete;

private:
    GLenum m_target;
    GLint m_saved = 0;
    bool m_changed;
};

// Saves and restores the framebuffer bound to GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER.
class CGfxGL4ScopedFramebuffer
{
public:
    explicit CGfxGL4ScopedFramebuffer(GLenum target);
    ~CGfxGL4ScopedFramebuffer();
    CGfxGL4ScopedFramebuffer(const CGfxGL4ScopedFramebuffer&) = delete;
    CGfxGL4ScopedFramebuffer& operator=(const CGfxGL4ScopedFramebuffer&) = delete;

private:
    GLenum m_target;
    GLint m_saved = 0;
};

class CGfxGL4ScopedProgram
{
public:
    explicit CGfxGL4ScopedProgram(GLuint program);
    ~CGfxGL4ScopedProgram();
    CGfxGL4ScopedProgram(const CGfxGL4ScopedProgram&) = delete;
    CGfxGL4ScopedProgram& operator=(const CGfxGL4ScopedProgram&) = delete;

private:
    GLint m_saved = 0;
    bool m_changed;
};

// The GL usage hint of a buffer's access and processor access.
GLenum GetGL4BufferUsage(uint32_t access, uint32_t processorAccess);

// Second base of the four buffer kinds.
class CGfxGL4BaseBuffer
{
public:
    GLuint GetName() const { return m_name; }

protected:
    ~CGfxGL4BaseBuffer();
    // Generates the name and fills the buffer; data may be null.
    void Allocate(GLenum target, uint32_t byteSize, uint32_t access, uint32_t processorAccess,
                  const void* data, uint32_t dataSize);

    GLuint m_name = 0;
};

class CGfxGL4VertexBuffer : public CGfxVertexBuffer, public CGfxGL4BaseBuffer
{
public:
    explicit CGfxGL4VertexBuffer(const SGfxVertexBufferProperties& properties);
    // Makes the GL buffer with its first bytes.
    void Create(const void* data, uint32_t dataSize);
};

class CGfxGL4IndexBuffer : public CGfxIndexBuffer, public CGfxGL4BaseBuffer
{
public:
    explicit CGfxGL4IndexBuffer(const SGfxIndexBufferProperties& properties);
    void Create(const void* data, uint32_t dataSize);

    uint32_t GetIndexSize() const { return m_indexSize; }
    GLenum GetIndexType() const { return m_indexType; }

private:
    uint32_t m_indexSize;
    GLenum m_indexType;
};

class CGfxGL4ConstantBuffer : public CGfxConstantBuffer, public CGfxGL4BaseBuffer
{
public:
    explicit CGfxGL4ConstantBuffer(const SGfxConstantBufferProperties& properties);
    void Create(const void* data, uint32_t dataSize);
};

class CGfxGL4Buffer : public CGfxBuffer, public CGfxGL4BaseBuffer
{
public:
    explicit CGfxGL4Buffer(const SGfxBufferProperties& properties);
    void Create(const void* data, uint32_t dataSize);
};

// Map mode of a pixel buffer that is not mapped.
constexpr uint32_t kGfxGL4NotMapped = 4;

class CGfxGL4PixelBuffer : public CGfxPixelBuffer
{
public:
    explicit CGfxGL4PixelBuffer(const SGfxPixelBufferProperties& properties);
    ~CGfxGL4PixelBuffer() override;

    // False for the kinds OpenGL cannot make here (1d, 3d).
    bool Create(const SGfxPixelBufferData* data, uint32_t count);
    // Whether Create can make a buffer of these properties: it depends on nothing else.
    static bool IsCreatable(const SGfxPixelBufferProperties& properties);

    // GL_TEXTURE_2D, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_2D_ARRAY.
    GLenum GetTarget() const { return m_target; }

    GLuint m_texture = 0;
    // Read-back pixel buffers only.
    GLuint m_buffer = 0;
    // The window's own framebuffer: nothing to delete, framebuffer 0 to bind.
    bool m_isWindowFramebuffer = false;
    uint32_t m_mapMode = kGfxGL4NotMapped;

private:
    bool Create2D(const SGfxPixelBufferData* data, uint32_t count);
    bool CreateArray(const SGfxPixelBufferData* data, uint32_t count);

    GLenum m_target = GL_TEXTURE_2D;
};

class CGfxGL4RenderTarget : public CGfxRenderTarget
{
public:
    CGfxGL4RenderTarget(CGfxGL4PixelBuffer* pixelBuffer, const SGfxRenderTargetView& view)
        : m_pixelBuffer(pixelBuffer), m_view(view)
    {
    }

    CGfxGL4PixelBuffer* GetPixelBuffer() const { return m_pixelBuffer.Get(); }
    const SGfxRenderTargetView& GetView() const { return m_view; }

private:
    CVlmPtr<CGfxGL4PixelBuffer> m_pixelBuffer;
    SGfxRenderTargetView m_view;
};

// Samples the whole of its pixel buffer's texture; the view is kept, not read.
class CGfxGL4Texture : public CGfxTexture
{
public:
    CGfxGL4Texture(CGfxGL4PixelBuffer* pixelBuffer, const SGfxTextureView& view);

    void Swap(CGfxTexture& other) override;

    CGfxGL4PixelBuffer* GetPixelBuffer() const override { return m_pixelBuffer.Get(); }
    const SGfxTextureView& GetView() const { return m_view; }

private:
    CVlmPtr<CGfxGL4PixelBuffer> m_pixelBuffer;
    SGfxTextureView m_view;
};

class CGfxGL4BufferTexture : public CGfxBufferTexture
{
public:
    CGfxGL4BufferTexture(CGfxGL4Buffer* buffer, const SGfxBufferTextureView& view);
    ~CGfxGL4BufferTexture() override;

    GLuint GetTextureName() const { return m_texture; }

private:
    GLuint m_texture = 0;
};

class CGfxGL4Sampler : public CGfxSampler
{
public:
    explicit CGfxGL4Sampler(const SGfxSamplerProperties& properties);
    ~CGfxGL4Sampler() override;

    // Makes the GL sampler object; maxAnisotropy: the gfx system's setting, for properties that ask
    // for it.
    void Create(uint32_t maxAnisotropy);
    // Exchanges the GL sampler objects; on the render thread while it runs, after the objects'
    // creation that may still be queued there.
    void Swap(CGfxSampler& other) override;

    GLuint GetName() const { return m_name; }

private:
    GLuint m_name = 0;
};

struct SGfxGL4BlendEntry
{
    bool enabled = false;
    GLenum sourceColor = GL_ONE;
    GLenum destinationColor = GL_ZERO;
    GLenum colorEquation = GL_FUNC_ADD;
    GLenum sourceAlpha = GL_ONE;
    GLenum destinationAlpha = GL_ZERO;
    GLenum alphaEquation = GL_FUNC_ADD;
    bool writeRed = true;
    bool writeGreen = true;
    bool writeBlue = true;
    bool writeAlpha = true;
};

class CGfxGL4BlendState : public CGfxBlendState
{
public:
    explicit CGfxGL4BlendState(const SGfxBlendStateProperties& properties);

    SGfxGL4BlendEntry m_entries[kGfxMaxRenderTargets];
};

struct SGfxGL4StencilFace
{
    GLenum fail = GL_KEEP;
    GLenum depthFail = GL_KEEP;
    GLenum pass = GL_KEEP;
    GLenum function = GL_ALWAYS;
};

class CGfxGL4DepthStencilState : public CGfxDepthStencilState
{
public:
    explicit CGfxGL4DepthStencilState(const SGfxDepthStencilStateProperties& properties);

    GLenum m_depthFunction = GL_LESS;
    SGfxGL4StencilFace m_front;
    SGfxGL4StencilFace m_back;
    bool m_facesEqual = false;
};

class CGfxGL4RasterizerState : public CGfxRasterizerState
{
public:
    explicit CGfxGL4RasterizerState(const SGfxRasterizerStateProperties& properties);

    GLenum m_polygonMode = GL_FILL;
    // 0: no culling.
    GLenum m_cullFace = GL_BACK;
    bool m_polygonOffset = false;
};

GLenum GetGL4BlendFactor(uint32_t factor);
GLenum GetGL4BlendEquation(uint32_t operation);
GLenum GetGL4Comparison(uint32_t comparison);
GLenum GetGL4StencilOperation(uint32_t operation);
GLenum GetGL4AddressMode(uint32_t address);
