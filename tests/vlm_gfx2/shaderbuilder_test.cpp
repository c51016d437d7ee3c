/*
 * Checks the small text builders that generated shader source is put together from: section
 * titles, define lines, code with its indentation removed, buffer type names and header files read
 * through the virtual file system. The builders add to the string they are given, so the tests
 * start from text that must survive. Failures are checked twice, by the return value and by the
 * one logged error. The last test loads the shipped preambles and checks that they contain names
 * the generated code depends on.
 */
#include "vlm_gfx2/gfx_shaderbuilder.h"

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <gtest/gtest.h>

namespace
{

// The section title is set off by blank lines on both sides, while defines are written one per
// line exactly as given, so a value after the name passes through.
TEST(ShaderBuilderTest, SectionsAndDefinesAreWrittenAsLines)
{
    CString out = "x";
    AppendShaderSection(out, "Defines");
    EXPECT_EQ(out, "x\n\n// === Defines === \n\n");

    CVlmArray<CString> defines;
    defines.Add("A");
    defines.Add("LEVEL 2");
    out.clear();
    AppendShaderDefines(out, defines);
    EXPECT_EQ(out, "#define A\n#define LEVEL 2\n");
}

TEST(ShaderBuilderTest, DedentingRemovesTheTabsCommonToNonBlankLines)
{
    struct Case
    {
        const char* code;
        const char* dedented;
    };
    // In the first case the common run is two tabs, taken from the lines with text. The blank line
    // holding one tab does not lower it and, being shorter than the run, is kept unchanged, as is
    // the tab after the last line feed. Spaces do not count as indentation, and text of blank
    // lines alone stays as it is.
    const Case cases[] = {
        {"\t\tVLM_MAIN\n\t\t{\n\t\n\t\t\treturn 1;\n\t\t}\n\t", "VLM_MAIN\n{\n\t\n\treturn 1;\n}\n\t"},
        {"    a\n      b\n", "    a\n      b\n"},
        {"\ta\nb\n", "\ta\nb\n"},
        {"\t\t\ta\r\n\t\tb\r\n", "\ta\r\nb\r\n"},
        // A blank line deeper than the rest loses only the common run.
        {"\ta\n\t\t\t\n", "a\n\t\t\n"},
        {"\t \n\t\n", "\t \n\t\n"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // The leading mark shows that the code is appended and that the mark is not taken for part
        // of its first line.
        CString out = ">";
        AppendDedentedCode(out, c.code);
        EXPECT_EQ(out, CString(">") + c.dedented) << c.code;
    }
    // Thirty tabs or more count as no indentation found.
    const CString deep = CString(30, '\t') + "a\n";
    CString out;
    AppendDedentedCode(out, deep);
    EXPECT_EQ(out, deep);
}

TEST(ShaderBuilderTest, BufferTypeNamesSplitBaseWordAndCount)
{
    struct Case
    {
        const char* type;
        bool ok;
        const char* base;
        const char* suffix;
    };
    const Case cases[] = {
        {"uint2", true, "Uint", "2"}, {"int", true, "Int", ""}, {"float4", true, "Float", "4"},
        {"uint", true, "Uint", ""},   {"half4", false, "", ""},
    };
    for (const Case& c : cases)
    {
        SGfxShaderBufferTexture buffer;
        buffer.type = c.type;
        // Both functions share one signature and must agree in result, names and message, so one
        // table serves for the two.
        for (auto split : {&GetBufferTypeNames, &GetRWBufferTypeNames})
        {
            // A new capture for each call, so that the count below covers that call alone.
            CLogCapture log;
            CString base;
            // A leftover value: the function has to clear the suffix when the type has no count,
            // as with int, and also when it fails, as with half4.
            CString suffix = "stale";
            EXPECT_EQ(split(buffer, base, suffix), c.ok) << c.type;
            EXPECT_EQ(base, c.base) << c.type;
            EXPECT_EQ(suffix, c.suffix) << c.type;
            const CString message = CString("Could not find buffer type for '") + c.type + "'";
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, message.c_str()), c.ok ? 0 : 1) << c.type;
        }
    }
}

class ShaderHeaderFileTest : public VfsTest
{
};

TEST_F(ShaderHeaderFileTest, HeaderFileIsAppendedWithALineFeedOrTheFailureLogged)
{
    user.Write("gfx/FX/kv/test_defines.fxh", "#define ONE 1");
    CString out = "start\n";
    EXPECT_TRUE(AppendShaderHeaderFile("gfx/FX/kv/test_defines.fxh", out));
    EXPECT_EQ(out, "start\n#define ONE 1\n");

    CLogCapture log;
    EXPECT_FALSE(AppendShaderHeaderFile("gfx/FX/kv/missing.fxh", out));
    // A failed read must leave the text gathered so far untouched.
    EXPECT_EQ(out, "start\n#define ONE 1\n");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed to load Macros/Defines at: gfx/FX/kv/missing.fxh"), 1);
}

TEST_F(ShaderHeaderFileTest, ShippedPreamblesDefineWhatGeneratedCodeUses)
{
    // The fixture's own files are not enough here: the real data directory is mounted so that the
    // shipped headers are the ones read.
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    CString hlsl;
    ASSERT_TRUE(AppendShaderHeaderFile("gfx/FX/kv/defines_hlsl_dx11.fxh", hlsl));
    CString glsl;
    ASSERT_TRUE(AppendShaderHeaderFile("gfx/FX/kv/defines_glsl4.fxh", glsl));
    CString common;
    ASSERT_TRUE(AppendShaderHeaderFile(kShaderCommonPreamble, common));
    // Names the builders write into generated code and leave to the preambles.
    for (const char* name :
         {"VlmTextureSampler2D", "VlmTextureSampler2DArray", "VlmTextureSamplerCube", "VlmTextureSampler2DMS",
          "VlmTextureSampler2DCmp", "VlmBufferFloat4", "VlmBufferUint2", "VlmBufferInt"})
    {
        // Each name must be known in both languages, since the same generated code may be compiled
        // as either.
        EXPECT_NE(hlsl.find(name), CString::npos) << name;
        EXPECT_NE(glsl.find(name), CString::npos) << name;
    }
    EXPECT_NE(hlsl.find("VlmRWBufferFloat4"), CString::npos);
    EXPECT_NE(hlsl.find("#define VLM_COLOR SV_Target"), CString::npos);
    EXPECT_NE(glsl.find("#define float4 vec4"), CString::npos);
}

} // namespace
