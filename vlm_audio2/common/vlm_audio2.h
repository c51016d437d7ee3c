// The engine's audio interfaces: the process-wide audio context and the banks, buses, VCAs, event
// descriptions and event instances it hands out, with the calls that make, use and free the context.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class CVlmAudio2Bank;
class CVlmAudio2Bus;
class CVlmAudio2Vca;
class CVlmAudio2EventInfo;
class CVlmAudio2Event;

// Driver ids of the configuration's first word. Only the null back end exists on this platform.
enum EVlmAudio2Driver : int32_t
{
    VLM_AUDIO2_DRIVER_NULL = 0,
};

struct SVlmAudio2Config
{
    int32_t driver = VLM_AUDIO2_DRIVER_NULL;
    // Option bits of the context's maker; the engine passes its video flag here.
    uint32_t options = 0;
};

// A position in the sound world.
struct SVlmAudio2Position
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The declaration order of every interface below is its virtual-table order, destructor last.

class CVlmAudio2
{
public:
    virtual bool Initialize(const SVlmAudio2Config& config) = 0;
    virtual void Shutdown() = 0;
    virtual void Update(float deltaSeconds) = 0;
    virtual bool LoadBank(const char* path) = 0;
    virtual CVlmAudio2Bank* GetBank(const char* path) = 0;
    virtual CVlmAudio2Bus* GetBus(const char* path) = 0;
    virtual CVlmAudio2Vca* GetVca(const char* path) = 0;
    virtual void UnloadBank(const char* path) = 0;
    virtual void SetListenerPosition(const SVlmAudio2Position& position) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int GetEventCount() = 0;
    virtual void SetGlobalParameter(const char* name, float value) = 0;
    // False when there is no such parameter; value is left alone then.
    virtual bool GetGlobalParameter(const char* name, float* value) = 0;
    virtual void StopAllEvents(bool immediately) = 0;
    // Null when there is no event of that path.
    virtual CVlmAudio2EventInfo* GetEventInfo(const char* path, bool loadSampleData) = 0;
    // Appends at most maxCount event paths; returns how many were appended.
    virtual int GetEventPaths(CVlmArray<CString>& paths, int maxCount) = 0;
    // Appends the loaded banks; returns how many were appended.
    virtual int GetLoadedBanks(CVlmArray<CVlmAudio2Bank*>& banks) = 0;
    // Share of one processor the mixer's component uses, 0 to 100.
    virtual float GetCpuUsage(int component) = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual void FlushCommands() = 0;
    virtual ~CVlmAudio2() = default;
};

class CVlmAudio2Event
{
public:
    virtual void Start() = 0;
    virtual void Stop(bool immediately) = 0;
    // Frees the instance once it has stopped; a started instance plays on until its end.
    virtual void Release() = 0;
    virtual bool IsPlaying() = 0;
    virtual float GetParameter(const char* name) = 0;
    virtual float GetParameterByIndex(int index) = 0;
    virtual void SetParameter(const char* name, float value) = 0;
    virtual void SetParameterByIndex(int index, float value) = 0;
    virtual bool IsPaused() = 0;
    virtual void GetPosition(SVlmAudio2Position& position) = 0;
    virtual void SetPaused(bool paused) = 0;
    // Milliseconds from the event's start.
    virtual int GetTimelinePosition() = 0;
    virtual void SetTimelinePosition(int milliseconds) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    // Bit per listener that hears the event.
    virtual uint32_t GetListenerMask() = 0;
    virtual void SetPosition(const SVlmAudio2Position& position) = 0;
    virtual bool IsVirtual() = 0;
    virtual bool IsStopping() = 0;
    virtual int GetPlaybackState() = 0;
    virtual CVlmAudio2EventInfo* GetEventInfo() = 0;
    virtual ~CVlmAudio2Event() = default;
};

class CVlmAudio2EventInfo
{
public:
    // A new instance of the event, owned by the caller until its Release; null when none can be made.
    virtual CVlmAudio2Event* CreateInstance() = 0;
    virtual void LoadSampleData() = 0;
    virtual bool IsSampleDataLoaded() = 0;
    virtual float GetMinimumDistance() = 0;
    virtual float GetMaximumDistance() = 0;
    virtual void UnloadSampleData() = 0;
    // False when the event has no such parameter.
    virtual bool GetParameterMinimum(const char* name, float* value) = 0;
    virtual bool GetParameterMaximum(const char* name, float* value) = 0;
    virtual int GetInstanceCount() = 0;
    virtual void ReleaseAllInstances() = 0;
    virtual void GetPath(CString& path) = 0;
    virtual ~CVlmAudio2EventInfo() = default;
};

class CVlmAudio2Bus
{
public:
    virtual bool IsPaused() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsMuted() = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void StopAllEvents(bool immediately) = 0;
    virtual void GetPath(CString& path) = 0;
    virtual ~CVlmAudio2Bus() = default;
};

class CVlmAudio2Bank
{
public:
    virtual int GetLoadingState() = 0;
    virtual void LoadSampleData() = 0;
    virtual void UnloadSampleData() = 0;
    virtual void Unload() = 0;
    virtual void GetEventPaths(CVlmArray<CString>& paths) = 0;
    virtual void GetBusPaths(CVlmArray<CString>& paths) = 0;
    virtual ~CVlmAudio2Bank() = default;
};

class CVlmAudio2Vca
{
public:
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void GetPath(CString& path) = 0;
    virtual ~CVlmAudio2Vca() = default;
};

// Makes the process-wide context for the configuration's driver, once: while a context exists the
// call does nothing. A driver that this platform cannot give falls back on the null back end.
void CreateAudioContext(const SVlmAudio2Config& config);
// The process-wide context; null when none was made or after it was destroyed.
CVlmAudio2* GetAudioContext();
// Clears the process-wide slot, then deletes the context; nothing to do when there is none.
void DestroyAudioContext();

// Starts one instance of the described event and lets it free itself when it ends.
void PlayAudioEvent(CVlmAudio2EventInfo* eventInfo);

// Every event path the process-wide context knows, for listings and argument completion.
CVlmArray<CString> GetAudioEventPaths();

// "audio.list_events", "audio.play_event", "audio.set_parameter" and "audio.cpu_info".
void RegisterAudioConsoleCommands();
