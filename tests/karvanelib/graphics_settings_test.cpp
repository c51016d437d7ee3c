/*
 * Checks the graphics settings: parsing and listing of display modes, quality levels and devices,
 * the choice of renderer, and the start-up that loads stored values. The settings are global
 * objects, so a value set in one test is still there in the next unless it is put back. The plain
 * tests call the helper functions directly or read the globals. The two fixtures build a settings
 * manager first and a CGraphicsSettings second, then feed them a command line or a settings file
 * and look at what the globals and GetEffectiveRenderType or GetCurrentResolution report. Both
 * destroy the objects in reverse order and then call ResetGraphicsSettings.
 */
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/vlm_system.h"
#include "platform/d3d11/d3d11_standin.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Copies the names into a plain vector so that a whole option list, order included, can be
// compared in one expectation. Both calls of GetOptionNames have to refer to the same container
// for begin and end to form one range.
std::vector<CString> OptionNames(const CVlmEnumSetting& setting)
{
    return std::vector<CString>(setting.GetOptionNames().begin(), setting.GetOptionNames().end());
}

// Puts back the global settings that the fixtures' tests change. A fullscreen resolution change
// can be copied into the windowed one by a callback, so the fullscreen options are set and the
// callbacks cleared before the windowed text is written; in another order that copy could
// overwrite it.
void ResetGraphicsSettings()
{
    const CVlmResolutionSetting::SOption resolution = {"1280x720", SResolution{1280, 720, {}}, "1280x720"};
    g_fullscreenResolutionSetting->SetOptions(0, &resolution, 1);
    g_fullscreenResolutionSetting->GetChangeCallbacks().Clear();
    g_windowedResolutionSetting->SetValue("");
    g_displayModeSetting->SetIndex(1);
    // The options stand in the order DX11, OpenGL, so index 1 is OpenGL.
    // WithoutSwitchesTheSettingDecides starts from this value and leaves index 0 behind.
    g_rendererSetting->SetIndex(1);
    const CVlmIntChoiceSetting::SOption dummy = {"dummy", 0, "dummy"};
    g_displaySetting->SetOptions(0, &dummy, 1);
}

// Builds an argv whose first entry takes the program name's place, so {"-dx11"} becomes two
// arguments with the switch at index 1. The options are taken by value because data() then gives
// writable, null-terminated strings; these live until the function returns. Some tests call this
// again without DeleteCommandLine, so the new command line has to replace the previous one.
void UseCommandLine(std::vector<std::string> options)
{
    std::vector<char*> argv = {const_cast<char*>("tollbeck")};
    for (std::string& option : options)
        argv.push_back(option.data());
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
}

} // namespace

// Reads the globals without building a manager or a CGraphicsSettings, so the values must be those
// the settings were constructed with. It needs earlier tests to have left nothing else in them,
// the device options included.
TEST(GraphicsSettingsTest, FreshInstallationStartsBorderlessWithOpenGL)
{
    // The selected name is a pointer that may be null, so the test stops here before the next line
    // dereferences it.
    ASSERT_NE(g_displayModeSetting->GetSelectedName(), nullptr);
    EXPECT_EQ(*g_displayModeSetting->GetSelectedName(), "borderless_fullscreen");
    EXPECT_EQ(*g_displayModeSetting->GetSelectedValue(), DISPLAY_MODE_BORDERLESS_FULLSCREEN);
    EXPECT_EQ(*g_rendererSetting->GetSelectedValue(), GFX_RENDER_TYPE_OPENGL);
    EXPECT_EQ(OptionNames(*g_rendererSetting), (std::vector<CString>{"DX11", "OpenGL"}));
    EXPECT_TRUE(g_rendererSetting->RequiresRestart());
    EXPECT_TRUE(g_vsyncSetting->GetValue());
    EXPECT_EQ(*g_fullscreenResolutionSetting->GetSelectedName(), "1280x720");
    EXPECT_EQ(*g_graphicsDeviceSetting->GetSelectedName(), "default");
}

// Each side must lie between 1 and 8192 and the separator is a small x. Text after the height's
// digits is ignored, so "1920x1080x60" gives 1920 by 1080. A sign, a missing side or a number too
// large for an int makes the text invalid; the twenty-digit width must not wrap round to an
// accepted value.
TEST(GraphicsSettingsTest, WindowedResolutionTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
        int width;
        int height;
    };
    const Case cases[] = {
        {"800x600", true, 800, 600},
        {"8192x8192", true, 8192, 8192},
        {"1x1", true, 1, 1},
        {"1920x1080x60", true, 1920, 1080},
        {"1024x768px", true, 1024, 768},
        {"8193x600", false, 0, 0},
        {"800x8193", false, 0, 0},
        {"0x600", false, 0, 0},
        {"800", false, 0, 0},
        {"800X600", false, 0, 0},
        {"", false, 0, 0},
        {"x600", false, 0, 0},
        {"800x", false, 0, 0},
        {"-800x600", false, 0, 0},
        {"99999999999999999999x600", false, 0, 0},
        {"wide x tall", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int width = 0;
        int height = 0;
        EXPECT_EQ(ParseWindowedResolution(c.text, width, height), c.valid) << c.text;
        // The outputs are compared for accepted texts alone; what the parser leaves in them after
        // a rejection is not fixed by this test.
        if (c.valid)
        {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        }
    }
}

// Six reports shrink to two sizes. For 1920x1080 the rates arrive as 60, 144, 60, 120: 144 goes
// before 60, the second 60 is dropped and 120 lands between them, giving 144, 120, 60. For
// 1280x720 the later 75 goes in front of 60.
TEST(GraphicsSettingsTest, DisplayModesMergeBySizeWithDescendingRefreshRates)
{
    CVlmArray<SResolution> modes;
    const int reported[][3] = {{1920, 1080, 60}, {1920, 1080, 144}, {1280, 720, 60},
                               {1920, 1080, 60}, {1920, 1080, 120}, {1280, 720, 75}};
    for (const auto& mode : reported)
        AddDisplayMode(modes, mode[0], mode[1], mode[2]);

    ASSERT_EQ(modes.GetSize(), 2);
    EXPECT_EQ(GetResolutionName(modes[0]), "1920x1080");
    EXPECT_EQ(GetResolutionName(modes[1]), "1280x720");
    EXPECT_EQ(std::vector<int>(modes[0].refreshRates.begin(), modes[0].refreshRates.end()),
              (std::vector<int>{144, 120, 60}));
    EXPECT_EQ(std::vector<int>(modes[1].refreshRates.begin(), modes[1].refreshRates.end()),
              (std::vector<int>{75, 60}));
    // The bytes C3 97 are the UTF-8 multiplication sign. The literal is split because a hex escape
    // takes in all the hex digits that follow it, so the digits of the height would otherwise
    // become part of the escape.
    EXPECT_EQ(GetResolutionLabel(modes[0]), "1920\xC3\x97"
                                            "1080");
    EXPECT_EQ(GetResolutionLabel(modes[1]), "1280\xC3\x97"
                                            "720");
}

// The first NVIDIA or AMD adapter wins, then Intel, then index 0. In the four-adapter case AMD at
// index 2 is chosen over Intel at 0 and over NVIDIA at 3, as it comes before the latter. An empty
// list also gives 0, so a caller must check the size before using the result as an index.
TEST(GraphicsSettingsTest, DevicePreferenceFavoursDiscreteThenIntel)
{
    struct Case
    {
        std::vector<uint32_t> vendors;
        int preferred;
    };
    const Case cases[] = {
        {{GFX_VENDOR_INTEL, GFX_VENDOR_NVIDIA}, 1},
        {{GFX_VENDOR_MICROSOFT, GFX_VENDOR_INTEL}, 1},
        {{GFX_VENDOR_MICROSOFT}, 0},
        {{GFX_VENDOR_INTEL, GFX_VENDOR_OTHER, GFX_VENDOR_AMD, GFX_VENDOR_NVIDIA}, 2},
        {{}, 0},
    };
    for (const Case& c : cases)
    {
        CVlmArray<SGfxDevice> devices;
        for (uint32_t vendor : c.vendors)
            devices.Add({"adapter", vendor, 0});
        EXPECT_EQ(GetPreferredGfxDeviceIndex(devices), c.preferred) << c.vendors.size();
    }
}

// Both lists begin with DISABLED, which has the value 1 for multisampling but 0 for anisotropic
// filtering. Multisampling counts of 0 and 1 add no further option. Anisotropic levels double from
// 2 while they stay within the limit, so a limit of 6 ends at x4. The selected index is 2 where
// the list reaches that far and otherwise its last entry: 1, 2, 4, 8 selects x4, while 0, 1, 2
// selects x2 at index 1.
TEST(GraphicsSettingsTest, QualityOptionsAndTheirSelectedIndex)
{
    struct Case
    {
        const char* what;
        SQualityOptions list;
        std::vector<std::string> names;
        std::vector<uint32_t> values;
        int selected;
    };
    auto levels = [](std::vector<uint32_t> counts)
    {
        CVlmArray<SGfxMultisampleLevel> out;
        for (uint32_t count : counts)
            out.Add({count, 1});
        return out;
    };
    const Case cases[] = {
        {"msaa 1 2 4 8",
         MakeMultiSamplingOptions(levels({1, 2, 4, 8})),
         {"DISABLED", "x2", "x4", "x8"},
         {1, 2, 4, 8},
         2},
        {"msaa 1", MakeMultiSamplingOptions(levels({1})), {"DISABLED"}, {1}, 0},
        {"msaa 0 1 2", MakeMultiSamplingOptions(levels({0, 1, 2})), {"DISABLED", "x2"}, {1, 2}, 1},
        {"msaa none", MakeMultiSamplingOptions(levels({})), {"DISABLED"}, {1}, 0},
        {"aniso 16",
         MakeAnisotropicFilteringOptions(16),
         {"DISABLED", "x2", "x4", "x8", "x16"},
         {0, 2, 4, 8, 16},
         2},
        {"aniso 1", MakeAnisotropicFilteringOptions(1), {"DISABLED"}, {0}, 0},
        {"aniso 0", MakeAnisotropicFilteringOptions(0), {"DISABLED"}, {0}, 0},
        {"aniso 6", MakeAnisotropicFilteringOptions(6), {"DISABLED", "x2", "x4"}, {0, 2, 4}, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> names;
        std::vector<uint32_t> values;
        for (const CVlmUintChoiceSetting::SOption& option : c.list.options)
        {
            names.push_back(option.name.c_str());
            values.push_back(option.value);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_EQ(c.list.selected, c.selected) << c.what;
    }
    // A single reported count of 4 still yields two options, because DISABLED is added even when a
    // count of 1 is not reported. That makes index 1 valid below.
    const SQualityOptions msaa = MakeMultiSamplingOptions(levels({4}));
    EXPECT_EQ(msaa.options[1].displayKey, "\xC3\x97"
                                          "4");
    EXPECT_EQ(msaa.options[0].displayKey, "SETTING_MULTISAMPLING_DISABLED");
    EXPECT_EQ(MakeAnisotropicFilteringOptions(2).options[0].displayKey,
              "SETTING_ANISOTROPIC_FILTERING_DISABLED");
}

// Counts the two kinds of callback separately, to tell a change of selection from a change of the
// option list.
TEST(GraphicsSettingsTest, ValueChoiceSelectsByValueIgnoringRefreshRates)
{
    SResolution small{800, 600, {}};
    SResolution large{1920, 1080, {}};
    large.refreshRates.Add(60);
    const CVlmResolutionSetting::SOption options[] = {{"800x600", small, "800x600"},
                                                      {"1920x1080", large, "1920x1080"}};
    CVlmPtr<CVlmResolutionSetting> setting = new CVlmResolutionSetting("r", "R", options, 2, true);
    int changes = 0;
    int optionChanges = 0;
    setting->GetChangeCallbacks().Add(nullptr, [&](CVlmSetting*) { ++changes; });
    setting->GetOptionsChangedCallbacks().Add(nullptr, [&](CVlmSetting*) { ++optionChanges; });

    // Refresh rates take no part in the match.
    EXPECT_TRUE(setting->SelectValue(SResolution{1920, 1080, {}}));
    EXPECT_EQ(setting->GetIndex(), 1);
    // Selecting the value that is already selected succeeds but is no change, so the count below
    // stays at 1.
    EXPECT_TRUE(setting->SelectValue(SResolution{1920, 1080, {}}));
    EXPECT_EQ(changes, 1);
    // A value outside the options is refused and the earlier selection stays.
    EXPECT_FALSE(setting->SelectValue(SResolution{640, 480, {}}));
    EXPECT_EQ(setting->GetIndex(), 1);

    // Setting the options again at the current index runs only the options-changed callbacks.
    setting->SetOptions(1, options, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(optionChanges, 1);

    // A value choice reports the type id of the enum setting, not one of its own, so code that
    // tells settings apart by id handles all such choices alike.
    EXPECT_EQ(setting->GetTypeId(), GetSettingTypeId<CVlmEnumSetting>());
    EXPECT_NE(GetSettingTypeId<CVlmFloatSetting>(), GetSettingTypeId<CVlmEnumSetting>());
}

// Effective renderer and the command-line switches.
class RendererChoiceTest : public testing::Test
{
protected:
    // The manager has to exist before CGraphicsSettings is built, and is destroyed after it.
    void SetUp() override
    {
        CreateSettingsManager();
        m_settings = new CGraphicsSettings();
    }
    // The command line and the program are global and both influence the effective renderer, so
    // they are cleared here even if a test stopped early. The settings are reset last, when the
    // objects working on them are gone.
    void TearDown() override
    {
        delete m_settings;
        DestroySettingsManager();
        DeleteCommandLine();
        SetProgram(nullptr);
        ResetGraphicsSettings();
    }

    // Owned by the fixture. A test may delete and replace it, as long as it leaves a pointer that
    // TearDown can delete.
    CGraphicsSettings* m_settings = nullptr;
};

// The order that counts is the fixed one in which the switches are looked up, not their position
// on the command line: "-dx11 -opengl" still gives OpenGL. The cases pin it pair by pair as
// opengl, dx11, vulkan, testrenderer, randomrenderer.
TEST_F(RendererChoiceTest, FirstSwitchInOrderWins)
{
    struct Case
    {
        std::vector<std::string> options;
        EGfxRenderType expected;
    };
    const Case cases[] = {
        {{"-opengl", "-dx11"}, GFX_RENDER_TYPE_OPENGL},
        {{"-dx11", "-opengl"}, GFX_RENDER_TYPE_OPENGL},
        {{"-dx11"}, GFX_RENDER_TYPE_DX11},
        {{"-vulkan", "-dx11"}, GFX_RENDER_TYPE_DX11},
        {{"-testrenderer", "-vulkan"}, GFX_RENDER_TYPE_VULKAN},
        {{"-testrenderer"}, GFX_RENDER_TYPE_TEST},
        {{"-testrenderer", "-randomrenderer"}, GFX_RENDER_TYPE_TEST},
    };
    for (const Case& c : cases)
    {
        // A new object for each case starts without an override, so a switch that was not
        // recognised shows as a missing override and is not hidden by the previous case's.
        delete m_settings;
        m_settings = new CGraphicsSettings();
        UseCommandLine(c.options);
        m_settings->ApplyRendererCommandLine();
        EXPECT_TRUE(m_settings->HasRendererOverride()) << c.options[0];
        EXPECT_EQ(GetEffectiveRenderType(), c.expected) << c.options[0];
    }
}

TEST_F(RendererChoiceTest, WithoutSwitchesTheSettingDecides)
{
    UseCommandLine({"-crashdir=x"});
    m_settings->ApplyRendererCommandLine();
    EXPECT_FALSE(m_settings->HasRendererOverride());
    EXPECT_EQ(GetEffectiveRenderType(), GFX_RENDER_TYPE_OPENGL);
    // No second ApplyRendererCommandLine follows: without an override the effective type tracks
    // the setting as it is at the time of the call.
    g_rendererSetting->SetIndex(0);
    EXPECT_EQ(GetEffectiveRenderType(), GFX_RENDER_TYPE_DX11);
}

// Either renderer is a valid pick, so the expected log text is derived from the override that was
// actually stored.
TEST_F(RendererChoiceTest, RandomRendererLogsItsPick)
{
    UseCommandLine({"-randomrenderer"});
    CLogCapture log;
    m_settings->ApplyRendererCommandLine();
    ASSERT_TRUE(m_settings->HasRendererOverride());
    const bool opengl = m_settings->GetRendererOverride() == GFX_RENDER_TYPE_OPENGL;
    EXPECT_TRUE(opengl || m_settings->GetRendererOverride() == GFX_RENDER_TYPE_DX11);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, opengl ? "randomly selected renderer: opengl 4.1"
                                                       : "randomly selected renderer: dx11"));
}

// A program set up without video outranks the command line: the -dx11 override is in place, yet
// the effective type is the null renderer.
TEST_F(RendererChoiceTest, WithoutVideoTheNullRendererIsChosen)
{
    UseCommandLine({"-dx11"});
    m_settings->ApplyRendererCommandLine();
    CVlmProgram* program = new CVlmProgram(nullptr);
    program->InitInputDevices(false);
    SetProgram(program);
    EXPECT_EQ(GetEffectiveRenderType(), GFX_RENDER_TYPE_NULL);
    // The global is cleared before the program is deleted, so it does not point at a destroyed
    // object.
    SetProgram(nullptr);
    delete program;
}

TEST_F(RendererChoiceTest, DeviceOptionsOutsideDirect3DHoldOnlyTheDefault)
{
    // A static local can be used inside the enumerator lambda without a capture. It outlives a
    // single run of the test, hence the Clear before the devices are added.
    static CVlmArray<SGfxDevice>* s_devices = new CVlmArray<SGfxDevice>();
    s_devices->Clear();
    s_devices->Add({"Intel UHD", GFX_VENDOR_INTEL, 0});
    s_devices->Add({"GeForce", GFX_VENDOR_NVIDIA, 0});
    SetGfxDeviceEnumerator([](CVlmArray<SGfxDevice>& out) { out = *s_devices; });

    UseCommandLine({"-dx11"});
    m_settings->ApplyRendererCommandLine();
    m_settings->BuildGraphicsDeviceOptions();
    EXPECT_EQ(OptionNames(*g_graphicsDeviceSetting), (std::vector<CString>{"Intel UHD", "GeForce"}));
    // GeForce is preselected although Intel is listed first, by the preference for discrete
    // adapters.
    EXPECT_EQ(g_graphicsDeviceSetting->GetIndex(), 1);
    EXPECT_NE(g_settingsManager->FindCategory("Graphics")->FindSetting("device"), nullptr);

    // Rebuilding with another renderer must replace both the list and the index; the old index 1
    // would lie outside a list that holds just "default".
    UseCommandLine({"-opengl"});
    m_settings->ApplyRendererCommandLine();
    m_settings->BuildGraphicsDeviceOptions();
    EXPECT_EQ(OptionNames(*g_graphicsDeviceSetting), (std::vector<CString>{"default"}));
    EXPECT_EQ(g_graphicsDeviceSetting->GetOptionDisplayKeys()[0], "OPTION_DEFAULT");
    EXPECT_EQ(g_graphicsDeviceSetting->GetIndex(), 0);
    SetGfxDeviceEnumerator(nullptr);
}

TEST_F(RendererChoiceTest, Direct3DOffersEveryAdapterOfTheMachine)
{
    // The adapters must be configured before BuildGraphicsDeviceOptions runs, as the enumeration
    // reads them from there.
    SD3D11StandInConfig config;
    config.adapters.resize(2);
    config.adapters[0].description = L"Intel UHD";
    config.adapters[0].vendorId = 0x8086;
    config.adapters[1].description = L"GeForce";
    config.adapters[1].vendorId = 0x10DE;
    ConfigureD3D11StandIn(config);
    // Unlike the test above, this goes through the DX11 context's own enumerator, so the wide
    // adapter descriptions must arrive as ordinary option names and the vendor ids must reach the
    // device preference.
    SetGfxDeviceEnumerator(&CGfxDX11MasterContext::EnumerateGfxDevices);

    UseCommandLine({"-dx11"});
    m_settings->ApplyRendererCommandLine();
    m_settings->BuildGraphicsDeviceOptions();
    EXPECT_EQ(OptionNames(*g_graphicsDeviceSetting), (std::vector<CString>{"Intel UHD", "GeForce"}));
    EXPECT_EQ(g_graphicsDeviceSetting->GetIndex(), 1);
    ResetD3D11StandIn();
}

// The whole start-up order on SDL's dummy video driver, which offers one display of 1024 x 768.
class DisplaySettingsTest : public VfsTest
{
protected:
    // VfsTest comes first because it provides the user directory that Start writes to. The driver
    // variable must be set before SDL's video subsystem starts, since SDL chooses its driver then.
    void SetUp() override
    {
        VfsTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // The settings objects go before SDL's video does, and VfsTest's own teardown comes last,
    // mirroring SetUp.
    void TearDown() override
    {
        delete m_settings;
        DestroySettingsManager();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ResetGraphicsSettings();
        VfsTest::TearDown();
    }

    // The file must be written and CGraphicsSettings built before Load, so that the stored values
    // find their settings. Call it once per test: it assigns m_settings without deleting an
    // earlier object.
    void Start(const std::string& file)
    {
        user.Write("vlm_settings.txt", file);
        CreateSettingsManager();
        m_settings = new CGraphicsSettings();
        g_settingsManager->Load();
    }

    CGraphicsSettings* m_settings = nullptr;
};

// The file stores windowed mode but no windowed size, so the fullscreen resolution, 1024x768 from
// the dummy display, is copied into the windowed setting, and GetCurrentResolution then reads its
// size from that text.
TEST_F(DisplaySettingsTest, OptionsComeFromTheDisplayAndTheWindowedSizeIsRepaired)
{
    Start("\"Graphics\"={ \"display_mode\"={ value=\"windowed\" } }");
    ASSERT_EQ(OptionNames(*g_displaySetting), (std::vector<CString>{"0"}));
    // Just the index prefix is compared, as the rest of the label depends on the display's name.
    EXPECT_EQ(g_displaySetting->GetOptionDisplayKeys()[0].substr(0, 4), "(0) ");

    ASSERT_NE(g_fullscreenResolutionSetting->GetSelectedName(), nullptr);
    const CString desktop = *g_fullscreenResolutionSetting->GetSelectedName();
    EXPECT_EQ(desktop, "1024x768");
    EXPECT_EQ(g_windowedResolutionSetting->GetValue(), desktop);
    const SVlmSettingCategory* graphics = g_settingsManager->FindCategory("Graphics");
    EXPECT_NE(graphics->FindSetting("fullscreen_resolution"), nullptr);
    EXPECT_NE(graphics->FindSetting("windowed_resolution"), nullptr);

    const SWindowSize size = GetCurrentResolution();
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);

    // A later change of the fullscreen resolution is copied into the windowed one.
    const CVlmResolutionSetting::SOption options[] = {{"1024x768", SResolution{1024, 768, {}}, "1024x768"},
                                                      {"640x480", SResolution{640, 480, {}}, "640x480"}};
    // Index 0 is the same size as before; it is the SetIndex(1) below that selects another
    // resolution and triggers the copy.
    g_fullscreenResolutionSetting->SetOptions(0, options, 2);
    g_fullscreenResolutionSetting->SetIndex(1);
    EXPECT_EQ(g_windowedResolutionSetting->GetValue(), "640x480");
}

TEST_F(DisplaySettingsTest, StoredWindowedSizeIsKeptAndABadOneFallsBackWithAnError)
{
    Start("\"Graphics\"={ \"display_mode\"={ value=\"windowed\" } \"windowed_resolution\"={ "
          "value=\"800x600\" } }");
    SWindowSize size = GetCurrentResolution();
    EXPECT_EQ(size.width, 800);
    EXPECT_EQ(size.height, 600);

    // Setting the text after Load gets past the repair made at start-up. The capital X makes it
    // unparsable, so GetCurrentResolution itself must fall back to 1024x768.
    g_windowedResolutionSetting->SetValue("800X600");
    CLogCapture log;
    size = GetCurrentResolution();
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "800X600 is not a valid resolution, will use fullscreen_resolution instead"));

    // Outside windowed mode the fullscreen resolution is used without complaint.
    g_displayModeSetting->SetIndex(0);
    // A second capture is needed because the first already holds the error. The bad text is still
    // stored at this point, so the silence shows that it is not complained about outside windowed
    // mode.
    CLogCapture quiet;
    size = GetCurrentResolution();
    EXPECT_EQ(size.width, 1024);
    EXPECT_FALSE(quiet.Contains(LOG_CHANNEL_ERROR, "not a valid resolution"));
}

// Each build function runs twice, in mixed order, as a rebuild must refresh the options without
// adding the setting to the category again.
TEST_F(DisplaySettingsTest, QualitySettingsJoinTheCategoryOnce)
{
    Start("");
    m_settings->BuildMultiSamplingOptions();
    m_settings->BuildAnisotropicFilteringOptions();
    m_settings->BuildAnisotropicFilteringOptions();
    m_settings->BuildMultiSamplingOptions();
    const SVlmSettingCategory* graphics = g_settingsManager->FindCategory("Graphics");
    int multiSampling = 0;
    int anisotropy = 0;
    for (const CVlmPtr<CVlmSetting>& setting : graphics->settings)
    {
        // The comparison adds 1 for a match and 0 otherwise, so a setting registered twice would
        // give 2.
        multiSampling += setting->GetName() == "multi_sampling";
        anisotropy += setting->GetName() == "anisotropic_filtering";
    }
    EXPECT_EQ(multiSampling, 1);
    EXPECT_EQ(anisotropy, 1);
    // Without a graphics system only the DISABLED options exist.
    EXPECT_EQ(OptionNames(*g_multiSamplingSetting), (std::vector<CString>{"DISABLED"}));
    EXPECT_EQ(OptionNames(*g_anisotropicFilteringSetting), (std::vector<CString>{"DISABLED"}));
    // Two builds must leave one change callback; if each build added its own, a single change
    // would be handled twice.
    EXPECT_EQ(g_anisotropicFilteringSetting->GetChangeCallbacks().GetCount(), 1);
}
