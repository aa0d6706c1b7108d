/*
 * Measures what the plug-in costs the process while a moving tone plays through it in real time.
 * It first measures with only a host window up, then with the editor open and settled, and
 * subtracts the two process CPU figures to get the editor's share. The audio thread runs for the
 * whole call, so both measurements carry the same playing load.
 */
#include "PlayingCpu.h"

#include "HostedEditor.h"
#include "LoopCpu.h"
#include "MessageLoop.h"
#include "RealtimeAudio.h"

namespace tarrow::host
{

bool measurePlayingCpu (juce::AudioPluginInstance& plugin, const PlayingCpuOptions& options, PlayingCpu& result,
                        juce::String& error)
{
    constexpr int settleMs = 1500; // the editor's first paints, the artwork decoded on workers
    const RealtimeAudio audio (plugin, RealtimeAudio::movingTone (plugin.getSampleRate() > 0.0 ? plugin.getSampleRate()
                                                                                               : 48000.0));
    result.closedPercent = measureHostWindowCpu (options.seconds).processPercent;

    HostedEditor editor (plugin, { 0, 0 }, 0);
    if (! editor.isOpen())
    {
        error = "the plug-in's editor could not be shown";
        return false;
    }
    if (options.scale != 1.0f)
        editor.setScale (options.scale);
    runMessagesFor (settleMs);

    const auto open = measureLoopCpu (options.seconds);
    result.openPercent = open.processPercent;
    result.messageThreadPercent = open.messageThreadPercent;
    // This can come out negative when measurement noise outweighs the editor's cost, since nothing
    // clamps it.
    result.editorPercent = result.openPercent - result.closedPercent;
    return true;
}

} // namespace tarrow::host
