// Core filter bank: IMDCT through a quarter-length complex FFT, sine/KBD windowing with block
// switching, overlap-add, and conversion to 16-bit PCM.
//
// Scaling: every twiddle and window product keeps the upper word of a Q31 product. The IMDCT
// returns half the standard IMDCT (with its 2/N factor) of its input; with 5 fractional bits in
// the coefficients that is 16 times PCM, and the halving window product leaves 3 fractional
// bits for the final rounding shift.
#include "native/codecs/aacdec/aacdec_cpu.h"
#include "native/codecs/aacdec/aacdec_fixedpoint.h"
#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/aacdec_tables.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define AACDEC_WIDE_WINDOWS 1
#endif

using namespace aacdec;

namespace {

constexpr int32_t kSqrtHalf = 0x5A82799A;

// (a + ib) * e^{-i angle} / 4 with a twiddle triple (cos/2, (cos+sin)/2, (sin-cos)/2).
inline void Rotate(int32_t a, int32_t b, const int32_t* t, int32_t* re, int32_t* im)
{
    int32_t k1 = MulHi(t[0], a + b);
    *re = k1 - MulHi(t[1], b);
    *im = k1 + MulHi(t[2], a);
}

inline int32_t ShiftUpSaturate(int32_t v, int32_t shift)
{
    if (shift == 0) {
        return v;
    }
    int64_t w = int64_t(v) << shift;
    if (w > 0x3FFFFFFF) {
        return 0x3FFFFFFF;
    }
    if (w < -0x40000000LL) {
        return int32_t(0xC0000000u);
    }
    return int32_t(w);
}

// Radix-4 butterfly on four complex legs already scaled to a quarter.
inline void Butterfly4(int32_t* z0, int32_t* z1, int32_t* z2, int32_t* z3, int32_t a0r, int32_t a0i, int32_t a1r,
                       int32_t a1i, int32_t a2r, int32_t a2i, int32_t a3r, int32_t a3i)
{
    int32_t t0r = a0r + a2r, t0i = a0i + a2i;
    int32_t t1r = a0r - a2r, t1i = a0i - a2i;
    int32_t t2r = a1r + a3r, t2i = a1i + a3i;
    int32_t t3r = a1r - a3r, t3i = a1i - a3i;
    z0[0] = t0r + t2r;
    z0[1] = t0i + t2i;
    z2[0] = t0r - t2r;
    z2[1] = t0i - t2i;
    z1[0] = t1r + t3i; // t1 - i t3
    z1[1] = t1i - t3r;
    z3[0] = t1r - t3i; // t1 + i t3
    z3[1] = t1i + t3r;
}

void Radix4Pass(int32_t* data, int32_t points, int32_t span, const int32_t* twiddles)
{
    int32_t length = 4 * span;
    for (int32_t g = 0; g < points; g += length) {
        int32_t* base = data + 2 * g;
        for (int32_t k = 0; k < span; ++k) {
            int32_t* z0 = base + 2 * k;
            int32_t* z1 = z0 + 2 * span;
            int32_t* z2 = z1 + 2 * span;
            int32_t* z3 = z2 + 2 * span;
            const int32_t* t = twiddles + 9 * k;
            int32_t a1r, a1i, a2r, a2i, a3r, a3i;
            Rotate(z1[0], z1[1], t, &a1r, &a1i);
            Rotate(z2[0], z2[1], t + 3, &a2r, &a2i);
            Rotate(z3[0], z3[1], t + 6, &a3r, &a3i);
            Butterfly4(z0, z1, z2, z3, z0[0] >> 2, z0[1] >> 2, a1r, a1i, a2r, a2i, a3r, a3i);
        }
    }
}

// 8-point DFT of consecutive complex values, results halved.
void Radix8First(int32_t* data, int32_t points)
{
    for (int32_t g = 0; g < points; g += 8) {
        int32_t* z = data + 2 * g;
        int32_t e[8], o[8];
        // Even and odd 4-point DFTs, unscaled.
        {
            int32_t* tmp[4] = {e, e + 2, e + 4, e + 6};
            Butterfly4(tmp[0], tmp[1], tmp[2], tmp[3], z[0], z[1], z[4], z[5], z[8], z[9], z[12], z[13]);
        }
        {
            int32_t* tmp[4] = {o, o + 2, o + 4, o + 6};
            Butterfly4(tmp[0], tmp[1], tmp[2], tmp[3], z[2], z[3], z[6], z[7], z[10], z[11], z[14], z[15]);
        }
        int32_t w[8];
        w[0] = o[0] >> 1;
        w[1] = o[1] >> 1;
        w[2] = MulHi(kSqrtHalf, o[2] + o[3]); // (1 - i)/sqrt(2)
        w[3] = MulHi(kSqrtHalf, o[3] - o[2]);
        w[4] = o[5] >> 1; // -i
        w[5] = -(o[4] >> 1);
        w[6] = MulHi(kSqrtHalf, o[7] - o[6]); // (-1 - i)/sqrt(2)
        w[7] = MulHi(kSqrtHalf, -(o[6] + o[7]));
        for (int32_t k = 0; k < 4; ++k) {
            int32_t er = e[2 * k] >> 1, ei = e[2 * k + 1] >> 1;
            z[2 * k] = er + w[2 * k];
            z[2 * k + 1] = ei + w[2 * k + 1];
            z[2 * k + 8] = er - w[2 * k];
            z[2 * k + 9] = ei - w[2 * k + 1];
        }
    }
}

// Window value w[n] of a half window of `half` values stored as pairs from both ends.
inline int32_t WindowAt(const int32_t* pairs, int32_t half, int32_t n)
{
    return n < half / 2 ? pairs[2 * n] : pairs[2 * (half - 1 - n) + 1];
}

inline int16_t ToPcm(int32_t v)
{
    return Saturate16((v + 4) >> 3);
}

// Values of a short block's full IMDCT output z[0..256) from its stored halves.
inline int32_t ShortRising(const int32_t* block, int32_t j)
{ // z[j], j < 128
    return j < 64 ? -block[j] : block[127 - j];
}
inline int32_t ShortFalling(const int32_t* block, int32_t j)
{ // z[128 + j], j < 128
    return j < 64 ? block[64 + j] : block[64 + 127 - j];
}

// The long window's two halves. `pairs` holds the window at n and at 1023 - n side by side;
// `from` is the IMDCT half the products take (first[n] = y[1023 - n], second[n] = y[1024 + n]).
// Rising: pcm[n] and pcm[1023 - n] from the overlap plus this block's rising half.
void RisingLongBase(const int32_t* pairs, const int32_t* from, const int32_t* overlap, int16_t* pcm)
{
    for (int32_t n = 0; n < 512; ++n) {
        int32_t v = from[n];
        pcm[n] = ToPcm(overlap[n] + MulHi(pairs[2 * n], -v));
        pcm[1023 - n] = ToPcm(overlap[1023 - n] + MulHi(pairs[2 * n + 1], v));
    }
}

// Falling: the block's falling half becomes the next overlap.
void FallingLongBase(const int32_t* pairs, const int32_t* from, int32_t* overlap)
{
    for (int32_t n = 0; n < 512; ++n) {
        int32_t v = from[n];
        overlap[n] = MulHi(pairs[2 * n + 1], v);
        overlap[1023 - n] = MulHi(pairs[2 * n], v);
    }
}

#if AACDEC_WIDE_WINDOWS
// The same products eight lanes at a time: MulHi of each 32-bit lane pair (the upper words of
// the even and of the odd lanes' 64-bit products).
AACDEC_WIDE_TARGET inline __m256i MulHi8(__m256i a, __m256i b)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 32);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

AACDEC_WIDE_TARGET inline __m256i Reverse8(__m256i v)
{
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// The products for n .. n + 7 as two vectors of (n, 1023 - n) pairs, each value twice with the
// signs `signs` (-1 negates) against the window pairs.
struct PairProducts {
    __m256i low, high; // pairs of n .. n + 3 and of n + 4 .. n + 7
};

AACDEC_WIDE_TARGET inline PairProducts Products(const int32_t* pairs, const int32_t* from, int32_t n, __m256i signs)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + n));
    const __m256i twiceLow = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    const __m256i twiceHigh = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * n));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * n + 8));
    return {MulHi8(w0, _mm256_sign_epi32(twiceLow, signs)), MulHi8(w1, _mm256_sign_epi32(twiceHigh, signs))};
}

// The even lanes of both vectors (n .. n + 7 in order) and the odd lanes (1023 - n downwards,
// turned round to run upwards from 1016 - n).
AACDEC_WIDE_TARGET inline void Unpair(const PairProducts& p, __m256i* atN, __m256i* atMirror)
{
    const __m256 lo = _mm256_castsi256_ps(p.low), hi = _mm256_castsi256_ps(p.high);
    *atN = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8);
    const __m256i odd = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8);
    *atMirror = Reverse8(odd);
}

// ToPcm of eight lanes: add 4, shift by 3, saturate to 16 bits; stored at `out`.
AACDEC_WIDE_TARGET inline void StorePcm8(__m256i v, int16_t* out)
{
    const __m256i shifted = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(4)), 3);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(shifted, shifted), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

AACDEC_WIDE_TARGET void RisingLongWide(const int32_t* pairs, const int32_t* from, const int32_t* overlap, int16_t* pcm)
{
    const __m256i signs = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
    for (int32_t n = 0; n < 512; n += 8) {
        __m256i atN, atMirror;
        Unpair(Products(pairs, from, n, signs), &atN, &atMirror);
        const __m256i* overlapN = reinterpret_cast<const __m256i*>(overlap + n);
        const __m256i* overlapMirror = reinterpret_cast<const __m256i*>(overlap + 1016 - n);
        StorePcm8(_mm256_add_epi32(_mm256_loadu_si256(overlapN), atN), pcm + n);
        StorePcm8(_mm256_add_epi32(_mm256_loadu_si256(overlapMirror), atMirror), pcm + 1016 - n);
    }
}

AACDEC_WIDE_TARGET void FallingLongWide(const int32_t* pairs, const int32_t* from, int32_t* overlap)
{
    const __m256i signs = _mm256_set1_epi32(1);
    for (int32_t n = 0; n < 512; n += 8) {
        // Here the window at n (even lanes) weighs 1023 - n and the one at 1023 - n weighs n, so
        // both results are turned round.
        __m256i evens, oddsDown;
        Unpair(Products(pairs, from, n, signs), &evens, &oddsDown);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(overlap + n), Reverse8(oddsDown));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(overlap + 1016 - n), Reverse8(evens));
    }
}
#endif

void RisingLong(const int32_t* pairs, const int32_t* from, const int32_t* overlap, int16_t* pcm)
{
#if AACDEC_WIDE_WINDOWS
    if (AACDecWideKernels()) {
        RisingLongWide(pairs, from, overlap, pcm);
        return;
    }
#endif
    RisingLongBase(pairs, from, overlap, pcm);
}

void FallingLong(const int32_t* pairs, const int32_t* from, int32_t* overlap)
{
#if AACDEC_WIDE_WINDOWS
    if (AACDecWideKernels()) {
        FallingLongWide(pairs, from, overlap);
        return;
    }
#endif
    FallingLongBase(pairs, from, overlap);
}

} // namespace

void AACDecFft(int32_t longBlock, int32_t* data)
{
    if (longBlock) {
        Radix8First(data, 512);
        Radix4Pass(data, 512, 8, kFftTwiddle512);
        Radix4Pass(data, 512, 32, kFftTwiddle512 + 9 * 8);
        Radix4Pass(data, 512, 128, kFftTwiddle512 + 9 * (8 + 32));
    } else {
        for (int32_t g = 0; g < 64; g += 4) {
            int32_t* z = data + 2 * g;
            Butterfly4(z, z + 2, z + 4, z + 6, z[0], z[1], z[2], z[3], z[4], z[5], z[6], z[7]);
        }
        Radix4Pass(data, 64, 4, kFftTwiddle64);
        Radix4Pass(data, 64, 16, kFftTwiddle64 + 9 * 4);
    }
}

// Output layout: out[n] = y[M - 1 - n] and out[Q + n] = y[M + n] for n < Q (M = N/2,
// Q = N/4), which with the symmetries of the IMDCT output gives all N values.
void AACDecImdct(int32_t longBlock, const int32_t* coefficients, int32_t* out, int32_t headroom)
{
    int32_t m = longBlock ? 1024 : 128;
    int32_t q = m / 2;
    const int32_t* twiddle = longBlock ? kImdctTwiddleLong : kImdctTwiddleShort;
    const uint16_t* scatter = longBlock ? kFftScatter512 : kFftScatter64;
    int32_t shift = headroom < 4 ? 4 - headroom : 0;

    for (int32_t k = 0; k < q; ++k) {
        int32_t a = coefficients[2 * k] >> shift;
        int32_t b = coefficients[m - 1 - 2 * k] >> shift;
        int32_t p = 2 * scatter[k];
        Rotate(a, b, twiddle + 3 * k, &out[p], &out[p + 1]);
    }
    AACDecFft(longBlock, out);

    // Post-rotation; the four complex values j, Q/2 + j, Q/2 - 1 - j and Q - 1 - j fill
    // exactly their own places, so the reordering runs in place.
    int32_t half = q / 2;
    for (int32_t j = 0; j < q / 4; ++j) {
        int32_t ja = j, jb = half + j, jc = half - 1 - j, jd = q - 1 - j;
        int32_t ar, ai, br, bi, cr, ci, dr, di;
        Rotate(out[2 * ja], out[2 * ja + 1], twiddle + 3 * ja, &ar, &ai);
        Rotate(out[2 * jb], out[2 * jb + 1], twiddle + 3 * jb, &br, &bi);
        Rotate(out[2 * jc], out[2 * jc + 1], twiddle + 3 * jc, &cr, &ci);
        Rotate(out[2 * jd], out[2 * jd + 1], twiddle + 3 * jd, &dr, &di);
        out[q - 1 - 2 * j] = ShiftUpSaturate(ai, shift);
        out[2 * q - 1 - 2 * j] = ShiftUpSaturate(-ar, shift);
        out[2 * j] = ShiftUpSaturate(-br, shift);
        out[q + 2 * j] = ShiftUpSaturate(bi, shift);
        out[2 * j + 1] = ShiftUpSaturate(ci, shift);
        out[q + 2 * j + 1] = ShiftUpSaturate(-cr, shift);
        out[q - 2 - 2 * j] = ShiftUpSaturate(-dr, shift);
        out[2 * q - 2 - 2 * j] = ShiftUpSaturate(di, shift);
    }
}

int32_t AACDecFilterBank(AACDecCore* core, const AACDecIcs* ics, int32_t* coefficients, int16_t* pcm, int32_t channel)
{
    if (core == nullptr || ics == nullptr || coefficients == nullptr || pcm == nullptr) {
        return -1;
    }
    int32_t* y = ImdctBuffer(core);
    int32_t sequence = ics->windowSequence;
    if (sequence == 2) {
        for (int32_t w = 0; w < 8; ++w) {
            AACDecImdct(0, coefficients + 128 * w, y + 128 * w, ics->headroom);
        }
    } else {
        AACDecImdct(1, coefficients, y, ics->headroom);
    }

    const int32_t* current = ics->windowShape ? kWindowKbd : kWindowSine;
    const int32_t* previous = core->windowShape[channel] ? kWindowKbd : kWindowSine;
    core->windowShape[channel] = ics->windowShape;
    int32_t* overlap = core->overlapBlock + 1024 * channel;
    const int32_t* longCurrent = current + kWindowLongPairs;
    const int32_t* longPrevious = previous + kWindowLongPairs;
    const int32_t* first = y;        // first[n] = y[1023 - n]
    const int32_t* second = y + 512; // second[n] = y[1024 + n]

    if (sequence == 2) {
        for (int32_t n = 0; n < 448; ++n) {
            pcm[n] = ToPcm(overlap[n]);
        }
        // Eight short blocks at 448 + 128 w: each position takes the rising half of one block
        // and the falling half of the one before.
        for (int32_t p = 448; p < 1600; ++p) {
            int32_t w = (p - 448) >> 7;
            int32_t j = (p - 448) & 127;
            int32_t sum = 0;
            if (w < 8) {
                const int32_t* rise = w == 0 ? previous : current;
                sum += MulHi(WindowAt(rise, 128, j), ShortRising(y + 128 * w, j));
            }
            if (w > 0) {
                sum += MulHi(WindowAt(current, 128, 127 - j), ShortFalling(y + 128 * (w - 1), j));
            }
            if (p < 1024) {
                pcm[p] = ToPcm(overlap[p] + sum);
            } else {
                overlap[p - 1024] = sum;
            }
        }
        for (int32_t n = 576; n < 1024; ++n) {
            overlap[n] = 0;
        }
        return 0;
    }

    // First half: the previous frame's overlap plus this block's rising half.
    if (sequence == 3) {
        for (int32_t n = 0; n < 448; ++n) {
            pcm[n] = ToPcm(overlap[n]);
        }
        for (int32_t n = 448; n < 1024; ++n) {
            // y[n] from the stored half: n < 512 gives -first[n], else first[1023 - n].
            int32_t v = n < 512 ? -first[n] : first[1023 - n];
            int32_t term = n < 576 ? MulHi(WindowAt(previous, 128, n - 448), v) : v >> 1;
            pcm[n] = ToPcm(overlap[n] + term);
        }
    } else {
        RisingLong(longPrevious, first, overlap, pcm);
    }

    // Second half becomes the next overlap.
    if (sequence == 1) {
        for (int32_t n = 0; n < 1024; ++n) {
            int32_t v = n < 512 ? second[n] : second[1023 - n]; // y[1024 + n]
            if (n < 448) {
                overlap[n] = v >> 1;
            } else if (n < 576) {
                overlap[n] = MulHi(WindowAt(current, 128, 127 - (n - 448)), v);
            } else {
                overlap[n] = 0;
            }
        }
    } else {
        FallingLong(longCurrent, second, overlap);
    }
    return 0;
}
