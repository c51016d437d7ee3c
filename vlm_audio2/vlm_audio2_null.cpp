/*
 * Holds the one static object of each null class and hands out its address, both through the
 * accessor functions and through the context's lookups. A lookup ignores the path it is given, so
 * it returns a usable pointer and never null. The event info and the event lead to each other, so
 * a caller can go from either to the other without a null test.
 */
#include "vlm_audio2/vlm_audio2_null.h"

namespace NAudio2Null
{

namespace
{
// Plain objects without fields or destructor work: any code may still reach them at exit.
CNullBank s_NullBank;
CNullBus s_NullBus;
CNullVca s_NullVca;
CNullEventInfo s_NullEventInfo;
CNullEvent s_NullEvent;
} // namespace

CNullBank& GetNullBank()
{
    return s_NullBank;
}
CNullBus& GetNullBus()
{
    return s_NullBus;
}
CNullVca& GetNullVca()
{
    return s_NullVca;
}
CNullEventInfo& GetNullEventInfo()
{
    return s_NullEventInfo;
}
CNullEvent& GetNullEvent()
{
    return s_NullEvent;
}

void CNullBus::GetPath(CString& path)
{
    path = "bus:/Null";
}

void CNullVca::GetPath(CString& path)
{
    path = "vca:/Null";
}

CVlmAudio2Event* CNullEventInfo::CreateInstance()
{
    // No new object is made: two calls give the same pointer, so callers cannot tell their
    // instances apart by address.
    return &s_NullEvent;
}

void CNullEventInfo::GetPath(CString& path)
{
    path = "event:/Null";
}

CVlmAudio2EventInfo* CNullEvent::GetEventInfo()
{
    return &s_NullEventInfo;
}

CVlmAudio2Bank* CNullContext::GetBank(const char*)
{
    return &s_NullBank;
}

CVlmAudio2Bus* CNullContext::GetBus(const char*)
{
    return &s_NullBus;
}

CVlmAudio2Vca* CNullContext::GetVca(const char*)
{
    return &s_NullVca;
}

CVlmAudio2EventInfo* CNullContext::GetEventInfo(const char*, bool)
{
    return &s_NullEventInfo;
}

} // namespace NAudio2Null
