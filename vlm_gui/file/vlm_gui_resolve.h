// Description resolution: the scope of one pass (block overrides, recursive descriptions, the types and
// templates being applied), the shared record of a recursive description, and the GUI error form.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_templates.h"

// A description that holds itself somewhere below: every place where it recurs shares this record,
// and widget creation follows it.
struct SVlmGuiRecursiveDesc : CVlmRefCounted
{
    // Hides the base's. The places where the description recurs lie inside its own description, so
    // their references would keep it alive for ever: once only those are left, nothing else can
    // reach it, and it lets them go.
    void Release();
    // Counts a reference held inside its own description.
    void AddInnerReference() { ++m_innerReferences; }

    SVlmGuiResolvedDesc resolved;
    SVlmGuiOptimizedDesc optimized;
    // Set once the optimized description is built.
    bool built = false;

private:
    int32_t m_innerReferences = 0;
    bool m_releasing = false;
};

struct SVlmGuiRecurseData
{
    CVlmPtr<SVlmGuiRecursiveDesc> recursive;
    // The record of the description the entry stands for.
    CVlmPtr<SVlmGuiDebugData> debugData;
};

struct SResolveScope
{
    struct SOverride
    {
        const CVlmGuiFactory::SBlockOverrideDesc* description = nullptr;
        bool active = true;
    };
    // A type or template being applied, at the depth of the recursion stack it was entered at.
    struct SApplied
    {
        const SVlmGuiFileDesc* description = nullptr;
        int recursionDepth = 0;
    };

    // The index of the newest active override of that block name, or -1.
    int FindOverride(const CString& blockName) const;

    CVlmHybridArray<SOverride, 16> overrides;
    CVlmHybridArray<SVlmGuiRecurseData, 8> recursion;
    CVlmHybridArray<SApplied, 16> applied;
};

// Creates the background effects of a description whose widget type is registered; set by the
// drawer's unit, empty until then.
extern boost::function<void(SVlmGuiOptimizedDesc&)> g_guiBackgroundEffectsCreator;
