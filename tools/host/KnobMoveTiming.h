#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarrow::host
{

/** How long the host's message loop is held while automation turns the editor's knobs right
    after the editor opened: the longest time between a message being posted to the message thread
    and its delivery (a heartbeat posted every millisecond from a thread of its own). */
struct KnobMoveTimings
{
    double openingHoldMs = 0.0; // from showing the editor until the knobs start to move
    double movingHoldMs = 0.0;  // while they move, until the end of the watched time
    int knobs = 0;              // parameters moved
    int beats = 0;              // heartbeats delivered while they moved
};

struct KnobMoveOptions
{
    double moveAfterSeconds = 0.7; // after the editor's window was shown
    double untilSeconds = 2.0;
    bool verbose = false; // lists every hold of 10 ms or more with when it began
    float scale = 1.0f;   // the content scale the host gives the editor as it opens
};

/** Opens the editor in a real window, runs the plug-in's audio in real time on a thread of its
    own (48 kHz, blocks of 512, as prepared by the caller) and from moveAfterSeconds on has that
    thread move every continuous parameter, as a host's automation does: each jumps to a value of
    its own, then sweeps its range. Needs an X display. */
bool measureKnobMoves (juce::AudioPluginInstance& plugin, const KnobMoveOptions& options, KnobMoveTimings& result,
                       juce::String& error);

} // namespace tarrow::host
