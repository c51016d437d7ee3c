// The graphics adapters of the machine as a back end lists them, and the hook through which the
// back end that can list them offers its enumeration.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>

struct SGfxDevice
{
    // At most kGfxDeviceNameLength characters.
    CString adapterName;
    // An EGfxVendor.
    uint32_t vendor = 0;
    uint64_t dedicatedVideoMemory = 0;
    // The PCI device id in the low 32 bits.
    uint64_t deviceId = 0;
};

constexpr int kGfxDeviceNameLength = 128;

using TGfxDeviceEnumerator = void (*)(CVlmArray<SGfxDevice>& out);

// Installed by the back end that lists adapters; null removes it.
void SetGfxDeviceEnumerator(TGfxDeviceEnumerator enumerator);
// Empties the list, then fills it in the back end's order; stays empty when no back end lists
// adapters.
void EnumerateGfxDevices(CVlmArray<SGfxDevice>& out);
