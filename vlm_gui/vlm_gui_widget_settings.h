// The GUI context's widget settings registry (the named groups of `widgetsettings` blocks), the
// reset of the context's drag data, and the names of shortcut modifier keys.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"

class CVlmGuiContext;
class CVlmGuiWidget;

// One target of a settings group. Copies are deep: both descriptions are values.
struct SVlmGuiWidgetSettingsEntry
{
    // The target's `name` property, or empty.
    CString name;
    SVlmGuiFileDesc fileDescription;
    // Empty until the registry is resolved, and for an entry without a name.
    SVlmGuiOptimizedDesc widgetDescription;
};

using SVlmGuiWidgetSettingsEntries = CVlmArray<SVlmGuiWidgetSettingsEntry>;

struct SVlmGuiWidgetSettingsRegistry
{
    explicit SVlmGuiWidgetSettingsRegistry(CVlmGuiContext* context) : context(context) {}

    // The group's entries, null for an unknown group.
    const SVlmGuiWidgetSettingsEntries* Find(const CString& name) const;

    CVlmRobinHoodTable<CString, std::unique_ptr<SVlmGuiWidgetSettingsEntries>> groups;
    CVlmGuiContext* context;
};

// The group takes copies of the entries, replacing what it held; a group already known logs
// "Setting '%s' already registered" unless replacing is allowed, and is replaced all the same.
void RegisterGuiWidgetSettings(SVlmGuiWidgetSettingsRegistry& registry, const CString& name,
                               const SVlmGuiWidgetSettingsEntries& entries, bool replaceAllowed);
// Resolves every named entry of every group into its widget description, without any `name`
// property, so that applying settings never renames a widget.
void ResolveGuiWidgetSettings(SVlmGuiWidgetSettingsRegistry& registry);

// What a drag carries and shows.
struct SVlmGuiDragData
{
    CVlmAnyArray* values = nullptr;
    CVlmGuiWidget* dragWidget = nullptr;
    uint64_t word = 0;
    // Only an owned drag widget is destroyed with the drag.
    bool ownsDragWidget = false;
};

// Empties the dragged values, destroys the drag widget when the drag owns it, and forgets it.
void ResetGuiDragData(SVlmGuiDragData& drag);

// Appends "ctrl", "alt", "shift", "os" for the GUI modifier bits 2, 4, 1, 8 that are set, in that
// order; other bits add nothing.
void AppendShortcutModifierNames(uint32_t modifiers, CVlmArray<CString>& names);
