// The calling thread's CPU time, and the best of five timed runs of a piece of work on it.
#pragma once

#include <algorithm>
#include <ctime>
#include <functional>

inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double bestOfFive(const std::function<void()>& run)
{
    double fastest = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double start = threadSeconds();
        run();
        fastest = std::min(fastest, threadSeconds() - start);
    }
    return fastest;
}
