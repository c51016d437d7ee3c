/*
 * Recursive descent over a character range builds a tree in which chains such as a.b('x', c.d)
 * become statements, elements and arguments. The statement reader calls the element reader, which
 * hands a parenthesised part to the argument reader, and that one calls the statement reader again
 * for an unquoted argument. They move one shared cursor and pass along one nesting record with the
 * depth, the error source and the flag that silences the outer levels. The public entry points
 * create that record, and on failure the cursor stays where the parse stopped.
 */
#include "vlm_datasystem/vlm_data_statementparser.h"

#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
// How much of a too deeply nested statement its error line shows.
constexpr int kDepthErrorTextLength = 64;

// Only the space character separates; tabs and line ends belong to names.
void SkipSpaces(const char*& cursor, const char* end)
{
    while (cursor < end && *cursor == ' ')
        ++cursor;
}

// A space ends a name as a dot does, so "a b" gives the same two elements as "a.b". A quote is not
// listed and stays part of a name.
bool EndsName(char c)
{
    return c == '(' || c == '.' || c == ')' || c == ',' || c == ' ';
}

int Length(const char* begin, const char* end)
{
    return static_cast<int>(end - begin);
}

// The nesting of one parse. Past the limit the parse fails with one error, and the levels on the way
// out stay silent: their messages would repeat that one line once per level.
struct SNesting
{
    // The start of the whole statement, which the error shows.
    const char* text = nullptr;
    // Held by reference, so the source has to outlive the parse.
    const SVlmDataStatementSource& source;
    // Counts the open argument statements; it is 0 while the outermost statement reads its own
    // elements.
    int depth = 0;
    bool tooDeep = false;
};

bool ParseStatement(const char*& cursor, const char* end, SParsedDataStatement& statement, SNesting& nesting);
bool ParseArguments(const char*& cursor, const char* end, SParsedDataElement& element, SNesting& nesting);

bool ParseElement(const char*& cursor, const char* end, SParsedDataElement& element, SNesting& nesting)
{
    const char* start = cursor;
    while (cursor < end && !EndsName(*cursor))
        ++cursor;
    element.name.assign(start, static_cast<size_t>(cursor - start));
    // The parenthesis must follow the name directly. In "a (x)" the space ends "a", and the
    // arguments go to a second element with an empty name.
    if (cursor < end && *cursor == '(')
    {
        ++cursor;
        SkipSpaces(cursor, end);
        if (!ParseArguments(cursor, end, element, nesting))
        {
            if (!nesting.tooDeep)
                VLM_DATA_STATEMENT_ERROR(nesting.source, "Failed parsing arguments from: '%.*s'",
                                         Length(start, end), start);
            return false;
        }
        SkipSpaces(cursor, end);
        // ParseArguments also succeeds at the end of the text, so a missing parenthesis, or a
        // literal left unclosed, is noticed only here.
        if (cursor >= end || *cursor != ')')
        {
            VLM_DATA_STATEMENT_ERROR(nesting.source,
                                     "Failed parsing arguments from: '%.*s'. Missing parenthesis at end",
                                     Length(start, end), start);
            return false;
        }
        ++cursor;
    }
    SkipSpaces(cursor, end);
    return true;
}

bool ParseStatement(const char*& cursor, const char* end, SParsedDataStatement& statement, SNesting& nesting)
{
    const char* start = cursor;
    while (cursor < end)
    {
        if (*cursor == ')' || *cursor == ',')
            break;
        // The reference holds during the nested parse because deeper levels append to their own
        // lists, not to this one. A failed element stays in the list, partly filled.
        SParsedDataElement& element = statement.elements.emplace_back();
        if (!ParseElement(cursor, end, element, nesting))
        {
            if (!nesting.tooDeep)
                VLM_DATA_STATEMENT_ERROR(nesting.source, "Failed parsing promote/function from: '%.*s'",
                                         Length(start, end), start);
            return false;
        }
        if (cursor >= end)
            break;
        // The dot is optional between elements. "a..b" gives a, an empty name and b, while a
        // trailing dot adds nothing.
        if (*cursor == '.')
            ++cursor;
    }
    // Spaces before the ending ')' or ',' were skipped by the last element and are part of this
    // text.
    statement.text.assign(start, static_cast<size_t>(cursor - start));
    return true;
}

bool ParseArguments(const char*& cursor, const char* end, SParsedDataElement& element, SNesting& nesting)
{
    const char* start = cursor;
    while (cursor < end)
    {
        // Left for ParseElement to consume. Because this is tested before an argument is added,
        // both "()" and the end of "(a,)" add none.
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
        else
        {
            // Every nested statement costs stack here and in the builder, evaluator and destructors
            // that walk the tree, so the depth is bounded before the tree is made.
            if (nesting.depth >= kMaxDataStatementDepth)
            {
                nesting.tooDeep = true;
                VLM_DATA_STATEMENT_ERROR(
                    nesting.source, "Data statement nested deeper than %d levels: '%.*s'...",
                    kMaxDataStatementDepth, std::min(kDepthErrorTextLength, Length(nesting.text, end)),
                    nesting.text);
                return false;
            }
            ++nesting.depth;
            const bool parsed = ParseStatement(cursor, end, *argument, nesting);
            // Restored on success and failure alike, so that in f(a, b) both arguments start from
            // the same depth.
            --nesting.depth;
            if (!parsed)
            {
                if (!nesting.tooDeep)
                    VLM_DATA_STATEMENT_ERROR(nesting.source, "Failed parsing statement from: '%.*s'",
                                             Length(start, end), start);
                return false;
            }
        }
        SkipSpaces(cursor, end);
        // The comma is optional too: after a literal, the next character other than ')' simply
        // starts another argument.
        if (cursor < end && *cursor == ',')
        {
            ++cursor;
            SkipSpaces(cursor, end);
        }
    }
    return true;
}
} // namespace

bool ParseDataStatement(const char*& cursor, const char* end, SParsedDataStatement& statement)
{
    bool tooDeep = false;
    return ParseDataStatement(cursor, end, statement, tooDeep, SVlmDataStatementSource());
}

bool ParseDataStatement(const char*& cursor, const char* end, SParsedDataStatement& statement, bool& tooDeep,
                        const SVlmDataStatementSource& source)
{
    SNesting nesting{cursor, source};
    const bool parsed = ParseStatement(cursor, end, statement, nesting);
    tooDeep = nesting.tooDeep;
    return parsed;
}

bool ParseDataStatementElement(const char*& cursor, const char* end, SParsedDataElement& element)
{
    // Brace initialisation keeps the temporary source alive as long as nesting itself; a
    // constructor taking the reference would leave it dangling.
    SNesting nesting{cursor, SVlmDataStatementSource()};
    return ParseElement(cursor, end, element, nesting);
}

bool ParseDataStatementArguments(const char*& cursor, const char* end, SParsedDataElement& element)
{
    SNesting nesting{cursor, SVlmDataStatementSource()};
    return ParseArguments(cursor, end, element, nesting);
}

void LogDataStatementError(const SLogLocation& location, const SVlmDataStatementSource& source,
                           const char* format, ...)
{
    char message[kLogMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // A negative result means the formatting failed and the buffer can't be relied on, so it
    // becomes an empty text. A message that is too long is cut and still terminated.
    if (std::vsnprintf(message, sizeof(message), format, arguments) < 0)
        message[0] = '\0';
    va_end(arguments);
    // A file takes precedence when a key is given too. The finished message goes through "%s", so
    // percent signs in a statement's text are not read as formats again.
    if (source.file)
        WriteLogMessage(&location, "%s:%d - %s", source.file, source.line, message);
    else if (source.key)
        WriteLogMessage(&location, "loc key '%s' - %s", source.key, message);
    else
        WriteLogMessage(&location, "%s", message);
}
