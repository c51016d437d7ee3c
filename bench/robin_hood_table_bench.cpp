// Compares CVlmRobinHoodTable with std::unordered_map and absl::flat_hash_map on insert, find hit,
// find miss and erase, then prints each map's time per operation relative to the robin-hood table.
#include "vlm_core/vlm_robin_hood_table.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// Keys of the engine's name tables are short texts; most fit the string's inline buffer.
struct SAbslStringHash
{
    // Hashing goes through a view of the key's characters, so equal texts hash alike wherever they
    // are stored.
    size_t operator()(const CString& key) const { return absl::Hash<std::string_view>()(key); }
};

// Adapter that gives a map one static interface: kName, Map, Insert, Contains and Erase. The
// benchmark templates take it as their Maps parameter, so the choice of map is made at compile
// time.
struct SRobinHood
{
    // First part of the benchmark names; PrintRatios builds its lookups from the same constant, so
    // both sides stay in step.
    static constexpr const char* kName = "CVlmRobinHoodTable";
    template <typename K>
    using Map = CVlmRobinHoodTable<K, int>;

    template <typename K>
    static void Insert(Map<K>& map, const K& key, int value)
    {
        map.Insert(key, value);
    }
    template <typename K>
    static bool Contains(const Map<K>& map, const K& key)
    {
        return map.Find(key) != map.End();
    }
    template <typename K>
    static void Erase(Map<K>& map, const K& key)
    {
        // The erase goes through Find, so the lookup is part of the measured time, as it is in the
        // other maps' erase by key. BM_Erase passes each stored key once, so the key is present.
        map.Erase(map.Find(key));
    }
};

template <typename K>
struct SStdHash
{
    using Type = std::hash<K>;
};
template <>
struct SStdHash<CString>
{
    // The engine keys its standard maps of names with the table's own hash.
    using Type = CVlmKeyHash;
};

struct SUnorderedMap
{
    static constexpr const char* kName = "std::unordered_map";
    template <typename K>
    using Map = std::unordered_map<K, int, typename SStdHash<K>::Type>;

    // The whole map type is the template parameter, not Map<K>, so that SFlatHashMap can inherit
    // these functions and use them on its own map.
    template <typename M, typename K>
    static void Insert(M& map, const K& key, int value)
    {
        // The benchmark keys are distinct, so this inserts and does not overwrite.
        map.insert_or_assign(key, value);
    }
    template <typename M, typename K>
    static bool Contains(const M& map, const K& key)
    {
        return map.find(key) != map.end();
    }
    template <typename M, typename K>
    static void Erase(M& map, const K& key)
    {
        map.erase(key);
    }
};

template <typename K>
struct SAbslHash
{
    using Type = absl::Hash<K>;
};
template <>
struct SAbslHash<CString>
{
    using Type = SAbslStringHash;
};

// Hides kName and Map of the base and reuses its three operations, which compile for both maps
// because the calls have the same form.
struct SFlatHashMap : SUnorderedMap
{
    static constexpr const char* kName = "absl::flat_hash_map";
    template <typename K>
    using Map = absl::flat_hash_map<K, int, typename SAbslHash<K>::Type>;
};

// Has no general definition: a new key type needs its own specialization.
template <typename K>
K MakeKey(uint32_t number);

template <>
int MakeKey<int>(uint32_t number)
{
    // Numbers above 2147483647 become negative keys, but distinct numbers stay distinct.
    return static_cast<int>(number);
}

template <>
CString MakeKey<CString>(uint32_t number)
{
    // The longest text, "name_4294967295", takes 15 characters and the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "name_%u", number);
    return CString(text);
}

template <typename K>
struct SKeys
{
    std::vector<K> stored;  // in insertion order
    std::vector<K> lookups; // the stored keys again, in another order
    std::vector<K> absent;  // never stored
};

// Distinct random keys. Lookups run in an order of their own: in the engine, names are not looked
// up in the order they were registered, and a map whose nodes were allocated in lookup order would
// get its cache misses for free.
template <typename K>
const SKeys<K>& Keys(int count)
{
    // One cache per key type, kept for the whole program. References into a std::map survive later
    // insertions, so the result stays valid when another count is added.
    static std::map<int, SKeys<K>> cache;
    SKeys<K>& keys = cache[count];
    if (keys.stored.empty())
    {
        // Seeding with the count gives every map the same keys in the same order, on each run of
        // the program.
        std::mt19937 random(static_cast<uint32_t>(count));
        // Twice as many numbers as needed: the first half is stored and the second half is absent,
        // so the two sets cannot overlap.
        std::vector<uint32_t> numbers(static_cast<size_t>(count) * 2);
        std::iota(numbers.begin(), numbers.end(), 0u);
        std::shuffle(numbers.begin(), numbers.end(), random);
        for (int i = 0; i < count; ++i)
        {
            // The multiplication wraps at 32 bits, and an odd factor maps distinct numbers to
            // distinct results: 1 gives 2654435761, 2 gives 1013904226.
            keys.stored.push_back(MakeKey<K>(numbers[i] * 2654435761u));
            keys.absent.push_back(MakeKey<K>(numbers[count + i] * 2654435761u));
        }
        keys.lookups = keys.stored;
        std::shuffle(keys.lookups.begin(), keys.lookups.end(), random);
    }
    return keys;
}

template <typename Maps, typename K>
typename Maps::template Map<K> Filled(int count)
{
    typename Maps::template Map<K> map;
    const std::vector<K>& keys = Keys<K>(count).stored;
    for (int i = 0; i < count; ++i)
        Maps::Insert(map, keys[i], i);
    return map;
}

template <typename Maps, typename K>
void BM_Insert(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<K>& keys = Keys<K>(count).stored;
    for (auto _ : state)
    {
        // The map starts empty without reserving room, so its growth is timed, and so is its
        // destruction at the end of each pass.
        typename Maps::template Map<K> map;
        for (int i = 0; i < count; ++i)
            Maps::Insert(map, keys[i], i);
        benchmark::DoNotOptimize(map);
    }
    // Makes the library report items_per_second, without which CRatioReporter skips the run.
    state.SetItemsProcessed(state.iterations() * count);
}

template <typename Maps, typename K, bool Hit>
void BM_Find(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Fetched before the loop, so making the keys is not timed. Both lists hold count keys, and a
    // pass does the same number of lookups for hits and misses.
    const std::vector<K>& keys = Hit ? Keys<K>(count).lookups : Keys<K>(count).absent;
    const auto map = Filled<Maps, K>(count);
    for (auto _ : state)
    {
        int found = 0;
        // Adds up to count for hits and 0 for misses; using the sum keeps the lookups from being
        // optimized away.
        for (int i = 0; i < count; ++i)
            found += Maps::Contains(map, keys[i]);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <typename Maps, typename K>
void BM_Erase(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<K>& keys = Keys<K>(count).lookups;
    const auto full = Filled<Maps, K>(count);
    for (auto _ : state)
    {
        // Each pass empties its map and needs a fresh copy, which is made with the clock stopped.
        state.PauseTiming();
        auto map = full;
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            Maps::Erase(map, keys[i]);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// RegisterMap picks these by index, so their order must match its list of benchmark functions.
const char* const kOperations[] = {"insert", "find hit", "find miss", "erase"};
const int kSizes[] = {1000, 100000, 1000000};

template <typename Maps, typename K>
void RegisterMap(const char* keyName)
{
    // With the size added by Arg, a full name reads "CVlmRobinHoodTable/int/find hit/1000". Lookup
    // rebuilds exactly this form.
    const std::string prefix = std::string(Maps::kName) + "/" + keyName + "/";
    benchmark::internal::Benchmark* runs[] = {
        benchmark::RegisterBenchmark((prefix + kOperations[0]).c_str(), BM_Insert<Maps, K>),
        benchmark::RegisterBenchmark((prefix + kOperations[1]).c_str(), BM_Find<Maps, K, true>),
        benchmark::RegisterBenchmark((prefix + kOperations[2]).c_str(), BM_Find<Maps, K, false>),
        benchmark::RegisterBenchmark((prefix + kOperations[3]).c_str(), BM_Erase<Maps, K>),
    };
    for (benchmark::internal::Benchmark* run : runs)
    {
        for (int size : kSizes)
            run->Arg(size);
        // Affects only the console output; the ratios come from the items per second.
        run->Unit(benchmark::kMicrosecond);
    }
}

// Keeps the nanoseconds per operation of every run for the ratio table.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto items = run.counters.find("items_per_second");
            // A run left out here has no entry, and the test for a positive rate also protects the
            // division below.
            if (run.error_occurred || items == run.counters.end() || items->second.value <= 0)
                continue;
            // 50,000,000 items per second become 20 ns. A name reported again replaces its earlier
            // figure.
            m_NanosecondsPerItem[run.benchmark_name()] = 1e9 / items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf(
            "\nTime per operation relative to CVlmRobinHoodTable (above 1.00: the table is faster)\n");
        std::printf("%-8s %-10s %9s %14s %14s %14s %14s\n", "key", "operation", "entries", "table ns/op",
                    "unordered_map", "flat_hash_map", "");
        // These texts must equal the key names main passes to RegisterMap.
        for (const char* key : {"int", "CString"})
        {
            for (const char* operation : kOperations)
            {
                for (int size : kSizes)
                {
                    const double table = Lookup(SRobinHood::kName, key, operation, size);
                    const double standard = Lookup(SUnorderedMap::kName, key, operation, size);
                    const double flat = Lookup(SFlatHashMap::kName, key, operation, size);
                    // Without a figure for the table, for example when a filter left it out, there
                    // is nothing to divide by and the row is dropped.
                    if (table <= 0)
                        continue;
                    // With the table at 20 ns, 50 ns for the standard map prints 2.50x and 15 ns
                    // for the flat map 0.75x. The remark in the last column depends on the
                    // standard map alone.
                    std::printf("%-8s %-10s %9d %14.2f %13.2fx %13.2fx %14s\n", key, operation, size, table,
                                standard / table, flat / table, standard >= table ? "" : "slower than std");
                }
            }
        }
    }

private:
    // Returns 0 for a run that was not recorded; recorded figures are above 0.
    double Lookup(const char* map, const char* key, const char* operation, int size) const
    {
        const auto found = m_NanosecondsPerItem.find(std::string(map) + "/" + key + "/" + operation + "/" +
                                                     std::to_string(size));
        return found == m_NanosecondsPerItem.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> m_NanosecondsPerItem;
};
} // namespace

int main(int argc, char** argv)
{
    // Each call registers four operations at three sizes. All six calls must come before the run
    // starts.
    RegisterMap<SRobinHood, int>("int");
    RegisterMap<SUnorderedMap, int>("int");
    RegisterMap<SFlatHashMap, int>("int");
    RegisterMap<SRobinHood, CString>("CString");
    RegisterMap<SUnorderedMap, CString>("CString");
    RegisterMap<SFlatHashMap, CString>("CString");

    // Takes the library's own flags, such as the filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the figures gathered during the run, so it can only follow it.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
