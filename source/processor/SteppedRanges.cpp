/*
 * Builds the JUCE normalisable ranges of the equaliser's frequency and gain controls, plus the
 * text helpers that show and parse their values. Frequency ranges spread a list of positions at
 * equal steps over the 0..1 axis and interpolate geometrically inside each step. While the
 * caller's atomic flag is set, every value read from the axis snaps to the nearest detent.
 * Pass-filter ranges reserve one end of the axis for an "off" value. Each range's lambdas hold
 * their own copies of the lists but only a pointer to the flag, so the flag must outlive the
 * range.
 */
#include "processor/SteppedRanges.h"

#include "dsp/eq/EQDetents.h"

#include <cmath>

namespace tarrow
{
namespace
{
// Snapping looks at no more than the first 64 entries of a list.
constexpr int maxSnapDetents = 64;

float geometricFromNormalised (const std::vector<float>& positions, float p) noexcept
{
    const auto segments = static_cast<int> (positions.size()) - 1;
    const auto s = p * static_cast<float> (segments);
    const auto i = juce::jlimit (0, segments - 1, static_cast<int> (std::floor (s)));
    return positions[(size_t) i] * std::pow (positions[(size_t) i + 1] / positions[(size_t) i], s - static_cast<float> (i));
}

// Inverse of geometricFromNormalised for values strictly inside the first and last position.
float geometricToNormalised (const std::vector<float>& positions, float v) noexcept
{
    const auto n = positions.size();
    size_t i = 1;
    // Stops at the first position at or above v, or at the last one; the segment is the one ending
    // there. Example with {20, 40, 80} and v ≈ 56.6: i stops at 2, k = 1, and (1 + 0.5) / 2 =
    // 0.75.
    while (i < n - 1 && positions[i] < v)
        ++i;
    const auto k = i - 1;
    return (static_cast<float> (k) + std::log (v / positions[k]) / std::log (positions[k + 1] / positions[k]))
           / static_cast<float> (n - 1);
}

// snapToNearestDetent returns the value unchanged while the flag is null or off.
float snapToList (float value, const std::vector<float>& detents, const std::atomic<bool>* flag) noexcept
{
    return snapToNearestDetent (value, detents.data(), juce::jmin ((int) detents.size(), maxSnapDetents), flag);
}

// Serves as the range's legal-value function; it ignores the range ends and rounds by the size of
// the frequency.
juce::NormalisableRange<float>::ValueRemapFunction legalValueFunction()
{
    return [] (float, float, float v) { return legalFrequencyValue (v); };
}
} // namespace

// The strict comparison keeps the earlier entry on equal distances: with {100, 200} and 150 the
// result is 100.
float snapToNearestDetent (float value, const float* detents, int count, const std::atomic<bool>* snapFlag) noexcept
{
    if (snapFlag == nullptr || ! snapFlag->load (std::memory_order_relaxed) || count < 1 || detents == nullptr)
        return value;

    // A non-finite value has no usable distance, so it goes to the first entry.
    if (count == 1 || ! std::isfinite (value))
        return detents[0];

    auto best = detents[0];
    auto bestDistance = std::abs (value - best);

    for (int i = 1; i < count; ++i)
    {
        const auto distance = std::abs (value - detents[i]);
        if (distance < bestDistance)
        {
            best = detents[i];
            bestDistance = distance;
        }
    }
    return best;
}

// The thresholds test the magnitude, so negative values get the same precision: 9.876 becomes
// 9.88, 56.78 becomes 56.8 and 123.4 becomes 123.
float legalFrequencyValue (float value) noexcept
{
    const auto magnitude = std::abs (value);
    if (magnitude < 10.0f)
        return std::round (value * 100.0f) / 100.0f;
    if (magnitude < 100.0f)
        return std::round (value * 10.0f) / 10.0f;
    return std::round (value);
}

// Expects at least two detents in ascending order; values at or beyond the ends map straight to 0
// or 1 without going through the logarithms.
juce::NormalisableRange<float> makeDetentRange (const std::vector<float>& detents, float defaultValue,
                                                const std::atomic<bool>* stepFreqFlag)
{
    jassert (detents.size() >= 2);
    const auto first = detents.front();
    const auto last = detents.back();

    auto toNormalised = [detents, first, last] (float, float, float v)
    {
        if (v <= first)
            return 0.0f;
        if (v >= last)
            return 1.0f;
        return geometricToNormalised (detents, v);
    };

    // A stored value can be NaN (a damaged project or preset): it lands on the default.
    const auto defaultNormalised = toNormalised (first, last, defaultValue);

    // The three functions are, in JUCE's order, axis to value, value to axis and legal-value
    // rounding. With the flag set, the axis-to-value function returns only detents.
    juce::NormalisableRange<float> range (
        first, last,
        [detents, stepFreqFlag, defaultNormalised] (float, float, float p)
        {
            // The default's axis position is computed once, when the range is built.
            if (! std::isfinite (p))
                p = defaultNormalised;
            return snapToList (geometricFromNormalised (detents, p), detents, stepFreqFlag);
        },
        [toNormalised, defaultNormalised] (float s, float e, float v)
        { return std::isfinite (v) ? toNormalised (s, e, v) : defaultNormalised; },
        legalValueFunction());
    return range;
}

// The sweep interpolates over all positions, but snapping uses only the detents. The extra
// position is therefore reachable only while snapping is off.
juce::NormalisableRange<float> makeSteppedRange (float start, float end, const std::vector<float>& positions,
                                                 float offValue, bool offAtEnd, float defaultValue,
                                                 const std::atomic<bool>* stepFreqFlag)
{
    jassert (positions.size() >= 2);
    // The extra position (the lowest one of a high-pass, the highest of a low-pass) is a point of
    // the sweep but not a detent of the switch.
    const std::vector<float> detents = offAtEnd ? std::vector<float> (positions.begin(), positions.end() - 1)
                                                : std::vector<float> (positions.begin() + 1, positions.end());
    const auto lowest = positions.front();
    const auto highest = positions.back();

    // The off value lies beyond the extra position. Values between them map just inside the axis
    // end, so they stay on the sweep instead of reading as off. Example for the high-pass: 0 is
    // off and gives 0, while 3 Hz, below the lowest position 5, gives 0.000001.
    auto toNormalised = [positions, offValue, offAtEnd, lowest, highest] (float, float, float v)
    {
        if (offAtEnd)
        {
            if (v >= offValue)
                return 1.0f;
            if (v >= highest)
                return 0.999999f;
            if (v <= lowest)
                return 0.0f;
        }
        else
        {
            if (v <= offValue)
                return 0.0f;
            if (v <= lowest)
                return 0.000001f;
            if (v >= highest)
                return 1.0f;
        }
        return geometricToNormalised (positions, v);
    };

    const auto defaultNormalised = toNormalised (start, end, defaultValue);

    juce::NormalisableRange<float> range (
        start, end,
        [positions, detents, offValue, offAtEnd, stepFreqFlag, defaultNormalised] (float, float, float p)
        {
            if (! std::isfinite (p))
                p = defaultNormalised;
            // Only the axis end itself, or beyond it, returns the off value; any position short of
            // it comes from the sweep.
            if (offAtEnd ? p >= 1.0f : p <= 0.0f)
                return offValue;
            return snapToList (geometricFromNormalised (positions, p), detents, stepFreqFlag);
        },
        [toNormalised, defaultNormalised] (float s, float e, float v)
        { return std::isfinite (v) ? toNormalised (s, e, v) : defaultNormalised; },
        legalValueFunction());
    return range;
}

// Puts 5 Hz ahead of the high-pass detents as the sweep's extra lowest position. The off value 0
// sits at the start of the axis and is also the default.
juce::NormalisableRange<float> makeHpfRange (const std::atomic<bool>* stepFreqFlag)
{
    std::vector<float> positions { 5.0f };
    positions.insert (positions.end(), EQDetents::hpf.begin(), EQDetents::hpf.end());
    return makeSteppedRange (0.0f, 330.0f, positions, 0.0f, false, 0.0f, stepFreqFlag);
}

// Appends 20000 Hz as the extra highest position of the low-pass; 24000 is both the off value at
// the axis end and the default.
juce::NormalisableRange<float> makeLpfRange (const std::atomic<bool>* stepFreqFlag)
{
    std::vector<float> positions (EQDetents::lpf.begin(), EQDetents::lpf.end());
    positions.push_back (20000.0f);
    return makeSteppedRange (3900.0f, 24000.0f, positions, 24000.0f, true, 24000.0f, stepFreqFlag);
}

juce::NormalisableRange<float> makeGainRange (float defaultValue, const std::atomic<bool>* stepGainFlag)
{
    constexpr float minDb = -16.0f, maxDb = 16.0f, step = 0.25f;
    const auto defaultNormalised = (defaultValue - minDb) / (maxDb - minDb);

    juce::NormalisableRange<float> range (
        minDb, maxDb,
        [stepGainFlag, defaultNormalised] (float, float, float p)
        {
            if (! std::isfinite (p))
                p = defaultNormalised;
            auto v = minDb + (maxDb - minDb) * p;
            if (stepGainFlag != nullptr && stepGainFlag->load (std::memory_order_relaxed))
                v = std::round (v / step) * step;
            return juce::jlimit (minDb, maxDb, v);
        },
        [defaultNormalised] (float, float, float v)
        {
            if (! std::isfinite (v))
                return defaultNormalised;
            return juce::jlimit (0.0f, 1.0f, (v - minDb) / (maxDb - minDb));
        });
    // No legal-value function is given here, so JUCE's own snapping uses this 0.01 dB interval.
    range.interval = 0.01f;
    return range;
}

juce::String formatParameterValue (float value, const juce::String& unit, bool isQ)
{
    juce::String text;

    if (isQ)
    {
        text = juce::String (value, 4);
        while (text.containsChar ('.') && text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }
    else if (unit == "Hz")
    {
        const auto decimals = value < 10.0f ? 2 : (value < 100.0f ? 1 : 0);
        text = decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
    }
    else
    {
        text = juce::String (value, 2);
    }

    // An empty unit adds no trailing space.
    return unit.isEmpty() ? text : text + " " + unit;
}

juce::String formatLevelValue (float value, const juce::String& unit)
{
    // Any value under 0.005, negative ones included, shows "OFF".
    return value < 0.005f ? juce::String ("OFF") : formatParameterValue (value, unit, false);
}

float parseParameterText (const juce::String& text, float offValue)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("off"))
        return offValue;
    // JUCE reads the leading number and gives 0 when there is none, so "1.5 kHz" gives 1.5 and
    // "abc" gives 0.
    return trimmed.getFloatValue();
}

} // namespace tarrow
