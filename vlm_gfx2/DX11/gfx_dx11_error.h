// ReportD3DError: the one error line of a failed Direct3D or DXGI call, written once per call site
// and run.
#pragma once

#include "platform/d3d11/dx_base.h"

#include <atomic>

// Writes "D3D error (<file>:<line>): <expression> returned: <system text>" unless this site has
// reported already. file is the site's path; only its bare name is written.
void ReportD3DError(HRESULT hr, std::atomic<bool>& reported, const char* file, int line,
                    const char* expression);

// Reports hr when it failed; every use is a call site of its own.
#define REPORT_D3D_ERROR(hr)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        static std::atomic<bool> s_d3dErrorReported{false};                                                  \
        if (FAILED(hr))                                                                                      \
            ReportD3DError((hr), s_d3dErrorReported, __FILE__, __LINE__, #hr);                               \
    } while (0)
