#pragma once

#include "processor/LumenfoldProcessor.h"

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

} // namespace tarrow::test
