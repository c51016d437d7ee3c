#include "vlm_datasystem/vlm_data_statementparser.h"

#include "vlm_core/vlm_log.h"

namespace
{
// Only the space character separates; tabs and line ends belong to names.
void SkipSpaces(const char*& cursor, const char* end)
{
    while (cursor < end && *cursor == ' ')
        ++cursor;
}

bool EndsName(char c)
{
    return c == '(' || c == '.' || c == ')' || c == ',' || c == ' ';
}

int Length(const char* begin, const char* end)
{
    return static_cast<int>(end - begin);
}
} // namespace

bool ParseDataStatement(const char*& cursor, const char* end, SParsedDataStatement& statement)
{
    const char* start = cursor;
    while (cursor < end)
    {
        if (*cursor == ')' || *cursor == ',')
            break;
        SParsedDataElement& element = statement.elements.emplace_back();
        if (!ParseDataStatementElement(cursor, end, element))
        {
            VLM_LOG_ERROR("Failed parsing promote/function from: '%.*s'", Length(start, end), start);
            return false;
        }
        if (cursor >= end)
            break;
        if (*cursor == '.')
            ++cursor;
    }
    statement.text.assign(start, static_cast<size_t>(cursor - start));
    return true;
}

bool ParseDataStatementElement(const char*& cursor, const char* end, SParsedDataElement& element)
{
    const char* start = cursor;
    while (cursor < end && !EndsName(*cursor))
        ++cursor;
    element.name.assign(start, static_cast<size_t>(cursor - start));
    if (cursor < end && *cursor == '(')
    {
        ++cursor;
        SkipSpaces(cursor, end);
        if (!ParseDataStatementArguments(cursor, end, element))
        {
            VLM_LOG_ERROR("Failed parsing arguments from: '%.*s'", Length(start, end), start);
            return false;
        }
        SkipSpaces(cursor, end);
        if (cursor >= end || *cursor != ')')
        {
            VLM_LOG_ERROR("Failed parsing arguments from: '%.*s'. Missing parenthesis at end",
                          Length(start, end), start);
            return false;
        }
        ++cursor;
    }
    SkipSpaces(cursor, end);
    return true;
}

bool ParseDataStatementArguments(const char*& cursor, const char* end, SParsedDataElement& element)
{
    const char* start = cursor;
    while (cursor < end)
    {
        if (*cursor == ')')
            return true;
        SParsedDataStatement* argument = element.arguments.Emplace(element.arguments.GetSize());
        if (*cursor == '\'')
        {
            // No escapes: the next quote closes the literal, and an unclosed one runs to the end.
            const char* literalStart = cursor++;
            while (cursor < end && *cursor != '\'')
                ++cursor;
            if (cursor < end)
                ++cursor;
            argument->literal = true;
            argument->text.assign(literalStart, static_cast<size_t>(cursor - literalStart));
        }
        else if (!ParseDataStatement(cursor, end, *argument))
        {
            VLM_LOG_ERROR("Failed parsing statement from: '%.*s'", Length(start, end), start);
            return false;
        }
        SkipSpaces(cursor, end);
        if (cursor < end && *cursor == ',')
        {
            ++cursor;
            SkipSpaces(cursor, end);
        }
    }
    return true;
}
