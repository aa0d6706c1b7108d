#pragma once

#include <array>
#include <atomic>

namespace tarrow
{

/** The processor's settings that sit beside its parameters in the host chunk and the user-default
    preset: the editor's view settings, the calibration and the mute flags.

    LumenfoldProcessor derives from this, so they are the processor's own fields
    (LumenfoldProcessor::uiScalePercent and so on), and UiSettingsState reads and writes them
    without knowing the rest of the processor. */
struct UiSettingsFields
{
    std::atomic<int> uiScalePercent { 100 };
    std::atomic<bool> uiEqCurveExpanded { false }, uiEqKnobVisible { true }, uiHelpMode { false }, uiPeakMode { false },
        uiFftEnabled { true };
    std::atomic<int> uiFftSize { 1 }, uiOctCorr { 1 }, uiDbScale { 12 }, uiFftViewCycle { 0 };
    std::atomic<bool> uiLanguageJa { false }, editWhileBypassed { false };

    std::atomic<float> refCalInDb { 0.0f };

    std::atomic<bool> driveMuted { false }, coreHystMuted { false }, analogExpansionMuted { false },
        clipperDriveMuted { false }, lecfMuted { false };
    std::array<std::array<std::atomic<bool>, 2>, 4> bandMuted {};   // [LF, LMF, HMF, HF][channel]
    std::array<std::array<std::atomic<bool>, 2>, 2> filterMuted {}; // [HPF, LPF][channel]
};

} // namespace tarrow
