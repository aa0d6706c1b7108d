/*
 * Holds the measured response as constexpr tables and computes nothing. The shelf tables are flat
 * arrays of five detent rows by four columns, which the column constants select. The pass filters
 * have one cutoff array per channel. The mid bands are frequency-by-Q grids of EQMeasuredPoint,
 * laid out as the grid interpolation reads them.
 */
#pragma once

#include "dsp/eq/EQMeasuredPoint.h"

#include <array>

namespace tarrow
{

/** Response of the two hardware channels, measured at every detent of the stepped controls.

    Shelf tables: one row per detent of EQDetents::lf / EQDetents::hf, four columns in the order
    cut-left, cut-right, boost-left, boost-right (element row * 4 + column). The gains are the
    response at a knob gain of 16 dB.

    Mid-band grids: indexed [frequency index * 3 + Q index] over the frequency and Q axes below.
*/
struct EQMeasured
{
    // These are column offsets within a shelf row; detent r, column c is element r * shelfColumns
    // + c.
    static constexpr int cutLeft = 0;
    static constexpr int cutRight = 1;
    static constexpr int boostLeft = 2;
    static constexpr int boostRight = 3;
    static constexpr int shelfColumns = 4;

    static constexpr std::array<float, 20> lfFreq {
        85.0f,  78.0f,  91.0f,  83.0f,
        182.0f, 139.0f, 157.0f, 146.0f,
        279.0f, 269.0f, 286.0f, 280.0f,
        343.0f, 373.0f, 390.0f, 419.0f,
        618.0f, 570.0f, 596.0f, 549.0f
    };

    // Cut columns are negative and boost columns positive, and their sizes run from about 15.5 to
    // 21.9 dB rather than exactly 16, differing between channels.
    static constexpr std::array<float, 20> lfGain {
        -16.34f, -17.44f, 15.53f, 17.19f,
        -18.27f, -19.11f, 18.94f, 19.46f,
        -19.63f, -20.31f, 19.41f, 20.09f,
        -20.31f, -20.16f, 20.17f, 20.28f,
        -21.05f, -21.92f, 20.31f, 21.69f
    };

    static constexpr std::array<float, 20> hfFreq {
        779.0f,  1078.0f, 973.0f,  1104.0f,
        1027.0f, 1563.0f, 1336.0f, 1597.0f,
        1384.0f, 2113.0f, 1603.0f, 2058.0f,
        2121.0f, 3153.0f, 2634.0f, 3024.0f,
        3389.0f, 4206.0f, 4122.0f, 4625.0f
    };

    // The high shelf's measured sizes run from about 13.3 to 19.2 dB.
    static constexpr std::array<float, 20> hfGain {
        -17.33f, -18.54f, 18.64f, 19.15f,
        -15.95f, -17.49f, 17.68f, 18.43f,
        -14.92f, -16.55f, 14.47f, 15.48f,
        -15.92f, -17.52f, 13.33f, 13.9f,
        -14.68f, -15.39f, 16.38f, 16.76f
    };

    // Each channel has five cutoffs, one per detent and ascending, in Hz.
    static constexpr std::array<float, 5> hpfCutoffL { 33.1857f, 58.8148f, 106.9424f, 179.676f, 336.4874f };
    static constexpr std::array<float, 5> hpfCutoffR { 33.8499f, 60.7703f, 100.6668f, 185.307f, 347.7426f };

    static constexpr std::array<float, 5> lpfCutoffL { 3998.5f, 6063.1f, 7710.5f, 14099.7f, 17884.2f };
    static constexpr std::array<float, 5> lpfCutoffR { 4244.7f, 5839.6f, 8856.2f, 13683.2f, 16983.9f };

    // These are the Q settings shared by both mid bands; qL and qR in the grids hold the Q
    // measured at each setting.
    static constexpr std::array<float, 3> qAxis { 0.2f, 0.5f, 1.2f };

    // In each low-mid grid, entries 0 to 2 are the 40 Hz setting at the three Q values, entries 3
    // to 5 are 400 Hz and entries 6 to 8 are 1200 Hz.
    static constexpr std::array<float, 3> lmfFreqAxis { 40.0f, 400.0f, 1200.0f };

    // Each entry is {freqL, freqR, qL, qR, gainL, gainR}.
    static constexpr std::array<EQMeasuredPoint, 9> lmfCut { {
        { 51.1f, 46.3f, 0.25f, 0.2f, -14.01f, -14.19f },
        { 54.9f, 52.2f, 0.36f, 0.29f, -14.28f, -14.38f },
        { 57.6f, 56.1f, 0.85f, 0.73f, -15.86f, -15.93f },
        { 406.5f, 392.6f, 0.41f, 0.4f, -14.82f, -14.63f },
        { 407.6f, 391.8f, 0.53f, 0.53f, -14.71f, -14.95f },
        { 407.3f, 390.1f, 1.16f, 1.13f, -15.98f, -16.27f },
        { 1283.7f, 1249.9f, 0.39f, 0.37f, -14.15f, -14.34f },
        { 1282.5f, 1252.8f, 0.52f, 0.5f, -14.46f, -14.62f },
        { 1286.8f, 1262.0f, 1.17f, 1.12f, -15.94f, -16.08f },
    } };

    static constexpr std::array<EQMeasuredPoint, 9> lmfBoost { {
        { 49.5f, 50.2f, 0.2f, 0.23f, 14.33f, 14.33f },
        { 54.8f, 54.2f, 0.3f, 0.33f, 14.64f, 14.63f },
        { 57.9f, 56.7f, 0.7f, 0.78f, 16.23f, 16.2f },
        { 412.2f, 390.0f, 0.36f, 0.36f, 14.41f, 13.87f },
        { 411.4f, 388.1f, 0.49f, 0.49f, 14.51f, 14.14f },
        { 408.4f, 386.6f, 1.22f, 1.08f, 15.36f, 15.43f },
        { 1291.4f, 1292.5f, 0.38f, 0.38f, 14.88f, 14.5f },
        { 1287.6f, 1286.8f, 0.51f, 0.52f, 15.26f, 14.8f },
        { 1288.8f, 1264.4f, 1.08f, 1.14f, 16.66f, 16.04f },
    } };

    // With two frequency settings the high-mid grids have six entries: 600 Hz at the three Q
    // values, then 18000 Hz.
    static constexpr std::array<float, 2> hmfFreqAxis { 600.0f, 18000.0f };

    static constexpr std::array<EQMeasuredPoint, 6> hmfCut { {
        { 523.4f, 522.4f, 0.39f, 0.38f, -14.35f, -14.28f },
        { 518.3f, 520.0f, 0.5f, 0.49f, -15.61f, -14.53f },
        { 517.5f, 519.3f, 1.19f, 1.21f, -16.5f, -16.51f },
        { 18325.1f, 19319.9f, 0.37f, 0.37f, -14.9f, -14.58f },
        { 18195.1f, 19190.4f, 0.5f, 0.49f, -15.23f, -14.86f },
        { 18102.1f, 19082.5f, 1.09f, 1.17f, -16.76f, -16.48f },
    } };

    static constexpr std::array<EQMeasuredPoint, 6> hmfBoost { {
        { 518.7f, 524.6f, 0.38f, 0.37f, 14.86f, 14.61f },
        { 517.9f, 523.1f, 0.51f, 0.49f, 15.24f, 14.91f },
        { 517.6f, 520.5f, 1.17f, 1.14f, 16.53f, 16.65f },
        { 17803.4f, 19362.5f, 0.39f, 0.37f, 13.47f, 14.24f },
        { 18039.3f, 19184.9f, 0.52f, 0.5f, 14.25f, 14.39f },
        { 18025.5f, 19068.7f, 1.15f, 1.2f, 15.99f, 16.12f },
    } };
};

} // namespace tarrow
