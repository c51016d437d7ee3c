/*
 * Writes dumps of the running test process and reads them back with the helpers of
 * minidump_reader.h, comparing the bytes found with live values the tests know. A path goes to
 * WriteProcessMiniDump, ReadMinidump loads the file into an SDump, and stream or memory offsets
 * taken from that lead to the fields checked. A helper thread parked in a read supplies a second
 * stack with known content. One test calls KeepRangesWithin directly on invented ranges, and
 * another counts allocations through a page shared with child processes.
 */
#include "platform/minidump.h"
#include "platform/minidump_streams.h"

#include "tests/platform/minidump_reader.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header ships with clang only).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Data of the program, in its writable segments: initialised, and zeroed at start.
volatile uint64_t g_initialisedMarker = 0x1122334455667788u;
volatile uint64_t g_zeroedMarker;

// The process id keeps test processes that run at the same time from writing the same file.
fs::path DumpPath(const char* name)
{
    return fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()) + ".dmp");
}

// The thread record of the id, or 0.
uint32_t ThreadRecord(const SDump& dump, uint32_t id)
{
    // Without a thread list this is 0 and the loop must not run, as offset 0 holds the file's
    // signature, not a count. Records follow the 4-byte count, so the second one is at list + 52.
    const uint32_t list = dump.Find(kStreamThreadList);
    for (uint32_t i = 0; list && i < Read32(dump.bytes, list); ++i)
        if (Read32(dump.bytes, list + 4 + i * kFormatThreadSize) == id)
            return list + 4 + i * kFormatThreadSize;
    return 0;
}

// A thread that waits in the kernel with a marked block on its stack, until it is let go.
class CWaitingThread
{
public:
    CWaitingThread()
    {
        EXPECT_EQ(pipe(m_pipe), 0);
        m_thread = std::thread(
            [this]
            {
                // Volatile, so that the pattern is really stored on the stack although nothing
                // else in the thread needs it.
                volatile char marker[64];
                for (size_t i = 0; i < sizeof(marker); ++i)
                    marker[i] = char(0xA0 + i % 16);
                m_marker = uintptr_t(marker);
                m_id = uint32_t(syscall(SYS_gettid));
                char go = 0;
                // Set after the marker and the id: those are plain fields, and this atomic store
                // is what makes them visible to the constructor once it sees true.
                m_ready = true;
                // Blocks until the destructor writes its byte, which holds the thread in the
                // kernel with the block still on its stack.
                m_read = read(m_pipe[0], &go, 1);
                // A use after the read keeps the block alive across it.
                m_sum = marker[0];
            });
        while (!m_ready)
            std::this_thread::yield();
        // Lets it reach the read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The byte must be written before the join, or the thread would stay in its read and the join
    // would not return. The pipe is closed only after the thread is done with it.
    ~CWaitingThread()
    {
        const char go = 1;
        EXPECT_EQ(write(m_pipe[1], &go, 1), 1);
        m_thread.join();
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
    uint32_t Id() const { return m_id; }
    uintptr_t Marker() const { return m_marker; }
    // Whether its read ended normally, once it was let go.
    ssize_t ReadResult() const { return m_read; }

private:
    int m_pipe[2] = {-1, -1};
    // Started in the constructor's body and not in its initialiser list: the members below are
    // initialised after this one, and the thread writes to them.
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    uint32_t m_id = 0;
    uintptr_t m_marker = 0;
    // Starts at a value that read does not return: -1 is its failure and 0 the end of the data.
    ssize_t m_read = -2;
    char m_sum = 0;
};

TEST(Minidump, EveryThreadIsDumpedWithItsRegistersAndTheStackItIsStoppedOn)
{
    const fs::path path = DumpPath("threads");
    SDump dump;
    {
        // Lives until the end of this block, so the thread is still parked while the dump is
        // written and its addresses are compared.
        CWaitingThread waiting;
        ASSERT_TRUE(WriteProcessMiniDump(path.c_str(), GetCurrentThreadId(), nullptr, 0));
        ReadMinidump(path, dump);

        const uint32_t record = ThreadRecord(dump, waiting.Id());
        ASSERT_NE(record, 0u) << "the other thread is in the dump";
        // In a thread record the stack's start is at 24 and its size at 32; the file offset of the
        // register context is at 44.
        const uint64_t stackStart = Read64(dump.bytes, record + 24);
        const uint32_t stackSize = Read32(dump.bytes, record + 32);
        const uint64_t rsp = Read64(dump.bytes, Read32(dump.bytes, record + 44) + kFormatContextRsp);
        EXPECT_LE(stackStart, rsp);
        // The stack grows downwards, so the frames of the call to read lie at lower addresses than
        // the block.
        EXPECT_LT(rsp, waiting.Marker()) << "stopped in the read, below the marked block";
        EXPECT_LT(waiting.Marker(), stackStart + stackSize);
        // Asks for all 64 bytes at once: MemoryAt answers only when a single range holds the whole
        // block.
        const uint32_t marker = MemoryAt(dump, waiting.Marker(), 64);
        ASSERT_NE(marker, 0u) << "its stack is in the memory list";
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(uint8_t(dump.bytes[marker + i]), 0xA0 + i % 16) << i;
    }
    EXPECT_NE(ThreadRecord(dump, GetCurrentThreadId()), 0u) << "the calling thread, from its state now";
    EXPECT_EQ(dump.Find(kStreamException), 0u) << "no exception given";
    fs::remove(path);
}

TEST(Minidump, TheModulesDataIsInTheMemoryList)
{
    // Written at run time because the file of the program has no bytes for zeroed data; only a
    // copy of live memory can hold this value.
    g_zeroedMarker = 0x8877665544332211u;
    const fs::path path = DumpPath("data");
    ASSERT_TRUE(WriteProcessMiniDump(path.c_str(), GetCurrentThreadId(), nullptr, 0));
    SDump dump;
    ReadMinidump(path, dump);
    const uint32_t initialised = MemoryAt(dump, uintptr_t(&g_initialisedMarker), 8);
    ASSERT_NE(initialised, 0u);
    EXPECT_EQ(Read64(dump.bytes, initialised), g_initialisedMarker);
    const uint32_t zeroed = MemoryAt(dump, uintptr_t(&g_zeroedMarker), 8);
    ASSERT_NE(zeroed, 0u);
    EXPECT_EQ(Read64(dump.bytes, zeroed), g_zeroedMarker);
    fs::remove(path);
}

TEST(Minidump, TheExceptionGivesTheSignalItsCodeTheFaultAddressAndTheCrashingContext)
{
    SExceptionRecord record;
    SCapturedContext storage;
    SExceptionPointers pointers;
    CaptureCurrentException(kExceptionInPageError, record, storage, pointers);
    // These are set after the capture, and the dump is given only the pointers, so the values
    // expected below arrive only if the pointers lead to this record.
    record.signal = SIGBUS;
    record.signalCode = BUS_ADRERR;
    record.faultAddress = reinterpret_cast<void*>(0x1234);
    const fs::path path = DumpPath("exception");
    ASSERT_TRUE(WriteProcessMiniDump(path.c_str(), GetCurrentThreadId(), &pointers, kMiniDumpWithThreadInfo));
    SDump dump;
    ReadMinidump(path, dump);
    EXPECT_EQ(Read64(dump.bytes, 24), kMiniDumpWithThreadInfo) << "the dump type is the header's flags";
    const uint32_t exception = dump.Find(kStreamException);
    ASSERT_NE(exception, 0u);
    // The exception stream begins with the thread id; the signal is at 8, its code at 12 and the
    // fault address at 24.
    EXPECT_EQ(Read32(dump.bytes, exception), GetCurrentThreadId());
    EXPECT_EQ(Read32(dump.bytes, exception + 8), uint32_t(SIGBUS));
    EXPECT_EQ(Read32(dump.bytes, exception + 12), uint32_t(BUS_ADRERR));
    EXPECT_EQ(Read64(dump.bytes, exception + 24), 0x1234u);
    const uint32_t thread = ThreadRecord(dump, GetCurrentThreadId());
    ASSERT_NE(thread, 0u);
    // Equal file offsets mean that the exception and the thread record share one stored context.
    EXPECT_EQ(Read32(dump.bytes, exception + 164), Read32(dump.bytes, thread + 44)) << "the thread's context";
    const ucontext_t* context = static_cast<const ucontext_t*>(pointers.context);
    EXPECT_EQ(Read64(dump.bytes, Read32(dump.bytes, thread + 44) + kFormatContextRip),
              uint64_t(context->uc_mcontext.gregs[REG_RIP]));

    // A record made without a signal (a dump of the running process) gives the signal of its code.
    record.signal = 0;
    ASSERT_TRUE(WriteProcessMiniDump(path.c_str(), GetCurrentThreadId(), &pointers, 0));
    ReadMinidump(path, dump);
    EXPECT_EQ(Read32(dump.bytes, dump.Find(kStreamException) + 8), uint32_t(SIGBUS));
    fs::remove(path);
}

// The crash handler may hand the dump to a thread of its own while the crashed thread waits.
TEST(Minidump, ADumpWrittenOnAnotherThreadNamesTheCrashedOne)
{
    SExceptionRecord record;
    SCapturedContext storage;
    SExceptionPointers pointers;
    CaptureCurrentException(kExceptionAccessViolation, record, storage, pointers);
    record.signal = SIGSEGV;
    // Taken here, since inside the lambda the same call would give the writing thread's id.
    const uint32_t crashed = GetCurrentThreadId();
    const fs::path path = DumpPath("handler");
    bool written = false;
    uint32_t writer = 0;
    std::thread(
        [&]
        {
            writer = GetCurrentThreadId();
            written = WriteProcessMiniDump(path.c_str(), crashed, &pointers, 0);
        })
        .join();
    ASSERT_TRUE(written);
    SDump dump;
    ReadMinidump(path, dump);
    const uint32_t exception = dump.Find(kStreamException);
    EXPECT_EQ(Read32(dump.bytes, exception), crashed);
    const uint32_t thread = ThreadRecord(dump, crashed);
    ASSERT_NE(thread, 0u);
    // While the dump was written this thread was waiting in join, so its live instruction pointer
    // had moved on from the captured one. A match shows that the registers came from the
    // exception.
    EXPECT_EQ(Read64(dump.bytes, Read32(dump.bytes, thread + 44) + kFormatContextRip),
              uint64_t(static_cast<const ucontext_t*>(pointers.context)->uc_mcontext.gregs[REG_RIP]))
        << "the crashed thread's registers are the exception's";
    EXPECT_EQ(Read32(dump.bytes, exception + 164), Read32(dump.bytes, thread + 44));
    EXPECT_NE(ThreadRecord(dump, writer), 0u) << "the writing thread, stopped and read like any other";
    fs::remove(path);
}

// The format's offsets are 32 bits wide. Near that limit only what does not fit is left out, and
// never a stack a thread points into, wherever it lies among the ranges.
TEST(Minidump, NearTheOffsetLimitOnlyRangesThatDoNotFitAreLeftOutAndStacksStay)
{
    using Minidump::SRange;
    using Minidump::SThread;
    struct Case
    {
        const char* name;
        uint64_t limit;
        std::vector<uint64_t> keptStarts;
    };
    // Ranges of 0x100, 0x400 (a thread's stack), 0x80 and 0x200 bytes, whose contents start at 0x40.
    const Case cases[] = {
        {"everything fits", 0x40 + 0x780, {0x1000, 0x2000, 0x3000, 0x4000}},
        {"the last does not fit", 0x40 + 0x600, {0x1000, 0x2000, 0x3000}},
        {"only the stack and a small one fit", 0x40 + 0x4C0, {0x2000, 0x3000}},
        {"the stack alone", 0x40 + 0x400, {0x2000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SRange ranges[] = {
            {0x1000, 0x1100, 0}, {0x2000, 0x2400, 0}, {0x3000, 0x3080, 0}, {0x4000, 0x4200, 0}};
        SThread thread = {};
        // Lies inside the second range and not at its start, so the range has to be recognised by
        // containing the stack.
        thread.stackStart = 0x2010;
        thread.stackEnd = 0x2400;
        // With a limit of 0x40 + 0x4C0 the stack's 0x400 bytes come first and leave 0xC0. The
        // range of 0x100 does not fit, the one of 0x80 does, and the 0x40 left are too few for
        // 0x200.
        const uint32_t kept = Minidump::KeepRangesWithin(ranges, 4, &thread, 1, 0x40, c.limit);
        ASSERT_EQ(kept, c.keptStarts.size());
        // Follows the expected offsets: in that same case the stack is at 0x40, the small range at
        // 0x440, and the end is 0x4C0.
        uint64_t rva = 0x40;
        for (uint32_t i = 0; i < kept; ++i)
        {
            EXPECT_EQ(ranges[i].start, c.keptStarts[i]) << i;
            EXPECT_EQ(ranges[i].rva, rva) << "the contents follow one another, in address order";
            rva += ranges[i].end - ranges[i].start;
        }
        EXPECT_LE(rva, c.limit);
    }
}

TEST(Minidump, AFileThatCannotBeMadeIsAFailure)
{
    EXPECT_FALSE(WriteProcessMiniDump("/nonexistent/folder/x.dmp", GetCurrentThreadId(), nullptr, 0));
    EXPECT_FALSE(WriteProcessMiniDump("", GetCurrentThreadId(), nullptr, 0));
}

#if defined(__SANITIZE_ADDRESS__)
// Allocations counted while watching: the calling thread's, and any of a child process (a copy of
// this one, whose counts reach the shared page).
struct SAllocationWatch
{
    // Switches the counting on and off. It is 0 while the ids below are being filled in.
    std::atomic<int> watching;
    pid_t process;
    pid_t thread;
    std::atomic<int> allocations;
};
// Null outside the allocation test, which the hook has to allow for because it stays installed
// afterwards.
SAllocationWatch* g_watch = nullptr;

void CountAllocation(const volatile void*, size_t)
{
    if (!g_watch || !g_watch->watching.load())
        return;
    // A different process id means a child, where any thread counts. In this process other threads
    // are left out, as their allocations are not the writer's.
    if (getpid() != g_watch->process || pid_t(syscall(SYS_gettid)) == g_watch->thread)
        g_watch->allocations.fetch_add(1);
}

void IgnoreFree(const volatile void*)
{
}
#endif

// A crash inside the allocator holds its lock: a dump that allocated would wait for it forever.
TEST(Minidump, NothingIsAllocatedByTheWriterNorByItsChild)
{
#if defined(__SANITIZE_ADDRESS__)
    // Shared, because a child's additions to a private mapping would stay in its own copy and the
    // count here would remain 0.
    void* page =
        mmap(nullptr, sizeof(SAllocationWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    g_watch = new (page) SAllocationWatch();
    g_watch->process = getpid();
    g_watch->thread = pid_t(syscall(SYS_gettid));
    // Static, so that repeating the test in one process does not install the hooks again and count
    // each allocation twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    ASSERT_TRUE(installed);
    const fs::path path = DumpPath("allocations");
    const std::string text = path.string();
    {
        CWaitingThread waiting;
        // Only the write is watched. The path's text is made before and the result checked after,
        // since both may allocate.
        g_watch->watching = 1;
        const bool written = WriteProcessMiniDump(text.c_str(), GetCurrentThreadId(), nullptr, 0);
        g_watch->watching = 0;
        EXPECT_TRUE(written);
    }
    EXPECT_EQ(g_watch->allocations.load(), 0);
    SDump dump;
    ReadMinidump(path, dump);
    EXPECT_NE(dump.Find(kStreamThreadList), 0u);
    fs::remove(path);
    // Cleared before the page is unmapped, as the hook would otherwise read through it at the next
    // allocation.
    g_watch = nullptr;
    munmap(page, sizeof(SAllocationWatch));
#else
    GTEST_SKIP() << "counting allocations needs the sanitizer's allocator hooks";
#endif
}
} // namespace
