// The null audio back end: a context and objects that accept every call and play nothing.
#pragma once

#include "vlm_audio2/common/vlm_audio2.h"

namespace NAudio2Null
{

class CNullBank : public CVlmAudio2Bank
{
public:
    // The state is the same before and after loading, since no bank keeps any record of the calls
    // made on it.
    int GetLoadingState() override { return 0; }
    void LoadSampleData() override {}
    void UnloadSampleData() override {}
    void Unload() override {}
    // The array is left as it came, not cleared, so entries from an earlier call stay in it.
    void GetEventPaths(CVlmArray<CString>&) override {}
    void GetBusPaths(CVlmArray<CString>&) override {}
};

// The setters keep nothing, so the getters give fixed answers: after SetPaused(true), IsPaused
// still returns false, and after SetVolume(0.5f), GetVolume still returns 1.0f. This also lets all
// callers share one object without affecting each other.
class CNullBus : public CVlmAudio2Bus
{
public:
    bool IsPaused() override { return false; }
    void SetPaused(bool) override {}
    bool IsMuted() override { return false; }
    void SetMuted(bool) override {}
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    void StopAllEvents(bool) override {}
    void GetPath(CString& path) override;
};

class CNullVca : public CVlmAudio2Vca
{
public:
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    void GetPath(CString& path) override;
};

// Describes an event that has no parameters, no instances and no sample data, whichever event was
// asked for.
class CNullEventInfo : public CVlmAudio2EventInfo
{
public:
    // The shared null event: its Release frees nothing.
    CVlmAudio2Event* CreateInstance() override;
    void LoadSampleData() override {}
    // Stays false even after LoadSampleData, so a caller must not block until it turns true.
    bool IsSampleDataLoaded() override { return false; }
    // The minimum stays above zero and below the maximum of 1.0f, so a falloff computed over the
    // range divides by 0.9 and not by zero.
    float GetMinimumDistance() override { return 0.1f; }
    float GetMaximumDistance() override { return 1.0f; }
    void UnloadSampleData() override {}
    // The false result means the float was not written; a caller has to test the result before it
    // reads its variable.
    bool GetParameterMinimum(const char*, float*) override { return false; }
    bool GetParameterMaximum(const char*, float*) override { return false; }
    int GetInstanceCount() override { return 0; }
    void ReleaseAllInstances() override {}
    void GetPath(CString& path) override;
};

class CNullEvent : public CVlmAudio2Event
{
public:
    void Start() override {}
    void Stop(bool) override {}
    // Every CreateInstance caller shares this static object, so it must not delete itself here;
    // pointers held elsewhere stay valid after a release.
    void Release() override {}
    bool IsPlaying() override { return false; }
    float GetParameter(const char*) override { return 0.0f; }
    float GetParameterByIndex(int) override { return 0.0f; }
    void SetParameter(const char*, float) override {}
    void SetParameterByIndex(int, float) override {}
    bool IsPaused() override { return false; }
    // The output is overwritten with a default position, so the caller never reads an unset one. A
    // position given to SetPosition does not come back.
    void GetPosition(SVlmAudio2Position& position) override { position = SVlmAudio2Position(); }
    void SetPaused(bool) override {}
    int GetTimelinePosition() override { return 0; }
    void SetTimelinePosition(int) override {}
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    // Only bit 0 is set.
    uint32_t GetListenerMask() override { return 1; }
    void SetPosition(const SVlmAudio2Position&) override {}
    bool IsVirtual() override { return false; }
    bool IsStopping() override { return false; }
    int GetPlaybackState() override { return 0; }
    CVlmAudio2EventInfo* GetEventInfo() override;
};

class CNullContext : public CVlmAudio2
{
public:
    // Reports success so that start-up code carries on as it would with a working back end.
    bool Initialize(const SVlmAudio2Config&) override { return true; }
    void Shutdown() override {}
    void Update(float) override {}
    // Success is reported but nothing is recorded: GetLoadedBanks still returns 0, while GetBank
    // gives the shared bank for any path, loaded or not.
    bool LoadBank(const char*) override { return true; }
    CVlmAudio2Bank* GetBank(const char* path) override;
    CVlmAudio2Bus* GetBus(const char* path) override;
    CVlmAudio2Vca* GetVca(const char* path) override;
    void UnloadBank(const char*) override {}
    void SetListenerPosition(const SVlmAudio2Position&) override {}
    void SetPaused(bool) override {}
    int GetEventCount() override { return 0; }
    void SetGlobalParameter(const char*, float) override {}
    bool GetGlobalParameter(const char*, float*) override { return false; }
    void StopAllEvents(bool) override {}
    CVlmAudio2EventInfo* GetEventInfo(const char* path, bool loadSampleData) override;
    // Returns 0 and leaves the array untouched, so callers should go by the returned count and not
    // by the array's size.
    int GetEventPaths(CVlmArray<CString>&, int) override { return 0; }
    int GetLoadedBanks(CVlmArray<CVlmAudio2Bank*>&) override { return 0; }
    float GetCpuUsage(int) override { return 0.0f; }
    void SetMuted(bool) override {}
    void FlushCommands() override {}
};

// The one instance of each null object, alive from static initialisation to the process's end.
CNullBank& GetNullBank();
CNullBus& GetNullBus();
CNullVca& GetNullVca();
CNullEventInfo& GetNullEventInfo();
CNullEvent& GetNullEvent();

} // namespace NAudio2Null
