#include "tests/vlm_gfx2/dx11_test_support.h"

#include "platform/debug_output.h"
#include "tests/platform/scoped_env.h"
#include "tests/vlm_core/vfs_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{

// Init on a master of its own, outside any gfx system, with the stand-in as configured.
class DX11InitTest : public testing::Test
{
protected:
    void SetUp() override { ResetD3D11StandIn(); }
    void TearDown() override
    {
        // A test may already have called Shutdown itself, as the debug device test does, so
        // Shutdown has to bear a second call.
        if (master)
        {
            master->Shutdown();
            delete master;
        }
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
        ResetD3D11StandIn();
    }

    // Reuses the master if there is one, so calling it twice retries on the same object. The debug
    // flag is set first because Init chooses the device flags from it. An index of -1 names no
    // adapter.
    bool Init(int32_t deviceIndex = -1, bool gfxDebug = false)
    {
        if (!master)
            master = new CGfxDX11MasterContext;
        master->m_gfxDebug = gfxDebug;
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_DX11;
        properties.deviceIndex = deviceIndex;
        return master->Init(&properties);
    }

    // The first device creation on record, or an empty text if there was none, in which case the
    // searches in the tests fail instead of reading from an empty list.
    std::string CreateDeviceCall() const
    {
        const std::vector<std::string> calls = GetD3D11Calls("D3D11CreateDevice");
        return calls.empty() ? std::string() : calls.front();
    }

    CLogCapture log;
    CGfxDX11MasterContext* master = nullptr;
};

TEST_F(DX11InitTest, ChosenAdapterGetsTheDeviceWithDriverTypeUnknown)
{
    SD3D11StandInConfig config;
    config.adapters = {MakeAdapter(L"First GPU", 0x10DE), MakeAdapter(L"Second GPU", 0x8086)};
    // 512 << 20 is 536870912 bytes, logged as 512.00 MB.
    config.adapters[1].dedicatedVideoMemory = 512u << 20;
    ConfigureD3D11StandIn(config);

    ASSERT_TRUE(Init(1));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Adapter 0: First GPU (0.00 MB)"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Adapter 1: Second GPU (512.00 MB)"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Selected adapter: Second GPU (512.00 MB)"));
    // Direct3D accepts an explicit adapter only together with driver type 0, unknown. Flag 0x20
    // asks for BGRA support, and the feature levels run from 11_0 down to 9_1 so that the highest
    // available one wins.
    EXPECT_NE(
        CreateDeviceCall().find("driver=0 flags=0x20 levels=0xb000,0xa100,0xa000,0x9300,0x9200,0x9100 sdk=7"),
        std::string::npos)
        << CreateDeviceCall();
    EXPECT_EQ(CallsContaining("on adapter 1").size(), 1u);
    EXPECT_EQ(master->GetVendor(), GFX_VENDOR_INTEL);
    // The log gives the id in decimal: 0x8086 is 32902.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "VendorId: 32902"));
    // Only one factory is kept: the newer interface here, the older one when the newer is not
    // available.
    EXPECT_NE(master->GetFactory2(), nullptr);
    EXPECT_EQ(master->GetFactory(), nullptr);
}

TEST_F(DX11InitTest, IndexNamingNoAdapterLeavesTheChoiceToDirect3D)
{
    // One index past the adapters and one that names none lead to the same call: a null adapter
    // with driver type 1, hardware.
    for (int32_t index : {5, -1})
    {
        ASSERT_TRUE(Init(index)) << index;
        EXPECT_NE(CreateDeviceCall().find("adapter=null driver=1"), std::string::npos) << CreateDeviceCall();
        master->Shutdown();
        delete master;
        // Cleared so that the next Init makes a new master and TearDown does not delete this one
        // again.
        master = nullptr;
        // Only what was kept is released: nothing is left and nothing went twice.
        EXPECT_EQ(CountLiveD3D11Objects(), 0) << index;
        // CreateDeviceCall returns the first call on record, so without this the second round
        // would check the call of the first.
        ClearD3D11CallLog();
    }
}

TEST_F(DX11InitTest, UnknownVendorIsLoggedAndCountsAsOther)
{
    SD3D11StandInConfig config;
    config.adapters = {MakeAdapter(L"Odd GPU", 0x1234)};
    ConfigureD3D11StandIn(config);
    ASSERT_TRUE(Init(0));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown GfxVendor ID '0x1234' for 'Odd GPU'"));
    EXPECT_EQ(master->GetVendor(), GFX_VENDOR_OTHER);
    // The caps must agree with the master's own getter, as both report the vendor found in Init.
    SGfxCaps caps;
    master->GetCaps(caps);
    EXPECT_EQ(caps.vendor, GFX_VENDOR_OTHER);
}

TEST_F(DX11InitTest, DebugDeviceFiltersHazardsAndReportsLiveObjects)
{
    ASSERT_TRUE(Init(-1, true));
    // 0x22 is the usual 0x20 with 0x2 added, the flag for the debug layer.
    EXPECT_NE(CreateDeviceCall().find("flags=0x22"), std::string::npos) << CreateDeviceCall();
    const std::vector<std::string> filters = GetD3D11Calls("AddStorageFilterEntries");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], "AddStorageFilterEntries deny=3146081,9,7,3 allow=0 categories=0 severities=0");

    // The report goes to the debugger output, asked for here as a developer would.
    ScopedEnv debugOutput(kDebugOutputVariable, "1");
    // The variable is set and the capture begun before Shutdown, because the report is written
    // while it runs.
    testing::internal::CaptureStderr();
    master->Shutdown();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetD3D11Calls("ReportLiveDeviceObjects"),
              std::vector<std::string>{"ReportLiveDeviceObjects flags=2"});
    EXPECT_NE(report.find("D3D11 WARNING: Live ID3D11Device"), std::string::npos) << report;
    // Cleared and flushed before the report, released after it.
    const std::vector<std::string> calls = GetD3D11CallLog();
    // A search that finds nothing gives the end of the list, so a missing ClearState or Flush
    // fails one of the comparisons below. That the report itself was made is checked above.
    const auto clear = std::find(calls.begin(), calls.end(), "ClearState");
    const auto flush = std::find(calls.begin(), calls.end(), "Flush");
    EXPECT_LT(clear, flush);
    EXPECT_LT(flush, std::find(calls.begin(), calls.end(), "ReportLiveDeviceObjects flags=2"));
}

TEST_F(DX11InitTest, WithoutFactory2TheFirstFactoryServes)
{
    SD3D11StandInConfig config;
    // Takes away the newer factory interface, so Init has to log the fallback and keep the first
    // one.
    config.factory2 = false;
    ConfigureD3D11StandIn(config);
    ASSERT_TRUE(Init());
    EXPECT_EQ(
        log.Count(LOG_CHANNEL_DEBUG, "Failed getting IDXGIFactory2 will try to use IDXGIFactory instead"), 1);
    EXPECT_EQ(master->GetFactory2(), nullptr);
    EXPECT_NE(master->GetFactory(), nullptr);
}

TEST_F(DX11InitTest, FailingFactoryIsReportedOncePerSite)
{
    // Two failures, one for each Init below. The closing message appears both times, while the
    // detailed report with file and reason appears once, because the second failure comes from the
    // same place in the code.
    FailD3D11Call("CreateDXGIFactory1", 2, E_OUTOFMEMORY);
    EXPECT_FALSE(Init());
    EXPECT_FALSE(Init());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating DX11 device"), 2);
    const std::vector<CLogCapture::SMessage> messages = log.GetMessages();
    int reports = 0;
    for (const CLogCapture::SMessage& message : messages)
    {
        // Skips messages that are not detailed reports, such as the closing one, so that only
        // those are counted and checked for their form.
        if (message.text.find("D3D error (") == CString::npos)
            continue;
        ++reports;
        EXPECT_NE(message.text.find("D3D error (gfx_dx11_mastercontext.cpp:"), CString::npos) << message.text;
        EXPECT_NE(message.text.find("): hr returned: Not enough memory resources"), CString::npos)
            << message.text;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(CountLiveD3D11Objects(), 0);
}

// A start that fails once the device exists keeps none of it, even when Shutdown never comes.
TEST_F(DX11InitTest, AFailureAfterTheDeviceReleasesEverythingInitMade)
{
    struct Case
    {
        const char* method;
        // How many calls of the method fail in a row. With 1 in the last row, the fallback to the
        // older factory would succeed and so would Init.
        int times;
    };
    const Case cases[] = {
        {"QueryInterface(IDXGIDevice)", 1},
        {"IDXGIDevice::GetParent", 1},
        // The first try, for IDXGIFactory2, fails too and falls back.
        {"GetParent", 2},
    };
    for (const Case& c : cases)
    {
        // Clears the failure and the call log of the row before, so the check that a device was
        // created speaks for this row alone.
        ResetD3D11StandIn();
        FailD3D11Call(c.method, c.times);
        // A local master, separate from the fixture's own, which stays null here. Init gets no
        // properties at all.
        CGfxDX11MasterContext failed;
        EXPECT_FALSE(failed.Init(nullptr)) << c.method;
        // Shows that the failure came after the device had been asked for, which is the case this
        // test is about.
        EXPECT_NE(CallsContaining("D3D11CreateDevice").size(), 0u) << c.method;
        EXPECT_EQ(CountLiveD3D11Objects(), 0) << c.method;
        EXPECT_EQ(failed.GetFactory(), nullptr) << c.method;
        EXPECT_EQ(failed.GetFactory2(), nullptr) << c.method;
        // Keeps a failed case from leaking into the next ones.
        failed.Shutdown();
    }
}

TEST_F(DX11InitTest, UnknownResultTextIsUnknownError)
{
    // The top bit makes this result a failure, but it has no known description, so the fallback
    // text is used.
    FailD3D11Call("D3D11CreateDevice", 1, static_cast<HRESULT>(0x80001234));
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "): hr returned: Unknown error"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating DX11 device"));
}

TEST_F(DX11InitTest, IndexCountsOnlyAdaptersWhoseDescriptionWasRead)
{
    SD3D11StandInConfig config;
    config.adapters = {MakeAdapter(L"Broken GPU", 0x10DE), MakeAdapter(L"Working GPU", 0x1002)};
    // The first adapter cannot be described and is left out of the list. Index 0 therefore means
    // the second one, which Direct3D itself counts as adapter 1.
    config.adapters[0].failGetDesc = true;
    ConfigureD3D11StandIn(config);
    ASSERT_TRUE(Init(0));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed getting description for adapter 0"));
    EXPECT_EQ(CallsContaining("on adapter 1").size(), 1u);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, "Selected adapter: Working GPU"));

    CVlmArray<SGfxDevice> devices;
    // The listing follows the same rule as Init: the adapter that could not be read is missing,
    // not present with empty fields.
    CGfxDX11MasterContext::EnumerateGfxDevices(devices);
    ASSERT_EQ(devices.GetSize(), 1);
    EXPECT_EQ(devices[0].adapterName, "Working GPU");
    EXPECT_EQ(devices[0].vendor, GFX_VENDOR_AMD);
    EXPECT_EQ(devices[0].deviceId, 1u);
}

TEST_F(DX11InitTest, CapsListSupportedSampleCountsInOrder)
{
    ASSERT_TRUE(Init());
    SGfxCaps caps;
    master->GetCaps(caps);
    EXPECT_EQ(caps.maxTextureSize, 16384u);
    EXPECT_EQ(caps.maxAnisotropy, 16u);
    EXPECT_EQ(caps.vendor, GFX_VENDOR_MICROSOFT);
    std::vector<uint32_t> counts;
    for (const SGfxMultisampleLevel& level : caps.multisampleLevels)
        counts.push_back(level.sampleCount);
    // Compared as a whole, so a missing, repeated or misplaced sample count fails.
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2, 4, 8}));
}

TEST(DX11ShaderProfileTest, ProfilesFollowTheFeatureLevel)
{
    struct Case
    {
        D3D_FEATURE_LEVEL level;
        // Indexed by stage: vertex, pixel, compute. An empty text means that the level has no
        // profile for that stage.
        const char* profiles[3];
    };
    // The 9_x levels have no compute profile, and 9_2 shares the profiles of 9_1. The last row is
    // a level that is not in the table and gets empty texts throughout.
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_11_1, {"vs_5_1", "ps_5_1", "cs_5_1"}},
        {D3D_FEATURE_LEVEL_11_0, {"vs_5_0", "ps_5_0", "cs_5_0"}},
        {D3D_FEATURE_LEVEL_10_1, {"vs_4_1", "ps_4_1", "cs_4_1"}},
        {D3D_FEATURE_LEVEL_10_0, {"vs_4_0", "ps_4_0", "cs_4_0"}},
        {D3D_FEATURE_LEVEL_9_3, {"vs_4_0_level_9_3", "ps_4_0_level_9_3", ""}},
        {D3D_FEATURE_LEVEL_9_2, {"vs_4_0_level_9_1", "ps_4_0_level_9_1", ""}},
        {D3D_FEATURE_LEVEL_9_1, {"vs_4_0_level_9_1", "ps_4_0_level_9_1", ""}},
        {static_cast<D3D_FEATURE_LEVEL>(0xc000), {"", "", ""}},
    };
    for (const Case& c : cases)
    {
        for (int stage = 0; stage < 3; ++stage)
            EXPECT_STREQ(GetDX11ShaderProfile(c.level, stage), c.profiles[stage]) << std::hex << c.level;
        // A stage past the last gives an empty text too and not null, so the result can be
        // compared as a string.
        EXPECT_STREQ(GetDX11ShaderProfile(c.level, 3), "");
    }
}

// A small vertex shader that compiles. Several compiles use this same text, which lets the tests
// tell reuse of cached code from a new compile.
constexpr char kVertexSource[] =
    "struct VS_INPUT { float3 Position : POSITION; };\n"
    "float4 main( VS_INPUT Input ) : SV_Position { return float4( Input.Position, 1.0 ); }\n";

// Shaders compiled through the disk cache in a fresh user folder.
class DX11ShaderTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        ResetD3D11StandIn();
    }
    void TearDown() override
    {
        DestroyMaster();
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
        ResetD3D11StandIn();
        VfsTest::TearDown();
    }

    // Replaces the current master, if any, with a new one that the fixture owns. The flags are set
    // before Init. The check on Init is not fatal, since a fatal one cannot be used in a function
    // that returns a value.
    CGfxDX11MasterContext* MakeMaster(bool gfxDebug = false, bool nsight = false)
    {
        DestroyMaster();
        master = new CGfxDX11MasterContext;
        master->m_gfxDebug = gfxDebug;
        master->m_nsight = nsight;
        SGfxInitProperties properties;
        EXPECT_TRUE(master->Init(&properties));
        return master;
    }
    void DestroyMaster()
    {
        if (!master)
            return;
        master->Shutdown();
        delete master;
        master = nullptr;
    }
    CVlmPtr<CGfxShader> Compile(const char* source, int stage)
    {
        CVlmPtr<CGfxShader> shader;
        master->CreateShader(shader, source, static_cast<int>(strlen(source)), stage);
        return shader;
    }
    std::vector<std::string> CacheFiles(const char* folder)
    {
        std::vector<std::string> names;
        // With an error code passed in, a folder that does not exist gives an empty list instead
        // of an exception.
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(userDir.c_str()) + folder, error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    CLogCapture log;
    CGfxDX11MasterContext* master = nullptr;
};

TEST_F(DX11ShaderTest, CompiledCodeGoesToTheDiskCacheAndIsReused)
{
    MakeMaster();
    CVlmPtr<CGfxShader> shader = Compile(kVertexSource, 0);
    ASSERT_TRUE(shader);
    const CGfxDX11Shader* dx11 = static_cast<CGfxDX11Shader*>(shader.Get());
    EXPECT_NE(dx11->GetVertexShader(), nullptr);
    EXPECT_FALSE(dx11->GetCode().IsEmpty());
    const std::vector<std::string> compiles = GetD3D11Calls("D3DCompile");
    // The user folder is new, so there is nothing to reuse and the source is compiled exactly
    // once.
    ASSERT_EQ(compiles.size(), 1u);
    EXPECT_NE(compiles[0].find("target=vs_5_0 flags=0x0"), std::string::npos) << compiles[0];
    // The compiler is told the cached source's real path.
    EXPECT_NE(compiles[0].find("name=" + std::string(userDir.c_str()) + "/shadercache/dx11/vs_5_0/"),
              std::string::npos)
        << compiles[0];

    std::vector<std::string> files = CacheFiles("shadercache/dx11/vs_5_0");
    ASSERT_EQ(files.size(), 2u);
    // Directory order is not fixed, so the names are sorted. The compiled code and the source lie
    // side by side, and .bin sorts before .scache when the key in front is the same.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files[0].size(), static_cast<size_t>(kShaderCacheKeyLength) + 4);
    EXPECT_EQ(files[0].substr(kShaderCacheKeyLength), ".bin");
    EXPECT_EQ(files[1].substr(kShaderCacheKeyLength), ".scache");

    // The shader is released before MakeMaster destroys the master that created it.
    shader.Reset();
    MakeMaster();
    ClearD3D11CallLog();
    EXPECT_TRUE(Compile(kVertexSource, 0));
    // The new master finds the code on disk: nothing is compiled, yet the Direct3D shader object
    // still has to be created on the new device.
    EXPECT_TRUE(GetD3D11Calls("D3DCompile").empty());
    EXPECT_EQ(GetD3D11Calls("CreateVertexShader").size(), 1u);
}

TEST_F(DX11ShaderTest, CompileErrorsCarryTheCompilersText)
{
    MakeMaster();
    EXPECT_FALSE(Compile("float4 main() : SV_Target { return undeclared; }", 1));
    bool found = false;
    // The report must begin with the fixed heading and carry the compiler's own words, here the
    // name it did not know.
    for (const CLogCapture::SMessage& message : log.GetMessages())
        found |= message.text.rfind("Compile error:\n ", 0) == 0 &&
                 message.text.find("undeclared") != CString::npos;
    EXPECT_TRUE(found);
    // The failure is reported as a compile error only, without a second message about creating the
    // shader.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating shader"), 0);
}

TEST_F(DX11ShaderTest, ComputeNeedsALevelWithAComputeProfile)
{
    SD3D11StandInConfig config;
    // Level 9_3 has an empty compute profile, so compiling for stage 2 fails and is logged as a
    // compile error.
    config.featureLevel = D3D_FEATURE_LEVEL_9_3;
    ConfigureD3D11StandIn(config);
    MakeMaster();
    EXPECT_EQ(master->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_3);
    EXPECT_FALSE(Compile("[numthreads(1, 1, 1)] void main() {}", 2));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Compile error:"));
}

TEST_F(DX11ShaderTest, CompileFlagsFollowDebugAndNsight)
{
    struct Case
    {
        bool gfxDebug;
        bool nsight;
        const char* flags;
    };
    // 0x1 keeps debug information. 0x405 is 0x400 + 0x4 + 0x1: prefer flow control, skip
    // optimisation and keep debug information. The blank at the end of each text stops 0x1 from
    // matching a longer number.
    const Case cases[] = {
        {false, false, "flags=0x0 "}, {true, false, "flags=0x1 "}, {false, true, "flags=0x405 "}};
    for (const Case& c : cases)
    {
        MakeMaster(c.gfxDebug, c.nsight);
        ClearD3D11CallLog();
        EXPECT_TRUE(Compile(kVertexSource, 0));
        const std::vector<std::string> compiles = GetD3D11Calls("D3DCompile");
        // The source is the same in each round and the user folder is kept between them, so one
        // compile per round shows that code built with other flags is not reused.
        ASSERT_EQ(compiles.size(), 1u) << c.flags;
        EXPECT_NE(compiles[0].find(c.flags), std::string::npos) << compiles[0];
    }
}

} // namespace
