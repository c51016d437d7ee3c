#include "vlm_datasystem/vlm_data_localize.h"

#include "vlm_datasystem/vlm_data_localize_helper.h"

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
constexpr int kInlineDataValues = 8;

// Texts that select texts (SelectLocalization) nest DataLocalize calls; a text that selects itself,
// directly or through other keys, stops here instead of exhausting the stack.
thread_local int g_DataLocalizeDepth = 0;

struct SDepthGuard
{
    SDepthGuard() { ++g_DataLocalizeDepth; }
    ~SDepthGuard() { --g_DataLocalizeDepth; }
};

// The key's own text, before any reference is expanded. A missing key is its own text, as with
// Localize, and is not expanded either.
const char* FindOwnText(const char* key, bool* found)
{
    const SLocalizationState* state = GetLocalizationState();
    const char* text = nullptr;
    if (state && state->current)
        text = FindLocalizedText(state->current, MurmurHash3(key, static_cast<int>(std::strlen(key))), key);
    *found = text != nullptr;
    return text ? text : key;
}

bool IsArgumentName(const char* name, const char* end, const SLocalizeArgument* arguments, int count)
{
    const size_t length = static_cast<size_t>(end - name);
    for (int i = 0; arguments && i < count; ++i)
    {
        const SLocalizeArgument& argument = arguments[i];
        if (argument.type == LOCALIZE_ARGUMENT_NONE)
            continue;
        const char* argumentName = argument.name ? argument.name : argument.nameText.c_str();
        if (std::strlen(argumentName) == length && std::memcmp(argumentName, name, length) == 0)
            return true;
    }
    return false;
}

CString ExpandKeyReferences(const char* text, const SLocalizeArgument* arguments, int count, int depth);

// A referenced key's text with its own keys expanded, as Localize gives it.
CString ReferencedKeyText(const CString& key, const SLocalizeArgument* arguments, int count, int depth)
{
    if (depth > kMaxLocalizeDepth)
        return CString(kMaxRecursiveDepthText);
    CLocalizeExpansionScope scope(key.c_str(), true);
    if (!scope.TakeLookup())
        return CString();
    const SLocalizationState* state = GetLocalizationState();
    const char* text =
        state && state->current
            ? FindLocalizedText(state->current, MurmurHash3(key.c_str(), static_cast<int>(key.size())),
                                key.c_str())
            : nullptr;
    return text ? ExpandKeyReferences(text, arguments, count, depth) : key;
}

// The text with its key references replaced through every level, as Localize replaces them; argument
// references, $$ and a lone $ stay as written for the pass that fills the arguments in after the
// split, so that an argument's value is never read as a statement. Stops growing where Localize's
// buffer would end, which that pass then reports.
CString ExpandKeyReferences(const char* text, const SLocalizeArgument* arguments, int count, int depth)
{
    // As in Localize's expansion, only a budget spent by this call's own references stops it.
    const bool spentBefore = CLocalizeExpansionScope::IsSpent();
    CString out;
    const char* cursor = text;
    for (const char* first = std::strchr(cursor, '$'); first && out.size() < size_t(kLocalizeBufferSize);
         first = std::strchr(cursor, '$'))
    {
        const char* second = std::strchr(first + 1, '$');
        if (!second)
            break;
        if (second == first + 1 ||
            IsArgumentName(first + 1, std::find(first + 1, second, '|'), arguments, count))
        {
            out.append(cursor, static_cast<size_t>(second + 1 - cursor));
        }
        else
        {
            out.append(cursor, static_cast<size_t>(first - cursor));
            out += ReferencedKeyText(CString(first + 1, static_cast<size_t>(second - first - 1)), arguments,
                                     count, depth + 1);
            if (!spentBefore && CLocalizeExpansionScope::IsSpent())
                return out;
        }
        cursor = second + 1;
    }
    out += cursor;
    CLocalizeExpansionScope::TakeBytes(out.size());
    return out;
}

// A run or statement span of the key's text with its argument references filled in; argument
// values come in here and are never split again.
CString ExpandRun(const char* begin, const char* end, bool expand, const SLocalizeArgument* arguments,
                  int count)
{
    const CString run(begin, static_cast<size_t>(end - begin));
    if (!expand || run.find('$') == CString::npos)
        return run;
    return ExpandLocalizationReferences(run.c_str(), arguments, count, 0);
}
} // namespace

bool MakeDataFormat(const char* start, const char* end, CString& format)
{
    while (start < end && std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    if (start >= end)
        return false;
    format = "$F|";
    format.append(start, static_cast<size_t>(end - start));
    return true;
}

bool SplitDataLocalizeText(const CString& key, CVlmArray<SVlmDataLocalizeData>& pieces,
                           const SLocalizeArgument* arguments, int count)
{
    const CLocalizeExpansionScope scope(key.c_str(), true);
    bool found = false;
    const char* ownText = FindOwnText(key.c_str(), &found);
    // Keys first, so that a referenced key's statements are split like the key's own; arguments
    // only after the split, into the runs and statements they stand in.
    const bool spentBefore = CLocalizeExpansionScope::IsSpent();
    const CString expanded = found ? ExpandKeyReferences(ownText, arguments, count, 0) : CString(ownText);
    // The expansion stopped where the budget ran out, possibly inside a statement.
    const bool cutByBudget = !spentBefore && CLocalizeExpansionScope::IsSpent();
    const char* text = expanded.c_str();
    const char* const textEnd = text + expanded.size();
    if (text == textEnd)
    {
        pieces.Emplace(pieces.GetSize());
        return true;
    }
    const CVlmDataFactory* factory = GetDataFactory();
    SVlmDataStatementSource source;
    source.key = key.c_str();
    const char* cursor = text;
    while (cursor < textEnd)
    {
        const char* open = std::find(cursor, textEnd, '[');
        if (open == textEnd)
        {
            SVlmDataLocalizeData* last = pieces.Emplace(pieces.GetSize());
            last->text = ExpandRun(cursor, textEnd, found, arguments, count);
            break;
        }
        const char* close = std::find(open + 1, textEnd, ']');
        if (close == textEnd && cutByBudget)
        {
            // The budget's one line says why; the text before the statement stays.
            SVlmDataLocalizeData* last = pieces.Emplace(pieces.GetSize());
            last->text = ExpandRun(cursor, open, found, arguments, count);
            return true;
        }
        if (close == textEnd)
        {
            VLM_LOG_ERROR("Unterminated '[' when reading property '%s'", key.c_str());
            return false;
        }
        SVlmDataLocalizeData piece;
        const char* statementEnd = std::find(open + 1, close, '|');
        if (statementEnd != close && !MakeDataFormat(statementEnd + 1, close, piece.format))
        {
            cursor = close + 1;
            continue;
        }
        const CString statement = ExpandRun(open + 1, statementEnd, found, arguments, count);
        if (!factory || !factory->BuildStatement(statement.c_str(), static_cast<int>(statement.size()),
                                                 piece.statement, true, source))
        {
            if (!factory)
                VLM_LOG_ERROR("No data factory for the statement '%s' of '%s'", statement.c_str(),
                              key.c_str());
            cursor = close + 1;
            continue;
        }
        piece.text = ExpandRun(cursor, open, found, arguments, count);
        pieces.Add(std::move(piece));
        cursor = close + 1;
    }
    return !pieces.IsEmpty();
}

namespace
{
// The kinds statements mostly give go straight to their writer: asking the value to accept the
// visitor costs a cross-cast for every piece.
template <typename T, typename... Others>
void WriteValue(const CVlmDataValue& value, CVlmDataWriteVariableVisitor& visitor)
{
    if (const T* held = value.Get<T>())
        visitor.Visit(held);
    else if constexpr (sizeof...(Others) > 0)
        WriteValue<Others...>(value, visitor);
    else
        value.Accept(visitor);
}
} // namespace

bool WriteDataLocalizeText(const CVlmArray<SVlmDataLocalizeData>& pieces,
                           const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                           CVlmDataValue& result, CString& output)
{
    CVlmDataWriteVariableVisitor visitor(&output);
    bool ok = true;
    for (const SVlmDataLocalizeData& piece : pieces)
    {
        if (!piece.text.empty())
            output.append(piece.text);
        if (piece.statement.root.kind == SVlmDataStatement::FUNCTION_KIND_NONE)
            continue;
        if (!piece.statement.Evaluate(contexts, values, result))
        {
            ok = false;
            continue;
        }
        visitor.SetFormat(piece.format.empty() ? nullptr : &piece.format);
        WriteValue<CString, float, int32_t, CUTF8String>(result, visitor);
    }
    return ok;
}

CString DataLocalize(const char* key, const SLocalizeArgument* arguments, int count,
                     const CVlmAnyDataContainer& namedValues)
{
    if (!key)
        return CString();
    if (g_DataLocalizeDepth >= kMaxLocalizeDepth)
    {
        if (IsFirstLocalizeReport("selection depth", key))
            VLM_LOG_ERROR("Localized texts select each other deeper than %d at '%s'", kMaxLocalizeDepth, key);
        return CString(kMaxRecursiveDepthText);
    }
    const SDepthGuard depth;
    // The split and the statements' evaluation are one text's work: a text its statements select
    // (SelectLocalization) or a key they look up (Localize) joins this budget, and is one look-up of
    // it.
    CLocalizeExpansionScope scope(key, true);
    if (scope.IsJoined() && !scope.TakeLookup())
        return CString();

    CVlmDataLocalizePieces pieces;
    if (!SplitDataLocalizeText(CString(key), pieces, arguments, count))
        VLM_LOG_ERROR("Data error in loc key '%s'", key);

    int valueCount = 0;
    for (const SVlmDataLocalizeData& piece : pieces)
        valueCount = std::max(valueCount, piece.statement.GetValueCount());
    CVlmHybridArray<CVlmDataValue, kInlineDataValues> values;
    values.Resize(valueCount);

    CVlmHybridArray<SVlmDataContextAndType, 1> contexts;
    SVlmDataContextAndType* context = contexts.Emplace(0);
    // The statements only see the container as an opaque context; none writes through it.
    context->object = const_cast<CVlmAnyDataContainer*>(&namedValues);
    context->typeId = GetDataTypeId<CVlmAnyDataContainer>();
    context->flag = true;

    CVlmDataValue result;
    CString output;
    if (!WriteDataLocalizeText(pieces, contexts, values, result, output))
        VLM_LOG_ERROR("Data error in loc key '%s'", key);
    return output;
}

CString DataLocalizeKey(const char* key)
{
    const CVlmAnyDataContainer none;
    return DataLocalize(key, nullptr, 0, none);
}

CString DataLocalizeString(const CString& key)
{
    return DataLocalizeKey(key.c_str());
}
