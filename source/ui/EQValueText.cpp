/*
 * Turns EQ knob values into the panel's display texts, and typed frequency text back into hertz.
 * format strips a trailing "B" through baseId and reads a non-finite value as 0. It then picks one
 * text style per parameter ID, built from the hertz, kilohertz and gain helpers above it.
 * parseFrequency works on its own and shares none of format's state.
 */
#include "ui/EQValueText.h"

#include <cmath>
#include <limits>

namespace tarrow::EQValueText
{

namespace
{
    // Truncates toward zero: 999.9 gives "999 Hz". The clamp to ±1e12 keeps the int64 cast in
    // range.
    juce::String wholeHertz (float hz)
    {
        // Truncated toward zero, like the hardware legends; kept in range for the cast.
        return juce::String ((juce::int64) juce::jlimit (-1.0e12f, 1.0e12f, hz)) + " Hz";
    }

    juce::String kilohertzThreeDecimals (float hz) { return juce::String (hz / 1000.0f, 3) + " kHz"; }

    juce::String baseId (const juce::String& id)
    {
        // The second-channel twins share the plain ID's text ("lfGainB" reads like "lfGain").
        return id.endsWithChar ('B') ? id.dropLastCharacters (1) : id;
    }

    juce::String gainText (float v)
    {
        // Any value within 0.005 dB of zero shows unsigned, whatever its sign.
        if (std::abs (v) < 0.005f)
            return "0.00 dB";

        // Zero and positive values get "+"; a negative value brings its own minus, so 3.5 reads
        // "+3.50 dB".
        return (v >= 0.0f ? "+" : "") + juce::String (v, 2) + " dB";
    }
} // namespace

juce::String compactKilohertz (float hz)
{
    // The negated comparison also sends NaN here. NaN and negative infinity become 0, so they read
    // "0 Hz".
    if (! (hz >= 1000.0f))
        return wholeHertz (std::isfinite (hz) ? hz : 0.0f);

    const auto x = hz / 1000.0f;

    // 10000 gives 10, so "10 kHz"; 10004 gives 10.004, within 0.005 of 10, so also "10 kHz"; 4700
    // gives "4.7 kHz".
    if (std::abs (x - std::round (x)) < 0.005f)
        return juce::String (x, 0) + " kHz";

    return juce::String (x, 1) + " kHz";
}

juce::String format (const juce::String& parameterId, double value, bool stepFreqOn, bool digitalQActive)
{
    const auto id = baseId (parameterId);
    const auto v = std::isfinite (value) ? (float) value : 0.0f;

    if (id == "hpfStep")
    {
        // Zero or below means off. Positive values below 5 still read "5 Hz".
        if (v <= 0.0f)
            return "Off";

        const auto f = juce::jmax (v, 5.0f);
        return f >= 1000.0f ? kilohertzThreeDecimals (f) : wholeHertz (f);
    }

    if (id == "lfStep")
        return v >= 1000.0f ? kilohertzThreeDecimals (v) : wholeHertz (v);

    // Rounds to the nearest hertz, unlike wholeHertz, which truncates: 99.6 gives "100 Hz".
    if (id == "lmfFreq" || id == "hmfFreq")
        return juce::String ((juce::int64) std::llround (v)) + " Hz";

    if (id == "hfStep")
    {
        if (stepFreqOn)
            return compactKilohertz (v);

        // Without step frequencies, 6800 reads "6.800 kHz" here, against "6.8 kHz" with them.
        return v >= 1000.0f ? kilohertzThreeDecimals (v) : compactKilohertz (v);
    }

    if (id == "lpfStep")
    {
        // 24000 and above means off. Values between 20000 and 24000 read as "20 kHz".
        if (v >= 24000.0f)
            return "Off";

        const auto f = juce::jmin (v, 20000.0f);
        return (stepFreqOn || f < 1000.0f) ? compactKilohertz (f) : kilohertzThreeDecimals (f);
    }

    if (id == "lfQ" || id == "hfQ")
        return juce::String (v, 2);

    // These Q knobs show no text unless digital Q is active.
    if (id == "lmfQ" || id == "hmfQ")
        return digitalQActive ? juce::String (v, 2) : juce::String();

    if (id == "lfGain" || id == "lmfGain" || id == "hmfGain" || id == "hfGain")
        return gainText (v);

    return {};
}

double parseFrequency (const juce::String& text, double minimum, double maximum, std::optional<double> offValue)
{
    const auto trimmed = text.trim();

    if (offValue.has_value() && trimmed.equalsIgnoreCase ("off"))
        return *offValue;

    // getDoubleValue reads only the leading number; text without one gives 0.
    const auto value = trimmed.getDoubleValue();

    if (! std::isfinite (value))
        return std::numeric_limits<double>::quiet_NaN();

    // A "k" anywhere, in either case, means kilohertz: "3.9k" gives 3900. The result is not
    // clamped to minimum..maximum.
    if (trimmed.containsIgnoreCase ("k"))
        return value * 1000.0;

    // On 3900..24000, "3.9" lies below the range and 3900 fits it, so it reads 3900. "20" on
    // 20..200 is not below the minimum and stays 20.
    if (value < minimum && value * 1000.0 >= minimum && value * 1000.0 <= maximum)
        return value * 1000.0;

    return value;
}

} // namespace tarrow::EQValueText
