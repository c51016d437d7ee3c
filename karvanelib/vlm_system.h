// The system services with the global clock that the main loop reads, and the program object that
// records whether the program runs with video.
#pragma once

#include "vlm_core/vlm_clock.h"

#include <optional>

class CSystemSettings;

class CVlmSystem
{
public:
    virtual ~CVlmSystem();
    virtual CClock* CreateClock();
};

// Makes the system services and starts the global clock; a second call does nothing. Neither is
// deleted: both live until the process ends.
void CreateSystemServices();
CVlmSystem* GetSystemServices();
// The clock of the main loop; null before CreateSystemServices.
CClock* GetGlobalClock();

// The input devices join this object when the input layer lands; for now it carries the video flag.
class CVlmProgram
{
public:
    explicit CVlmProgram(CSystemSettings* settings) : m_systemSettings(settings) {}
    virtual ~CVlmProgram() = default;

    // Called once right after construction; without a value the program runs with video.
    void InitInputDevices(std::optional<bool> video = std::nullopt);

    bool HasVideo() const { return m_video; }
    CSystemSettings* GetSystemSettings() const { return m_systemSettings; }

private:
    CSystemSettings* m_systemSettings;
    bool m_video = false;
};

// The program object of the process; made once at start-up and kept until the process ends.
CVlmProgram* GetProgram();
void SetProgram(CVlmProgram* program);
