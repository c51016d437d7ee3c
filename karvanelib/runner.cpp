/*
 * Owns the per-frame workers and runs them. Runners are gathered with Add, started together,
 * ticked by RunMainLoop until the running flag drops, stopped there, and deleted with the list.
 */
#include "karvanelib/runner.h"

#include "karvanelib/vlm_system.h"

void RunnerList::Add(CVlmArray<CVlmRunner*>& array)
{
    for (CVlmRunner* runner : array)
        runners.Add(runner);
    array.Clear();
}

void RunnerList::StartAll()
{
    const int count = runners.GetSize();
    for (int i = 0; i < count; ++i)
        runners[i]->Start();
}

void RunnerList::StopAll()
{
    for (int i = 0; i < runners.GetSize(); ++i)
        runners[i]->Stop();
}

void RunnerList::DeleteAll()
{
    for (CVlmRunner* runner : runners)
        delete runner;
    runners.Clear();
    runners.ShrinkToFit();
}

void RunMainLoop(RunnerList& list)
{
    CClock* clock = GetGlobalClock();
    double previous = clock->GetTime();
    while (list.running)
    {
        const double now = clock->GetTime();
        // Read once per pass, so a runner added during a tick gets its first tick in the next
        // pass.
        const int count = list.runners.GetSize();
        if (count > 0)
        {
            const double delta = now - previous;
            for (int i = 0; i < count; ++i)
                list.runners[i]->Tick(delta);
        }
        // Updated even without runners, so that the first tick after an idle spell does not
        // receive the whole idle time.
        previous = now;
    }
    list.StopAll();
}
