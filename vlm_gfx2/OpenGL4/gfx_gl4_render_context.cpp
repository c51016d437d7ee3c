/*
 * Turns render commands into OpenGL calls on the thread that has the context current. Setters
 * either send state at once, in part compared with shadow copies of what GL already has, or only
 * record vertex and index bindings, from which the next draw builds the vertex array. Render
 * targets, clears, copies and resolves use separate framebuffer objects, each with an attachment
 * cache. SetCurrentSwapChain has to run before drawing, as it makes those framebuffers for the
 * context and forces the default states; EndFrame drops pointers to released objects before they
 * are destroyed.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_render_context.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_swap_chain.h"
#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_release.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <algorithm>
#include <cmath>

namespace
{

// The context constructed last. The destructor clears it only if it still points at the object
// being destroyed, so an older context going away leaves a newer one published.
CGfxGL4RenderContext* s_renderContext = nullptr;

constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;
// Sample mask with every bit set; ApplyBlendState switches GL_SAMPLE_MASK off for it instead of
// sending it.
constexpr uint32_t kAllSamples = 0xffffffffu;

// The blit triangle: (x, y, corner, 0) per vertex, covering the window.
const int16_t kBlitVertices[3][4] = {{3, -1, 0, 0}, {-1, -1, 1, 0}, {-1, 3, 2, 0}};
// One vertex is four 16-bit integers, 8 bytes, matching the single element CreateBlitResources
// declares. Clip space runs from -1 to 1, so the long edge from (3, -1) to (-1, 3) passes exactly
// through the corner (1, 1), and one triangle covers the window without a diagonal seam.
constexpr uint32_t kBlitStride = sizeof(kBlitVertices[0]);
constexpr const char* kBlitShaderFile = "gfx/FX/kv/gl_blit.shader";
constexpr const char* kBlitEffect = "blit";

// Maps by position, so the table must keep the order of EGfxTopology. A value past its end gives
// GL_INVALID_ENUM, which GL rejects at the draw call.
GLenum GetPrimitive(EGfxTopology topology)
{
    static const GLenum kPrimitives[] = {
        GL_POINTS,
        GL_LINES,
        GL_LINES_ADJACENCY,
        GL_LINE_STRIP,
        GL_LINE_STRIP_ADJACENCY,
        GL_TRIANGLES,
        GL_TRIANGLES_ADJACENCY,
        GL_TRIANGLE_STRIP,
        GL_TRIANGLE_STRIP_ADJACENCY,
        GL_PATCHES,
    };
    return topology < std::size(kPrimitives) ? kPrimitives[topology] : GL_INVALID_ENUM;
}

GLbitfield GetMapAccess(EGfxMapMode mode)
{
    switch (mode)
    {
    case GFX_MAP_READ:
        return GL_MAP_READ_BIT;
    case GFX_MAP_WRITE:
        return GL_MAP_WRITE_BIT;
    case GFX_MAP_WRITE_DISCARD:
        // Discarding gives up the contents of the whole buffer, not only of the mapped range, so
        // the driver need not wait for draws that still read the old data.
        return GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    case GFX_MAP_WRITE_NO_OVERWRITE:
        // An unsynchronized map does not wait for the GPU, so the caller may write only bytes that
        // no pending draw reads.
        return GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    default:
        return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    }
}

// Only the plain 2D type looks at the sample count: 4 samples give GL_TEXTURE_2D_MULTISAMPLE, 0 or
// 1 gives GL_TEXTURE_2D. A type outside the three handled here gives GL_INVALID_ENUM, with which a
// bind fails and leaves the unit as it was.
GLenum GetTextureTarget(const CGfxGL4PixelBuffer& pixelBuffer)
{
    const SGfxPixelBufferProperties& p = pixelBuffer.GetProperties();
    switch (p.type)
    {
    case GFX_TEXTURE_2D:
        return p.sampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    case GFX_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    case GFX_TEXTURE_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return GL_INVALID_ENUM;
    }
}

// Null in gives null out, so the texture methods can reject a missing texture with one test. The
// cast is unchecked: the texture has to come from this back end.
CGfxGL4PixelBuffer* GetPixelBuffer(CGfxTexture* texture)
{
    return texture ? static_cast<CGfxGL4Texture*>(texture)->GetPixelBuffer() : nullptr;
}

// A null buffer becomes name 0, which glBindBuffer takes as unbinding the target.
GLuint GetBufferName(const CGfxGL4BaseBuffer* buffer)
{
    return buffer ? buffer->GetName() : 0;
}

// A null target gives an empty attachment. Slots without a target can therefore still go through
// Attach, which empties what the slot held before.
SGfxGL4Attachment MakeAttachment(CGfxGL4RenderTarget* target)
{
    SGfxGL4Attachment attachment;
    if (!target)
        return attachment;
    attachment.pixelBuffer = target->GetPixelBuffer();
    const SGfxRenderTargetView& view = target->GetView();
    attachment.view[0] = view.mipLevel;
    attachment.view[1] = view.cubeFace;
    attachment.view[2] = view.firstDepthSlice;
    attachment.view[3] = view.firstArraySlice;
    return attachment;
}

// For copies and resolves, which name a mip level directly instead of going through a render
// target; the other view indices keep their defaults.
SGfxGL4Attachment MakeAttachment(CGfxGL4PixelBuffer* pixelBuffer, uint32_t mipLevel)
{
    SGfxGL4Attachment attachment;
    attachment.pixelBuffer = pixelBuffer;
    attachment.view[0] = mipLevel;
    return attachment;
}

// An empty attachment counts as GL_TEXTURE_2D, so there is a valid target to pass along with
// texture 0 when a slot is emptied.
GLenum GetAttachmentTarget(const CGfxGL4PixelBuffer* pixelBuffer)
{
    return pixelBuffer && pixelBuffer->GetProperties().sampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE
                                                                       : GL_TEXTURE_2D;
}

// These two formats carry no stencil, so Attach puts them on the depth point alone and
// ResolveTexture copies only their depth bit.
bool IsDepthOnlyFormat(uint32_t format)
{
    return format == GFX_FORMAT_D16_UNORM || format == GFX_FORMAT_D32_FLOAT;
}

bool IsDepthFormat(uint32_t format)
{
    // A range test, which holds only while the depth formats stay consecutive in the format
    // enumeration.
    return format >= GFX_FORMAT_D16_UNORM && format <= GFX_FORMAT_D32_FLOAT_S8_UINT;
}

void SetEnabled(GLenum capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// Linear search by address, run by EndFrame for each object the context still points at.
template <typename T>
bool Contains(const SGfxReleaseList& list, const T* object)
{
    for (CVlmResource* resource : list.resources)
        if (resource == object)
            return true;
    return false;
}

} // namespace

// Needs a current GL context, since the scratch buffer is generated at once. The framebuffers wait
// for SetCurrentSwapChain, because they belong to a single context.
CGfxGL4RenderContext::CGfxGL4RenderContext(CGfxGL4MasterContext* master) : m_master(master)
{
    glGenBuffers(1, &m_scratchBuffer);
    for (int i = 0; i < kGfxMaxRenderTargets; ++i)
    {
        // GL_INVALID_ENUM and 2 are placeholders that differ from real blend values, so the first
        // comparison with this shadow fails and the state is sent. ClearRenderTarget also takes a
        // mask of 2 as one not set yet.
        std::fill(std::begin(m_blend.entries[i]), std::end(m_blend.entries[i]), GLenum(GL_INVALID_ENUM));
        std::fill(std::begin(m_blend.masks[i]), std::end(m_blend.masks[i]), GLboolean(2));
        m_blend.enabled[i] = 2;
    }
    s_renderContext = this;
}

CGfxGL4RenderContext::~CGfxGL4RenderContext()
{
    // Names are deleted in whichever context is current, so the one that made the framebuffers has
    // to be current here.
    glDeleteBuffers(1, &m_scratchBuffer);
    glDeleteFramebuffers(FRAMEBUFFER_COUNT, m_framebuffers);
    if (s_renderContext == this)
        s_renderContext = nullptr;
    m_blitEffect.Reset();
    m_blitVertexBuffer.Reset();
    m_currentSwapChain.Reset();
}

CGfxGL4RenderContext* CGfxGL4RenderContext::Get()
{
    return s_renderContext;
}

// Brings the framebuffer bound at the given target in line with the wanted attachments, sending
// only what differs from the cache. The caller must first bind the framebuffer this cache
// describes, or the cache and GL drift apart. A null depth means no depth attachment, and with a
// count of 0 the colors pointer is not read, so it may be null.
void CGfxGL4RenderContext::Attach(GLenum framebufferTarget, SGfxGL4AttachmentCache& cache,
                                  const SGfxGL4Attachment* colors, uint32_t count,
                                  const SGfxGL4Attachment* depth)
{
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        SGfxGL4Attachment& cached = cache.colors[i];
        // A slot past the old count is handled even when it equals the cached empty entry, because
        // it has to set changed. Going from 1 target to 3 with slot 1 empty must still give
        // glDrawBuffers a list of three.
        if (cached == colors[i] && i < cache.colorCount)
            continue;
        const GLenum target = GetAttachmentTarget(colors[i].pixelBuffer);
        // When a slot changes between single-sampled and multisampled, the old texture is detached
        // through the target it was attached with.
        if (cached.target != target)
        {
            glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0 + i, cached.target, 0, 0);
            CountCall();
        }
        // A slot without a pixel buffer attaches texture 0, which empties it.
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0 + i, target,
                               colors[i].pixelBuffer ? colors[i].pixelBuffer->m_texture : 0,
                               GLint(colors[i].view[0]));
        CountCall();
        cached = colors[i];
        cached.target = target;
        changed = true;
    }
    // Detaches the slots the new set no longer uses: going from 4 targets to 2 empties slots 2 and
    // 3. A texture left there would still count when GL checks the framebuffer for completeness.
    for (uint32_t i = count; i < cache.colorCount; ++i)
    {
        glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0 + i, cache.colors[i].target, 0, 0);
        CountCall();
        cache.colors[i] = SGfxGL4Attachment();
        changed = true;
    }
    cache.colorCount = count;
    // glDrawBuffers acts on the draw framebuffer, so a read framebuffer is left out. The list is
    // stored in the framebuffer object and needs sending again only when a slot changed. A count
    // of 0 turns colour output off.
    if (changed && framebufferTarget != GL_READ_FRAMEBUFFER)
    {
        GLenum buffers[kGfxMaxRenderTargets];
        for (uint32_t i = 0; i < count; ++i)
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        glDrawBuffers(GLsizei(count), buffers);
        CountCall();
    }

    const SGfxGL4Attachment none;
    const SGfxGL4Attachment& wanted = depth ? *depth : none;
    // Colours are finished by now, so an unchanged depth attachment ends the work.
    if (cache.depth == wanted)
        return;
    if (depth && depth->pixelBuffer)
    {
        // A format without stencil on the combined point would leave the framebuffer incomplete.
        const GLenum point = IsDepthOnlyFormat(depth->pixelBuffer->GetProperties().format)
                                 ? GL_DEPTH_ATTACHMENT
                                 : GL_DEPTH_STENCIL_ATTACHMENT;
        const GLenum target = GetAttachmentTarget(depth->pixelBuffer);
        // Going from a depth-stencil texture to a depth-only one, attaching at GL_DEPTH_ATTACHMENT
        // alone would leave the old texture on the stencil point. It is therefore detached first,
        // at the point and target remembered from when it was attached.
        if (cache.depth.pixelBuffer && (cache.depthPoint != point || cache.depth.target != target))
        {
            glFramebufferTexture2D(framebufferTarget, cache.depthPoint, cache.depth.target, 0, 0);
            CountCall();
        }
        glFramebufferTexture2D(framebufferTarget, point, target, depth->pixelBuffer->m_texture,
                               GLint(depth->view[0]));
        CountCall();
        cache.depth = *depth;
        cache.depth.target = target;
        cache.depthPoint = point;
    }
    else
    {
        if (cache.depth.pixelBuffer)
        {
            glFramebufferTexture2D(framebufferTarget, cache.depthPoint, cache.depth.target, 0, 0);
            CountCall();
        }
        cache.depth = SGfxGL4Attachment();
    }
}

// Records the targets, then binds either the window's framebuffer or the render-target
// framebuffer. One window target in the list is enough to choose framebuffer 0, and the
// attachments and their cache are then left alone. Counts above kGfxMaxRenderTargets are cut, and
// a null target array counts as empty slots.
void CGfxGL4RenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count,
                                            CGfxRenderTarget* depth)
{
    CountCall();
    count = std::min<uint32_t>(count, kGfxMaxRenderTargets);
    bool srgb = false;
    bool window = false;
    SGfxGL4Attachment colors[kGfxMaxRenderTargets];
    for (uint32_t i = 0; i < count; ++i)
    {
        m_colorTargets[i] = static_cast<CGfxGL4RenderTarget*>(targets ? targets[i] : nullptr);
        colors[i] = MakeAttachment(m_colorTargets[i]);
        if (CGfxGL4PixelBuffer* pixelBuffer = colors[i].pixelBuffer)
        {
            // GL has one sRGB switch for the whole framebuffer, so a single sRGB target turns it
            // on. Targets in other formats are unaffected, since GL encodes only for attachments
            // that are themselves sRGB.
            srgb = srgb || IsFormatSrgb(pixelBuffer->GetProperties().format);
            window = window || pixelBuffer->m_isWindowFramebuffer;
        }
    }
    // Slots past the count are cleared, so no target from an earlier, larger set stays recorded.
    for (uint32_t i = count; i < kGfxMaxRenderTargets; ++i)
        m_colorTargets[i] = nullptr;
    m_colorTargetCount = count;
    m_depthTarget = static_cast<CGfxGL4RenderTarget*>(depth);
    if (window)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    else
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffers[FRAMEBUFFER_RENDER_TARGET]);
        const SGfxGL4Attachment depthAttachment = MakeAttachment(m_depthTarget);
        Attach(GL_DRAW_FRAMEBUFFER, m_caches[FRAMEBUFFER_RENDER_TARGET], colors, count,
               m_depthTarget ? &depthAttachment : nullptr);
    }
    SetEnabled(GL_FRAMEBUFFER_SRGB, srgb);
}

// Binds framebuffer 0 for a window target, otherwise the clear framebuffer with this target as its
// only attachment, so the attachments of the pass in progress stay as they are. Returns the
// framebuffer to bind again afterwards, or -1 when the binding did not change; 0 could not serve
// as that sign, being the window's framebuffer.
GLint CGfxGL4RenderContext::BindForClear(CGfxGL4RenderTarget* target, bool depth)
{
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    CGfxGL4PixelBuffer* pixelBuffer = target->GetPixelBuffer();
    const bool window = pixelBuffer && pixelBuffer->m_isWindowFramebuffer;
    const GLuint wanted = window ? 0 : m_framebuffers[FRAMEBUFFER_CLEAR];
    const bool rebind = GLuint(previous) != wanted;
    if (rebind)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, wanted);
    if (!window)
    {
        const SGfxGL4Attachment attachment = MakeAttachment(target);
        if (depth)
            Attach(GL_DRAW_FRAMEBUFFER, m_caches[FRAMEBUFFER_CLEAR], nullptr, 0, &attachment);
        else
            Attach(GL_DRAW_FRAMEBUFFER, m_caches[FRAMEBUFFER_CLEAR], &attachment, 1, nullptr);
    }
    return rebind ? previous : -1;
}

// Clears the whole target whatever state is set. GL applies the colour mask and the scissor test
// to clears, so both are lifted and then put back from the shadows, which are not modified. Mask 0
// is enough, because BindForClear attaches the target as colour 0.
void CGfxGL4RenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    if (!target)
        return;
    const GLint previous = BindForClear(static_cast<CGfxGL4RenderTarget*>(target), false);
    const GLboolean* mask = m_blend.masks[0];
    const bool maskChanged =
        !(mask[0] == GL_TRUE && mask[1] == GL_TRUE && mask[2] == GL_TRUE && mask[3] == GL_TRUE);
    if (maskChanged)
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (m_rasterizer.scissor)
        glDisable(GL_SCISSOR_TEST);
    glClearBufferfv(GL_COLOR, 0, color);
    if (m_rasterizer.scissor)
        glEnable(GL_SCISSOR_TEST);
    // A mask of 2 means no blend state has set one yet, so there is nothing to restore and the
    // channels stay writable.
    if (maskChanged && mask[0] <= GL_TRUE)
        glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (previous >= 0)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
}

// Clears depth, stencil or both as the flags say; with neither flag no clear is issued. Write
// masks and the scissor test limit clears in GL, so they are opened first and restored from the
// shadows afterwards.
void CGfxGL4RenderContext::ClearDepthStencil(CGfxRenderTarget* depth, float depthValue, uint8_t stencil,
                                             uint32_t flags)
{
    if (!depth)
        return;
    const GLint previous = BindForClear(static_cast<CGfxGL4RenderTarget*>(depth), true);
    const bool depthMaskOff = m_depthStencil.depthWrite == GL_FALSE;
    // A write mask of 0x0F would shield the upper four stencil bits from the clear, so any mask
    // below 255 is raised for its duration.
    const bool stencilMaskLow = m_depthStencil.writeMask < 255;
    if (depthMaskOff)
        glDepthMask(GL_TRUE);
    if (stencilMaskLow)
        glStencilMask(255);
    if (m_rasterizer.scissor)
        glDisable(GL_SCISSOR_TEST);
    const GLint stencilValue = stencil;
    if ((flags & kGfxClearDepth) && (flags & kGfxClearStencil))
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depthValue, stencilValue);
    else if (flags & kGfxClearDepth)
        glClearBufferfv(GL_DEPTH, 0, &depthValue);
    else if (flags & kGfxClearStencil)
        glClearBufferiv(GL_STENCIL, 0, &stencilValue);
    if (m_rasterizer.scissor)
        glEnable(GL_SCISSOR_TEST);
    if (depthMaskOff)
        glDepthMask(GL_FALSE);
    if (stencilMaskLow)
        glStencilMask(m_depthStencil.writeMask);
    if (previous >= 0)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
}

// Only records the bindings; SetUpVertexAttributes reads them at the next draw. Slots from
// kGfxGL4VertexBufferSlots upwards are dropped, a null buffers array empties the slots, and
// without strides the buffer's own stride is used, or 0 when there is no buffer.
void CGfxGL4RenderContext::SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers,
                                            uint32_t count, const uint32_t* offsets, const uint32_t* strides)
{
    ++m_commandCount;
    for (uint32_t i = 0; i < count && firstSlot + i < kGfxGL4VertexBufferSlots; ++i)
    {
        SVertexBinding binding;
        binding.buffer = static_cast<CGfxGL4VertexBuffer*>(buffers ? buffers[i] : nullptr);
        binding.offset = offsets ? offsets[i] : 0;
        binding.stride = strides ? strides[i] : binding.buffer ? binding.buffer->GetProperties().stride : 0;
        SVertexBinding& current = m_vertexBindings[firstSlot + i];
        // The same binding again needs no new attribute set-up.
        if (current.buffer != binding.buffer || current.offset != binding.offset ||
            current.stride != binding.stride)
        {
            current = binding;
            m_bindingsDirty = true;
        }
    }
}

// GL stores the index buffer binding in the vertex array. A change therefore marks the bindings
// dirty instead of binding here, where the vertex array of another program may be current.
void CGfxGL4RenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset)
{
    ++m_commandCount;
    CGfxGL4IndexBuffer* indexBuffer = static_cast<CGfxGL4IndexBuffer*>(buffer);
    if (indexBuffer == m_indexBuffer && byteOffset == m_indexByteOffset)
        return;
    m_indexBuffer = indexBuffer;
    m_indexByteOffset = byteOffset;
    m_bindingsDirty = true;
}

// The primitive is kept for later draws. Only patches need a GL call here, to set how many control
// points make one patch; for other topologies controlPoints is ignored.
void CGfxGL4RenderContext::SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints)
{
    m_primitive = ::GetPrimitive(topology);
    if (topology == GFX_TOPOLOGY_PATCH_LIST)
    {
        glPatchParameteri(GL_PATCH_VERTICES, GLint(controlPoints));
        CountCall();
    }
}

// Two numberings meet here: the position in the program's slot list is the GL binding point, and
// the value stored there is the slot in the caller's table. With slots {3, 0}, table[3] goes to
// binding point 0 and table[0] to binding point 1. A slot that is negative, out of range or empty
// leaves its binding point as it was.
void CGfxGL4RenderContext::SetConstantBuffers(CGfxShaderState* shaderState, CGfxConstantBuffer* const* table)
{
    ++m_commandCount;
    CGfxGL4ShaderState* state = static_cast<CGfxGL4ShaderState*>(shaderState);
    if (!state || !table)
        return;
    for (int i = 0; i < state->m_constantBufferSlots.GetSize(); ++i)
    {
        const int32_t slot = state->m_constantBufferSlots[i];
        if (slot < 0 || slot >= kGfxConstantBufferSlots || !table[slot])
            continue;
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i),
                         static_cast<CGfxGL4ConstantBuffer*>(table[slot])->GetName());
        CountCall();
    }
}

// Each entry of the program's sampler list pairs a slot in the caller's tables with a GL texture
// unit: slot 5 on unit 2 binds textures[5] to GL_TEXTURE2. Textures and samplers are walked
// separately, each only when flagged as changed, so a caller that changes the program must flag
// whatever its units need.
void CGfxGL4RenderContext::SetTexturesAndSamplers(CGfxShaderState* shaderState, CGfxTexture* const* textures,
                                                  bool texturesChanged, CGfxSampler* const* samplers,
                                                  bool samplersChanged)
{
    CGfxGL4ShaderState* state = static_cast<CGfxGL4ShaderState*>(shaderState);
    if (!state)
        return;
    const int count = state->m_samplerSlots.GetSize();
    if (texturesChanged)
    {
        ++m_commandCount;
        for (int i = 0; i < count; ++i)
        {
            const int32_t slot = state->m_samplerSlots[i];
            glActiveTexture(GL_TEXTURE0 + GLenum(state->m_samplerUnits[i]));
            // A negative slot is an empty entry.
            CGfxTexture* texture =
                slot >= 0 && slot < kGfxTextureSlots && textures ? textures[slot] : nullptr;
            // An empty slot gets the default texture, replacing whatever an earlier program left
            // on the unit. Texture 0 is bound only if no pixel buffer can be found for that one
            // either.
            if (!texture)
                texture = m_master->GetDefaultTexture();
            if (CGfxGL4PixelBuffer* pixelBuffer = GetPixelBuffer(texture))
                glBindTexture(GetTextureTarget(*pixelBuffer), pixelBuffer->m_texture);
            else
                glBindTexture(GL_TEXTURE_2D, 0);
            CountCall(2);
        }
    }
    if (samplersChanged)
    {
        ++m_commandCount;
        for (int i = 0; i < count; ++i)
        {
            const int32_t slot = state->m_samplerSlots[i];
            CGfxSampler* sampler =
                slot >= 0 && slot < kGfxSamplerSlots && samplers ? samplers[slot] : nullptr;
            // Sampler name 0 lets the texture's own parameters apply.
            glBindSampler(GLuint(state->m_samplerUnits[i]),
                          sampler ? static_cast<CGfxGL4Sampler*>(sampler)->GetName() : 0);
            CountCall();
        }
    }
}

// Uses the same pairing of slots and units as the textures, except that an empty slot keeps what
// its unit already holds.
void CGfxGL4RenderContext::SetBufferTextures(CGfxShaderState* shaderState, CGfxBufferTexture* const* table)
{
    ++m_commandCount;
    CGfxGL4ShaderState* state = static_cast<CGfxGL4ShaderState*>(shaderState);
    if (!state)
        return;
    for (int i = 0; i < state->m_bufferTextureSlots.GetSize(); ++i)
    {
        const GLuint unit = GLuint(state->m_bufferTextureUnits[i]);
        glActiveTexture(GL_TEXTURE0 + unit);
        CountCall();
        const int32_t slot = state->m_bufferTextureSlots[i];
        CGfxBufferTexture* texture =
            slot >= 0 && slot < kGfxBufferTextureSlots && table ? table[slot] : nullptr;
        if (!texture)
            continue;
        glBindTexture(GL_TEXTURE_BUFFER, static_cast<CGfxGL4BufferTexture*>(texture)->GetTextureName());
        // Drops a sampler object an earlier program may have left on this unit; buffer textures
        // are fetched without filtering and need none.
        glBindSampler(unit, 0);
        CountCall(2);
    }
}

void CGfxGL4RenderContext::SetBlendState(CGfxBlendState* state, const float factor[4], uint32_t sampleMask)
{
    ApplyBlendState(static_cast<CGfxGL4BlendState*>(state), factor, sampleMask, false);
}

// Sends the parts of a blend state that differ from m_blend and records them there. With force the
// comparisons are skipped, which a new context needs because the shadow describes another one. A
// null state changes nothing.
void CGfxGL4RenderContext::ApplyBlendState(CGfxGL4BlendState* state, const float factor[4],
                                           uint32_t sampleMask, bool force)
{
    if (!state)
        return;
    const SGfxBlendStateProperties& properties = state->GetProperties();
    // Shared blending uses calls that set all targets at once, per-target blending uses indexed
    // ones. When the two alternate, the comparisons are bypassed so that each target really gets
    // its values.
    force = force || properties.independentBlend != m_blend.independentBlend;
    const int entries = properties.independentBlend ? kGfxMaxRenderTargets : 1;
    for (int i = 0; i < entries; ++i)
    {
        const SGfxGL4BlendEntry& entry = state->m_entries[i];
        const bool indexed = properties.independentBlend;
        // Layout of the shadow: 0 and 1 hold the colour factors, 2 the colour equation, 3 and 4
        // the alpha factors, 5 the alpha equation.
        GLenum* shadow = m_blend.entries[i];
        if (force || m_blend.enabled[i] != GLboolean(entry.enabled))
        {
            if (indexed)
                entry.enabled ? glEnablei(GL_BLEND, GLuint(i)) : glDisablei(GL_BLEND, GLuint(i));
            else
                SetEnabled(GL_BLEND, entry.enabled);
            m_blend.enabled[i] = entry.enabled;
            CountCall();
        }
        // With blending off GL ignores equations and factors, so they are neither sent nor
        // recorded here.
        if (entry.enabled)
        {
            if (force || shadow[2] != entry.colorEquation || shadow[5] != entry.alphaEquation)
            {
                if (entry.colorEquation == entry.alphaEquation)
                    indexed ? glBlendEquationi(GLuint(i), entry.colorEquation)
                            : glBlendEquation(entry.colorEquation);
                else if (indexed)
                    glBlendEquationSeparatei(GLuint(i), entry.colorEquation, entry.alphaEquation);
                else
                    glBlendEquationSeparate(entry.colorEquation, entry.alphaEquation);
                shadow[2] = entry.colorEquation;
                shadow[5] = entry.alphaEquation;
                CountCall();
            }
            if (force || shadow[0] != entry.sourceColor || shadow[1] != entry.destinationColor ||
                shadow[3] != entry.sourceAlpha || shadow[4] != entry.destinationAlpha)
            {
                // The short call applies one pair of factors to colour and alpha alike, so it fits
                // only when both pairs agree.
                if (entry.sourceColor == entry.sourceAlpha &&
                    entry.destinationColor == entry.destinationAlpha)
                    indexed ? glBlendFunci(GLuint(i), entry.sourceColor, entry.destinationColor)
                            : glBlendFunc(entry.sourceColor, entry.destinationColor);
                else if (indexed)
                    glBlendFuncSeparatei(GLuint(i), entry.sourceColor, entry.destinationColor,
                                         entry.sourceAlpha, entry.destinationAlpha);
                else
                    glBlendFuncSeparate(entry.sourceColor, entry.destinationColor, entry.sourceAlpha,
                                        entry.destinationAlpha);
                shadow[0] = entry.sourceColor;
                shadow[1] = entry.destinationColor;
                shadow[3] = entry.sourceAlpha;
                shadow[4] = entry.destinationAlpha;
                CountCall();
            }
        }
        // The write mask also applies with blending off, so it is compared outside the enabled
        // test.
        GLboolean* mask = m_blend.masks[i];
        const GLboolean wanted[4] = {entry.writeRed, entry.writeGreen, entry.writeBlue, entry.writeAlpha};
        if (force || !std::equal(wanted, wanted + 4, mask))
        {
            if (indexed)
                glColorMaski(GLuint(i), wanted[0], wanted[1], wanted[2], wanted[3]);
            else
                glColorMask(wanted[0], wanted[1], wanted[2], wanted[3]);
            std::copy(wanted, wanted + 4, mask);
            CountCall();
        }
    }
    if (!properties.independentBlend)
    {
        // Without independent blending every target follows the first.
        for (int i = 1; i < kGfxMaxRenderTargets; ++i)
        {
            std::copy(m_blend.entries[0], m_blend.entries[0] + 6, m_blend.entries[i]);
            std::copy(m_blend.masks[0], m_blend.masks[0] + 4, m_blend.masks[i]);
            m_blend.enabled[i] = m_blend.enabled[0];
        }
    }
    if (force || properties.alphaToCoverage != m_blend.alphaToCoverage)
    {
        SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, properties.alphaToCoverage);
        CountCall();
    }
    m_blend.alphaToCoverage = properties.alphaToCoverage;
    m_blend.independentBlend = properties.independentBlend;
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // A null factor stands for 1 in all four channels.
    const float* color = factor ? factor : one;
    // A NaN never equals its shadow, so it is always sent.
    if (force || !(color[0] == m_blend.color[0] && color[1] == m_blend.color[1] &&
                   color[2] == m_blend.color[2] && color[3] == m_blend.color[3]))
    {
        glBlendColor(color[0], color[1], color[2], color[3]);
        std::copy(color, color + 4, m_blend.color);
        CountCall();
    }
    if (force || sampleMask != m_blend.sampleMask)
    {
        // A full mask excludes no sample, so the test is switched off. A mask of 0x1, for example,
        // keeps sample 0 alone and needs the test enabled as well as the mask word sent.
        if (sampleMask == kAllSamples)
            glDisable(GL_SAMPLE_MASK);
        else
        {
            glEnable(GL_SAMPLE_MASK);
            glSampleMaski(0, sampleMask);
        }
        m_blend.sampleMask = sampleMask;
        CountCall();
    }
}

void CGfxGL4RenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    ApplyDepthStencilState(static_cast<CGfxGL4DepthStencilState*>(state), stencilReference, false);
}

// Sends what differs from m_depthStencil. Until a first call has filled the shadow the comparisons
// are skipped, since it says nothing about GL yet. The depth function is sent only with the depth
// test on, and the stencil operations, functions and masks only with the stencil test on, because
// GL does not use them otherwise.
void CGfxGL4RenderContext::ApplyDepthStencilState(CGfxGL4DepthStencilState* state, uint32_t reference,
                                                  bool force)
{
    if (!state)
        return;
    const SGfxDepthStencilStateProperties& p = state->GetProperties();
    SDepthStencilShadow& s = m_depthStencil;
    force = force || !s.initialised;
    if (force || s.depthTest != GLboolean(p.depthTest))
    {
        SetEnabled(GL_DEPTH_TEST, p.depthTest);
        CountCall();
    }
    if (p.depthTest && (force || s.depthFunction != state->m_depthFunction))
    {
        glDepthFunc(state->m_depthFunction);
        // Recorded only when sent, so switching the depth test on later still compares with the
        // function GL holds.
        s.depthFunction = state->m_depthFunction;
        CountCall();
    }
    if (force || s.depthWrite != GLboolean(p.depthWrite))
    {
        glDepthMask(p.depthWrite ? GL_TRUE : GL_FALSE);
        CountCall();
    }
    if (force || s.stencilTest != GLboolean(p.stencilEnabled))
    {
        SetEnabled(GL_STENCIL_TEST, p.stencilEnabled);
        CountCall();
    }
    if (p.stencilEnabled)
    {
        // The compare function is left out here, because it travels with the reference and read
        // mask in glStencilFunc, while these three go together in glStencilOp.
        const auto differs = [](const SGfxGL4StencilFace& a, const SGfxGL4StencilFace& b)
        { return a.fail != b.fail || a.depthFail != b.depthFail || a.pass != b.pass; };
        const bool funcArgs = s.reference != reference || s.readMask != p.stencilReadMask;
        // Equal faces use the calls that set front and back together, so both shadows are tested
        // against the front face. A back face left different by an earlier two-sided state must
        // trigger the call even if the front already matches.
        if (state->m_facesEqual)
        {
            if (force || differs(s.front, state->m_front) || differs(s.back, state->m_front))
            {
                glStencilOp(state->m_front.fail, state->m_front.depthFail, state->m_front.pass);
                CountCall();
            }
            if (force || funcArgs || s.front.function != state->m_front.function ||
                s.back.function != state->m_front.function)
            {
                glStencilFunc(state->m_front.function, GLint(reference), p.stencilReadMask);
                CountCall();
            }
        }
        else
        {
            const SGfxGL4StencilFace* faces[2] = {&state->m_front, &state->m_back};
            const SGfxGL4StencilFace* shadows[2] = {&s.front, &s.back};
            const GLenum sides[2] = {GL_FRONT, GL_BACK};
            // Each side is compared and sent by itself, so a change to the back face alone leaves
            // the front untouched.
            for (int i = 0; i < 2; ++i)
            {
                if (force || differs(*shadows[i], *faces[i]))
                {
                    glStencilOpSeparate(sides[i], faces[i]->fail, faces[i]->depthFail, faces[i]->pass);
                    CountCall();
                }
                if (force || funcArgs || shadows[i]->function != faces[i]->function)
                {
                    glStencilFuncSeparate(sides[i], faces[i]->function, GLint(reference), p.stencilReadMask);
                    CountCall();
                }
            }
        }
        if (force || s.writeMask != p.stencilWriteMask)
        {
            glStencilMask(p.stencilWriteMask);
            CountCall();
        }
        s.front = state->m_front;
        // With equal faces the calls above gave the front's values to both sides, so the back
        // shadow takes the front too, not m_back.
        s.back = state->m_facesEqual ? state->m_front : state->m_back;
        s.readMask = p.stencilReadMask;
        // ClearDepthStencil restores the stencil mask from this value, so it has to follow each
        // glStencilMask sent here.
        s.writeMask = p.stencilWriteMask;
    }
    s.depthTest = p.depthTest;
    s.depthWrite = p.depthWrite;
    s.stencilTest = p.stencilEnabled;
    s.reference = reference;
    s.initialised = true;
}

void CGfxGL4RenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    ApplyRasterizerState(static_cast<CGfxGL4RasterizerState*>(state), false);
}

// Compares with m_rasterizer in the same way. The shadow is written only after the last
// comparison, because the polygon mode is tested twice: once for glPolygonMode and again for the
// depth bias. Recording it early would hide the change from the second test.
void CGfxGL4RenderContext::ApplyRasterizerState(CGfxGL4RasterizerState* state, bool force)
{
    if (!state)
        return;
    const SGfxRasterizerStateProperties& p = state->GetProperties();
    SRasterizerShadow& s = m_rasterizer;
    force = force || !s.initialised;
    if (force || s.polygonMode != state->m_polygonMode)
    {
        glPolygonMode(GL_FRONT_AND_BACK, state->m_polygonMode);
        CountCall();
    }
    if (force || s.cullFace != state->m_cullFace)
    {
        // A cull face of 0 means no culling; any other value goes to glCullFace as it is.
        if (state->m_cullFace)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(state->m_cullFace);
            CountCall(2);
        }
        else
        {
            glDisable(GL_CULL_FACE);
            CountCall();
        }
    }
    // Bit-wise, so a NaN bias set twice is not sent twice.
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    if (force || s.depthBias != p.depthBias || !same(s.biasClamp, p.depthBiasClamp) ||
        !same(s.slopeBias, p.slopeScaledDepthBias) || s.polygonMode != state->m_polygonMode)
    {
        // GL has separate offset switches for filled and for line polygons. That is why a change
        // of polygon mode comes through here even when the bias values stay the same.
        SetEnabled(state->m_polygonMode == GL_FILL ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE,
                   state->m_polygonOffset);
        // GLEW leaves this pointer null where the extension is absent, and glPolygonOffset then
        // applies the bias without its clamp. In both calls the slope factor comes first and the
        // constant bias second.
        if (!glPolygonOffsetClampEXT || m_master->m_nsight)
            glPolygonOffset(p.slopeScaledDepthBias, float(p.depthBias));
        else
            glPolygonOffsetClampEXT(p.slopeScaledDepthBias, float(p.depthBias), p.depthBiasClamp);
        CountCall(2);
    }
    if (force || s.frontCounterClockwise != p.frontCounterClockwise)
    {
        glFrontFace(p.frontCounterClockwise ? GL_CW : GL_CCW);
        CountCall();
    }
    if (force || s.depthClip != p.depthClip)
    {
        // The two switches have opposite senses: GL_DEPTH_CLAMP turns off clipping against the
        // near and far planes, so it is enabled when depthClip is false.
        SetEnabled(GL_DEPTH_CLAMP, !p.depthClip);
        CountCall();
    }
    if (force || s.scissor != p.scissor)
    {
        SetEnabled(GL_SCISSOR_TEST, p.scissor);
        CountCall();
    }
    if (force || s.multisample != p.multisample)
    {
        SetEnabled(GL_MULTISAMPLE, p.multisample);
        CountCall();
    }
    s.polygonMode = state->m_polygonMode;
    s.cullFace = state->m_cullFace;
    s.depthBias = p.depthBias;
    s.biasClamp = p.depthBiasClamp;
    s.slopeBias = p.slopeScaledDepthBias;
    s.polygonOffset = state->m_polygonOffset;
    s.frontCounterClockwise = p.frontCounterClockwise;
    s.depthClip = p.depthClip;
    s.scissor = p.scissor;
    s.multisample = p.multisample;
    s.initialised = true;
}

// Viewports past kGfxGL4MaxViewports are ignored, and a null list or a count of 0 keeps the old
// ones. GL takes rectangles and depth ranges as two packed arrays, so viewport 2 fills
// rectangles[8] to [11] and depths[4] and [5].
void CGfxGL4RenderContext::SetViewports(const SGfxViewport* viewports, uint32_t count)
{
    count = std::min<uint32_t>(count, kGfxGL4MaxViewports);
    if (!viewports || count == 0)
        return;
    GLfloat rectangles[kGfxGL4MaxViewports * 4];
    GLdouble depths[kGfxGL4MaxViewports * 2];
    for (uint32_t i = 0; i < count; ++i)
    {
        rectangles[i * 4 + 0] = viewports[i].x;
        rectangles[i * 4 + 1] = viewports[i].y;
        rectangles[i * 4 + 2] = viewports[i].width;
        rectangles[i * 4 + 3] = viewports[i].height;
        depths[i * 2 + 0] = viewports[i].minDepth;
        depths[i * 2 + 1] = viewports[i].maxDepth;
    }
    glViewportArrayv(0, GLsizei(count), rectangles);
    glDepthRangeArrayv(0, GLsizei(count), depths);
    CountCall(2);
}

// Sets the rectangles only; whether they cut anything depends on the scissor switch of the
// rasterizer state. Null lists, zero counts and excess entries are treated as in SetViewports.
void CGfxGL4RenderContext::SetScissorRects(const SGfxScissorRect* rects, uint32_t count)
{
    count = std::min<uint32_t>(count, kGfxGL4MaxViewports);
    if (!rects || count == 0)
        return;
    GLint rectangles[kGfxGL4MaxViewports * 4];
    for (uint32_t i = 0; i < count; ++i)
    {
        rectangles[i * 4 + 0] = rects[i].x;
        rectangles[i * 4 + 1] = rects[i].y;
        rectangles[i * 4 + 2] = rects[i].width;
        rectangles[i * 4 + 3] = rects[i].height;
    }
    glScissorArrayv(0, GLsizei(count), rectangles);
    CountCall();
}

// The vertex array belongs to the shader state, so setting one marks the bindings dirty and the
// next draw sets its attributes up again.
void CGfxGL4RenderContext::SetShaderState(CGfxShaderState* shaderState)
{
    m_shaderState = static_cast<CGfxGL4ShaderState*>(shaderState);
    // A program that could not be linked draws nothing rather than raising GL errors.
    const bool usable = m_shaderState && m_shaderState->Link();
    glUseProgram(usable ? m_shaderState->m_program : 0);
    CountCall();
    m_bindingsDirty = true;
}

namespace
{

// Writes into storage that already exists: the range has to lie within the size the buffer was
// created with, or GL rejects the update and the contents stay as they were.
void UpdateBufferRange(GLenum target, GLuint name, const void* data, uint32_t byteSize, uint32_t byteOffset)
{
    CGfxGL4ScopedBuffer binding(target, name);
    glBufferSubData(target, byteOffset, byteSize, data);
}

// The mapping belongs to the buffer object, not to the binding point, so it outlives the temporary
// binding; UnmapBufferRange binds the same buffer again to end it. The result is null if GL
// refuses the range or the access.
void* MapBufferRange(GLenum target, GLuint name, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode)
{
    CGfxGL4ScopedBuffer binding(target, name);
    return glMapBufferRange(target, byteOffset, byteSize, GetMapAccess(mode));
}

// GL also reports false when the contents were lost while mapped; the data then has to be written
// again.
bool UnmapBufferRange(GLenum target, GLuint name)
{
    CGfxGL4ScopedBuffer binding(target, name);
    return glUnmapBuffer(target) == GL_TRUE;
}

// GL provides the two copy targets for this, so the bindings that draws use are not disturbed.
// Size and offsets are in bytes, and source and destination may be the same buffer as long as the
// ranges do not overlap.
void CopyBufferRange(GLuint destination, GLuint source, uint32_t byteSize, uint32_t destinationOffset,
                     uint32_t sourceOffset)
{
    if (destination)
        glBindBuffer(GL_COPY_WRITE_BUFFER, destination);
    if (source)
        glBindBuffer(GL_COPY_READ_BUFFER, source);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, byteSize);
    if (destination)
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (source)
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

} // namespace

void CGfxGL4RenderContext::UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t byteSize,
                                              uint32_t byteOffset)
{
    if (buffer)
        UpdateBufferRange(GL_ARRAY_BUFFER, static_cast<CGfxGL4VertexBuffer*>(buffer)->GetName(), data,
                          byteSize, byteOffset);
}

void CGfxGL4RenderContext::UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t byteSize,
                                             uint32_t byteOffset)
{
    if (buffer)
        UpdateBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<CGfxGL4IndexBuffer*>(buffer)->GetName(), data,
                          byteSize, byteOffset);
}

// Writes from byte 0 only. The statistics count calls and bytes, so a 256-byte update adds 1 and
// 256; a null buffer is not counted.
void CGfxGL4RenderContext::UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data,
                                                uint32_t byteSize)
{
    if (!buffer)
        return;
    UpdateBufferRange(GL_UNIFORM_BUFFER, static_cast<CGfxGL4ConstantBuffer*>(buffer)->GetName(), data,
                      byteSize, 0);
    ++m_statistics.constantBufferUpdates;
    m_statistics.constantBufferBytes += byteSize;
}

// GL_TEXTURE_BUFFER is only the binding point used to reach the buffer object; MapBuffer and
// UnmapBuffer go through the same one.
void CGfxGL4RenderContext::UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t byteSize,
                                        uint32_t byteOffset)
{
    if (buffer)
        UpdateBufferRange(GL_TEXTURE_BUFFER, static_cast<CGfxGL4Buffer*>(buffer)->GetName(), data, byteSize,
                          byteOffset);
}

// The pointer returned already stands at byteOffset, so the caller writes from its start. A null
// buffer or a failed map gives null, and the last parameter is ignored.
void* CGfxGL4RenderContext::MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize,
                                            EGfxMapMode mode, uint32_t)
{
    return buffer ? MapBufferRange(GL_ARRAY_BUFFER, static_cast<CGfxGL4VertexBuffer*>(buffer)->GetName(),
                                   byteOffset, byteSize, mode)
                  : nullptr;
}

// Has to come before the next draw that reads this buffer, as GL refuses to draw from one mapped
// this way.
bool CGfxGL4RenderContext::UnmapVertexBuffer(CGfxVertexBuffer* buffer)
{
    return buffer && UnmapBufferRange(GL_ARRAY_BUFFER, static_cast<CGfxGL4VertexBuffer*>(buffer)->GetName());
}

void* CGfxGL4RenderContext::MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize,
                                           EGfxMapMode mode, uint32_t)
{
    return buffer
               ? MapBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<CGfxGL4IndexBuffer*>(buffer)->GetName(),
                                byteOffset, byteSize, mode)
               : nullptr;
}

bool CGfxGL4RenderContext::UnmapIndexBuffer(CGfxIndexBuffer* buffer)
{
    return buffer &&
           UnmapBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<CGfxGL4IndexBuffer*>(buffer)->GetName());
}

void* CGfxGL4RenderContext::MapBuffer(CGfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize,
                                      EGfxMapMode mode, uint32_t)
{
    return buffer ? MapBufferRange(GL_TEXTURE_BUFFER, static_cast<CGfxGL4Buffer*>(buffer)->GetName(),
                                   byteOffset, byteSize, mode)
                  : nullptr;
}

bool CGfxGL4RenderContext::UnmapBuffer(CGfxBuffer* buffer)
{
    return buffer && UnmapBufferRange(GL_TEXTURE_BUFFER, static_cast<CGfxGL4Buffer*>(buffer)->GetName());
}

void CGfxGL4RenderContext::CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source,
                                                  uint32_t byteSize, uint32_t destinationOffset,
                                                  uint32_t sourceOffset)
{
    CopyBufferRange(GetBufferName(static_cast<CGfxGL4VertexBuffer*>(destination)),
                    GetBufferName(static_cast<CGfxGL4VertexBuffer*>(source)), byteSize, destinationOffset,
                    sourceOffset);
}

void CGfxGL4RenderContext::CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source,
                                                 uint32_t byteSize, uint32_t destinationOffset,
                                                 uint32_t sourceOffset)
{
    CopyBufferRange(GetBufferName(static_cast<CGfxGL4IndexBuffer*>(destination)),
                    GetBufferName(static_cast<CGfxGL4IndexBuffer*>(source)), byteSize, destinationOffset,
                    sourceOffset);
}

void CGfxGL4RenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data,
                                         const SGfxOffset& offset, const SGfxExtent& extent, uint32_t,
                                         uint32_t)
{
    CGfxGL4PixelBuffer* pixelBuffer = GetPixelBuffer(texture);
    if (!pixelBuffer)
        return;
    const SGfxGL4FormatInfo& format = GetGL4FormatInfo(pixelBuffer->GetProperties().format);
    CGfxGL4ScopedTexture binding(GL_TEXTURE_2D, pixelBuffer->m_texture);
    // Rows arrive without padding. A row of 3 one-byte texels is 3 bytes long, and with the
    // default alignment of 4 GL would skip a byte after it and shear the image. The default is set
    // again after the upload, as this setting is shared by the whole context.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, GLint(data.mipLevel), GLint(offset.x), GLint(offset.y),
                    GLsizei(extent.width), GLsizei(extent.height), format.pixelFormat, format.type,
                    data.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// WRITE_DISCARD hands out the shared scratch buffer, whose contents reach the texture only in
// UnmapTexture. READ maps the texture's own pixel-pack buffer, which CopyTexture or
// CopyTextureRegion filled earlier. Other modes map nothing, and the result stays empty, as it
// also does when GL fails the map, so the caller has to test the address.
SGfxMappedData& CGfxGL4RenderContext::MapTexture(SGfxMappedData& mapped, CGfxTexture* texture,
                                                 EGfxMapMode mode, const SGfxPixelBufferData&, uint32_t)
{
    mapped = SGfxMappedData();
    CGfxGL4PixelBuffer* pixelBuffer = GetPixelBuffer(texture);
    if (!pixelBuffer)
        return mapped;
    const SGfxPixelBufferProperties& p = pixelBuffer->GetProperties();
    const uint32_t texelBytes = GetFormatBitsPerPixel(p.format) / 8;
    // Rows follow each other without padding: 256 by 128 texels of 4 bytes give a row pitch of
    // 1024 and a depth pitch of 131072.
    const uint32_t rowPitch = p.width * texelBytes;
    const uint32_t depthPitch = p.width * p.height * texelBytes;
    const GLsizeiptr size = GLsizeiptr(p.depth) * depthPitch;
    void* address = nullptr;
    if (mode == GFX_MAP_WRITE_DISCARD)
    {
        // Filling the scratch buffer again would invalidate the pointer handed out for the first map.
        if (m_scratchBusy)
        {
            VLM_LOG_ERROR("A texture is already mapped for writing; unmap it before mapping another.");
            // Returning before m_mapMode is set keeps an unmap of this texture from releasing the
            // scratch buffer another one still uses.
            return mapped;
        }
        m_scratchBusy = true;
        CGfxGL4ScopedBuffer binding(GL_PIXEL_UNPACK_BUFFER, m_scratchBuffer);
        // Fresh storage fits the size to this texture, and the driver need not wait for an earlier
        // upload that still reads the old storage.
        glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
        address = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, size, GetMapAccess(mode));
    }
    else if (mode == GFX_MAP_READ)
    {
        CGfxGL4ScopedBuffer binding(GL_PIXEL_PACK_BUFFER, pixelBuffer->m_buffer);
        // This map waits until the GPU has finished writing the pixels into the buffer.
        address = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, size, GL_MAP_READ_BIT);
    }
    // UnmapTexture chooses its path by this value.
    pixelBuffer->m_mapMode = mode;
    if (address)
        mapped = {address, rowPitch, depthPitch};
    return mapped;
}

// Finishes what MapTexture began, going by the mode recorded there. Resetting the mode at the end
// makes a second unmap of the same texture do nothing.
void CGfxGL4RenderContext::UnmapTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource)
{
    CGfxGL4PixelBuffer* pixelBuffer = GetPixelBuffer(texture);
    if (!pixelBuffer)
        return;
    const SGfxPixelBufferProperties& p = pixelBuffer->GetProperties();
    if (pixelBuffer->m_mapMode == GFX_MAP_WRITE_DISCARD)
    {
        CGfxGL4ScopedBuffer binding(GL_PIXEL_UNPACK_BUFFER, m_scratchBuffer);
        // Unmapping has to come before the upload, because GL does not read from a mapped buffer.
        // The scratch buffer stays bound meanwhile, so the null pointer passed to glTexSubImage2D
        // means offset 0 in it.
        glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        const SGfxGL4FormatInfo& format = GetGL4FormatInfo(p.format);
        CGfxGL4ScopedTexture textureBinding(GL_TEXTURE_2D, pixelBuffer->m_texture);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(subresource.mipLevel), 0, 0, GLsizei(p.width), GLsizei(p.height),
                        format.pixelFormat, format.type, nullptr);
        m_scratchBusy = false;
    }
    else if (pixelBuffer->m_mapMode == GFX_MAP_READ)
    {
        CGfxGL4ScopedBuffer binding(GL_PIXEL_PACK_BUFFER, pixelBuffer->m_buffer);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    pixelBuffer->m_mapMode = kGfxGL4NotMapped;
}

// Attaches the source to a read framebuffer and copies from there. A destination whose access is 2
// receives the pixels in its buffer, for a later MapTexture with GFX_MAP_READ; another destination
// has its texture filled directly. If either texture is missing nothing happens.
void CGfxGL4RenderContext::CopyTextureRegion(CGfxTexture* destination, const SGfxOffset& destinationOffset,
                                             const SGfxPixelBufferData& destinationSubresource,
                                             CGfxTexture* source, const SGfxOffset& sourceOffset,
                                             const SGfxPixelBufferData& sourceSubresource,
                                             const SGfxExtent& extent)
{
    CGfxGL4PixelBuffer* to = GetPixelBuffer(destination);
    CGfxGL4PixelBuffer* from = GetPixelBuffer(source);
    if (!to || !from)
        return;
    // The guard is taken before BindCopySource rebinds the read framebuffer.
    CGfxGL4ScopedFramebuffer readBinding(GL_READ_FRAMEBUFFER);
    BindCopySource(from, sourceSubresource.mipLevel);
    const SGfxPixelBufferProperties& target = to->GetProperties();
    if (target.access == 2)
    {
        // A staging copy is a pixel-pack buffer with rows of the destination's width.
        const SGfxGL4FormatInfo& format = GetGL4FormatInfo(target.format);
        const uintptr_t texelBytes = GetFormatBitsPerPixel(target.format) / 8;
        // Byte position of the region's first texel: offset (8, 2) in a destination 256 wide with
        // 4 bytes per texel gives (2 * 256 + 8) * 4 = 2080.
        const uintptr_t offset =
            (uintptr_t(destinationOffset.y) * target.width + destinationOffset.x) * texelBytes;
        CGfxGL4ScopedBuffer binding(GL_PIXEL_PACK_BUFFER, to->m_buffer);
        // The row length makes GL step by the destination's full width from row to row, so a
        // narrow region lands in the right columns. Both settings are put back, since they are
        // shared by the whole context and CopyTexture does not set a row length of its own.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(target.width));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // With a pixel-pack buffer bound the last argument is an offset into it, not an address,
        // so the pixels go to the buffer instead of to client memory.
        glReadPixels(GLint(sourceOffset.x), GLint(sourceOffset.y), GLsizei(extent.width),
                     GLsizei(extent.height), format.pixelFormat, format.type,
                     reinterpret_cast<void*>(offset));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    CGfxGL4ScopedTexture binding(GL_TEXTURE_2D, to->m_texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, GLint(destinationSubresource.mipLevel), GLint(destinationOffset.x),
                        GLint(destinationOffset.y), GLint(sourceOffset.x), GLint(sourceOffset.y),
                        GLsizei(extent.width), GLsizei(extent.height));
}

// Binds the source for reading and leaves it bound; the callers hold a guard on the read
// framebuffer first. A window is read from its back buffer, so such a copy has to happen before
// the buffers are swapped.
void CGfxGL4RenderContext::BindCopySource(CGfxGL4PixelBuffer* from, uint32_t mipLevel)
{
    if (from->m_isWindowFramebuffer)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffers[FRAMEBUFFER_COPY_SOURCE]);
    const SGfxGL4Attachment attachment = MakeAttachment(from, mipLevel);
    Attach(GL_READ_FRAMEBUFFER, m_caches[FRAMEBUFFER_COPY_SOURCE], &attachment, 1, nullptr);
    // The read buffer is part of the framebuffer's state, and colour 0 is where the source was
    // just attached.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Copies the whole of mip level 0. The size is taken from the source on the staging path and from
// the destination on the other, so the caller should pass textures of equal size.
void CGfxGL4RenderContext::CopyTexture(CGfxTexture* destination, CGfxTexture* source)
{
    CGfxGL4PixelBuffer* to = GetPixelBuffer(destination);
    CGfxGL4PixelBuffer* from = GetPixelBuffer(source);
    if (!to || !from)
        return;
    CGfxGL4ScopedFramebuffer readBinding(GL_READ_FRAMEBUFFER);
    BindCopySource(from, 0);
    const SGfxPixelBufferProperties& source_ = from->GetProperties();
    if (to->GetProperties().access == 2)
    {
        const SGfxGL4FormatInfo& format = GetGL4FormatInfo(source_.format);
        CGfxGL4ScopedBuffer binding(GL_PIXEL_PACK_BUFFER, to->m_buffer);
        glReadPixels(0, 0, GLsizei(source_.width), GLsizei(source_.height), format.pixelFormat, format.type,
                     nullptr);
    }
    else
    {
        CGfxGL4ScopedTexture binding(GL_TEXTURE_2D, to->m_texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(to->GetProperties().width),
                            GLsizei(to->GetProperties().height));
    }
}

// Resolves by a framebuffer blit. Source and destination have framebuffers of their own, so the
// attachments of the current render pass and their cache stay valid. Both guards are taken before
// anything is rebound.
void CGfxGL4RenderContext::ResolveTexture(CGfxTexture* destination,
                                          const SGfxPixelBufferData& destinationSubresource,
                                          CGfxTexture* source, const SGfxPixelBufferData& sourceSubresource)
{
    CGfxGL4PixelBuffer* to = GetPixelBuffer(destination);
    CGfxGL4PixelBuffer* from = GetPixelBuffer(source);
    if (!to || !from)
        return;
    CGfxGL4ScopedFramebuffer drawBinding(GL_DRAW_FRAMEBUFFER);
    CGfxGL4ScopedFramebuffer readBinding(GL_READ_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffers[FRAMEBUFFER_RESOLVE_DESTINATION]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffers[FRAMEBUFFER_RESOLVE_SOURCE]);
    const uint32_t level = destinationSubresource.mipLevel;
    const SGfxPixelBufferProperties& p = to->GetProperties();
    // Size of the destination level: 256 by 3 at level 2 gives 64 by 1, where 3 >> 2 would be 0
    // without the lower limit.
    const GLint width = std::max<GLint>(1, GLint(p.width) >> level);
    const GLint height = std::max<GLint>(1, GLint(p.height) >> level);
    const SGfxGL4Attachment toAttachment = MakeAttachment(to, level);
    const SGfxGL4Attachment fromAttachment = MakeAttachment(from, sourceSubresource.mipLevel);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    // Depth formats are attached without any colour, and the stencil bit is added only for formats
    // that have stencil.
    if (IsDepthFormat(p.format))
    {
        Attach(GL_DRAW_FRAMEBUFFER, m_caches[FRAMEBUFFER_RESOLVE_DESTINATION], nullptr, 0, &toAttachment);
        Attach(GL_READ_FRAMEBUFFER, m_caches[FRAMEBUFFER_RESOLVE_SOURCE], nullptr, 0, &fromAttachment);
        mask =
            IsDepthOnlyFormat(p.format) ? GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    else
    {
        Attach(GL_DRAW_FRAMEBUFFER, m_caches[FRAMEBUFFER_RESOLVE_DESTINATION], &toAttachment, 1, nullptr);
        Attach(GL_READ_FRAMEBUFFER, m_caches[FRAMEBUFFER_RESOLVE_SOURCE], &fromAttachment, 1, nullptr);
    }
    // GL accepts only GL_NEAREST when depth or stencil is blitted. With a multisampled source both
    // rectangles must also have the same size, so the destination level has to match the source.
    glBlitFramebuffer(0, 0, GLint(from->GetProperties().width), GLint(from->GetProperties().height), 0, 0,
                      width, height, mask, GL_NEAREST);
}

// Rebuilds the vertex array of the current shader state from the recorded bindings; startInstance
// moves only attributes that have a divisor. Without a shader state it returns with the dirty flag
// still set, so the set-up waits for a draw that has one.
void CGfxGL4RenderContext::SetUpVertexAttributes(uint32_t startInstance)
{
    CGfxGL4ShaderState* state = m_shaderState;
    if (!state)
        return;
    // Contexts do not share vertex arrays, so one made under an older serial is replaced. What was
    // remembered about it is reset to the state of a new array: no location enabled and divisors
    // of 0.
    if (!state->m_vertexArray || state->m_vertexArraySerial != m_contextSerial)
    {
        glGenVertexArrays(1, &state->m_vertexArray);
        state->m_vertexArraySerial = m_contextSerial;
        state->m_highestEnabledLocation = -1;
        std::fill(std::begin(state->m_divisors), std::end(state->m_divisors), 0u);
    }
    glBindVertexArray(state->m_vertexArray);
    // The index buffer binding is stored in whichever vertex array is bound, so the array has to
    // be bound first; the other way round the buffer would land in the previous program's array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetBufferName(m_indexBuffer));
    CountCall(2);
    bool enabled[kGfxGL4MaxVertexAttributes] = {};
    int32_t highest = -1;
    // Matches no valid slot, so the first usable attribute binds its buffer. Neighbouring
    // attributes from the same slot then share that bind.
    uint32_t boundSlot = ~0u;
    for (const SGfxGL4VertexAttribute& attribute : state->m_attributes)
    {
        // An attribute the program has no location for, or whose location or slot is out of range,
        // is skipped; this also keeps the array accesses below within bounds.
        if (attribute.location < 0 || attribute.location >= kGfxGL4MaxVertexAttributes ||
            attribute.slot >= kGfxGL4VertexBufferSlots)
            continue;
        const SVertexBinding& binding = m_vertexBindings[attribute.slot];
        if (attribute.slot != boundSlot)
        {
            // The pointer call further down captures the buffer bound to GL_ARRAY_BUFFER at that
            // moment, so this bind has to precede it.
            glBindBuffer(GL_ARRAY_BUFFER, GetBufferName(binding.buffer));
            boundSlot = attribute.slot;
            CountCall();
        }
        const GLuint location = GLuint(attribute.location);
        glEnableVertexAttribArray(location);
        uintptr_t pointer = uintptr_t(binding.offset) + attribute.byteOffset;
        // OpenGL 4.1 has no draw call that takes a first instance, so it is added to the pointer.
        // Offset 64, attribute offset 4, stride 16 and startInstance 3 give 64 + 4 + 3 * 16 = 116.
        if (attribute.divisor)
            pointer += uintptr_t(binding.stride) * startInstance;
        if (attribute.integer)
            glVertexAttribIPointer(location, attribute.components, attribute.type, GLsizei(binding.stride),
                                   reinterpret_cast<const void*>(pointer));
        else
            glVertexAttribPointer(location, attribute.components, attribute.type,
                                  attribute.normalized ? GL_TRUE : GL_FALSE, GLsizei(binding.stride),
                                  reinterpret_cast<const void*>(pointer));
        CountCall(2);
        // Divisors persist in the vertex array, so only a changed one is sent.
        if (state->m_divisors[location] != attribute.divisor)
        {
            glVertexAttribDivisor(location, attribute.divisor);
            state->m_divisors[location] = attribute.divisor;
            CountCall();
        }
        enabled[location] = true;
        highest = std::max(highest, attribute.location);
    }
    // Switches off locations an earlier set-up enabled and this one does not use, so GL no longer
    // fetches through their old pointers. If 0 to 4 were enabled and now only 0 and 1 are,
    // locations 2 to 4 are disabled.
    for (int32_t location = 0; location <= state->m_highestEnabledLocation; ++location)
    {
        if (!enabled[location])
        {
            glDisableVertexAttribArray(GLuint(location));
            CountCall();
        }
    }
    state->m_highestEnabledLocation = highest;
    // PrepareInstancedDraw compares this with the next draw's first instance.
    state->m_startInstance = startInstance;
    m_bindingsDirty = false;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Set-up happens here and not in the setters, so several binding changes between two draws cost a
// single one.
void CGfxGL4RenderContext::PrepareDraw()
{
    if (m_bindingsDirty)
        SetUpVertexAttributes(0);
}

// The first instance is part of the attribute pointers, so another value needs a new set-up even
// when no binding changed.
void CGfxGL4RenderContext::PrepareInstancedDraw(uint32_t startInstance)
{
    if (m_bindingsDirty || (m_shaderState && m_shaderState->m_startInstance != startInstance))
        SetUpVertexAttributes(startInstance);
}

// GL takes a byte offset into the bound index buffer in place of a pointer: 2-byte indices, a byte
// offset of 128 and firstIndex 10 give 128 + 2 * 10 = 148. Without a buffer the size is 4, in step
// with the GL_UNSIGNED_INT the draws fall back to.
const void* CGfxGL4RenderContext::GetIndexPointer(uint32_t firstIndex) const
{
    const uintptr_t size = m_indexBuffer ? m_indexBuffer->GetIndexSize() : 4;
    return reinterpret_cast<const void*>(uintptr_t(m_indexByteOffset) + size * firstIndex);
}

// The set-up comes first, because GL draws from the vertex array it leaves bound; the other draw
// methods keep the same order.
void CGfxGL4RenderContext::Draw(uint32_t vertexCount, uint32_t firstVertex)
{
    PrepareDraw();
    glDrawArrays(m_primitive, GLint(firstVertex), GLsizei(vertexCount));
}

// GL adds baseVertex to each index before the fetch: index 5 with a base of 100 reads vertex 105.
// It may be negative, and 0 takes the plain call with the same result.
void CGfxGL4RenderContext::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex)
{
    PrepareDraw();
    const GLenum type = m_indexBuffer ? m_indexBuffer->GetIndexType() : GL_UNSIGNED_INT;
    if (baseVertex)
        glDrawElementsBaseVertex(m_primitive, GLsizei(indexCount), type, GetIndexPointer(firstIndex),
                                 baseVertex);
    else
        glDrawElements(m_primitive, GLsizei(indexCount), type, GetIndexPointer(firstIndex));
}

// The first instance reaches GL only through the attribute pointers, so gl_InstanceID in the
// shader still counts from 0.
void CGfxGL4RenderContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount,
                                         uint32_t firstVertex, uint32_t firstInstance)
{
    PrepareInstancedDraw(firstInstance);
    glDrawArraysInstanced(m_primitive, GLint(firstVertex), GLsizei(verticesPerInstance),
                          GLsizei(instanceCount));
}

// Joins both offsets: baseVertex is added to the indices by GL, while firstInstance again goes
// into the attribute pointers.
void CGfxGL4RenderContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                                uint32_t firstIndex, int32_t baseVertex,
                                                uint32_t firstInstance)
{
    PrepareInstancedDraw(firstInstance);
    const GLenum type = m_indexBuffer ? m_indexBuffer->GetIndexType() : GL_UNSIGNED_INT;
    if (baseVertex)
        glDrawElementsInstancedBaseVertex(m_primitive, GLsizei(indicesPerInstance), type,
                                          GetIndexPointer(firstIndex), GLsizei(instanceCount), baseVertex);
    else
        glDrawElementsInstanced(m_primitive, GLsizei(indicesPerInstance), type, GetIndexPointer(firstIndex),
                                GLsizei(instanceCount));
}

// The GPU stores its clock once the commands issued before this one have completed, so the value
// arrives later and has to be fetched with GetTimeStampResult.
void CGfxGL4RenderContext::WriteTimeStamp(CGfxTimeStamp* timeStamp)
{
    if (!timeStamp)
        return;
    CGfxGL4TimeStamp* gl4 = static_cast<CGfxGL4TimeStamp*>(timeStamp);
    glQueryCounter(gl4->GetName(), GL_TIMESTAMP);
    gl4->MarkWritten();
}

// Without wait, an unfinished query gives GFX_QUERY_NOT_READY and leaves ticks and frequency
// untouched. With wait it polls in a loop, which blocks the calling thread until the GPU has got
// that far.
EGfxQueryResult CGfxGL4RenderContext::GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks,
                                                         uint64_t& frequency, bool wait)
{
    // Never written, the query would never become available and a wait would not end.
    if (!timeStamp || !static_cast<CGfxGL4TimeStamp*>(timeStamp)->IsWritten())
        return GFX_QUERY_FAILED;
    const GLuint name = static_cast<CGfxGL4TimeStamp*>(timeStamp)->GetName();
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available && !wait)
        return GFX_QUERY_NOT_READY;
    while (!available)
        glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &available);
    GLuint64 result = 0;
    glGetQueryObjectui64v(name, GL_QUERY_RESULT, &result);
    // GL timestamps count nanoseconds, so the frequency is a constant: two results 2,500,000 ticks
    // apart are 2.5 ms apart.
    ticks = result;
    frequency = kNanosecondsPerSecond;
    return GFX_QUERY_READY;
}

void CGfxGL4RenderContext::EndFrame(SGfxReleaseLists& releaseLists)
{
    // Nothing in the shadow may point at an object about to be destroyed.
    const SGfxReleaseList& targets = releaseLists.lists[GFX_RESOURCE_RENDER_TARGET];
    for (CGfxGL4RenderTarget*& target : m_colorTargets)
        if (target && Contains(targets, target))
            target = nullptr;
    if (m_depthTarget && Contains(targets, m_depthTarget))
        m_depthTarget = nullptr;
    const SGfxReleaseList& pixelBuffers = releaseLists.lists[GFX_RESOURCE_PIXEL_BUFFER];
    // The caches compare by pointer. A pixel buffer allocated later could get the address of a
    // destroyed one, and Attach would then take it for already attached and skip it.
    for (SGfxGL4AttachmentCache& cache : m_caches)
    {
        for (SGfxGL4Attachment& attachment : cache.colors)
            if (attachment.pixelBuffer && Contains(pixelBuffers, attachment.pixelBuffer))
                attachment.pixelBuffer = nullptr;
        if (cache.depth.pixelBuffer && Contains(pixelBuffers, cache.depth.pixelBuffer))
            cache.depth.pixelBuffer = nullptr;
    }
    if (m_indexBuffer && Contains(releaseLists.lists[GFX_RESOURCE_INDEX_BUFFER], m_indexBuffer))
        m_indexBuffer = nullptr;
    const SGfxReleaseList& vertexBuffers = releaseLists.lists[GFX_RESOURCE_VERTEX_BUFFER];
    for (SVertexBinding& binding : m_vertexBindings)
        if (binding.buffer && Contains(vertexBuffers, binding.buffer))
            binding.buffer = nullptr;
    if (m_shaderState && Contains(releaseLists.lists[GFX_RESOURCE_SHADER_STATE], m_shaderState))
        m_shaderState = nullptr;
    // Destruction comes last, once the pointers held here have been compared with the lists.
    DestroyReleasedResources(releaseLists);
}

// Makes the swap chain's context current, gives a new context its own framebuffers and puts GL
// into the default states. With null or a swap chain of another kind no context is made current,
// and the master is told that this thread holds none.
void CGfxGL4RenderContext::SetCurrentSwapChain(CGfxSwapChain* swapChain)
{
    CGfxGL4SwapChain* glSwapChain = dynamic_cast<CGfxGL4SwapChain*>(swapChain);
    if (glSwapChain)
        MakeGLContextCurrent(glSwapChain->GetContext());
    // Framebuffers and vertex arrays belong to one context: a new context gets its own, and what the
    // caches remember of the old ones no longer holds.
    SGfxGL4Context* context = GetCurrentGLContext();
    m_master->NoteRenderThreadContext(glSwapChain && context);
    // A first framebuffer name of 0 means none were generated yet, which covers a first call where
    // the context compares equal to the initial value.
    const bool newContext = context != m_objectContext || !m_framebuffers[0];
    if (newContext)
    {
        glGenFramebuffers(FRAMEBUFFER_COUNT, m_framebuffers);
        for (SGfxGL4AttachmentCache& cache : m_caches)
            cache = SGfxGL4AttachmentCache();
        m_objectContext = context;
        // Vertex arrays made under an older serial now count as out of date, so
        // SetUpVertexAttributes makes a new one for each shader state at its next use.
        ++m_contextSerial;
        m_bindingsDirty = true;
    }
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Forced, because the shadows may describe another context. The three defaults are sent even
    // when the context stays the same, so blend, depth-stencil and rasterizer state set earlier
    // does not carry over.
    ApplyBlendState(static_cast<CGfxGL4BlendState*>(m_master->GetDefaultBlendState()), one, kAllSamples,
                    true);
    ApplyDepthStencilState(static_cast<CGfxGL4DepthStencilState*>(m_master->GetDefaultDepthStencilState()), 0,
                           true);
    ApplyRasterizerState(static_cast<CGfxGL4RasterizerState*>(m_master->GetDefaultRasterizerState()), true);
    // The window's first swap chain is posted to the render thread before the GUI is loaded: the
    // blit's shaders compile here beside that, not on the main thread in the way of the first frame.
    if (swapChain)
        CreateBlitResources();
    // A software driver builds a draw's machine code at the first draw of each state, and its very
    // first draw also starts its compiler (10 ms and more): a new context draws the blit once here,
    // while the GUI still loads, rather than at the first present. The window shows its framebuffer
    // only when the buffers are swapped, and every present first blits the whole image over it, so
    // this draw is never seen; what it bound is forgotten as after a present.
    if (glSwapChain && newContext)
    {
        DrawBlit(static_cast<CGfxGL4Texture*>(glSwapChain->GetTexture()), glSwapChain->GetProperties().width,
                 glSwapChain->GetProperties().height);
        if (CGfxRenderContext* front = CGfxRenderContext::GetThreadRenderContext())
            front->ResetState();
    }
}

// The effect pointer marks the work as done. If the master is missing or no effect comes back, a
// later call tries again and reuses the vertex buffer made before.
void CGfxGL4RenderContext::CreateBlitResources()
{
    if (m_blitEffect)
        return;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return;
    if (!m_blitVertexBuffer)
    {
        SGfxVertexBufferProperties properties;
        properties.byteSize = sizeof(kBlitVertices);
        properties.stride = kBlitStride;
        m_blitVertexBuffer = gfx->CreateVertexBuffer(properties, kBlitVertices, sizeof(kBlitVertices));
    }
    // One integer element covers the whole vertex: x and y come first, then the corner number,
    // then an unused 0.
    SGfxInputLayoutElement position;
    position.format = GFX_FORMAT_R16G16B16A16_SINT;
    position.semantic = GFX_SEMANTIC_POSITION;
    m_blitEffect = gfx->GetEffect(kBlitShaderFile, kBlitEffect, &position, 1, CVlmArray<CString>());
}

// Draws the image over the window's framebuffer with the blit triangle. Viewport, effect and
// topology go through the front context, but the vertex binding, framebuffer and texture are set
// behind its back, so the caller has to reset the front's state afterwards, as SetCurrentSwapChain
// does. Without a front context, an image or the blit resources it draws nothing.
void CGfxGL4RenderContext::DrawBlit(CGfxGL4Texture* image, uint32_t width, uint32_t height)
{
    CGfxRenderContext* front = CGfxRenderContext::GetThreadRenderContext();
    if (front && image)
        CreateBlitResources();
    if (!front || !m_blitEffect || !m_blitVertexBuffer || !image)
        return;
    SGfxViewport viewport;
    viewport.width = float(width);
    viewport.height = float(height);
    viewport.maxDepth = 1.0f;
    front->SetViewport(viewport);
    front->SetEffect(m_blitEffect.Get(), kGfxEffectAll);
    front->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);

    ++m_commandCount;
    // Written straight into slot 0 instead of through SetVertexBuffers, so the dirty flag has to
    // be set by hand.
    m_vertexBindings[0] = {static_cast<CGfxGL4VertexBuffer*>(m_blitVertexBuffer.Get()), 0, kBlitStride};
    m_bindingsDirty = true;
    // The image holds encoded colours already; the window must not encode them again.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    if (srgb)
        glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image->GetPixelBuffer()->m_texture);
    // The image's own parameters apply: an sRGB image is copied as it is stored, not decoded.
    glBindSampler(0, 0);
    PrepareDraw();
    glDrawArrays(m_primitive, 0, 3);
    // The render-target framebuffer is bound again at the end, so later draws do not go to the
    // window by accident; its attachments are unchanged.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffers[FRAMEBUFFER_RENDER_TARGET]);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
}
