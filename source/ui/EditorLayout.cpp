/*
 * Chooses one of three fixed editor layouts. With the curve hidden, the struct's defaults stand.
 * With the curve shown, the full EQ panel sits above it, or a compact panel does.
 */
#include "ui/EditorLayout.h"


namespace tarrow
{

EditorLayout computeLayout (bool curveShown, bool knobVisible) noexcept
{
    EditorLayout layout;
    if (! curveShown)
        return layout;

    if (knobVisible)
    {
        layout.eqPanelY = 320;
        layout.eqKnobButtonY = 284;
        layout.eqCurveButtonY = 762;
        layout.freqViewY = 786;
        layout.bottomBarY = 1112;
        layout.windowHeight = 1152;
        return layout;
    }

    // The mic line grows to 208 (168 + 208 = 376), and the 104-high compact panel at 272 overlaps
    // it. A curve button position of -1 hides that button.
    layout.micLineHeight = 208;
    layout.eqPanelY = 272;
    layout.eqPanelHeight = 104;
    layout.eqCompact = true;
    layout.eqOverlapsMicLine = true;
    layout.eqKnobButtonY = 408;
    layout.eqCurveButtonY = -1;
    layout.freqViewY = 432;
    layout.bottomBarY = 794;
    layout.windowHeight = 834;
    return layout;
}

} // namespace tarrow
