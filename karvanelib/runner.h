// The per-frame workers: the runner interface, the runner list that owns them, and the main loop.
#pragma once

#include "vlm_core/vlm_array.h"

class CVlmRunner
{
public:
    virtual ~CVlmRunner() = default;
    // Once, after every runner of the list exists and before the first frame.
    virtual void Start() = 0;
    // Once, after the last frame.
    virtual void Stop() = 0;
    // Once per frame with the seconds elapsed since the previous frame.
    virtual void Tick(double seconds) = 0;
};

class RunnerList
{
public:
    RunnerList() = default;
    RunnerList(const RunnerList&) = delete;
    RunnerList& operator=(const RunnerList&) = delete;
    ~RunnerList() { DeleteAll(); }

    // Appends the array's runners in order, taking ownership; the array is left empty.
    void Add(CVlmArray<CVlmRunner*>& array);
    // Sets nothing: the caller sets the running flag first. The count is read once, so a runner
    // added by a Start is not started.
    void StartAll();
    void StopAll();
    // Deletes every runner and frees the storage.
    void DeleteAll();

    // Owned, in tick order.
    CVlmArray<CVlmRunner*> runners;
    // The main loop runs while this is set; any runner may clear it to end the program.
    bool running = false;
};

// Ticks every runner with the seconds since the previous pass, read from the global clock, while
// the running flag is set; the flag is tested only between passes. Then stops every runner.
void RunMainLoop(RunnerList& list);
