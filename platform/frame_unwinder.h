// The stack walker's unwinder: the process's memory map, and the step from a frame to its caller by
// the modules' call-frame tables (.eh_frame). Every read of the process's memory goes through the
// kernel, so a wrecked stack or table ends the walk instead of faulting; nothing allocates or
// takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the calling process's memory; the bytes copied, fewer where the memory is not readable.
size_t ReadOwnMemory(uint64_t address, void* buffer, size_t size);

struct SMemoryMapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    // Into the map's text, not terminated; empty for anonymous memory.
    const char* path;
    uint32_t pathLength;
    bool readable;
    bool writable;
    bool executable;
    bool shared;
};

// Reads the line of a memory map ("start-end perms offset device inode   path") that starts at
// line; where the next line starts. A line that names no memory gives an empty mapping.
const char* ParseMemoryMapLine(const char* line, const char* end, SMemoryMapping& mapping);

// The calling process's memory map, read from /proc into memory mapped for it.
class CMemoryMap
{
public:
    CMemoryMap() = default;
    ~CMemoryMap();
    CMemoryMap(const CMemoryMap&) = delete;
    CMemoryMap& operator=(const CMemoryMap&) = delete;

    bool Read();
    // The mapping holding the address, or null.
    const SMemoryMapping* Find(uint64_t address) const;
    // The mapping where the file of this one starts (its offset 0, the ELF header), or null.
    const SMemoryMapping* ImageStart(const SMemoryMapping& mapping) const;
    // The first mapping that starts above the address, or null.
    const SMemoryMapping* FindAbove(uint64_t address) const;

private:
    char* m_text = nullptr;
    size_t m_textCapacity = 0;
    SMemoryMapping* m_mappings = nullptr;
    size_t m_mappingCapacity = 0;
    uint32_t m_count = 0;
};

// x86-64 registers by their call-frame numbers: rax, rdx, rcx, rbx, rsi, rdi, rbp, rsp, r8 to r15,
// then the return address (the instruction pointer of the frame).
constexpr int kFrameRegisterCount = 17;
constexpr int kFrameRsp = 7;
constexpr int kFrameRbp = 6;
constexpr int kFramePc = 16;

struct SFrameRegisters
{
    uint64_t values[kFrameRegisterCount];
};

// The registers of a signal's processor state (the system's ucontext_t).
void FrameRegistersFromContext(const void* context, SFrameRegisters& out);

enum EFrameStep
{
    // The registers are the calling frame's.
    FRAME_STEP_CALLER,
    // The frame is the stack's outermost (the tables say it has no return address).
    FRAME_STEP_END,
    // No table covers the pc, or what it gives cannot be read or is no caller in code.
    FRAME_STEP_FAILED,
};

class CFrameUnwinder
{
public:
    explicit CFrameUnwinder(const CMemoryMap& map) : m_map(map) {}

    // Replaces the registers with those of the calling frame, by the call-frame tables. The frame's
    // pc is a return address (its call lies just before it) for every frame but one interrupted by
    // a signal; a caller is one whose pc is a return address into code.
    EFrameStep Step(SFrameRegisters& registers, bool pcIsReturnAddress) const;

    // Where the frame keeps no tables: the caller by the frame-pointer chain (rbp holds where the
    // caller's rbp and the return address are saved), when the chain stays inside the stack, grows
    // and returns into code.
    EFrameStep StepByFramePointer(SFrameRegisters& registers) const;
    // Else the caller by the first word above the stack pointer that is a return address into code
    // (the instruction before it a call); true when one was found.
    bool StepByScanning(SFrameRegisters& registers) const;

    // True when the value is an address a call into code returns to.
    bool IsReturnAddress(uint64_t value) const;

private:
    // The readable and writable mapping of the stack the pointer is on; below a stack that ran
    // out (in its guard, or the gap below the main thread's) the stack above. Null for none.
    const SMemoryMapping* StackOf(uint64_t stackPointer) const;

    const CMemoryMap& m_map;
    // The table row of the last pc stepped from, so that a recursion's frames are stepped over
    // without searching the tables again.
    mutable uint64_t m_cachedPc = 0;
    mutable bool m_cached = false;
    alignas(8) mutable unsigned char m_cachedRow[1024];
};
