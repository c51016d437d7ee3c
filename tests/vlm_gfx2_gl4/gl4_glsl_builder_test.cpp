/*
 * Builds GLSL text from the declarations of loaded shader files and checks it against golden
 * texts, through the GL compiler and linker, and by the errors logged when a part is missing. A
 * build takes a stage, the name of a main code and a list of defines, and puts its result in a
 * string. The preamble is cached between builds, so the fixture resets that cache before and after
 * each test. Tests with shader text of their own write the file, refresh the search path and then
 * load it, in that order.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/shader_golden.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_glsl_builder.h"
#include "vlm_gfx2/gfx_shaderfile.h"

#include <physfs.h>

namespace
{

class Gl4GlslBuilderTest : public Gl4Test
{
protected:
    void SetUp() override
    {
        Gl4Test::SetUp();
        // A preamble left by an earlier test would otherwise be reused here without its files
        // being read.
        ResetGLSLPreambleCache();
        LoadShaderFile(m_file, kGoldenShader);
        ASSERT_TRUE(m_file);
    }
    void TearDown() override
    {
        m_file.Reset();
        ResetGLSLPreambleCache();
        Gl4Test::TearDown();
    }

    // The define holds name and value in one string, separated by a space. The three golden texts
    // are built with this same define.
    bool Build(CString& out, int stage, const char* mainCode)
    {
        CVlmArray<CString> defines;
        defines.Add("GOLDEN_LEVEL 2");
        return BuildGLSLSource(out, stage, m_file->m_declarations, mainCode, defines);
    }

    CVlmPtr<CGfxShaderFile> m_file;
};

TEST_F(Gl4GlslBuilderTest, TheGoldenFileGivesTheCheckedTextsAndMesaLinksThem)
{
    struct Case
    {
        // 0 is vertex, 1 pixel and 2 compute. The number also picks the entry of texts, so it must
        // stay below 3.
        int stage;
        const char* mainCode;
        const char* golden;
    };
    const Case cases[] = {
        {0, "VS_Golden", "builder_golden.vertex.glsl"},
        {1, "PS_Golden", "builder_golden.pixel.glsl"},
        {2, "CS_Golden", "builder_golden.compute.glsl"},
    };
    CString texts[3];
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Build(texts[c.stage], c.stage, c.mainCode)) << c.mainCode;
        ExpectGoldenText(texts[c.stage], c.golden);
    }

    // Catches the compiler's complaint, whose last message becomes the text of the failed
    // assertion below.
    CLogCapture log;
    CVlmPtr<CGfxShader> vertex;
    CVlmPtr<CGfxShader> pixel;
    // The vertex and pixel texts go on to be compiled. The compute text is compared with its
    // golden file and goes no further.
    m_master->CreateShader(vertex, texts[0].c_str(), int(texts[0].size()), 0);
    m_master->CreateShader(pixel, texts[1].c_str(), int(texts[1].size()), 1);
    ASSERT_TRUE(vertex && pixel) << (log.GetMessages().empty() ? "" : log.GetMessages().back().text.c_str());
    // Linked with plain GL calls rather than through a shader state, so that the linker's own log
    // can be printed on failure.
    const GLuint program = glCreateProgram();
    glAttachShader(program, static_cast<CGfxGL4Shader*>(vertex.Get())->GetName());
    glAttachShader(program, static_cast<CGfxGL4Shader*>(pixel.Get())->GetName());
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char linkLog[1024] = {};
    glGetProgramInfoLog(program, sizeof(linkLog), nullptr, linkLog);
    EXPECT_TRUE(linked) << linkLog;
    EXPECT_GE(glGetAttribLocation(program, "IN_POSITION"), 0);
    // GL returns -1 for a name it does not know: an input whose semantic has no index gets no 0
    // added to its name.
    EXPECT_EQ(glGetAttribLocation(program, "IN_POSITION0"), -1);
    // The block is looked up by name, and the number in that name is the slot, here 5.
    EXPECT_NE(glGetUniformBlockIndex(program, "ConstantBuffer5"), GL_INVALID_INDEX);
    glDeleteProgram(program);
}

TEST_F(Gl4GlslBuilderTest, WithoutClipControlTheWorkaroundIsDefined)
{
    CString with;
    AppendGLSLHeader(with);
    EXPECT_EQ(with, "#version 410\n#define VLM_OPENGL\n#define VLM_OPENGL_4_1\n");
    // GLEW calls glClipControl through this global pointer. Setting it to null imitates a driver
    // without the function.
    const PFNGLCLIPCONTROLPROC clipControl = __glewClipControl;
    __glewClipControl = nullptr;
    CString without;
    AppendGLSLHeader(without);
    // Put back before the check, since the whole process shares the pointer and later tests draw
    // with it.
    __glewClipControl = clipControl;
    // The rest of the header must stay the same, with the workaround added as its last line.
    EXPECT_EQ(without, with + "#define VLM_USE_CLIPCONTROL_WORKAROUND\n");
}

TEST_F(Gl4GlslBuilderTest, MissingPartsFailWithTheirMessages)
{
    // Each text is broken in one place, so the message names that part: the main code, the input
    // structure, the output structure or the entry macro. An output of "void" needs no structure,
    // which is why the last case gets as far as looking for VLM_MAIN.
    struct Case
    {
        const char* text;
        const char* mainCode;
        const char* message;
    };
    const Case cases[] = {
        {"", "VS_None", "Could not find main code 'VS_None'"},
        {"vertexshader = { maincode VS { input = \"NoStruct\" output = \"void\" code [[ VLM_MAIN {} ]] } }",
         "VS", "Could not find input structure 'NoStruct' for 'VS'"},
        {"vertexstruct I { float4 p : POSITION }\n"
         "vertexshader = { maincode VS { input = \"I\" output = \"Out\" code [[ VLM_MAIN {} ]] } }",
         "VS", "Could not find output structure 'Out' for 'VS'"},
        {"vertexstruct I { float4 p : POSITION }\n"
         "vertexshader = { maincode VS { input = \"I\" output = \"void\" code [[ void main() {} ]] } }",
         "VS", "Could not find 'VLM_MAIN' for 'VS'"},
    };
    int serial = 0;
    for (const Case& c : cases)
    {
        // One file per case: the shader-file cache keeps what it read under a path.
        const std::string path = "gfx/FX/broken" + std::to_string(serial++) + ".shader";
        user.Write(path, c.text);
        RefreshVfsSearchPath();
        CVlmPtr<CGfxShaderFile> file;
        LoadShaderFile(file, path.c_str());
        // These files still load. The fault comes to light when the source is built.
        ASSERT_TRUE(file) << c.text;
        // Made anew for each case, so a message from an earlier one cannot satisfy the check.
        CLogCapture log;
        CString out;
        EXPECT_FALSE(BuildGLSLSource(out, 0, file->m_declarations, c.mainCode, CVlmArray<CString>()))
            << c.text;
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.message;
    }
}

// As the HLSL builder does: the rejected buffer texture is logged and left out, the others stay.
TEST_F(Gl4GlslBuilderTest, ABufferTextureWithoutABufferTypeIsLeftOut)
{
    user.Write("gfx/FX/half_buffer.shader",
               "buffertexture Halves { type = half4 }\nbuffertexture Floats { type = float4 }\n"
               "vertexstruct I { float4 p : POSITION }\n"
               "vertexshader = { maincode VS { input = \"I\" output = \"void\" code [[ VLM_MAIN {} ]] } }");
    RefreshVfsSearchPath();
    CVlmPtr<CGfxShaderFile> file;
    LoadShaderFile(file, "gfx/FX/half_buffer.shader");
    ASSERT_TRUE(file);
    CLogCapture log;
    CString out;
    ASSERT_TRUE(BuildGLSLSource(out, 0, file->m_declarations, "VS", CVlmArray<CString>()));
    // Exactly one error: the type is reported once, and the build still returns true.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find buffer type for 'half4'"), 1);
    EXPECT_EQ(out.find("Halves"), CString::npos) << out;
    // The space before and the line end after match the tail of a declaration, not a mere mention
    // of the name.
    EXPECT_NE(out.find(" Floats;\n"), CString::npos) << out;
    EXPECT_NE(out.find("void main()"), CString::npos) << "the entry function is still written";
}

TEST_F(Gl4GlslBuilderTest, APreambleIsCachedOnlyWhenBothFilesWereRead)
{
    ResetGLSLPreambleCache();
    // Restarting the file system drops the mounts of earlier tests. With the engine's folder then
    // unmounted as well, the preamble's files cannot be found.
    ShutdownVirtualFileSystem();
    ASSERT_TRUE(InitVirtualFileSystem());
    // The build lays the engine's data folder beside the tests, and the file system mounts it.
    PHYSFS_unmount(BuildPath("/karvane"));
    RefreshVfsSearchPath();
    CLogCapture log;
    CString missing;
    // The failed attempt must leave nothing in the cache, or the second call below would not see
    // the files mounted in between.
    EXPECT_FALSE(AppendGLSLPreamble(missing));
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Failed to load Macros/Defines at: gfx/FX/kv/defines_glsl4.fxh"));
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    CString shipped;
    // No cache reset comes before this call, so its success shows that the failure was not
    // remembered.
    ASSERT_TRUE(AppendGLSLPreamble(shipped));
    EXPECT_NE(shipped.find("#define float4 vec4"), CString::npos);
    EXPECT_NE(shipped.find("VlmToLinear"), CString::npos);
}

TEST(Gl4GlslNamesTest, VariableNamesAndIntegerTypes)
{
    // Both parts are put in upper case and joined by an underscore. A digit at the end is kept,
    // and none is added.
    EXPECT_EQ(MakeGLSLVariableName("in", "Position"), "IN_POSITION");
    EXPECT_EQ(MakeGLSLVariableName("var", "TexCoord0"), "VAR_TEXCOORD0");
    for (const char* type : {"int", "int2", "uint", "uint4"})
        EXPECT_TRUE(IsIntegerShaderType(type)) << type;
    // "point" ends in "int", so a plain search for that text would wrongly accept it.
    for (const char* type : {"float", "bool", "half4", "point"})
        EXPECT_FALSE(IsIntegerShaderType(type)) << type;
}

} // namespace
