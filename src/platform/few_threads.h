#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls each(i) for every i below `count`, spread over a few threads, this
// one among them: `threads` of them, or with 0 one a core up to four, and no
// more than one for every `perThread` items. Items are handed out one at a
// time, so uneven ones even out; each(i) must touch only what belongs to
// item i. When the system has no further thread to give, those running do
// the rest.
template <typename Each>
void ForEachOnFewThreads(std::size_t count, Each &&each, int threads = 0, std::size_t perThread = 1)
{
    if (count == 0)
        return;
    int wanted = threads > 0 ? threads : std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    wanted = int(std::min<std::size_t>(std::size_t(wanted),
                                       (count + perThread - 1) / std::max<std::size_t>(perThread, 1)));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            each(i);
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < wanted; ++k) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &thread : pool)
        thread.join();
}
