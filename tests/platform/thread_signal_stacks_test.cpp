// Every thread made while the crash filter's stacks are given, whoever makes it, runs on an alternate
// signal stack of its own above a guard page, freed when the thread ends however it ends.
#include "platform/exception_filter.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace
{
constexpr size_t kStackBytes = 1024 * 1024;

// What a thread saw of its alternate stack.
struct SSeen
{
    stack_t stack = {};
    bool guarded = false;
};

bool IsMapped(const void* address)
{
    const uintptr_t page = uintptr_t(address) & ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
    return msync(reinterpret_cast<void*>(page), 1, MS_ASYNC) == 0;
}

// The page below the stack may be neither read nor written.
bool IsGuardPage(const void* address)
{
    const uintptr_t below = uintptr_t(address) - 1;
    FILE* maps = fopen("/proc/self/maps", "r");
    bool guarded = false;
    char line[512];
    while (maps && fgets(line, sizeof(line), maps))
    {
        unsigned long start = 0, end = 0;
        char mode[5] = {};
        if (sscanf(line, "%lx-%lx %4s", &start, &end, mode) == 3 && below >= start && below < end)
            guarded = std::string(mode) == "---p";
    }
    if (maps)
        fclose(maps);
    return guarded;
}

void Look(SSeen& seen)
{
    sigaltstack(nullptr, &seen.stack);
    seen.guarded = !(seen.stack.ss_flags & SS_DISABLE) && IsGuardPage(seen.stack.ss_sp);
}

void* LookAndReturn(void* seen)
{
    Look(*static_cast<SSeen*>(seen));
    return nullptr;
}

void* LookAndExit(void* seen)
{
    Look(*static_cast<SSeen*>(seen));
    pthread_exit(nullptr);
}

struct SThreadMaker
{
    const char* name;
    void (*make)(SSeen& seen);
};

const SThreadMaker kMakers[] = {
    {"pthread_create, returning",
     [](SSeen& seen)
     {
         pthread_t thread;
         ASSERT_EQ(pthread_create(&thread, nullptr, &LookAndReturn, &seen), 0);
         pthread_join(thread, nullptr);
     }},
    {"pthread_create, pthread_exit",
     [](SSeen& seen)
     {
         pthread_t thread;
         ASSERT_EQ(pthread_create(&thread, nullptr, &LookAndExit, &seen), 0);
         pthread_join(thread, nullptr);
     }},
    {"std::thread", [](SSeen& seen) { std::thread([&seen] { Look(seen); }).join(); }},
    {"SDL_CreateThread",
     [](SSeen& seen)
     {
         SDL_Thread* thread = SDL_CreateThread(
             [](void* seen) -> int
             {
                 Look(*static_cast<SSeen*>(seen));
                 return 0;
             },
             "worker", &seen);
         ASSERT_NE(thread, nullptr);
         SDL_WaitThread(thread, nullptr);
     }},
};

class ThreadSignalStacksTest : public testing::Test
{
protected:
    void TearDown() override { GiveNewThreadsSignalStacks(false); }
};

TEST_F(ThreadSignalStacksTest, EveryNewThreadRunsOnAGuardedStackThatGoesWithIt)
{
    GiveNewThreadsSignalStacks(true);
    for (const SThreadMaker& maker : kMakers)
    {
        SCOPED_TRACE(maker.name);
        SSeen seen;
        maker.make(seen);
        EXPECT_FALSE(seen.stack.ss_flags & SS_DISABLE);
        EXPECT_EQ(seen.stack.ss_size, kStackBytes);
        EXPECT_TRUE(seen.guarded) << "a guard page lies below the stack";
        EXPECT_FALSE(IsMapped(seen.stack.ss_sp)) << "the stack is freed when the thread ends";
    }
}

TEST_F(ThreadSignalStacksTest, ThreadsMadeWhileNoneAreGivenKeepWhatTheyHave)
{
    GiveNewThreadsSignalStacks(false);
    for (const SThreadMaker& maker : kMakers)
    {
        SCOPED_TRACE(maker.name);
        SSeen seen;
        maker.make(seen);
        // A sanitizer gives its threads a small one of its own.
        EXPECT_NE(seen.stack.ss_size, kStackBytes);
    }
}

// The thread asks for one again (as the installing thread does): it keeps the one it has.
TEST_F(ThreadSignalStacksTest, AThreadThatHasOneKeepsIt)
{
    GiveNewThreadsSignalStacks(true);
    stack_t first = {}, second = {};
    bool installed = false;
    std::thread(
        [&]
        {
            sigaltstack(nullptr, &first);
            installed = InstallAlternateSignalStack();
            sigaltstack(nullptr, &second);
        })
        .join();
    EXPECT_TRUE(installed);
    EXPECT_EQ(first.ss_sp, second.ss_sp);
    EXPECT_FALSE(IsMapped(first.ss_sp));
}
} // namespace
