// Any bytes as data statements, one a line: parsed, then built against the registered vocabulary of
// the engine and its GUI, as a function statement and as a promote-only one (a data context).
#include "fuzz_support.h"

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_statementparser.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    SetDataFactory(new CVlmDataFactory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CVlmDataFactory& factory = *GetDataFactory();
    const char* text = reinterpret_cast<const char*>(data);
    const char* const end = text + size;
    while (text < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', end - text));
        if (!lineEnd)
            lineEnd = end;
        // Exact-size copies, so that a read past the statement's end is a read past an allocation.
        const std::vector<char> line(text, lineEnd);
        const int length = static_cast<int>(line.size());
        {
            const char* cursor = line.data();
            SParsedDataStatement parsed;
            ParseDataStatement(cursor, line.data() + length, parsed);
        }
        {
            SVlmDataStatement statement;
            factory.BuildStatement(line.data(), length, statement, true);
        }
        {
            SVlmDataStatement statement;
            factory.BuildStatement(line.data(), length, statement, false);
        }
        factory.GetStatementType(line.data(), length);
        text = lineEnd + 1;
    }
    return 0;
}
