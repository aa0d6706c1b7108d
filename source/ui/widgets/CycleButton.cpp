/*
 * Turns a click into a step for onCycle: -1 on right-click or Ctrl-click, else +1.
 */
#include "ui/widgets/CycleButton.h"

namespace tarrow
{

void CycleButton::clicked (const juce::ModifierKeys& modifiers)
{
    const int step = (modifiers.isRightButtonDown() || modifiers.isCtrlDown()) ? -1 : 1;

    if (onCycle != nullptr)
        onCycle (step);
}

} // namespace tarrow
