/*
 * Creates and frees the GL objects behind the renderer's buffers, textures and samplers, and turns
 * its API-neutral formats and state values into GL enums. For buffers, pixel buffers and samplers
 * the constructor stores the properties and a separate Create makes the GL object, so Create needs
 * a current context; a buffer texture does both in its constructor. Creation binds objects through
 * scoped helpers that put the previous binding back, which keeps the render context's record of GL
 * state true. Blend, depth-stencil and rasterizer states make no GL calls here: they translate
 * their properties once, ready to be applied later.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"

#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <algorithm>
#include <utility>

namespace
{

// Stands for formats without a GL equivalent. The invalid enums make GL raise an error if the row
// is used to create a texture.
constexpr SGfxGL4FormatInfo kUnknownFormat = {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4};

// Indexed by the engine's format number, so the order of rows is part of the contract and formats
// without an equivalent still hold a place. A row left out would shift all later formats, and the
// compiler would fill the end with zeros without a warning. Compressed rows have no pixel format
// or type, since their data goes up by internal format and byte size. The last value is the
// channel count in the plain colour rows; one row holds GL_BGRA, which glVertexAttribPointer
// accepts as a size to read the bytes in blue, green, red, alpha order.
const SGfxGL4FormatInfo kFormats[kGfxFormatCount] = {
    kUnknownFormat,
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_INVALID_ENUM, GL_INVALID_ENUM, 4},
    kUnknownFormat, // BC6H_UF16
    kUnknownFormat, // BC6H_SF16
    {GL_RGB, GL_BGR, GL_UNSIGNED_SHORT_5_6_5, 4},
    {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 4},
    {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 4},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GL_R8_SNORM, GL_RED, GL_BYTE, 1},
    {GL_RG8_SNORM, GL_RG, GL_BYTE, 2},
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1},
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4},
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1},
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2},
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4},
    kUnknownFormat, // B8G8R8_UNORM
    kUnknownFormat, // B8G8R8_UNORM_sRGB
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA},
    {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 2},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4},
    {GL_R16_SNORM, GL_RED, GL_SHORT, 1},
    {GL_RG16_SNORM, GL_RG, GL_SHORT, 2},
    {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 4},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 2},
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 4},
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, 1},
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 2},
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 4},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 1},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1},
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 2},
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 3},
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4},
    {GL_R32I, GL_RED_INTEGER, GL_INT, 1},
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 2},
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 3},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4},
    {GL_R32F, GL_RED, GL_FLOAT, 1},
    {GL_RG32F, GL_RG, GL_FLOAT, 2},
    {GL_RGB32F, GL_RGB, GL_FLOAT, 3},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 4},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4},
    kUnknownFormat, // the typeless views 62 to 65
    kUnknownFormat,
    kUnknownFormat,
    kUnknownFormat,
};

// The zero start value is what the caller gets when GL rejects the query, as it does for
// GL_INVALID_ENUM.
GLint GetInteger(GLenum query)
{
    GLint value = 0;
    glGetIntegerv(query, &value);
    return value;
}

// Size of the next mip level, rounded down but never below 1. A 5 by 2 level is followed by 2 by 1
// and then 1 by 1.
GLsizei Halve(GLsizei size)
{
    return std::max<GLsizei>(1, size / 2);
}

// Chooses between the plain and the glCompressed upload calls. The answer comes from the block
// size, not from the table above.
bool IsCompressed(EGfxFormat format)
{
    return GetFormatBlockBytes(format) >= 2;
}

} // namespace

// An out-of-range number gives the unknown row instead of reading past the table. The reference
// points to static data, so callers may keep it.
const SGfxGL4FormatInfo& GetGL4FormatInfo(uint32_t format)
{
    return format < kGfxFormatCount ? kFormats[format] : kUnknownFormat;
}

// Maps a binding target to the enum that glGetIntegerv needs to report which buffer is bound
// there. A new target used with CGfxGL4ScopedBuffer needs a case here, or the saved name would be
// 0 and the destructor would unbind instead of restoring.
GLenum GetGL4BufferBindingQuery(GLenum target)
{
    switch (target)
    {
    case GL_ARRAY_BUFFER:
        return GL_ARRAY_BUFFER_BINDING;
    case GL_ELEMENT_ARRAY_BUFFER:
        return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_PIXEL_PACK_BUFFER:
        return GL_PIXEL_PACK_BUFFER_BINDING;
    case GL_PIXEL_UNPACK_BUFFER:
        return GL_PIXEL_UNPACK_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER:
        return GL_UNIFORM_BUFFER_BINDING;
    case GL_TEXTURE_BUFFER:
        // For this target GL uses the same enum value to bind and to query the bound buffer.
        return GL_TEXTURE_BUFFER;
    default:
        return GL_INVALID_ENUM;
    }
}

// The same mapping for textures, used by CGfxGL4ScopedTexture. The query reports the binding of
// the active texture unit only.
GLenum GetGL4TextureBindingQuery(GLenum target)
{
    switch (target)
    {
    case GL_TEXTURE_1D:
        return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_2D:
        return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_ARRAY:
        return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_2D_MULTISAMPLE:
        return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    case GL_TEXTURE_BUFFER:
        return GL_TEXTURE_BINDING_BUFFER;
    default:
        return GL_INVALID_ENUM;
    }
}

// Saves the bound buffer, then binds the new one if it differs. m_changed is computed from
// m_saved, so m_saved has to be declared before m_changed in the class, because members are
// initialised in declaration order. When the buffer was already bound, neither end makes a bind
// call.
CGfxGL4ScopedBuffer::CGfxGL4ScopedBuffer(GLenum target, GLuint buffer)
    : m_target(target), m_saved(GetInteger(GetGL4BufferBindingQuery(target))),
      m_changed(GLuint(m_saved) != buffer)
{
    if (m_changed)
        glBindBuffer(target, buffer);
}

CGfxGL4ScopedBuffer::~CGfxGL4ScopedBuffer()
{
    if (m_changed)
        glBindBuffer(m_target, GLuint(m_saved));
}

// Works on the active texture unit, both for the query and for the bind. The active unit must
// therefore be the same when the object is destroyed, or the saved texture would be put back on
// another unit.
CGfxGL4ScopedTexture::CGfxGL4ScopedTexture(GLenum target, GLuint texture)
    : m_target(target), m_saved(GetInteger(GetGL4TextureBindingQuery(target))),
      m_changed(GLuint(m_saved) != texture)
{
    if (m_changed)
        glBindTexture(target, texture);
}

CGfxGL4ScopedTexture::~CGfxGL4ScopedTexture()
{
    if (m_changed)
        glBindTexture(m_target, GLuint(m_saved));
}

// Only saves the binding; the caller binds what it needs afterwards. As the object can't know
// whether that happened, its destructor restores without a test. Any target other than
// GL_READ_FRAMEBUFFER is saved as the draw binding.
CGfxGL4ScopedFramebuffer::CGfxGL4ScopedFramebuffer(GLenum target)
    : m_target(target), m_saved(GetInteger(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING
                                                                         : GL_DRAW_FRAMEBUFFER_BINDING))
{
}

CGfxGL4ScopedFramebuffer::~CGfxGL4ScopedFramebuffer()
{
    glBindFramebuffer(m_target, GLuint(m_saved));
}

CGfxGL4ScopedProgram::CGfxGL4ScopedProgram(GLuint program)
    : m_saved(GetInteger(GL_CURRENT_PROGRAM)), m_changed(GLuint(m_saved) != program)
{
    if (m_changed)
        glUseProgram(program);
}

CGfxGL4ScopedProgram::~CGfxGL4ScopedProgram()
{
    if (m_changed)
        glUseProgram(GLuint(m_saved));
}

// The result is a hint to the driver about where to place the storage; it does not limit what may
// be done with the buffer. For example, access 1 gives GL_STATIC_COPY with processorAccess 0,
// GL_DYNAMIC_COPY with 1 and GL_DYNAMIC_DRAW with anything else. Unknown access values fall back
// to GL_DYNAMIC_DRAW.
GLenum GetGL4BufferUsage(uint32_t access, uint32_t processorAccess)
{
    switch (access)
    {
    case 0:
        return processorAccess == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    case 1:
        return processorAccess == 0   ? GL_STATIC_COPY
               : processorAccess == 1 ? GL_DYNAMIC_COPY
                                      : GL_DYNAMIC_DRAW;
    case 2:
        return GL_STATIC_READ;
    default:
        return GL_DYNAMIC_DRAW;
    }
}

// The name is 0 when Create was not called, and then no GL call is made. Otherwise a context that
// knows the name must be current.
CGfxGL4BaseBuffer::~CGfxGL4BaseBuffer()
{
    if (m_name)
        glDeleteBuffers(1, &m_name);
}

// Shared by the Create functions of the four buffer classes. It makes a new name without deleting
// an earlier one, so it is to run once per object. The caller's previous binding on the target
// returns when the scoped binding ends.
void CGfxGL4BaseBuffer::Allocate(GLenum target, uint32_t byteSize, uint32_t access, uint32_t processorAccess,
                                 const void* data, uint32_t dataSize)
{
    glGenBuffers(1, &m_name);
    const GLenum usage = GetGL4BufferUsage(access, processorAccess);
    CGfxGL4ScopedBuffer binding(target, m_name);
    // glBufferData reads byteSize bytes from data, so the one-step upload is only allowed when the
    // caller supplied that many. Extra data beyond byteSize is ignored.
    if (data && dataSize >= byteSize)
        glBufferData(target, byteSize, data, usage);
    else
    {
        // With shorter data the full storage is made first and only the given bytes are copied in;
        // the remainder is undefined. With no data the whole buffer is undefined.
        glBufferData(target, byteSize, nullptr, usage);
        if (data && dataSize)
            glBufferSubData(target, 0, dataSize, data);
    }
}

CGfxGL4VertexBuffer::CGfxGL4VertexBuffer(const SGfxVertexBufferProperties& properties)
    : CGfxVertexBuffer(properties)
{
}

void CGfxGL4VertexBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxVertexBufferProperties& p = GetProperties();
    Allocate(GL_ARRAY_BUFFER, p.byteSize, p.access, p.processorAccess, data, dataSize);
}

// Size and GL type are derived separately: the size from a test for the 16-bit format, the type
// from the format table. A 16-bit index gives 2 and GL_UNSIGNED_SHORT, a 32-bit unsigned one 4 and
// GL_UNSIGNED_INT.
CGfxGL4IndexBuffer::CGfxGL4IndexBuffer(const SGfxIndexBufferProperties& properties)
    : CGfxIndexBuffer(properties), m_indexSize(properties.indexFormat == GFX_FORMAT_R16_UINT ? 2 : 4),
      m_indexType(GetGL4FormatInfo(properties.indexFormat).type)
{
}

void CGfxGL4IndexBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxIndexBufferProperties& p = GetProperties();
    // GL_ELEMENT_ARRAY_BUFFER belongs to the bound vertex array object. The scoped binding in
    // Allocate therefore also protects the index buffer of whatever vertex array is bound at the
    // time.
    Allocate(GL_ELEMENT_ARRAY_BUFFER, p.byteSize, p.access, p.processorAccess, data, dataSize);
}

CGfxGL4ConstantBuffer::CGfxGL4ConstantBuffer(const SGfxConstantBufferProperties& properties)
    : CGfxConstantBuffer(properties)
{
}

void CGfxGL4ConstantBuffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxConstantBufferProperties& p = GetProperties();
    // A std140 block's size is rounded up to 16 bytes, and a buffer smaller than the block it backs
    // draws nothing; Direct3D rounds the same way.
    const uint32_t storage = (p.byteSize + 15u) & ~15u;
    // Storage may be larger than the caller's data: 20 bytes become (20 + 15) & ~15 = 32. Allocate
    // then takes its two-step path and reads only the 20 bytes that exist.
    Allocate(GL_UNIFORM_BUFFER, storage, p.access, p.processorAccess, data, dataSize);
}

CGfxGL4Buffer::CGfxGL4Buffer(const SGfxBufferProperties& properties) : CGfxBuffer(properties)
{
}

void CGfxGL4Buffer::Create(const void* data, uint32_t dataSize)
{
    const SGfxBufferProperties& p = GetProperties();
    Allocate(GL_TEXTURE_BUFFER, p.byteSize, p.access, p.processorAccess, data, dataSize);
}

CGfxGL4PixelBuffer::CGfxGL4PixelBuffer(const SGfxPixelBufferProperties& properties)
    : CGfxPixelBuffer(properties)
{
}

// A pixel buffer that stands for the window's framebuffer owns no GL object, so it must delete
// nothing. Otherwise it holds a texture or, for read-back, a pixel-pack buffer.
CGfxGL4PixelBuffer::~CGfxGL4PixelBuffer()
{
    if (m_isWindowFramebuffer)
        return;
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    if (m_buffer)
        glDeleteBuffers(1, &m_buffer);
}

// Answers from the properties alone, without GL, so it can be asked before an object exists.
// Create uses it to refuse other types before it generates a name.
bool CGfxGL4PixelBuffer::IsCreatable(const SGfxPixelBufferProperties& properties)
{
    switch (properties.type)
    {
    case GFX_TEXTURE_2D:
    case GFX_TEXTURE_CUBE:
    case GFX_TEXTURE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// Makes the GL name, then passes the rest to the function for the texture's type. Returns false
// only for a type that IsCreatable refuses. The name is generated without a test for an earlier
// one, so this is to be called once.
bool CGfxGL4PixelBuffer::Create(const SGfxPixelBufferData* data, uint32_t count)
{
    const SGfxPixelBufferProperties& p = GetProperties();
    if (!IsCreatable(p))
        return false;
    // Access 2 is the read-back case: the image lives in a pixel-pack buffer, into which GL can
    // copy pixels for the processor to read, instead of in a texture.
    const bool readBack = p.access == 2;
    if (readBack)
        glGenBuffers(1, &m_buffer);
    else
        glGenTextures(1, &m_texture);
    if (p.type == GFX_TEXTURE_2D_ARRAY)
        return CreateArray(data, count);
    if (readBack)
    {
        CGfxGL4ScopedBuffer binding(GL_PIXEL_PACK_BUFFER, m_buffer);
        // The first factor is widened so that the product is computed in 64 bits. A 16384 by 16384
        // image at 32 bits per pixel has 2^33 bits, which would wrap in 32 bits, before the
        // division brings it to 2^30 bytes.
        const uint64_t bytes = uint64_t(p.width) * p.height * p.depth * GetFormatBitsPerPixel(p.format) / 8;
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        return true;
    }
    return Create2D(data, count);
}

// Handles plain, cube and multisampled textures. Without data it allocates the mip levels from the
// properties; with data it creates exactly the levels and faces that the records name, with the
// sizes given in the records.
bool CGfxGL4PixelBuffer::Create2D(const SGfxPixelBufferData* data, uint32_t count)
{
    const SGfxPixelBufferProperties& p = GetProperties();
    const bool multisampled = p.sampleCount > 1;
    // The cube test comes first, so a cube texture ignores its sample count.
    m_target = p.type == GFX_TEXTURE_CUBE ? GL_TEXTURE_CUBE_MAP
               : multisampled             ? GL_TEXTURE_2D_MULTISAMPLE
                                          : GL_TEXTURE_2D;
    CGfxGL4ScopedTexture binding(m_target, m_texture);
    const SGfxGL4FormatInfo& format = GetGL4FormatInfo(p.format);
    if (!data || count == 0)
    {
        GLsizei width = GLsizei(p.width);
        GLsizei height = GLsizei(p.height);
        for (uint32_t level = 0; level < p.mipCount; ++level)
        {
            // GL has no call that allocates a whole cube level: each face is an image of its own.
            // The six face enums are consecutive, starting at positive X.
            if (m_target == GL_TEXTURE_CUBE_MAP)
            {
                for (GLenum face = 0; face < 6; ++face)
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level),
                                 GLint(format.internalFormat), width, height, 0, format.pixelFormat,
                                 format.type, nullptr);
            }
            else if (multisampled)
            {
                // GL rejects more samples than the device supports, so the count is lowered to the
                // limit: 16 requested on a device with 8 gives 8. Before a master context exists
                // the limit is the request itself, which leaves it unchanged.
                const uint32_t maxSamples =
                    CGfxGL4MasterContext::Get()
                        ? uint32_t(CGfxGL4MasterContext::Get()->GetGLCaps().maxSamples)
                        : p.sampleCount;
                glTexImage2DMultisample(m_target, GLsizei(std::min(p.sampleCount, maxSamples)),
                                        format.internalFormat, width, height, GL_TRUE);
            }
            else
                glTexImage2D(m_target, GLint(level), GLint(format.internalFormat), width, height, 0,
                             format.pixelFormat, format.type, nullptr);
            width = Halve(width);
            height = Halve(height);
        }
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const SGfxPixelBufferData& record = data[i];
            // The cube map target is valid for binding but not for uploading, which needs the enum
            // of a face. For other types the bound target serves both.
            const GLenum target =
                m_target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + record.face : m_target;
            if (!IsCompressed(p.format))
            {
                // Rows in the records are tightly packed, while GL by default expects each to
                // start on a multiple of 4 bytes. A 3-pixel row of a one-byte format takes 3
                // bytes, but GL would step 4 and shear the image.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(target, GLint(record.mipLevel), GLint(format.internalFormat),
                             GLsizei(record.width), GLsizei(record.height), 0, format.pixelFormat,
                             format.type, record.data);
                // Back to GL's default of 4, which other uploads count on.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            }
            else
                glCompressedTexImage2D(target, GLint(record.mipLevel), format.internalFormat,
                                       GLsizei(record.width), GLsizei(record.height), 0,
                                       GLsizei(record.byteSize), record.data);
        }
    }
    // GL's default maximum level is 1000, and a texture whose chain stops earlier is incomplete
    // for mipmapped filtering. The last level is mipCount - 1, so 1 level gives 0; a mipCount of 0
    // is held at 0 as well. A multisampled texture has a single level and needs no range.
    if (!multisampled)
        glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, std::max(0, int(p.mipCount) - 1));
    return true;
}

// Allocates all levels and slices first, then copies each record into its slice. The two steps are
// needed because glTexImage3D defines a complete level with all its slices, while a record holds
// just one slice of one level.
bool CGfxGL4PixelBuffer::CreateArray(const SGfxPixelBufferData* data, uint32_t count)
{
    const SGfxPixelBufferProperties& p = GetProperties();
    m_target = GL_TEXTURE_2D_ARRAY;
    CGfxGL4ScopedTexture binding(m_target, m_texture);
    const SGfxGL4FormatInfo& format = GetGL4FormatInfo(p.format);
    const bool compressed = IsCompressed(p.format);
    const GLenum pixelFormat = compressed ? GL_RGBA : format.pixelFormat;
    const GLenum type = compressed ? GL_UNSIGNED_BYTE : format.type;
    GLsizei width = GLsizei(p.width);
    GLsizei height = GLsizei(p.height);
    for (uint32_t level = 0; level < p.mipCount; ++level)
    {
        // The depth argument is the number of slices, which stays the same on each level; only
        // width and height are halved. An 8 by 8 array of 6 slices goes 8 by 8 by 6, 4 by 4 by 6,
        // and so on.
        glTexImage3D(m_target, GLint(level), GLint(format.internalFormat), width, height,
                     GLsizei(p.arraySize), 0, pixelFormat, type, nullptr);
        width = Halve(width);
        height = Halve(height);
    }
    // A null data pointer skips the loop whatever count says, leaving the texture allocated with
    // undefined content.
    for (uint32_t i = 0; data && i < count; ++i)
    {
        const SGfxPixelBufferData& record = data[i];
        if (!compressed)
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The slice is passed as the z offset with a depth of 1, so a record touches no other
            // slice.
            glTexSubImage3D(m_target, GLint(record.mipLevel), 0, 0, GLint(record.arraySlice),
                            GLsizei(record.width), GLsizei(record.height), 1, pixelFormat, type, record.data);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        else
            glCompressedTexSubImage3D(m_target, GLint(record.mipLevel), 0, 0, GLint(record.arraySlice),
                                      GLsizei(record.width), GLsizei(record.height), 1, format.internalFormat,
                                      GLsizei(record.byteSize), record.data);
    }
    // Limits sampling to the levels allocated above, for the same reason as in Create2D.
    glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, std::max(0, int(p.mipCount) - 1));
    return true;
}

// A view without a format of its own takes that of the pixel buffer, which must then not be null.
// No GL object is made: the texture is a view on the pixel buffer.
CGfxGL4Texture::CGfxGL4Texture(CGfxGL4PixelBuffer* pixelBuffer, const SGfxTextureView& view)
    : CGfxTexture(view.format != GFX_FORMAT_UNKNOWN ? view.format : pixelBuffer->GetProperties().format),
      m_pixelBuffer(pixelBuffer), m_view(view)
{
}

// Exchanges what the two objects refer to, so holders of either pointer see the other's image. It
// takes effect at once on the calling thread, and no GL call is involved. A texture of another
// class is left alone.
void CGfxGL4Texture::Swap(CGfxTexture& other)
{
    CGfxGL4Texture* gl = dynamic_cast<CGfxGL4Texture*>(&other);
    if (!gl)
        return;
    std::swap(m_format, gl->m_format);
    std::swap(m_pixelBuffer, gl->m_pixelBuffer);
    std::swap(m_view, gl->m_view);
}

// The GL texture reads straight from the buffer's storage, with no copy, so later changes to the
// buffer's content are visible through it. The buffer must already have been created, because its
// name is used here, and the constructor needs a current context.
CGfxGL4BufferTexture::CGfxGL4BufferTexture(CGfxGL4Buffer* buffer, const SGfxBufferTextureView& view)
    : CGfxBufferTexture(buffer, view)
{
    glGenTextures(1, &m_texture);
    CGfxGL4ScopedTexture binding(GL_TEXTURE_BUFFER, m_texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GetGL4FormatInfo(view.format).internalFormat, buffer->GetName());
}

// Deletes the texture name only; the buffer behind it is a separate object.
CGfxGL4BufferTexture::~CGfxGL4BufferTexture()
{
    if (m_texture)
        glDeleteTextures(1, &m_texture);
}

// Values not listed, including the plain wrap mode, become GL_REPEAT.
GLenum GetGL4AddressMode(uint32_t address)
{
    switch (address)
    {
    case GFX_ADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case GFX_ADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case GFX_ADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case GFX_ADDRESS_MIRROR_ONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

CGfxGL4Sampler::CGfxGL4Sampler(const SGfxSamplerProperties& p) : CGfxSampler(p)
{
}

// Sets the filter, wrap, level, border and compare parameters on a sampler object, which overrides
// the texture's own parameters while bound to the same unit. maxAnisotropy is the value used when
// the properties leave the choice open.
void CGfxGL4Sampler::Create(uint32_t maxAnisotropy)
{
    const SGfxSamplerProperties& p = GetProperties();
    glGenSamplers(1, &m_name);
    // GL packs the minification and mip filters into one enum, so the pair is chosen together. A
    // point minFilter with a linear mipFilter gives GL_NEAREST_MIPMAP_LINEAR. A mipFilter that is
    // neither point nor linear keeps GL_LINEAR, which reads the base level only.
    const bool pointMin = p.minFilter == GFX_FILTER_POINT;
    GLenum minFilter = GL_LINEAR;
    if (p.mipFilter == GFX_FILTER_POINT)
        minFilter = pointMin ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    else if (p.mipFilter == GFX_FILTER_LINEAR)
        minFilter = pointMin ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    glSamplerParameteri(m_name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(m_name, GL_TEXTURE_MAG_FILTER,
                        p.magFilter == GFX_FILTER_POINT ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_S, GLint(GetGL4AddressMode(p.addressU)));
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_T, GLint(GetGL4AddressMode(p.addressV)));
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_R, GLint(GetGL4AddressMode(p.addressW)));
    glSamplerParameterf(m_name, GL_TEXTURE_LOD_BIAS, p.mipLodBias);
    glSamplerParameterf(m_name, GL_TEXTURE_MAX_LOD, p.maxLod);
    glSamplerParameterf(m_name, GL_TEXTURE_MIN_LOD, p.minLod);
    if (GLEW_EXT_texture_filter_anisotropic)
    {
        // A negative value asks for the maximum passed in: -1 with a maximum of 16 gives 16.
        const int32_t anisotropy = p.maxAnisotropy < 0 ? int32_t(maxAnisotropy) : p.maxAnisotropy;
        const bool allLinear = p.minFilter == GFX_FILTER_LINEAR && p.magFilter == GFX_FILTER_LINEAR &&
                               p.mipFilter == GFX_FILTER_LINEAR;
        // Anisotropy is applied only when all three filters are linear. GL rejects values below 1,
        // so a setting of 0 is raised to 1, which means no anisotropic filtering.
        glSamplerParameterf(m_name, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            allLinear ? float(std::max<int32_t>(1, anisotropy)) : 1.0f);
    }
    glSamplerParameterfv(m_name, GL_TEXTURE_BORDER_COLOR, p.borderColor);
    // A new sampler has comparison switched off, so the other kinds need no call here.
    if (p.kind == GFX_SAMPLER_COMPARE)
    {
        glSamplerParameteri(m_name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(m_name, GL_TEXTURE_COMPARE_FUNC, GLint(GetGL4Comparison(p.comparison)));
    }
}

CGfxGL4Sampler::~CGfxGL4Sampler()
{
    if (m_name)
        glDeleteSamplers(1, &m_name);
}

// The GL name belongs to the render thread, so the exchange is queued in order with the other
// commands: draws issued earlier still use the old names. The lambda holds plain pointers, so both
// samplers must still exist when it runs.
void CGfxGL4Sampler::Swap(CGfxSampler& other)
{
    CGfxGL4Sampler* gl = dynamic_cast<CGfxGL4Sampler*>(&other);
    if (!gl)
        return;
    RunInRenderThreadOrder([this, gl]() { std::swap(m_name, gl->m_name); });
}

// The position in the table is the engine's factor number, so entries may not be reordered: 4
// gives GL_SRC_ALPHA and 16, the last, GL_ONE_MINUS_SRC1_ALPHA. From 17 on the result is GL_ZERO.
// The SRC1 factors read the fragment shader's second colour output.
GLenum GetGL4BlendFactor(uint32_t factor)
{
    static const GLenum kFactors[] = {
        GL_ZERO,
        GL_ONE,
        GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR,
        GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,
        GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA_SATURATE,
        GL_CONSTANT_COLOR,
        GL_ONE_MINUS_CONSTANT_COLOR,
        GL_SRC1_COLOR,
        GL_ONE_MINUS_SRC1_COLOR,
        GL_SRC1_ALPHA,
        GL_ONE_MINUS_SRC1_ALPHA,
    };
    return factor < std::size(kFactors) ? kFactors[factor] : GL_ZERO;
}

// Unlisted operations, addition among them, give GL_FUNC_ADD, which is also GL's initial equation.
GLenum GetGL4BlendEquation(uint32_t operation)
{
    switch (operation)
    {
    case GFX_BLEND_OP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case GFX_BLEND_OP_REVERSE_SUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case GFX_BLEND_OP_MIN:
        return GL_MIN;
    case GFX_BLEND_OP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Indexed by the engine's comparison number, whose order is not that of the GL enums: 1 is
// GL_ALWAYS and 4 is GL_LESS. A number of 8 or more gives GL_NEVER, so such a test passes nothing.
// Depth, stencil and sampler comparisons share this table.
GLenum GetGL4Comparison(uint32_t comparison)
{
    static const GLenum kComparisons[] = {GL_NEVER, GL_ALWAYS, GL_EQUAL,   GL_NOTEQUAL,
                                          GL_LESS,  GL_LEQUAL, GL_GREATER, GL_GEQUAL};
    return comparison < std::size(kComparisons) ? kComparisons[comparison] : GL_NEVER;
}

// GL_INCR and GL_DECR stop at the ends of the stencil range, while the two WRAP entries roll over.
// Unknown numbers keep the stored value.
GLenum GetGL4StencilOperation(uint32_t operation)
{
    static const GLenum kOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                         GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return operation < std::size(kOperations) ? kOperations[operation] : GL_KEEP;
}

// Converts all kGfxMaxRenderTargets entries, whether or not blending is enabled for them, so
// m_entries has no unset element and applying the state needs no table lookups.
CGfxGL4BlendState::CGfxGL4BlendState(const SGfxBlendStateProperties& properties) : CGfxBlendState(properties)
{
    for (int i = 0; i < kGfxMaxRenderTargets; ++i)
    {
        const SGfxRenderTargetBlend& in = properties.renderTargets[i];
        SGfxGL4BlendEntry& out = m_entries[i];
        out.enabled = in.blendEnabled;
        out.sourceColor = GetGL4BlendFactor(in.sourceColor);
        out.destinationColor = GetGL4BlendFactor(in.destinationColor);
        out.colorEquation = GetGL4BlendEquation(in.colorOperation);
        out.sourceAlpha = GetGL4BlendFactor(in.sourceAlpha);
        out.destinationAlpha = GetGL4BlendFactor(in.destinationAlpha);
        out.alphaEquation = GetGL4BlendEquation(in.alphaOperation);
        // Each mask bit is turned into a separate flag, because GL takes the four channels as four
        // booleans. A mask with only the red and alpha bits gives true, false, false, true.
        out.writeRed = (in.writeMask & kGfxWriteMaskRed) != 0;
        out.writeGreen = (in.writeMask & kGfxWriteMaskGreen) != 0;
        out.writeBlue = (in.writeMask & kGfxWriteMaskBlue) != 0;
        out.writeAlpha = (in.writeMask & kGfxWriteMaskAlpha) != 0;
    }
}

namespace
{

// The values fill the struct by position: stencil fail, depth fail, pass, then the comparison. The
// first three follow the argument order of glStencilOp.
SGfxGL4StencilFace ConvertStencilFace(const SGfxStencilFace& face)
{
    return {GetGL4StencilOperation(face.failOperation), GetGL4StencilOperation(face.depthFailOperation),
            GetGL4StencilOperation(face.passOperation), GetGL4Comparison(face.function)};
}

} // namespace

// Translates both faces and records whether they were equal in the source properties, so that
// nobody has to compare them again for each use.
CGfxGL4DepthStencilState::CGfxGL4DepthStencilState(const SGfxDepthStencilStateProperties& properties)
    : CGfxDepthStencilState(properties), m_depthFunction(GetGL4Comparison(properties.depthFunction)),
      m_front(ConvertStencilFace(properties.frontFace)), m_back(ConvertStencilFace(properties.backFace)),
      m_facesEqual(properties.frontFace == properties.backFace)
{
}

// Any fill mode other than solid is drawn as lines. A cull mode that is neither front nor back
// gives 0, which is not a GL face and means that culling is off.
CGfxGL4RasterizerState::CGfxGL4RasterizerState(const SGfxRasterizerStateProperties& properties)
    : CGfxRasterizerState(properties),
      m_polygonMode(properties.fillMode == GFX_FILL_SOLID ? GL_FILL : GL_LINE),
      m_cullFace(properties.cullMode == GFX_CULL_FRONT  ? GL_FRONT
                 : properties.cullMode == GFX_CULL_BACK ? GL_BACK
                                                        : 0),
      // A NaN compares unequal to 0 and so turns the offset on.
      m_polygonOffset(properties.depthBias != 0 || properties.depthBiasClamp != 0.0f ||
                      properties.slopeScaledDepthBias != 0.0f)
{
}
