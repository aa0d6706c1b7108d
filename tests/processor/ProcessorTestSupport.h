#pragma once

#include "processor/LumenfoldProcessor.h"

namespace tarrow::test
{

/** Sets a parameter from its plain value, as a host does (normalised, notifying the listeners). */
inline void setParameter (LumenfoldProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

} // namespace tarrow::test
