// The data-statement parser: a statement text becomes a tree of names and arguments, before any name
// is resolved against the data factory.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_string.h"

#include <cstdint>
#include <vector>

// Where a statement's text was written, named by every error of its parse and build: a file and
// line (a .gui text) or a localisation key; neither when the caller knows no place.
struct SVlmDataStatementSource
{
    const char* file = nullptr;
    int32_t line = 0;
    const char* key = nullptr;
};

// Logs "file:line - message", "loc key 'key' - message", or the message alone without a place.
void LogDataStatementError(const SLogLocation& location, const SVlmDataStatementSource& source,
                           const char* format, ...) __attribute__((format(printf, 3, 4)));

#define VLM_DATA_STATEMENT_ERROR(source, ...)                                                                \
    do                                                                                                       \
    {                                                                                                        \
        static constexpr SLogLocation vlmLogLocation = {__FILE__, __LINE__, LOG_CHANNEL_ERROR};              \
        LogDataStatementError(vlmLogLocation, (source), __VA_ARGS__);                                        \
    } while (0)

struct SParsedDataElement;

// A whole statement, or one argument of an element. The two records hold each other, so the outer
// list is a standard vector, which takes an element type that is not yet complete.
struct SParsedDataStatement
{
    // In text order; empty for a literal.
    std::vector<SParsedDataElement> elements;
    // The exact source text the statement covers; a literal keeps its quotes.
    CString text;
    bool literal = false;
};

// One step of a chain: a name with its optional argument list.
struct SParsedDataElement
{
    CVlmArray<SParsedDataStatement> arguments;
    // Possibly empty (a space where a name was expected).
    CString name;
};

// Statements nest at most this deep (an argument's statement is one level below its element's); a
// deeper one fails to parse with one error.
constexpr int kMaxDataStatementDepth = 256;

// Each parser takes the cursor by reference and leaves it behind what it read; end is exclusive and
// the text need not be terminated. Failures log every level on the way out, innermost first.

// A chain of elements, ended by ')' or ',' (neither consumed) or by the end of the text.
bool ParseDataStatement(const char*& cursor, const char* end, SParsedDataStatement& statement);
// As above, with the errors naming the source; tooDeep tells a failure of nesting, which has already
// said all there is to say.
bool ParseDataStatement(const char*& cursor, const char* end, SParsedDataStatement& statement, bool& tooDeep,
                        const SVlmDataStatementSource& source);
// A name, then optionally '(' arguments ')'.
bool ParseDataStatementElement(const char*& cursor, const char* end, SParsedDataElement& element);
// The arguments after an element's '(', up to but not including the closing ')'.
bool ParseDataStatementArguments(const char*& cursor, const char* end, SParsedDataElement& element);
