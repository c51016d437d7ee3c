#include "karvanelib/vlm_system.h"

namespace
{
CVlmSystem* g_systemServices = nullptr;
CClock* g_globalClock = nullptr;
CVlmProgram* g_program = nullptr;
} // namespace

CVlmSystem::~CVlmSystem()
{
    delete g_globalClock;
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

CVlmSystem* GetSystemServices()
{
    return g_systemServices;
}

CClock* GetGlobalClock()
{
    return g_globalClock;
}

void CVlmProgram::InitInputDevices(std::optional<bool> video)
{
    m_video = video.value_or(true);
}

CVlmProgram* GetProgram()
{
    return g_program;
}

void SetProgram(CVlmProgram* program)
{
    g_program = program;
}
