/*
 * Defines the graphics settings, fills their option lists from what SDL and the graphics back end
 * report, and answers which renderer and resolution apply. The settings are globals that start
 * with placeholder options; CGraphicsSettings replaces those in stages: displays in its
 * constructor, resolutions after the settings file is loaded, devices and quality levels through
 * their Build methods. Options are set before a setting joins the "Graphics" category, because
 * registration applies the stored value to them. The free functions combine settings, command line
 * and program state for the window and back-end code.
 */
#include "karvanelib/graphics/graphicssettings.h"

#include "karvanelib/vlm_system.h"
#include "platform/performance_counter.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr const char* kGraphicsCategory = "Graphics";
// The multiplication sign in UTF-8, which labels show between width and height.
constexpr const char* kMultiplicationSign = "\xC3\x97";

// The platform draws nothing through Direct3D 11, so OpenGL is the choice of a fresh installation.
constexpr int kDefaultRendererIndex = 1;
// Index into kDisplayModeOptions, where 1 is borderless fullscreen; reordering that table changes
// the default.
constexpr int kDefaultDisplayModeIndex = 1;

// The option tables stand above the settings built from them, since globals of one source file are
// initialised from top to bottom.
const CVlmRenderTypeSetting::SOption kRendererOptions[] = {{"DX11", GFX_RENDER_TYPE_DX11, "DX11"},
                                                           {"OpenGL", GFX_RENDER_TYPE_OPENGL, "OpenGL"}};
const CVlmUintChoiceSetting::SOption kDisplayModeOptions[] = {
    {"fullscreen", DISPLAY_MODE_FULLSCREEN, "OPTION_FULLSCREEN"},
    {"borderless_fullscreen", DISPLAY_MODE_BORDERLESS_FULLSCREEN, "OPTION_BORDERLESS_FULLSCREEN"},
    {"windowed", DISPLAY_MODE_WINDOWED, "OPTION_WINDOWED"}};
// The value is a sample count, so disabled is 1 here, while disabled anisotropic filtering below
// is 0.
const CVlmUintChoiceSetting::SOption kMultiSamplingDisabled = {"DISABLED", 1,
                                                               "SETTING_MULTISAMPLING_DISABLED"};
const CVlmUintChoiceSetting::SOption kAnisotropicFilteringDisabled = {
    "DISABLED", 0, "SETTING_ANISOTROPIC_FILTERING_DISABLED"};
// Holds the place until BuildDisplayOptions knows the displays, and stays when SDL reports none;
// its value 0 then means the first display.
const CVlmIntChoiceSetting::SOption kDisplayDummy = {"dummy", 0, "dummy"};
const CVlmIntChoiceSetting::SOption kDeviceDefault = {"default", 0, "OPTION_DEFAULT"};

// Serves both as the first option of the fullscreen resolution and as the last resort of
// GetCurrentResolution.
CVlmResolutionSetting::SOption DefaultResolutionOption()
{
    SResolution resolution;
    resolution.width = 1280;
    resolution.height = 720;
    return {"1280x720", resolution, "1280x720"};
}

template <typename TSetting, typename TOption>
TSetting* MakeChoice(const char* name, const char* key, const TOption* options, int count, int index,
                     bool requiresRestart)
{
    // The index counts into the given table: the renderer's default of 1 selects OpenGL, the
    // second entry.
    TSetting* setting = new TSetting(name, key, options, count, requiresRestart);
    setting->SetIndex(index);
    return setting;
}

CVlmBoolSetting* MakeBool(const char* name, const char* key, bool value)
{
    CVlmBoolSetting* setting = new CVlmBoolSetting(name, key, false);
    setting->SetValue(value);
    return setting;
}

CGraphicsSettings* g_graphicsSettings = nullptr;

// Registers the setting under "Graphics" unless the category holds one of its name; true when it
// was added. Registering applies the value the settings file stored for it.
bool AddToGraphicsCategory(CVlmSetting* setting)
{
    if (!g_settingsManager)
        return false;
    // The search by name makes repeated Build calls harmless: the options are refreshed, but the
    // setting is registered once.
    SVlmSettingCategory* category = g_settingsManager->FindCategory(kGraphicsCategory);
    if (category && category->FindSetting(setting->GetName().c_str()))
        return false;
    g_settingsManager->RegisterSetting(kGraphicsCategory, setting, 0);
    return true;
}

bool HasOption(const char* name)
{
    return g_commandLine && g_commandLine->HasCommandLineOption(name);
}

CString FormatCount(const char* prefix, uint32_t count)
{
    // Large enough for the prefixes used here and the ten digits a 32-bit count can have; snprintf
    // would cut anything longer.
    char text[32];
    std::snprintf(text, sizeof(text), "%s%u", prefix, count);
    return text;
}

void AddCountOption(SQualityOptions& list, uint32_t count)
{
    // For a count of 8 the stored name is "x8", the value 8, and the label the multiplication sign
    // followed by 8.
    list.options.Add({FormatCount("x", count), count, FormatCount(kMultiplicationSign, count)});
}

void SelectDefaultQuality(SQualityOptions& list)
{
    // Limits the preferred index to the end of the list. With DISABLED as the sole entry, size 1
    // gives index 0. The list must not be empty, or the result would be -1; both Make functions
    // add DISABLED first.
    list.selected = std::min(list.options.GetSize() - 1, kDefaultQualityOptionIndex);
}

void SetMaxAnisotropyFromSetting()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // Both the graphics context and a selected level are needed; otherwise the limit is left
    // alone. Choosing DISABLED passes 0.
    const uint32_t* level = g_anisotropicFilteringSetting->GetSelectedValue();
    if (gfx && level)
        gfx->SetMaxAnisotropy(*level);
}

// Edits the properties of the existing main swap chain. Before one exists there is nothing to
// update, because CreateWindowSwapChains reads the setting itself.
void OnVsyncChanged(CVlmSetting*)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (gfx && gfx->GetMainSwapChain())
        gfx->GetMainSwapChain()->GetProperties().vsync = g_vsyncSetting->GetValue();
}

void OnAnisotropicFilteringChanged(CVlmSetting*)
{
    SetMaxAnisotropyFromSetting();
}

CString SelectedFullscreenResolutionName()
{
    const CString* name = g_fullscreenResolutionSetting->GetSelectedName();
    return name ? *name : CString();
}

// Each change of the fullscreen resolution also replaces the windowed one, in the same
// "WIDTHxHEIGHT" text that ParseWindowedResolution reads.
void SetWindowedResolutionFromFullscreen(CVlmSetting*)
{
    g_windowedResolutionSetting->SetValue(SelectedFullscreenResolutionName());
}

// Leading decimal digits as atoi reads them, kept within int so that a long text cannot overflow.
int ReadLeadingNumber(const CString& text)
{
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be taken for a new one.
    errno = 0;
    // "720abc" gives 720, and text without leading digits gives 0, which ParseWindowedResolution
    // refuses as too small.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX)
        return INT_MAX;
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

const CVlmPtr<CVlmRenderTypeSetting> g_rendererSetting = MakeChoice<CVlmRenderTypeSetting>(
    "renderer", "SETTING_RENDERER", kRendererOptions, 2, kDefaultRendererIndex, true);
const CVlmPtr<CVlmUintChoiceSetting> g_displayModeSetting = MakeChoice<CVlmUintChoiceSetting>(
    "display_mode", "SETTING_DISPLAY_MODE", kDisplayModeOptions, 3, kDefaultDisplayModeIndex, true);
const CVlmPtr<CVlmBoolSetting> g_vsyncSetting = MakeBool("vsync", "SETTING_VSYNC", true);
const CVlmPtr<CVlmUintChoiceSetting> g_multiSamplingSetting = MakeChoice<CVlmUintChoiceSetting>(
    "multi_sampling", "SETTING_MULTI_SAMPLING", &kMultiSamplingDisabled, 1, 0, false);
const CVlmPtr<CVlmUintChoiceSetting> g_anisotropicFilteringSetting = MakeChoice<CVlmUintChoiceSetting>(
    "anisotropic_filtering", "SETTING_ANISOTROPIC_FILTERING", &kAnisotropicFilteringDisabled, 1, 0, false);
// Built in a lambda because its single option holds a structure made at run time by
// DefaultResolutionOption.
const CVlmPtr<CVlmResolutionSetting> g_fullscreenResolutionSetting = []
{
    const CVlmResolutionSetting::SOption option = DefaultResolutionOption();
    return new CVlmResolutionSetting("fullscreen_resolution", "SETTING_FULLSCREEN_RESOLUTION", &option, 1,
                                     true);
}();
const CVlmPtr<CVlmStringSetting> g_windowedResolutionSetting =
    new CVlmStringSetting("windowed_resolution", "SETTING_WINDOWED_RESOLUTION", "", false);
const CVlmPtr<CVlmIntChoiceSetting> g_displaySetting =
    MakeChoice<CVlmIntChoiceSetting>("display_index", "SETTING_DISPLAY", &kDisplayDummy, 1, 0, true);
const CVlmPtr<CVlmIntChoiceSetting> g_graphicsDeviceSetting =
    MakeChoice<CVlmIntChoiceSetting>("device", "SETTING_GRAPHICS_DEVICE", &kDeviceDefault, 1, 0, true);

namespace
{
// Multisampling, anisotropy, the resolutions and the device join the category once their options
// are known.
const CVlmSettingRegistration g_rendererRegistration(kGraphicsCategory, g_rendererSetting.Get(), 0,
                                                     GRAPHICS_SETTING_RANK_APPLICATION);
const CVlmSettingRegistration g_displayModeRegistration(kGraphicsCategory, g_displayModeSetting.Get(), 0,
                                                        GRAPHICS_SETTING_RANK_APPLICATION);
const CVlmSettingRegistration g_vsyncRegistration(kGraphicsCategory, g_vsyncSetting.Get(), 0,
                                                  GRAPHICS_SETTING_RANK_APPLICATION);
const CVlmSettingRegistration g_displayRegistration(kGraphicsCategory, g_displaySetting.Get(), 0,
                                                    GRAPHICS_SETTING_RANK_APPLICATION);
} // namespace

// ---- CGraphicsSettings

CGraphicsSettings::CGraphicsSettings()
{
    m_hasRendererOverride = false;
    // Owned by this object rather than the manager, so that a load after this object is gone
    // cannot reach it.
    if (g_settingsManager)
        g_settingsManager->GetAfterLoadCallbacks().Add(this, [this] { OnSettingsLoaded(); });
    else
        VLM_LOG_ERROR(
            "Graphics settings were made before the settings manager; saved resolutions are not applied");
    BuildDisplayOptions();
    g_vsyncSetting->GetChangeCallbacks().Add(this, &OnVsyncChanged);
    g_graphicsSettings = this;
}

CGraphicsSettings::~CGraphicsSettings()
{
    if (g_settingsManager)
        g_settingsManager->GetAfterLoadCallbacks().RemoveOwner(this);
    g_vsyncSetting->GetChangeCallbacks().RemoveOwner(this);
    // Clears the global only if it still refers to this object, so a newer instance stays
    // reachable.
    if (g_graphicsSettings == this)
        g_graphicsSettings = nullptr;
}

void CGraphicsSettings::BuildDisplayOptions()
{
    // SDL gives a negative number on failure; the loop then does not run and the placeholder
    // option remains.
    const int count = SDL_GetNumVideoDisplays();
    CVlmArray<CVlmIntChoiceSetting::SOption> options;
    for (int i = 0; i < count; ++i)
    {
        const CString number = FormatCount("", static_cast<uint32_t>(i));
        const char* displayName = SDL_GetDisplayName(i);
        // The name is the bare index and the label adds the display's name: the second display
        // becomes "1" with a label starting "(1) ". SDL may give no name, and then the label ends
        // after the number.
        options.Add({number, i, "(" + number + ") " + (displayName ? displayName : "")});
    }
    if (!options.IsEmpty())
        g_displaySetting->SetOptions(0, options.GetData(), options.GetSize());
}

void CGraphicsSettings::OnSettingsLoaded()
{
    // Comes first because it registers the windowed resolution, which brings in the stored text
    // checked below, and selects the fullscreen resolution used as the replacement.
    BuildResolutionOptions();
    int width = 0;
    int height = 0;
    // A stored text that does not parse is replaced by the fullscreen choice, so later readers
    // normally find a valid size.
    if (!ParseWindowedResolution(width, height))
        g_windowedResolutionSetting->SetValue(SelectedFullscreenResolutionName());
    // Subscribed after the options are built, so on the first load the selections made there
    // cannot overwrite the stored windowed size.
    CVlmSetting::ChangeCallbacks& callbacks = g_fullscreenResolutionSetting->GetChangeCallbacks();
    // A second load must not copy the name twice per change.
    callbacks.RemoveOwner(this);
    callbacks.Add(this, &SetWindowedResolutionFromFullscreen);
    ApplyRendererCommandLine();
}

// Collects the selected display's modes, one entry per size, then chooses a default and registers
// both resolution settings. The sequence matters: options first, desktop size as the default next,
// registration last, so that a stored choice takes precedence over the desktop size.
void CGraphicsSettings::BuildResolutionOptions()
{
    const int* selectedDisplay = g_displaySetting->GetSelectedValue();
    const int display = selectedDisplay ? *selectedDisplay : 0;

    CVlmArray<SResolution> modes;
    const int modeCount = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < modeCount; ++i)
    {
        SDL_DisplayMode mode;
        // A mode that SDL cannot describe is skipped. Modes differing only in refresh rate merge
        // into one entry.
        if (SDL_GetDisplayMode(display, i, &mode) == 0)
            AddDisplayMode(modes, mode.w, mode.h, mode.refresh_rate);
    }

    CVlmArray<CVlmResolutionSetting::SOption> options;
    for (const SResolution& resolution : modes)
        options.Add({GetResolutionName(resolution), resolution, GetResolutionLabel(resolution)});
    // If no mode was found, the built-in 1280x720 option stays.
    if (!options.IsEmpty())
        g_fullscreenResolutionSetting->SetOptions(0, options.GetData(), options.GetSize());

    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0)
    {
        SResolution size;
        size.width = desktop.w;
        size.height = desktop.h;
        g_fullscreenResolutionSetting->SelectValue(size);
    }

    AddToGraphicsCategory(g_fullscreenResolutionSetting.Get());
    AddToGraphicsCategory(g_windowedResolutionSetting.Get());
}

// Records a renderer override without changing the saved setting. GetEffectiveRenderType prefers
// the override, so the command line holds for this run alone.
void CGraphicsSettings::ApplyRendererCommandLine()
{
    struct SRendererOption
    {
        const char* name;
        EGfxRenderType type;
    };
    // Table order decides when several options are given: with both "vulkan" and "opengl", OpenGL
    // wins. Vulkan and the test renderer can be chosen here although the renderer setting does not
    // list them.
    static const SRendererOption kOptions[] = {{"opengl", GFX_RENDER_TYPE_OPENGL},
                                               {"dx11", GFX_RENDER_TYPE_DX11},
                                               {"vulkan", GFX_RENDER_TYPE_VULKAN},
                                               {"testrenderer", GFX_RENDER_TYPE_TEST}};
    for (const SRendererOption& option : kOptions)
    {
        if (HasOption(option.name))
        {
            m_hasRendererOverride = true;
            m_rendererOverride = option.type;
            return;
        }
    }
    // Reached only when no renderer was named explicitly.
    if (HasOption("randomrenderer"))
    {
        std::int64_t counter = 0;
        QueryPerformanceCounterValue(&counter);
        // The counter's lowest bit acts as the coin: an odd value selects OpenGL, an even one
        // DX11.
        const bool opengl = (counter & 1) != 0;
        m_hasRendererOverride = true;
        m_rendererOverride = opengl ? GFX_RENDER_TYPE_OPENGL : GFX_RENDER_TYPE_DX11;
        VLM_LOG_DEBUG("randomly selected renderer: %s", opengl ? "opengl 4.1" : "dx11");
    }
}

void CGraphicsSettings::BuildGraphicsDeviceOptions()
{
    CVlmArray<SGfxDevice> devices;
    // Adapters are listed just for DX11, and the effective type includes the command-line
    // override, so the override has to be known before this runs.
    if (GetEffectiveRenderType() == GFX_RENDER_TYPE_DX11)
        EnumerateGfxDevices(devices);

    CVlmArray<CVlmIntChoiceSetting::SOption> options;
    // The option's value is the device's position in the enumeration, so names and indices must
    // come from the same list.
    for (int i = 0; i < devices.GetSize(); ++i)
        options.Add({devices[i].adapterName, i, devices[i].adapterName});
    // Keeps one selectable entry when nothing was enumerated; the preferred index is 0 for an
    // empty list, which matches it.
    if (options.IsEmpty())
        options.Add(kDeviceDefault);

    g_graphicsDeviceSetting->SetOptions(GetPreferredGfxDeviceIndex(devices), options.GetData(),
                                        options.GetSize());
    AddToGraphicsCategory(g_graphicsDeviceSetting.Get());
}

void CGraphicsSettings::BuildMultiSamplingOptions()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // Without a graphics context an empty level list is used, which leaves DISABLED as the sole
    // option.
    const SQualityOptions list =
        MakeMultiSamplingOptions(gfx ? gfx->GetCaps().multisampleLevels : CVlmArray<SGfxMultisampleLevel>());
    g_multiSamplingSetting->SetOptions(list.selected, list.options.GetData(), list.options.GetSize());
    AddToGraphicsCategory(g_multiSamplingSetting.Get());
}

void CGraphicsSettings::BuildAnisotropicFilteringOptions()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    const SQualityOptions list = MakeAnisotropicFilteringOptions(gfx ? gfx->GetCaps().maxAnisotropy : 0);
    g_anisotropicFilteringSetting->SetOptions(list.selected, list.options.GetData(), list.options.GetSize());
    // The callback is added only with the first registration, so repeated builds do not subscribe
    // twice.
    if (AddToGraphicsCategory(g_anisotropicFilteringSetting.Get()))
        g_anisotropicFilteringSetting->GetChangeCallbacks().Add(this, &OnAnisotropicFilteringChanged);
    // The stored level was applied during registration, before the callback existed, so it has to
    // be passed to the graphics context explicitly.
    SetMaxAnisotropyFromSetting();
}

CGraphicsSettings* GetGraphicsSettings()
{
    return g_graphicsSettings;
}

// ---- Free functions

EGfxRenderType GetEffectiveRenderType()
{
    // The order of the tests is the precedence: a program without video gets the null renderer
    // whatever else was asked for, then comes the command-line override, then the setting, and
    // OpenGL when nothing is selected.
    const CVlmProgram* program = GetProgram();
    if (program && !program->HasVideo())
        return GFX_RENDER_TYPE_NULL;
    if (g_graphicsSettings && g_graphicsSettings->HasRendererOverride())
        return g_graphicsSettings->GetRendererOverride();
    const EGfxRenderType* selected = g_rendererSetting->GetSelectedValue();
    return selected ? *selected : GFX_RENDER_TYPE_OPENGL;
}

// Differs from GetEffectiveRenderType when no program exists: that one still answers from override
// and setting, while this one gives the null renderer.
EGfxRenderType GetBackEndRenderType()
{
    const CVlmProgram* program = GetProgram();
    return program && program->HasVideo() ? GetEffectiveRenderType() : GFX_RENDER_TYPE_NULL;
}

// Windowed mode uses the windowed text, other modes the fullscreen choice. A text that does not
// parse is logged and falls through to the fullscreen resolution, and 1280x720 is the answer when
// that has no selection either.
SWindowSize GetCurrentResolution()
{
    const uint32_t* mode = g_displayModeSetting->GetSelectedValue();
    if (mode && *mode == DISPLAY_MODE_WINDOWED)
    {
        SWindowSize size;
        if (ParseWindowedResolution(size.width, size.height))
            return size;
        VLM_LOG_ERROR("%s is not a valid resolution, will use fullscreen_resolution instead",
                      g_windowedResolutionSetting->GetValue().c_str());
    }
    const SResolution* selected = g_fullscreenResolutionSetting->GetSelectedValue();
    if (!selected)
    {
        const SResolution fallback = DefaultResolutionOption().value;
        return {fallback.width, fallback.height};
    }
    return {selected->width, selected->height};
}

// Splits the text at each 'x' and reads the first two parts. "1920x1080" gives 1920 and 1080; a
// third part is ignored. Both outputs may have been written even when the result is false, so a
// caller must test the result before using them.
bool ParseWindowedResolution(const CString& text, int& width, int& height)
{
    CVlmArray<CString> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        // Without a further 'x', find returns npos and the minimum turns it into the end of the
        // text.
        const size_t end = std::min(text.find('x', start), text.size());
        parts.Add(text.substr(start, end - start));
        // Steps over the 'x'. After the last part, start lies one past the size and ends the loop;
        // for "1280x" an empty second part is still added, read as 0 and refused.
        start = end + 1;
    }
    if (text.empty() || parts.GetSize() < 2)
        return false;
    width = ReadLeadingNumber(parts[0]);
    height = ReadLeadingNumber(parts[1]);
    return width >= 1 && width <= kMaxWindowedResolutionSide && height >= 1 &&
           height <= kMaxWindowedResolutionSide;
}

bool ParseWindowedResolution(int& width, int& height)
{
    return ParseWindowedResolution(g_windowedResolutionSetting->GetValue(), width, height);
}

// Keeps one entry per size, with its refresh rates in descending order and without duplicates. A
// new size is appended, so sizes keep the order in which they arrive.
void AddDisplayMode(CVlmArray<SResolution>& modes, int width, int height, int refreshRate)
{
    for (SResolution& known : modes)
    {
        if (known.width != width || known.height != height)
            continue;
        CVlmArray<int>& rates = known.refreshRates;
        // The first rate lower than the new one, by bisection over the descending list.
        const int* position = std::upper_bound(rates.begin(), rates.end(), refreshRate, std::greater<int>());
        const int index = static_cast<int>(position - rates.begin());
        // Equal rates lie just before the found position. With 144 and 60 known, 75 finds index 1,
        // where the rate before it is 144, and is inserted to give 144, 75, 60; another 144 also
        // finds index 1 but matches and is dropped.
        if (index > 0 && rates[index - 1] == refreshRate)
            return;
        rates.Insert(index, refreshRate);
        return;
    }
    SResolution added;
    added.width = width;
    added.height = height;
    added.refreshRates.Add(refreshRate);
    modes.Add(added);
}

CString GetResolutionName(const SResolution& resolution)
{
    char text[32];
    // ParseWindowedResolution must be able to read this form, because the name is copied into the
    // windowed resolution. Two ints with signs, the 'x' and the terminator need at most 24
    // characters.
    std::snprintf(text, sizeof(text), "%dx%d", resolution.width, resolution.height);
    return text;
}

CString GetResolutionLabel(const SResolution& resolution)
{
    CString label = GetResolutionName(resolution);
    const size_t x = label.find('x');
    if (x != CString::npos)
        label.replace(x, 1, kMultiplicationSign);
    return label;
}

// Searches in two passes, so a vendor from the first pass wins even when it stands later in the
// list. Within a pass the earliest device wins. With no match, or an empty list, the result is 0.
int GetPreferredGfxDeviceIndex(const CVlmArray<SGfxDevice>& devices)
{
    for (int i = 0; i < devices.GetSize(); ++i)
        if (devices[i].vendor == GFX_VENDOR_NVIDIA || devices[i].vendor == GFX_VENDOR_AMD)
            return i;
    for (int i = 0; i < devices.GetSize(); ++i)
        if (devices[i].vendor == GFX_VENDOR_INTEL)
            return i;
    return 0;
}

// Keeps the order in which the levels are reported. Levels 1, 2, 4 and 8 give DISABLED, x2, x4 and
// x8.
SQualityOptions MakeMultiSamplingOptions(const CVlmArray<SGfxMultisampleLevel>& levels)
{
    SQualityOptions list;
    list.options.Add(kMultiSamplingDisabled);
    for (const SGfxMultisampleLevel& level : levels)
    {
        // One sample is what DISABLED means; no sample at all is no mode.
        if (level.sampleCount > 1)
            AddCountOption(list, level.sampleCount);
    }
    SelectDefaultQuality(list);
    return list;
}

// Offers the powers of two up to the maximum: 16 gives DISABLED, x2, x4, x8 and x16, while 12
// stops at x8. A maximum of 0 or 1 leaves DISABLED alone.
SQualityOptions MakeAnisotropicFilteringOptions(uint32_t maxAnisotropy)
{
    SQualityOptions list;
    list.options.Add(kAnisotropicFilteringDisabled);
    if (maxAnisotropy > 1)
    {
        // 64-bit so that a maximum near the top of the range cannot wrap the doubling.
        for (uint64_t level = 2; level <= maxAnisotropy; level *= 2)
            AddCountOption(list, static_cast<uint32_t>(level));
    }
    SelectDefaultQuality(list);
    return list;
}
