#include "platform/debug_output.h"
#include "platform/exception_filter.h"
#include "tests/platform/scoped_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string WrittenToStandardError(const char* text)
{
    testing::internal::CaptureStderr();
    WriteDebugOutput(text);
    return testing::internal::GetCapturedStderr();
}

// Attaches a tracer to the calling thread for one scope, as a debugger does: a child process that
// seizes it (without stopping it) and lets go when it ends.
class CScopedTracer
{
public:
    CScopedTracer()
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0)
            return;
        const pid_t tracee = getpid();
        m_child = fork();
        if (m_child == 0)
        {
            // The release comes as the end of the pipe, which needs every writing end closed.
            close(m_release[1]);
            const char attached = ptrace(PTRACE_SEIZE, tracee, nullptr, nullptr) == 0 ? 1 : 0;
            char ignored;
            if (write(ready[1], &attached, 1) == 1)
                (void)!read(m_release[0], &ignored, 1);
            _exit(0);
        }
        char attached = 0;
        if (m_child > 0 && read(ready[0], &attached, 1) == 1)
            m_attached = attached == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~CScopedTracer()
    {
        close(m_release[1]);
        close(m_release[0]);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
    }
    CScopedTracer(const CScopedTracer&) = delete;
    CScopedTracer& operator=(const CScopedTracer&) = delete;

    bool IsAttached() const { return m_attached; }

private:
    int m_release[2] = {-1, -1};
    pid_t m_child = -1;
    bool m_attached = false;
};
} // namespace

TEST(DebugOutput, ReachesStandardErrorOnlyWhenTheEnvironmentAsks)
{
    if (IsDebuggerPresent())
        GTEST_SKIP() << "run under a debugger";
    struct Case
    {
        const char* value;
        const char* written;
    };
    const Case cases[] = {{nullptr, ""},
                          {"", ""},
                          {"0", ""},
                          {"1", "Mounted Data: /opt/game\n"},
                          {"yes", "Mounted Data: /opt/game\n"}};
    for (const Case& c : cases)
    {
        ScopedEnv asked(kDebugOutputVariable, c.value);
        EXPECT_EQ(WrittenToStandardError("Mounted Data: /opt/game\n"), c.written)
            << (c.value ? c.value : "unset");
    }
    ScopedEnv asked(kDebugOutputVariable, "1");
    EXPECT_EQ(WrittenToStandardError(nullptr), "");
}

TEST(DebugOutput, ReachesStandardErrorWhileADebuggerIsAttached)
{
    ScopedEnv unasked(kDebugOutputVariable, nullptr);
    {
        CScopedTracer tracer;
        ASSERT_TRUE(tracer.IsAttached());
        ASSERT_TRUE(IsDebuggerPresent());
        EXPECT_EQ(WrittenToStandardError("to the debugger\n"), "to the debugger\n");
    }
    // Once the debugger has gone the text has no reader again.
    EXPECT_FALSE(IsDebuggerPresent());
    EXPECT_EQ(WrittenToStandardError("to nobody\n"), "");
}

// A crash reads no environment, which another thread may be changing: the request taken when the
// crash handler was installed holds, whatever the environment says by then.
TEST(DebugOutput, ACrashUsesTheRequestTakenAhead)
{
    if (IsDebuggerPresent())
        GTEST_SKIP() << "run under a debugger";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto crashWithTheRequestGone = []
    {
        setenv(kDebugOutputVariable, "1", 1);
        PrepareDebugOutput();
        unsetenv(kDebugOutputVariable);
        SetUnhandledExceptionFilter(
            [](SExceptionPointers*) -> long
            {
                WriteDebugOutput("written while crashing\n");
                return kExceptionContinueSearch;
            });
        abort();
    };
    EXPECT_EXIT(crashWithTheRequestGone(), testing::KilledBySignal(SIGABRT), "written while crashing");
}
