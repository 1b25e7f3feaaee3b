#ifndef TOVIKSPLITACROSSTHREADS_H
#define TOVIKSPLITACROSSTHREADS_H

// Runs work(begin, end) over [0, n) split into `parts` contiguous ranges,
// the last on the calling thread and each other one on a thread of its own
// (on the calling thread too when no thread can be started), and returns
// once all are done. The caller makes the parts independent (each writes
// only its own results), so the outcome is the same for any number of parts.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// The processors, at least one and at most eight.
inline std::size_t tovikWorkThreads()
{
    return std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
}

template <class Work> void tovikSplitAcrossThreads(std::size_t n, std::size_t parts, Work work)
{
    parts = std::max<std::size_t>(1, std::min(parts, n));
    std::vector<std::thread> threads;
    std::size_t begin = 0;
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t end = n * k / parts;
        try {
            threads.emplace_back(work, begin, end);
        } catch (const std::system_error&) {
            work(begin, end);
        }
        begin = end;
    }
    work(begin, n);
    for (std::thread& t : threads)
        t.join();
}

#endif
