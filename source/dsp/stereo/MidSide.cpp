/*
 * Converts channels 0 and 1 in place between left/right and side/mid. decode undoes encode, so the
 * pair round-trips up to float rounding.
 */
#include "dsp/stereo/MidSide.h"

namespace tarrow
{

void MidSide::encode (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;
    auto* first = buffer.getWritePointer (0);
    auto* second = buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = first[i], r = second[i];
        // Example: l = 1, r = 0.5 gives side 0.25 and mid 0.75. decode then gives s + m = 1 and m
        // - s = 0.5.
        first[i] = (l - r) * 0.5f;
        second[i] = (l + r) * 0.5f;
    }
}

void MidSide::decode (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;
    auto* first = buffer.getWritePointer (0);
    auto* second = buffer.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = first[i], m = second[i];
        first[i] = s + m;
        second[i] = m - s;
    }
}

} // namespace tarrow
