#pragma once

#include "dsp/simd/DoublePair.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarrow
{

/** The static waveshaper of the "Standard" nonlinear mode: one residual curve per
    input type (0 = Mic, 1 = Line) and hardware channel (0 = L, 1 = R).

    Tables are filled once from JSON before audio runs; lookup() is then read-only
    and safe to call per sample on the audio thread. A loaded table never changes, so
    copies of a ShaperLUT share its tables: every instance of a process can use one set.
    Plain C++ (no JUCE), so the loader can also be fuzzed on its own. */
class ShaperLUT
{
public:
    struct Table
    {
        double range = 0.0;               // max(|x first|, |x last|); 0 = not loaded
        std::vector<double> x;            // ascending input values
        std::vector<double> residual;     // one output value per x
        double inverseStep = 0.0;         // 1 / spacing when the axis is evenly spaced, else 0
        bool stepIsPowerOfTwo = false;    // every step exactly the same power of two (as the embedded axes)
    };

    static constexpr int numInputs = 2;
    static constexpr int numChannels = 2;

    /** The largest magnitude a table's numbers may have: a sixteenth of the largest double. The
        lookup takes differences of two axis points or two residuals, interpolates, and blends two
        curves, which never leaves nine times this, so every loaded table gives finite values. */
    static constexpr double maxMagnitude = std::numeric_limits<double>::max() / 16.0;

    /** Parses a "standard_static_waveshaper_1d" document into tables[input][channel].
        The whole document is checked before anything is replaced: on any failure
        (malformed JSON, wrong format, bad or mismatched arrays, a number beyond
        maxMagnitude, bad indices) this
        returns false and the table keeps what it held before. Never throws. */
    bool loadFromJson (const std::string& json, int input, int channel);

    /** The channel's residual at x, blended towards the mean of the input's two curves:
        blend 0 gives the mean, blend 1 the channel's own curve. An unloaded side counts
        as 0; 0 when neither side is loaded or an index is out of range. */
    double lookup (double x, int input, int channel, double blend) const noexcept;

    /** Linear interpolation in a table, held flat beyond both ends of the axis.
        0 for a table with fewer than two points or mismatched arrays, and for a
        non-finite x. */
    static double interpolate (double x, const Table& table) noexcept;

    /** True when both curves of the input are loaded on one and the same evenly spaced axis, as the
        embedded tables are: interpolateBoth() then serves the input. */
    bool hasSharedAxis (int input) const noexcept { return input >= 0 && input < numInputs && sharedAxis[input]; }

    /** interpolate (x, left) and interpolate (x, right) of an input with a shared axis, bit for bit,
        as one pair: one cell search and one interpolation for both curves. */
    DoublePair interpolateBoth (double x, int input) const noexcept
    {
        const auto& left = *tables[input][0];
        const auto& right = *tables[input][1];
        const auto* xs = left.x.data();
        const auto* yl = left.residual.data();
        const auto* yr = right.residual.data();
        const auto last = left.x.size() - 1;

        if (! std::isfinite (x))
            return DoublePair::zero();
        if (x <= xs[0])
            return DoublePair::of (yl[0], yr[0]);
        if (x >= xs[last])
            return DoublePair::of (yl[last], yr[last]);

        // The computed cell, settled on the one whose upper end is the first axis point above x.
        auto lo = std::min (static_cast<size_t> ((x - xs[0]) * left.inverseStep), last - 1);
        while (lo > 0 && xs[lo] > x)
            --lo;
        while (lo + 1 < last && xs[lo + 1] <= x)
            ++lo;

        const auto low = DoublePair::of (yl[lo], yr[lo]);
        // On an axis of power-of-two steps, dividing by the step is multiplying by its inverse, exactly.
        const auto fraction = left.stepIsPowerOfTwo ? (x - xs[lo]) * left.inverseStep : (x - xs[lo]) / (xs[lo + 1] - xs[lo]);
        if (! left.stepIsPowerOfTwo && std::abs (xs[lo + 1] - xs[lo]) < 1e-30)
            return low;
        return low + DoublePair::broadcast (fraction) * (DoublePair::of (yl[lo + 1], yr[lo + 1]) - low);
    }

    /** Read access for callers that need to know whether a table loaded. */
    const Table& getTable (int input, int channel) const noexcept;

    static bool isValidIndex (int input, int channel) noexcept
    {
        return input >= 0 && input < numInputs && channel >= 0 && channel < numChannels;
    }

private:
    static double evenSpacingInverse (const std::vector<double>& xs) noexcept;
    static bool hasPowerOfTwoSteps (const std::vector<double>& xs, double inverseStep) noexcept;
    static const std::shared_ptr<const Table>& emptyTable();

    std::shared_ptr<const Table> tables[numInputs][numChannels] { { emptyTable(), emptyTable() },
                                                                  { emptyTable(), emptyTable() } };
    bool sharedAxis[numInputs] { false, false };
};

} // namespace tarrow
