/*
 * Makes the widgets of property rows and runs the search lists from which a text is picked. A
 * row's widget is created by its joined type name and bound to the row's value. A search list
 * refills its entries from the provider, passes them to its own CSearch, and gets the pick back
 * through Choose. Without ToolsGuiContext an error is logged and no widget or search is made.
 */
#include "vlm_gui/tools_gui/tools_values.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <cstring>

namespace VlmTools
{

namespace
{
// Shared by all properties whatever their context; the first one made gets 0, the next 1.
uint32_t g_nextPropertyId = 0;
} // namespace

CVlmProperty::CVlmProperty(const CVlmPtr<CContext>& context, const CString& label, const CString& tooltip)
    : CVlmProperty(context, label, tooltip, CVector4f(1.0f, 1.0f, 1.0f, 1.0f))
{
}

CVlmProperty::CVlmProperty(const CVlmPtr<CContext>& context, const CString& label, const CString& tooltip,
                           const CVector4f& color)
    : m_id(g_nextPropertyId++), m_context(context), m_label(label), m_tooltip(tooltip), m_color(color)
{
}

CString MakeValueWidgetTypeName(const CString& prefix, const char* typeName)
{
    // Made for every row, so joined rather than formatted; cut as a 256-byte name buffer cuts.
    constexpr size_t kLongestName = 255;
    // Prefix "row" and type "float" give "row_float".
    CString name;
    name.reserve(prefix.size() + 1 + std::strlen(typeName));
    name += prefix;
    name += '_';
    name += typeName;
    if (name.size() > kLongestName)
        name.resize(kLongestName);
    return name;
}

CVlmGuiWidget* CreateValueWidget(const CString& prefix, const char* typeName, void* value, int32_t typeId)
{
    if (!ToolsGuiContext)
    {
        VLM_LOG_ERROR("No tools GUI context for a '%s' row", typeName);
        return nullptr;
    }
    CVlmGuiWidget* widget =
        ToolsGuiContext->GetFactory().CreateWidgetOfType(MakeValueWidgetTypeName(prefix, typeName), nullptr);
    if (widget)
        SetWidgetDataContext(widget, value, nullptr, typeId, true);
    return widget;
}

void AddSearchListContext(CVlmGuiWidget* widget, SSearchList* list)
{
    SetWidgetDataContext(widget, list, nullptr, GetDataTypeId<SSearchList>(), true);
}

SSearchList::SSearchList(const CString& selected, const Provider& entries, const ChangeCallback& changed,
                         CSearch::EDisplayDensity density)
    : selectedText(selected), onChange(changed), provider(entries)
{
    // Without a context the pointer stays null, so OpenSearch and Open test it.
    if (ToolsGuiContext)
        search = std::make_unique<CSearch>(ToolsGuiContext, density);
    else
        VLM_LOG_ERROR("No tools GUI context for the search of a search list");
}

SSearchList::~SSearchList() = default;

CVlmPtr<SSearchList> SSearchList::Create(const CString& selected, const CVlmArray<CString>& texts,
                                         const ChangeCallback& onChange, CSearch::EDisplayDensity density)
{
    // Captures the texts by value, so the caller's array need not outlive this call.
    const Provider provider = [texts](CVlmArray<SEntry>& out)
    {
        for (const CString& text : texts)
            out.Add({text, CString()});
    };
    return new SSearchList(selected, provider, onChange, density);
}

void SSearchList::OpenSearch(const CSearch::SOpenOptions& options)
{
    entries.Clear();
    if (provider)
        provider(entries);
    if (!search)
        return;
    // The list outlives the open search: the search is its own and dies with it.
    search->Open(
        [this](CVlmArray<SSearchEntry>& out)
        {
            for (const SEntry& entry : entries)
            {
                // Each callback keeps its own text, because the entries are cleared when the list
                // is opened again.
                const CString text = entry.text;
                out.Add({entry.text, entry.description, [this, text] { Choose(text); }});
            }
        },
        options);
}

void SSearchList::Open(CVlmGuiWidget* widget)
{
    CSearch::SOpenOptions options;
    options.clearFilter = false;
    // Without a widget no position is set, and the popup is not moved.
    if (widget)
        options.position = widget->MapToGlobal({0.0f, 0.0f});
    OpenSearch(options);
    // Replaces the kept filter, so the list opens ranked by the current choice.
    if (search)
        search->Search(selectedText);
}

void SSearchList::Choose(const CString& text)
{
    // Set before onChange, so the callback reads the new choice from the list it is given.
    selectedText = text;
    if (onChange)
        onChange(this);
}

} // namespace VlmTools
