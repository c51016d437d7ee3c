// Parsing localised texts, their data callback and their property converter.
#include "vlm_gui/text/vlm_gui_localized_text.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

namespace
{

// Texts up to this long are converted without touching the heap.
constexpr int kInlineTagConversion = 1024;

// The first pass gathers each distinct reference in order of first use, and the second ties the
// statements to that list. Two statements using contexts A, B and B, C give the list A, B, C.
template <typename TContexts>
void CollectContexts(CVlmArray<SVlmDataLocalizeData>& pieces, TContexts& contexts)
{
    contexts.Clear();
    for (const SVlmDataLocalizeData& piece : pieces)
        for (const SVlmDataStatement::SContextRef& reference : piece.statement.contextRefs)
            if (contexts.Find(reference) < 0)
                contexts.Add(reference);
    // Waits until the list is complete, because each statement is resolved against the whole of
    // it.
    for (SVlmDataLocalizeData& piece : pieces)
        piece.statement.SetContextPath(contexts);
}

bool IsDefaultFormatToken(int32_t tokenId)
{
    static const int kTokenDefaultFormat = LookupToken("default_format");
    return tokenId == kTokenDefaultFormat;
}

} // namespace

CString ConvertTextTags(const CString& text)
{
    // The buffer has room for the text and its terminating zero, so the converted form must not be
    // longer than the source.
    CVlmHybridArray<char, kInlineTagConversion> buffer;
    buffer.Resize(static_cast<int>(text.size()) + 1);
    const int written = MatchTextTagDelimiter(buffer.GetData(), text.c_str());
    // The count written includes the terminating zero, hence the minus one. The lower bound keeps
    // a count of 0 from becoming a huge size_t.
    return CString(buffer.GetData(), static_cast<size_t>(std::max(written - 1, 0)));
}

// The source is stored before the split, so after a failure the record still names the text while
// its context list is empty.
bool ParseLocalizedText(SVlmGuiLocalizedText& record, const CString& text)
{
    record.source = text;
    record.pieces.Clear();
    record.contextRefs.Clear();
    if (!SplitDataLocalizeText(ConvertTextTags(text), record.pieces, nullptr, 0))
        return false;
    CollectContexts(record.pieces, record.contextRefs);
    return true;
}

CVlmGuiLocalizeDataCallback::CVlmGuiLocalizeDataCallback(const SVlmGuiLocalizedText& text)
    : m_source(text.source)
{
    // Takes over the parse the caller already made; the source is kept because a language change
    // has to split it again.
    TakeParse(text);
    LocalizationChangedCallbacks::GetInstance().Register(this, [this] { OnLanguageChanged(); });
}

CVlmGuiLocalizeDataCallback::~CVlmGuiLocalizeDataCallback()
{
    // The registered function captures this object, so its entry has to go before the object does.
    LocalizationChangedCallbacks& callbacks = LocalizationChangedCallbacks::GetInstance();
    LocalizationChangedCallbacks::SEntry* entry = callbacks.Find(this);
    if (entry != callbacks.End())
        callbacks.Erase(entry);
}

// Replaces the pieces and contexts together, since the statements index the context list. The call
// stack depth is the largest value count of one piece, not the sum: pieces needing 2, 5 and 3
// values give 5.
void CVlmGuiLocalizeDataCallback::TakeParse(const SVlmGuiLocalizedText& text)
{
    m_pieces.Clear();
    int valueCount = 0;
    for (const SVlmDataLocalizeData& piece : text.pieces)
    {
        m_pieces.Add(piece);
        valueCount = std::max(valueCount, piece.statement.GetValueCount());
    }
    contextRefs.Clear();
    for (const SVlmDataStatement::SContextRef& reference : text.contextRefs)
        contextRefs.Add(reference);
    callStackDepth = valueCount;
}

void CVlmGuiLocalizeDataCallback::OnLanguageChanged()
{
    // Kept results belong to the language before, so they go even if the new parse fails. Parsing
    // into a local record leaves the current pieces untouched on failure.
    m_spentResults.clear();
    SVlmGuiLocalizedText parsed;
    if (!ParseLocalizedText(parsed, m_source))
    {
        // The widget keeps showing the text of the language before.
        VLM_LOG_ERROR("failed reading property from localization string '%s'", m_source.c_str());
        return;
    }
    TakeParse(parsed);
}

bool CVlmGuiLocalizeDataCallback::Execute(const CVlmArray<SVlmDataContextAndType>& contexts,
                                          CVlmDataValueArray& callStack, CVlmDataValue& result)
{
    // Only texts that spent their budget pay for the key.
    const auto keyOf = [&contexts]
    {
        // Object address and type of each context, in order; the addresses are just compared here,
        // not followed.
        SpentKey key;
        key.reserve(size_t(contexts.GetSize()));
        for (const SVlmDataContextAndType& context : contexts)
            key.emplace_back(context.object, context.typeId);
        return key;
    };
    if (!m_spentResults.empty())
    {
        const auto kept = m_spentResults.find(keyOf());
        if (kept != m_spentResults.end())
        {
            result.Set(kept->second.text);
            return kept->second.written;
        }
    }
    m_result.clear();
    bool written = false;
    bool spent = false;
    {
        // One budget for the whole text, whatever its statements localise again; spent, it is
        // reported once, and what it gave stands until the localisation changes.
        const CLocalizeExpansionScope scope(m_source.c_str(), true);
        written = WriteDataLocalizeText(m_pieces, contexts, callStack, m_value, m_result);
        // Has to be read while the scope object still exists, which is until the closing brace.
        spent = scope.WasSpent();
    }
    // Keeps the return value with the text, so a later call with the same contexts answers exactly
    // as this one did.
    if (spent)
        m_spentResults[keyOf()] = {m_result, written};
    result.Set(m_result);
    return written;
}

void CVlmGuiLocalizeDataCallback::GetDebugName(CString& text, bool)
{
    const CString shown = LocalizeString(m_source);
    if (shown == m_source)
    {
        text += m_source;
        return;
    }
    text += shown;
    text += " (";
    text += m_source;
    text += ")";
}

bool CreateLocalizeDataCallback(const SVlmGuiLocalizedText& text, SVlmGuiDataProperty& property)
{
    property.callback = new CVlmGuiLocalizeDataCallback(text);
    return property.callback.Get() != nullptr;
}

bool ConvertGuiLocalizedTextProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat)
{
    const CString* text = property.value.Get<CString>();
    if (!text)
    {
        VLM_GUI_ERROR(resolved, "Missing CString property for localized text");
        return false;
    }
    if (text->empty())
        return true;
    SVlmGuiLocalizedText parsed;
    if (!ParseLocalizedText(parsed, *text))
    {
        VLM_GUI_ERRORF(resolved, "Failed parsing localized text: %s", text->c_str());
        return false;
    }
    // A default format is not bound to data: the text of its first piece is stored as a plain
    // value, or an empty string when the split gave no pieces.
    if (IsDefaultFormatToken(property.tokenId))
    {
        const CString first = parsed.pieces.IsEmpty() ? CString() : parsed.pieces[0].text;
        return AddConvertedGuiProperty(optimized, property, first, mayRepeat);
    }
    SVlmGuiDataProperty dataProperty;
    dataProperty.tokenId = property.tokenId;
    dataProperty.debugData = resolved.debugData;
    if (!CreateLocalizeDataCallback(parsed, dataProperty))
    {
        VLM_GUI_ERROR(resolved, "Failed setting data property for localized text");
        return false;
    }
    return optimized.AddDataProperty(dataProperty, mayRepeat);
}
