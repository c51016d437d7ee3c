// Graphics settings: the setting objects of the "Graphics" category, the renderer choice from
// settings and command line, and the display, resolution, device, multisampling and anisotropy
// options filled from the machine.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_devices.h"
#include "vlm_gfx2/gfx_interfaces.h"

#include <cstdint>

// One size the display offers.
struct SResolution
{
    int32_t width = 0;
    int32_t height = 0;
    // Distinct, highest first.
    CVlmArray<int> refreshRates;

    // The refresh rates take no part in choosing a resolution.
    bool operator==(const SResolution& other) const { return width == other.width && height == other.height; }
};

struct SWindowSize
{
    int width = 0;
    int height = 0;
};

// Values of the display mode setting.
enum EDisplayMode : uint32_t
{
    DISPLAY_MODE_FULLSCREEN = 0,
    DISPLAY_MODE_WINDOWED = 1,
    DISPLAY_MODE_BORDERLESS_FULLSCREEN = 2,
};

// Either side of a windowed resolution lies in [1, kMaxWindowedResolutionSide].
constexpr int kMaxWindowedResolutionSide = 8192;
// Selected by default when a list holds at least this many options.
constexpr int kDefaultQualityOptionIndex = 2;

using CVlmRenderTypeSetting = CVlmEnumValueSetting<EGfxRenderType>;
using CVlmUintChoiceSetting = CVlmEnumValueSetting<uint32_t>;
using CVlmIntChoiceSetting = CVlmEnumValueSetting<int>;
using CVlmResolutionSetting = CVlmEnumValueSetting<SResolution>;

extern const CVlmPtr<CVlmRenderTypeSetting> g_rendererSetting;
extern const CVlmPtr<CVlmUintChoiceSetting> g_displayModeSetting;
extern const CVlmPtr<CVlmBoolSetting> g_vsyncSetting;
extern const CVlmPtr<CVlmUintChoiceSetting> g_multiSamplingSetting;
extern const CVlmPtr<CVlmUintChoiceSetting> g_anisotropicFilteringSetting;
extern const CVlmPtr<CVlmResolutionSetting> g_fullscreenResolutionSetting;
extern const CVlmPtr<CVlmStringSetting> g_windowedResolutionSetting;
extern const CVlmPtr<CVlmIntChoiceSetting> g_displaySetting;
extern const CVlmPtr<CVlmIntChoiceSetting> g_graphicsDeviceSetting;

// The logic behind the graphics settings, made once by the system settings after SDL's video
// subsystem started and before the settings file is read.
class CGraphicsSettings
{
public:
    CGraphicsSettings();
    ~CGraphicsSettings();
    CGraphicsSettings(const CGraphicsSettings&) = delete;
    CGraphicsSettings& operator=(const CGraphicsSettings&) = delete;

    // After the settings file was read: resolutions of the chosen display, the windowed resolution
    // repaired, and the renderer from the command line.
    void OnSettingsLoaded();
    // Just before the back end is made: the adapters it may use.
    void BuildGraphicsDeviceOptions();
    // Right after the back end and the graphics system exist.
    void BuildMultiSamplingOptions();
    void BuildAnisotropicFilteringOptions();

    void BuildDisplayOptions();
    void BuildResolutionOptions();
    // The first of opengl, dx11, vulkan, testrenderer and randomrenderer given on the command line
    // overrides the renderer setting; none leaves the override as it was.
    void ApplyRendererCommandLine();

    bool HasRendererOverride() const { return m_hasRendererOverride; }
    EGfxRenderType GetRendererOverride() const { return m_rendererOverride; }

private:
    bool m_hasRendererOverride = false;
    EGfxRenderType m_rendererOverride = GFX_RENDER_TYPE_DX11;
};

// The graphics settings of the system settings, or null before they exist.
CGraphicsSettings* GetGraphicsSettings();

// The back end to create: the null renderer without video, else the command line's choice, else
// the renderer setting.
EGfxRenderType GetEffectiveRenderType();
// What the back end and the main window are made for: the effective render type once a program
// object with video exists, else the null renderer.
EGfxRenderType GetBackEndRenderType();

// The size of the main window: the windowed resolution when windowed and valid, else the selected
// fullscreen resolution.
SWindowSize GetCurrentResolution();

// Width and height of a text "WIDTHxHEIGHT" (lower-case x); false unless both are in
// [1, kMaxWindowedResolutionSide]. The second form reads the windowed resolution setting.
bool ParseWindowedResolution(const CString& text, int& width, int& height);
bool ParseWindowedResolution(int& width, int& height);

// Merges one display mode into the list: a known size gains the refresh rate (kept distinct and
// descending), a new size is appended.
void AddDisplayMode(CVlmArray<SResolution>& modes, int width, int height, int refreshRate);
// "1920x1080", and the label with the multiplication sign, "1920×1080".
CString GetResolutionName(const SResolution& resolution);
CString GetResolutionLabel(const SResolution& resolution);

// The first NVIDIA or AMD adapter, else the first Intel one, else 0.
int GetPreferredGfxDeviceIndex(const CVlmArray<SGfxDevice>& devices);

// The options of a choice by sample count or level, and the index selected by default.
struct SQualityOptions
{
    CVlmArray<CVlmUintChoiceSetting::SOption> options;
    int selected = 0;
};
// DISABLED, then "x%d" per multisample mode of two samples or more.
SQualityOptions MakeMultiSamplingOptions(const CVlmArray<SGfxMultisampleLevel>& levels);
// DISABLED, then "x%d" for every power of two from 2 up to the maximum.
SQualityOptions MakeAnisotropicFilteringOptions(uint32_t maxAnisotropy);
