/*
 * Google Tests that create graphics resources through the OpenGL 4 back end and then ask OpenGL
 * itself, by object name, what was really allocated. Most tests fill a property struct, pass it to
 * a Create call on m_master, check the returned pointer, and cast it to its CGfxGL4 class to reach
 * the name that the three helpers below query. The state tests need no such round trip: they build
 * the state objects directly and compare the converted members. One test changes the anisotropy
 * limit from a second thread while the render thread looks samplers up.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{

// Level queries act on whatever is bound to the target, so the texture is bound first. One target
// serves both for binding and for the query, which rules out cube maps: they bind as
// GL_TEXTURE_CUBE_MAP but are queried one face at a time, so the cube test below does both steps
// itself.
GLint TextureLevelParameter(GLenum target, GLuint texture, GLint level, GLenum parameter)
{
    CGfxGL4ScopedTexture binding(target, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(target, level, parameter, &value);
    return value;
}

// The target only selects the binding point for the query. A buffer must be passed with a target
// that is valid for glBindBuffer, such as GL_PIXEL_PACK_BUFFER for read-back storage.
GLint BufferParameter(GLenum target, GLuint buffer, GLenum parameter)
{
    CGfxGL4ScopedBuffer binding(target, buffer);
    GLint value = 0;
    glGetBufferParameteriv(target, parameter, &value);
    return value;
}

// Sampler objects are queried by name, with nothing bound. The name is fetched on each call, so a
// sampler whose OpenGL object was replaced in the meantime is still read correctly. Enum
// parameters come back as floats too; they are small enough to be exact, and callers cast them to
// GLint before comparing.
GLfloat SamplerParameter(CGfxSampler* sampler, GLenum parameter)
{
    GLfloat value = 0;
    glGetSamplerParameterfv(static_cast<CGfxGL4Sampler*>(sampler)->GetName(), parameter, &value);
    return value;
}

} // namespace

TEST_F(Gl4Test, EveryFormatAllocatesWithItsInternalFormat)
{
    // What OpenGL reports back for the formats it can allocate uncompressed.
    struct Case
    {
        EGfxFormat format;
        GLint internalFormat;
    };
    // The internal format says nothing about channel order: B8G8R8A8_UNORM and R8G8B8A8_UNORM both
    // report GL_RGBA8, and the X8 format reports one with alpha. The order lives in the components
    // value, which is checked at the end of the test.
    const Case cases[] = {
        {GFX_FORMAT_R8_UNORM, GL_R8},
        {GFX_FORMAT_R8G8B8A8_UNORM, GL_RGBA8},
        {GFX_FORMAT_R8G8B8A8_UNORM_SRGB, GL_SRGB8_ALPHA8},
        {GFX_FORMAT_R8G8_SNORM, GL_RG8_SNORM},
        {GFX_FORMAT_R8G8B8A8_UINT, GL_RGBA8UI},
        {GFX_FORMAT_R8_SINT, GL_R8I},
        {GFX_FORMAT_B8G8R8A8_UNORM, GL_RGBA8},
        {GFX_FORMAT_B8G8R8X8_UNORM_SRGB, GL_SRGB8_ALPHA8},
        {GFX_FORMAT_R16G16_UNORM, GL_RG16},
        {GFX_FORMAT_R16_SNORM, GL_R16_SNORM},
        {GFX_FORMAT_R16G16B16A16_UINT, GL_RGBA16UI},
        {GFX_FORMAT_R16G16_SINT, GL_RG16I},
        {GFX_FORMAT_R16G16B16A16_FLOAT, GL_RGBA16F},
        {GFX_FORMAT_R32G32B32_UINT, GL_RGB32UI},
        {GFX_FORMAT_R32_SINT, GL_R32I},
        {GFX_FORMAT_R32G32_FLOAT, GL_RG32F},
        {GFX_FORMAT_R32G32B32A32_FLOAT, GL_RGBA32F},
        {GFX_FORMAT_D16_UNORM, GL_DEPTH_COMPONENT16},
        {GFX_FORMAT_D24_UNORM_S8_UINT, GL_DEPTH24_STENCIL8},
        {GFX_FORMAT_D32_FLOAT, GL_DEPTH_COMPONENT32F},
        {GFX_FORMAT_D32_FLOAT_S8_UINT, GL_DEPTH32F_STENCIL8},
        {GFX_FORMAT_B5G5R5A1_UNORM, GL_RGB5_A1},
    };
    for (const Case& c : cases)
    {
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, MakeTextureProperties(4, 4, c.format), nullptr, 0);
        ASSERT_TRUE(pixelBuffer) << c.format;
        // The cast relies on the master context being the OpenGL one, which the fixture guarantees
        // by creating it with GFX_RENDER_TYPE_OPENGL.
        const GLuint texture = static_cast<CGfxGL4PixelBuffer*>(pixelBuffer.Get())->m_texture;
        EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, texture, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  c.internalFormat)
            << GetFormatName(c.format);
    }
    // Every format, the ones OpenGL has no storage for included, gives a 2-D pixel buffer; the
    // driver's error is the only report of the latter.
    for (uint32_t format = 0; format < kGfxFormatCount; ++format)
    {
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, MakeTextureProperties(4, 4, EGfxFormat(format)), nullptr, 0);
        EXPECT_TRUE(pixelBuffer) << format;
        // glGetError hands back one recorded error per call, so it is called until nothing is
        // left. Otherwise an expected error from one format would still be pending when the next
        // check looks.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
    // The components value is either the enum GL_BGRA or a plain count such as 3, so code using it
    // must not treat it as a number of channels without checking.
    EXPECT_EQ(GetGL4FormatInfo(GFX_FORMAT_B8G8R8A8_UNORM).components, GL_BGRA);
    EXPECT_EQ(GetGL4FormatInfo(GFX_FORMAT_R32G32B32_FLOAT).components, 3);
    // GL_INVALID_VALUE in internalFormat marks a format without OpenGL storage. A number such as
    // 200 gets the same marker, so the lookup has a defined answer for it.
    EXPECT_EQ(GetGL4FormatInfo(GFX_FORMAT_BC6H_UF16).internalFormat, GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(GetGL4FormatInfo(200).internalFormat, GLenum(GL_INVALID_VALUE));
}

TEST_F(Gl4Test, MipLevelsHalveDownToOneTexel)
{
    SGfxPixelBufferProperties properties = MakeTextureProperties(256, 128, GFX_FORMAT_R8G8B8A8_UNORM);
    // A full chain for 256 by 128 has nine levels, because the longer side needs eight halvings to
    // reach 1. Level 7 is 256 / 128 = 2 wide and 128 / 128 = 1 high. At level 8 the height would
    // halve to 0 and has to be held at 1.
    properties.mipCount = 9;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    m_master->CreatePixelBuffer(pixelBuffer, properties, nullptr, 0);
    ASSERT_TRUE(pixelBuffer);
    const GLuint texture = static_cast<CGfxGL4PixelBuffer*>(pixelBuffer.Get())->m_texture;
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, texture, 7, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, texture, 7, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, texture, 8, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, texture, 8, GL_TEXTURE_HEIGHT), 1);
    CGfxGL4ScopedTexture binding(GL_TEXTURE_2D, texture);
    // This is the index of the last level, so nine levels give 8. OpenGL's own default is 1000,
    // which shows that the value was set from mipCount.
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 8);
}

TEST_F(Gl4Test, CubesArraysAndMultisampledBuffersGetTheirTargets)
{
    SGfxPixelBufferProperties cube = MakeTextureProperties(8, 8, GFX_FORMAT_R8G8B8A8_UNORM);
    cube.type = GFX_TEXTURE_CUBE;
    SGfxPixelBufferProperties array = MakeTextureProperties(8, 8, GFX_FORMAT_R8G8B8A8_UNORM);
    array.type = GFX_TEXTURE_2D_ARRAY;
    array.arraySize = 3;
    SGfxPixelBufferProperties multisampled = MakeTextureProperties(8, 8, GFX_FORMAT_R8G8B8A8_UNORM);
    multisampled.sampleCount = 4;
    // The three descriptions differ in one respect each: the type, the type with an array size, or
    // the sample count. The multisampled one keeps its default type, so its target must follow
    // from sampleCount alone.
    struct Case
    {
        SGfxPixelBufferProperties properties;
        GLenum target;
    };
    for (const Case& c : {Case{cube, GL_TEXTURE_CUBE_MAP}, Case{array, GL_TEXTURE_2D_ARRAY},
                          Case{multisampled, GL_TEXTURE_2D_MULTISAMPLE}})
    {
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, c.properties, nullptr, 0);
        ASSERT_TRUE(pixelBuffer);
        CGfxGL4PixelBuffer* gl = static_cast<CGfxGL4PixelBuffer*>(pixelBuffer.Get());
        EXPECT_EQ(gl->GetTarget(), c.target);
        // OpenGL accepts only a face target when asking for a cube map's level size. Negative Z is
        // the last of the six faces in enum order, so a width of 8 there shows that allocation did
        // not stop at the first face.
        const GLenum levelTarget =
            c.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : c.target;
        CGfxGL4ScopedTexture binding(c.target, gl->m_texture);
        GLint width = 0;
        glGetTexLevelParameteriv(levelTarget, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 8) << c.target;
    }
    // A wrong target in a bind or a query would record an error instead of failing visibly, so the
    // error state is checked after the loop.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Gl4Test, AReadBackPixelBufferIsAPackBufferOfTheImageSize)
{
    SGfxPixelBufferProperties properties = MakeTextureProperties(16, 8, GFX_FORMAT_R16G16B16A16_FLOAT);
    // With this access value the pixel buffer has no texture at all: m_texture stays 0 and the
    // image lives in m_buffer, so code handling pixel buffers cannot assume a texture name.
    properties.access = 2;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    m_master->CreatePixelBuffer(pixelBuffer, properties, nullptr, 0);
    ASSERT_TRUE(pixelBuffer);
    CGfxGL4PixelBuffer* gl = static_cast<CGfxGL4PixelBuffer*>(pixelBuffer.Get());
    EXPECT_EQ(gl->m_texture, 0u);
    ASSERT_NE(gl->m_buffer, 0u);
    // The size is width times height times depth times bits per texel, divided by 8. Four 16-bit
    // channels make 64 bits, so 16 * 8 * 1 * 64 / 8 gives 1024 bytes, with no row padding.
    EXPECT_EQ(BufferParameter(GL_PIXEL_PACK_BUFFER, gl->m_buffer, GL_BUFFER_SIZE), 16 * 8 * 1 * 64 / 8);
    EXPECT_EQ(BufferParameter(GL_PIXEL_PACK_BUFFER, gl->m_buffer, GL_BUFFER_USAGE), GL_STREAM_READ);
    EXPECT_EQ(gl->m_mapMode, kGfxGL4NotMapped);
}

TEST_F(Gl4Test, UnsupportedKindsAndWritableBufferTexturesFailWithTheirMessages)
{
    CLogCapture log;
    for (EGfxTextureType type : {GFX_TEXTURE_1D, GFX_TEXTURE_3D})
    {
        SGfxPixelBufferProperties properties = MakeTextureProperties(4, 4, GFX_FORMAT_R8G8B8A8_UNORM);
        properties.type = type;
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, properties, nullptr, 0);
        EXPECT_FALSE(pixelBuffer);
    }
    // One message for the 1-D texture and one for the 3-D texture. The count also shows that
    // neither failure is reported twice.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating pixel buffer"), 2);

    SGfxBufferProperties bufferProperties;
    bufferProperties.byteSize = 64;
    CVlmPtr<CGfxBuffer> buffer;
    m_master->CreateBuffer(buffer, bufferProperties, nullptr, 0);
    ASSERT_TRUE(buffer);
    CVlmPtr<CGfxRWBufferTexture> rw;
    // A valid buffer is passed here, so the failure comes from the kind of view and is logged.
    m_master->CreateRWBufferTexture(rw, buffer.Get(), SGfxRWBufferTextureView());
    EXPECT_FALSE(rw);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating rw buffer texture"));
    // A null buffer gives no object and no message. The count therefore stays at the 1 left by the
    // call above.
    m_master->CreateRWBufferTexture(rw, nullptr, SGfxRWBufferTextureView());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating rw buffer texture"), 1);

    SGfxBufferTextureView view;
    view.format = GFX_FORMAT_R32_FLOAT;
    CVlmPtr<CGfxBufferTexture> bufferTexture;
    m_master->CreateBufferTexture(bufferTexture, buffer.Get(), view);
    ASSERT_TRUE(bufferTexture);
    const GLuint name = static_cast<CGfxGL4BufferTexture*>(bufferTexture.Get())->GetTextureName();
    // The binding query returns the name of the buffer behind the texture. Equality with the
    // source buffer's name shows that the view shares its storage and holds no copy.
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_BUFFER, name, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING),
              GLint(static_cast<CGfxGL4Buffer*>(buffer.Get())->GetName()));
    CVlmPtr<CGfxTexture> texture;
    // A null source leaves the output pointer empty for textures and render targets alike, so
    // callers can pass on the result of a failed creation and test only the last pointer.
    m_master->CreateTexture(texture, nullptr, SGfxTextureView());
    CVlmPtr<CGfxRenderTarget> target;
    m_master->CreateRenderTarget(target, nullptr, SGfxRenderTargetView());
    EXPECT_FALSE(texture);
    EXPECT_FALSE(target);
}

TEST_F(Gl4Test, BuffersKeepTheirSizeTypeAndFirstBytes)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SGfxVertexBufferProperties properties;
    // The buffer is larger than its initial data: 32 bytes are allocated and 8 are filled. Only
    // those 8 are compared later, because the contents of the rest are not set by this call.
    properties.byteSize = 32;
    properties.processorAccess = 3;
    CVlmPtr<CGfxVertexBuffer> buffer;
    m_master->CreateVertexBuffer(buffer, properties, data, sizeof(data));
    ASSERT_TRUE(buffer);
    const GLuint name = static_cast<CGfxGL4VertexBuffer*>(buffer.Get())->GetName();
    EXPECT_EQ(BufferParameter(GL_ARRAY_BUFFER, name, GL_BUFFER_SIZE), 32);
    EXPECT_EQ(BufferParameter(GL_ARRAY_BUFFER, name, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);
    uint8_t read[8] = {};
    {
        // The extra scope ends this binding as soon as the bytes are read, before the index
        // buffers are created.
        CGfxGL4ScopedBuffer binding(GL_ARRAY_BUFFER, name);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(read), read);
    }
    EXPECT_EQ(std::memcmp(read, data, sizeof(data)), 0);

    struct IndexCase
    {
        uint32_t format;
        uint32_t size;
        GLenum type;
    };
    // Both the byte size and the OpenGL type of an index follow from the format: two bytes go with
    // GL_UNSIGNED_SHORT and four with GL_UNSIGNED_INT. The 12-byte buffer is a whole number of
    // indices either way, six or three.
    for (const IndexCase& c : {IndexCase{GFX_FORMAT_R16_UINT, 2, GL_UNSIGNED_SHORT},
                               IndexCase{GFX_FORMAT_R32_UINT, 4, GL_UNSIGNED_INT}})
    {
        SGfxIndexBufferProperties indexProperties;
        indexProperties.byteSize = 12;
        indexProperties.indexFormat = c.format;
        CVlmPtr<CGfxIndexBuffer> indices;
        m_master->CreateIndexBuffer(indices, indexProperties, nullptr, 0);
        ASSERT_TRUE(indices);
        EXPECT_EQ(static_cast<CGfxGL4IndexBuffer*>(indices.Get())->GetIndexSize(), c.size);
        EXPECT_EQ(static_cast<CGfxGL4IndexBuffer*>(indices.Get())->GetIndexType(), c.type);
    }

    struct UsageCase
    {
        uint32_t access;
        uint32_t processorAccess;
        GLenum usage;
    };
    // The usage depends on both values together. With access 1, going from 0 to 1 to 3 in
    // processorAccess moves it from GL_STATIC_COPY through GL_DYNAMIC_COPY to GL_DYNAMIC_DRAW,
    // while access 7 gives GL_DYNAMIC_DRAW even with processorAccess 0.
    const UsageCase usages[] = {{0, 0, GL_STATIC_DRAW},  {0, 2, GL_DYNAMIC_DRAW}, {1, 0, GL_STATIC_COPY},
                                {1, 1, GL_DYNAMIC_COPY}, {1, 3, GL_DYNAMIC_DRAW}, {2, 3, GL_STATIC_READ},
                                {7, 0, GL_DYNAMIC_DRAW}};
    for (const UsageCase& c : usages)
        EXPECT_EQ(GetGL4BufferUsage(c.access, c.processorAccess), c.usage)
            << c.access << " " << c.processorAccess;
}

TEST_F(Gl4Test, SamplersCarryTheirFiltersAndAnisotropy)
{
    struct Case
    {
        uint32_t minFilter, magFilter, mipFilter;
        int32_t anisotropy;
        GLint expectedMin;
        GLfloat expectedAnisotropy;
    };
    // Anisotropy takes effect only when all three filters are linear: the first row asks for 8 but
    // has a point mip filter, so it gets 1. A request of -1 means the context's maximum, 16 here,
    // and 0 is raised to 1, the lowest value OpenGL allows. In the last row a mip filter of 5
    // gives GL_LINEAR, which reads no mip levels, although the minification filter is point.
    const Case cases[] = {
        {GFX_FILTER_LINEAR, GFX_FILTER_LINEAR, GFX_FILTER_POINT, 8, GL_LINEAR_MIPMAP_NEAREST, 1.0f},
        {GFX_FILTER_LINEAR, GFX_FILTER_LINEAR, GFX_FILTER_LINEAR, -1, GL_LINEAR_MIPMAP_LINEAR, 16.0f},
        {GFX_FILTER_LINEAR, GFX_FILTER_LINEAR, GFX_FILTER_LINEAR, 0, GL_LINEAR_MIPMAP_LINEAR, 1.0f},
        {GFX_FILTER_POINT, GFX_FILTER_POINT, GFX_FILTER_LINEAR, 4, GL_NEAREST_MIPMAP_LINEAR, 1.0f},
        {GFX_FILTER_POINT, GFX_FILTER_POINT, GFX_FILTER_POINT, 4, GL_NEAREST_MIPMAP_NEAREST, 1.0f},
        {GFX_FILTER_POINT, GFX_FILTER_POINT, 5, 4, GL_LINEAR, 1.0f},
    };
    // Without this extension the anisotropy query is itself an error and its result would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(GLEW_EXT_texture_filter_anisotropic);
    for (const Case& c : cases)
    {
        SGfxSamplerProperties properties;
        properties.minFilter = c.minFilter;
        properties.magFilter = c.magFilter;
        properties.mipFilter = c.mipFilter;
        properties.maxAnisotropy = c.anisotropy;
        properties.addressU = GFX_ADDRESS_BORDER;
        properties.addressV = GFX_ADDRESS_MIRROR_ONCE;
        properties.kind = GFX_SAMPLER_COMPARE;
        properties.comparison = GFX_COMPARISON_GREATER_EQUAL;
        CVlmPtr<CGfxSampler> sampler;
        m_master->CreateSampler(sampler, properties);
        ASSERT_TRUE(sampler);
        EXPECT_EQ(GLint(SamplerParameter(sampler.Get(), GL_TEXTURE_MIN_FILTER)), c.expectedMin);
        EXPECT_EQ(SamplerParameter(sampler.Get(), GL_TEXTURE_MAX_ANISOTROPY_EXT), c.expectedAnisotropy);
        EXPECT_EQ(GLint(SamplerParameter(sampler.Get(), GL_TEXTURE_WRAP_S)), GL_CLAMP_TO_BORDER);
        EXPECT_EQ(GLint(SamplerParameter(sampler.Get(), GL_TEXTURE_WRAP_T)), GL_MIRROR_CLAMP_TO_EDGE);
        EXPECT_EQ(GLint(SamplerParameter(sampler.Get(), GL_TEXTURE_COMPARE_FUNC)), GL_GEQUAL);
    }
}

TEST_F(Gl4Test, SetMaxAnisotropySwapsTheSamplerObjectsAlsoFromAnotherThreadMidFrame)
{
    SGfxSamplerProperties properties;
    properties.minFilter = properties.magFilter = properties.mipFilter = GFX_FILTER_LINEAR;
    properties.maxAnisotropy = -1;
    // The sampler asks for -1 and so follows the context's maximum. The same handle is kept
    // throughout the test; SetMaxAnisotropy has to renew the OpenGL object beneath it, or holders
    // of the handle would keep the old limit.
    CVlmPtr<CGfxSampler> sampler = m_gfx->GetSampler(properties);
    ASSERT_TRUE(sampler);
    m_gfx->SetMaxAnisotropy(4);
    EXPECT_EQ(SamplerParameter(sampler.Get(), GL_TEXTURE_MAX_ANISOTROPY_EXT), 4.0f);

    // The limit cycles through 1 to 16, which gives the two threads many chances to meet in the
    // middle of a lookup or a swap.
    constexpr int kChanges = 1000;
    std::atomic<bool> changed{false};
    std::thread changer(
        [&]
        {
            for (int i = 0; i < kChanges; ++i)
                m_gfx->SetMaxAnisotropy(uint32_t(1 + i % 16));
            changed = true;
        });
    // Frames look their samplers up on the render thread, as drawing does, while the other thread
    // recreates them through that same thread.
    int frames = 0;
    while (!changed)
    {
        // Waiting for each task makes it safe to capture properties by reference, and it keeps the
        // queue from filling up with lookups faster than they are served.
        PostRenderThreadTask([&] { m_gfx->GetSampler(properties); })->Wait();
        ++frames;
    }
    // The thread must be joined before its object goes out of scope, since destroying a joinable
    // std::thread ends the program.
    changer.join();
    // If all changes were done before the first lookup, the test would have exercised no overlap,
    // so that counts as a failure.
    EXPECT_GT(frames, 0);
    // The last change has i = 999. 999 % 16 is 7, so the final limit is 8.
    EXPECT_EQ(SamplerParameter(sampler.Get(), GL_TEXTURE_MAX_ANISOTROPY_EXT), float(1 + (kChanges - 1) % 16));
}

TEST_F(Gl4Test, StatesConvertTheirDescriptionsOnce)
{
    SGfxDepthStencilStateProperties depth;
    depth.depthFunction = GFX_COMPARISON_GREATER;
    // Only the front face is changed, so the two faces differ until the copy below makes them
    // equal. GFX_STENCIL_INCR becomes the wrapping GL_INCR_WRAP, as GL_INCR would stop at the
    // maximum instead.
    depth.frontFace.passOperation = GFX_STENCIL_INCR;
    CGfxGL4DepthStencilState unequal(depth);
    EXPECT_EQ(unequal.m_depthFunction, GLenum(GL_GREATER));
    EXPECT_EQ(unequal.m_front.pass, GLenum(GL_INCR_WRAP));
    EXPECT_FALSE(unequal.m_facesEqual);
    depth.backFace = depth.frontFace;
    EXPECT_TRUE(CGfxGL4DepthStencilState(depth).m_facesEqual);

    struct RasterCase
    {
        int32_t bias;
        float clamp;
        float slope;
        bool offset;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Polygon offset is on as soon as one of the three values is not zero. A NaN clamp counts too,
    // because NaN compares unequal to 0, so the test pins down that a NaN is not mistaken for an
    // unset clamp.
    for (const RasterCase& c : {RasterCase{0, 0.0f, 0.0f, false}, RasterCase{2, 0.0f, 0.0f, true},
                                RasterCase{0, nan, 0.0f, true}, RasterCase{0, 0.0f, 0.5f, true}})
    {
        SGfxRasterizerStateProperties raster;
        raster.depthBias = c.bias;
        raster.depthBiasClamp = c.clamp;
        raster.slopeScaledDepthBias = c.slope;
        EXPECT_EQ(CGfxGL4RasterizerState(raster).m_polygonOffset, c.offset) << c.bias << " " << c.clamp;
    }
    SGfxRasterizerStateProperties wire;
    wire.fillMode = GFX_FILL_WIREFRAME;
    wire.cullMode = GFX_CULL_NONE;
    CGfxGL4RasterizerState wireState(wire);
    EXPECT_EQ(wireState.m_polygonMode, GLenum(GL_LINE));
    // No culling is stored as 0, which is not a face enum, so the value must be tested before it
    // is passed to glCullFace.
    EXPECT_EQ(wireState.m_cullFace, 0u);

    SGfxBlendStateProperties blend;
    // Entry 1 is used and not entry 0, which shows that each render target's settings are
    // converted into the entry with the same index.
    blend.renderTargets[1].blendEnabled = true;
    blend.renderTargets[1].sourceColor = GFX_BLEND_INV_BLEND_FACTOR;
    blend.renderTargets[1].colorOperation = GFX_BLEND_OP_REVERSE_SUBTRACT;
    blend.renderTargets[1].writeMask = kGfxWriteMaskRed | kGfxWriteMaskAlpha;
    CGfxGL4BlendState blendState(blend);
    const SGfxGL4BlendEntry& entry = blendState.m_entries[1];
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.sourceColor, GLenum(GL_ONE_MINUS_CONSTANT_COLOR));
    EXPECT_EQ(entry.colorEquation, GLenum(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_TRUE(entry.writeRed && entry.writeAlpha);
    EXPECT_FALSE(entry.writeGreen || entry.writeBlue);
    // Numbers without a conversion fall back to a fixed value for each kind: GL_ZERO for blend
    // factors, GL_NEVER for comparisons and GL_KEEP for stencil operations.
    EXPECT_EQ(GetGL4BlendFactor(99), GLenum(GL_ZERO));
    EXPECT_EQ(GetGL4Comparison(99), GLenum(GL_NEVER));
    EXPECT_EQ(GetGL4StencilOperation(99), GLenum(GL_KEEP));
}

TEST_F(Gl4Test, AReloadedTextureSwapsItsPixelsIn)
{
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    CVlmPtr<CGfxTexture> textures[2];
    for (int i = 0; i < 2; ++i)
    {
        SGfxPixelBufferData record;
        // One record describes one image. A single RGBA8 texel takes 4 bytes, which matches both
        // byteSize and the length of the colour arrays.
        record.width = record.height = record.depth = 1;
        record.byteSize = 4;
        record.data = i == 0 ? red : blue;
        CVlmPtr<CGfxPixelBuffer> pixelBuffer;
        m_master->CreatePixelBuffer(pixelBuffer, MakeTextureProperties(1, 1, GFX_FORMAT_R8G8B8A8_UNORM),
                                    &record, 1);
        m_master->CreateTexture(textures[i], pixelBuffer.Get(), SGfxTextureView());
        ASSERT_TRUE(textures[i]);
    }
    // Swap exchanges the contents of two texture objects while the pointers to them stay put, so
    // code holding textures[0] sees the new pixels without being told.
    textures[0]->Swap(*textures[1]);
    // The name is looked up after the swap. One taken earlier would still refer to the red
    // texture.
    const GLuint name = static_cast<CGfxGL4Texture*>(textures[0].Get())->GetPixelBuffer()->m_texture;
    EXPECT_EQ(ReadTexturePixels(name, 1, 1), std::vector<uint8_t>(blue, blue + 4));
}
