/*
 * Turns parsed shader declarations into HLSL text and Direct3D 11 shader states, and checks the
 * text, the slot lists and the error messages. The fixture loads a golden shader file on a live
 * back end; Build calls the source builder directly, while the state tests go through the master
 * context, which builds, compiles and creates the input layout in turn. Two caches outlive a test:
 * the preamble cache, which the fixture empties before and after, and the shader-file cache, which
 * WriteShaderFile gets round with fresh names.
 */
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/dx11_test_support.h"
#include "tests/vlm_gfx2/shader_golden.h"

#include "platform/d3d11/d3dcompiler.h"
#include "tests/test_paths.h"
#include "vlm_gfx2/DX11/gfx_dx11_hlsl_builder.h"
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_shaderfile.h"

#include <physfs.h>

namespace
{

// Copies the engine's list into a standard vector, which compares with the expected values in one
// check and prints them when they differ.
std::vector<int32_t> Slots(const SGfxDX11SlotList& list)
{
    return std::vector<int32_t>(list.slots.begin(), list.slots.end());
}

// The golden shader file and a gfx system on the Direct3D 11 back end, with the engine's data and
// the test fixtures mounted.
class DX11HlslTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        MountVfsDirectory(SourcePath("/tests/fixtures"));
        RefreshVfsSearchPath();
        ResetD3D11StandIn();
        // The preamble cache lives outside the fixture, so text kept by an earlier test would
        // otherwise be used here. TearDown empties it again for whoever runs next.
        ResetHLSLPreambleCache();
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_DX11;
        ASSERT_TRUE(CreateBackEndMasterContext(properties));
        master = CGfxDX11MasterContext::Get();
        ASSERT_NE(master, nullptr);
        LoadShaderFile(file, kGoldenShader);
        ASSERT_TRUE(file);
    }
    void TearDown() override
    {
        // The file is let go while the gfx system still exists, and the live objects are counted
        // only after both are gone.
        file.Reset();
        DestroyGfxSystem();
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
        ResetHLSLPreambleCache();
        VfsTest::TearDown();
    }

    // Builds the source of one stage, 0 for vertex, 1 for pixel and 2 for compute. A null from
    // means the golden file. GOLDEN_LEVEL is handed over as a define so that tests can find where
    // the caller's defines land in the text.
    bool Build(CString& out, SGfxDX11StageSlots& slots, int stage, const char* mainCode,
               EGfxVendor vendor = GFX_VENDOR_MICROSOFT, const CGfxShaderFile* from = nullptr)
    {
        SGfxCaps caps;
        caps.vendor = vendor;
        CVlmArray<CString> defines;
        defines.Add("GOLDEN_LEVEL 2");
        return BuildHLSLSource(out, slots, caps, stage, (from ? from : file.Get())->m_declarations, mainCode,
                               defines);
    }

    // A shader file of the test's own, written into the user folder. The shader-file cache keeps
    // what it read under a path for the process, so every file gets a name of its own.
    CVlmPtr<CGfxShaderFile> WriteShaderFile(const std::string& text)
    {
        // The counter is static and so runs on across tests: the first file is dx11_case0.shader,
        // the next dx11_case1.shader, even when a new fixture makes it.
        static int s_files = 0;
        const std::string path = "gfx/FX/dx11_case" + std::to_string(s_files++) + ".shader";
        user.Write(path, text);
        // Refreshed between the write and the load, so that the lookup works on a search path that
        // knows the new file.
        RefreshVfsSearchPath();
        CVlmPtr<CGfxShaderFile> written;
        LoadShaderFile(written, path.c_str());
        return written;
    }

    // The properties of the golden vertex and pixel pair, returned by value so that a test can
    // change its copy. No compute main code is set.
    SGfxCreateShaderStateProperties GoldenStateProperties() const
    {
        SGfxCreateShaderStateProperties properties;
        properties.declarations = file->m_declarations;
        properties.mainCodes[0] = "VS_Golden";
        properties.mainCodes[1] = "PS_Golden";
        SGfxInputLayoutElement position;
        position.format = GFX_FORMAT_R32G32B32_FLOAT;
        SGfxInputLayoutElement uv;
        uv.format = GFX_FORMAT_R32G32_FLOAT;
        uv.semantic = GFX_SEMANTIC_TEXCOORD;
        // The position before it takes three floats of four bytes, so the texture coordinates
        // start at byte 12.
        uv.byteOffset = 12;
        properties.inputLayout.Add(position);
        properties.inputLayout.Add(uv);
        return properties;
    }

    CGfxDX11MasterContext* master = nullptr;
    CVlmPtr<CGfxShaderFile> file;
};

TEST_F(DX11HlslTest, TheGoldenFileGivesTheCheckedTextsRegistersAndSlots)
{
    struct Case
    {
        // A row gives the stage to build and what must come out of it. In the slot lists the
        // position is the register within its kind and the value is the engine's slot: samplers
        // {0, 2} mean that s0 serves slot 0 and s1 serves slot 2. Buffer textures share the t
        // registers with textures, so bufferBase says where they begin.
        int stage;
        const char* mainCode;
        const char* golden;
        const char* profile;
        std::vector<std::string> registers;
        std::vector<int32_t> constantBuffers, textures, samplers, bufferTextures;
        uint32_t bufferBase;
    };
    const Case cases[] = {
        {0, "VS_Golden", "builder_golden.vertex.hlsl", "vs_5_0", {"b0", "t0"}, {5}, {}, {}, {0}, 0},
        // Diffuse, Detail and Resolved (the file's default sampler, which it does not read through)
        // share s0; Unresolved is left out; the buffer textures follow the four textures.
        {1,
         "PS_Golden",
         "builder_golden.pixel.hlsl",
         "ps_5_0",
         {"b0", "t0", "t1", "t2", "t3", "t4", "t5", "s0", "s1"},
         {5},
         {0, 1, 2, 3},
         {0, 2},
         {0, 1},
         4},
        {2,
         "CS_Golden",
         "builder_golden.compute.hlsl",
         "cs_5_0",
         {"b0", "t0", "t1", "s0"},
         {5},
         {4},
         {4},
         {0},
         1},
    };
    for (const Case& c : cases)
    {
        CString text;
        SGfxDX11StageSlots slots;
        ASSERT_TRUE(Build(text, slots, c.stage, c.mainCode)) << c.mainCode;
        // The golden text, the slot lists and the reflected registers are three views of one
        // build. For the compute case, the one texture takes t0, so the buffer texture starts at
        // base 1 and is read as t1.
        ExpectGoldenText(text, c.golden);
        EXPECT_EQ(Slots(slots.constantBuffers), c.constantBuffers) << c.mainCode;
        EXPECT_EQ(Slots(slots.textures), c.textures) << c.mainCode;
        EXPECT_EQ(Slots(slots.samplers), c.samplers) << c.mainCode;
        EXPECT_EQ(Slots(slots.bufferTextures), c.bufferTextures) << c.mainCode;
        EXPECT_EQ(slots.bufferTextures.baseRegister, c.bufferBase) << c.mainCode;
        EXPECT_TRUE(slots.rwBufferTextures.slots.IsEmpty()) << c.mainCode;

        // The registers the compiled code reads are those the slot lists name.
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        // No defines and no include handler are passed, so the built text has to be complete by
        // itself, with main as its entry point.
        const HRESULT hr = D3DCompile(text.c_str(), text.size(), c.golden, nullptr, nullptr, "main",
                                      c.profile, 0, 0, &code, &errors);
        ASSERT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        SD3D11ShaderReflection reflection;
        EXPECT_TRUE(ReflectD3D11Shader(code->GetBufferPointer(), code->GetBufferSize(), reflection));
        EXPECT_EQ(reflection.registers, c.registers) << c.mainCode;
        code->Release();
        // The compiler may hand back an error blob with warnings even when it succeeds, so it is
        // released whenever there is one.
        if (errors)
            errors->Release();
    }
}

TEST_F(DX11HlslTest, TheVendorGivesItsDefine)
{
    struct Case
    {
        // A plain number rather than the enum, so that 5, a value with no vendor define of its
        // own, can be cast and shown to fall back to VENDOR_UNKNOWN just as 0 does.
        uint32_t vendor;
        const char* define;
    };
    const Case cases[] = {{0, "VENDOR_UNKNOWN"}, {1, "VENDOR_NVIDIA"},    {2, "VENDOR_AMD"},
                          {3, "VENDOR_INTEL"},   {4, "VENDOR_MICROSOFT"}, {5, "VENDOR_UNKNOWN"}};
    for (const Case& c : cases)
    {
        CString text;
        SGfxDX11StageSlots slots;
        ASSERT_TRUE(Build(text, slots, 1, "PS_Golden", static_cast<EGfxVendor>(c.vendor)));
        // The vendor define must follow directly after the caller's own defines.
        const CString lines = CString("#define GOLDEN_LEVEL 2\n#define ") + c.define + "\n";
        EXPECT_NE(text.find(lines), CString::npos) << c.vendor;
        // Searching starts behind the matched pair, so this rules out a second vendor define or
        // any later mention, and says nothing about the text before it.
        EXPECT_EQ(text.find("VENDOR_", text.find(lines) + lines.size()), CString::npos) << c.vendor;
    }
}

TEST_F(DX11HlslTest, MissingPartsFailWithTheirMessages)
{
    struct Case
    {
        int stage;
        const char* text;
        const char* mainCode;
        // Null: the build succeeds.
        const char* message;
    };
    // Each failing row gets past the check that the row before it fails: first the main code is
    // found, then its input structure, then its output structure, and last VLM_MAIN is missing
    // from the code.
    const Case cases[] = {
        {0, "", "VS_None", "Could not find main code 'VS_None'"},
        {0,
         "vertexshader = { maincode VS { input = \"NoStruct\" output = \"void\" code [[ VLM_MAIN {} ]] } }",
         "VS", "Could not find input structure 'NoStruct' for 'VS'"},
        {0,
         "vertexstruct I { float4 p : POSITION }\n"
         "vertexshader = { maincode VS { input = \"I\" output = \"Out\" code [[ VLM_MAIN {} ]] } }",
         "VS", "Could not find output structure 'Out' for 'VS'"},
        {1,
         "vertexstruct I { float4 p : POSITION }\n"
         "pixelshader = { maincode PS { input = \"I\" output = \"vlm_color\" code [[ float4 main() {} ]] } }",
         "PS", "Could not find 'VLM_MAIN' for 'PS'"},
        // A compute stage needs no output struct.
        {2,
         "vertexstruct I { uint3 id : SV_DispatchThreadID }\n"
         "computeshader = { maincode CS { input = \"I\" output = \"Nothing\" numthreads = { 4 2 1 } "
         "code [[ VLM_MAIN {} ]] } }",
         "CS", nullptr},
    };
    for (const Case& c : cases)
    {
        CVlmPtr<CGfxShaderFile> written = WriteShaderFile(c.text);
        ASSERT_TRUE(written) << c.text;
        // Capturing starts after the file has loaded, so a message found here comes from the build
        // and not from the parser.
        CLogCapture log;
        CString text;
        SGfxDX11StageSlots slots;
        // A row without a message expects true, a row with one expects false.
        EXPECT_EQ(Build(text, slots, c.stage, c.mainCode, GFX_VENDOR_OTHER, written.Get()), !c.message)
            << c.text;
        if (c.message)
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.message;
        else
            EXPECT_NE(text.find("[numthreads(4, 2, 1)]\nNothing main( I Input ) {}"), CString::npos) << text;
    }
}

TEST_F(DX11HlslTest, AMissingCommonPreambleFailsOnceAndLeavesTheLanguageFileCached)
{
    // SetUp has already mounted the engine's data, so the file system is started afresh. With the
    // automatic mount removed as well, neither preamble file can be found.
    ResetHLSLPreambleCache();
    ShutdownVirtualFileSystem();
    ASSERT_TRUE(InitVirtualFileSystem());
    // The build lays the engine's data folder beside the tests, and the file system mounts it.
    PHYSFS_unmount(BuildPath("/karvane"));
    SetupVfsUserDirectory("Tollbeck");
    {
        // Without the language file nothing is kept and every build fails again.
        CLogCapture log;
        // Two calls and two messages: had the first failure been remembered, the second call would
        // have stayed silent.
        CString none;
        EXPECT_FALSE(AppendHLSLPreamble(none));
        EXPECT_FALSE(AppendHLSLPreamble(none));
        EXPECT_EQ(
            log.Count(LOG_CHANNEL_ERROR, "Failed to load Macros/Defines at: gfx/FX/kv/defines_hlsl_dx11.fxh"),
            2);
    }
    // The user folder now supplies the language file, while the common file is still nowhere to be
    // found. The next call therefore fails at the second file, having already kept the first.
    user.Write(kHLSLPreambleFile, "#define OWN_PREAMBLE 1");
    RefreshVfsSearchPath();
    CLogCapture log;
    CString missing;
    EXPECT_FALSE(AppendHLSLPreamble(missing));
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR, "Failed to load Macros/Defines at: gfx/FX/kv/defines_common.fxh"));

    // Later builds use the language file alone, and say nothing more.
    const std::size_t messages = log.GetMessages().size();
    CString alone;
    ASSERT_TRUE(AppendHLSLPreamble(alone));
    EXPECT_NE(alone.find("#define OWN_PREAMBLE 1"), CString::npos);
    // VlmToLinear marks the text of the common file: absent here, and present once the engine's
    // data is mounted again.
    EXPECT_EQ(alone.find("VlmToLinear"), CString::npos);
    EXPECT_EQ(log.GetMessages().size(), messages);

    // Until the back end empties the cache: then both files are read again.
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    // Mounting the folder is not enough, since the kept language file would go on being used
    // alone. Emptying the cache forces a fresh read.
    master->ResetShaderHeaderCache();
    CString both;
    ASSERT_TRUE(AppendHLSLPreamble(both));
    EXPECT_NE(both.find("VlmToLinear"), CString::npos);
    // With the common file out of reach again, getting the same text proves that it came from the
    // cache and not from a new read.
    PHYSFS_unmount(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    CString cached;
    EXPECT_TRUE(AppendHLSLPreamble(cached));
    EXPECT_EQ(cached, both);
}

TEST_F(DX11HlslTest, AShaderStateHoldsItsStagesLayoutAndSlots)
{
    CVlmPtr<CGfxShaderState> made;
    master->CreateShaderState(made, GoldenStateProperties());
    ASSERT_TRUE(made);
    const CGfxDX11ShaderState& state = static_cast<const CGfxDX11ShaderState&>(*made);
    ASSERT_NE(state.GetShader(0), nullptr);
    EXPECT_NE(state.GetShader(0)->GetVertexShader(), nullptr);
    ASSERT_NE(state.GetShader(1), nullptr);
    EXPECT_NE(state.GetShader(1)->GetPixelShader(), nullptr);
    EXPECT_EQ(state.GetShader(2), nullptr);
    EXPECT_NE(state.GetInputLayout(), nullptr);
    // An element reads as semantic, format, input slot and byte offset: TEXCOORD0:16@0+12 is DXGI
    // format 16, two floats, in slot 0 at byte 12. The id at the end ties the recorded call to the
    // layout the state holds.
    EXPECT_EQ(GetD3D11Calls("CreateInputLayout"),
              std::vector<std::string>{"CreateInputLayout count=2 POSITION0:6@0+0 TEXCOORD0:16@0+12 -> #" +
                                       std::to_string(GetD3D11ObjectId(state.GetInputLayout()))});
    EXPECT_EQ(Slots(state.m_stages[1].samplers), (std::vector<int32_t>{0, 2}));
    // The properties name no compute main code, so the third stage has no shader and its slot
    // lists stay empty.
    for (const SGfxDX11SlotList* list :
         {&state.m_stages[2].constantBuffers, &state.m_stages[2].textures, &state.m_stages[2].samplers,
          &state.m_stages[2].bufferTextures, &state.m_stages[2].rwBufferTextures})
        EXPECT_TRUE(list->slots.IsEmpty());

    // A per-instance element steps at least once per instance.
    SGfxCreateShaderStateProperties instanced = GoldenStateProperties();
    instanced.inputLayout[1].perInstance = 1;
    // Drops the layout call of the first state, so that exactly one is left to look at.
    ClearD3D11CallLog();
    master->CreateShaderState(made, instanced);
    ASSERT_TRUE(made);
    const std::vector<std::string> layouts = GetD3D11Calls("CreateInputLayout");
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_NE(layouts[0].find("TEXCOORD0:16@0+12/i1 "), std::string::npos) << layouts[0];
}

TEST_F(DX11HlslTest, ALayoutDirect3DRefusesLeavesTheStateWithoutOne)
{
    SGfxCreateShaderStateProperties properties = GoldenStateProperties();
    // Keeps the position and drops the texture coordinates. The golden vertex shader then has an
    // input that no element feeds, and Direct3D does not create a layout for that.
    properties.inputLayout.Resize(1);
    CLogCapture log;
    CVlmPtr<CGfxShaderState> made;
    master->CreateShaderState(made, properties);
    // A refused layout is logged but does not fail the state: the shaders are kept and the layout
    // is null, so code that uses a state has to allow for that.
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<CGfxDX11ShaderState&>(*made).GetInputLayout(), nullptr);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "D3D error ("), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating shader state"), 0);
}

TEST_F(DX11HlslTest, AFailedStageFailsTheState)
{
    struct Case
    {
        const char* text;
        const char* vertexMainCode;
        const char* message;
    };
    // The first row fails while the HLSL text is being built, because the main code does not
    // exist. The second builds its text but does not compile, because undeclared names nothing.
    // Each logs its own message and then the general one for the state.
    const Case cases[] = {
        {"", "VS_None", "Failed creating HLSL code for VS_None"},
        {"vertexstruct I { float4 p : POSITION }\n"
         "vertexshader = { maincode VS { input = \"I\" output = \"void\" code [[ VLM_MAIN { undeclared; } ]] "
         "} }",
         "VS", "Failed getting shader for VS"},
    };
    for (const Case& c : cases)
    {
        CVlmPtr<CGfxShaderFile> written = WriteShaderFile(c.text);
        ASSERT_TRUE(written);
        SGfxCreateShaderStateProperties properties;
        properties.declarations = written->m_declarations;
        // Only the vertex stage is named, so the failure can come from no other stage.
        properties.mainCodes[0] = c.vertexMainCode;
        CLogCapture log;
        CVlmPtr<CGfxShaderState> made;
        master->CreateShaderState(made, properties);
        EXPECT_FALSE(made) << c.message;
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.message;
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating shader state")) << c.message;
    }
}

} // namespace
