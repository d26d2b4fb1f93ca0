// Wider builds of the hottest loops. A kernel whose loops the compiler vectorises is built
// twice, for the baseline instruction set and for AVX2 (twice the lanes); the AVX2 build runs
// when the processor has it. Both builds do the same integer arithmetic, so they give the same
// samples bit for bit.
//
//     AACDEC_FORCE_INLINE void KernelBody(...) { ... }
//     AACDEC_WIDE_TARGET void KernelWide(...) { KernelBody(...); }
//     void KernelBase(...) { KernelBody(...); }
//     ... AACDecWideKernels() ? KernelWide(...) : KernelBase(...);
#pragma once

#define AACDEC_FORCE_INLINE inline __attribute__((always_inline))

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define AACDEC_WIDE_TARGET __attribute__((target("avx2")))
#else
#define AACDEC_WIDE_TARGET
#endif

namespace aacdec {

inline bool& AACDecWideKernelsAllowed()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static bool allowed = __builtin_cpu_supports("avx2");
#else
    static bool allowed = false;
#endif
    return allowed;
}

inline bool AACDecWideKernels()
{
    return AACDecWideKernelsAllowed();
}

// Makes every kernel take its baseline build (masked) or, when the processor has it, the wide
// one again. For tests that hold the two builds against each other; not for use while any
// decoder is running.
inline void AACDecMaskWideKernels(bool masked)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    AACDecWideKernelsAllowed() = !masked && __builtin_cpu_supports("avx2");
#else
    (void)masked;
#endif
}

} // namespace aacdec
