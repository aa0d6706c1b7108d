/*
 * Turns the x86 feature registers into the flags the kernels check, requiring both processor
 * support and operating-system enabling of the wider register state. probe reads CPUID leaves 1
 * and 7, and XCR0 only when OSXSAVE allows it. decodeCpuFeatures depends only on those three
 * values, so it can be tested without the hardware. detectCpuFeatures probes once and caches the
 * result; on other architectures every flag stays false.
 */
#include "dsp/wavenet/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
 #define TARROW_X86 1
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
 #else
  #include <cpuid.h>
  #include <immintrin.h>
 #endif
#else
 #define TARROW_X86 0
#endif

namespace tarrow
{

namespace
{
// bit (n) is the mask of register bit n; for example, bit (27) is 0x08000000.
constexpr uint32_t bit (int n) noexcept { return uint32_t { 1 } << n; }

#if TARROW_X86
struct RawProbe
{
    uint32_t leaf1Ecx = 0;
    uint32_t leaf7Ebx = 0;
    uint64_t xcr0 = 0;
};

 #if defined(_MSC_VER) && ! defined(__clang__)
RawProbe probe() noexcept
{
    RawProbe raw;
    int regs[4] {};
    __cpuid (regs, 0);
    const int maxLeaf = regs[0];
    // Leaves above the maximum that leaf 0 reports are not queried. Their fields stay 0, which
    // decodes as no feature.
    if (maxLeaf >= 1)
    {
        __cpuid (regs, 1);
        raw.leaf1Ecx = (uint32_t) regs[2];
    }
    if (maxLeaf >= 7)
    {
        __cpuidex (regs, 7, 0);
        raw.leaf7Ebx = (uint32_t) regs[1];
    }
    if ((raw.leaf1Ecx & bit (27)) != 0)
        raw.xcr0 = _xgetbv (0);
    return raw;
}
 #else
// XGETBV is only legal once OSXSAVE is known to be set; the attribute lets the intrinsic compile
// without enabling XSAVE for the whole file.
__attribute__ ((target ("xsave"))) uint64_t readXcr0() noexcept
{
    return (uint64_t) _xgetbv (0);
}

RawProbe probe() noexcept
{
    RawProbe raw;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (1, &a, &b, &c, &d))
        raw.leaf1Ecx = c;
    if (__get_cpuid_count (7, 0, &a, &b, &c, &d))
        raw.leaf7Ebx = b;
    if ((raw.leaf1Ecx & bit (27)) != 0)
        raw.xcr0 = readXcr0();
    return raw;
}
 #endif
#endif
} // namespace

CpuFeatures decodeCpuFeatures (uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0) noexcept
{
    const bool hasFma = (leaf1Ecx & bit (12)) != 0;
    const bool osxsave = (leaf1Ecx & bit (27)) != 0;
    const bool hasAvx = (leaf1Ecx & bit (28)) != 0;

    // XCR0 bits 1 and 2 mean the OS saves SSE and AVX state. 0xE6 adds bits 5 to 7, the AVX-512
    // opmask and ZMM state.
    const bool ymmState = osxsave && (xcr0 & 0x6) == 0x6;
    const bool zmmState = osxsave && (xcr0 & 0xE6) == 0xE6;

    CpuFeatures f;
    f.avx = hasAvx && osxsave && ymmState;
    f.avx2 = f.avx && hasFma && (leaf7Ebx & bit (5)) != 0;

    const uint32_t avx512Bits = bit (16) | bit (17) | bit (30) | bit (31); // F, DQ, BW, VL
    // The AVX-512 kernels fall back to AVX2/FMA instructions for their leftovers.
    f.avx512 = (leaf7Ebx & avx512Bits) == avx512Bits && osxsave && zmmState && f.avx2;
    return f;
}

const CpuFeatures& detectCpuFeatures() noexcept
{
    // A function-local static is initialised once even when first calls race, so the probe runs
    // once per process.
    static const CpuFeatures features = []
    {
#if TARROW_X86
        const auto raw = probe();
        return decodeCpuFeatures (raw.leaf1Ecx, raw.leaf7Ebx, raw.xcr0);
#else
        return CpuFeatures {};
#endif
    }();
    return features;
}

} // namespace tarrow
