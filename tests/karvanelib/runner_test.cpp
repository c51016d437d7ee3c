/*
 * Follows runners through their life in a RunnerList: handed over, started, ticked by the main
 * loop, stopped and deleted. Each runner writes its calls into a journal shared by the test, and
 * comparing the whole journal checks both the calls and their order. The loop goes on while the
 * list's running flag is set, so a test sets the flag before RunMainLoop and lets a runner's tick
 * clear it.
 */
#include "karvanelib/runner.h"
#include "karvanelib/vlm_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A runner that writes what happens to it into a shared journal and runs an action in its tick.
class CJournalRunner : public CVlmRunner
{
public:
    // The journal is held by reference and written to even by the destructor, so it must outlive
    // the runner.
    CJournalRunner(const char* name, std::vector<std::string>& journal,
                   std::function<void(double)> onTick = {})
        : m_name(name), m_journal(journal), m_onTick(std::move(onTick))
    {
    }
    ~CJournalRunner() override { m_journal.push_back(m_name + ".deleted"); }

    void Start() override { m_journal.push_back(m_name + ".start"); }
    void Stop() override { m_journal.push_back(m_name + ".stop"); }
    void Tick(double seconds) override
    {
        m_journal.push_back(m_name + ".tick");
        if (m_onTick)
            m_onTick(seconds);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    std::function<void(double)> m_onTick;
};

TEST(RunnerListTest, ClearingTheFlagFinishesThePassThenStopsEveryRunnerInOrder)
{
    CreateSystemServices();
    std::vector<std::string> journal;
    RunnerList list;
    int ticks = 0;
    CVlmArray<CVlmRunner*> runners;
    runners.Add(new CJournalRunner("a", journal,
                                   [&](double)
                                   {
                                       // Only this runner counts, so the flag falls during the
                                       // second pass, while b and c still have their turn to come.
                                       if (++ticks == 2)
                                           list.running = false;
                                   }));
    runners.Add(new CJournalRunner("b", journal));
    runners.Add(new CJournalRunner("c", journal));

    // Add takes the pointers over and leaves the source array empty, so the list alone deletes the
    // runners.
    list.Add(runners);
    EXPECT_TRUE(runners.IsEmpty());
    ASSERT_EQ(list.runners.GetSize(), 3);

    list.running = true;
    list.StartAll();
    RunMainLoop(list);
    list.DeleteAll();

    // The test never calls StopAll itself, yet the stops must stand between the last ticks and the
    // deletions.
    const std::vector<std::string> expected = {
        "a.start",   "b.start",   "c.start", //
        "a.tick",    "b.tick",    "c.tick",  //
        "a.tick",    "b.tick",    "c.tick",  // a cleared the flag, b and c still tick
        "a.stop",    "b.stop",    "c.stop",  //
        "a.deleted", "b.deleted", "c.deleted",
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(list.runners.IsEmpty());
}

TEST(RunnerListTest, FirstPassIsTimedFromJustBeforeTheLoop)
{
    CreateSystemServices();
    // Time that passes before the loop must not count into the first pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> journal;
    std::vector<double> deltas;
    RunnerList list;
    CVlmArray<CVlmRunner*> runners;
    runners.Add(new CJournalRunner("a", journal,
                                   [&](double seconds)
                                   {
                                       deltas.push_back(seconds);
                                       // The sleep in the first tick is what the second pass must
                                       // measure. The second tick clears the flag, which ends the
                                       // loop after exactly two passes.
                                       if (deltas.size() == 1)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                       else
                                           list.running = false;
                                   }));
    list.Add(runners);
    list.running = true;
    RunMainLoop(list);

    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_GE(deltas[0], 0.0);
    // The limit of 50 ms lies below the 100 ms slept before the loop, so counting that time in
    // would fail here.
    EXPECT_LT(deltas[0], 0.05);
    // One millisecond under the 30 ms slept, as room for rounding.
    EXPECT_GE(deltas[1], 0.029);
}

TEST(RunnerListTest, StartAllStartsOnlyTheRunnersPresentWhenItBegan)
{
    std::vector<std::string> journal;
    RunnerList list;

    // A runner that appends another runner from its Start.
    class CAddingRunner : public CJournalRunner
    {
    public:
        // Keeps its own reference to the journal because the one in the base class is private.
        CAddingRunner(RunnerList& list, std::vector<std::string>& journal)
            : CJournalRunner("adder", journal), m_list(list), m_journal(journal)
        {
        }
        void Start() override
        {
            CJournalRunner::Start();
            CVlmArray<CVlmRunner*> late;
            late.Add(new CJournalRunner("late", m_journal));
            // Grows the list while StartAll is still walking it. The new runner gets no start in
            // that walk, but it is in the list and is therefore stopped later.
            m_list.Add(late);
        }

    private:
        RunnerList& m_list;
        std::vector<std::string>& m_journal;
    };

    CVlmArray<CVlmRunner*> runners;
    runners.Add(new CAddingRunner(list, journal));
    list.Add(runners);
    list.StartAll();
    EXPECT_EQ(list.runners.GetSize(), 2);
    list.StopAll();

    const std::vector<std::string> expected = {"adder.start", "adder.stop", "late.stop"};
    EXPECT_EQ(journal, expected);
}
} // namespace
