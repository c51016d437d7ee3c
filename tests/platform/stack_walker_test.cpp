#include "platform/local_time.h"
#include "platform/signal_safe_text.h"
#include "platform/stack_walker.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
// The walker's own reading of linker names gives what the run-time library's demangler gives, or
// refuses; it never gives a wrong name.
TEST(StackWalkerNames, CommonNamesReadAsTheDemanglerReadsThemAndTheRestAreRefused)
{
    const char* readable[] = {
        "_Z14CrashByWritingv",
        "_ZN7CRunner4TickEf",
        "_ZNK7CString5c_strEv",
        "_ZN12CCrashWindowC2Ev",
        "_ZN12CCrashWindowD0Ev",
        "_ZN12_GLOBAL__N_113OnCrashSignalEiP9siginfo_tPv",
        "_ZN5Outer5Inner4CallEPKcRiOdPPv",
        "_ZNSt6thread4joinEv",
        "_Z3sumxyhtsj",
        "_Z13OverflowStackPVc",
        "_Z4pollPVKiRVd",
    };
    for (const char* name : readable)
    {
        int status = 0;
        char* expected = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        ASSERT_EQ(status, 0) << name;
        char out[256];
        EXPECT_TRUE(StackWalker::Demangle(name, out, sizeof(out))) << name;
        EXPECT_STREQ(out, expected) << name;
        free(expected);
    }
    const char* refused[] = {
        "main",
        "_Z3maxIiET_S0_S0_",
        "_Z3fooRK7CStringS1_",
        "_ZZ4mainENKUlvE_clEv",
        "_Z14CrashByWritingv.cold",
        "_Z5",
        "_ZN3Foo",
    };
    for (const char* name : refused)
    {
        char out[256] = "x";
        EXPECT_FALSE(StackWalker::Demangle(name, out, sizeof(out))) << name;
        EXPECT_STREQ(out, "") << name;
    }
    char small[8];
    EXPECT_FALSE(StackWalker::Demangle("_ZN7CRunner4TickEf", small, sizeof(small)))
        << "a name cut short is none";
}

TEST(SignalSafeText, NumbersPaddingAndSlashes)
{
    CFixedTextBuffer<64> text;
    text.AppendNumber(0xC0000005, 8, 16).Append(' ').AppendNumber(7, 2).Append(' ').AppendSigned(-42);
    text.Append(' ').AppendPadded("ab", 4).Append('|').AppendNumber(255, 0, 16, true);
    EXPECT_STREQ(text.c_str(), "C0000005 07 -42 ab  |ff");
    EXPECT_FALSE(text.Overflowed());

    CFixedTextBuffer<32> path;
    path.Append("/a//b///c/");
    path.CollapseSlashes();
    EXPECT_STREQ(path.c_str(), "/a/b/c/");

    CFixedTextBuffer<6> cut;
    cut.Append("abcdefgh");
    EXPECT_TRUE(cut.Overflowed());
    EXPECT_STREQ(cut.c_str(), "abcde") << "kept terminated";
}

// The crash's clock reads the local time without the time-zone lookup; it agrees with it.
TEST(BareLocalTime, AgreesWithTheLibrarysLocalTime)
{
    for (const char* zone : {"UTC", "America/St_Johns", "Asia/Kathmandu"})
    {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        PrepareBareLocalTime();
        std::tm bare;
        std::tm library;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            GetLocalTimeBare(bare);
            GetLocalTimeNow(library);
            if (bare.tm_sec == library.tm_sec)
                break;
        }
        EXPECT_EQ(bare.tm_year, library.tm_year);
        EXPECT_EQ(bare.tm_mon, library.tm_mon);
        EXPECT_EQ(bare.tm_mday, library.tm_mday);
        EXPECT_EQ(bare.tm_wday, library.tm_wday);
        EXPECT_EQ(bare.tm_hour, library.tm_hour);
        EXPECT_EQ(bare.tm_min, library.tm_min);
        EXPECT_EQ(bare.tm_sec, library.tm_sec);
    }
    unsetenv("TZ");
    tzset();
    PrepareBareLocalTime();
}
} // namespace

namespace
{
// Faults in a throwaway copy of the process cannot reach the caller: the walker's frames are
// reported from there, and one that ends badly or hangs only ends the walk, with the reason.
class CFailingWalker : public StackWalker
{
public:
    enum EFailure
    {
        FAIL_ABORT,
        FAIL_HANG,
    };
    explicit CFailingWalker(EFailure failure) : m_failure(failure) {}

protected:
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        StackWalker::OnCallstackEntry(type, entry);
        if (m_failure == FAIL_ABORT)
            abort();
        for (;;)
            pause();
    }

private:
    EFailure m_failure;
};

TEST(StackWalkerChild, AWalkThatFaultsOrHangsEndsWithItsReasonAndTheCallerGoesOn)
{
    struct Case
    {
        CFailingWalker::EFailure failure;
        const char* reason;
    };
    const Case cases[] = {
        {CFailingWalker::FAIL_ABORT, "the stack walk failed on a fault"},
        {CFailingWalker::FAIL_HANG, "the stack walk did not finish within its deadline"},
    };
    for (const Case& c : cases)
    {
        CFailingWalker walker(c.failure);
        EXPECT_FALSE(walker.ShowCallstack());
        EXPECT_STREQ(walker.GetLastError(), c.reason);
    }
}

// Writes the name of every frame it is given to a pipe the test reads.
class CNamingWalker : public StackWalker
{
public:
    void SetOutput(int out) { m_out = out; }

protected:
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override
    {
        StackWalker::OnCallstackEntry(type, entry);
        if (type == lastEntry)
            return;
        CFixedTextBuffer<2 * kMaxNameLength> line;
        line.Append(entry.name).Append('\n');
        WriteWhole(m_out, line.c_str(), line.size());
    }

private:
    int m_out = -1;
};

// The names of the frames the walk reports, one a line.
template <class Walk>
std::string NamesOfWalk(CNamingWalker& walker, Walk walk)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return "";
    walker.SetOutput(pipe[1]);
    walk();
    walker.SetOutput(-1);
    close(pipe[1]);
    std::string names;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe[0], buffer, sizeof(buffer))) > 0;)
        names.append(buffer, size_t(got));
    close(pipe[0]);
    return names;
}

__attribute__((noinline, noclone)) bool WalkFromHere(StackWalker& walker)
{
    const bool walked = walker.ShowCallstack();
    // Not a tail call: this frame stays on the stack.
    asm volatile("" ::: "memory");
    return walked;
}

TEST(StackWalkerChild, AWalkWithoutAContextStartsAtItsCallerAndNamesEveryFrameItCan)
{
    CNamingWalker walker;
    const std::string names =
        NamesOfWalk(walker, [&] { EXPECT_TRUE(WalkFromHere(walker)) << walker.GetLastError(); });
    EXPECT_TRUE(names.starts_with("(anonymous namespace)::WalkFromHere(StackWalker&)\n")) << names;
    EXPECT_NE(names.find("\nmain\n"), std::string::npos) << names;
    EXPECT_EQ(names.find("ShowCallstack"), std::string::npos) << names;
}

// A stack with no caller to be found (its return address overwritten, nothing above it that returns
// into code): the walk reports the frame it has and says it stopped before the stack's end.
TEST(StackWalkerChild, AWalkThatFindsNoCallerSaysItStoppedBeforeTheStacksEnd)
{
    constexpr size_t kBytes = 64 * 1024;
    void* stack = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    uint64_t* words = static_cast<uint64_t*>(stack);
    for (size_t i = 0; i < kBytes / 8; ++i)
        words[i] = 0x1111;
    ucontext_t context;
    memset(&context, 0, sizeof(context));
    context.uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(&WalkFromHere) + 4);
    context.uc_mcontext.gregs[REG_RSP] = greg_t(reinterpret_cast<uintptr_t>(stack) + 4096);
    CNamingWalker walker;
    const std::string names = NamesOfWalk(walker, [&] { EXPECT_FALSE(walker.ShowCallstack(&context)); });
    EXPECT_EQ(names, "(anonymous namespace)::WalkFromHere(StackWalker&)\n");
    EXPECT_STREQ(walker.GetLastError(), "no caller of the last frame was found before the stack's end");
    munmap(stack, kBytes);
}

__attribute__((noinline, noclone)) bool WalkFromDepth(StackWalker& walker, int depth)
{
    const bool walked = depth == 0 ? walker.ShowCallstack() : WalkFromDepth(walker, depth - 1);
    asm volatile("" ::: "memory");
    return walked;
}

// A recursion deeper than the limit: the first frames are reported, the rest counted to the stack's
// end, so that a trace cut at the limit says how much it left out.
TEST(StackWalkerChild, FramesPastTheLimitAreCountedNotReported)
{
    CNamingWalker walker;
    const std::string names =
        NamesOfWalk(walker, [&] { EXPECT_TRUE(WalkFromDepth(walker, 300)) << walker.GetLastError(); });
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), StackWalker::kMaxFrames) << names;
    // The 301 frames of the recursion, the test's own and those of the runner below them.
    EXPECT_GT(walker.GetFramesNotReported(), uint64_t(301 - StackWalker::kMaxFrames));
    EXPECT_LT(walker.GetFramesNotReported(), uint64_t(301 - StackWalker::kMaxFrames + 60));

    const std::string fewer = NamesOfWalk(walker, [&] { EXPECT_TRUE(WalkFromDepth(walker, 3)); });
    EXPECT_TRUE(fewer.starts_with("(anonymous namespace)::WalkFromDepth(StackWalker&, int)\n")) << fewer;
    EXPECT_EQ(walker.GetFramesNotReported(), 0u);
}
} // namespace
