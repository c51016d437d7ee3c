// Any bytes as data statements, one a line, each parsed and built against the registered vocabulary of
// the engine and its GUI.
#include "fuzz_support.h"

#include "vlm_datasystem/vlm_data_factory.h"

#include <cstring>
#include <vector>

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
    // Lines in turn as a function statement (a callback or a bound property) and as a promote-only one
    // (a data context).
    bool endsInFunction = true;
    while (text < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(text, '\n', end - text));
        if (!lineEnd)
            lineEnd = end;
        // An exact-size copy, so that a read past the statement's end is a read past an allocation.
        const std::vector<char> line(text, lineEnd);
        SVlmDataStatement statement;
        factory.BuildStatement(line.data(), static_cast<int>(line.size()), statement, endsInFunction);
        endsInFunction = !endsInFunction;
        text = lineEnd + 1;
    }
    return 0;
}
