/*
 * Holds the single audio context in an atomic slot and puts console commands and a fire-and-forget
 * play call on top of it. Creation, lookup and destruction work on the slot alone, and the other
 * functions fetch the context through GetAudioContext on each call. The list, play and set
 * commands succeed without a context and then do nothing.
 */
#include "vlm_audio2/common/vlm_audio2.h"

#include <atomic>
#include <cstdlib>

#include "vlm_audio2/vlm_audio2_null.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_log.h"

namespace
{

std::atomic<CVlmAudio2*> s_AudioContext{nullptr};

// Room for the paths of one listing; far beyond what a game's banks hold.
constexpr int kMaxListedEvents = 65536;

SConsoleCommandResult ListEventsCommand(const ConsoleArguments&)
{
    SConsoleCommandResult result;
    result.success = true;
    for (const CString& path : GetAudioEventPaths())
    {
        result.output += path;
        result.output += "\n";
    }
    return result;
}

SConsoleCommandResult PlayEventCommand(const ConsoleArguments& arguments)
{
    if (arguments.size() != 1)
        return {false, "Event argument is required."};
    // An unknown path gives a null event info, which PlayAudioEvent ignores, so the command still
    // answers success.
    if (CVlmAudio2* context = GetAudioContext())
        PlayAudioEvent(context->GetEventInfo(arguments[0].c_str(), false));
    return {true, CString()};
}

SConsoleCommandResult SetParameterCommand(const ConsoleArguments& arguments)
{
    if (arguments.size() != 2)
        return {false, "Parameter name and value is required."};
    // Text that does not begin with a number reads as 0, and trailing text is ignored: "0.5x"
    // gives 0.5.
    const float value = std::strtof(arguments[1].c_str(), nullptr);
    if (CVlmAudio2* context = GetAudioContext())
        context->SetGlobalParameter(arguments[0].c_str(), value);
    return {true, CString()};
}

SConsoleCommandResult CpuInfoCommand(const ConsoleArguments&)
{
    return {false, "Unsupported"};
}

const bool s_AudioCommandsRegistered = []
{
    RegisterAudioConsoleCommands();
    return true;
}();

} // namespace

void CreateAudioContext(const SVlmAudio2Config& config)
{
    if (s_AudioContext.load() != nullptr)
        return;
    // Another driver is only logged; the null context is made in either case.
    if (config.driver != VLM_AUDIO2_DRIVER_NULL)
        VLM_LOG_ERROR("VlmAudio2: Failed to create instance, falling back on null driver.");
    CVlmAudio2* context = new NAudio2Null::CNullContext;
    CVlmAudio2* expected = nullptr;
    // Two threads may both pass the first check. The exchange lets one store its context, and the
    // loser deletes its own.
    if (!s_AudioContext.compare_exchange_strong(expected, context))
        delete context; // another thread made it first
}

CVlmAudio2* GetAudioContext()
{
    return s_AudioContext.load();
}

void DestroyAudioContext()
{
    // The slot is emptied before the delete starts, so new lookups get null, and of two concurrent
    // calls only one receives the pointer to delete.
    delete s_AudioContext.exchange(nullptr);
}

void PlayAudioEvent(CVlmAudio2EventInfo* eventInfo)
{
    if (eventInfo == nullptr)
        return;
    NAudio2Null::CNullEvent& nullEvent = NAudio2Null::GetNullEvent();
    // The shared null event info maps straight to the shared null event, without making an
    // instance.
    CVlmAudio2Event* instance =
        eventInfo == &NAudio2Null::GetNullEventInfo() ? &nullEvent : eventInfo->CreateInstance();
    // The null event is shared and not owned by this call, so it is neither started nor released.
    if (instance == nullptr || instance == &nullEvent)
        return;
    instance->Start();
    // Released right after the start: the instance plays on to its end and is then freed, so no
    // pointer to it is kept.
    instance->Release();
}

CVlmArray<CString> GetAudioEventPaths()
{
    CVlmArray<CString> paths;
    if (CVlmAudio2* context = GetAudioContext())
        context->GetEventPaths(paths, kMaxListedEvents);
    return paths;
}

void RegisterAudioConsoleCommands()
{
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("audio.list_events", "List audio event", &ListEventsCommand, {}));
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("audio.play_event", "Play audio event", &PlayEventCommand, {"Audio event"}));
    RegisterConsoleCommand(MakeConsoleCommandDesc("audio.set_parameter", "Set global audio parameter",
                                                  &SetParameterCommand, {"Name", "Value"}));
    RegisterConsoleCommand(
        MakeConsoleCommandDesc("audio.cpu_info", "Shows current cpu usage", &CpuInfoCommand, {}));
}
