// The system services with the global clock that the main loop reads, and the program object that
// owns the input devices and records whether the program runs with video.
#pragma once

#include "vlm_core/vlm_clock.h"

#include <optional>

class CSystemSettings;
class CMouse;
class CKeyBoard;
class CTouchDevice;
class CVlmGameControllerGroup;

class CVlmSystem
{
public:
    virtual ~CVlmSystem();
    virtual CClock* CreateClock();
    virtual CKeyBoard* CreateKeyBoard();
    virtual CMouse* CreateMouse();
    virtual CTouchDevice* CreateTouchDevice();
};

// Makes the system services and starts the global clock; a second call does nothing. Neither is
// deleted: both live until the process ends.
void CreateSystemServices();
CVlmSystem* GetSystemServices();
// The clock of the main loop; null before CreateSystemServices.
CClock* GetGlobalClock();

// Starts with the null devices; InitInputDevices puts the SDL ones in their place.
class CVlmProgram
{
public:
    explicit CVlmProgram(CSystemSettings* settings);
    CVlmProgram(const CVlmProgram&) = delete;
    CVlmProgram& operator=(const CVlmProgram&) = delete;
    // Deletes the devices; the controllers are not the program's.
    virtual ~CVlmProgram();

    // Called once right after construction; without a value the program runs with video. Without
    // video the null mouse stays, so the mouse reports nothing.
    void InitInputDevices(std::optional<bool> video = std::nullopt);

    bool HasVideo() const { return m_video; }
    CSystemSettings* GetSystemSettings() const { return m_systemSettings; }
    CMouse* GetMouse() const { return m_mouse; }
    CKeyBoard* GetKeyBoard() const { return m_keyboard; }
    CTouchDevice* GetTouchDevice() const { return m_touch; }
    // Null: the event pump then skips all controller work.
    CVlmGameControllerGroup* GetGameControllers() const { return m_controllers; }

private:
    CMouse* m_mouse;
    CKeyBoard* m_keyboard;
    CTouchDevice* m_touch;
    CVlmGameControllerGroup* m_controllers = nullptr;
    CSystemSettings* m_systemSettings;
    bool m_video = false;
};

// The program object of the process; made once at start-up and kept until the process ends.
CVlmProgram* GetProgram();
void SetProgram(CVlmProgram* program);
