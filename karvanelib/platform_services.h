// The application's side of the platform services: starting the library through the wrapper with
// the parameter block, the sandbox choice, and the telemetry batch sent at the end of start-up.
#pragma once

#include "platform/vorn_api/vorn_api.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <vector>

struct ContextOwner;

// True with the option vorn_sandbox_enabled; else true unless vorn_sandbox_disabled is given.
bool IsVornSandboxEnabled();

// The parameter block of VORN_Initialize; false (logged) when a text had to be cut to fit its field.
bool FillVornParameterBlock(std::uint8_t (&block)[kVornParameterBlockSize], const char* application,
                            const char* version, const char* universe, bool sandbox);

// Starts the library through the wrapper and keeps its handle in the context owner.
void InitPlatformServices(ContextOwner& owner, const char* application, const char* version);

// The handle as the context owner keeps it.
void* PlatformServicesFromHandle(VORN_Handle handle);
VORN_Handle HandleFromPlatformServices(void* platformServices);

class TelemetryBatch
{
public:
    void AddEvent(const char* name);
    // Adds to the last event while it has room; texts are cut to their field.
    void AddPair(const char* key, const char* value);
    // Sends every event in one call and empties the batch; the library's answer is not read.
    void SendAll(VORN_Handle handle);

    int GetEventCount() const { return static_cast<int>(m_events.size()); }

private:
    struct SEvent
    {
        CString name;
        VORN_TelemetryPair pairs[kVornTelemetryMaxPairs];
        int pairCount = 0;
    };
    std::vector<SEvent> m_events;
};
