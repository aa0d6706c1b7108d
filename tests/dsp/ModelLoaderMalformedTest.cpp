// Malformed waveshaper and clipper files: every one must be refused without throwing,
// and must leave whatever had loaded before exactly as it was.

#include "dsp/shaper/ClipperModel.h"
#include "dsp/shaper/ShaperLUT.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace tarrow
{
namespace
{
// Which loader a case is fed to; Both sends it through ShaperLUT and ClipperModel.
enum class Loader { Shaper, Clipper, Both };

struct MalformedCase
{
    const char* name;
    Loader loader;
    std::string text;
};

// Builds a table the shaper loader accepts. The axis runs from -1 in steps of 1/2048, so 4097
// points end exactly at 1.0, and residual k is 0.001 * k. Other counts build mismatched,
// single-point or empty arrays.
nlohmann::json validTable (size_t xCount = 4097, size_t residualCount = 4097)
{
    std::vector<double> x, r;

    for (size_t k = 0; k < xCount; ++k)
        x.push_back (-1.0 + (double) k / 2048.0);

    for (size_t k = 0; k < residualCount; ++k)
        r.push_back (0.001 * (double) k);

    return { { "format", "standard_static_waveshaper_1d" }, { "x_axis", x }, { "residual", r } };
}

nlohmann::json validClipper()
{
    // With N_neg 5 in practical_mode, the loaded scaleNeg is 2^(1/5), about 1.1487, as
    // ValidFixturesLoad checks.
    return { { "practical_mode", { { "R", 1.5 }, { "N_pos", 4.0 }, { "N_neg", 5.0 } } },
             { "accurate_mode", { { "R", 3.0 }, { "N_pos", 6.0 }, { "N_neg", 7.0 } } } };
}

// Each edited case differs from a loadable file by exactly one change, made to a fresh valid
// document.
template <typename Edit>
std::string tableWith (Edit edit)
{
    auto j = validTable();
    edit (j);
    return j.dump();
}

template <typename Edit>
std::string clipperWith (Edit edit)
{
    auto j = validClipper();
    edit (j);
    return j.dump();
}

std::vector<MalformedCase> malformedCases()
{
    // Serialised once so the truncated cases can cut these texts at fixed points.
    const auto table = validTable().dump();
    const auto clipper = validClipper().dump();

    // Texts that are not JSON objects go to both loaders; each later case breaks one rule of one
    // format. The binary string is built with an explicit length of 11 so its leading NUL byte
    // stays in the text.
    return {
        // either loader
        { "empty file", Loader::Both, "" },
        { "truncated JSON", Loader::Both, table.substr (0, table.size() / 2) },
        { "truncated clipper", Loader::Both, clipper.substr (0, clipper.size() - 3) },
        { "array root", Loader::Both, "[1, 2, 3]" },
        { "number root", Loader::Both, "42" },
        { "string root", Loader::Both, "\"standard_static_waveshaper_1d\"" },
        { "null root", Loader::Both, "null" },
        { "deep nesting", Loader::Both, std::string (5000, '[') + std::string (5000, ']') },
        { "binary garbage", Loader::Both, std::string ("\x00\xff{\"format\"", 11) },

        // waveshaper tables
        { "wrong format string", Loader::Shaper, tableWith ([] (auto& j) { j["format"] = "standard_static_waveshaper_1D"; }) },
        { "missing format", Loader::Shaper, tableWith ([] (auto& j) { j.erase ("format"); }) },
        { "format not a string", Loader::Shaper, tableWith ([] (auto& j) { j["format"] = 1; }) },
        { "4096 residuals for 4097 x", Loader::Shaper, validTable (4097, 4096).dump() },
        { "string element", Loader::Shaper, tableWith ([] (auto& j) { j["residual"][100] = "0.5"; }) },
        { "boolean element", Loader::Shaper, tableWith ([] (auto& j) { j["x_axis"][0] = false; }) },
        { "null element", Loader::Shaper, tableWith ([] (auto& j) { j["residual"][7] = nullptr; }) },
        { "missing x_axis", Loader::Shaper, tableWith ([] (auto& j) { j.erase ("x_axis"); }) },
        { "residual not an array", Loader::Shaper, tableWith ([] (auto& j) { j["residual"] = 0.0; }) },
        { "single point", Loader::Shaper, validTable (1, 1).dump() },
        { "empty arrays", Loader::Shaper, validTable (0, 0).dump() },
        { "axis all zero", Loader::Shaper, tableWith ([] (auto& j) { for (auto& v : j["x_axis"]) v = 0.0; }) },
        { "descending axis", Loader::Shaper, tableWith ([] (auto& j) { std::swap (j["x_axis"][10], j["x_axis"][11]); }) },
        { "overflowing number", Loader::Shaper,
          "{\"format\":\"standard_static_waveshaper_1d\",\"x_axis\":[-1,1e999],\"residual\":[0,1]}" },
        // finite, but their differences are not
        { "residuals near the largest double", Loader::Shaper,
          "{\"format\":\"standard_static_waveshaper_1d\",\"x_axis\":[-1,1],\"residual\":[-1.7e308,1.7e308]}" },
        { "axis near the largest double", Loader::Shaper,
          "{\"format\":\"standard_static_waveshaper_1d\",\"x_axis\":[-1.7e308,1.7e308],\"residual\":[0,1]}" },

        // clipper fit
        { "missing accurate_mode", Loader::Clipper, clipperWith ([] (auto& j) { j.erase ("accurate_mode"); }) },
        { "mode not an object", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"] = 1.0; }) },
        { "missing N_neg", Loader::Clipper, clipperWith ([] (auto& j) { j["accurate_mode"].erase ("N_neg"); }) },
        { "rail as a string", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"]["R"] = "1.0"; }) },
        { "exponent zero", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"]["N_pos"] = 0.0; }) },
        { "accurate exponent zero", Loader::Clipper, clipperWith ([] (auto& j) { j["accurate_mode"]["N_neg"] = 0; }) },
        { "negative exponent", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"]["N_neg"] = -2.0; }) },
        { "tiny exponent", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"]["N_pos"] = 1e-300; }) },
        { "rail zero", Loader::Clipper, clipperWith ([] (auto& j) { j["accurate_mode"]["R"] = 0.0; }) },
        { "negative rail", Loader::Clipper, clipperWith ([] (auto& j) { j["practical_mode"]["R"] = -1.0; }) },
        { "infinite rail", Loader::Clipper,
          "{\"practical_mode\":{\"R\":1e999,\"N_pos\":4,\"N_neg\":4},\"accurate_mode\":{\"R\":2,\"N_pos\":4,\"N_neg\":4}}" },
    };
}

// A refused load must leave range, axis and residual as they were, element for element.
void expectSameTable (const ShaperLUT::Table& a, const ShaperLUT::Table& b)
{
    EXPECT_EQ (a.range, b.range);
    EXPECT_EQ (a.x, b.x);
    EXPECT_EQ (a.residual, b.residual);
}

// Compares the active fields, the derived scales and both stored modes, so a refused load that
// changed any of them shows.
void expectSameClipper (const ClipperModel& a, const ClipperModel& b)
{
    EXPECT_EQ (a.mode, b.mode);
    EXPECT_EQ (a.rail, b.rail);
    EXPECT_EQ (a.exponentPos, b.exponentPos);
    EXPECT_EQ (a.exponentNeg, b.exponentNeg);
    EXPECT_EQ (a.scalePos, b.scalePos);
    EXPECT_EQ (a.scaleNeg, b.scaleNeg);
    EXPECT_EQ (a.practical.rail, b.practical.rail);
    EXPECT_EQ (a.practical.exponentPos, b.practical.exponentPos);
    EXPECT_EQ (a.practical.exponentNeg, b.practical.exponentNeg);
    EXPECT_EQ (a.accurate.rail, b.accurate.rail);
    EXPECT_EQ (a.accurate.exponentPos, b.accurate.exponentPos);
    EXPECT_EQ (a.accurate.exponentNeg, b.accurate.exponentNeg);
}

// The fixtures must load first; otherwise the refusals below would not isolate the single change
// each case makes.
TEST (ModelLoaders, ValidFixturesLoad)
{
    ShaperLUT lut;
    EXPECT_TRUE (lut.loadFromJson (validTable().dump(), 1, 1));

    ClipperModel clipper;
    EXPECT_TRUE (clipper.loadFromJson (validClipper().dump()));
    // 1.5 is practical_mode's R, not accurate_mode's 3.0, so after a fresh load the practical
    // values are active.
    EXPECT_EQ (clipper.rail, 1.5);
    EXPECT_DOUBLE_EQ (clipper.scaleNeg, std::pow (2.0, 1.0 / 5.0));
}

TEST (ModelLoaders, MalformedFilesAreRefusedAndKeepThePreviousState)
{
    for (const auto& c : malformedCases())
    {
        SCOPED_TRACE (c.name);

        if (c.loader != Loader::Clipper)
        {
            // One table that had loaded, one that never did: neither may change.
            ShaperLUT lut;
            // Slot (0, 1) holds a valid table and slot (0, 0) is never loaded; both slots then get
            // the malformed text.
            ASSERT_TRUE (lut.loadFromJson (validTable().dump(), 0, 1));
            const auto before = lut.getTable (0, 1);

            // Both start at true, so a call that throws and leaves them unassigned also fails the
            // checks below.
            bool loadedLoaded = true, loadedEmpty = true;
            EXPECT_NO_THROW (loadedLoaded = lut.loadFromJson (c.text, 0, 1));
            EXPECT_NO_THROW (loadedEmpty = lut.loadFromJson (c.text, 0, 0));
            EXPECT_FALSE (loadedLoaded);
            EXPECT_FALSE (loadedEmpty);

            expectSameTable (lut.getTable (0, 1), before);
            // The never-loaded slot must still equal a default Table after the refusal.
            expectSameTable (lut.getTable (0, 0), ShaperLUT::Table {});
            // The kept table still reads. At 0.5 the axis index is (0.5 + 1) * 2048 = 3072, where
            // the residual is 3.072, and blend 1 returns the channel's own curve.
            EXPECT_NE (lut.lookup (0.5, 0, 1, 1.0), 0.0);
        }

        if (c.loader != Loader::Shaper)
        {
            ClipperModel clipper;
            ASSERT_TRUE (clipper.loadFromJson (validClipper().dump()));
            // Mode 1 is set before the snapshot, so a refused load that reset the mode would
            // differ from the copy.
            clipper.setMode (1);
            const auto before = clipper;

            bool loaded = true;
            EXPECT_NO_THROW (loaded = clipper.loadFromJson (c.text));
            EXPECT_FALSE (loaded);
            expectSameClipper (clipper, before);

            // A model that never loaded must refuse too and stay equal to a default-constructed
            // one.
            ClipperModel fresh;
            EXPECT_FALSE (fresh.loadFromJson (c.text));
            expectSameClipper (fresh, ClipperModel {});
        }
    }
}

} // namespace
} // namespace tarrow
