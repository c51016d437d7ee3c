// The tools' incremental search: entries handed in when it opens, scored against the typed words
// with the fuzzy matcher, ordered best first with the matched characters coloured, and the chosen
// entry's callback run after the search has closed. Its popup is CSearchWidget.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_fuzzy_match.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

#include <boost/function.hpp>

#include <cstdint>
#include <optional>

class CVlmGuiContext;
class CSearchWidget;

namespace VlmTools
{

// The scoring terms the search hands to the matcher.
constexpr SFuzzyMatchWeights FuzzyMatchParams{30, 30, 30, 15, -5, -15, -1};

struct SSearchEntry
{
    CString text;
    CString description;
    boost::function<void()> callback;
};

// The text with colour markup around the runs of matched code points.
CString HighlightMatches(const CString& text, const CVlmArray<SFuzzyMatchEntry>& matches);

class CSearch
{
public:
    using Callback = boost::function<void()>;
    using Provider = boost::function<void(CVlmArray<SSearchEntry>&)>;

    // 1 is the compact popup; every other value the normal one.
    enum EDisplayDensity : int32_t
    {
        DENSITY_NORMAL = 0,
        DENSITY_COMPACT = 1,
    };

    struct SOpenOptions
    {
        std::optional<bool> clearFilter;
        // The popup's top-left corner in root coordinates.
        std::optional<CVector2f> position;
    };

    // One entry of an open search and the data context of its result row.
    class CEntryDataCtx
    {
    public:
        CEntryDataCtx() = default;
        explicit CEntryDataCtx(const SSearchEntry& entry)
            : text(entry.text), description(entry.description), callback(entry.callback)
        {
        }

        CString text;
        CString description;
        // The wrapper that closes the search before it runs the caller's callback.
        Callback callback;
        CString highlightedText;
        CString highlightedDescription;
        int32_t textScore = 0;
        int32_t descriptionScore = 0;
        int32_t totalScore = 0;
    };

    // Builds the popup, hidden.
    CSearch(CVlmGuiContext* context, EDisplayDensity density);
    ~CSearch();
    CSearch(const CSearch&) = delete;
    CSearch& operator=(const CSearch&) = delete;

    // Refills the entries from the provider and shows the popup; a kept filter is searched again.
    void Open(const Provider& provider, const SOpenOptions& options);
    void Search(const CString& filter);
    void ClearFilter();
    // Destroys the entries and hides the popup; the filter and the selected index stay.
    void Close();
    void MoveSelection(int32_t step);
    void ConfirmSelection();
    void RunEntryCallback(Callback callback);

    const CVlmArray<CEntryDataCtx>& GetEntries() const { return m_entries; }
    CVlmArray<CEntryDataCtx*>& GetResults() { return m_results; }
    const CVlmArray<CEntryDataCtx*>& GetResults() const { return m_results; }
    CSearchWidget* GetWidget() const { return m_widget.Get(); }
    int32_t GetSelectedIndex() const { return m_selectedIndex; }
    const CString& GetFilterText() const { return m_filterText; }

private:
    void ClearEntries();
    void SortResults();
    void ShowSelection();

    CVlmArray<CEntryDataCtx> m_entries;
    // Every entry once, in display order; points into m_entries, which is not touched while they do.
    CVlmArray<CEntryDataCtx*> m_results;
    CVlmPtr<CSearchWidget> m_widget;
    int32_t m_selectedIndex = 0;
    CString m_filterText;
};

} // namespace VlmTools
