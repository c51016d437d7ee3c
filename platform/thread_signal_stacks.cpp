// Alternate signal stacks for the crash filter: the installing thread's, and one for every thread
// made while a filter is set. Thread creation is taken over for that: the process's pthread_create
// is this one (an executable's definition comes before the C library's, as a sanitizer runtime's
// does), which gives the new thread its stack before the thread's own code runs and then calls the
// next pthread_create, the sanitizer's or the C library's. A game's std::thread, SDL's threads and
// any library's workers all come through here.
#include "platform/exception_filter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

// A sanitizer's thread creation, where one is linked. A runtime linked into the executable (clang's)
// names it pthread_create only by a weak alias, which the definition below replaces, so it is asked
// for by its own name: a thread made past it would be unknown to the sanitizer, its stack never
// searched for the pointers it holds.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace
{
// Large enough for the crash handler's file writing and stack walk, which run on it.
constexpr size_t kAlternateStackBytes = 1024 * 1024;

std::atomic<bool> g_newThreadsGetStacks{false};

// One mapping per thread: a guard page, the stack above it (so a handler that runs off the stack
// faults there instead of writing over what lies below) and a page above the stack for this record.
struct SThreadStack
{
    // What the new thread runs once its stack is in place.
    void* (*start)(void*);
    void* argument;
    // The stack it had before (a sanitizer's, or none), put back when the thread ends so that its
    // owner frees its own.
    stack_t replaced;
};

size_t PageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

size_t MappingSize()
{
    return PageSize() + kAlternateStackBytes + PageSize();
}

char* MappingOf(SThreadStack* stack)
{
    return reinterpret_cast<char*>(stack) - kAlternateStackBytes - PageSize();
}

SThreadStack* MapThreadStack()
{
    void* mapping = mmap(nullptr, MappingSize(), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    char* base = static_cast<char*>(mapping);
    if (mprotect(base, PageSize(), PROT_NONE) != 0)
    {
        munmap(mapping, MappingSize());
        return nullptr;
    }
    return new (base + PageSize() + kAlternateStackBytes) SThreadStack();
}

void UnmapThreadStack(SThreadStack* stack)
{
    munmap(MappingOf(stack), MappingSize());
}

void ReleaseThreadStack(void* raw);

// Frees the stack of a thread that ends by pthread_exit or cancellation; one that returns frees it
// itself.
pthread_key_t ThreadStackKey()
{
    static const pthread_key_t key = []
    {
        pthread_key_t made;
        return pthread_key_create(&made, &ReleaseThreadStack) == 0 ? made : pthread_key_t(-1);
    }();
    return key;
}

// Puts the stack in place on the calling thread; false when the thread keeps the one it has (one
// as large, set by someone else) or the system refuses, and the mapping is then the caller's.
bool UseThreadStack(SThreadStack* stack)
{
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0)
        return false;
    // A smaller stack set by someone else (a sanitizer's) is replaced: the handler needs room.
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAlternateStackBytes)
        return false;
    stack_t own;
    memset(&own, 0, sizeof(own));
    own.ss_sp = MappingOf(stack) + PageSize();
    own.ss_size = kAlternateStackBytes;
    if (sigaltstack(&own, nullptr) != 0)
        return false;
    stack->replaced = current;
    const pthread_key_t key = ThreadStackKey();
    if (key != pthread_key_t(-1))
        pthread_setspecific(key, stack);
    return true;
}

void ReleaseThreadStack(void* raw)
{
    SThreadStack* stack = static_cast<SThreadStack*>(raw);
    const pthread_key_t key = ThreadStackKey();
    if (key != pthread_key_t(-1))
        pthread_setspecific(key, nullptr);
    stack_t current;
    // Only while the thread is not running on it; a stack someone else set since stays theirs.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK))
        return;
    if (current.ss_sp == MappingOf(stack) + PageSize())
    {
        stack_t replaced = stack->replaced;
        if (replaced.ss_flags & SS_DISABLE)
        {
            memset(&replaced, 0, sizeof(replaced));
            replaced.ss_flags = SS_DISABLE;
        }
        if (sigaltstack(&replaced, nullptr) != 0)
            return;
    }
    UnmapThreadStack(stack);
}

void* RunOnSignalStack(void* raw)
{
    SThreadStack* stack = static_cast<SThreadStack*>(raw);
    void* (*const start)(void*) = stack->start;
    void* const argument = stack->argument;
    if (!UseThreadStack(stack))
    {
        UnmapThreadStack(stack);
        stack = nullptr;
    }
    void* const result = start(argument);
    if (stack)
        ReleaseThreadStack(stack);
    return result;
}

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate NextPthreadCreate()
{
    static const PthreadCreate next =
        __interceptor_pthread_create ? &__interceptor_pthread_create
                                     : reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attributes,
                                                                     void* (*start)(void*),
                                                                     void* argument) noexcept
{
    const PthreadCreate next = NextPthreadCreate();
    if (!next)
        return EAGAIN;
    SThreadStack* stack = g_newThreadsGetStacks.load(std::memory_order_acquire) ? MapThreadStack() : nullptr;
    // Without room for one the thread is still made, as it would have been.
    if (!stack)
        return next(thread, attributes, start, argument);
    stack->start = start;
    stack->argument = argument;
    const int result = next(thread, attributes, &RunOnSignalStack, stack);
    if (result != 0)
        UnmapThreadStack(stack);
    return result;
}

bool InstallAlternateSignalStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAlternateStackBytes)
        return true;
    SThreadStack* stack = MapThreadStack();
    if (!stack)
        return false;
    if (UseThreadStack(stack))
        return true;
    UnmapThreadStack(stack);
    return false;
}

void GiveNewThreadsSignalStacks(bool give)
{
    if (give)
        ThreadStackKey();
    g_newThreadsGetStacks.store(give, std::memory_order_release);
}
