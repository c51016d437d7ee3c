#include "vlm_gui/tools_gui/tools_values.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace VlmTools
{

namespace
{
uint32_t g_nextPropertyId = 0;
} // namespace

CVlmProperty::CVlmProperty(const CVlmPtr<CContext>& context, const CString& label, const CString& tooltip)
    : m_context(context), m_label(label), m_tooltip(tooltip), m_color(1.0f, 1.0f, 1.0f, 1.0f),
      m_id(g_nextPropertyId++)
{
}

CVlmGuiWidget* CreateValueWidget(const CString& prefix, const char* typeName, void* value, int32_t typeId)
{
    if (!ToolsGuiContext)
    {
        VLM_LOG_ERROR("No tools GUI context for a '%s' row", typeName);
        return nullptr;
    }
    const CString type = prefix + "_" + typeName;
    CVlmGuiWidget* widget = ToolsGuiContext->GetFactory().CreateWidgetOfType(type.c_str(), nullptr);
    if (widget)
        SetWidgetDataContext(widget, value, nullptr, typeId, true);
    return widget;
}

SSearchList::SSearchList(const CString& selected, const Provider& entries, const ChangeCallback& changed,
                         CSearch::EDisplayDensity density)
    : selectedText(selected), onChange(changed), provider(entries)
{
    if (ToolsGuiContext)
        search = std::make_unique<CSearch>(ToolsGuiContext, density);
    else
        VLM_LOG_ERROR("No tools GUI context for the search of a search list");
}

SSearchList::~SSearchList() = default;

CVlmPtr<SSearchList> SSearchList::Create(const CString& selected, const CVlmArray<CString>& texts,
                                         const ChangeCallback& onChange, CSearch::EDisplayDensity density)
{
    const Provider provider = [texts](CVlmArray<SEntry>& out)
    {
        for (const CString& text : texts)
            out.Add({text, CString()});
    };
    return new SSearchList(selected, provider, onChange, density);
}

void SSearchList::Open(const CSearch::SOpenOptions& options)
{
    if (!search)
        return;
    // The list outlives the open search: the search is its own and dies with it.
    search->Open(
        [this](CVlmArray<SSearchEntry>& out)
        {
            CVlmArray<SEntry> entries;
            if (provider)
                provider(entries);
            for (const SEntry& entry : entries)
            {
                const CString text = entry.text;
                out.Add({entry.text, entry.description, [this, text] { Choose(text); }});
            }
        },
        options);
}

void SSearchList::Choose(const CString& text)
{
    selectedText = text;
    if (onChange)
        onChange(this);
}

} // namespace VlmTools
