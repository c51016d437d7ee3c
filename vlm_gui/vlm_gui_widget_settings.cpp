/*
 * Keeps named groups of widget settings for a GUI context, and adds two small helpers for drag
 * data and shortcut modifier names. Groups are registered first, with their file descriptions;
 * ResolveGuiWidgetSettings then has the factory fill in the widget description of each named entry
 * in place. Find hands out a pointer into the registry itself, so registering a name again changes
 * what an earlier pointer shows.
 */
#include "vlm_gui/vlm_gui_widget_settings.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

const SVlmGuiWidgetSettingsEntries* SVlmGuiWidgetSettingsRegistry::Find(const CString& name) const
{
    const auto* entry = groups.Find(name);
    return entry == groups.End() ? nullptr : entry->GetValue().get();
}

void RegisterGuiWidgetSettings(SVlmGuiWidgetSettingsRegistry& registry, const CString& name,
                               const SVlmGuiWidgetSettingsEntries& entries, bool replaceAllowed)
{
    const auto found = registry.groups.FindOrInsert(registry.groups.HashKey(name), name);
    std::unique_ptr<SVlmGuiWidgetSettingsEntries>& group = found.first->GetValue();
    if (!found.second && !replaceAllowed)
        VLM_LOG_ERROR("Setting '%s' already registered", name.c_str());
    // A new name starts with a null pointer. For a known name the array object is kept and
    // refilled, so entries must not be the group's own array: the Clear below would empty it
    // before the copy.
    if (!group)
        group.reset(new SVlmGuiWidgetSettingsEntries);
    group->Clear();
    for (const SVlmGuiWidgetSettingsEntry& entry : entries)
        group->Add(entry);
}

void ResolveGuiWidgetSettings(SVlmGuiWidgetSettingsRegistry& registry)
{
    CVlmGuiFactory& factory = registry.context->GetFactory();
    for (auto* group = registry.groups.Begin(); group != registry.groups.End(); group = registry.groups.Next(group))
    {
        if (!group->GetValue())
            continue;
        for (SVlmGuiWidgetSettingsEntry& entry : *group->GetValue())
        {
            if (entry.name.empty())
                continue;
            factory.ResolveDesc(entry.fileDescription, entry.widgetDescription);
            CVlmArray<SVlmGuiProperty>& properties = entry.widgetDescription.properties;
            // Runs backwards, so erasing one property doesn't shift those still to be checked.
            for (int i = properties.GetSize() - 1; i >= 0; --i)
                if (properties[i].tokenId == GUI_KEYWORD_NAME)
                    properties.EraseRange(i, i + 1);
        }
    }
}

void ResetGuiDragData(SVlmGuiDragData& drag)
{
    if (drag.values)
        drag.values->Clear();
    // Has to come before the pointer and the ownership flag are reset below, since it reads both.
    if (drag.dragWidget && drag.ownsDragWidget)
        CVlmGuiWidget::Destroy(drag.dragWidget);
    drag.dragWidget = nullptr;
    drag.word = 0;
    drag.ownsDragWidget = false;
}

void AppendShortcutModifierNames(uint32_t modifiers, CVlmArray<CString>& names)
{
    static constexpr struct
    {
        uint32_t bit;
        const char* name;
    } kNames[] = {{VlmGui::MODIFIER_CTRL, "ctrl"},
                  {VlmGui::MODIFIER_ALT, "alt"},
                  {VlmGui::MODIFIER_SHIFT, "shift"},
                  {VlmGui::MODIFIER_OS, "os"}};
    for (const auto& entry : kNames)
        if (modifiers & entry.bit)
            names.Add(CString(entry.name));
}
