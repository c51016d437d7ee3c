// Reading throughput of the script text format: a large generated file lexed alone and read into
// persistent objects. Figures are bytes per second; nothing here fails.
#include "bench/script_read_common.h"

namespace
{

using namespace ScriptBench;

void LexScriptFile(benchmark::State& state)
{
    const CString& text = Script();
    for (auto _ : state)
    {
        CVlmArray<char> bytes;
        bytes.Assign(text.data(), static_cast<int>(text.size()));
        CMemoryFile file(&bytes, 1, 0, false);
        CTextLexer lexer(file);
        int tokens = 0;
        while (lexer.GetNextToken() != 0)
        {
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    ReportThroughput(state, text);
}

} // namespace

BENCHMARK(ReadScriptFile)->Unit(benchmark::kMillisecond);
BENCHMARK(LexScriptFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
