// The one source of randomness of the scene layer (particles, shape starts). It reproduces the
// C library's rand(): the additive-feedback generator with values in [0, 2^31 - 1], so a seed
// gives the same sequence as srand(seed) on this platform and tests stay deterministic.
#pragma once

#include <array>
#include <cstdint>

namespace scene2d {

class RandomSource {
public:
    static constexpr int32_t kMax = 0x7fffffff; // the platform's RAND_MAX

    explicit RandomSource(uint32_t seed = 1) { seed_(seed); }
    void seed(uint32_t value) { seed_(value); }
    // Next value in [0, kMax].
    int32_t next();
    // A value in [-1, 1], as the particle system draws its variances.
    float minus1To1() { return 2.0f * (float(next()) / float(kMax)) - 1.0f; }

private:
    void seed_(uint32_t value);
    std::array<uint32_t, 31> ring_{};
    int pos_ = 0;
};

// The process-wide source; main thread only.
RandomSource& randomSource();

} // namespace scene2d
