#pragma once

#include <cstdint>

namespace tarrow
{

/** Instruction-set extensions the neural kernels can use, as far as both the processor and the
    operating system support them. Filled once per process. */
struct CpuFeatures
{
    bool avx = false;
    bool avx2 = false;   // AVX2 together with FMA: the AVX2 kernels use fused multiply-add
    bool avx512 = false; // F, DQ, BW and VL with the ZMM state enabled
};

/** Pure decode of the raw probe values: CPUID leaf 1 ECX, CPUID leaf 7 (sub-leaf 0) EBX and the
    XCR0 register (only looked at when leaf 1 reports OSXSAVE). */
CpuFeatures decodeCpuFeatures (uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint64_t xcr0) noexcept;

/** Probes the processor on the first call (thread-safe) and returns the same record afterwards. */
const CpuFeatures& detectCpuFeatures() noexcept;

} // namespace tarrow
