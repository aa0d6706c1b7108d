// What the open editor costs a DAW's process while audio plays through the plug-in, through the
// built VST3 bundle and a real VST3 host, the editor in a real window (an X display is needed,
// for example xvfb-run): a tone whose level keeps moving runs through the plug-in in real time,
// so the meters and the clipper's reading move on every tick, as they do in a session. The
// process's CPU time over six seconds with the editor closed, then open at the host's content
// scale (RealtimeAudio, PlayingCpu; the same as `lumenfold_host editor-timing --playing`).
//
// BM_HostedEditorWhilePlaying/P, P the content scale in percent (100, 125, 150, 200):
//   editor_cpu_percent      what the open editor adds, % of one core
//   open_cpu_percent        the whole process with the editor open
//   closed_cpu_percent      the same with the editor closed (the host's loop and the audio)
//   message_thread_percent  the host's message thread alone, editor open
// Target: editor_cpu_percent as low as drawing what moves allows, and at every scale no more than
// the editor cost before its repaints were made exact. Measured on the 8-core development
// machine, medians of three fresh processes in one session (alternating): 3.3, 4.4, 4.6 and 7.1 %
// at 100, 125, 150 and 200, against 3.3, 9.9, 12.9 and 19.3 before, and 6.4, 40.2, 54.9 and 25.8
// with every repaint made whole or painted through a picture of the whole editor. The figures
// move with the machine's load: compare builds in the same session, alternating, medians of
// several processes (`lumenfold_host editor-timing --playing --runs 5 --plugin BUNDLE`).

#include "PlayingCpu.h"
#include "PluginHost.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_HostedEditorWhilePlaying (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    tarrow::host::PlayingCpu cpu;

    for (auto _ : state)
    {
        juce::String error;
        auto plugin = tarrow::host::loadPlugin (juce::File (LUMENFOLD_VST3_PATH), rate, block, error);
        if (plugin == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        plugin->setRateAndBufferSizeDetails (rate, block);
        plugin->prepareToPlay (rate, block);
        const auto ok = tarrow::host::measurePlayingCpu (*plugin, { 6.0, (float) state.range (0) / 100.0f }, cpu,
                                                         error);
        plugin->releaseResources();
        if (! ok)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
    }

    state.counters["editor_cpu_percent"] = cpu.editorPercent;
    state.counters["open_cpu_percent"] = cpu.openPercent;
    state.counters["closed_cpu_percent"] = cpu.closedPercent;
    state.counters["message_thread_percent"] = cpu.messageThreadPercent;
}
BENCHMARK (BM_HostedEditorWhilePlaying)
    ->Arg (100)
    ->Arg (125)
    ->Arg (150)
    ->Arg (200)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace
