/*
 * Tests CPU feature decoding and detection. decodeCpuFeatures turns CPUID leaf 1 ECX, leaf 7 EBX
 * and XCR0 into avx, avx2 and avx512 flags, and it is checked against a table of named bit masks.
 * Some rows start with every register full and then remove one bit, which pins down exactly which
 * bits the decoder reads. detectCpuFeatures must hand back one shared record whose flags agree
 * with those the kernel reports, when the kernel reports any.
 */
#include "dsp/wavenet/CpuFeatures.h"

#include "dsp/KernelCpuFlags.h"

#include <gtest/gtest.h>

namespace tarrow
{
namespace
{
// CPUID leaf 1 ECX, CPUID leaf 7 EBX and XCR0 bits, by their numbers in the processor manuals.
constexpr uint32_t bit (int n) { return uint32_t { 1 } << n; }
// XCR0 is 64 bits wide, so its bits are built as uint64_t.
constexpr uint64_t xcrBit (int n) { return uint64_t { 1 } << n; }

// Leaf 1 ECX bits.
constexpr uint32_t fma = bit (12), osxsave = bit (27), avx = bit (28);
// Leaf 7 EBX bits: AVX2 and the AVX-512 F, DQ, BW and VL subsets.
constexpr uint32_t avx2 = bit (5), f = bit (16), dq = bit (17), bw = bit (30), vl = bit (31);
// The XCR0 masks the rows use for OS-enabled AVX state and AVX-512 state.
constexpr uint64_t ymmOs = 0x6, zmmOs = 0xE6;
// All-ones registers for the rows that clear one bit.
constexpr uint32_t allEcx = 0xFFFFFFFFu, allEbx = 0xFFFFFFFFu;
constexpr uint64_t allXcr0 = ~uint64_t { 0 };

// One row: a label, the three raw register values and the three flags expected.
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
    // Read together, the rows require the following. AVX needs OSXSAVE, the AVX bit and XCR0 bits
    // 1 and 2. AVX2 adds FMA and the AVX2 bit. AVX-512 adds F, DQ, BW, VL and XCR0 bits 5 to 7.
    // With OSXSAVE clear, XCR0 is ignored and nothing is reported.
    const DecodeCase cases[] = {
        { "nothing", 0, 0, 0, false, false, false },
        { "AVX2 without OS-enabled AVX state", fma | osxsave | avx, avx2, 0x1, false, false, false },
        { "AVX2 without OSXSAVE (XCR0 ignored)", fma | avx, avx2, ymmOs, false, false, false },
        { "AVX only", osxsave | avx, 0, ymmOs, true, false, false },
        // The AVX2 kernels use fused multiply-add: without FMA they would fault, so SSE runs.
        { "AVX2 without FMA falls back to SSE", osxsave | avx, avx2, ymmOs, true, false, false },
        { "AVX2 with FMA", fma | osxsave | avx, avx2, ymmOs, true, true, false },
        { "F+DQ+BW without VL gives AVX2 only", fma | osxsave | avx, avx2 | f | dq | bw, zmmOs, true, true, false },
        { "full AVX-512", fma | osxsave | avx, avx2 | f | dq | bw | vl, zmmOs, true, true, true },
        { "AVX-512 without ZMM state", fma | osxsave | avx, avx2 | f | dq | bw | vl, ymmOs, true, true, false },
        { "AVX-512 without opmask state", fma | osxsave | avx, avx2 | f | dq | bw | vl, 0xC6, true, true, false },

        // Every register full, then exactly one bit taken away: each bit the decoder must look at
        // switches off what depends on it, and the bits it must ignore change nothing.
        { "every bit set", allEcx, allEbx, allXcr0, true, true, true },
        { "all but FMA", allEcx & ~fma, allEbx, allXcr0, true, false, false },
        { "all but OSXSAVE", allEcx & ~osxsave, allEbx, allXcr0, false, false, false },
        { "all but AVX", allEcx & ~avx, allEbx, allXcr0, false, false, false },
        { "all but AVX2", allEcx, allEbx & ~avx2, allXcr0, true, false, false },
        { "all but AVX512F", allEcx, allEbx & ~f, allXcr0, true, true, false },
        { "all but AVX512DQ", allEcx, allEbx & ~dq, allXcr0, true, true, false },
        { "all but AVX512BW", allEcx, allEbx & ~bw, allXcr0, true, true, false },
        { "all but AVX512VL", allEcx, allEbx & ~vl, allXcr0, true, true, false },
        { "all but SSE state", allEcx, allEbx, allXcr0 & ~xcrBit (1), false, false, false },
        { "all but AVX state", allEcx, allEbx, allXcr0 & ~xcrBit (2), false, false, false },
        { "all but opmask state", allEcx, allEbx, allXcr0 & ~xcrBit (5), true, true, false },
        { "all but ZMM upper halves", allEcx, allEbx, allXcr0 & ~xcrBit (6), true, true, false },
        { "all but the upper ZMM registers", allEcx, allEbx, allXcr0 & ~xcrBit (7), true, true, false },
        { "x87 state bit is not needed", allEcx, allEbx, allXcr0 & ~xcrBit (0), true, true, true },
        { "AVX512CD is not needed", allEcx, allEbx & ~bit (28), allXcr0, true, true, true },
        { "AVX512IFMA is not needed", allEcx, allEbx & ~bit (21), allXcr0, true, true, true },
        { "SSE3 is not needed", allEcx & ~bit (0), allEbx, allXcr0, true, true, true },
        { "only the needed bits", fma | osxsave | avx, avx2 | f | dq | bw | vl, zmmOs, true, true, true },
    };
    for (const auto& c : cases)
    {
        // Failures are labelled with the row's description.
        SCOPED_TRACE (c.what);
        const auto d = decodeCpuFeatures (c.ecx, c.ebx, c.xcr0);
        EXPECT_EQ (d.avx, c.avx);
        EXPECT_EQ (d.avx2, c.avx2);
        EXPECT_EQ (d.avx512, c.avx512);
    }
}

TEST (CpuFeatures, DetectionAgreesWithTheOperatingSystemAndIsOneRecord)
{
    const auto& a = detectCpuFeatures();
    const auto& b = detectCpuFeatures();
    // Both calls return the same object, so detection yields one record for the process.
    EXPECT_EQ (&a, &b);

    const auto reported = test::featuresReportedByTheKernel();
    // An empty report means there is nothing to compare with, and the test is skipped rather than
    // failed.
    if (! reported)
        GTEST_SKIP() << "no x86 flags in /proc/cpuinfo to compare with";
    EXPECT_EQ (a.avx, reported->avx);
    EXPECT_EQ (a.avx2, reported->avx2);
    EXPECT_EQ (a.avx512, reported->avx512);
}
} // namespace
} // namespace tarrow
