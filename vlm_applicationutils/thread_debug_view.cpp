/*
 * Registers three data types and their functions during static initialisation, through the
 * constant at the bottom. The two handlers are shared by all the functions and read nothing from
 * the object: they only test its pointer, so a call without an object fails and a call with one
 * succeeds.
 */
#include "vlm_applicationutils/thread_debug_view.h"

#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"

namespace
{
// Every name is this one text, made before the entry function runs.
const CString g_emptyName;

bool DoNothing(void* object, void*, const SVlmDataCallArguments&)
{
    return object != nullptr;
}

bool EmptyName(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(g_emptyName);
    return true;
}

bool RegisterThreadDebugView()
{
    using View = CThreadAnalyzeDummy;
    bool ok = RegisterDataType<View>("ThreadDebugView");
    // Handlers that act go in the fifth argument and name getters in the second. The &= does not
    // short-circuit, so a failed registration does not stop the later ones.
    ok &= RegisterTypeDataFunction<View, void>("Close", nullptr, nullptr, nullptr, &DoNothing, 0);
    ok &= RegisterTypeDataFunction<View, void>("Refresh", nullptr, nullptr, nullptr, &DoNothing, 0);
    ok &= RegisterDataType<View::CThread>("ThreadDebugThread");
    ok &=
        RegisterTypeDataFunction<View::CThread, CString>("GetName", &EmptyName, nullptr, nullptr, nullptr, 0);
    ok &= RegisterDataType<View::CTask>("ThreadDebugTask");
    ok &= RegisterTypeDataFunction<View::CTask, CString>("GetName", &EmptyName, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<View::CTask, CString>("GetTooltip", &EmptyName, nullptr, nullptr, nullptr,
                                                         0);
    return ok;
}

[[maybe_unused]] const bool g_threadDebugViewRegistered = RegisterThreadDebugView();
} // namespace
