#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarrow::host
{

/** What the plug-in costs the host's process while audio plays through it, with its editor
    closed and open: the process's CPU time (user and system, all threads) over a while, in % of
    one core. The difference is the open editor's share: drawing what moves (the meters, the
    readouts) as the audio changes it. */
struct PlayingCpu
{
    double closedPercent = 0.0;        // editor closed, a window of the host's open
    double openPercent = 0.0;          // editor open, settled
    double editorPercent = 0.0;        // openPercent - closedPercent
    double messageThreadPercent = 0.0; // the host's message thread while the editor was open
};

struct PlayingCpuOptions
{
    double seconds = 6.0; // each of the two measured windows
    float scale = 1.0f;   // the content scale the host gives the editor
};

/** Plays a tone whose level keeps moving through the plug-in in real time (RealtimeAudio), first
    with a window of the host's open and no editor, then with the editor open in a window at the
    scale, and reads the process's CPU time over each. The plug-in must be loaded and prepared.
    Needs an X display; call on the message thread. */
bool measurePlayingCpu (juce::AudioPluginInstance& plugin, const PlayingCpuOptions& options, PlayingCpu& result,
                        juce::String& error);

} // namespace tarrow::host
