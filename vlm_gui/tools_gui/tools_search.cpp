/*
 * Scores the entries of an open search against the typed words, orders pointers to them and offers
 * the result to the GUI as named data functions. Open copies the supplied entries into m_entries,
 * points m_results at them and shows the popup; Search then rescores the same entries in place and
 * sorts only the pointers. Search and MoveSelection end by passing the selected index to the
 * widget. A chosen entry goes through RunEntryCallback, which closes the search, and so destroys
 * the entry, before the caller's callback starts.
 */
#include "vlm_gui/tools_gui/tools_search.h"

#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/tools_gui/tools_data_words.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_localize/localize.h"

#include <algorithm>

namespace VlmTools
{

namespace
{

constexpr const char* kMatchColorTag = "COLOR:{0.827,0.525,0.608,1.0} ";

bool IsMatched(const CVlmArray<SFuzzyMatchEntry>& matches, int32_t codePointIndex)
{
    // The matches of several words are pooled word by word, so they are neither sorted by position
    // nor free of duplicates; a full scan copes with both.
    for (const SFuzzyMatchEntry& match : matches)
        if (match.codePointIndex == codePointIndex)
            return true;
    return false;
}

// Higher totals first; equal totals by text, bytes compared unsigned.
bool ComesBefore(const CSearch::CEntryDataCtx* a, const CSearch::CEntryDataCtx* b)
{
    if (a->totalScore != b->totalScore)
        return a->totalScore > b->totalScore;
    return a->text < b->text;
}

// Runs of characters between blanks; a blank at the very end adds no empty word.
CVlmArray<CUTF8String> SplitWords(const CString& filter)
{
    // "a  b " with two blanks inside gives "a", "" and "b": the second blank yields an empty word,
    // which ScoreWord counts as 0. An empty filter gives no words at all.
    CVlmArray<CUTF8String> words;
    size_t start = 0;
    while (start < filter.size())
    {
        const size_t blank = filter.find(' ', start);
        if (blank == CString::npos)
        {
            words.Add(CUTF8String(filter.substr(start)));
            break;
        }
        words.Add(CUTF8String(filter.substr(start, blank - start)));
        start = blank + 1;
    }
    return words;
}

// Adds the word's score and matches when it matches; an empty word never does.
int32_t ScoreWord(const CUTF8String& word, const CUTF8String& text, CVlmArray<SFuzzyMatchEntry>& matched)
{
    if (word.empty())
        return 0;
    int32_t score = 0;
    CVlmArray<SFuzzyMatchEntry> matches;
    // A word that fails adds 0 but does not reject the entry, so an entry matching one of two
    // words still ranks by that one. Matches go to a local array first, so a failed try leaves
    // nothing in the caller's.
    if (!FuzzyMatchText(word, text, score, matches, FuzzyMatchParams))
        return 0;
    for (const SFuzzyMatchEntry& match : matches)
        matched.Add(match);
    return score;
}

} // namespace

CString HighlightMatches(const CString& text, const CVlmArray<SFuzzyMatchEntry>& matches)
{
    // Two counts run side by side: index counts code points, as the matches do, while the
    // iterator's positions are offsets for substr. With matches 0 and 1 in "abc", one start tag
    // and colour precede "ab", and the end tag comes before "c".
    const CUTF8String utf8(text);
    CString out;
    bool open = false;
    int32_t index = 0;
    for (CUTF8String::Iterator it(utf8); it.IsValid(); ++index)
    {
        const int32_t begin = it.GetPosition();
        it.Next();
        const CString codePoint = text.substr(begin, it.GetPosition() - begin);
        const bool matched = IsMatched(matches, index);
        if (matched && !open)
        {
            out += GetTextFormatTagStart();
            out += kMatchColorTag;
            open = true;
        }
        else if (!matched && open)
        {
            out += GetTextFormatTagEnd();
            open = false;
        }
        out += codePoint;
    }
    // A run that reaches the end of the text meets no unmatched character to close it.
    if (open)
        out += GetTextFormatTagEnd();
    return out;
}

CSearch::CSearch(CVlmGuiContext* context, EDisplayDensity density)
    : m_widget(new CSearchWidget(context, this, density))
{
    // Built here and not in the initialiser list, because m_selectedIndex and m_filterText are
    // declared after m_widget and are not yet initialised there.
    m_widget->CreateWidget();
}

CSearch::~CSearch()
{
    // The popup goes first: its filters still point at this search.
    m_widget = nullptr;
}

void CSearch::ClearEntries()
{
    // The pointers go before the entries they point at.
    m_results.Clear();
    m_entries.Clear();
}

void CSearch::Open(const Provider& provider, const SOpenOptions& options)
{
    ClearEntries();
    // The entries are already gone, so this scores nothing; it resets the filter, the edit box and
    // the index.
    if (options.clearFilter.value_or(false))
        ClearFilter();
    CVlmArray<SSearchEntry> supplied;
    if (provider)
        provider(supplied);
    // Every entry is in place before the first result points at it.
    for (const SSearchEntry& entry : supplied)
    {
        CEntryDataCtx* held = m_entries.Add(CEntryDataCtx(entry));
        const Callback callback = entry.callback;
        // The wrapper owns a copy of the callback, since the supplied array ends with this method.
        held->callback = [this, callback] { RunEntryCallback(callback); };
    }
    for (CEntryDataCtx& entry : m_entries)
        m_results.Add(&entry);
    SortResults();
    if (options.position)
        m_widget->MoveTo(*options.position);
    m_widget->Show();
    if (!m_filterText.empty())
    {
        // Search sets the index to 0, so the one left from the last opening is put back
        // afterwards, cut to the new count: 5 among 3 results becomes 2.
        const int32_t kept = m_selectedIndex;
        Search(m_filterText);
        m_selectedIndex = kept < 0 ? 0 : std::min(kept, m_results.GetSize() - 1);
    }
    else
    {
        m_selectedIndex = m_results.IsEmpty() ? -1 : 0;
    }
    ShowSelection();
}

void CSearch::Search(const CString& filter)
{
    // Open passes m_filterText itself, which needs no assignment.
    if (&filter != &m_filterText)
        m_filterText = filter;
    const CVlmArray<CUTF8String> words = SplitWords(m_filterText);
    for (CEntryDataCtx& entry : m_entries)
    {
        const CUTF8String text(entry.text);
        const CUTF8String description(entry.description);
        CVlmArray<SFuzzyMatchEntry> textMatches;
        CVlmArray<SFuzzyMatchEntry> descriptionMatches;
        // ScoreWord's results are summed, so the scores of the last filter must be dropped first.
        entry.textScore = 0;
        entry.descriptionScore = 0;
        for (const CUTF8String& word : words)
        {
            entry.textScore += ScoreWord(word, text, textMatches);
            entry.descriptionScore += ScoreWord(word, description, descriptionMatches);
        }
        // Without matches the old markup stays; a score of 0 keeps it from being shown.
        if (!textMatches.IsEmpty())
            entry.highlightedText = HighlightMatches(entry.text, textMatches);
        if (!descriptionMatches.IsEmpty())
            entry.highlightedDescription = HighlightMatches(entry.description, descriptionMatches);
        // A word found in both places counts twice: 40 in the text and 25 in the description make
        // 65. Entries without a match keep their place in m_results with a total of 0.
        entry.totalScore = entry.textScore + entry.descriptionScore;
    }
    SortResults();
    m_selectedIndex = m_results.IsEmpty() ? -1 : 0;
    ShowSelection();
}

void CSearch::ClearFilter()
{
    // Resets the filter directly, so it works even when the popup has no edit box to clear.
    Search(CString());
    m_widget->ClearSearchText();
}

void CSearch::Close()
{
    ClearEntries();
    m_widget->Hide();
}

void CSearch::MoveSelection(int32_t step)
{
    const int32_t moved = m_selectedIndex + step;
    // The selection stops at both ends and does not wrap: of 3 results, a step of 1 from index 2
    // stays at 2. With no results the index names no row, which is why ConfirmSelection checks the
    // range.
    m_selectedIndex = moved < 0 ? 0 : std::min(moved, m_results.GetSize() - 1);
    ShowSelection();
}

void CSearch::ConfirmSelection()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= m_results.GetSize())
    {
        Close();
        return;
    }
    // A copy: closing destroys the entry that holds the callback.
    const Callback callback = m_results[m_selectedIndex]->callback;
    callback();
}

// The callback is taken by value because Close destroys the entry whose wrapper made this call.
// Closing first also lets the callback open the same search again without its new entries being
// cleared.
void CSearch::RunEntryCallback(Callback callback)
{
    Close();
    if (callback)
        callback();
}

void CSearch::SortResults()
{
    // Under an empty filter every total is 0, so the order is by text alone; entries equal in both
    // keep their relative order.
    std::stable_sort(m_results.begin(), m_results.end(), &ComesBefore);
}

void CSearch::ShowSelection()
{
    m_widget->ShowSelection(m_selectedIndex);
}

// ---- The data-system vocabulary of the search and its results

namespace
{

using CResultList = CVlmArray<CSearch::CEntryDataCtx*>;

int32_t CountResults(const SVlmGuiDataModelCreation& creation)
{
    return creation.data ? static_cast<const CResultList*>(creation.data)->GetSize() : 0;
}

CVlmPtr<CVlmGuiDataModel> CreateResultModel(const SVlmGuiDataModelCreation& creation, int32_t)
{
    CResultList* list = static_cast<CResultList*>(creation.data);
    if (!list)
        return nullptr;
    CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
    model->typeId = GetDataTypeId<CSearch::CEntryDataCtx>();
    // The model keeps a pointer to the search's own list, not a copy, so its size and rows follow
    // every refill and new order. It must not be used after the search is destroyed. The shape is
    // one column with a row for each result.
    model->size = [list] { return CVector2i(1, list->GetSize()); };
    model->changeableItem = [list](const CVector2i& cell) -> void*
    {
        const bool inside = cell.x == 0 && cell.y >= 0 && cell.y < list->GetSize();
        return inside ? (*list)[cell.y] : nullptr;
    };
    return model;
}

bool Results(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The model hands out changeable results, so that a row's Callback can run.
    auto* search = const_cast<CSearch*>(static_cast<const CSearch*>(object));
    result.Set(SVlmGuiDataModelCreation{&CreateResultModel, &CountResults, &search->GetResults()});
    return true;
}

// The filter is the statement's one argument: a text, typed or a literal.
bool SearchFunction(void* object, CVlmDataValue&, const SVlmDataCallArguments& arguments)
{
    const CString* filter = TextValue(&arguments[0]);
    // Without a search or a text the call reports failure and changes nothing.
    if (!object || !filter)
        return false;
    static_cast<CSearch*>(object)->Search(*filter);
    return true;
}

const CSearch::CEntryDataCtx* Entry(const void* object)
{
    return static_cast<const CSearch::CEntryDataCtx*>(object);
}

bool Text(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    const CSearch::CEntryDataCtx* entry = Entry(object);
    result.SetValue(CUTF8String(entry->textScore > 0 ? entry->highlightedText : entry->text));
    return true;
}

bool Description(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    const CSearch::CEntryDataCtx* entry = Entry(object);
    result.SetValue(
        CUTF8String(entry->descriptionScore > 0 ? entry->highlightedDescription : entry->description));
    return true;
}

bool SortScore(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set<int32_t>(Entry(object)->totalScore);
    return true;
}

// Const, so that it runs on the results a const Results hands out too.
bool ResultCallback(const void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // Copied: the search it closes destroys the entry.
    const CSearch::Callback callback = Entry(object)->callback;
    if (callback)
        callback();
    return true;
}

bool RegisterSearchTypes()
{
    bool registered = RegisterDataType<CSearch>("ToolsSearch");
    // The &= does not short-circuit, so a failed registration does not keep the later ones from
    // being tried.
    registered &= RegisterTypeDataFunction<CSearch, SVlmGuiDataModelCreation>("Results", &Results, nullptr,
                                                                              nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<CSearch, void>("Search", nullptr, &SearchFunction, nullptr, nullptr, 1);
    using CEntry = CSearch::CEntryDataCtx;
    registered &= RegisterDataType<CEntry>("ToolsSearchResult");
    registered &= RegisterTypeDataFunction<CEntry, CUTF8String>("Text", &Text, nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CEntry, CUTF8String>("Description", &Description, nullptr, nullptr,
                                                                nullptr, 0);
    registered &=
        RegisterTypeDataFunction<CEntry, int32_t>("SortScore", &SortScore, nullptr, nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<CEntry, void>("Callback", nullptr, nullptr, &ResultCallback, nullptr, 0);
    RequestPointerRecords<CSearch, CEntry>();
    return registered;
}

// Initialising this flag is what runs the registration; its value is not read here.
[[maybe_unused]] const bool g_searchTypesRegistered = RegisterSearchTypes();

} // namespace

} // namespace VlmTools
