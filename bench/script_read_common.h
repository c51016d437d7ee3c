// The script benchmark's generated file, the persistent objects it is read into and its throughput
// figure, shared by the benchmarks that compare their reading with it.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_file.h"

namespace ScriptBench
{

// Roughly what settings, GUI and font files hold: nested blocks of keyword keys, numbers, strings,
// comments, variables and a few expressions.
inline CString MakeScript(int objects)
{
    CString text = "# generated\n@margin = 4\n";
    for (int i = 0; i < objects; ++i)
    {
        text += "object = {\n";
        text += "\tname = \"widget_" + std::to_string(i) + "\" # a comment\n";
        text += "\tx = " + std::to_string(i % 640) + "\n";
        text += "\ty = @[margin * 2 + " + std::to_string(i % 7) + "]\n";
        text += "\tdebug = yes\n";
        text += "\tcolor = rgb { 255 128 0 255 }\n";
        text += "\tobject = {\n\t\tx = -12\n\t\ttext = \"nested \\\"quoted\\\" text\"\n\t}\n";
        text += "}\n";
    }
    return text;
}

class CBenchObject : public CPersistent
{
public:
    void ReadStatement(CReader& reader, int keyId) override
    {
        switch (keyId)
        {
        case 27:
        case 143:
            reader.ReadString(m_Text);
            break;
        case 32:
            reader.ReadInt(m_X);
            break;
        case 33:
            reader.ReadFloat(m_Y);
            break;
        case 248:
            reader.ReadBool(m_Debug);
            break;
        case 86:
            reader.ReadColor(m_Color[0], m_Color[1], m_Color[2], m_Color[3]);
            break;
        case 65:
            m_Children.push_back(std::make_unique<CBenchObject>());
            m_Children.back()->ReadBlock(reader);
            break;
        default:
            CPersistent::ReadStatement(reader, keyId);
            break;
        }
    }

private:
    CString m_Text;
    int32_t m_X = 0;
    float m_Y = 0;
    bool m_Debug = false;
    float m_Color[4] = {};
    std::vector<std::unique_ptr<CBenchObject>> m_Children;
};

inline const CString& Script()
{
    static const CString text = MakeScript(40000);
    return text;
}

// Decimal megabytes per second, beside the file's size.
inline void ReportThroughput(benchmark::State& state, const CString& text)
{
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    state.counters["file_MB"] = megabytes;
    state.counters["MB"] =
        benchmark::Counter(megabytes * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

inline void ReadScriptFile(benchmark::State& state)
{
    const CString& text = Script();
    for (auto _ : state)
    {
        CVlmArray<char> bytes;
        bytes.Assign(text.data(), static_cast<int>(text.size()));
        CMemoryFile file(&bytes, 1, 0, false);
        CTextLexer lexer(file);
        CReader reader(lexer);
        CBenchObject root;
        root.ReadBlock(reader);
        benchmark::DoNotOptimize(&root);
    }
    ReportThroughput(state, text);
}

} // namespace ScriptBench
