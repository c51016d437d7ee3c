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

// The handle as the context owner keeps it.
void* PlatformServicesFromHandle(VORN_Handle handle);
VORN_Handle HandleFromPlatformServices(void* platformServices);

// Named events of up to twelve text pairs each, handed to the platform library in one call.
class TelemetryBatch
{
public:
    // 0 when the platform library was not started; a send is made all the same.
    explicit TelemetryBatch(VORN_Handle handle) : m_handle(handle) {}

    void AddEvent(const CString& name);
    // Adds to the last event while it has fewer than twelve pairs, else drops the pair silently;
    // nothing without an event. Texts are cut to 127 bytes, so that their zero stays in the field.
    void AddPair(const CString& key, const CString& value);
    // Sends every event in one call and empties the batch, keeping its storage; nothing is sent
    // for an empty batch. The library's answer is not read.
    void SendAll();
    // Empties the batch and frees its storage.
    void Clear();

    int GetEventCount() const { return static_cast<int>(m_events.size()); }

private:
    struct SEvent
    {
        CString name;
        VORN_TelemetryPair pairs[kVornTelemetryMaxPairs] = {};
        int pairCount = 0;
    };
    std::vector<SEvent> m_events;
    VORN_Handle m_handle;
};
