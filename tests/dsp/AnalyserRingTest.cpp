#include "dsp/metering/AnalyserRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace tarrow
{
namespace
{
// Pushes `count` samples whose values are their running index, in blocks of `block`.
void pushRamp (AnalyserRing& ring, int& next, int count, int block = 512)
{
    std::vector<float> values ((size_t) block);
    while (count > 0)
    {
        const auto n = std::min (block, count);
        for (int i = 0; i < n; ++i)
            values[(size_t) i] = (float) next++;
        ring.push (values.data(), values.data(), n, FirstChannel);
        count -= n;
    }
}

TEST (AnalyserRing, CopyLatestIsOldestFirstWithoutASeamAcrossTheWrap)
{
    // Write positions just after, on, and just before the wrap, and one far from it.
    for (const auto total : { 16384 + 100, 16384, 16384 - 100, 40000 })
    {
        auto ring = std::make_unique<AnalyserRing>();
        int next = 0;
        pushRamp (*ring, next, total, 700);
        EXPECT_EQ (ring->writeIndex.load(), total % 16384);

        std::vector<float> copy (2048);
        ring->copyLatest (copy.data(), 2048);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (copy[(size_t) i], (float) (total - 2048 + i)) << "total " << total << " index " << i;
    }
}

TEST (AnalyserRing, ChannelModesAndOversizedCopies)
{
    auto ring = std::make_unique<AnalyserRing>();
    const float first[] = { 1.0f, 2.0f }, second[] = { 3.0f, 6.0f };
    ring->push (first, second, 2, Average);
    ring->push (first, second, 2, SecondChannel);
    ring->push (first, second, 2, FirstChannel);
    ring->push (first, second, 2, 7); // unknown: first channel

    std::vector<float> copy (8);
    ring->copyLatest (copy.data(), 8);
    EXPECT_EQ (copy, (std::vector<float> { 2.0f, 4.0f, 3.0f, 6.0f, 1.0f, 2.0f, 1.0f, 2.0f }));

    // More than the ring holds: the excess reads as silence in front, the newest still end it.
    std::vector<float> big (16384 + 4, -1.0f);
    ring->copyLatest (big.data(), (int) big.size());
    EXPECT_EQ (big[0], 0.0f);
    EXPECT_EQ (big[3], 0.0f);
    EXPECT_EQ (big.back(), 2.0f);
}

TEST (AnalyserRing, EmptyOrInvalidCopiesTouchNothing)
{
    auto ring = std::make_unique<AnalyserRing>();
    int next = 1;
    pushRamp (*ring, next, 100);

    // A request for no samples (or fewer) writes nothing at all into the destination.
    for (const auto n : { 0, -1, -16384 })
    {
        std::vector<float> destination (8, -7.0f);
        ring->copyLatest (destination.data(), n);
        EXPECT_EQ (destination, std::vector<float> (8, -7.0f)) << "n " << n;
    }

    // Without a destination nothing is read or moved: the ring still ends on the same samples.
    ring->copyLatest (nullptr, 16);
    EXPECT_EQ (ring->writeIndex.load(), 100);
    std::vector<float> newest (4);
    ring->copyLatest (newest.data(), 4);
    EXPECT_EQ (newest, (std::vector<float> { 97.0f, 98.0f, 99.0f, 100.0f }));
}

} // namespace
} // namespace tarrow
