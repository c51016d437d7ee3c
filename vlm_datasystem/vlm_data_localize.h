// Localised texts with data statements: a key's text split into literal runs and bracketed
// statements, evaluated and written into one text.
#pragma once

#include "vlm_datasystem/vlm_data_factory.h"

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_localize/localize.h"

#include <cstdint>

// Named values handed through to the statements of a text as their one data context. No promote or
// function is registered for it.
class CVlmAnyDataContainer
{
public:
    struct SDataItem
    {
        CString name;
        // The GUI stores the address of a text.
        uintptr_t value = 0;
    };

    CVlmHybridArray<SDataItem, 8> items;
};

// One piece of a split text: the literal run before a statement, the statement (default when the
// piece has none) and its value format ("$F|flags", or empty).
struct SVlmDataLocalizeData
{
    CString text;
    SVlmDataStatement statement;
    CString format;
};

constexpr int kInlineDataLocalizePieces = 16;
using CVlmDataLocalizePieces = CVlmHybridArray<SVlmDataLocalizeData, kInlineDataLocalizePieces>;

// The key's text with its arguments substituted and its statements evaluated; a missing key gives
// the key itself. Arguments are substituted into the literal runs only, so an argument value is
// never read as a statement.
CString DataLocalize(const char* key, const SLocalizeArgument* arguments, int count,
                     const CVlmAnyDataContainer& namedValues);
CString DataLocalizeKey(const char* key);
CString DataLocalizeString(const CString& key);

// Appends the pieces of the key's text; false (with a logged message) for an unterminated '[',
// keeping the pieces before it. Pieces whose statement does not build, or whose flags are blank,
// are left out with their literal run.
bool SplitDataLocalizeText(const CString& key, CVlmArray<SVlmDataLocalizeData>& pieces,
                           const SLocalizeArgument* arguments, int count);
// The value format of the flags in [start, end); false when they are blank.
bool MakeDataFormat(const char* start, const char* end, CString& format);
// Appends every piece's text and value to output; false when some statement failed to evaluate
// (its value is left out, everything else is written).
bool WriteDataLocalizeText(const CVlmArray<SVlmDataLocalizeData>& pieces,
                           const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                           CVlmDataValue& result, CString& output);
