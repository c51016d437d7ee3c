/*
 * Keeps one process-wide enumerator hook and fills a cleared list through it when one is
 * installed.
 */
#include "vlm_gfx2/gfx_devices.h"

namespace
{
TGfxDeviceEnumerator g_deviceEnumerator = nullptr;
}

void SetGfxDeviceEnumerator(TGfxDeviceEnumerator enumerator)
{
    g_deviceEnumerator = enumerator;
}

void EnumerateGfxDevices(CVlmArray<SGfxDevice>& out)
{
    out.Clear();
    if (g_deviceEnumerator)
        g_deviceEnumerator(out);
}
