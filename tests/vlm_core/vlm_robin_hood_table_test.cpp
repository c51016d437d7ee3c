/*
 * Checks a Robin Hood hash table from two sides. Hash functions passed as template arguments put
 * keys into chosen home buckets, so that the tests can work out by hand where an entry lands,
 * which one it displaces and when the table grows. Random operations then run on the table and on
 * std::unordered_map side by side, and the contents are compared. An entry's distance counts from
 * 1 in its home bucket, which is the hash masked by GetMask(). Growth moves entries, so the tests
 * look keys up again after inserting instead of keeping pointers.
 */
#include "vlm_core/vlm_robin_hood_table.h"

#include "log_capture.h"
#include "platform/debug_output.h"
#include "tests/platform/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Spreads small integer keys one per home bucket, so that only the load rule grows the table.
struct SIdentityHash
{
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key); }
};

// Every key has home bucket 0 until the table has more than 256 home buckets.
struct SSameHomeHash
{
    // Key 1 hashes to 256 and key 2 to 512: a mask of 255 gives 0 for both, while a mask of 511
    // sends key 1 to bucket 256.
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key) << 8; }
};

// Groups of keys share one hash, and the homes of neighbouring groups lie three buckets apart:
// their probe runs overlap, so displacement walks, their overflow and growth by probe distance
// all happen at small sizes.
struct SCollidingHash
{
    // Keys 0 to 3 hash to 0, keys 4 to 7 to 3, and keys 8 to 11 to 6.
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key / 4) * 3; }
    // String keys end in their number.
    uint32_t operator()(const CString& key) const
    {
        // "kk12" gives 12 and so hash 9. A key without a digit would throw.
        return (*this)(std::stoi(key.substr(key.find_first_of("0123456789"))));
    }
};

template <typename Table>
int BucketIndex(Table& table, typename Table::SEntry* position)
{
    // Bucket 0 is occupied in the tables these tests build, so Begin() is the array's start.
    return static_cast<int>(position - table.Begin());
}

TEST(RobinHoodTable, EmptyTableSharesBucketsAndFindsNothing)
{
    CVlmRobinHoodTable<int, int> table;
    EXPECT_TRUE(table.UsesSharedEmptyBuckets());
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetMask(), 0u);
    EXPECT_EQ(table.GetMaxProbeDistance(), 0);
    EXPECT_FLOAT_EQ(table.GetMaxLoad(), 0.9f);
    EXPECT_EQ(table.Find(42), table.End());
    EXPECT_EQ(table.Begin(), table.End());
    // Clearing runs while the buckets are the shared ones, and the table must still be usable as a
    // source for the copy below.
    table.Clear();

    // A copy of an empty table also stays on the shared buckets.
    const CVlmRobinHoodTable<int, int> copy(table);
    EXPECT_TRUE(copy.UsesSharedEmptyBuckets());
    EXPECT_EQ(copy.Find(1), copy.End());
}

TEST(RobinHoodTable, GrowsAtTheLoadLimit)
{
    // (count + 1) / (home buckets - 1) may not pass 0.9: 8 home buckets hold 6 entries, 16 hold 13.
    struct Case
    {
        int insertions;
        uint32_t homeBuckets;
        int maxProbeDistance;
    };
    // The rows pair the last insertion that fits with the first that doubles the table, as 6 and 7
    // do. The maximum distance is the exponent of the size plus 2: 2^3 buckets give 5 and 2^8 give
    // 10. One table runs through all rows, so their insertions must rise.
    const Case cases[] = {{1, 8, 5},   {6, 8, 5},   {7, 16, 6},   {13, 16, 6},   {14, 32, 7},   {27, 32, 7},
                          {28, 64, 8}, {56, 64, 8}, {57, 128, 9}, {114, 128, 9}, {115, 256, 10}};
    CVlmRobinHoodTable<int, int, SIdentityHash> table;
    int inserted = 0;
    for (const Case& c : cases)
    {
        while (inserted < c.insertions)
        {
            table.Insert(inserted, inserted);
            ++inserted;
        }
        EXPECT_EQ(table.GetMask() + 1, c.homeBuckets) << c.insertions << " insertions";
        EXPECT_EQ(table.GetMaxProbeDistance(), c.maxProbeDistance) << c.insertions << " insertions";
        EXPECT_EQ(table.GetCount(), c.insertions);
    }
}

TEST(RobinHoodTable, GrowsBeforeAProbeWouldPassTheMaximumDistance)
{
    CVlmRobinHoodTable<int, int, SSameHomeHash> table;
    // The keys fill buckets 0 to 4 in insertion order, with distances 1 to 5. The load limit would
    // allow a sixth entry in 8 home buckets, so the next growth is due to the distance alone.
    for (int key = 0; key < 5; ++key)
        table.Insert(key, key);
    ASSERT_EQ(table.GetMask(), 7u);
    for (int key = 0; key < 5; ++key)
    {
        EXPECT_EQ(BucketIndex(table, table.Find(key)), key);
        EXPECT_EQ(table.Find(key)->distance, key + 1);
    }

    // The sixth key would need distance 6 with a maximum of 5: the table doubles first.
    table.Insert(5, 5);
    EXPECT_EQ(table.GetMask(), 15u);
    EXPECT_EQ(table.GetMaxProbeDistance(), 6);
    EXPECT_EQ(table.Find(5)->distance, 6);
    // The seventh key would need distance 7 where 16 home buckets allow 6, so the table doubles
    // again at less than half its load.
    table.Insert(6, 6);
    EXPECT_EQ(table.GetMask(), 31u);
    for (int key = 0; key < 7; ++key)
        EXPECT_EQ(table.Find(key)->GetValue(), key);
}

// Hash values chosen per key, to lay out probe runs by hand.
struct SChosenHash
{
    // The hundreds of a key are its hash and the rest tells keys apart: 1 and 2 share home 0, 101
    // and 102 share home 1.
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key) / 100; }
};

// An entry gives up its bucket only to one that would stand there at a strictly greater distance.
// Key 2 reaches bucket 1 with distance 2 and finds 101 there with distance 1, so 101 has to move.
TEST(RobinHoodTable, NewEntryDisplacesRicherEntriesAndNeverTies)
{
    CVlmRobinHoodTable<int, int, SChosenHash> table;
    table.Insert(101, 0); // home 1, in its home bucket
    table.Insert(1, 0);   // home 0, in its home bucket
    table.Insert(2, 0);   // home 0: takes bucket 1 from the richer 101, which moves on to bucket 2
    EXPECT_EQ(BucketIndex(table, table.Find(1)), 0);
    EXPECT_EQ(BucketIndex(table, table.Find(2)), 1);
    EXPECT_EQ(table.Find(2)->distance, 2);
    EXPECT_EQ(BucketIndex(table, table.Find(101)), 2);
    EXPECT_EQ(table.Find(101)->distance, 2);

    // At bucket 1 it has distance 1 against the 2 of key 2, and at bucket 2 it has 2 against the 2
    // of key 101. Neither gives way, so it settles in bucket 3.
    table.Insert(102, 0); // home 1: ties with 101 at bucket 2 and passes it
    EXPECT_EQ(BucketIndex(table, table.Find(101)), 2);
    EXPECT_EQ(BucketIndex(table, table.Find(102)), 3);
    EXPECT_EQ(table.Find(102)->distance, 3);
}

// Covers the second part of an insertion, where the displaced entry looks for a new place by the
// same strict rule. Swapping on a tie would leave 101 in bucket 2 and push 102 to bucket 3.
TEST(RobinHoodTable, CarriedEntryPassesEqualDistances)
{
    CVlmRobinHoodTable<int, int, SChosenHash> table;
    table.Insert(1, 0);   // home 0, bucket 0
    table.Insert(101, 0); // home 1, bucket 1
    table.Insert(102, 0); // home 1, bucket 2, distance 2
    table.Insert(2, 0);   // home 0: takes bucket 1; 101 is carried with distance 2 and passes 102
    EXPECT_EQ(BucketIndex(table, table.Find(2)), 1);
    EXPECT_EQ(BucketIndex(table, table.Find(102)), 2);
    EXPECT_EQ(table.Find(102)->distance, 2);
    EXPECT_EQ(BucketIndex(table, table.Find(101)), 3);
    EXPECT_EQ(table.Find(101)->distance, 3);
}

TEST(RobinHoodTable, GrowsWhenACarriedEntryWouldPassTheMaximumDistance)
{
    CVlmRobinHoodTable<int, int, SChosenHash> table;
    table.Insert(1, 1);
    // These six share home 1 and end in buckets 1 to 6 with distances 1 to 6. The last one stands
    // at the maximum, so the run cannot become longer at this size.
    for (int key = 101; key <= 106; ++key)
        table.Insert(key, key);
    ASSERT_EQ(table.GetMask(), 15u);
    ASSERT_EQ(table.GetMaxProbeDistance(), 6);
    ASSERT_EQ(BucketIndex(table, table.Find(106)), 6);

    // The search for 2 stops at bucket 1 with probe 2, but the carried 101 would need distance 7.
    table.Insert(2, 2);
    EXPECT_EQ(table.GetMask(), 31u);
    // Growth happens with an entry in hand, which must be neither lost nor inserted twice: seven
    // entries and the new one make 8.
    EXPECT_EQ(table.GetCount(), 8);
    for (int key : {1, 2, 101, 102, 103, 104, 105, 106})
    {
        ASSERT_NE(table.Find(key), table.End()) << key;
        EXPECT_EQ(table.Find(key)->GetValue(), key);
    }
}

TEST(RobinHoodTable, EraseShiftsTheProbeRunBack)
{
    CVlmRobinHoodTable<int, int, SSameHomeHash> table;
    for (int key = 0; key < 3; ++key)
        table.Insert(key, 10 + key);
    // Key 9 also has home 0 and stands in bucket 3, behind keys 0 to 2.
    table.Insert(9, 19); // the last of the run: nothing follows to shift back
    table.Erase(table.Find(9));
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.Find(9), table.End());

    typename decltype(table)::SEntry* first = table.Find(0);
    // Keys 1 and 2 each move back one bucket and their distances drop by one. The returned
    // position is the bucket just erased, now holding key 1, so a loop that erases must look at it
    // again before moving on.
    typename decltype(table)::SEntry* position = table.Erase(first);
    EXPECT_EQ(position, first);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(position->GetKey(), 1);
    EXPECT_EQ(position->distance, 1);
    EXPECT_EQ(BucketIndex(table, table.Find(2)), 1);
    EXPECT_EQ(table.Find(2)->distance, 2);
    EXPECT_EQ(table.Find(2)->GetValue(), 12);
    // The bucket freed at the end of the run becomes truly empty; no marker of a deleted entry
    // stays behind.
    EXPECT_TRUE(table.Begin()[2].IsEmpty());
    EXPECT_EQ(table.Find(0), table.End());

    // Erasing an absent key's position, or an empty bucket, leaves the table as it was.
    EXPECT_EQ(table.Erase(table.Find(0)), table.End());
    table.Erase(table.Begin() + 2);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.Find(2)->GetValue(), 12);
}

TEST(RobinHoodTable, FindOrInsertKeepsAndInsertOverwrites)
{
    CVlmRobinHoodTable<CString, CString> table;
    const CString key("alpha");
    // The caller passes the hash, which must be HashKey() of the same key. The bool tells whether
    // an entry was inserted.
    std::pair<CVlmRobinHoodTable<CString, CString>::SEntry*, bool> result =
        table.FindOrInsert(table.HashKey(key), key, CString("first"));
    EXPECT_TRUE(result.second);
    // The key is present, so the value passed is dropped and the position of the existing entry
    // comes back.
    result = table.FindOrInsert(table.HashKey(key), key, CString("second"));
    EXPECT_FALSE(result.second);
    EXPECT_EQ(result.first->GetValue(), "first");

    // Without a value argument the new entry gets a default one, here an empty string.
    result = table.FindOrInsert(table.HashKey(CString("beta")), CString("beta"));
    EXPECT_TRUE(result.second);
    EXPECT_EQ(result.first->GetValue(), "");

    EXPECT_EQ(table.Insert(key, CString("third"))->GetValue(), "third");
    EXPECT_EQ(table.GetCount(), 2);
}

TEST(RobinHoodTable, CStringKeysAreFoundByZeroTerminatedText)
{
    CVlmRobinHoodTable<CString, int> table;
    table.Insert(CString("gui"), 1);
    table.Insert(CString("gu"), 2);
    // The length of 5 keeps the zero and the "x" in the key. It must become an entry of its own:
    // if it were equal to "gui", this insertion would overwrite the 1.
    table.Insert(CString(std::string("gui\0x", 5)), 3);
    // A CString and plain text must hash alike, or Find("gui") would start from the wrong home
    // bucket.
    EXPECT_EQ(table.HashKey(CString("gui")), CVlmKeyHash()("gui"));
    ASSERT_NE(table.Find("gui"), table.End());
    EXPECT_EQ(table.Find("gui")->GetValue(), 1);
    EXPECT_EQ(table.Find("gu")->GetValue(), 2);
    EXPECT_EQ(table.Find("g"), table.End());
    EXPECT_EQ(table.Find("GUI"), table.End());
    // Plain text ends at its first zero, so this key has to be looked up as a CString.
    EXPECT_EQ(table.Find(CString(std::string("gui\0x", 5)))->GetValue(), 3);
}

TEST(RobinHoodTable, ClearKeepsTheBuckets)
{
    CVlmRobinHoodTable<CString, int> table;
    for (int i = 0; i < 100; ++i)
        table.Insert(CString("key" + std::to_string(i)), i);
    // The size is read back instead of written as a number, since it depends on the probe
    // distances of these keys as well as on the load.
    const uint32_t mask = table.GetMask();
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetMask(), mask);
    EXPECT_EQ(table.Begin(), table.End());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(table.Find(CString("key" + std::to_string(i))), table.End());
    // The kept buckets must take new entries as they are, without growing.
    table.Insert(CString("again"), 1);
    EXPECT_EQ(table.GetMask(), mask);
    EXPECT_EQ(table.Find("again")->GetValue(), 1);
}

TEST(RobinHoodTable, CopySizesForTheSourceCount)
{
    // 1.9 x count + 1, rounded up to a power of two; a table of 2 home buckets grows to 8 at once.
    struct Case
    {
        int entries;
        uint32_t homeBuckets;
    };
    // The product is cut to a whole number before it is rounded up: 2 entries give 4.8 and so 4, 4
    // give 8.6 and so 8, 10 give 20 and so 32, 100 give 191 and so 256. One entry gives 2.9 and so
    // 2, the size that grows at once.
    const Case cases[] = {{1, 8}, {2, 4}, {4, 8}, {10, 32}, {100, 256}};
    for (const Case& c : cases)
    {
        CVlmRobinHoodTable<int, CString> source;
        for (int i = 0; i < c.entries; ++i)
            source.Insert(i * 7, CString(std::to_string(i)));
        // The copy may have fewer buckets than its source, as with 2 entries (8 against 4), so
        // entries must be placed anew and not copied bucket by bucket.
        const CVlmRobinHoodTable<int, CString> copy(source);
        EXPECT_EQ(copy.GetMask() + 1, c.homeBuckets) << c.entries << " entries";
        ASSERT_EQ(copy.GetCount(), c.entries);
        for (int i = 0; i < c.entries; ++i)
            EXPECT_EQ(copy.Find(i * 7)->GetValue(), std::to_string(i));
    }
}

TEST(RobinHoodTable, MoveLeavesTheSourceEmpty)
{
    CVlmRobinHoodTable<CString, CString> source;
    source.Insert(CString("a"), CString("long enough to live on the heap, not inline"));
    CVlmRobinHoodTable<CString, CString> moved(std::move(source));
    EXPECT_TRUE(source.UsesSharedEmptyBuckets());
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.Find("a"), source.End());
    EXPECT_FLOAT_EQ(source.GetMaxLoad(), 0.9f);
    EXPECT_EQ(moved.Find("a")->GetValue(), "long enough to live on the heap, not inline");

    CVlmRobinHoodTable<CString, CString> target;
    target.Insert(CString("b"), CString("replaced, and freed without a leak"));
    // The target's own entry must go before it takes over the buckets of the other table.
    target = std::move(moved);
    EXPECT_TRUE(moved.UsesSharedEmptyBuckets());
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target.Find("b"), target.End());
    EXPECT_NE(target.Find("a"), target.End());
    // A table that was moved from is an ordinary empty one and leaves the shared buckets on its
    // next insertion.
    source.Insert(CString("reused"), CString("after the move"));
    EXPECT_EQ(source.GetCount(), 1);
}

// Counts how often keys are hashed.
struct SCountingHash
{
    // Static because the table is given only the type of the hash; the tests set it back to 0
    // before each count.
    static inline int calls = 0;
    template <typename T>
    uint32_t operator()(T key) const
    {
        ++calls;
        return CVlmKeyHash()(key);
    }
};

TEST(RobinHoodTable, EightByteEntriesKeepTheirHashThroughGrowth)
{
    static_assert(CVlmRobinHoodTable<uint64_t, int>::kKeepsHash);
    static_assert(!CVlmRobinHoodTable<uint32_t, int>::kKeepsHash);
    // The key fills one of the three words; the value, the stored hash and the distance fit into
    // the other two.
    static_assert(sizeof(SVlmRobinHoodEntry<uint64_t, int>) == sizeof(uint64_t) * 3);

    SCountingHash::calls = 0;
    CVlmRobinHoodTable<uint64_t, int, SCountingHash> wide;
    // The shift leaves the low 33 bits zero, so these keys differ only in their upper half.
    for (uint64_t key = 0; key < 1000; ++key)
        wide.Insert(key << 33, 1);
    EXPECT_EQ(SCountingHash::calls, 1000) << "growth must reuse the stored hashes";
    // This comes after the count is checked, because Find() hashes its key too.
    EXPECT_EQ(wide.Find(uint64_t(999) << 33)->hash, CVlmKeyHash()(uint64_t(999) << 33));

    SCountingHash::calls = 0;
    CVlmRobinHoodTable<uint32_t, int, SCountingHash> narrow;
    for (uint32_t key = 0; key < 1000; ++key)
        narrow.Insert(key, 1);
    EXPECT_GT(SCountingHash::calls, 1000) << "without a stored hash, growth hashes again";
}

TEST(RobinHoodTable, RejectsRehashOutsideOneToThirty)
{
    CVlmRobinHoodTable<int, int> table;
    table.Insert(1, 1);
    // One below the range, one above it and a negative exponent. A refused request must log its
    // exponent and leave the 8 home buckets and the entry alone.
    for (int exponent : {0, 31, -1})
    {
        CLogCapture log;
        table.Rehash(exponent);
        const std::string message =
            "Invalid rehash requested for CVlmRobinHoodTable (2^" + std::to_string(exponent) + ").";
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, message.c_str())) << exponent;
        EXPECT_EQ(table.GetMask(), 7u);
        EXPECT_EQ(table.Find(1)->GetValue(), 1);
    }
    table.Rehash(1); // too small for its entry: the insertion grows it again
    EXPECT_EQ(table.GetMask(), 7u);
    EXPECT_EQ(table.Find(1)->GetValue(), 1);
}

// Reaches a table of the largest size without allocating it.
class CFullSizeTable : public CVlmRobinHoodTable<int, int>
{
public:
    // Only the mask changes and no buckets are allocated, so nothing but a refused Grow() may be
    // called afterwards.
    void PretendLargest() { m_mask = (1u << 30) - 1; }
};

TEST(RobinHoodTableDeathTest, EndsTheProcessWhenItCannotGrow)
{
    // The fatal text reaches standard error through the debug channel, which speaks only when asked.
    ScopedEnv debugOutput(kDebugOutputVariable, "1");
    // The block runs in a child process that has to die inside Grow(), so the table with the false
    // mask is never destroyed. 1073741824 is 2^30, the largest size Rehash() accepts.
    EXPECT_DEATH(
        {
            CFullSizeTable table;
            table.PretendLargest();
            table.Grow();
        },
        "CVlmRobinHoodTable can't grow from from 1073741824 buckets\\.");
}

// Runs random operations on the table and on std::unordered_map and compares them after each
// batch. Keys are drawn from a small range, so insertions hit existing keys and erasures hit.
template <typename Table, typename MakeKey>
void RunAgainstUnorderedMap(unsigned seed, int keyRange, MakeKey makeKey)
{
    using Key = std::decay_t<decltype(makeKey(0))>;
    Table table;
    std::unordered_map<Key, int, CVlmKeyHash> reference;
    // The fixed seed gives the same sequence on each run, so a failing step can be reached again.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> keys(0, keyRange - 1);
    std::uniform_int_distribution<int> operations(0, 99);

    // Compares in both directions: walking the buckets finds entries that should not be there, and
    // looking up the reference's keys finds entries that are stored but cannot be reached by
    // probing. A fatal assertion leaves only this lambda, so the main loop has to ask for failures
    // itself.
    const auto expectSame = [&](int step)
    {
        ASSERT_EQ(table.GetCount(), static_cast<int>(reference.size())) << "step " << step;
        int visited = 0;
        for (auto* position = table.Begin(); position != table.End(); position = Table::Next(position))
        {
            const auto found = reference.find(position->GetKey());
            ASSERT_NE(found, reference.end()) << "step " << step;
            EXPECT_EQ(position->GetValue(), found->second);
            ++visited;
        }
        EXPECT_EQ(visited, table.GetCount());
        for (const auto& [key, value] : reference)
        {
            const auto* position = table.Find(key);
            ASSERT_NE(position, table.End()) << "step " << step;
            EXPECT_EQ(position->GetValue(), value);
        }
    };

    for (int step = 0; step < 20000; ++step)
    {
        const Key key = makeKey(keys(random));
        const int value = step;
        // Of 100 draws, 30 find or insert, 25 overwrite, 30 erase, 14 look up and 1 sweeps the
        // whole table.
        const int operation = operations(random);
        if (operation < 30)
        {
            const auto result = table.FindOrInsert(table.HashKey(key), key, value);
            const auto expected = reference.emplace(key, value);
            ASSERT_EQ(result.second, expected.second);
            EXPECT_EQ(result.first->GetValue(), expected.first->second);
        }
        else if (operation < 55)
        {
            EXPECT_EQ(table.Insert(key, value)->GetValue(), value);
            reference[key] = value;
        }
        else if (operation < 85)
        {
            auto* position = table.Find(key);
            // The check also erases the key from the reference; the table follows below, and both
            // must agree on whether it was there.
            ASSERT_EQ(position != table.End(), reference.erase(key) == 1) << "step " << step;
            if (position != table.End())
                table.Erase(position);
        }
        else if (operation < 99)
        {
            const auto* position = table.Find(key);
            const auto found = reference.find(key);
            ASSERT_EQ(position != table.End(), found != reference.end());
            if (found != reference.end())
            {
                EXPECT_EQ(position->GetValue(), found->second);
            }
        }
        else
        {
            // Erase every entry with an odd value while iterating; each entry is visited once.
            int visited = 0;
            // Taken before the sweep, because erasing lowers GetCount().
            const int count = table.GetCount();
            for (auto* position = table.Begin(); position != table.End();)
            {
                ++visited;
                if (position->GetValue() % 2 == 0)
                {
                    position = Table::Next(position);
                    continue;
                }
                position = table.Erase(position);
                // If a following entry was shifted into the erased bucket, it has not been visited
                // yet and the loop must stay here. Moving on is right only when the bucket was
                // left empty.
                if (position->IsEmpty())
                    position = Table::Next(position);
            }
            // A larger number would mean an entry seen twice, a smaller one an entry skipped.
            EXPECT_EQ(visited, count);
            std::erase_if(reference, [](const auto& entry) { return entry.second % 2 != 0; });
        }
        if (step % 1000 == 999)
        {
            expectSame(step);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
    // The step -1 marks the final comparison in failure messages.
    expectSame(-1);
}

TEST(RobinHoodTable, BehavesLikeUnorderedMapWithCollidingKeys)
{
    const auto intKey = [](int i) { return i; };
    RunAgainstUnorderedMap<CVlmRobinHoodTable<int, int, SCollidingHash>>(1, 600, intKey);
    // Since these keys share one home up to 256 buckets, the distance limit makes the table grow
    // far beyond what its load needs, so memory rises quickly with the key range.
    RunAgainstUnorderedMap<CVlmRobinHoodTable<int, int, SSameHomeHash>>(2, 200, intKey);
    // Keys run from "0" to 39 letters followed by "279", so short and long strings mix. The number
    // keeps them distinct and is what SCollidingHash reads.
    const auto stringKey = [](int i)
    { return CString(std::string(static_cast<size_t>(i % 40), 'k') + std::to_string(i)); };
    RunAgainstUnorderedMap<CVlmRobinHoodTable<CString, int, SCollidingHash>>(3, 300, stringKey);
}

TEST(RobinHoodTable, BehavesLikeUnorderedMapWithTheEngineHash)
{
    RunAgainstUnorderedMap<CVlmRobinHoodTable<int, int>>(4, 3000, [](int i) { return i; });
    // The number stands in both halves of the key, and with 8-byte keys this run covers the
    // entries that store their hash.
    RunAgainstUnorderedMap<CVlmRobinHoodTable<uint64_t, int>>(
        5, 3000, [](int i) { return uint64_t(i) << 32 | uint64_t(i); });
    // The keys share a long beginning and differ only in their last characters, so a comparison
    // that stopped early would mix them up.
    RunAgainstUnorderedMap<CVlmRobinHoodTable<CString, int>>(
        6, 2000, [](int i) { return CString("a longer key that lives on the heap " + std::to_string(i)); });
}
} // namespace
