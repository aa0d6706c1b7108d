#pragma once

#include <cstdint>

namespace tarrow
{

/** Where the editor's rows sit, in base units of a window 1100 units wide; -1 = not shown. */
struct EditorLayout
{
    int32_t trimRowY = 72, micLineY = 168, micLineHeight = 104, eqPanelY = 288, eqPanelHeight = 410;
    bool eqCompact = false, eqOverlapsMicLine = false;
    int32_t eqKnobButtonY = -1, eqCurveButtonY = 730, freqViewY = -1, bottomBarY = 754, windowHeight = 794;
};

/** The three fixed layouts: curve hidden; curve shown with the EQ knobs; curve shown without them. */
EditorLayout computeLayout (bool curveShown, bool knobVisible) noexcept;

} // namespace tarrow
