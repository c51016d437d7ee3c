// CSystemSettings: made by the set-up right after SDL started; owns the graphics settings and logs
// the machine's description. Also the "System" settings of the application layer and the
// diagnostic switches record COOSCheckSettings.
#pragma once

#include "karvanelib/graphics/graphicssettings.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlmsysinfo.h"

#include <cstdint>

extern const CVlmPtr<CVlmBoolSetting> g_mousePanningSetting;
extern const CVlmPtr<CVlmFloatSetting> g_scrollSpeedSetting;
extern const CVlmPtr<CVlmFloatSetting> g_cameraRotationSpeedSetting;
extern const CVlmPtr<CVlmFloatSetting> g_zoomSpeedSetting;
extern const CVlmPtr<CVlmIntChoiceSetting> g_inputTypeSetting;

class CSystemSettings : public CPersistent
{
public:
    CSystemSettings();
    // The machine's description from the given source, for tests.
    explicit CSystemSettings(const ISysInfoSource& source);
    ~CSystemSettings() override;
    CSystemSettings(const CSystemSettings&) = delete;
    CSystemSettings& operator=(const CSystemSettings&) = delete;

    // Writes nothing; every statement read is an unexpected token.
    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;

    CGraphicsSettings& GetGraphicsSettings() { return *m_graphicsSettings; }
    const SSysInfo& GetSysInfo() const { return m_sysInfo; }
    void SetStarted(bool started) { m_started = started; }

private:
    void LogHardware() const;

    CGraphicsSettings* m_graphicsSettings;
    SSysInfo m_sysInfo;
    bool m_started = false;
    CString m_text;
    bool m_enabled = true;
};

// Diagnostic switches of the engine; a field is written only when set.
class COOSCheckSettings : public CPersistent
{
public:
    void Write(CWriter& writer) override;
    void ReadStatement(CReader& reader, int keyId) override;

    bool hardCheck = false;
    bool localCheck = false;
    bool randomLog = false;
    bool hotJoinLog = false;
    bool deepSyncScan = false;
    int32_t randomLogStack = 0;
    int32_t randomLogFrames = 0;
};
