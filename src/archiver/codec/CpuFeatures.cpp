#include "CpuFeatures.h"

namespace lzh {
namespace {

CpuFeatures detect()
{
    CpuFeatures features;
#if defined(__x86_64__)
    // The CPU model may not be set up yet when a static initializer asks.
    __builtin_cpu_init();
    features.bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    features.avx2 = features.bmi2 && __builtin_cpu_supports("avx2");
    features.pclmul = __builtin_cpu_supports("pclmul");
#endif
    return features;
}

}  // namespace

const CpuFeatures& cpuFeatures()
{
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace lzh
