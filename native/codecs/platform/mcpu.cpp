#include "native/codecs/platform/mcpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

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
    // AVX2 kernels use SSSE3 shuffles and POPCNT too: every AVX2 processor has both, but a
    // virtual machine may hide a feature, so the flag asks for the three.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
        features |= kMCpuAvx2;
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        features |= kMCpuAvx512Bw;
    }
    if (__builtin_cpu_supports("avx512vbmi")) {
        features |= kMCpuAvx512Vbmi;
    }
    // LZCNT is bit 5 of ECX in the extended leaf (the runtime's feature names lack it in some
    // compilers).
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool lzcnt = __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && ((ecx >> 5) & 1);
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && lzcnt) {
        features |= kMCpuBmiLzcnt;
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
