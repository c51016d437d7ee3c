/*
 * Implements the OpenGL 4.1 back end: it makes the GL context on the application window, reads its
 * limits and creates the GPU objects the engine asks for. Pipeline states, views and swap chains
 * are built on the calling thread. Buffers, images and samplers are posted to the render thread
 * when CanPostCreation allows it, so the caller holds an object whose GL part follows later. What
 * cannot be posted goes through RunOnRenderThreadAndWait, which falls back to the calling thread.
 * Init comes first, because the limits and the default objects need its context.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_debug.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_program_cache.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_render_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_swap_chain.h"
#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The master context constructed last; Get hands it out, and it is null before the first one
// exists.
CGfxGL4MasterContext* s_master = nullptr;

// The most sample counts the multisample query hands back.
constexpr int kMaxSampleCounts = 256;
constexpr uint32_t kDefaultTextureSize = 4;

// Tells how a field is stored. Both float kinds are read by the same GL call, which writes as many
// values as the query has, so a CAPS_FLOAT_PAIR field needs room for two floats.
enum ECapsKind
{
    CAPS_INT,
    CAPS_FLOAT_PAIR,
    CAPS_FLOAT,
};

struct SCapsEntry
{
    const char* name;
    GLenum query;
    size_t offset;
    ECapsKind kind;
};

// The # operator takes the argument before macro expansion, so the log shows the text
// GL_MAX_SAMPLES, while the second use of the argument expands to the enum's number.
#define VLM_GL4_CAPS(query, field, kind)                                                                     \
    {                                                                                                        \
#query, query, offsetof(SGfxGL4Caps, field), kind                                                    \
    }

// One table drives both reading and logging, so a new limit needs only a field and a row. The kind
// has to match the field's type, because the offset carries no type and nothing checks it:
// CAPS_INT needs a 32-bit integer, the other two need floats.
const SCapsEntry kCapsEntries[] = {
    VLM_GL4_CAPS(GL_MAX_TEXTURE_SIZE, maxTextureSize, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_3D_TEXTURE_SIZE, max3DTextureSize, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_CUBE_MAP_TEXTURE_SIZE, maxCubeMapTextureSize, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_ARRAY_TEXTURE_LAYERS, maxArrayTextureLayers, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_SAMPLES, maxSamples, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_DEPTH_TEXTURE_SAMPLES, maxDepthTextureSamples, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COLOR_TEXTURE_SAMPLES, maxColorTextureSamples, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_DRAW_BUFFERS, maxDrawBuffers, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_SAMPLE_MASK_WORDS, maxSampleMaskWords, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VIEWPORTS, maxViewports, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VERTEX_ATTRIBS, maxVertexAttribs, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_PATCH_VERTICES, maxPatchVertices, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_ELEMENTS_VERTICES, maxElementsVertices, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_ELEMENTS_INDICES, maxElementsIndices, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VIEWPORT_DIMS, maxViewportDims, CAPS_FLOAT_PAIR),
    VLM_GL4_CAPS(GL_VIEWPORT_BOUNDS_RANGE, viewportBoundsRange, CAPS_FLOAT_PAIR),
    VLM_GL4_CAPS(GL_VIEWPORT_SUBPIXEL_BITS, viewportSubpixelBits, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VERTEX_UNIFORM_COMPONENTS, maxVertexUniformComponents, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VERTEX_UNIFORM_VECTORS, maxVertexUniformVectors, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, maxCombinedVertexUniformComponents, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_VERTEX_UNIFORM_BLOCKS, maxVertexUniformBlocks, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, maxFragmentUniformComponents, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_FRAGMENT_UNIFORM_VECTORS, maxFragmentUniformVectors, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, maxCombinedFragmentUniformComponents, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, maxFragmentUniformBlocks, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_UNIFORM_BLOCK_SIZE, maxUniformBlockSize, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COMBINED_UNIFORM_BLOCKS, maxCombinedUniformBlocks, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_UNIFORM_BUFFER_BINDINGS, maxUniformBufferBindings, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, maxCombinedTextureImageUnits, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_COLOR_ATTACHMENTS, maxColorAttachments, CAPS_INT),
    VLM_GL4_CAPS(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy, CAPS_FLOAT),
};

#undef VLM_GL4_CAPS

// Turns the byte offset of a row back into a typed pointer into caps. The caller picks T from
// entry.kind.
template <typename T>
T* CapsField(SGfxGL4Caps& caps, const SCapsEntry& entry)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&caps) + entry.offset);
}

template <typename T>
const T* CapsField(const SGfxGL4Caps& caps, const SCapsEntry& entry)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(&caps) + entry.offset);
}

CGfxMasterContextInterface* CreateGL4BackEnd()
{
    return new CGfxGL4MasterContext;
}

// Runs during static initialisation, before main. The order between source files is not fixed
// there, so RegisterGfxBackEnd must not rely on another file's global having been constructed.
const bool s_registered = []
{
    RegisterGfxBackEnd(GFX_RENDER_TYPE_OPENGL, &CreateGL4BackEnd);
    return true;
}();

} // namespace

// Needs a current GL context on the calling thread.
void ReadGL4Caps(SGfxGL4Caps& caps)
{
    // GL leaves the destination alone when it rejects a query, for example the anisotropy limit
    // without its extension. Resetting first means such a field holds its default and not a value
    // from an earlier read.
    caps = SGfxGL4Caps();
    for (const SCapsEntry& entry : kCapsEntries)
    {
        if (entry.kind == CAPS_INT)
            glGetIntegerv(entry.query, CapsField<GLint>(caps, entry));
        else
            glGetFloatv(entry.query, CapsField<GLfloat>(caps, entry));
    }
}

void LogGL4Caps(const SGfxGL4Caps& caps)
{
    for (const SCapsEntry& entry : kCapsEntries)
    {
        switch (entry.kind)
        {
        case CAPS_INT:
            VLM_LOG_DEBUG("%s: %d", entry.name, int(*CapsField<int32_t>(caps, entry)));
            break;
        case CAPS_FLOAT_PAIR:
        {
            const float* pair = CapsField<float>(caps, entry);
            VLM_LOG_DEBUG("%s: %.3f, %.3f", entry.name, double(pair[0]), double(pair[1]));
            break;
        }
        case CAPS_FLOAT:
            VLM_LOG_DEBUG("%s: %.3f", entry.name, double(*CapsField<float>(caps, entry)));
            break;
        }
    }
}

// GL lists sample counts from the largest to the smallest, so walking backwards yields ascending
// levels, and the first count above 8 ends the loop because the rest are larger still. With counts
// 16, 8, 4, 2 the levels added are 2, 4 and 8. A count of 0 adds nothing.
void AppendGL4MultisampleLevels(const GLint* counts, int count, CVlmArray<SGfxMultisampleLevel>& levels)
{
    for (int i = count - 1; i >= 0; --i)
    {
        if (counts[i] > 8)
            break;
        SGfxMultisampleLevel level;
        level.sampleCount = uint32_t(counts[i]);
        level.qualityLevels = 0;
        levels.Add(level);
    }
}

// Owns the shader name passed to it by CreateShader. GL keeps a deleted shader alive while it is
// attached to a program, so programs that still have it attached are not disturbed.
CGfxGL4Shader::~CGfxGL4Shader()
{
    if (m_name)
        glDeleteShader(m_name);
}

// Needs a current GL context, which is why CreateTimeStamp constructs it inside
// RunOnRenderThreadAndWait.
CGfxGL4TimeStamp::CGfxGL4TimeStamp()
{
    glGenQueries(1, &m_name);
}

CGfxGL4TimeStamp::~CGfxGL4TimeStamp()
{
    if (m_name)
        glDeleteQueries(1, &m_name);
}

CGfxGL4MasterContext::CGfxGL4MasterContext()
{
    s_master = this;
}

CGfxGL4MasterContext::~CGfxGL4MasterContext()
{
    // Only the registered master clears the pointer, so destroying an older one does not
    // unregister a newer one.
    if (s_master == this)
        s_master = nullptr;
    // The default objects are released ahead of DestroyContext, so they do not outlast a context
    // that is still there. After Shutdown that call finds no context and returns at once.
    m_defaultTexture.Reset();
    m_defaultRasterizerState.Reset();
    m_defaultDepthStencilState.Reset();
    m_defaultBlendState.Reset();
    DestroyContext();
}

CGfxGL4MasterContext* CGfxGL4MasterContext::Get()
{
    return s_master;
}

CGfxRenderContextInterface* CGfxGL4MasterContext::CreateRenderContext()
{
    return new CGfxGL4RenderContext(this);
}

// Each failure logs its reason, destroys what was made so far and returns false, so m_context is
// null again after a failed Init. Null properties are allowed and mean a null window.
bool CGfxGL4MasterContext::Init(const SGfxInitProperties* properties)
{
    m_window = properties ? properties->window : nullptr;
    m_context = CreateWindowGLContext(m_window, false);
    // CreateWindowGLContext reports failure through a null renderContext in the struct it returns,
    // so the struct still has to be freed by DestroyContext.
    if (!m_context->renderContext)
    {
        VLM_LOG_ERROR("Could not create the OpenGL context on the application window.");
        DestroyContext();
        return false;
    }
    EnableGLDebugOutput(m_context);
    if (!MakeGLContextCurrent(m_context))
    {
        VLM_LOG_ERROR("Could not make the OpenGL context current.");
        DestroyContext();
        return false;
    }
    // The GLSL builder writes "#version 410" sources, which an older context would refuse. The
    // version string in the log can be read only now that the context is current.
    if (!GLEW_VERSION_4_1)
    {
        VLM_LOG_ERROR("The OpenGL context offers no OpenGL 4.1 (version %s).",
                      reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        DestroyContext();
        return false;
    }
    ReadGL4ProgramCacheDriver();
    // The limits are stored once here, and GetCaps later copies from m_glCaps without asking for
    // them again.
    ReadGL4Caps(m_glCaps);
    LogGL4Caps(m_glCaps);
    CreateDefaultObjects();
    return true;
}

// Makes the default states and a small black, fully transparent texture. If its pixel buffer
// cannot be made, m_defaultTexture is left unset and Init still succeeds.
void CGfxGL4MasterContext::CreateDefaultObjects()
{
    CreateBlendState(m_defaultBlendState, SGfxBlendStateProperties());
    CreateDepthStencilState(m_defaultDepthStencilState, SGfxDepthStencilStateProperties());
    CreateRasterizerState(m_defaultRasterizerState, SGfxRasterizerStateProperties());

    SGfxPixelBufferProperties properties(kDefaultTextureSize, kDefaultTextureSize, GFX_FORMAT_R8G8B8A8_UNORM,
                                         kGfxUsageShaderResource);
    // 4 x 4 texels of 4 bytes make 64 zero bytes. The array may live on the stack because
    // CreatePixelBuffer either copies the pixels or waits until they have been used.
    const uint8_t zeros[kDefaultTextureSize * kDefaultTextureSize * 4] = {};
    SGfxPixelBufferData record;
    record.width = kDefaultTextureSize;
    record.height = kDefaultTextureSize;
    record.depth = 1;
    record.byteSize = sizeof(zeros);
    record.data = zeros;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    CreatePixelBuffer(pixelBuffer, properties, &record, 1);
    if (pixelBuffer)
        CreateTexture(m_defaultTexture, pixelBuffer.Get(), SGfxTextureView());
}

// May be called repeatedly: after the first time m_context is null and nothing happens.
void CGfxGL4MasterContext::DestroyContext()
{
    if (!m_context)
        return;
    // The context is detached from this thread first, so that the thread's current context does
    // not refer to the struct deleted below.
    if (GetCurrentGLContext() == m_context)
        MakeGLContextCurrent(nullptr);
    if (m_context->renderContext)
        wglDeleteContext(m_context->renderContext);
    delete m_context;
    m_context = nullptr;
}

// Hands out the context at most once, and only for the window Init was given. A null window,
// another window or a second request gets null, so the borrower needs a fallback. The master keeps
// its own pointer as well.
SGfxGL4Context* CGfxGL4MasterContext::LendContext(SDL_Window* window)
{
    if (!m_context || !window || window != m_window || m_contextLent)
        return nullptr;
    m_contextLent = true;
    return m_context;
}

void CGfxGL4MasterContext::Shutdown()
{
    // Detaches whatever context this thread has current, even one other than m_context.
    MakeGLContextCurrent(nullptr);
    DestroyContext();
}

// Runs create in a render thread task and blocks until it is done, or runs it on the calling
// thread when the render thread is not running or has no GL context yet. An out left empty
// afterwards means that create made nothing.
template <typename T, typename TCreate>
void CGfxGL4MasterContext::RunOnRenderThreadAndWait(CVlmPtr<T>& out, const TCreate& create)
{
    CVlmPtr<T> result;
    // Starts as true and is cleared only by the task itself, so a task that ends without having
    // run also leads to the fallback below.
    bool notRun = true;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (gfx && gfx->GetRenderThread().IsRunning())
    {
        // The task may capture locals by reference because Wait keeps this stack frame alive until
        // the task has finished.
        CVlmPtr<CGfxTask> task = PostRenderThreadTask(
            [&]()
            {
                notRun = false;
                // Without a current swap chain the render thread has no GL context yet.
                CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
                if (!context || !context->GetBackEnd()->GetCurrentSwapChain())
                {
                    notRun = true;
                    return;
                }
                create(result);
            });
        task->Wait();
    }
    if (notRun)
    {
        // The flush hands the creation commands to the driver. Otherwise they could still be
        // queued in this context when another context that shares its objects uses the new one.
        EnsureGLContextCurrent(this);
        create(result);
        glFlush();
    }
    // Assigned even when create failed, so an object that out held before is not mistaken for the
    // new one.
    out = result;
}

void CGfxGL4MasterContext::CreateSwapChain(CVlmPtr<CGfxSwapChain>& out,
                                           const SGfxSwapChainProperties& properties)
{
    // On the calling thread: the swap chain's context is made on the window here.
    CVlmPtr<CGfxGL4SwapChain> swapChain(new CGfxGL4SwapChain(properties));
    if (swapChain->SetUp())
    {
        out = swapChain.Get();
        return;
    }
    // On failure the caller gets an empty pointer, and the half-built swap chain is released when
    // its local pointer goes out of scope.
    out.Reset();
    VLM_LOG_ERROR("Failed creating swap chain");
}

// The pipeline states, render targets and textures hold no GL object of their own (they are applied
// or bound at the draw), so they are made on the calling thread without waiting for a turn of the
// render thread, which may be busy with the first frame's resources.

void CGfxGL4MasterContext::CreateBlendState(CVlmPtr<CGfxBlendState>& out,
                                            const SGfxBlendStateProperties& properties)
{
    out = new CGfxGL4BlendState(properties);
}

void CGfxGL4MasterContext::CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                                   const SGfxDepthStencilStateProperties& properties)
{
    out = new CGfxGL4DepthStencilState(properties);
}

void CGfxGL4MasterContext::CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                                                 const SGfxRasterizerStateProperties& properties)
{
    out = new CGfxGL4RasterizerState(properties);
}

void CGfxGL4MasterContext::CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out,
                                              const SGfxVertexBufferProperties& properties, const void* data,
                                              uint32_t dataSize)
{
    MakeBuffer(out, CVlmPtr<CGfxGL4VertexBuffer>(new CGfxGL4VertexBuffer(properties)), data, dataSize);
}

void CGfxGL4MasterContext::CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out,
                                             const SGfxIndexBufferProperties& properties, const void* data,
                                             uint32_t dataSize)
{
    MakeBuffer(out, CVlmPtr<CGfxGL4IndexBuffer>(new CGfxGL4IndexBuffer(properties)), data, dataSize);
}

void CGfxGL4MasterContext::CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                                                const SGfxConstantBufferProperties& properties,
                                                const void* data, uint32_t dataSize)
{
    MakeBuffer(out, CVlmPtr<CGfxGL4ConstantBuffer>(new CGfxGL4ConstantBuffer(properties)), data, dataSize);
}

void CGfxGL4MasterContext::CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties,
                                        const void* data, uint32_t dataSize)
{
    MakeBuffer(out, CVlmPtr<CGfxGL4Buffer>(new CGfxGL4Buffer(properties)), data, dataSize);
}

namespace
{
// Uploads up to this size are copied and made without waiting; larger ones wait rather than hold
// their pixels twice.
constexpr uint64_t kPostedUploadBytes = 1024 * 1024;

// Queues the making of an object behind the render thread's work; create answers whether it made
// it. Only a swap chain's removal queued before the task can take the context away.
template <typename TCreate>
void PostCreation(const char* kind, TCreate create)
{
    // Captures by value because nobody waits for this task: by the time it runs, the caller's
    // frame may be gone. Whatever create uses therefore has to be owned by create itself.
    PostRenderThreadTask(
        [kind, create]()
        {
            // The caller already holds the object by now, so a failure can only be logged here.
            if (!GetCurrentGLContext() || !create())
                VLM_LOG_ERROR("Failed creating %s", kind);
        });
}

// The bytes GL reads from one record: a whole compressed block list, else one tightly packed image.
uint64_t GetUploadBytes(const SGfxPixelBufferProperties& properties, const SGfxPixelBufferData& record)
{
    // Block-compressed formats hand their byte count with the record.
    if (GetFormatBlockBytes(properties.format) >= 2)
        return record.byteSize;
    // Widening to 64 bits before multiplying prevents overflow for large sizes. A 64 x 64 image at
    // 32 bits per pixel gives 64 * 64 * 32 / 8 = 16384 bytes.
    return uint64_t(record.width) * record.height * GetFormatBitsPerPixel(properties.format) / 8;
}

// The pixels of an upload with their records, owned, so that the caller's memory may go at once.
struct SPostedUpload
{
    // After Take these records point into bytes, so bytes must not be resized afterwards. A copy
    // of the struct would still point into the original, which is why it is shared through a
    // shared_ptr.
    std::vector<SGfxPixelBufferData> records;
    std::vector<uint8_t> bytes;

    // Returns false, with nothing copied, when the pixels exceed the limit. A 512 x 512 image at
    // 32 bits per pixel has exactly 1048576 bytes and still fits.
    bool Take(const SGfxPixelBufferProperties& properties, const SGfxPixelBufferData* data, uint32_t count)
    {
        uint64_t total = 0;
        for (uint32_t i = 0; i < count; ++i)
            total += data[i].data ? GetUploadBytes(properties, data[i]) : 0;
        if (total > kPostedUploadBytes)
            return false;
        // Sized once for all records, so the pointers stored in the loop below stay valid.
        bytes.resize(size_t(total));
        records.assign(data, data + count);
        size_t offset = 0;
        // Packs the pixels one after another. With records of 100 bytes, no data and 50 bytes, the
        // total is 150, the first is copied to offset 0 and the third to offset 100; the second
        // keeps its null pointer.
        for (SGfxPixelBufferData& record : records)
        {
            if (!record.data)
                continue;
            const size_t size = size_t(GetUploadBytes(properties, record));
            std::memcpy(bytes.data() + offset, record.data, size);
            record.data = bytes.data() + offset;
            offset += size;
        }
        return true;
    }
};
} // namespace

// Shared by the four kinds of buffer. On the posted way out is set before the GL buffer exists, so
// GL work that uses it has to be queued after this call.
template <typename T, typename TBuffer>
void CGfxGL4MasterContext::MakeBuffer(CVlmPtr<T>& out, const CVlmPtr<TBuffer>& buffer, const void* data,
                                      uint32_t dataSize)
{
    // A buffer cannot fail: its first bytes are copied and it is made in the render thread's order.
    if (CanPostCreation() && dataSize <= kPostedUploadBytes)
    {
        // Stays null when there is no initial data, and Create then gets a null pointer and size
        // 0. Holding the bytes through a shared_ptr lets the task be copied without copying them.
        std::shared_ptr<std::vector<uint8_t>> bytes;
        if (data && dataSize)
            bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                           static_cast<const uint8_t*>(data) + dataSize);
        PostCreation("buffer",
                     [buffer, bytes]()
                     {
                         buffer->Create(bytes ? bytes->data() : nullptr, bytes ? uint32_t(bytes->size()) : 0);
                         return true;
                     });
        out = buffer.Get();
        return;
    }
    // Here the data is read where it lies, without a copy, since the caller is blocked until
    // Create has returned.
    RunOnRenderThreadAndWait(out,
                             [&](CVlmPtr<T>& result)
                             {
                                 buffer->Create(data, dataSize);
                                 result = buffer.Get();
                             });
}

void CGfxGL4MasterContext::CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out,
                                             const SGfxPixelBufferProperties& properties,
                                             const SGfxPixelBufferData* data, uint32_t count)
{
    // A GUI loading its images would otherwise wait for each one behind the render thread's work for
    // the first frame (its shaders take the driver many milliseconds). An image that can be made at
    // all is uploaded there later, before any use posted after it. Images without pixels (targets
    // whose GL texture the caller may set up at once), read-back buffers and large uploads wait.
    std::shared_ptr<SPostedUpload> upload;
    // IsCreatable is asked beforehand because a posted creation cannot report failure to the
    // caller. Images that fail it take the waiting way, where out ends up empty.
    if (data && count > 0 && CanPostCreation() && properties.access != 2 &&
        CGfxGL4PixelBuffer::IsCreatable(properties))
    {
        upload = std::make_shared<SPostedUpload>();
        // Too many bytes: dropping the upload selects the waiting way below.
        if (!upload->Take(properties, data, count))
            upload.reset();
    }
    if (upload)
    {
        CVlmPtr<CGfxGL4PixelBuffer> pixelBuffer(new CGfxGL4PixelBuffer(properties));
        // The task holds a reference to both the object and the pixels, so they last until it has
        // run, even if the caller drops the pixel buffer at once.
        PostCreation("pixel buffer",
                     [pixelBuffer, upload]() {
                         return pixelBuffer->Create(upload->records.data(), uint32_t(upload->records.size()));
                     });
        out = pixelBuffer.Get();
        return;
    }
    RunOnRenderThreadAndWait(out,
                             [&](CVlmPtr<CGfxPixelBuffer>& result)
                             {
                                 CVlmPtr<CGfxGL4PixelBuffer> pixelBuffer(new CGfxGL4PixelBuffer(properties));
                                 if (pixelBuffer->Create(data, count))
                                     result = pixelBuffer.Get();
                                 else
                                     VLM_LOG_ERROR("Failed creating pixel buffer");
                             });
}

// A null pixel buffer gives an empty out without a log entry. The cast is unchecked, so the pixel
// buffer must have been made by this back end.
void CGfxGL4MasterContext::CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                                              const SGfxRenderTargetView& view)
{
    out.Reset();
    if (!pixelBuffer)
        return;
    if (!Get())
    {
        VLM_LOG_ERROR("Failed creating rendertarget");
        return;
    }
    out = new CGfxGL4RenderTarget(static_cast<CGfxGL4PixelBuffer*>(pixelBuffer), view);
}

void CGfxGL4MasterContext::CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                                         const SGfxTextureView& view)
{
    out.Reset();
    if (!pixelBuffer)
        return;
    out = new CGfxGL4Texture(static_cast<CGfxGL4PixelBuffer*>(pixelBuffer), view);
}

void CGfxGL4MasterContext::CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                                               const SGfxBufferTextureView& view)
{
    out.Reset();
    if (!buffer)
        return;
    // Unlike a texture view, this one is made with a GL context current. The buffer is captured as
    // the caller's plain pointer, which is enough because the caller waits here.
    RunOnRenderThreadAndWait(out,
                             [&](CVlmPtr<CGfxBufferTexture>& result) {
                                 result = new CGfxGL4BufferTexture(static_cast<CGfxGL4Buffer*>(buffer), view);
                             });
}

void CGfxGL4MasterContext::CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                                                 const SGfxRWBufferTextureView&)
{
    out.Reset();
    // OpenGL 4.1 has no writable buffer textures.
    if (buffer)
        VLM_LOG_ERROR("Failed creating rw buffer texture");
}

void CGfxGL4MasterContext::ResetShaderHeaderCache()
{
    ResetGLSLPreambleCache();
}

void CGfxGL4MasterContext::CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                                             const SGfxCreateShaderStateProperties& properties)
{
    // A program the cache knows needs no GL call before its first use, so it is made on the calling
    // thread: a GUI loading dozens of effects then waits for no turn of the render thread, which is
    // busy making the first frame's resources. Only the others compile there.
    CVlmPtr<CGfxGL4ShaderState> state(new CGfxGL4ShaderState);
    // Prepare fills one source for each stage, and Compile takes the same strings.
    CString sources[kGfxShaderStageCount];
    const bool built = state->Prepare(properties, sources);
    // A failed Prepare does not end the attempt: Compile still runs and is told through built that
    // the sources are incomplete.
    if (built && !state->NeedsCompile())
        out = state.Get();
    else
        RunOnRenderThreadAndWait(out,
                                 [&](CVlmPtr<CGfxShaderState>& result)
                                 {
                                     if (state->Compile(properties, sources, built))
                                         result = state.Get();
                                 });
    // Covers both ways, as out is empty here exactly when no state was made.
    if (!out)
        VLM_LOG_ERROR("Failed creating shader state");
}

void CGfxGL4MasterContext::CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // Read on the calling thread and captured by value, so the task does not look up the master
    // context again. The default applies while there is no master context.
    const uint32_t maxAnisotropy = gfx ? gfx->GetMaxAnisotropy() : kGfxDefaultMaxAnisotropy;
    CVlmPtr<CGfxGL4Sampler> sampler(new CGfxGL4Sampler(properties));
    // A sampler cannot fail: like a texture, it is made in the render thread's order, not waited for.
    if (CanPostCreation())
    {
        PostCreation("sampler",
                     [sampler, maxAnisotropy]()
                     {
                         sampler->Create(maxAnisotropy);
                         return true;
                     });
        out = sampler.Get();
        return;
    }
    RunOnRenderThreadAndWait(out,
                             [&](CVlmPtr<CGfxSampler>& result)
                             {
                                 sampler->Create(maxAnisotropy);
                                 result = sampler.Get();
                             });
}

// Whether an object may be returned before its GL part exists. It is false on the render thread
// itself, and false until that thread has a context. Callers then use RunOnRenderThreadAndWait,
// which can still do the work on the calling thread.
bool CGfxGL4MasterContext::CanPostCreation() const
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // The acquire load keeps the reads that follow it from being moved ahead of the check of the
    // flag.
    return gfx && gfx->GetRenderThread().IsRunning() && !CGfxRenderThread::IsRenderThread() &&
           m_renderThreadHasContext.load(std::memory_order_acquire);
}

void CGfxGL4MasterContext::CreateFence(CVlmPtr<CGfxFence>& out)
{
    out.Reset();
}

void CGfxGL4MasterContext::CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool, bool)
{
    out.Reset();
}

void CGfxGL4MasterContext::CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out)
{
    // A query object belongs to the context that made it: the one the render context writes it in.
    RunOnRenderThreadAndWait(out, [](CVlmPtr<CGfxTimeStamp>& result) { result = new CGfxGL4TimeStamp; });
}

// Fills caps from the limits stored by Init. Where glGetInternalformativ exists it is called
// directly, so a GL context has to be current on this thread.
void CGfxGL4MasterContext::GetCaps(SGfxCaps& caps)
{
    caps.maxTextureSize = uint32_t(m_glCaps.maxTextureSize);
    // Without the extension the stored limit means nothing, so the value the caller put into caps
    // is kept.
    if (GLEW_EXT_texture_filter_anisotropic)
        caps.maxAnisotropy = uint32_t(m_glCaps.maxAnisotropy);
    caps.multisampleLevels.Clear();
    // An OpenGL 4.2 query: without it the list stays empty.
    if (!glGetInternalformativ)
        return;
    // The number of counts is asked for first, because the second query does not say how many
    // entries of the array it filled.
    GLint count = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
    if (count <= 0)
        return;
    GLint counts[kMaxSampleCounts] = {};
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, kMaxSampleCounts, counts);
    // GL writes no more entries than the array has, so a larger reported count is cut to 256
    // before the array is walked.
    AppendGL4MultisampleLevels(counts, std::min(int(count), kMaxSampleCounts), caps.multisampleLevels);
}

// Compiles on the calling thread, which needs a current GL context. Stage 1 makes a fragment
// shader and other values a vertex shader. On failure out stays empty and the driver's log is
// written to the engine log.
void CGfxGL4MasterContext::CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage)
{
    out.Reset();
    const GLuint name = glCreateShader(stage == 1 ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const GLchar* text = source;
    // The length is passed explicitly, so the source need not end with a null character.
    const GLint textLength = length;
    glShaderSource(name, 1, &text, &textLength);
    glCompileShader(name);
    GLint status = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status)
    {
        // The shader object takes over the GL name and deletes it in its destructor.
        out = new CGfxGL4Shader(stage, name);
        return;
    }
    GLint logLength = 0;
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &logLength);
    // The extra zero byte keeps the text terminated even when the driver reports a log length of 0
    // and writes nothing.
    std::vector<char> log(size_t(std::max(logLength, 0)) + 1, '\0');
    glGetShaderInfoLog(name, logLength, nullptr, log.data());
    const std::string message =
        std::string("Failed to compile GLSL Shader with the following errors: \n") + log.data() + "\n";
    // The log goes through "%s" because driver text may contain percent signs, which would be
    // taken for format codes.
    VLM_LOG_ERROR("%s", message.c_str());
    // No shader object has taken over the name on this path, so it has to be deleted here or it
    // would leak.
    glDeleteShader(name);
}
