#pragma once

#include <vector>

namespace tarrow
{

/** Snap lists for the equaliser's frequency knobs, in Hz, built from the hardware detent tables.
    The knobs take these while "Step Freq" is on (KnobComponent::setDetents). */

/** The high-pass knob: its off position 0, then the five HPF detents. */
std::vector<double> makeHpfDetents();

/** The low-pass knob: the five LPF detents, then its off position 24000. */
std::vector<double> makeLpfDetents();

std::vector<double> makeLfDetents();
std::vector<double> makeLmfDetents();
std::vector<double> makeHmfDetents();
std::vector<double> makeHfDetents();

} // namespace tarrow
