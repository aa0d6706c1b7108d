#pragma once

#include "dsp/wavenet/CpuFeatures.h"

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace tarrow::test
{

/** What the operating system itself reports the processor can run, read from Linux's
    /proc/cpuinfo: an oracle independent of the plug-in's own CPUID probe. The kernel drops "avx"
    and the AVX-512 flags when it has not enabled their register state, and hides OSXSAVE, so the
    flags already answer "usable", not just "present". Nothing when the file or its x86 "flags" line
    is missing. */
inline std::optional<CpuFeatures> featuresReportedByTheKernel()
{
    std::ifstream file ("/proc/cpuinfo");
    std::string line;
    while (std::getline (file, line))
    {
        if (line.rfind ("flags", 0) != 0)
            continue;

        std::set<std::string> flags;
        std::istringstream words (line.substr (line.find (':') + 1));
        for (std::string word; words >> word;)
            flags.insert (word);

        const auto has = [&flags] (const char* flag) { return flags.count (flag) != 0; };
        CpuFeatures f;
        f.avx = has ("avx");
        f.avx2 = f.avx && has ("avx2") && has ("fma");
        f.avx512 = f.avx2 && has ("avx512f") && has ("avx512dq") && has ("avx512bw") && has ("avx512vl");
        return f;
    }
    return std::nullopt;
}

} // namespace tarrow::test
