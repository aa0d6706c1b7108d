#pragma once

#include "processor/LumenfoldProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace tarrow::test
{

/** Sets a parameter from its plain value as a host does: normalised, telling every listener. */
inline void setPlain (LumenfoldProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** A parameter's plain value as the processor reads it (the tree's raw value). */
inline float plain (LumenfoldProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/** True when the tree behind the parameters holds every parameter's current value: the framework
    copies the values into it (and so into the undo history) on a timer of its own, every 20 to
    500 ms. */
inline bool treeHoldsEveryValue (LumenfoldProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || processor.apvts.getParameter (ranged->paramID) != ranged)
            continue; // not one of the tree's

        const auto child = processor.apvts.state.getChildWithProperty ("id", ranged->paramID);
        const auto* stored = child.getPropertyPointer ("value");
        if (stored == nullptr || (float) *stored != processor.apvts.getRawParameterValue (ranged->paramID)->load())
            return false;
    }
    return true;
}

/** Runs the message loop until the tree has caught up with the parameters on its own timer, as
    it does while a user pauses; false when it never did. */
inline bool waitForTheTree (LumenfoldProcessor& processor)
{
    return pumpMessagesUntil ([&processor] { return treeHoldsEveryValue (processor); });
}

} // namespace tarrow::test
