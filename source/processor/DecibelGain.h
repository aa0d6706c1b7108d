#pragma once

#include <cmath>

namespace tarrow
{

/** Silence at -100 dB and below, so a trim at its floor really mutes. */
inline float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

} // namespace tarrow
