// The CPU features the codecs choose their vector kernels by. Read from the processor once per
// process; every codec asks here rather than probing the CPU itself.
#pragma once

#include <cstdint>

enum MCpuFeature : uint32_t {
    kMCpuSsse3 = 1u << 0,
    kMCpuAvx2 = 1u << 1,       // AVX2, with SSSE3 and POPCNT
    kMCpuAvx512Bw = 1u << 2,   // AVX-512 F and BW, with the 512-bit state saved by the system
    kMCpuAvx512Vbmi = 1u << 3, // AVX-512 VBMI (byte permutes), likewise
    kMCpuBmiLzcnt = 1u << 4,   // BMI1, BMI2 and LZCNT (flagless shifts by a register, bit counts)
};

// True when the CPU has every feature in `features` (a mask of MCpuFeature). Always false on
// CPUs other than x86. Safe to call from static initialisers and from any thread.
bool MCpuHas(uint32_t features);
