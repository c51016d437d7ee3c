// How long a localised text that doubles takes before its budget stops it, on both roads a text
// reaches other keys ($KEY$ references and statements that select texts), against the time of the
// 1,024 look-ups that a budget of 1,024 look-ups in all allowed; and how long the long texts that
// come out whole take. Figures are milliseconds a text, the best of several runs; nothing fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_localize/localize.h"

namespace
{

// The levels of the doubling files a game may ship by mistake, each naming the next twice.
constexpr int kDoublingLevels = 40;
constexpr int kRuns = 7;
// A doubling text may take this many times the 1,024 look-ups of the old budget.
constexpr double kDoublingRatioGoal = 1.5;

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string KeyReference(const std::string& key)
{
    return "$" + key + "$";
}

std::string Selection(const std::string& key)
{
    return "[SelectLocalization(Not('(bool)no'), '" + key + "', '" + key + "')]";
}

void Define(const Entries& entries)
{
    CreateLocalizationState(true);
    SLanguageTable* table = FindOrCreateLanguage(GetLocalizationState(), "l_english");
    for (const auto& [key, text] : entries)
        AddLocalizationEntry(table, key.c_str(), text.c_str(), 0, -1, false);
    SortLanguageIndexes();
    SelectLanguage("l_english");
}

// The best time of one DataLocalizeKey of the key, in milliseconds.
double Milliseconds(const char* key)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        const CString text = DataLocalizeKey(key);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void Road(const char* name, std::string (*reference)(const std::string&))
{
    Entries entries;
    entries.emplace_back("DOUBLING", reference("DOUBLING_0"));
    for (int level = 0; level < kDoublingLevels; ++level)
    {
        const std::string next = reference("DOUBLING_" + std::to_string(level + 1));
        entries.emplace_back("DOUBLING_" + std::to_string(level), next + next);
    }
    entries.emplace_back("DOUBLING_" + std::to_string(kDoublingLevels), "");
    std::string oldBudget;
    std::string many;
    for (int i = 0; i < 5000; ++i)
    {
        const std::string word = "WORD_" + std::to_string(i);
        entries.emplace_back(word, "w");
        if (i < kLocalizeMaxLookups)
            oldBudget += reference(word);
        many += reference(word);
    }
    entries.emplace_back("OLD_BUDGET", oldBudget);
    entries.emplace_back("MANY", many);
    Define(entries);
    const double doubling = Milliseconds("DOUBLING");
    const double yardstick = Milliseconds("OLD_BUDGET");
    const double ratio = doubling / yardstick;
    std::printf(
        "%-10s 40-level doubling text   %8.3f ms  (1,024 look-ups %8.3f ms)  ratio %.2f  goal <= %.1f  %s\n",
        name, doubling, yardstick, ratio, kDoublingRatioGoal, ratio <= kDoublingRatioGoal ? "met" : "MISSED");
    std::printf("%-10s 5,000 references, whole  %8.3f ms\n", name, Milliseconds("MANY"));
    DestroyLocalizationState();
}

} // namespace

int main()
{
    CVlmDataFactory factory;
    SetDataFactory(&factory);
    Road("$KEY$", &KeyReference);
    Road("statement", &Selection);
    SetDataFactory(nullptr);
    return 0;
}
