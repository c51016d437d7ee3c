// The system services with the global clock that the main loop reads, and the program object that
// owns the input devices and records whether the program runs with video.
#pragma once

#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_string.h"

#include <optional>

class CSystemSettings;
class CMouse;
class CKeyBoard;
class CTouchDevice;
class CVlmGameControllerGroup;

// The platform services: the clock and input devices of this platform, and three file helpers.
class CSystem
{
public:
    virtual ~CSystem() = default;
    virtual CClock* CreateClock() = 0;
    virtual CKeyBoard* CreateKeyBoard() = 0;
    virtual CMouse* CreateMouse() = 0;
    virtual CTouchDevice* CreateTouchDevice() = 0;
    // False for an empty path, else whether the virtual file system has it.
    virtual bool FileExists(const CString& path) = 0;
    // Clears a native file's read-only state; the system's result, unchanged.
    virtual bool MakeWritable(const CString& path) = 0;
    // One native folder, whose parent must exist; the system's result, unchanged.
    virtual bool CreateDirectory(const char* path) = 0;
};

class CVlmSystem : public CSystem
{
public:
    // Deletes the global clock.
    ~CVlmSystem() override;
    CClock* CreateClock() override;
    CKeyBoard* CreateKeyBoard() override;
    CMouse* CreateMouse() override;
    CTouchDevice* CreateTouchDevice() override;
    bool FileExists(const CString& path) override;
    bool MakeWritable(const CString& path) override;
    bool CreateDirectory(const char* path) override;
};

// Makes the system services and starts the global clock; a second call does nothing. Neither is
// deleted: both live until the process ends.
void CreateSystemServices();
CSystem* GetSystemServices();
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
