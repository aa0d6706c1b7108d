// What idle instances cost a host process: N instances in one process, no editor, prepared at
// 48 kHz / 512, nothing changing, as on the tracks of a session that is not playing.
//
// BM_IdleInstances/N runs the process's message loop for three seconds, the way the framework's
// message thread runs it inside a host, and reports for the whole process (every thread):
//   cpu_percent        CPU time over wall time, in % of one core
//   ctx_switches_per_s context switches (voluntary and involuntary) per second
//   *_per_instance     the same, less the figure of a process without instances, over N
// Target: nothing of the plug-in's own wakes an idle instance, so ctx_switches_per_s stays near
// the figure without instances for every N. What is left per instance is the framework's
// parameter tree (AudioProcessorValueTreeState), which flushes on a timer of its own, every 100 ms
// slowing to every 500 ms while nothing changes; with the 10 ms poller this process woke about
// 850 times a second.
//
// BM_MemoryPerInstance/N creates N instances and prepares them, and reports per instance the
// growth of the resident set (rss_mb_per_instance) and of the heap in use (heap_mb_per_instance),
// and the heap that prepareToPlay alone took (prepare_heap_mb_per_instance). What the process
// loads once, with its first instance, is counted apart (rss_mb_first_instance_process_wide).
// Target: rss_mb_per_instance <= 1.5 for every N (1, 8, 32, 64).
//
// Both are counts taken over one iteration; run them one at a time for clean figures, e.g.
//   lumenfold_bench --benchmark_filter=BM_IdleInstances
// Heap profiles of the same set-up: valgrind --tool=massif lumenfold_bench
// --benchmark_filter=BM_MemoryPerInstance/8

#include "IdleProcessFigures.h"
#include "processor/LumenfoldProcessor.h"
#include "update/UpdateChecker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace tarrow::bench;

constexpr double rate = 48000.0;
constexpr int block = 512;

std::vector<std::unique_ptr<tarrow::LumenfoldProcessor>> makeInstances (int count)
{
    // No instance of a benchmark asks the update server.
    tarrow::UpdateChecker::updateCheckStarted = true;
    std::vector<std::unique_ptr<tarrow::LumenfoldProcessor>> instances;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back (std::make_unique<tarrow::LumenfoldProcessor>());
        instances.back()->prepareToPlay (rate, block);
    }
    return instances;
}

void BM_IdleInstances (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    constexpr int milliseconds = 3000;
    IdleFigures empty, loaded;
    for (auto _ : state)
    {
        empty = measureIdle (milliseconds, 200); // after what the instances posted when they were created
        auto instances = makeInstances (count);
        loaded = measureIdle (milliseconds, 200);
    }
    reportIdle (state, empty, loaded, count);
}
BENCHMARK (BM_IdleInstances)->Apply (forInstanceCounts);

void BM_MemoryPerInstance (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    constexpr double megabyte = 1024.0 * 1024.0;
    double first = 0.0, rss = 0.0, heap = 0.0, prepareHeap = 0.0;
    for (auto _ : state)
    {
        // What the first instance loads for the whole process (shared tables and models, the
        // framework's singletons, code) is counted on its own.
        malloc_trim (0);
        const auto rssAtStart = residentBytes();
        makeInstances (1).clear();
        malloc_trim (0);
        const auto rssBefore = residentBytes();
        const auto heapBefore = heapBytes();
        first = rssBefore - rssAtStart;

        std::vector<std::unique_ptr<tarrow::LumenfoldProcessor>> instances;
        double prepared = 0.0;
        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<tarrow::LumenfoldProcessor>());
            const auto beforePrepare = heapBytes();
            instances.back()->prepareToPlay (rate, block);
            prepared += heapBytes() - beforePrepare;
        }

        rss = residentBytes() - rssBefore;
        heap = heapBytes() - heapBefore;
        prepareHeap = prepared;
        benchmark::DoNotOptimize (instances.data());
    }
    state.counters["rss_mb_per_instance"] = rss / count / megabyte;
    state.counters["heap_mb_per_instance"] = heap / count / megabyte;
    state.counters["prepare_heap_mb_per_instance"] = prepareHeap / count / megabyte;
    state.counters["rss_mb_total"] = rss / megabyte;
    state.counters["rss_mb_first_instance_process_wide"] = first / megabyte;
}
BENCHMARK (BM_MemoryPerInstance)->Apply (forInstanceCounts);

} // namespace
