// Frames that keep no call-frame tables, as hand-written assembly, a module built without
// unwind tables or code a JIT wrote have them: this file is compiled without the tables and with
// frame pointers, and the last function is written in assembly without a frame pointer either.
#include <cstdint>

// Outside any namespace, so the stack trace can name them.
__attribute__((noinline)) void NoTablesInner(volatile int* address)
{
    *address = 3;
    // Not a tail call or a leaf without a frame: this frame keeps its frame pointer.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void NoTablesOuter(uintptr_t address)
{
    NoTablesInner(reinterpret_cast<volatile int*>(address));
    asm volatile("" ::: "memory");
}

// Calls the function given with no frame pointer to follow (rbp holds 0, as code that uses it for
// its own values may leave it): only the return address on the stack tells who called.
extern "C" void NoTablesNoFramePointer(void (*call)());
asm(".text\n"
    ".globl NoTablesNoFramePointer\n"
    ".type NoTablesNoFramePointer, @function\n"
    "NoTablesNoFramePointer:\n"
    "    push %rbp\n"
    "    xor %ebp, %ebp\n"
    "    call *%rdi\n"
    "    pop %rbp\n"
    "    ret\n"
    ".size NoTablesNoFramePointer, .-NoTablesNoFramePointer\n");
