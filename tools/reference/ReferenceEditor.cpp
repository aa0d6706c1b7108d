/*
 * Sizes the reference editor at 1100 by 794 and paints one opaque colour.
 */
#include "ReferenceEditor.h"

ReferenceEditor::ReferenceEditor (juce::AudioProcessor& processor)
    : AudioProcessorEditor (processor)
{
    setOpaque (true);
    setSize (1100, 794);
}

void ReferenceEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2d31));
}
