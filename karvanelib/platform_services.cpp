/*
 * Starts the platform library and sends it telemetry. InitPlatformServices fills a fixed-layout
 * parameter block, passes it to the wrapper and keeps the returned handle in the context owner as
 * a pointer-sized value. Later calls turn that value back into a handle to shut the library down
 * or to send a TelemetryBatch. A batch gathers events with their text pairs in its own storage and
 * hands over pointers to them in one call.
 */
#include "karvanelib/platform_services.h"

#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_vorn_wrapper/vorn_wrapper.h"

#include <cstdio>
#include <cstring>

namespace
{
// The types matter as much as the values: the two wider constants are copied into the block with
// their sizeof, so changing a type changes how many bytes are written.
constexpr std::uint32_t kParameterReservedValue = 0;
constexpr std::uint8_t kParameterEnabledValue = 1;
constexpr std::uint32_t kParameterTimeoutValue = 10;

// Also false while there is no command line object, so callers then get their defaults.
bool HasOption(const char* name)
{
    return g_commandLine && g_commandLine->HasCommandLineOption(name);
}

// Copied without its terminator into the zeroed block. A text too long for its field is cut so
// that a zero still ends it before the next field.
bool CopyText(std::uint8_t* block, std::size_t offset, std::size_t room, const char* text, const char* what)
{
    std::size_t length = text ? std::strlen(text) : 0;
    // Strictly less, to leave a byte for the zero: in a field of 32 bytes a text of 31 fits, while
    // one of 32 is cut to 31 and reported.
    const bool fits = length < room;
    if (!fits)
    {
        VLM_LOG_ERROR("The platform services' %s is %zu bytes, more than its field holds; it is cut", what,
                      length);
        length = room - 1;
    }
    // A null text has length 0 and must not reach memcpy, which needs a valid pointer even for
    // zero bytes.
    if (length)
        std::memcpy(block + offset, text, length);
    return fits;
}

// Taking the array by reference keeps sizeof at the full field size; a plain pointer parameter
// would yield the size of a pointer. snprintf ends the text with a zero even when it cuts, and the
// "%s" keeps percent signs in the text from being read as a format.
void CopyCut(char (&field)[kVornTelemetryTextSize], const char* text)
{
    std::snprintf(field, sizeof(field), "%s", text ? text : "");
}
} // namespace

bool IsVornSandboxEnabled()
{
    if (HasOption("vorn_sandbox_enabled"))
        return true;
    return !HasOption("vorn_sandbox_disabled");
}

bool FillVornParameterBlock(std::uint8_t (&block)[kVornParameterBlockSize], const char* application,
                            const char* version, const char* universe, bool sandbox)
{
    // Has to come first: it supplies the zeros that end the texts, which CopyText does not write,
    // and clears all bytes no field covers.
    std::memset(block, 0, sizeof(block));
    // The room of each text is the distance to the offset of the next field, so the offsets must
    // stay in ascending order.
    bool fits =
        CopyText(block, kVornParameterApplicationName, kVornParameterVersion - kVornParameterApplicationName,
                 application, "application name");
    // Joined with &= and not &&, so that the remaining texts are still copied after one was cut.
    fits &= CopyText(block, kVornParameterVersion, kVornParameterUniverse - kVornParameterVersion, version,
                     "version");
    fits &= CopyText(block, kVornParameterUniverse, kVornParameterReserved - kVornParameterUniverse, universe,
                     "universe name");
    // Copied bytewise because the block is a plain byte array, which promises no alignment for a
    // 32-bit write.
    std::memcpy(block + kVornParameterReserved, &kParameterReservedValue, sizeof(kParameterReservedValue));
    block[kVornParameterSandbox] = sandbox ? 1 : 0;
    block[kVornParameterEnabled] = kParameterEnabledValue;
    std::memcpy(block + kVornParameterTimeout, &kParameterTimeoutValue, sizeof(kParameterTimeoutValue));
    return fits;
}

// The pointer is only a carrier for the number and must not be dereferenced;
// HandleFromPlatformServices turns it back.
void* PlatformServicesFromHandle(VORN_Handle handle)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

VORN_Handle HandleFromPlatformServices(void* platformServices)
{
    return static_cast<VORN_Handle>(reinterpret_cast<std::uintptr_t>(platformServices));
}

void ContextOwner::InitPlatformServices(const char* name, const char* version)
{
    const char* universe = "";
    VLM_LOG_DEBUG("Universe: %s", universe);
    std::uint8_t block[kVornParameterBlockSize];
    // A text that had to be cut does not stop the start; the library gets the shortened one.
    FillVornParameterBlock(block, name, version, universe, IsVornSandboxEnabled());
    platformServices = PlatformServicesFromHandle(VornWrapper::GetInstance().Initialise(block));
}

void TelemetryBatch::AddEvent(const CString& name)
{
    // The reference holds only until the next event is added, because the vector may then move its
    // elements.
    SEvent& event = m_events.emplace_back();
    event.name = name;
}

void TelemetryBatch::AddPair(const CString& key, const CString& value)
{
    // Checked before the slot is taken: with 11 pairs the new one goes into slot 11 and the count
    // becomes 12, and the next pair is dropped.
    if (m_events.empty() || m_events.back().pairCount >= kVornTelemetryMaxPairs)
        return;
    SEvent& event = m_events.back();
    VORN_TelemetryPair& pair = event.pairs[event.pairCount++];
    CopyCut(pair.key, key.c_str());
    CopyCut(pair.value, value.c_str());
}

void TelemetryBatch::SendAll()
{
    if (m_events.empty())
        return;
    std::vector<const char*> names;
    std::vector<const VORN_TelemetryPair*> pairs;
    std::vector<int> counts;
    // Builds three parallel arrays in which the same index describes the same event. They borrow
    // pointers into m_events, so the batch must not change before the send has returned.
    for (const SEvent& event : m_events)
    {
        names.push_back(event.name.c_str());
        pairs.push_back(event.pairs);
        counts.push_back(event.pairCount);
    }
    VORN_TelemetrySendMulti(m_handle, names.data(), static_cast<int>(names.size()), pairs.data(),
                            counts.data());
    // Only now may the events go, since the names and pairs passed above point into them.
    m_events.clear();
}

void TelemetryBatch::Clear()
{
    m_events.clear();
    m_events.shrink_to_fit();
}

void StartPlatformServices(ContextOwner& owner, const char* application, const char* version)
{
    owner.InitPlatformServices(application, version);
}

void ShutdownPlatformServices(void* handle)
{
    VORN_Shutdown(HandleFromPlatformServices(handle));
}

void SendStartupTelemetry(void* platformServices, double seconds)
{
    TelemetryBatch batch(HandleFromPlatformServices(platformServices));
    // The event has to be added before its pairs, which attach to the last event.
    batch.AddEvent("startup_timer");
    batch.AddPair("variant", "");
    batch.AddPair("build_type", "release");
    batch.AddPair("total_duration", DoubleToString(seconds));
    batch.SendAll();
    batch.Clear();
}
