// StackWalker: the call-stack walker kit whose per-frame callback the engine's stack writers
// override; frames from the modules' call-frame tables, names from their ELF symbol tables.
#pragma once

#include <cstddef>
#include <cstdint>

struct SFrameRegisters;

class StackWalker
{
public:
    // Retrieval options; here every frame gets its symbol and module whatever is asked for, and
    // no line information is available.
    enum StackWalkOptions
    {
        RetrieveNone = 0,
        RetrieveSymbol = 1,
        RetrieveLine = 2,
        RetrieveModuleInfo = 4,
        RetrieveFileVersion = 8,
        SymBuildPath = 16,
        SymUseSymSrv = 32,
        OptionsAll = 63,
    };

    static constexpr int kMaxNameLength = 1024;
    static constexpr int kMaxFrames = 128;

    enum CallstackEntryType
    {
        firstEntry = 0,
        nextEntry = 1,
        lastEntry = 2,
    };

    struct CallstackEntry
    {
        const void* offset = nullptr;
        char name[kMaxNameLength] = {};
        char undName[kMaxNameLength] = {};
        char undFullName[kMaxNameLength] = {};
        uint64_t offsetFromSmybol = 0;
        // 0 when the frame has no line information.
        unsigned long lineNumber = 0;
        char lineFileName[kMaxNameLength] = {};
        char moduleName[kMaxNameLength] = {};
        char loadedImageName[kMaxNameLength] = {};
        // The frame's return address was found by searching the stack, not by the call-frame
        // tables or the frame-pointer chain: it may be a stale one.
        bool foundByScanning = false;
    };

    explicit StackWalker(int options = OptionsAll);
    virtual ~StackWalker() = default;
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    // Walks the calling thread's stack and reports each frame, the walker's own frames left out.
    // Given a signal's processor state (the system's ucontext_t) inside its handler, the walk
    // starts at the frame that faulted (at the caller, when the fault is a call to where no code
    // is), so no frame of the handler is reported. The walk runs in a copy of the process, which
    // reports the frames as it finds them and is given up on after a deadline: a wrecked stack,
    // or a lock the crashed code holds, cannot take the caller with it. It allocates nothing.
    // At a frame without call-frame tables the walk goes on by the frame-pointer chain, else by
    // searching the stack for a return address. Past kMaxFrames the frames are counted, not
    // reported. False when the walk did not reach the stack's end, or the per-frame callback said
    // its output failed; GetLastError then says why.
    bool ShowCallstack(const void* context = nullptr);
    const char* GetLastError() const { return m_lastError; }
    // The frames of the last walk past kMaxFrames, not reported (as many as were counted by the
    // deadline, when it did not finish).
    uint64_t GetFramesNotReported() const { return m_framesNotReported; }
    // True when the last walk's per-frame callback said its output failed.
    bool OutputFailed() const { return m_walkOutputFailed; }

    // The readable form of a linker name for the common C++ names (plain and nested functions,
    // constructors, destructors, parameters of built-in, class, pointer, reference and const
    // types); false, and out empty, for any other, which is then best kept as it is.
    static bool Demangle(const char* mangled, char* out, size_t size);

protected:
    // Fills in the function name (the demangled full name first) and sends a line per frame to
    // the debugger output.
    virtual void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry);
    // Called by a per-frame callback whose output failed (a full disk): the walk is not whole.
    void ReportOutputFailed() { m_outputFailed = true; }

private:
    // The walk itself, in the copy of the process; its exit code.
    int WalkInChild(const SFrameRegisters& start, bool fromSignal, uint64_t* framesNotReported);

    int m_options;
    const char* m_lastError = "";
    uint64_t m_framesNotReported = 0;
    bool m_walkOutputFailed = false;
    // Set in the walk's child only.
    bool m_outputFailed = false;
};
