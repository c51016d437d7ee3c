/*
 * Holds the process-wide service object, clock and program behind raw pointers that start null,
 * and builds the platform's input devices. CreateSystemServices has to run before the main loop
 * reads the clock. A CVlmProgram begins with null devices and trades them for real ones in
 * InitInputDevices; SetProgram publishes it separately.
 */
#include "karvanelib/vlm_system.h"

#include "karvanelib/graphics/graphicssettings.h"
#include "platform/file_system.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_input/vlm_touch_device.h"
#include "vlm_input/vlminput.h"

namespace
{
CVlmSystem* g_systemServices = nullptr;
CClock* g_globalClock = nullptr;
CVlmProgram* g_program = nullptr;
} // namespace

CVlmSystem::~CVlmSystem()
{
    delete g_globalClock;
    // Cleared so that GetGlobalClock gives null rather than a deleted clock.
    g_globalClock = nullptr;
}

CClock* CVlmSystem::CreateClock()
{
    return new CHighPerformanceClock();
}

void CreateSystemServices()
{
    if (g_systemServices)
        return;
    g_systemServices = new CVlmSystem();
    g_globalClock = g_systemServices->CreateClock();
    g_globalClock->Start();
}

CSystem* GetSystemServices()
{
    return g_systemServices;
}

CClock* GetGlobalClock()
{
    return g_globalClock;
}

CKeyBoard* CVlmSystem::CreateKeyBoard()
{
    return new CVlmKeyBoard();
}

CMouse* CVlmSystem::CreateMouse()
{
    return new CVlmMouse();
}

CTouchDevice* CVlmSystem::CreateTouchDevice()
{
    return new CVlmTouchDevice();
}

bool CVlmSystem::FileExists(const CString& path)
{
    return !path.empty() && VfsFileExists(path);
}

bool CVlmSystem::MakeWritable(const CString& path)
{
    return SetFileAttributesNormal(path.c_str());
}

bool CVlmSystem::CreateDirectory(const char* path)
{
    // A null path gives false without a system call, and so does every result other than
    // DIRECTORY_CREATED.
    return path && CreateSingleDirectory(path) == DIRECTORY_CREATED;
}

CVlmProgram::CVlmProgram(CSystemSettings* settings)
    : m_mouse(new CNullMouse()), m_keyboard(new CNullKeyBoard()), m_touch(new CNullTouchDevice()),
      m_systemSettings(settings)
{
}

CVlmProgram::~CVlmProgram()
{
    delete m_mouse;
    delete m_keyboard;
    delete m_touch;
}

void CVlmProgram::InitInputDevices(std::optional<bool> video)
{
    m_video = video.value_or(true);
    // Each old device is deleted here, so a pointer taken from a getter before this call dangles
    // afterwards.
    delete m_keyboard;
    m_keyboard = new CVlmKeyBoard();
    delete m_touch;
    m_touch = new CVlmTouchDevice();
    // Leaves before the window size is needed, as only the mouse depends on it.
    if (!m_video)
        return;
    delete m_mouse;
    m_mouse = new CVlmMouse();
    m_mouse->SetPosition({0, 0});
    const SWindowSize size = GetCurrentResolution();
    m_mouse->SetLimits({size.width, size.height});
}

CVlmProgram* GetProgram()
{
    return g_program;
}

void SetProgram(CVlmProgram* program)
{
    g_program = program;
}
