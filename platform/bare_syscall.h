// Bare system calls for the code that runs in a crashed process or in the children made at its
// crash: no heap, no lock, nothing of the C library but the system call itself.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

inline long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0)
{
    return syscall(number, a, b, c, d, e, f);
}

// Reads the file into the buffer as far as it fits: the bytes read, or -1 when it cannot be opened.
inline long ReadFileBare(const char* path, char* buffer, size_t capacity)
{
    const int file = int(Sys(SYS_openat, AT_FDCWD, long(path), O_RDONLY | O_CLOEXEC));
    if (file < 0)
        return -1;
    size_t size = 0;
    for (;;)
    {
        const long got = Sys(SYS_read, file, long(buffer + size), long(capacity - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += size_t(got);
    }
    Sys(SYS_close, file);
    return long(size);
}
