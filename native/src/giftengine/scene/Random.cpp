#include "native/src/giftengine/scene/Random.h"

namespace scene2d {

void RandomSource::seed_(uint32_t value)
{
    // r[0] = seed, r[i] = 16807 r[i-1] mod (2^31 - 1), then r[31..33] repeat r[0..2];
    // the first 310 sums are thrown away, exactly like the C library does.
    int32_t word = value == 0 ? 1 : int32_t(value);
    ring_[0] = uint32_t(word);
    for (int i = 1; i < 31; ++i) {
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        ring_[i] = uint32_t(word);
    }
    pos_ = 0;
    // r[31..33] = r[0..2]: the ring already holds them at the positions they replace.
    pos_ = 3;
    for (int i = 34; i < 344; ++i)
        next();
}

int32_t RandomSource::next()
{
    // r[i] = r[i-31] + r[i-3] (mod 2^32); the ring holds the last 31 values, pos_ = r[i-31].
    const uint32_t value = ring_[pos_] + ring_[(pos_ + 28) % 31];
    ring_[pos_] = value;
    pos_ = (pos_ + 1) % 31;
    return int32_t(value >> 1);
}

RandomSource& randomSource()
{
    static RandomSource source;
    return source;
}

} // namespace scene2d
