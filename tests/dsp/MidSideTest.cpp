#include "dsp/stereo/MidSide.h"

#include "support/NoiseBuffer.h"

#include <gtest/gtest.h>

namespace tarrow
{
namespace
{
using test::noise;

TEST (MidSide, SideGoesToChannelZeroMidToChannelOneAndBack)
{
    // Lengths around the widths a vectorised loop might use, so every remainder is covered.
    for (const auto length : { 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33 })
    {
        SCOPED_TRACE (length);
        auto buffer = noise (2, length, (unsigned) length);
        const auto input = buffer;

        MidSide::encode (buffer, length);
        for (int i = 0; i < length; ++i)
        {
            const auto l = input.getSample (0, i), r = input.getSample (1, i);
            ASSERT_EQ (buffer.getSample (0, i), (l - r) * 0.5f) << i; // S
            ASSERT_EQ (buffer.getSample (1, i), (l + r) * 0.5f) << i; // M
        }

        MidSide::decode (buffer, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 1.2e-7f) << c << ":" << i;
    }

    // A worked pair: L 0.75, R 0.25 is S 0.25 on channel 0 and M 0.5 on channel 1.
    juce::AudioBuffer<float> pair (2, 1);
    pair.setSample (0, 0, 0.75f);
    pair.setSample (1, 0, 0.25f);
    MidSide::encode (pair, 1);
    EXPECT_EQ (pair.getSample (0, 0), 0.25f);
    EXPECT_EQ (pair.getSample (1, 0), 0.5f);

    // Only the given number of samples is converted, and a mono buffer is left alone.
    auto longer = noise (2, 8, 3);
    const auto before = longer;
    MidSide::encode (longer, 5);
    for (int c = 0; c < 2; ++c)
        for (int i = 5; i < 8; ++i)
            EXPECT_EQ (longer.getSample (c, i), before.getSample (c, i));
    auto mono = noise (1, 8, 4);
    const auto monoBefore = mono;
    MidSide::encode (mono, 8);
    MidSide::decode (mono, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (mono.getSample (0, i), monoBefore.getSample (0, i));
}

} // namespace
} // namespace tarrow
