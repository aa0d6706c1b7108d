#pragma once

#include <cstdint>
#include <string>

namespace tarrow
{

/** Parameters of the output clipper's two calibrations, "Practical" (mode 0) and
    "Accurate" (any other mode). The processor performs the clipping itself from the
    active fields; this class only holds and selects them.

    Plain C++ (no JUCE). setMode() allocates nothing and may run on the audio thread. */
class ClipperModel
{
public:
    struct ParameterSet
    {
        double rail = 1.0;          // JSON "R"
        double exponentPos = 8.0;   // JSON "N_pos"
        double exponentNeg = 8.0;   // JSON "N_neg"
    };

    /** Reads "practical_mode" and "accurate_mode" ("R", "N_pos", "N_neg" each). Both sets
        are checked before anything is stored: a malformed document, a missing key, a
        non-number, or a rail or exponent that would make the clipper's arithmetic
        infinite or NaN returns false and keeps the previous fit. Never throws. */
    bool loadFromJson (const std::string& json);

    /** 0 selects the practical set, with input scales 2^(1/N) so that the curve passes
        through the rail; any other value selects the accurate set with scales 1. */
    void setMode (int newMode) noexcept;

    /** True when a set can drive the clipper without producing inf or NaN. */
    static bool isUsable (const ParameterSet& set) noexcept;

    int32_t mode = 0;
    bool bypassed = false;
    double rail = 1.0;
    double exponentPos = 8.0;
    double exponentNeg = 8.0;
    double scalePos = 1.0;
    double scaleNeg = 1.0;
    ParameterSet practical { 1.0, 8.0, 8.0 };
    ParameterSet accurate { 2.5119, 8.0, 8.0 };
};

} // namespace tarrow
