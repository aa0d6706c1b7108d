#pragma once

// What a process costs while its message thread sleeps in its loop, and what it holds: shared by
// the in-process and the hosted instance benchmarks, so both measure the same way.

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tarrow::bench
{

/** Runs the message loop as a host's message thread does (asleep until something arrives) for
    the given time. */
inline void runMessageLoop (int milliseconds)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [done] { done->store (true); });
    while (! done->load())
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct IdleFigures
{
    double cpuPercent = 0.0, switchesPerSecond = 0.0;
};

/** CPU time (in % of one core) and context switches per second of the whole process, every
    thread included, while the message loop runs idle; what was posted before is let run first. */
inline IdleFigures measureIdle (int milliseconds, int settleMilliseconds)
{
    runMessageLoop (settleMilliseconds);
    const auto usage = []
    {
        rusage u {};
        getrusage (RUSAGE_SELF, &u);
        const auto seconds = [] (timeval t) { return (double) t.tv_sec + 1e-6 * (double) t.tv_usec; };
        return std::pair { seconds (u.ru_utime) + seconds (u.ru_stime), (double) (u.ru_nvcsw + u.ru_nivcsw) };
    };
    const auto start = usage();
    const auto begin = std::chrono::steady_clock::now();
    runMessageLoop (milliseconds);
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    const auto end = usage();
    return { 100.0 * (end.first - start.first) / wall, (end.second - start.second) / wall };
}

/** The counters both idle benchmarks report: the process with the instances, without them, and
    the difference per instance. */
inline void reportIdle (benchmark::State& state, const IdleFigures& empty, const IdleFigures& loaded, int count)
{
    state.counters["cpu_percent"] = loaded.cpuPercent;
    state.counters["ctx_switches_per_s"] = loaded.switchesPerSecond;
    state.counters["cpu_percent_no_instances"] = empty.cpuPercent;
    state.counters["ctx_switches_per_s_no_instances"] = empty.switchesPerSecond;
    if (count > 0)
    {
        state.counters["cpu_percent_per_instance"] = (loaded.cpuPercent - empty.cpuPercent) / count;
        state.counters["ctx_switches_per_s_per_instance"] = (loaded.switchesPerSecond - empty.switchesPerSecond)
                                                            / count;
    }
}

/** The instance counts every instance benchmark measures, one iteration each. */
inline void forInstanceCounts (benchmark::internal::Benchmark* b)
{
    for (const int count : { 1, 8, 32, 64 })
        b->Arg (count);
    b->Iterations (1)->Unit (benchmark::kMillisecond);
}

inline double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** Heap in use: small blocks and mapped ones. */
inline double heapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

} // namespace tarrow::bench
