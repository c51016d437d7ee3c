/*
 * Defines the application's "System" settings as global objects and registers them during static
 * initialisation, in the order of one array. CSystemSettings gathers the machine's description
 * when constructed, logs it and owns the graphics settings, but has no statements of its own to
 * save. COOSCheckSettings does the opposite: it saves those diagnostic switches that differ from
 * their defaults and finds them again by key text. Writing and reading share the same key
 * constants, so the two sides stay in step.
 */
#include "karvanelib/systemsettings.h"

#include "karvanelib/editor_settings.h"
#include "karvanelib/vlm_language_setting.h"

#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_log.h"

#include <cstring>

namespace
{
// Shared by the scroll, camera rotation and zoom speeds through MakeSpeed, so a change here
// affects all three.
constexpr float kSpeedDefault = 50.0f;
constexpr float kSpeedStep = 1.0f;
constexpr float kSpeedMinimum = 1.0f;
constexpr float kSpeedMaximum = 200.0f;

const CVlmIntChoiceSetting::SOption kInputTypeOptions[] = {{"MOUSE_AND_KEYBOARD", 0, "MOUSE_AND_KEYBOARD"},
                                                           {"GAMEPAD", 1, "GAMEPAD"}};

// Returns a bare new object; the caller has to put it into a CVlmPtr, as the definitions below do.
CVlmFloatSetting* MakeSpeed(const char* name, const char* key)
{
    return new CVlmFloatSetting(name, key, kSpeedDefault, kSpeedStep, kSpeedMinimum, kSpeedMaximum, false);
}

// The keys of the diagnostic switches, in the order they are written.
constexpr const char* kHardCheckKey = "hard_check";
constexpr const char* kLocalCheckKey = "local_check";
constexpr const char* kRandomLogKey = "randomlog";
constexpr const char* kHotJoinLogKey = "hotjoinlog";
constexpr const char* kDeepSyncScanKey = "deep_sync_scan";
constexpr const char* kRandomLogStackKey = "randomlog_stack";
constexpr const char* kRandomLogFramesKey = "randomlog_frames";

// Writes the key and the equals sign. A key the token table knows is written as its token;
// TOKEN_NUMBER is taken to mean that it has none, and the key is then written as a quoted string.
void WriteKey(CWriter& writer, const char* key)
{
    writer.WriteIndent();
    const int id = LookupToken(key);
    if (id != TOKEN_NUMBER)
        writer.WriteToken(id);
    else
        writer.WriteQuotedString(key, true);
    writer.WriteToken(TOKEN_EQUALS);
}

// Leaving out false loses nothing when the statements are read into a fresh object, whose switches
// start as false.
void WriteBoolIfSet(CWriter& writer, const char* key, bool value)
{
    if (!value)
        return;
    WriteKey(writer, key);
    writer.WriteBool(value);
    writer.WriteToken(TOKEN_NEWLINE);
}

// Only zero, the default of the fields, is left out; a negative value is written.
void WriteIntIfSet(CWriter& writer, const char* key, int32_t value)
{
    if (value == 0)
        return;
    WriteKey(writer, key);
    writer.WriteInt(value);
    writer.WriteToken(TOKEN_NEWLINE);
}

} // namespace

// The value is set while the object is being built, so panning is already on when the setting is
// registered below.
const CVlmPtr<CVlmBoolSetting> g_mousePanningSetting = []
{
    CVlmBoolSetting* setting = new CVlmBoolSetting("mouse_panning", "SETTING_MOUSE_PANNING", false);
    setting->SetValue(true);
    return setting;
}();
const CVlmPtr<CVlmFloatSetting> g_scrollSpeedSetting = MakeSpeed("scroll_speed", "SETTING_SCROLL_SPEED");
const CVlmPtr<CVlmFloatSetting> g_cameraRotationSpeedSetting =
    MakeSpeed("camera_rotation_speed", "SETTING_CAMERA_ROTATION_SPEED");
const CVlmPtr<CVlmFloatSetting> g_zoomSpeedSetting = MakeSpeed("zoom_speed", "SETTING_ZOOM_SPEED");
// The 2 equals the number of entries in kInputTypeOptions and has to change along with them.
const CVlmPtr<CVlmIntChoiceSetting> g_inputTypeSetting =
    new CVlmIntChoiceSetting("input_type", "SETTING_INPUT_DEVICE", kInputTypeOptions, 2, false);
const CVlmPtr<CVlmStringSetting> g_editorSetting =
    new CVlmStringSetting("editor", "SETTING_EDITOR", "", false);
const CVlmPtr<CVlmStringSetting> g_editorPostfixSetting =
    new CVlmStringSetting("editor_postfix", "SETTING_EDITOR_POSTFIX", "", false);
const CVlmPtr<CVlmStringSetting> g_editorOpenFileFormatSetting =
    new CVlmStringSetting("editor_open_file_format", "SETTING_EDITOR_OPEN_FILE_FORMAT", "", false);
// Takes only a name: the list of languages starts with a single default and grows when another
// language is selected (vlm_language_setting.cpp).
const CVlmPtr<CVlmLanguageSetting> g_languageSetting = new CVlmLanguageSetting("language");

namespace
{
// The application's own "System" settings, registered in this one unit so that they keep their
// order; the libraries below register theirs with a rank that places them after these.
const bool g_systemSettingsRegistered = []
{
    // Globals of one unit are initialised from top to bottom, so this block has to stay below the
    // definitions it lists; placed higher, it would collect pointers that are not set yet. A new
    // setting is registered only if it is added to this array, and its place there decides its
    // order.
    CVlmSetting* const settings[] = {g_mousePanningSetting.Get(),
                                     g_scrollSpeedSetting.Get(),
                                     g_cameraRotationSpeedSetting.Get(),
                                     g_zoomSpeedSetting.Get(),
                                     g_inputTypeSetting.Get(),
                                     g_editorSetting.Get(),
                                     g_editorPostfixSetting.Get(),
                                     g_editorOpenFileFormatSetting.Get(),
                                     g_languageSetting.Get()};
    for (CVlmSetting* setting : settings)
        CVlmSettingRegistration("System", setting, 0, SYSTEM_SETTING_RANK_APPLICATION);
    return true;
}();

// Read by the texture file watcher of the tools; a tweakable of that name made elsewhere first is
// kept.
bool g_textureReload = false;
const bool g_textureReloadRegistered = []
{
    // A negative index means that no tweakable has this name. The registration takes the flag's
    // address, so the flag must be a variable that lives as long as the process.
    if (FindTweakableIndex(GetTweakables(), "Filewatcher.TextureReload") < 0)
        RegisterTweakableBool("Filewatcher.TextureReload", &g_textureReload);
    return true;
}();
} // namespace

// ---- CSystemSettings

CSystemSettings::CSystemSettings() : CSystemSettings(GetSystemInfoSource())
{
}

// Both ways of construction end up here, the default one with the system's own source. Gather has
// to run before LogHardware, which prints only what m_sysInfo holds.
CSystemSettings::CSystemSettings(const ISysInfoSource& source) : m_graphicsSettings(new CGraphicsSettings())
{
    m_sysInfo.Gather(source);
    LogHardware();
}

CSystemSettings::~CSystemSettings()
{
    // The object is the sole owner of this pointer. Copying is disabled in the class because two
    // copies would delete the same graphics settings.
    delete m_graphicsSettings;
}

void CSystemSettings::Write(CWriter&)
{
}

void CSystemSettings::ReadStatement(CReader& reader, int)
{
    reader.ReportUnexpectedToken();
}

void CSystemSettings::LogHardware() const
{
    VLM_LOG(LOG_CHANNEL_SYSTEM, "CPU Model: %s", m_sysInfo.cpuName.c_str());
    VLM_LOG(LOG_CHANNEL_SYSTEM, "CPU Speed: %uMHz", m_sysInfo.cpuSpeed);
    VLM_LOG(LOG_CHANNEL_SYSTEM, "CPU Physical Cores: %u", m_sysInfo.physicalCores);
    VLM_LOG(LOG_CHANNEL_SYSTEM, "CPU Logical Cores: %u", m_sysInfo.logicalCores);
    VLM_LOG(LOG_CHANNEL_SYSTEM, "System Memory: %u", m_sysInfo.physicalMemory);
    VLM_LOG(LOG_CHANNEL_SYSTEM, "OS: %s", m_sysInfo.osName.c_str());
    VLM_LOG(LOG_CHANNEL_SYSTEM, "OS Language: %s", m_sysInfo.osLanguage.c_str());
}

// ---- COOSCheckSettings

void COOSCheckSettings::Write(CWriter& writer)
{
    // The order of these calls is the order in the file. With hardCheck true, randomLogStack 3 and
    // the rest at their defaults, exactly two statements are written. A new switch also needs an
    // entry in the tables of ReadStatement, or its saved key would be reported as unexpected when
    // read.
    WriteBoolIfSet(writer, kHardCheckKey, hardCheck);
    WriteBoolIfSet(writer, kLocalCheckKey, localCheck);
    WriteBoolIfSet(writer, kRandomLogKey, randomLog);
    WriteBoolIfSet(writer, kHotJoinLogKey, hotJoinLog);
    WriteBoolIfSet(writer, kDeepSyncScanKey, deepSyncScan);
    WriteIntIfSet(writer, kRandomLogStackKey, randomLogStack);
    WriteIntIfSet(writer, kRandomLogFramesKey, randomLogFrames);
}

// Goes by the text of the key and ignores the token id, so it works both for keys with a token of
// their own and for those written as quoted strings.
void COOSCheckSettings::ReadStatement(CReader& reader, int)
{
    struct SBoolField
    {
        const char* key;
        bool* field;
    };
    struct SIntField
    {
        const char* key;
        int32_t* field;
    };
    // Pairs each key with the address of this object's field; the tables are built on each call
    // because the addresses differ between objects.
    const SBoolField bools[] = {{kHardCheckKey, &hardCheck},
                                {kLocalCheckKey, &localCheck},
                                {kRandomLogKey, &randomLog},
                                {kHotJoinLogKey, &hotJoinLog},
                                {kDeepSyncScanKey, &deepSyncScan}};
    const SIntField ints[] = {{kRandomLogStackKey, &randomLogStack}, {kRandomLogFramesKey, &randomLogFrames}};
    const char* key = reader.m_KeyToken.GetText();
    for (const SBoolField& entry : bools)
    {
        // An exact comparison that respects case. A key that occurs twice is read into the same
        // field again.
        if (std::strcmp(key, entry.key) == 0)
        {
            reader.ReadBool(*entry.field);
            return;
        }
    }
    for (const SIntField& entry : ints)
    {
        if (std::strcmp(key, entry.key) == 0)
        {
            reader.ReadInt(*entry.field);
            return;
        }
    }
    // Reached only when neither table holds the key; no field has been touched by then.
    reader.ReportUnexpectedToken();
}
