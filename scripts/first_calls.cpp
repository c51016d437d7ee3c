// first_calls: runs a program under ptrace with a one-shot breakpoint on each function entry named in
// a list (offsets from where the program is loaded, one hexadecimal number a line, as nm prints them),
// ends it after the given seconds and writes the offsets that were entered, in the same form.
// scripts/order-startup-code builds and runs it.
//
//     first_calls OFFSETS OUT SECONDS PROGRAM [ARGUMENTS...]
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct SEntry
{
    unsigned long offset = 0;
    unsigned char original = 0;
    bool armed = false;
    bool entered = false;
};

pid_t g_program = -1;

void OnAlarm(int)
{
    kill(g_program, SIGKILL);
}

// The lowest mapping of the program's own file: where it was loaded.
unsigned long LoadBase(pid_t pid, const std::string& program)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= program.size() &&
            line.compare(line.size() - program.size(), program.size(), program) == 0)
            return std::stoul(line, nullptr, 16);
    return 0;
}

// Writes one byte of the stopped program's memory, returning the byte that was there.
bool SwapByte(pid_t pid, unsigned long address, unsigned char value, unsigned char* old)
{
    const unsigned long word = address & ~7UL;
    const int shift = int(address - word) * 8;
    errno = 0;
    long bits = ptrace(PTRACE_PEEKTEXT, pid, word, nullptr);
    if (errno)
        return false;
    if (old)
        *old = static_cast<unsigned char>((bits >> shift) & 0xff);
    bits = (bits & ~(0xffL << shift)) | (long(value) << shift);
    return ptrace(PTRACE_POKETEXT, pid, word, bits) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: first_calls OFFSETS OUT SECONDS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::vector<SEntry> entries;
    {
        std::ifstream in(argv[1]);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                entries.push_back({std::stoul(line, nullptr, 16)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SEntry& a, const SEntry& b) { return a.offset < b.offset; });
    const auto find = [&](unsigned long offset) -> SEntry*
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), offset,
                                   [](const SEntry& e, unsigned long o) { return e.offset < o; });
        return it != entries.end() && it->offset == offset ? &*it : nullptr;
    };

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The program's own output would only mix with the count.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const unsigned long base = LoadBase(pid, argv[4]);
    for (SEntry& entry : entries)
        entry.armed = SwapByte(pid, base + entry.offset, 0xcc, &entry.original);

    g_program = pid;
    std::signal(SIGALRM, OnAlarm);
    alarm(unsigned(std::atoi(argv[3])));
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    for (;;)
    {
        const pid_t thread = waitpid(-1, &status, __WALL);
        if (thread < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
        {
            if (thread == pid)
                break;
            continue;
        }
        int signal = WSTOPSIG(status);
        // Clone events and the new threads' first stops are not the program's own signals.
        if (signal == SIGSTOP || (signal == SIGTRAP && (status >> 16) != 0))
            signal = 0;
        else if (signal == SIGTRAP)
        {
            user_regs_struct registers;
            ptrace(PTRACE_GETREGS, thread, nullptr, &registers);
            if (SEntry* entry = find(registers.rip - 1 - base); entry && entry->armed)
            {
                // Another thread may stop on the same entry before the byte is back: it only steps back.
                if (!entry->entered)
                    SwapByte(thread, registers.rip - 1, entry->original, nullptr);
                entry->entered = true;
                registers.rip -= 1;
                ptrace(PTRACE_SETREGS, thread, nullptr, &registers);
                signal = 0;
            }
        }
        ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(long(signal)));
    }
    std::ofstream out(argv[2]);
    size_t entered = 0;
    for (const SEntry& entry : entries)
        if (entry.entered)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%016lx\n", entry.offset);
            out << text;
            ++entered;
        }
    std::fprintf(stderr, "%zu of %zu functions entered\n", entered, entries.size());
    return 0;
}
