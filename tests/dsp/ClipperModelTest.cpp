/*
 * Tests the clipper model's built-in defaults and its loading of the embedded fit. Loading derives
 * the active rail, exponents and scales from the calibration the current mode selects, and setMode
 * switches the active fields between the practical and accurate calibrations.
 */
#include "dsp/shaper/ClipperModel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <string>

namespace tarrow
{
namespace
{
std::string clipperText()
{
    // The fit is linked into the test binary, so no file is read.
    return std::string (BinaryData::clipper_fit_asym_json, (size_t) BinaryData::clipper_fit_asym_jsonSize);
}

TEST (ClipperModel, ConstructionDefaults)
{
    // Before any load, the active fields hold built-in values that differ from the fitted ones
    // (exponentPos 8.0 against 3.9765).
    const ClipperModel m;
    EXPECT_EQ (m.mode, 0);
    EXPECT_FALSE (m.bypassed);
    EXPECT_EQ (m.rail, 1.0);
    EXPECT_EQ (m.exponentPos, 8.0);
    EXPECT_EQ (m.scalePos, 1.0);
    EXPECT_EQ (m.accurate.rail, 2.5119);
}

TEST (ClipperModel, EmbeddedFitSelectsEachCalibration)
{
    ClipperModel m;
    ASSERT_TRUE (m.loadFromJson (clipperText()));

    // Loading derives the active fields for the mode in force (practical).
    EXPECT_EQ (m.rail, 1.0);
    EXPECT_NEAR (m.scalePos, 1.19043, 1e-5);

    // Mode 1 gives rail 2.5119 and scale 1.0, mode 0 gives rail 1.0 and scale 1.19043. The values
    // 7 and -1 also give the first pair, and the mode is stored as given.
    const struct { int mode; double rail, scale; } cases[] = {
        { 1, 2.5119, 1.0 }, { 0, 1.0, 1.19043 }, { 7, 2.5119, 1.0 }, { -1, 2.5119, 1.0 },
    };

    for (const auto& c : cases)
    {
        m.setMode (c.mode);
        EXPECT_EQ (m.mode, c.mode);
        EXPECT_EQ (m.rail, c.rail) << "mode " << c.mode;
        // Both calibrations share exponents of 3.9765 on each side, so only rail and scale tell
        // them apart.
        EXPECT_EQ (m.exponentPos, 3.9765);
        EXPECT_EQ (m.exponentNeg, 3.9765);
        EXPECT_NEAR (m.scalePos, c.scale, 1e-5) << "mode " << c.mode;
        EXPECT_NEAR (m.scaleNeg, c.scale, 1e-5) << "mode " << c.mode;
    }
}

TEST (ClipperModel, LoadKeepsTheModeInForce)
{
    ClipperModel m;
    m.setMode (1);
    ASSERT_TRUE (m.loadFromJson (clipperText()));
    // The loaded fit takes the mode set before loading (1), so the fields come from the rail
    // 2.5119 calibration and not the mode-0 one.
    EXPECT_EQ (m.rail, 2.5119);
    EXPECT_EQ (m.exponentPos, 3.9765);
    EXPECT_EQ (m.scalePos, 1.0);
}

} // namespace
} // namespace tarrow
