#pragma once

#include <atomic>

namespace tarrow
{

/** The editor settings last changed in any instance of this process. An instance created later
    takes them over, so a new window opens looking like the last one the user adjusted.
    Every field is atomic; writers set `valid` last and readers test it first. */
struct RememberedUiSettings
{
    std::atomic<bool> valid { false };
    std::atomic<int> uiScalePercent { 100 };
    std::atomic<bool> uiEqCurveExpanded { false };
    std::atomic<bool> uiEqKnobVisible { true };
    std::atomic<bool> uiLanguageJa { false };
    std::atomic<bool> uiHelpMode { false };
    std::atomic<bool> uiPeakMode { false };
    std::atomic<bool> uiFftEnabled { true };
    std::atomic<int> uiFftSize { 1 };
    std::atomic<int> uiOctCorr { 1 };
    std::atomic<int> uiDbScale { 12 };
    std::atomic<int> uiFftViewCycle { 0 };

    /** The one record of the process. */
    static RememberedUiSettings& get();

    /** Forgets what was remembered: later instances keep the settings of their user default. */
    void forget() noexcept { valid.exchange (false); }
};

} // namespace tarrow
