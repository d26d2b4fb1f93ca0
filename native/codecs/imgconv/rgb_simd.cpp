#include "native/codecs/imgconv/rgb_simd.h"

#include "native/codecs/imgconv/imgconv_intrinsics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "native/codecs/imgconv/imgconv_simd.h"
#include "native/codecs/imgconv/rgb_kernel_util.h"

#define LUVO_AVX2 __attribute__((target("avx2")))
#define LUVO_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))
#define LUVO_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#define LUVO_AVX512_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

namespace {

// The low bytes of eight 32-bit lanes, in order, as eight bytes.
LUVO_AVX2 inline uint64_t LowBytes(__m256i x)
{
    const __m256i pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i bytes = _mm256_shuffle_epi8(x, pick);
    return static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4))) << 32;
}

// The same linear sums with one 16-bit multiply-add per component: each lane holds the
// component twice and the coefficient c as two halves h1 = c >> 1 and h2 = c - h1, so the
// multiply-add gives x * h1 + x * h2 = x * c exactly. Both halves fit 16 bits for
// -65536 <= c <= 65534, which SplitHalves checks (the colour sets' coefficients are far inside).
struct SplitSum {
    __m256i r, g, b, offset;
};

// Each coefficient's halves; false when one does not fit.
bool SplitHalves(const int32_t (*sums)[4], ImgConvSimdRgbSums* out)
{
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            const int32_t c = sums[k][i];
            if (c < -65536 || c > 65534)
                return false;
            const int32_t h1 = c >> 1, h2 = c - h1;
            out->halves[k][i] =
                static_cast<int32_t>(static_cast<uint32_t>(h1 & 0xffff) | static_cast<uint32_t>(h2) << 16);
        }
        out->offsets[k] = sums[k][3];
    }
    return true;
}

LUVO_AVX2 inline void SplitSums(const ImgConvSimdRgbSums& sums, SplitSum* out)
{
    for (int k = 0; k < 3; ++k) {
        out[k] = {_mm256_set1_epi32(sums.halves[k][0]), _mm256_set1_epi32(sums.halves[k][1]),
                  _mm256_set1_epi32(sums.halves[k][2]), _mm256_set1_epi32(sums.offsets[k])};
    }
}

// Red, green and blue of eight 32-bit pixels, each twice in its 32-bit lane.
struct Doubled {
    __m256i r, g, b;
};

LUVO_AVX2 inline Doubled Double(__m256i words, bool redLow)
{
    // Byte 0 of each word into both 16-bit halves of its lane; +1 and +2 pick bytes 1 and 2.
    const __m256i b0 = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0, -1, 0, -1, 4, -1,
                                        4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
    const __m256i b1 = _mm256_add_epi8(b0, _mm256_set1_epi16(1));
    const __m256i b2 = _mm256_add_epi8(b0, _mm256_set1_epi16(2));
    const __m256i low = _mm256_shuffle_epi8(words, b0), high = _mm256_shuffle_epi8(words, b2);
    return {redLow ? low : high, _mm256_shuffle_epi8(words, b1), redLow ? high : low};
}

// The sums themselves: their results are byte 2 of each lane.
LUVO_AVX2 inline __m256i LinearSum(const Doubled& p, const SplitSum& c)
{
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(p.r, c.r), _mm256_madd_epi16(p.g, c.g)),
                            _mm256_add_epi32(_mm256_madd_epi16(p.b, c.b), c.offset));
}

LUVO_AVX2 inline __m256i SplitLinearSum(const Doubled& p, const SplitSum& c)
{
    return _mm256_srai_epi32(LinearSum(p, c), 16);
}

// One linear sum of 32-bit pixels (or of 24-bit ones, `stride` 3, four to a 128-bit half, the
// upper half's pixels starting at its byte 4 as Bgr24Pixels loads them) with
// two multiply-adds instead of three: the component with
// the largest coefficient D is read twice, beside each of the others (P, Q), and its coefficient
// split in two halves as above: (D, P) . (D1, cP) + (D, Q) . (D2, cQ) = the sum exactly. Needs cP
// and cQ within 16 bits and D within -65536..65534 (the colour sets' luma sums qualify).
struct PairSum {
    __m256i pickA, pickB, coefA, coefB, offset;
};

// Lane `lane` of a pair form: the sum `sum` of the pixel whose bytes start at `pixel` in the lane's
// 128-bit half. False when the sum has no pair form.
bool PairLane(const int32_t* sum, bool redLow, int lane, int pixel, ImgConvSimdPairForm* f)
{
    const int32_t at[3] = {redLow ? 0 : 2, 1, redLow ? 2 : 0}; // bytes of red, green, blue
    int d = 0;
    for (int i = 1; i < 3; ++i) {
        if (std::abs(sum[i]) > std::abs(sum[d]))
            d = i;
    }
    const int p = d == 0 ? 1 : 0, q = d == 2 ? 1 : 2;
    const auto fits16 = [](int32_t c) { return c >= -32768 && c <= 32767; };
    if (sum[d] < -65536 || sum[d] > 65534 || !fits16(sum[p]) || !fits16(sum[q]))
        return false;
    const int32_t d1 = sum[d] >> 1, d2 = sum[d] - d1;
    const int i = 4 * lane;
    int8_t* pickA = f->pick[0];
    int8_t* pickB = f->pick[1];
    pickA[i] = static_cast<int8_t>(pixel + at[d]), pickA[i + 1] = -1;
    pickA[i + 2] = static_cast<int8_t>(pixel + at[p]), pickA[i + 3] = -1;
    pickB[i] = static_cast<int8_t>(pixel + at[d]), pickB[i + 1] = -1;
    pickB[i + 2] = static_cast<int8_t>(pixel + at[q]), pickB[i + 3] = -1;
    const auto pair = [](int32_t low, int32_t high) {
        return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xffff) | static_cast<uint32_t>(high) << 16);
    };
    f->coef[0][lane] = pair(d1, sum[p]);
    f->coef[1][lane] = pair(d2, sum[q]);
    f->offset[lane] = sum[3];
    return true;
}

// The luma sum of each lane's own pixel (32-bit pixels, or 24-bit ones as Bgr24Pixels loads them).
bool LumaPairForm(const int32_t* sum, bool redLow, int stride, ImgConvSimdPairForm* f)
{
    for (int lane = 0; lane < 8; ++lane) {
        const int pixel = lane % 4 * stride + (stride == 3 && lane >= 4 ? 4 : 0);
        if (!PairLane(sum, redLow, lane, pixel, f))
            return false;
    }
    return true;
}

// Cb in the even lanes and Cr in the odd ones, both of the odd pixel of the lanes' pair (32-bit
// pixels): the chroma of a 2 x 2 block from its second row.
bool ChromaPairForm(const int32_t (*sums)[4], bool redLow, ImgConvSimdPairForm* f)
{
    for (int lane = 0; lane < 8; ++lane) {
        if (!PairLane(sums[1 + lane % 2], redLow, lane, 4 * (lane % 4 | 1), f))
            return false;
    }
    return true;
}

LUVO_AVX2 inline __m256i Load32(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

LUVO_AVX2 inline PairSum PairSumOf(const ImgConvSimdPairForm& f)
{
    return {Load32(f.pick[0]), Load32(f.pick[1]), Load32(f.coef[0]), Load32(f.coef[1]), Load32(f.offset)};
}

// The sums of eight 32-bit pixels; results in byte 2 of each lane.
LUVO_AVX2 inline __m256i PairLinearSum(__m256i pixels, const PairSum& c)
{
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pixels, c.pickA), c.coefA),
                                             _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, c.pickB), c.coefB)),
                            c.offset);
}

// Byte 2 of each lane of a to bytes 0-3 of its 128-bit half, of b to bytes 4-7.
LUVO_AVX2 inline __m256i ResultBytes(__m256i a, __m256i b)
{
    const __m256i first = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i second = _mm256_setr_epi8(-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_or_si256(_mm256_shuffle_epi8(a, first), _mm256_shuffle_epi8(b, second));
}

// Eight 24-bit pixels' 24 bytes as two overlapping 16-byte loads, bytes 0-15 and 8-23: pixels 0-3
// from byte 0 of the lower half, pixels 4-7 from byte 4 of the upper. Nothing past them is read.
LUVO_AVX2 inline __m256i Bgr24Pixels(const uint8_t* p)
{
    return _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}

// Eight 24-bit pixels (blue, green, red) doubled like Double.
LUVO_AVX2 inline Doubled Bgr24Doubled(const uint8_t* p)
{
    const __m256i v = Bgr24Pixels(p);
    const __m256i b = _mm256_setr_epi8(0, -1, 0, -1, 3, -1, 3, -1, 6, -1, 6, -1, 9, -1, 9, -1, 4, -1, 4, -1, 7, -1, 7,
                                       -1, 10, -1, 10, -1, 13, -1, 13, -1);
    return {_mm256_shuffle_epi8(v, _mm256_add_epi8(b, _mm256_set1_epi16(2))),
            _mm256_shuffle_epi8(v, _mm256_add_epi8(b, _mm256_set1_epi16(1))), _mm256_shuffle_epi8(v, b)};
}

// The results of two sums of eight lanes each (LinearSum) as sixteen bytes in order: a's, then b's.
LUVO_AVX2 inline __m128i ResultBytes16(__m256i a, __m256i b)
{
    // Dwords a0-3, b0-3 | a4-7, b4-7 put in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(ResultBytes(a, b), order));
}

// The results of eight Cb and eight Cr sums (LinearSum) stored to u and v.
LUVO_AVX2 inline void StoreChroma8(uint8_t* u, uint8_t* v, __m256i cb, __m256i cr)
{
    const __m128i bytes = ResultBytes16(cb, cr);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi64(bytes, bytes));
}

// Lanes 1, 3, 5, 7 of a, then of b.
LUVO_AVX2 inline __m256i OddLanes(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xdd)), 0xd8);
}

LUVO_AVX2 inline Doubled OddPixels(const Doubled& a, const Doubled& b)
{
    return {OddLanes(a.r, b.r), OddLanes(a.g, b.g), OddLanes(a.b, b.b)};
}

LUVO_AVX2 void Bgr24ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                               uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums)
{
    SplitSum split[3];
    SplitSums(sums, split);
    // The first row's luma from the loaded bytes with PairSum where the coefficients allow.
    const PairSum lumaSum = PairSumOf(sums.luma);
    const bool paired = sums.paired;
    const auto topLuma = [&](const uint8_t* p) LUVO_AVX2_LAMBDA {
        if (!paired)
            return LinearSum(Bgr24Doubled(p), split[0]);
        return PairLinearSum(Bgr24Pixels(p), lumaSum);
    };
    int32_t j = 0;
    // Eight pairs per step while they last, then four.
    for (; j + 8 <= pairs; j += 8) {
        const Doubled bottom0 = Bgr24Doubled(in1 + 6 * j), bottom1 = Bgr24Doubled(in1 + 6 * j + 24);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma0 + 2 * j),
                         ResultBytes16(topLuma(in0 + 6 * j), topLuma(in0 + 6 * j + 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma1 + 2 * j),
                         ResultBytes16(LinearSum(bottom0, split[0]), LinearSum(bottom1, split[0])));
        // Chroma of the bottom-right pixel of each 2 x 2 block: the second row's odd pixels.
        const Doubled odd = OddPixels(bottom0, bottom1);
        StoreChroma8(u + j, v + j, LinearSum(odd, split[1]), LinearSum(odd, split[2]));
    }
    for (; j < pairs; j += 4) {
        const Doubled top = Bgr24Doubled(in0 + 6 * j), bottom = Bgr24Doubled(in1 + 6 * j);
        const uint64_t y0 = LowBytes(SplitLinearSum(top, split[0])), y1 = LowBytes(SplitLinearSum(bottom, split[0]));
        std::memcpy(luma0 + 2 * j, &y0, 8);
        std::memcpy(luma1 + 2 * j, &y1, 8);
        // Chroma from the odd lanes: the bottom-right pixel of each 2 x 2 block.
        const uint64_t cb = LowBytes(SplitLinearSum(bottom, split[1])), cr = LowBytes(SplitLinearSum(bottom, split[2]));
        for (int k = 0; k < 4; ++k) {
            u[j + k] = static_cast<uint8_t>(cb >> (16 * k + 8));
            v[j + k] = static_cast<uint8_t>(cr >> (16 * k + 8));
        }
    }
}

// Coefficients of `even` in the even 32-bit lanes and of `odd` in the odd ones.
LUVO_AVX2 inline SplitSum Alternate(const SplitSum& even, const SplitSum& odd)
{
    return {_mm256_blend_epi32(even.r, odd.r, 0xaa), _mm256_blend_epi32(even.g, odd.g, 0xaa),
            _mm256_blend_epi32(even.b, odd.b, 0xaa), _mm256_blend_epi32(even.offset, odd.offset, 0xaa)};
}

LUVO_AVX2 void YuyvFromRgb32Row(const uint8_t* in, uint8_t* out, int32_t count, const ImgConvSimdRgbSums& sums)
{
    const bool redLow = sums.redLow;
    SplitSum split[3];
    SplitSums(sums, split);
    // Byte 2 of each luma sum, and of each chroma sum into the byte after it.
    const __m256i lumaAt = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1,
                                            10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i chromaAt = _mm256_setr_epi8(-1, 2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1,
                                              6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const PairSum lumaSum = PairSumOf(sums.luma);
    const bool paired = sums.paired;
    // Even pixels carry Cb, odd ones Cr: one sum with Cb's coefficients in the even lanes.
    const SplitSum chromaSum = Alternate(split[1], split[2]);
    for (int32_t i = 0; i < count; i += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
        const Doubled p = Double(pixels, redLow);
        const __m256i chroma = LinearSum(p, chromaSum);
        const __m256i luma = paired ? PairLinearSum(pixels, lumaSum) : LinearSum(p, split[0]);
        const __m256i pairs = _mm256_or_si256(_mm256_shuffle_epi8(luma, lumaAt), _mm256_shuffle_epi8(chroma, chromaAt));
        const __m256i packed = _mm256_permute4x64_epi64(pairs, 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm256_castsi256_si128(packed));
    }
}

// Stores the chroma of sixteen pixels' eight blocks from two ChromaPairForm sums (Cb, Cr of
// blocks 0, 1 | 2, 3 in `a`, of blocks 4, 5 | 6, 7 in `b`): each half gathers its blocks' Cb
// bytes, then their Cr bytes, as 16-bit units (a's, b's), which one unpack puts in order.
LUVO_AVX2 inline void StoreChromaPairs(uint8_t* u, uint8_t* v, __m256i a, __m256i b)
{
    const __m256i first = _mm256_setr_epi8(2, 10, -1, -1, 6, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 10, -1, -1,
                                           6, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i second = _mm256_setr_epi8(-1, -1, 2, 10, -1, -1, 6, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 10,
                                            -1, -1, 6, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i both = _mm256_or_si256(_mm256_shuffle_epi8(a, first), _mm256_shuffle_epi8(b, second));
    // Lower half: Cb 0-1, Cb 4-5, Cr 0-1, Cr 4-5; upper: the same of blocks 2-3 and 6-7.
    const __m128i ordered = _mm_unpacklo_epi16(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), ordered);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi64(ordered, ordered));
}

LUVO_AVX2 void Rgb32ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                               uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums)
{
    const bool redLow = sums.redLow;
    SplitSum split[3];
    SplitSums(sums, split);
    const PairSum lumaSum = PairSumOf(sums.luma);
    const bool paired = sums.paired;
    const auto luma = [&](__m256i pixels) LUVO_AVX2_LAMBDA {
        return paired ? PairLinearSum(pixels, lumaSum) : LinearSum(Double(pixels, redLow), split[0]);
    };
    const PairSum chromaSum = PairSumOf(sums.chroma);
    const bool chromaPaired = sums.chromaPaired;
    for (int32_t j = 0; j < pairs; j += 8) {
        const auto* top = reinterpret_cast<const __m256i*>(in0 + 8 * j);
        const auto* bottom = reinterpret_cast<const __m256i*>(in1 + 8 * j);
        const __m256i top0 = _mm256_loadu_si256(top), top1 = _mm256_loadu_si256(top + 1);
        const __m256i bottom0 = _mm256_loadu_si256(bottom), bottom1 = _mm256_loadu_si256(bottom + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma0 + 2 * j), ResultBytes16(luma(top0), luma(top1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma1 + 2 * j), ResultBytes16(luma(bottom0), luma(bottom1)));
        // Chroma of the bottom-right pixel of each 2 x 2 block: the odd pixels of the second row.
        if (chromaPaired) {
            StoreChromaPairs(u + j, v + j, PairLinearSum(bottom0, chromaSum), PairLinearSum(bottom1, chromaSum));
            continue;
        }
        // Without the pair form: the odd pixels gathered into column order (lanes 1 and 3 of each
        // half, then the halves' quadwords).
        const __m256i odd = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(bottom0), _mm256_castsi256_ps(bottom1), 0xdd)),
            0xd8);
        const Doubled p = Double(odd, redLow);
        StoreChroma8(u + j, v + j, LinearSum(p, split[1]), LinearSum(p, split[2]));
    }
}

// The 512-bit form of Rgb32ToI420Rows for the pair forms, sixteen pairs per step. The forms'
// 128-bit halves are alike, so each 512-bit register holds them four times and sums sixteen
// pixels the way the AVX2 code sums eight.
struct PairSum512 {
    __m512i pickA, pickB, coefA, coefB, offset;
};

LUVO_AVX512 inline __m512i Wide(const void* p)
{
    return _mm512_broadcast_i64x4(_mm256_load_si256(static_cast<const __m256i*>(p)));
}

LUVO_AVX512 inline PairSum512 PairSum512Of(const ImgConvSimdPairForm& f)
{
    return {Wide(f.pick[0]), Wide(f.pick[1]), Wide(f.coef[0]), Wide(f.coef[1]), Wide(f.offset)};
}

// Byte 2 of each lane's sum, sixteen bytes in lane order (the plain code's truncation to 8 bits).
LUVO_AVX512 inline __m128i PairSumBytes(__m512i pixels, const PairSum512& c)
{
    const __m512i a = _mm512_madd_epi16(_mm512_shuffle_epi8(pixels, c.pickA), c.coefA);
    const __m512i b = _mm512_madd_epi16(_mm512_shuffle_epi8(pixels, c.pickB), c.coefB);
    return _mm512_cvtepi32_epi8(_mm512_srli_epi32(_mm512_add_epi32(_mm512_add_epi32(a, b), c.offset), 16));
}

LUVO_AVX512 int32_t Rgb32ToI420Rows512(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1,
                                       uint8_t* u, uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums)
{
    const PairSum512 lumaSum = PairSum512Of(sums.luma), chromaSum = PairSum512Of(sums.chroma);
    // Cb, Cr of blocks 0-7 alternate; the Cb bytes first, then the Cr bytes.
    const __m128i split = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    int32_t j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const auto* top = reinterpret_cast<const __m512i*>(in0 + 8 * j);
        const auto* bottom = reinterpret_cast<const __m512i*>(in1 + 8 * j);
        const __m512i bottom0 = _mm512_loadu_si512(bottom), bottom1 = _mm512_loadu_si512(bottom + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma0 + 2 * j), PairSumBytes(_mm512_loadu_si512(top), lumaSum));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma0 + 2 * j + 16),
                         PairSumBytes(_mm512_loadu_si512(top + 1), lumaSum));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma1 + 2 * j), PairSumBytes(bottom0, lumaSum));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma1 + 2 * j + 16), PairSumBytes(bottom1, lumaSum));
        // Chroma of each block's bottom-right pixel, as the AVX2 code takes it.
        const __m128i c0 = _mm_shuffle_epi8(PairSumBytes(bottom0, chromaSum), split);
        const __m128i c1 = _mm_shuffle_epi8(PairSumBytes(bottom1, chromaSum), split);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + j), _mm_unpacklo_epi64(c0, c1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + j), _mm_unpackhi_epi64(c0, c1));
    }
    return j;
}

// Eight pixels' 24 bytes as two overlapping 16-byte loads (bytes 0-15 and 8-23), so nothing past
// the pixels is read; the upper lane's pixels start at its byte 4.
LUVO_AVX2 void Rgb32FromRgb24Row(const uint8_t* in, uint8_t* out, int32_t count)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                                            -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i keep = _mm256_set1_epi32(static_cast<int32_t>(0xff000000u));
    const auto eight = [&](const uint8_t* p, uint8_t* o) LUVO_AVX2_LAMBDA {
        const __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
        __m256i* d = reinterpret_cast<__m256i*>(o);
        // The shuffle clears byte 3, where the destination's byte is put back.
        _mm256_storeu_si256(
            d, _mm256_or_si256(_mm256_shuffle_epi8(v, spread), _mm256_and_si256(_mm256_loadu_si256(d), keep)));
    };
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        eight(in + 3 * i, out + 4 * i);
        eight(in + 3 * i + 24, out + 4 * i + 32);
    }
    if (i < count)
        eight(in + 3 * i, out + 4 * i);
}

// Sixty-four pixels a step with AVX-512 BW and VBMI: three whole loads of 192 bytes, two-source
// byte permutes spread them over four registers of sixteen pixels, and byte-masked stores write
// bytes 0 to 2 of each pixel without reading the destination for its byte 3; a last group of
// sixteen loads only its forty-eight bytes. Returns the pixels done.
struct SpreadPicks {
    alignas(64) int8_t index[4][64]; // register k: pixels 16k to 16k + 15 from the pair of loads k, k + 1
    constexpr SpreadPicks() : index{}
    {
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 64; ++j) {
                const int at = 48 * k + 3 * (j / 4) + (j % 4 < 3 ? j % 4 : 0); // byte of the 192
                const int first = k < 2 ? 0 : 64;                              // the pair's first load
                index[k][j] = static_cast<int8_t>(at - first);
            }
    }
};

LUVO_AVX512_VBMI int32_t Rgb32FromRgb24RowWide(const uint8_t* in, uint8_t* out, int32_t count)
{
    static constexpr SpreadPicks kSpread;
    const __mmask64 pixelBytes = 0x7777777777777777ull;
    const __m512i p0 = _mm512_load_si512(kSpread.index[0]), p1 = _mm512_load_si512(kSpread.index[1]);
    const __m512i p2 = _mm512_load_si512(kSpread.index[2]), p3 = _mm512_load_si512(kSpread.index[3]);
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const uint8_t* p = in + 3 * i;
        const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 64), c = _mm512_loadu_si512(p + 128);
        uint8_t* o = out + 4 * i;
        _mm512_mask_storeu_epi8(o, pixelBytes, _mm512_permutex2var_epi8(a, p0, b));
        _mm512_mask_storeu_epi8(o + 64, pixelBytes, _mm512_permutex2var_epi8(a, p1, b));
        _mm512_mask_storeu_epi8(o + 128, pixelBytes, _mm512_permutex2var_epi8(b, p2, c));
        _mm512_mask_storeu_epi8(o + 192, pixelBytes, _mm512_permutex2var_epi8(b, p3, c));
    }
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_maskz_loadu_epi8((1ull << 48) - 1, in + 3 * i);
        _mm512_mask_storeu_epi8(out + 4 * i, pixelBytes, _mm512_permutexvar_epi8(p0, v));
    }
    return i;
}

LUVO_AVX2 void Rgb32FromRgb565Row(const uint8_t* in, uint8_t* out, int32_t count)
{
    const __m256i five = _mm256_set1_epi16(0xf8), six = _mm256_set1_epi16(0xfc);
    for (int32_t i = 0; i < count; i += 16) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i));
        const __m256i blue = _mm256_and_si256(_mm256_slli_epi16(w, 3), five);
        const __m256i green = _mm256_and_si256(_mm256_srli_epi16(w, 3), six);
        const __m256i red = _mm256_and_si256(_mm256_srli_epi16(w, 8), five);
        const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
        // Pixels 0-3 | 8-11 and 4-7 | 12-15, put back in order by the stores.
        const __m256i a = _mm256_unpacklo_epi16(blueGreen, red), b = _mm256_unpackhi_epi16(blueGreen, red);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32), _mm256_permute2x128_si256(a, b, 0x31));
    }
}

// Clip bytes [lo, hi] all inside [begin, end) and equal to clamp(k - bias, 0, top).
bool ClipMatches(const uint8_t* table, uint64_t lo, uint64_t hi, uint64_t begin, uint64_t end, int32_t bias,
                 int32_t top)
{
    if (lo < begin || hi >= end)
        return false;
    for (uint64_t k = lo; k <= hi; ++k) {
        const int32_t want = std::min(std::max(static_cast<int32_t>(k) - bias, 0), top);
        if (table[k] != want)
            return false;
    }
    return true;
}

} // namespace

bool ImgConvSimdRgbUsable(const ImgConvContext& ctx)
{
    return ImgConvSimdAvx2() && ctx.category == kCategoryYuvToRgb && ctx.rgbRowsExact;
}

bool ImgConvRgbRowsExact(const ImgConvContext& ctx)
{
    if (ctx.category != kCategoryYuvToRgb || !ctx.table)
        return false;
    const bool sixteen = ctx.tableSize == kTable16Size;
    if (!sixteen && ctx.tableSize != kTable32Size)
        return false;
    const ImgConvYuvTable t = ImgConvYuvTableOf(ctx);
    const uint32_t *y = t.y, *u = t.u, *v = t.v;
    // Luma entries must be luma times the entry of 1, without overflow.
    for (uint64_t i = 0; i < 256; ++i) {
        if (i * y[1] != y[i])
            return false;
    }
    // Blue and red: whole entries plus luma. Green: the low halves summed; they are signed 16-bit
    // terms, and as long as their sum stays within 0..0xffff the shift by 16 drops no carry.
    int64_t minU = INT64_MAX, maxU = 0, minV = INT64_MAX, maxV = 0;
    int64_t minLowU = INT64_MAX, maxLowU = INT64_MIN, minLowV = INT64_MAX, maxLowV = INT64_MIN;
    for (int i = 0; i < 256; ++i) {
        minU = std::min<int64_t>(minU, u[i]), maxU = std::max<int64_t>(maxU, u[i]);
        minV = std::min<int64_t>(minV, v[i]), maxV = std::max<int64_t>(maxV, v[i]);
        const int64_t lowU = static_cast<int16_t>(u[i] & 0xffff), lowV = static_cast<int16_t>(v[i] & 0xffff);
        minLowU = std::min(minLowU, lowU), maxLowU = std::max(maxLowU, lowU);
        minLowV = std::min(minLowV, lowV), maxLowV = std::max(maxLowV, lowV);
    }
    const int64_t maxY = y[255];
    const int64_t limit = int64_t{1} << 32;
    const int64_t minGreen = minLowU + minLowV, maxGreen = maxLowU + maxLowV;
    if (maxU + maxY >= limit || maxV + maxY >= limit || minGreen < 0 || maxGreen > 0xffff)
        return false;
    if ((maxGreen << 16) + maxY >= limit)
        return false;
    const uint64_t blueLo = static_cast<uint64_t>(minU) >> 20, blueHi = static_cast<uint64_t>(maxU + maxY) >> 20;
    const uint64_t redLo = static_cast<uint64_t>(minV) >> 20, redHi = static_cast<uint64_t>(maxV + maxY) >> 20;
    const uint64_t greenLo = static_cast<uint64_t>(minGreen << 16) >> 20;
    const uint64_t greenHi = static_cast<uint64_t>((maxGreen << 16) + maxY) >> 20;
    if (sixteen) {
        return ClipMatches(ctx.table, blueLo >> 3, blueHi >> 3, 0, kTable16Clip6Byte, 64, 31) &&
               ClipMatches(ctx.table, redLo >> 3, redHi >> 3, 0, kTable16Clip6Byte, 64, 31) &&
               ClipMatches(ctx.table, greenLo >> 2, greenHi >> 2, kTable16Clip6Byte, kTable16Clip6Byte + 320, 288, 63);
    }
    return ClipMatches(ctx.table, blueLo, blueHi, 0, 1280, kTable32ClipBias, 255) &&
           ClipMatches(ctx.table, redLo, redHi, 0, 1280, kTable32ClipBias, 255) &&
           ClipMatches(ctx.table, greenLo, greenHi, 0, 1280, kTable32ClipBias, 255);
}

ImgConvSimdRgbSums ImgConvSimdRgbSumsOf(const int32_t (*sums)[4], bool redLow, bool bgr24)
{
    ImgConvSimdRgbSums out;
    out.redLow = redLow;
    out.usable = SplitHalves(sums, &out);
    out.paired = out.usable && LumaPairForm(sums[0], redLow, bgr24 ? 3 : 4, &out.luma);
    out.chromaPaired = out.usable && !bgr24 && ChromaPairForm(sums, redLow, &out.chroma);
    return out;
}

void ImgConvSimdBgr24ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums)
{
    Bgr24ToI420Rows(in0, in1, luma0, luma1, u, v, pairs, sums);
}

void ImgConvSimdRgb32ToI420Rows(const uint8_t* in0, const uint8_t* in1, uint8_t* luma0, uint8_t* luma1, uint8_t* u,
                                uint8_t* v, int32_t pairs, const ImgConvSimdRgbSums& sums)
{
    const int32_t j = sums.paired && sums.chromaPaired && ImgConvSimdAvx512()
                          ? Rgb32ToI420Rows512(in0, in1, luma0, luma1, u, v, pairs, sums)
                          : 0;
    if (j < pairs)
        Rgb32ToI420Rows(in0 + 8 * j, in1 + 8 * j, luma0 + 2 * j, luma1 + 2 * j, u + j, v + j, pairs - j, sums);
}

void ImgConvSimdYuyvFromRgb32Row(const uint8_t* in, uint8_t* out, int32_t count, const ImgConvSimdRgbSums& sums)
{
    YuyvFromRgb32Row(in, out, count, sums);
}

void ImgConvSimdRgb32FromRgb565Row(const uint8_t* in, uint8_t* out, int32_t count)
{
    Rgb32FromRgb565Row(in, out, count);
}

void ImgConvSimdRgb32FromRgb24Row(const uint8_t* in, uint8_t* out, int32_t count)
{
    const int32_t done = ImgConvSimdAvx512Vbmi() ? Rgb32FromRgb24RowWide(in, out, count) : 0;
    if (done < count)
        Rgb32FromRgb24Row(in + 3 * done, out + 4 * done, count - done);
}
