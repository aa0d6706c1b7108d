#include "dsp/wavenet/CpuFeatures.h"

#include <gtest/gtest.h>

namespace tarrow
{
namespace
{
constexpr uint32_t fma = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
constexpr uint32_t avx2 = 1u << 5, f = 1u << 16, dq = 1u << 17, bw = 1u << 30, vl = 1u << 31;
constexpr uint64_t ymmOs = 0x6, zmmOs = 0xE6;

struct DecodeCase
{
    const char* what;
    uint32_t ecx;
    uint32_t ebx;
    uint64_t xcr0;
    bool avx, avx2, avx512;
};

TEST (CpuFeatures, DecodeTable)
{
    const DecodeCase cases[] = {
        { "nothing", 0, 0, 0, false, false, false },
        { "AVX2 without OS-enabled AVX state", fma | osxsave | avx, avx2, 0x1, false, false, false },
        { "AVX2 without OSXSAVE (XCR0 ignored)", fma | avx, avx2, ymmOs, false, false, false },
        { "AVX only", osxsave | avx, 0, ymmOs, true, false, false },
        { "AVX2 without FMA falls back to SSE", osxsave | avx, avx2, ymmOs, true, false, false },
        { "AVX2 with FMA", fma | osxsave | avx, avx2, ymmOs, true, true, false },
        { "F+DQ+BW without VL gives AVX2 only", fma | osxsave | avx, avx2 | f | dq | bw, zmmOs, true, true, false },
        { "full AVX-512", fma | osxsave | avx, avx2 | f | dq | bw | vl, zmmOs, true, true, true },
        { "AVX-512 without ZMM state", fma | osxsave | avx, avx2 | f | dq | bw | vl, ymmOs, true, true, false },
        { "AVX-512 without opmask state", fma | osxsave | avx, avx2 | f | dq | bw | vl, 0xC6, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto d = decodeCpuFeatures (c.ecx, c.ebx, c.xcr0);
        EXPECT_EQ (d.avx, c.avx);
        EXPECT_EQ (d.avx2, c.avx2);
        EXPECT_EQ (d.avx512, c.avx512);
    }
}

TEST (CpuFeatures, DetectReturnsOneRecord)
{
    const auto& a = detectCpuFeatures();
    const auto& b = detectCpuFeatures();
    EXPECT_EQ (&a, &b);
    EXPECT_TRUE (! a.avx512 || a.avx2);
    EXPECT_TRUE (! a.avx2 || a.avx);
}
} // namespace
} // namespace tarrow
