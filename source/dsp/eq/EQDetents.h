#pragma once

#include <array>

namespace tarrow
{

/** Detent positions (Hz, ascending) of the hardware's six stepped frequency switches.
    The parameter ranges, the equaliser engine and the EQ controls all step with these. */
struct EQDetents
{
    static constexpr std::array<float, 5> hpf { 36.0f, 60.0f, 105.0f, 185.0f, 330.0f };
    static constexpr std::array<float, 5> lf { 33.0f, 56.0f, 95.0f, 160.0f, 270.0f };
    static constexpr std::array<float, 15> lmf { 40.0f, 56.0f, 95.0f, 160.0f, 185.0f, 220.0f, 270.0f, 330.0f,
                                                 390.0f, 470.0f, 560.0f, 680.0f, 820.0f, 1000.0f, 1200.0f };
    static constexpr std::array<float, 19> hmf { 600.0f, 820.0f, 1000.0f, 1200.0f, 1500.0f, 1800.0f, 2200.0f,
                                                 2700.0f, 3300.0f, 3900.0f, 4700.0f, 5600.0f, 6800.0f, 8200.0f,
                                                 10000.0f, 12000.0f, 14000.0f, 16000.0f, 18000.0f };
    static constexpr std::array<float, 5> hf { 3300.0f, 4700.0f, 6800.0f, 10000.0f, 15000.0f };
    static constexpr std::array<float, 5> lpf { 3900.0f, 5600.0f, 8200.0f, 12000.0f, 16000.0f };
};

} // namespace tarrow
