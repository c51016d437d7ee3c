/*
 * Exercises a log that holds lines back and writes them out in order later. Each producer has its
 * own source, AddLine stores a record there under a sequence number, and Flush merges the sources
 * by that number into one growing text buffer and empties them. Flushing only appends, so earlier
 * text stays in front of later text. Lines are accepted only while the enabled flag is set, and
 * clearing the hold flag also causes a flush.
 */
#include "karvanelib/deferred_text_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/vlm_core/log_capture.h"

namespace
{

// Each test has an enabled collector of its own and reads only what its flushes appended.
class DeferredTextLogTest : public ::testing::Test
{
protected:
    void SetUp() override { log.SetFlags(DeferredTextLog::kInitialFlags | DeferredTextLog::kFlagEnabled); }

    // The start offset stays 0 in these tests, so the result is the complete text of the fixture's
    // log, earlier flushes included. A flush with nothing pending therefore returns the same text
    // again.
    CString FlushAndTakeNewText()
    {
        log.Flush();
        return log.GetBufferedText().substr(start);
    }

    DeferredTextLog log;
    size_t start = 0;
};

TEST(DeferredTextLogStateTest, StartsDisabledWithoutBuffer)
{
    DeferredTextLog log;
    EXPECT_EQ(log.GetFlags(), 12u);
    // The source itself can be created while the log is disabled; only the line is refused. The
    // flush after it finds nothing and must not allocate a buffer.
    EXPECT_FALSE(log.AddLine(log.AddSource(), 0, "", -1, "too early"));
    log.Flush();
    EXPECT_EQ(log.GetBufferCapacity(), 0u);
    EXPECT_EQ(log.GetBytesWritten(), 0u);
}

TEST_F(DeferredTextLogTest, FlushOrdersBySequenceThenSourceAndResetsSources)
{
    DeferredTextLog::SSource* a = log.AddSource();
    DeferredTextLog::SSource* b = log.AddSource();
    DeferredTextLog::SSource* c = log.AddSource();
    // Values other than the defaults, so that the reset to 0 and -1 after the flush becomes
    // visible.
    a->context = 9;
    a->word = 4;
    ASSERT_TRUE(log.AddLine(a, 1, "", -1, "a1"));
    // Sequence 0 is added after sequence 1 on purpose: a source need not be filled in order. Lines
    // with equal numbers, like the two from c, keep the order in which they were added.
    ASSERT_TRUE(log.AddLine(a, 0, "", -1, "a0"));
    ASSERT_TRUE(log.AddLine(b, 3, "", -1, "b3"));
    ASSERT_TRUE(log.AddLine(b, 0, "", -1, "b0"));
    ASSERT_TRUE(log.AddLine(c, 1, "", -1, "c1"));
    ASSERT_TRUE(log.AddLine(c, 1, "", -1, "c1 again"));
    ASSERT_TRUE(log.AddLine(c, 3, "", -1, "c3"));
    const uint32_t bytesBefore = log.GetBytesWritten();

    // After sequence 1, a is finished and dropped: c takes its place and comes before b from then on.
    const CString expected = "a0\nb0\na1\nc1\nc1 again\nc3\nb3\n";
    EXPECT_EQ(FlushAndTakeNewText(), expected);
    // The counter includes the line breaks: six lines of 3 bytes and one of 9 make 27.
    EXPECT_EQ(log.GetBytesWritten() - bytesBefore, expected.size());

    for (DeferredTextLog::SSource* source : {a, b, c})
    {
        EXPECT_TRUE(source->records.IsEmpty());
        EXPECT_EQ(source->writtenCount, 0);
        EXPECT_EQ(source->context, 0u);
        EXPECT_EQ(source->word, -1);
    }
    EXPECT_EQ(FlushAndTakeNewText(), expected); // nothing pending any more
}

TEST_F(DeferredTextLogTest, LinesCarryPrefixAndTheIndexOfTheirTagAndContext)
{
    DeferredTextLog::SSource* first = log.AddSource();
    DeferredTextLog::SSource* second = log.AddSource();
    first->context = 100;
    second->context = 200;
    log.AddLine(first, 0, "P:", 7001, "x");
    log.AddLine(first, 1, "P:", 7002, "y");
    log.AddLine(second, 1, "Q:", 7001, "z");
    log.AddLine(first, 2, "P:", 7001, "w");
    log.AddLine(first, 3, "R:", -1, "untagged");
    log.AddLine(first, 4, "", -1, "");

    const CString text = FlushAndTakeNewText();
    // The first index is read from the output, not assumed. From there each new pair of tag and
    // context takes the next number: (7001, 100) is base, (7002, 100) base + 1 and (7001, 200)
    // base + 2. The repeated first pair gets base again, and a tag of -1 prints no index.
    int base = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "P:[%d]x\n", &base), 1) << text;
    const CString expected = "P:[" + std::to_string(base) + "]x\n" + "P:[" + std::to_string(base + 1) +
                             "]y\n" + "Q:[" + std::to_string(base + 2) + "]z\n" + "P:[" +
                             std::to_string(base) + "]w\n" + "R:untagged\n" + "\n";
    EXPECT_EQ(text, expected);
}

TEST_F(DeferredTextLogTest, RefusesLinesWhileDisabledOrWithoutPlace)
{
    CLogCapture capture;
    DeferredTextLog::SSource* source = log.AddSource();
    EXPECT_FALSE(log.AddLine(source, -1, "", -1, "negative"));
    EXPECT_TRUE(capture.Contains(LOG_CHANNEL_ERROR, "sequence number -1"));
    EXPECT_FALSE(log.AddLine(nullptr, 0, "", -1, "no source"));

    log.SetFlags(DeferredTextLog::kInitialFlags);
    EXPECT_FALSE(log.AddLine(source, 0, "", -1, "disabled"));
    log.SetFlags(DeferredTextLog::kInitialFlags | DeferredTextLog::kFlagEnabled);
    // Checked after enabling the log again, so that the refused line is known to be gone and not
    // merely hidden while the log was off.
    EXPECT_TRUE(source->records.IsEmpty());
    EXPECT_EQ(FlushAndTakeNewText(), "");
}

TEST_F(DeferredTextLogTest, ClearingTheHoldBitFlushes)
{
    const uint32_t enabled = DeferredTextLog::kInitialFlags | DeferredTextLog::kFlagEnabled;
    DeferredTextLog::SSource* source = log.AddSource();
    log.AddLine(source, 0, "", -1, "held");

    log.SetFlags(enabled | DeferredTextLog::kFlagHoldFlush);
    // Setting the hold flag again is no release. Only a change from held to not held flushes.
    log.SetFlags(enabled | DeferredTextLog::kFlagHoldFlush);
    EXPECT_EQ(log.GetBufferedText().substr(start), "");
    log.SetFlags(enabled);
    EXPECT_EQ(log.GetBufferedText().substr(start), "held\n");
    EXPECT_EQ(log.GetFlags(), enabled);
    // Flags that never held the flush change nothing.
    log.AddLine(source, 0, "", -1, "later");
    log.SetFlags(enabled);
    EXPECT_EQ(log.GetBufferedText().substr(start), "held\n");
    EXPECT_EQ(FlushAndTakeNewText(), "held\nlater\n");
}

TEST_F(DeferredTextLogTest, BufferDoublesFromOneMebibyteAndKeepsItsText)
{
    DeferredTextLog::SSource* source = log.AddSource();
    log.AddLine(source, 0, "", -1, "small");
    EXPECT_EQ(FlushAndTakeNewText(), "small\n");
    const uint32_t capacity = DeferredTextLog::kInitialCapacity;
    EXPECT_EQ(log.GetBufferCapacity(), capacity);

    // Stored bytes, the new ones and one more must fit: one and a half buffers need two.
    const CString large(capacity + capacity / 2, 'L');
    // Needed are 6 bytes already stored, 1 for the prefix, one and a half capacities of text, the
    // line break and the spare byte. That is more than one capacity and fits in two, so a single
    // doubling is enough.
    log.AddLine(source, 0, "<", -1, large);
    EXPECT_EQ(FlushAndTakeNewText(), "small\n<" + large + "\n");
    EXPECT_EQ(log.GetBufferCapacity(), 2 * capacity);

    // Exactly full but for the one spare byte stays; one byte more doubles.
    DeferredTextLog exact;
    exact.SetFlags(DeferredTextLog::kFlagEnabled);
    DeferredTextLog::SSource* exactSource = exact.AddSource();
    // The text, its line break and the spare byte add up to exactly the capacity. The following
    // "f" and its line break no longer fit.
    exact.AddLine(exactSource, 0, "", -1, CString(capacity - 2, 'e'));
    exact.Flush();
    EXPECT_EQ(exact.GetBufferCapacity(), capacity);
    exact.AddLine(exactSource, 0, "", -1, "f");
    exact.Flush();
    EXPECT_EQ(exact.GetBufferCapacity(), 2 * capacity);
    EXPECT_EQ(exact.GetBufferedText(), CString(capacity - 2, 'e') + "\nf\n");
}

TEST(DeferredTextLogStateTest, FirstLineLargerThanTheInitialBufferFits)
{
    DeferredTextLog log;
    log.SetFlags(DeferredTextLog::kFlagEnabled);
    const CString huge(3 * DeferredTextLog::kInitialCapacity, 'h');
    log.AddLine(log.AddSource(), 0, "", -1, huge);
    log.Flush();
    // Doubling goes through 1, 2 and 4 initial capacities. Three capacities plus the line break
    // and the spare byte rule out 2, so the buffer must grow more than one step before the first
    // write.
    EXPECT_EQ(log.GetBufferCapacity(), 4 * DeferredTextLog::kInitialCapacity);
    EXPECT_EQ(log.GetBufferedText(), huge + "\n");
}

TEST(DeferredTextLogStateTest, SourcesFilledFromSeveralThreadsComeOutWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    // Each thread writes only its own element, so the array needs no lock; it is read after all
    // threads have been joined.
    DeferredTextLog* seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &seen]
            {
                DeferredTextLog& shared = DeferredTextLog::Get();
                seen[t] = &shared;
                shared.SetFlags(DeferredTextLog::kFlagEnabled);
                // A source is filled by one thread only. Sharing goes no further than the log that
                // hands the sources out.
                DeferredTextLog::SSource* source = shared.AddSource();
                for (int line = 0; line < kLines; ++line)
                    shared.AddLine(source, line, CString::CharToString(char('a' + t)), -1,
                                   std::to_string(line));
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    DeferredTextLog& log = DeferredTextLog::Get();
    for (DeferredTextLog* instance : seen)
        EXPECT_EQ(instance, &log);
    log.Flush();
    const CString text = log.GetBufferedText();
    const std::vector<CString> lines = text.Split('\n');
    // 4 * 200 = 800 lines plus the empty piece that Split returns after the last line break. The
    // count holds only if nothing else has written to the process-wide log before.
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines + 1));
    // Every sequence number's lines come before the next one's.
    for (int line = 0; line < kLines; ++line)
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(lines[line * kThreads + t].substr(1), std::to_string(line));
}

} // namespace
