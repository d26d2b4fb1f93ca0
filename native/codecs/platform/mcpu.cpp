#include "native/codecs/platform/mcpu.h"

namespace {

uint32_t DetectFeatures()
{
#if defined(__x86_64__) || defined(__i386__)
    // Static initialisers may run before the runtime has read the CPU on its own.
    __builtin_cpu_init();
    uint32_t features = 0;
    if (__builtin_cpu_supports("ssse3")) {
        features |= kMCpuSsse3;
    }
    if (__builtin_cpu_supports("avx2")) {
        features |= kMCpuAvx2;
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        features |= kMCpuAvx512Bw;
    }
    if (__builtin_cpu_supports("avx512vbmi")) {
        features |= kMCpuAvx512Vbmi;
    }
    return features;
#else
    return 0;
#endif
}

} // namespace

bool MCpuHas(uint32_t features)
{
    static const uint32_t present = DetectFeatures();
    return (present & features) == features;
}
