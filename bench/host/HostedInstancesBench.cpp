// What idle instances cost a DAW's process, through the built VST3 bundle and a real VST3 host: N
// instances loaded in one process (no editor), prepared at 48 kHz / 512, nothing changing, the
// host's message thread asleep in its loop. The plug-in's own copy of the framework serves its
// message thread inside the bundle, as it does in a DAW.
//
// BM_HostedIdleInstances/N, for the whole process over three seconds:
//   cpu_percent, ctx_switches_per_s   and the same for the process with the bundle loaded once
//   (an instance made and destroyed) but no instance alive (*_no_instances), and the difference
//   over N (*_per_instance).
// Target: nothing of the plug-in's own wakes an idle instance. With the first instance the
// framework's VST3 wrapper starts a message thread of its own, which looks for messages every
// millisecond while no editor is open (about 1,000 context switches a second for the process, the
// same for any N); per instance the framework's parameter tree flushes on a timer of its own.
//
// BM_HostedMemoryPerInstance/N: growth of the resident set (rss_mb_per_instance) and of the heap
// in use (heap_mb_per_instance) per instance, loading and preparing N instances, after a first
// instance has loaded what the process holds once (rss_mb_first_instance_process_wide).
// Target: rss_mb_per_instance <= 1.5 for every N (1, 8, 32, 64).
//
// Run one benchmark per process for clean figures, for example
//   lumenfold_host_bench --benchmark_filter='BM_HostedMemoryPerInstance/64/'
// The in-process figures of the plug-in's own code are in lumenfold_bench (IdleInstancesBench.cpp).

#include "IdleProcessFigures.h"
#include "PluginHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace tarrow::bench;

constexpr double rate = 48000.0;
constexpr int block = 512;

std::unique_ptr<juce::AudioPluginInstance> loadPrepared (benchmark::State& state)
{
    juce::String error;
    auto plugin = tarrow::host::loadPlugin (juce::File (LUMENFOLD_VST3_PATH), rate, block, error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return {};
    }
    plugin->prepareToPlay (rate, block);
    return plugin;
}

std::vector<std::unique_ptr<juce::AudioPluginInstance>> loadPreparedInstances (benchmark::State& state, int count)
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < count; ++i)
        if (auto plugin = loadPrepared (state))
            instances.push_back (std::move (plugin));
    return instances;
}

void BM_HostedIdleInstances (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    constexpr int milliseconds = 3000;
    IdleFigures empty, loaded;
    for (auto _ : state)
    {
        loadPrepared (state).reset();            // the bundle and its message thread stay loaded
        empty = measureIdle (milliseconds, 300); // after what loading posted
        const auto instances = loadPreparedInstances (state, count);
        loaded = measureIdle (milliseconds, 300);
    }
    reportIdle (state, empty, loaded, count);
}
BENCHMARK (BM_HostedIdleInstances)->Apply (forInstanceCounts);

void BM_HostedMemoryPerInstance (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    constexpr double megabyte = 1024.0 * 1024.0;
    double first = 0.0, rss = 0.0, heap = 0.0;
    for (auto _ : state)
    {
        // What the first instance loads for the whole process (the bundle, shared tables and
        // models, the framework's singletons) is counted on its own.
        malloc_trim (0);
        const auto rssAtStart = residentBytes();
        loadPrepared (state).reset();
        runMessageLoop (100);
        malloc_trim (0);
        const auto rssBefore = residentBytes();
        first = rssBefore - rssAtStart;
        const auto heapBefore = heapBytes();

        const auto instances = loadPreparedInstances (state, count);
        runMessageLoop (100);

        rss = residentBytes() - rssBefore;
        heap = heapBytes() - heapBefore;
    }
    state.counters["rss_mb_per_instance"] = rss / count / megabyte;
    state.counters["heap_mb_per_instance"] = heap / count / megabyte;
    state.counters["rss_mb_total"] = rss / megabyte;
    state.counters["rss_mb_first_instance_process_wide"] = first / megabyte;
}
BENCHMARK (BM_HostedMemoryPerInstance)->Apply (forInstanceCounts);

} // namespace
