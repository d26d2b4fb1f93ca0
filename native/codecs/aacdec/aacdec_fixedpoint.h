// Small fixed-point helpers of the AAC decoder.
#pragma once

#include <cstdint>

namespace aacdec {

// Upper word of a Q31 product: a * b / 2^32.
inline int32_t MulHi(int32_t a, int32_t b)
{
    return int32_t((int64_t(a) * b) >> 32);
}

inline int32_t Saturate32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}

inline int16_t Saturate16(int32_t v)
{
    return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

inline int32_t CountLeadingZeros(uint32_t v)
{
    return v == 0 ? 32 : __builtin_clz(v);
}

// Left shift of a signed value by 0..31 bits, saturating to +-0x7FFFFFFF instead of wrapping.
inline int32_t ShiftLeftSaturate(int32_t v, int32_t amount)
{
    if (amount <= 0 || v == 0) {
        return v;
    }
    if (amount > 31) {
        amount = 31;
    }
    int32_t limit = INT32_MAX >> amount;
    if (v > limit) {
        return INT32_MAX;
    }
    if (v < -limit) {
        return -INT32_MAX;
    }
    return int32_t(uint32_t(v) << amount);
}

// Shift by s: right (arithmetic) by min(s, 31) for s > 0, else left by min(-s, 31) with
// saturation. Shift amounts may come from the stream, so both directions are clamped.
inline int32_t ShiftSigned(int32_t v, int32_t s)
{
    if (s > 0) {
        return v >> (s > 31 ? 31 : s);
    }
    return ShiftLeftSaturate(v, s < -31 ? 31 : -s);
}

} // namespace aacdec
