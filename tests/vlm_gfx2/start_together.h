// Test helper: runs a body on several threads released at once, to make them meet in the code
// under test.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

inline void RunTogether(int threadCount, const std::function<void(int)>& body)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                ++ready;
                while (ready.load() < threadCount)
                {
                }
                body(i);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
}
