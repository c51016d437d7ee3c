// Localised texts of widgets: a text parsed into literal runs and data statements, the data callback
// that writes it in a widget's data contexts and parses it again when the language changes, and the
// converter of the `text`, `tooltip`, `tooltip_delayed` and `default_format` properties.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_gui/data/vlm_gui_data_callback.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiContext;
struct SVlmGuiDataProperty;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiProperty;
struct SVlmGuiResolvedDesc;

constexpr int kInlineLocalizedTextContexts = 2;

struct SVlmGuiLocalizedText
{
    CString source;
    CVlmDataLocalizePieces pieces;
    // Every distinct context of the pieces' statements, in order of first use; each statement
    // indexes this list.
    CVlmHybridArray<SVlmDataStatement::SContextRef, kInlineLocalizedTextContexts> contextRefs;
};

// The text with the localisation's tag delimiters replaced by their control codes.
CString ConvertTextTags(const CString& text);
// Stores the text and splits its converted form (looked up as a key first); false when the split
// fails, such as at a '[' without its ']'.
bool ParseLocalizedText(SVlmGuiLocalizedText& record, const CString& text);

// Lives as long as a description or widget holds it, and follows every language change meanwhile.
class CVlmGuiLocalizeDataCallback : public CVlmGuiDataCallback,
                                    public SVlmGuiDebug<CVlmGuiLocalizeDataCallback>
{
public:
    explicit CVlmGuiLocalizeDataCallback(const SVlmGuiLocalizedText& text);
    ~CVlmGuiLocalizeDataCallback() override;

    // The text with every statement's value written in; a CString in the result.
    bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& callStack,
                 CVlmDataValue& result) override;
    // The text as the current language shows it, followed by the source in parentheses when the
    // two differ.
    void GetDebugName(CString& text, bool heavy) override;

    const CString& GetSourceText() const { return m_source; }

private:
    void TakeParse(const SVlmGuiLocalizedText& text);
    void OnLanguageChanged();

    CString m_result;
    CVlmDataValue m_value;
    CVlmArray<SVlmDataLocalizeData> m_pieces;
    CString m_source;
    // What a text that spent its budget gave, kept per data context (the rows of a list share one
    // callback): every data pass would spend the budget again.
    using SpentKey = std::vector<std::pair<const void*, int32_t>>;
    struct SSpentResult
    {
        CString text;
        bool written = false;
    };
    std::map<SpentKey, SSpentResult> m_spentResults;
};

// Makes the callback of the parsed text the data property's; false when none could be made.
bool CreateLocalizeDataCallback(const SVlmGuiLocalizedText& text, SVlmGuiDataProperty& property);

// `text`, `tooltip` and `tooltip_delayed` become data properties of a localised-text callback;
// `default_format` keeps its first piece as a plain string. An empty text adds nothing.
bool ConvertGuiLocalizedTextProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat);
