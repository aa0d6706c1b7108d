#pragma once

namespace tarrow
{

/** One measured response of a mid band for both hardware channels: centre frequency (Hz), Q and gain (dB). */
struct EQMeasuredPoint
{
    float freqL = 0.0f;
    float freqR = 0.0f;
    float qL = 0.0f;
    float qR = 0.0f;
    float gainL = 0.0f;
    float gainR = 0.0f;
};

} // namespace tarrow
