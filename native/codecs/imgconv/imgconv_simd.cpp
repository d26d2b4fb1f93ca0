// AVX2 versions of the hot kernels, chosen at run time: the renderer's I420 to 32-bit RGB
// (unscaled and bilinear) and the YUV to RGB rows the RGB families share with it. Table lookups
// are replaced only where the arithmetic gives the same bytes: a Y entry is exactly luma times
// the entry of 1, and the clip bytes are clamp(k - 512) wherever the context's indices can reach
// (clipSafe; ImgConvSimdRgbUsable for the RGB families' rows). U and V entries are gathered.
#include "native/codecs/imgconv/imgconv_simd.h"

#include "native/codecs/imgconv/imgconv_intrinsics.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "native/codecs/imgconv/imgconv_kernel_util.h"
#include "native/codecs/platform/mcpu.h"

namespace {

std::atomic<bool> gEnabled{MCpuHas(kMCpuAvx2)}; // AVX2 kernels
std::atomic<bool> gSse2{true};                  // SSE2 plane operations (every x86-64 CPU)
std::atomic<bool> gWide{true};                  // AVX-512 forms where the CPU has them

#define LUVO_AVX2 __attribute__((target("avx2")))
#define LUVO_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))
#define LUVO_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
#define LUVO_AVX512_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
#define LUVO_AVX512_VBMI_LAMBDA __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"), always_inline))

// The conversion works on 16-bit lanes, sixteen pixels per vector. The plain kernel forms each
// clip index from 32-bit sums of table entries, (U + Y) >> 20 for blue, (V + Y) >> 20 for red and
// ((U + V) << 16 + Y) >> 20 for green; clipSafe guarantees none of them wraps and every index
// stays below 1280. Splitting every entry into its high and low 16 bits:
//   blue  = (U.high + Y.high + carry(U.low + Y.low)) >> 4
//   green = ((U.low + V.low) mod 2^16 + Y.high) >> 4        (Y.low cannot reach bit 20)
// and likewise red from V. All three fit a signed 16-bit lane once the clip bias (512 << 4) is
// subtracted, so one arithmetic shift gives the index minus 512, and a saturating pack gives the
// clip byte clamp(index - 512, 0, 255).
constexpr int16_t kBias16 = kTable32ClipBias << 4;

// Chroma of sixteen pixels as 16-bit lanes, ready for the sums above. The carry of
// U.low + Y.low is Y.low > 65535 - U.low, compared signed after flipping both top bits, so the
// chroma side keeps (65535 - U.low) ^ 0x8000 = U.low ^ 0x7fff.
struct Chroma16 {
    __m256i blueHigh;  // U.high - bias
    __m256i blueLimit; // U.low ^ 0x7fff
    __m256i redHigh, redLimit;
    __m256i green; // (U.low + V.low) mod 2^16 - bias
};

LUVO_AVX2 inline Chroma16 MakeChroma16(__m256i uLow, __m256i uHigh, __m256i vLow, __m256i vHigh)
{
    const __m256i bias = _mm256_set1_epi16(kBias16);
    const __m256i flip = _mm256_set1_epi16(0x7fff);
    return {_mm256_sub_epi16(uHigh, bias), _mm256_xor_si256(uLow, flip), _mm256_sub_epi16(vHigh, bias),
            _mm256_xor_si256(vLow, flip), _mm256_sub_epi16(_mm256_add_epi16(uLow, vLow), bias)};
}

// Chroma of sixteen pixels from eight U and eight V table entries, each entry serving two
// neighbouring pixels: its low and high halves are doubled into their lanes.
LUVO_AVX2 inline Chroma16 PairedEntriesChroma(__m256i ue, __m256i ve)
{
    const __m256i lowTwice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                                              5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i highTwice = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7,
                                               6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    return MakeChroma16(_mm256_shuffle_epi8(ue, lowTwice), _mm256_shuffle_epi8(ue, highTwice),
                        _mm256_shuffle_epi8(ve, lowTwice), _mm256_shuffle_epi8(ve, highTwice));
}

LUVO_AVX2 inline __m128i Load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// U (uv 0) or V (uv 1) table entries of eight samples in 32-bit lanes: computed from the
// builder's form where the table matches it (two multiplies instead of a gather, which is slow
// on many CPUs), else gathered.
LUVO_AVX2 inline __m256i ChromaEntries(const ImgConvContext& ctx, int uv, __m256i samples32)
{
    if (!ctx.chromaComputed) {
        const int32_t word = uv == 0 ? ctx.tableUWord : ctx.tableVWord;
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(ctx.table) + word, samples32, 4);
    }
    const ImgConvChromaForm& f = ctx.chromaForm[uv];
    const auto sum = [&](uint32_t base, uint32_t step) LUVO_AVX2_LAMBDA {
        return _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(base)),
                             _mm256_mullo_epi32(samples32, _mm256_set1_epi32(static_cast<int32_t>(step)))),
            12);
    };
    return _mm256_blend_epi16(sum(f.lowBase, f.lowStep), _mm256_slli_epi32(sum(f.highBase, f.highStep), 16), 0xaa);
}

// The low and high halves of sixteen samples' U (uv 0) or V (uv 1) entries, as 16-bit lanes in
// the samples' order. From the builder's form, each half is bits 12-27 of base + s * step; with
// base = bH * 4096 + bL and step = tH * 4096 + tL (bL, tL below 4096) that is
// bH + s * tH + ((bL + s * tL) >> 12) modulo 2^16, the last term one 16-bit multiply-add of the
// pair (s, 1) with (tL, bL).
struct Halves16 {
    __m256i low, high;
};

// The constants of both halves of the U and V forms, made once per call of a row kernel; the
// table's U and V entries where the forms do not describe it. The clip bias is taken off the
// halves that Chroma16 uses biased (both high halves and U's low half) in the constants, so
// FormedChroma16 has less to do.
struct ChromaForms16 {
    struct Half {
        __m256i fraction, base, step; // (tL, bL) pairs, bH and tH
    };
    Half half[2][2]; // [uv][low, high]
    bool computed;
    const int* entries[2];
};

LUVO_AVX2 inline ChromaForms16 FormsOf(const ImgConvContext& ctx)
{
    ChromaForms16 f;
    f.computed = ctx.chromaComputed;
    for (int uv = 0; uv < 2; ++uv) {
        f.entries[uv] = reinterpret_cast<const int*>(ctx.table) + (uv == 0 ? ctx.tableUWord : ctx.tableVWord);
        const ImgConvChromaForm& form = ctx.chromaForm[uv];
        const uint32_t bases[2] = {form.lowBase, form.highBase}, steps[2] = {form.lowStep, form.highStep};
        for (int h = 0; h < 2; ++h) {
            const int32_t bias = h == 1 || uv == 0 ? kBias16 : 0;
            f.half[uv][h] = {_mm256_set1_epi32(static_cast<int32_t>((steps[h] & 0xfff) | (bases[h] & 0xfff) << 16)),
                             _mm256_set1_epi16(static_cast<int16_t>((bases[h] >> 12) - bias)),
                             _mm256_set1_epi16(static_cast<int16_t>(steps[h] >> 12))};
        }
    }
    return f;
}

LUVO_AVX2 inline __m256i FormHalf(__m256i s16, __m256i sOne0, __m256i sOne1, const ChromaForms16::Half& h)
{
    const __m256i carried = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_madd_epi16(sOne0, h.fraction), 12),
                                                _mm256_srli_epi32(_mm256_madd_epi16(sOne1, h.fraction), 12));
    return _mm256_add_epi16(_mm256_add_epi16(h.base, _mm256_mullo_epi16(s16, h.step)), carried);
}

// How a row kernel reaches the entries: as f.computed says, or known to be formed (a kernel
// built for that case, so the choice is not made per step).
enum class Entries { kAsForms, kFormed };

// The halves of sixteen samples' entries, less the biases FormsOf takes off.
template <Entries E = Entries::kAsForms>
LUVO_AVX2 inline Halves16 EntryHalves16(const ChromaForms16& f, int uv, __m256i s16)
{
    if (E == Entries::kAsForms && !f.computed) {
        // Gathered: samples 0-7 and 8-15, each entry's halves packed back to 16-bit lanes (the packs
        // work per 128-bit half, so the quadwords are put back in order after).
        const int* table = f.entries[uv];
        const __m256i a = _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(s16)), 4);
        const __m256i b = _mm256_i32gather_epi32(table, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(s16, 1)), 4);
        const __m256i mask = _mm256_set1_epi32(0xffff);
        const __m256i low = _mm256_packus_epi32(_mm256_and_si256(a, mask), _mm256_and_si256(b, mask));
        const __m256i high = _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
        const __m256i bias = _mm256_set1_epi16(kBias16);
        return {_mm256_sub_epi16(_mm256_permute4x64_epi64(low, 0xd8), uv == 0 ? bias : _mm256_setzero_si256()),
                _mm256_sub_epi16(_mm256_permute4x64_epi64(high, 0xd8), bias)};
    }
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i sOne0 = _mm256_unpacklo_epi16(s16, one), sOne1 = _mm256_unpackhi_epi16(s16, one);
    return {FormHalf(s16, sOne0, sOne1, f.half[uv][0]), FormHalf(s16, sOne0, sOne1, f.half[uv][1])};
}

// Chroma16 from halves with the biases of FormsOf: the limit 0x7fff - U.low (as U.low ^ 0x7fff
// is) from the biased U.low, and green without a further subtraction.
LUVO_AVX2 inline Chroma16 FormedChroma16(__m256i uLowBiased, __m256i uHighBiased, __m256i vLow, __m256i vHighBiased)
{
    return {uHighBiased, _mm256_sub_epi16(_mm256_set1_epi16(0x7fff - kBias16), uLowBiased), vHighBiased,
            _mm256_xor_si256(vLow, _mm256_set1_epi16(0x7fff)), _mm256_add_epi16(uLowBiased, vLow)};
}

// Chroma of sixteen pixels from sixteen U and V samples in 16-bit lanes, one per pixel.
LUVO_AVX2 inline Chroma16 SampleChroma16(const ChromaForms16& f, __m256i u16, __m256i v16)
{
    const Halves16 u = EntryHalves16(f, 0, u16), v = EntryHalves16(f, 1, v16);
    return FormedChroma16(u.low, u.high, v.low, v.high);
}

// Chroma of thirty-two pixels from sixteen U and V samples, each serving two neighbouring lanes:
// lanes t0-t3 | t8-t11 of the samples become the first sixteen pixels' lanes (t0, t0, t1, t1, ...),
// t4-t7 | t12-t15 the second's. Callers order the samples so that this lands where they need it.
struct Chroma32 {
    Chroma16 first, second;
};

template <Entries E = Entries::kAsForms>
LUVO_AVX2 inline Chroma32 DoubledChroma(const ChromaForms16& f, __m256i u16, __m256i v16)
{
    const Halves16 u = EntryHalves16<E>(f, 0, u16), v = EntryHalves16<E>(f, 1, v16);
    return {FormedChroma16(_mm256_unpacklo_epi16(u.low, u.low), _mm256_unpacklo_epi16(u.high, u.high),
                           _mm256_unpacklo_epi16(v.low, v.low), _mm256_unpacklo_epi16(v.high, v.high)),
            FormedChroma16(_mm256_unpackhi_epi16(u.low, u.low), _mm256_unpackhi_epi16(u.high, u.high),
                           _mm256_unpackhi_epi16(v.low, v.low), _mm256_unpackhi_epi16(v.high, v.high))};
}

// Sixteen sample bytes reordered by `order` and zero-extended to 16-bit lanes.
LUVO_AVX2 inline __m256i Samples16(const uint8_t* p, __m128i order)
{
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order));
}

// Sample orders for DoubledChroma: pixels in the paired lane order (columns 0-3, 8-11 | 4-7,
// 12-15 of each sixteen) and in column order.
LUVO_AVX2 inline __m128i PairedSampleOrder()
{
    return _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
}

LUVO_AVX2 inline __m128i ColumnSampleOrder()
{
    return _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Table entries (U when uv is 0, else V) of eight sample bytes.
LUVO_AVX2 inline __m256i EntriesOf(const ImgConvContext& ctx, int uv, __m128i samples)
{
    return ChromaEntries(ctx, uv, _mm256_cvtepu8_epi32(samples));
}

// (high + Y.high + carry) >> 4, with `yLowFlipped` = Y.low ^ 0x8000: the compare yields -1 where
// the low halves carry.
LUVO_AVX2 inline __m256i CarriedIndex(__m256i high, __m256i limit, __m256i yLowFlipped, __m256i yHigh)
{
    const __m256i carry = _mm256_cmpgt_epi16(yLowFlipped, limit);
    return _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(high, yHigh), carry), 4);
}

// The Y entry of 1 (the luma gain with 20 fraction bits) as two 16-bit halves.
struct Gain {
    __m256i low, high;
};

// Sixteen 32-bit pixels from sixteen luma values and their chroma, in the lanes' order: returns
// the pixels of each 128-bit half's words 0-3 (first) and 4-7 (second), each half of a result
// holding four consecutive-in-lane pixels. The Y entry of luma l is l times the entry of 1.
struct PixelPair {
    __m256i first, second;
};

// The clip bytes of sixteen pixels, per 128-bit half (eight pixels): `lowHigh` holds the eight
// bytes of byte 0 (blue, or red when redLow) then the eight of byte 2, `green` the eight green
// bytes then zeros.
struct Components16 {
    __m256i lowHigh, green;
};

LUVO_AVX2 inline Components16 ComponentsOf(__m256i luma16, const Chroma16& c, const Gain& gain, bool redLow)
{
    // luma * gain on 16-bit lanes: the gain's low half gives the low and part of the high word,
    // its high half adds to the high word (the product stays below 2^32).
    const __m256i yLowFlipped = _mm256_xor_si256(_mm256_mullo_epi16(luma16, gain.low), _mm256_set1_epi16(-0x8000));
    const __m256i yHigh = _mm256_add_epi16(_mm256_mulhi_epu16(luma16, gain.low), _mm256_mullo_epi16(luma16, gain.high));
    const __m256i blue = CarriedIndex(c.blueHigh, c.blueLimit, yLowFlipped, yHigh);
    const __m256i red = CarriedIndex(c.redHigh, c.redLimit, yLowFlipped, yHigh);
    const __m256i green = _mm256_srai_epi16(_mm256_add_epi16(c.green, yHigh), 4);
    // Saturating packs clamp to 0..255 like the clip bytes.
    return {redLow ? _mm256_packus_epi16(red, blue) : _mm256_packus_epi16(blue, red),
            _mm256_packus_epi16(green, _mm256_setzero_si256())};
}

LUVO_AVX2 inline PixelPair Pixels16(__m256i luma16, const Chroma16& c, const Gain& gain, bool redLow)
{
    // Interleave low, green, high, 0.
    const Components16 k = ComponentsOf(luma16, c, gain, redLow);
    const __m256i lowHigh = k.lowHigh, green0 = k.green;
    const __m256i lowGreen = _mm256_unpacklo_epi8(lowHigh, green0);
    const __m256i highZero = _mm256_unpackhi_epi8(lowHigh, green0); // green0's upper bytes are 0
    return {_mm256_unpacklo_epi16(lowGreen, highZero), _mm256_unpackhi_epi16(lowGreen, highZero)};
}

LUVO_AVX2 inline void Store64(uint8_t* out, __m256i a, __m256i b)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), b);
}

// Stores sixteen pixels whose vector lanes hold columns 0-7 | 8-15: Pixels16 then gives columns
// 0-3 | 8-11 and 4-7 | 12-15.
LUVO_AVX2 inline void StoreColumnOrder(uint8_t* out, const PixelPair& p)
{
    Store64(out, _mm256_permute2x128_si256(p.first, p.second, 0x20),
            _mm256_permute2x128_si256(p.first, p.second, 0x31));
}

// Chroma of sixteen columns whose pairs share eight chroma samples, in the lane order
// columns 0-3, 8-11 | 4-7, 12-15: Pixels16 then yields columns 0-7 and 8-15, stored directly.
LUVO_AVX2 inline Chroma16 PairedChromaOf(const uint8_t* u, const uint8_t* v, const ImgConvContext& ctx)
{
    // Samples 0, 1, 4, 5 | 2, 3, 6, 7 serve those columns.
    const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i ue = EntriesOf(ctx, 0, _mm_shuffle_epi8(Load8(u), order));
    const __m256i ve = EntriesOf(ctx, 1, _mm_shuffle_epi8(Load8(v), order));
    return PairedEntriesChroma(ue, ve);
}

// Sixteen luma bytes zero-extended in the lane order columns 0-3, 8-11 | 4-7, 12-15.
LUVO_AVX2 inline __m256i PairedLuma(const uint8_t* y)
{
    const __m256i both = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
    const __m256i order = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1, 6,
                                           -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    return _mm256_shuffle_epi8(both, order);
}

LUVO_AVX2 inline Gain LumaGain(const ImgConvContext& ctx)
{
    const uint32_t g = reinterpret_cast<const uint32_t*>(ctx.table)[ctx.tableYWord + 1];
    return {_mm256_set1_epi16(static_cast<int16_t>(g & 0xffff)), _mm256_set1_epi16(static_cast<int16_t>(g >> 16))};
}

// Thirty-two columns per step of one or two rows (`TwoRows`), sixteen chroma samples, two columns
// each; returns the columns done. Built per component order, entry kind and row count so that
// none of them is decided inside the loop.
template <bool RedLow, Entries E, bool TwoRows>
LUVO_AVX2 int32_t RowsToRgb32Steps(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                   uint32_t* d0, uint32_t* d1, int32_t count, const ImgConvContext& ctx)
{
    const Gain gain = LumaGain(ctx);
    const ChromaForms16 forms = FormsOf(ctx);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const Chroma32 c = DoubledChroma<E>(forms, Samples16(u + i / 2, PairedSampleOrder()),
                                            Samples16(v + i / 2, PairedSampleOrder()));
        for (int h = 0; h < 2; ++h) {
            const Chroma16& ch = h ? c.second : c.first;
            const int32_t at = i + 16 * h;
            const PixelPair top = Pixels16(PairedLuma(y0 + at), ch, gain, RedLow);
            Store64(reinterpret_cast<uint8_t*>(d0 + at), top.first, top.second);
            if (TwoRows) {
                const PixelPair bottom = Pixels16(PairedLuma(y1 + at), ch, gain, RedLow);
                Store64(reinterpret_cast<uint8_t*>(d1 + at), bottom.first, bottom.second);
            }
        }
    }
    return i;
}

template <bool RedLow>
LUVO_AVX2 int32_t RowsToRgb32Steps(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                   uint32_t* d0, uint32_t* d1, int32_t count, const ImgConvContext& ctx)
{
    if (ctx.chromaComputed) {
        return y1 ? RowsToRgb32Steps<RedLow, Entries::kFormed, true>(y0, y1, u, v, d0, d1, count, ctx)
                  : RowsToRgb32Steps<RedLow, Entries::kFormed, false>(y0, y1, u, v, d0, d1, count, ctx);
    }
    return y1 ? RowsToRgb32Steps<RedLow, Entries::kAsForms, true>(y0, y1, u, v, d0, d1, count, ctx)
              : RowsToRgb32Steps<RedLow, Entries::kAsForms, false>(y0, y1, u, v, d0, d1, count, ctx);
}

LUVO_AVX2 void RowsToRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* d0,
                           uint32_t* d1, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    const Gain gain = LumaGain(ctx);
    int32_t i = redLow ? RowsToRgb32Steps<true>(y0, y1, u, v, d0, d1, count, ctx)
                       : RowsToRgb32Steps<false>(y0, y1, u, v, d0, d1, count, ctx);
    for (; i < count; i += 16) {
        // Each chroma sample serves two columns of both rows.
        const Chroma16 c = PairedChromaOf(u + i / 2, v + i / 2, ctx);
        const PixelPair top = Pixels16(PairedLuma(y0 + i), c, gain, redLow);
        Store64(reinterpret_cast<uint8_t*>(d0 + i), top.first, top.second);
        if (y1) {
            const PixelPair bottom = Pixels16(PairedLuma(y1 + i), c, gain, redLow);
            Store64(reinterpret_cast<uint8_t*>(d1 + i), bottom.first, bottom.second);
        }
    }
}

// Chroma of sixteen pixels of one row in column order, pixel i taking sample i / 2.
LUVO_AVX2 inline Chroma16 RowChromaOf(const uint8_t* u, const uint8_t* v, const ImgConvContext& ctx)
{
    const __m256i ue = EntriesOf(ctx, 0, Load8(u)), ve = EntriesOf(ctx, 1, Load8(v));
    return PairedEntriesChroma(ue, ve);
}

LUVO_AVX2 inline __m256i RowLuma(const uint8_t* y)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
}

// Stores sixteen 24-bit pixels (48 bytes) straight from their clip bytes, each 128-bit half's
// eight pixels (columns 0-7 | 8-15) as 24 bytes: bytes 0-15 and 16-23 each formed by one shuffle
// of the low/high bytes and one of the green ones.
struct Rgb24Shuffles {
    alignas(32) int8_t lowHigh[2][32], green[2][32];
    constexpr Rgb24Shuffles() : lowHigh{}, green{}
    {
        for (int part = 0; part < 2; ++part) {
            for (int j = 0; j < 32; ++j) {
                const int at = 16 * part + (j & 15); // byte of the half's 24
                const int pixel = at / 3, component = at % 3;
                const bool inside = at < 24;
                lowHigh[part][j] = static_cast<int8_t>(inside && component != 1 ? pixel + 4 * component : -1);
                green[part][j] = static_cast<int8_t>(inside && component == 1 ? pixel : -1);
            }
        }
    }
};

LUVO_AVX2 inline void StoreRgb24(uint8_t* out, const Components16& k)
{
    static constexpr Rgb24Shuffles kShuffles;
    const auto part = [&](int i) LUVO_AVX2_LAMBDA {
        return _mm256_or_si256(
            _mm256_shuffle_epi8(k.lowHigh, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffles.lowHigh[i]))),
            _mm256_shuffle_epi8(k.green, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffles.green[i]))));
    };
    const __m256i head = part(0), tail = part(1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(head));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(head, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(tail, 1));
}

// One or two rows (y1 and out1 nullptr for one) to 24-bit pixels, the rows sharing their chroma:
// thirty-two per step while they last (sixteen chroma samples), then sixteen.
LUVO_AVX2 void RowsToRgb24(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* out0,
                           uint8_t* out1, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    const Gain gain = LumaGain(ctx);
    const ChromaForms16 forms = FormsOf(ctx);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const Chroma32 c =
            DoubledChroma(forms, Samples16(u + i / 2, ColumnSampleOrder()), Samples16(v + i / 2, ColumnSampleOrder()));
        StoreRgb24(out0 + 3 * i, ComponentsOf(RowLuma(y0 + i), c.first, gain, redLow));
        StoreRgb24(out0 + 3 * (i + 16), ComponentsOf(RowLuma(y0 + i + 16), c.second, gain, redLow));
        if (y1) {
            StoreRgb24(out1 + 3 * i, ComponentsOf(RowLuma(y1 + i), c.first, gain, redLow));
            StoreRgb24(out1 + 3 * (i + 16), ComponentsOf(RowLuma(y1 + i + 16), c.second, gain, redLow));
        }
    }
    for (; i < count; i += 16) {
        const Chroma16 c = RowChromaOf(u + i / 2, v + i / 2, ctx);
        StoreRgb24(out0 + 3 * i, ComponentsOf(RowLuma(y0 + i), c, gain, redLow));
        if (y1)
            StoreRgb24(out1 + 3 * i, ComponentsOf(RowLuma(y1 + i), c, gain, redLow));
    }
}

// Sixteen 5-6-5 pixels through the 16-bit table: its clip indices are the 32-bit table's shifted
// further, (sum >> 23) for the 5-bit fields and (sum >> 22) for green, with clip bytes
// clamp(k - 64, 0, 31) and clamp(k - 288, 0, 63) (ImgConvSimdRgbUsable checked both, and that
// every index stays inside them, which keeps the sums within 16-bit lanes).
LUVO_AVX2 inline __m256i Rgb565Words(__m256i luma16, const Chroma16& c, const Gain& gain, bool redLow)
{
    const __m256i zero = _mm256_setzero_si256(), top5 = _mm256_set1_epi16(31), top6 = _mm256_set1_epi16(63);
    const __m256i yLowFlipped = _mm256_xor_si256(_mm256_mullo_epi16(luma16, gain.low), _mm256_set1_epi16(-0x8000));
    const __m256i yHigh = _mm256_add_epi16(_mm256_mulhi_epu16(luma16, gain.low), _mm256_mullo_epi16(luma16, gain.high));
    // The chroma terms carry a bias of 512 << 4 = 64 << 7: after the shift by 7 the 5-bit fields
    // are index - 64; green, shifted by 6, is index - 128 and needs another 160 off.
    const auto field = [&](const __m256i& high, const __m256i& limit) LUVO_AVX2_LAMBDA {
        const __m256i carry = _mm256_cmpgt_epi16(yLowFlipped, limit);
        const __m256i index = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(high, yHigh), carry), 7);
        return _mm256_min_epi16(_mm256_max_epi16(index, zero), top5);
    };
    const __m256i blue = field(c.blueHigh, c.blueLimit), red = field(c.redHigh, c.redLimit);
    const __m256i greenIndex =
        _mm256_sub_epi16(_mm256_srai_epi16(_mm256_add_epi16(c.green, yHigh), 6), _mm256_set1_epi16(160));
    const __m256i green = _mm256_min_epi16(_mm256_max_epi16(greenIndex, zero), top6);
    const __m256i high = redLow ? blue : red, low = redLow ? red : blue;
    return _mm256_or_si256(_mm256_slli_epi16(high, 11), _mm256_or_si256(_mm256_slli_epi16(green, 5), low));
}

// One row to 5-6-5 pixels, thirty-two per step while they last, then sixteen.
LUVO_AVX2 void RowToRgb565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                           const ImgConvContext& ctx, bool redLow)
{
    const Gain gain = LumaGain(ctx);
    const ChromaForms16 forms = FormsOf(ctx);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const Chroma32 c =
            DoubledChroma(forms, Samples16(u + i / 2, ColumnSampleOrder()), Samples16(v + i / 2, ColumnSampleOrder()));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                            Rgb565Words(RowLuma(y + i), c.first, gain, redLow));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                            Rgb565Words(RowLuma(y + i + 16), c.second, gain, redLow));
    }
    for (; i < count; i += 16) {
        const __m256i words = Rgb565Words(RowLuma(y + i), RowChromaOf(u + i / 2, v + i / 2, ctx), gain, redLow);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), words);
    }
}

// Packed YUYV: each macro-pixel's U (byte 1) and V (byte 3) serve both of its pixels. Thirty-two
// pixels (sixteen macro-pixels, 64 bytes) per step while they last, then sixteen.
LUVO_AVX2 void YuyvToRgb32(const uint8_t* yuyv, uint8_t* out, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    const Gain gain = LumaGain(ctx);
    // Per 128-bit half (eight pixels): luma bytes into 16-bit lanes, U and V bytes into 32-bit
    // lanes (gather indices).
    const __m256i lumaAt = _mm256_setr_epi8(0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1, 0, -1, 2, -1, 4,
                                            -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1);
    const __m256i uAt = _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1, 5,
                                         -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
    const __m256i vAt = _mm256_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1, 3, -1, -1, -1, 7,
                                         -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1);
    // The samples of thirty-two pixels as 16-bit lanes t0-t3 | t8-t11 from the first 32 bytes
    // and t4-t7 | t12-t15 from the second, which DoubledChroma pairs with the luma lanes.
    const __m256i uFirst = _mm256_setr_epi8(1, -1, 5, -1, 9, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, 5, -1,
                                            9, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i uSecond = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 1, -1, 5, -1, 9, -1, 13, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    // V sits two bytes after U; the -1 controls stay as they are.
    const __m256i toV = _mm256_set1_epi8(2), none = _mm256_set1_epi8(-1);
    const __m256i vFirst = _mm256_add_epi8(uFirst, _mm256_and_si256(toV, _mm256_cmpgt_epi8(uFirst, none)));
    const __m256i vSecond = _mm256_add_epi8(uSecond, _mm256_and_si256(toV, _mm256_cmpgt_epi8(uSecond, none)));
    const ChromaForms16 forms = FormsOf(ctx);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // Each 32 bytes with their quadwords in the paired order (columns 0-3, 8-11 | 4-7, 12-15),
        // so that Pixels16 gives columns 0-7 and 8-15 and the pixels are stored as they come.
        const __m256i g0 =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuyv + 2 * i)), 0xd8);
        const __m256i g1 =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuyv + 2 * i + 32)), 0xd8);
        const __m256i u16 = _mm256_or_si256(_mm256_shuffle_epi8(g0, uFirst), _mm256_shuffle_epi8(g1, uSecond));
        const __m256i v16 = _mm256_or_si256(_mm256_shuffle_epi8(g0, vFirst), _mm256_shuffle_epi8(g1, vSecond));
        const Chroma32 c = DoubledChroma(forms, u16, v16);
        const PixelPair first = Pixels16(_mm256_shuffle_epi8(g0, lumaAt), c.first, gain, redLow);
        Store64(out + 4 * i, first.first, first.second);
        const PixelPair second = Pixels16(_mm256_shuffle_epi8(g1, lumaAt), c.second, gain, redLow);
        Store64(out + 4 * i + 64, second.first, second.second);
    }
    for (; i < count; i += 16) {
        const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuyv + 2 * i));
        const __m256i ue = ChromaEntries(ctx, 0, _mm256_shuffle_epi8(group, uAt));
        const __m256i ve = ChromaEntries(ctx, 1, _mm256_shuffle_epi8(group, vAt));
        const Chroma16 c = PairedEntriesChroma(ue, ve);
        StoreColumnOrder(out + 4 * i, Pixels16(_mm256_shuffle_epi8(group, lumaAt), c, gain, redLow));
    }
}

// The 512-bit forms (AVX-512 BW) of the arithmetic above, for contexts whose chroma entries are
// formed (chromaComputed). The byte shuffles, packs and unpacks work per 128-bit quarter as the
// AVX2 ones do per half, so a 512-bit register does the work of two AVX2 steps side by side;
// only loads and stores put the pixels in place.
// As Chroma16, but the limits are 0xffff - U.low and 0xffff - V.low for unsigned compares.
struct Chroma512 {
    __m512i blueHigh, blueLimit, redHigh, redLimit, green;
};

// A half of an entry as FormHalf has it, bH + s * tH + ((bL + s * tL) >> 12), with the last term
// as (16 bL + s * 16 tL) >> 16: the high word of s * 16 tL plus the carry of its low word and
// 16 bL (both factors below 2^16), which needs no widening to 32 bits.
struct Forms512 {
    struct Half {
        __m512i fraction, limit, base, step; // 16 tL, 65535 - 16 bL, bH less the bias, tH
    };
    Half half[2][2]; // as ChromaForms16
};

LUVO_AVX512 inline Forms512 Forms512Of(const ImgConvContext& ctx)
{
    Forms512 f;
    for (int uv = 0; uv < 2; ++uv) {
        const ImgConvChromaForm& form = ctx.chromaForm[uv];
        const uint32_t bases[2] = {form.lowBase, form.highBase}, steps[2] = {form.lowStep, form.highStep};
        for (int h = 0; h < 2; ++h) {
            const int32_t bias = h == 1 || uv == 0 ? kBias16 : 0;
            f.half[uv][h] = {_mm512_set1_epi16(static_cast<int16_t>((steps[h] & 0xfff) << 4)),
                             _mm512_set1_epi16(static_cast<int16_t>(0xffff - ((bases[h] & 0xfff) << 4))),
                             _mm512_set1_epi16(static_cast<int16_t>((bases[h] >> 12) - bias)),
                             _mm512_set1_epi16(static_cast<int16_t>(steps[h] >> 12))};
        }
    }
    return f;
}

LUVO_AVX512 inline __m512i FormHalf512(__m512i s16, const Forms512::Half& h)
{
    const __m512i low = _mm512_mullo_epi16(s16, h.fraction);
    const __mmask32 carry = _mm512_cmpgt_epu16_mask(low, h.limit);
    const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(h.base, _mm512_mullo_epi16(s16, h.step)),
                                         _mm512_mulhi_epu16(s16, h.fraction));
    return _mm512_mask_add_epi16(sum, carry, sum, _mm512_set1_epi16(1));
}

LUVO_AVX512 inline Chroma512 FormedChroma512(__m512i uLowBiased, __m512i uHighBiased, __m512i vLow, __m512i vHighBiased)
{
    return {uHighBiased, _mm512_sub_epi16(_mm512_set1_epi16(static_cast<int16_t>(0xffff - kBias16)), uLowBiased),
            vHighBiased, _mm512_xor_si512(vLow, _mm512_set1_epi16(-1)), _mm512_add_epi16(uLowBiased, vLow)};
}

struct Doubled512 {
    Chroma512 first, second;
};

// DoubledChroma of formed entries: lanes 0-3 of each quarter's samples serve `first`, 4-7 `second`.
LUVO_AVX512 inline Doubled512 DoubledChroma512(const Forms512& f, __m512i u16, __m512i v16)
{
    __m512i halves[2][2]; // [uv][low, high]
    for (int uv = 0; uv < 2; ++uv) {
        for (int h = 0; h < 2; ++h)
            halves[uv][h] = FormHalf512(uv ? v16 : u16, f.half[uv][h]);
    }
    __m512i lo[2][2], hi[2][2];
    for (int uv = 0; uv < 2; ++uv) {
        for (int h = 0; h < 2; ++h) {
            lo[uv][h] = _mm512_unpacklo_epi16(halves[uv][h], halves[uv][h]);
            hi[uv][h] = _mm512_unpackhi_epi16(halves[uv][h], halves[uv][h]);
        }
    }
    return {FormedChroma512(lo[0][0], lo[0][1], lo[1][0], lo[1][1]),
            FormedChroma512(hi[0][0], hi[0][1], hi[1][0], hi[1][1])};
}

struct Gain512 {
    __m512i low, high;
};

// (high + Y.high + carry) >> 4 as CarriedIndex, the carry from an unsigned compare mask.
LUVO_AVX512 inline __m512i CarriedIndex512(__m512i high, __m512i limit, __m512i yLow, __m512i yHigh)
{
    const __m512i sum = _mm512_add_epi16(high, yHigh);
    const __mmask32 carry = _mm512_cmpgt_epu16_mask(yLow, limit);
    return _mm512_srai_epi16(_mm512_mask_add_epi16(sum, carry, sum, _mm512_set1_epi16(1)), 4);
}

struct PixelPair512 {
    __m512i first, second; // as PixelPair, per 256-bit half
};

// The clip bytes of thirty-two pixels as Components16 has them, per 128-bit quarter.
struct Components512 {
    __m512i lowHigh, green;
};

LUVO_AVX512 inline Components512 ComponentsOf512(__m512i luma16, const Chroma512& c, const Gain512& gain, bool redLow)
{
    const __m512i yLow = _mm512_mullo_epi16(luma16, gain.low);
    const __m512i yHigh = _mm512_add_epi16(_mm512_mulhi_epu16(luma16, gain.low), _mm512_mullo_epi16(luma16, gain.high));
    const __m512i blue = CarriedIndex512(c.blueHigh, c.blueLimit, yLow, yHigh);
    const __m512i red = CarriedIndex512(c.redHigh, c.redLimit, yLow, yHigh);
    const __m512i green = _mm512_srai_epi16(_mm512_add_epi16(c.green, yHigh), 4);
    return {redLow ? _mm512_packus_epi16(red, blue) : _mm512_packus_epi16(blue, red),
            _mm512_packus_epi16(green, _mm512_setzero_si512())};
}

LUVO_AVX512 inline PixelPair512 Pixels512(__m512i luma16, const Chroma512& c, const Gain512& gain, bool redLow)
{
    const Components512 k = ComponentsOf512(luma16, c, gain, redLow);
    const __m512i lowGreen = _mm512_unpacklo_epi8(k.lowHigh, k.green);
    const __m512i highZero = _mm512_unpackhi_epi8(k.lowHigh, k.green); // the green bytes' upper half is 0
    return {_mm512_unpacklo_epi16(lowGreen, highZero), _mm512_unpackhi_epi16(lowGreen, highZero)};
}

// Byte picks of the YUYV row: the U and V samples of each 64 pixels in the 16-bit lanes DoubledChroma512
// pairs with the luma words of the two registers (lanes 0-3 of quarter q: macro-pixels 4q to 4q + 3 of
// the first, lanes 4-7: those of the second), and the clip bytes of Components512 to 32-bit pixels.
struct YuyvPicks {
    alignas(64) int8_t u[64], v[64], pixels[2][64];
    constexpr YuyvPicks() : u{}, v{}, pixels{}
    {
        for (int lane = 0; lane < 32; ++lane) {
            const int q = lane / 8, i = lane % 8;
            const int m = i < 4 ? 4 * q + i : 16 + 4 * q + i - 4;
            u[2 * lane] = static_cast<int8_t>(4 * m + 1);
            v[2 * lane] = static_cast<int8_t>(4 * m + 3);
        }
        for (int half = 0; half < 2; ++half) {
            for (int j = 0; j < 64; ++j) {
                const int p = 16 * half + j / 4, q = p / 8, i = p % 8;
                const int pick[4] = {16 * q + i, 64 + 16 * q + i, 16 * q + 8 + i, 0}; // low, green, high, x
                pixels[half][j] = static_cast<int8_t>(pick[j % 4]);
            }
        }
    }
};

// YuyvToRgb32 sixty-four pixels per step, on `rows` rows `srcPitch` and `dstPitch` bytes apart;
// returns the pixels done in each row. Byte permutes (AVX-512 VBMI) pick the samples and place
// the pixels, so the luma stays in the source's order.
template <bool RedLow>
LUVO_AVX512_VBMI int32_t YuyvToRgb32Wide(const uint8_t* yuyv, intptr_t srcPitch, uint8_t* out, intptr_t dstPitch,
                                         int32_t rows, int32_t count, const ImgConvContext& ctx)
{
    static constexpr YuyvPicks kPicks;
    const uint32_t g = reinterpret_cast<const uint32_t*>(ctx.table)[ctx.tableYWord + 1];
    const Gain512 gain = {_mm512_set1_epi16(static_cast<int16_t>(g & 0xffff)),
                          _mm512_set1_epi16(static_cast<int16_t>(g >> 16))};
    const __m512i uAt = _mm512_load_si512(kPicks.u), vAt = _mm512_load_si512(kPicks.v);
    const __m512i firstPixels = _mm512_load_si512(kPicks.pixels[0]);
    const __m512i secondPixels = _mm512_load_si512(kPicks.pixels[1]);
    const __mmask64 sampleBytes = 0x5555555555555555ull, pixelBytes = 0x7777777777777777ull;
    const __m512i lumaBytes = _mm512_set1_epi16(0xff);
    const Forms512 forms = Forms512Of(ctx);
    const int32_t whole = count & ~63;
    for (int32_t r = 0; r < rows; ++r, yuyv += srcPitch, out += dstPitch) {
        for (int32_t i = 0; i < whole; i += 64) {
            const __m512i z0 = _mm512_loadu_si512(yuyv + 2 * i), z1 = _mm512_loadu_si512(yuyv + 2 * i + 64);
            const __m512i u16 = _mm512_maskz_permutex2var_epi8(sampleBytes, z0, uAt, z1);
            const __m512i v16 = _mm512_maskz_permutex2var_epi8(sampleBytes, z0, vAt, z1);
            const Doubled512 c = DoubledChroma512(forms, u16, v16);
            const Components512 k0 = ComponentsOf512(_mm512_and_si512(z0, lumaBytes), c.first, gain, RedLow);
            const Components512 k1 = ComponentsOf512(_mm512_and_si512(z1, lumaBytes), c.second, gain, RedLow);
            _mm512_storeu_si512(out + 4 * i,
                                _mm512_maskz_permutex2var_epi8(pixelBytes, k0.lowHigh, firstPixels, k0.green));
            _mm512_storeu_si512(out + 4 * i + 64,
                                _mm512_maskz_permutex2var_epi8(pixelBytes, k0.lowHigh, secondPixels, k0.green));
            _mm512_storeu_si512(out + 4 * i + 128,
                                _mm512_maskz_permutex2var_epi8(pixelBytes, k1.lowHigh, firstPixels, k1.green));
            _mm512_storeu_si512(out + 4 * i + 192,
                                _mm512_maskz_permutex2var_epi8(pixelBytes, k1.lowHigh, secondPixels, k1.green));
        }
    }
    return whole;
}

// The renderer's unscaled I420 to 32-bit RGB sixty-four columns per step, of one or two rows
// sharing their chroma; returns the columns done. Luma sits in the lanes in column order; the
// thirty-two chroma samples are put in the order DoubledChroma512 pairs with it (quarter q: samples
// 4q to 4q + 3 for the first thirty-two columns, 16 + 4q to 16 + 4q + 3 for the second), and the
// pixels are placed by the same byte picks as the YUYV rows'.
template <bool RedLow>
LUVO_AVX512_VBMI int32_t RowsToRgb32Wide(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                         uint32_t* d0, uint32_t* d1, int32_t count, const ImgConvContext& ctx)
{
    static constexpr YuyvPicks kPicks;
    const uint32_t g = reinterpret_cast<const uint32_t*>(ctx.table)[ctx.tableYWord + 1];
    const Gain512 gain = {_mm512_set1_epi16(static_cast<int16_t>(g & 0xffff)),
                          _mm512_set1_epi16(static_cast<int16_t>(g >> 16))};
    const __m512i firstPixels = _mm512_load_si512(kPicks.pixels[0]);
    const __m512i secondPixels = _mm512_load_si512(kPicks.pixels[1]);
    const __mmask64 pixelBytes = 0x7777777777777777ull;
    const __m256i sampleOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const Forms512 forms = Forms512Of(ctx);
    const auto samples = [&](const uint8_t* p) LUVO_AVX512_VBMI_LAMBDA {
        return _mm512_cvtepu8_epi16(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), sampleOrder));
    };
    const auto row = [&](const uint8_t* y, uint8_t* out, const Doubled512& c) LUVO_AVX512_VBMI_LAMBDA {
        const __m512i l0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)));
        const __m512i l1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32)));
        const Components512 k0 = ComponentsOf512(l0, c.first, gain, RedLow);
        const Components512 k1 = ComponentsOf512(l1, c.second, gain, RedLow);
        _mm512_storeu_si512(out, _mm512_maskz_permutex2var_epi8(pixelBytes, k0.lowHigh, firstPixels, k0.green));
        _mm512_storeu_si512(out + 64, _mm512_maskz_permutex2var_epi8(pixelBytes, k0.lowHigh, secondPixels, k0.green));
        _mm512_storeu_si512(out + 128, _mm512_maskz_permutex2var_epi8(pixelBytes, k1.lowHigh, firstPixels, k1.green));
        _mm512_storeu_si512(out + 192, _mm512_maskz_permutex2var_epi8(pixelBytes, k1.lowHigh, secondPixels, k1.green));
    };
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const Doubled512 c = DoubledChroma512(forms, samples(u + i / 2), samples(v + i / 2));
        row(y0 + i, reinterpret_cast<uint8_t*>(d0 + i), c);
        if (y1)
            row(y1 + i, reinterpret_cast<uint8_t*>(d1 + i), c);
    }
    return i;
}

// a + floor(f * (b - a) / 65536) on 16-bit lanes for f in 0..65535: the signed high product
// with f read as signed, plus (b - a) when f's top bit is set.
// `top` is f's top bit spread over its lane (computed once per band or row).
LUVO_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i f, __m256i top)
{
    const __m256i d = _mm256_sub_epi16(b, a);
    return _mm256_add_epi16(a, _mm256_add_epi16(_mm256_mulhi_epi16(f, d), _mm256_and_si256(d, top)));
}

// How the bilinear kernel reaches the samples of eight consecutive columns.
struct Chunk {
    enum Kind : int32_t { kWindow, kGather };
    int32_t kind;
    int32_t lumaBase, chromaBase; // first bytes of the 16 luma and 8 chroma bytes read
    // Byte shuffles that read the samples straight into zero-extended lanes (a control byte with
    // its top bit set writes 0), so no unpacking follows them.
    __m128i lumaFirst;  // 16-bit lanes: column k - base
    __m128i lumaSecond; // 16-bit lanes: min(k + 1, right - 1) - base
    __m128i chroma;     // 16-bit lanes: k / 2 - chroma base
    // Columns k = base + 2 i with fraction one half: each column's luma is the floor of the mean of
    // bytes 2 i and 2 i + 1 (halving a picture's width).
    bool halving;
};

constexpr int32_t kMaxChunks = 256; // columns planned at once

// Plans the chunks of eight columns from x0 towards x1 and returns how many it planned, stopping
// at the first chunk whose reads would leave the source rectangle's rows. A window chunk reads 16
// luma and 8 chroma bytes and picks its samples with byte shuffles; at the rectangle's right edge
// the windows end at the edge. Other chunks read with gathers (strong downscaling).
LUVO_AVX2 int32_t PlanChunks(const ImgConvContext& ctx, int32_t x0, int32_t x1, Chunk* chunks)
{
    const int32_t left = ctx.srcRect.left, right = ctx.srcRect.right;
    const int32_t lastChroma = (right - 1) >> 1;
    const int32_t* k = ctx.tapIndex + (x0 - ctx.tapsLeft);
    const uint16_t* f = ctx.tapFraction + (x0 - ctx.tapsLeft);
    bool gatherSafe[2] = {false, false};
    int32_t n = 0;
    for (; n < kMaxChunks && x0 + 8 * (n + 1) <= x1; ++n, k += 8, f += 8) {
        Chunk& c = chunks[n];
        const int32_t first = k[0], last = k[7];
        const int32_t base = std::min(first, right - 16);
        const int32_t chromaBase = std::min(first >> 1, lastChroma - 7);
        const bool window = base >= left && std::min(last + 1, right - 1) - base <= 15 && chromaBase >= (left >> 1) &&
                            (last >> 1) - chromaBase <= 7;
        const bool gather = last + 3 < right && (last >> 1) + 3 <= lastChroma;
        if (window) {
            c.kind = Chunk::kWindow;
            c.lumaBase = base;
            c.chromaBase = chromaBase;
            alignas(16) uint8_t first16[16], second16[16], chroma16[16];
            std::memset(first16, 0x80, 16), std::memset(second16, 0x80, 16), std::memset(chroma16, 0x80, 16);
            c.halving = true;
            for (int i = 0; i < 8; ++i) {
                first16[2 * i] = static_cast<uint8_t>(k[i] - base);
                second16[2 * i] = static_cast<uint8_t>(std::min(k[i] + 1, right - 1) - base);
                chroma16[2 * i] = static_cast<uint8_t>((k[i] >> 1) - chromaBase);
                c.halving = c.halving && k[i] == base + 2 * i && f[i] == 0x8000;
            }
            c.lumaFirst = _mm_load_si128(reinterpret_cast<const __m128i*>(first16));
            c.lumaSecond = _mm_load_si128(reinterpret_cast<const __m128i*>(second16));
            c.chroma = _mm_load_si128(reinterpret_cast<const __m128i*>(chroma16));
        } else if (gather) {
            c.kind = Chunk::kGather;
        } else {
            break;
        }
        // A pair of chunks of different kinds is read with gathers, which both must allow.
        gatherSafe[n & 1] = gather;
        if ((n & 1) && chunks[n - 1].kind != c.kind && !(gatherSafe[0] && gatherSafe[1])) {
            --n;
            break;
        }
    }
    return n;
}

LUVO_AVX2 inline __m256i Pair(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight 32-bit lanes of `row` at columns k: bytes k and k + 1 (k + 3 inside the row).
LUVO_AVX2 inline __m256i GatherPairs(const uint8_t* row, __m256i k)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), k, 1);
}

// Sixteen columns as the row loop reads them: two planned chunks (a lone last chunk twice), with
// everything that is the same on every row prepared once per band.
struct ColumnGroup {
    __m256i lumaFirst, lumaSecond, chroma; // both chunks' shuffles (window groups)
    __m256i fx, fxTop;                     // column fractions, their top bits spread
    const int32_t* k[2];                   // column indices of each chunk
    int32_t lumaBase[2], chromaBase[2];
    bool window;  // both chunks are windows; otherwise both are read with gathers
    bool halving; // both chunks halve (window groups)
};

LUVO_AVX2 inline ColumnGroup GroupOf(const Chunk& lo, const Chunk& hi, const int32_t* kLo, const int32_t* kHi,
                                     __m256i fx)
{
    ColumnGroup g;
    g.window = lo.kind == Chunk::kWindow && hi.kind == Chunk::kWindow;
    g.lumaFirst = Pair(lo.lumaFirst, hi.lumaFirst);
    g.lumaSecond = Pair(lo.lumaSecond, hi.lumaSecond);
    g.chroma = Pair(lo.chroma, hi.chroma);
    g.halving = g.window && lo.halving && hi.halving;
    g.fx = fx;
    g.fxTop = _mm256_srai_epi16(fx, 15);
    g.k[0] = kLo, g.k[1] = kHi;
    g.lumaBase[0] = lo.lumaBase, g.lumaBase[1] = hi.lumaBase;
    g.chromaBase[0] = lo.chromaBase, g.chromaBase[1] = hi.chromaBase;
    return g;
}

// Column indices of the group's two chunks.
LUVO_AVX2 inline __m256i Indices(const ColumnGroup& g, int half)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.k[half]));
}

// Sixteen columns' horizontally interpolated luma of one row, 16-bit lanes in column order.
LUVO_AVX2 inline __m256i HorizontalLuma(const uint8_t* row, const ColumnGroup& g)
{
    __m256i p0, p1;
    if (g.window) {
        const __m256i bytes = Pair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.lumaBase[0])),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.lumaBase[1])));
        if (g.halving) // a + floor((b - a) / 2) is the floor of the mean
            return _mm256_srli_epi16(_mm256_maddubs_epi16(bytes, _mm256_set1_epi8(1)), 1);
        p0 = _mm256_shuffle_epi8(bytes, g.lumaFirst);
        p1 = _mm256_shuffle_epi8(bytes, g.lumaSecond);
    } else {
        const __m256i mask = _mm256_set1_epi32(0xff);
        const __m256i wa = GatherPairs(row, Indices(g, 0));
        const __m256i wb = GatherPairs(row, Indices(g, 1));
        p0 = _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_and_si256(wa, mask), _mm256_and_si256(wb, mask)), 0xd8);
        p1 = _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(wa, 8), mask),
                                                         _mm256_and_si256(_mm256_srli_epi32(wb, 8), mask)),
                                      0xd8);
    }
    return Lerp16(p0, p1, g.fx, g.fxTop);
}

// The chroma samples of a gather group's sixteen columns as 32-bit lanes, split by column
// parity: `even` holds columns 0, 2, 4, 6 | 8, 10, 12, 14 and `odd` the others (the order
// SplitEntries pairs up).
LUVO_AVX2 inline void ChromaSamples(const uint8_t* row, const ColumnGroup& g, __m256i* even, __m256i* odd)
{
    // Columns of each chunk regrouped by parity: lanes lo0 lo2 hi0 hi2 | lo4 lo6 hi4 hi6, then
    // the middle quadwords exchanged.
    const __m256 a = _mm256_castsi256_ps(Indices(g, 0)), b = _mm256_castsi256_ps(Indices(g, 1));
    const __m256i evenK = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xd8);
    const __m256i oddK = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xdd)), 0xd8);
    const __m256i mask = _mm256_set1_epi32(0xff);
    *even = _mm256_and_si256(GatherPairs(row, _mm256_srli_epi32(evenK, 1)), mask);
    *odd = _mm256_and_si256(GatherPairs(row, _mm256_srli_epi32(oddK, 1)), mask);
}

// Entries of sixteen columns gathered by parity, regrouped into 16-bit lanes in column order:
// the low halves of even columns stay in place and the odd columns' move up beside them.
LUVO_AVX2 inline void SplitEntries(__m256i even, __m256i odd, __m256i* low, __m256i* high)
{
    *low = _mm256_blend_epi16(even, _mm256_slli_epi32(odd, 16), 0xaa);
    *high = _mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xaa);
}

// The chroma samples of a window group's sixteen columns as 16-bit lanes in column order.
LUVO_AVX2 inline __m256i WindowChroma(const uint8_t* row, const ColumnGroup& g)
{
    const __m256i bytes = Pair(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + g.chromaBase[0])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + g.chromaBase[1])));
    return _mm256_shuffle_epi8(bytes, g.chroma);
}

// Chroma of sixteen columns (column order) from the U and V rows.
LUVO_AVX2 inline Chroma16 ChromaOf(const uint8_t* ur, const uint8_t* vr, const ColumnGroup& g,
                                   const ImgConvContext& ctx, const ChromaForms16& forms)
{
    if (g.window)
        return SampleChroma16(forms, WindowChroma(ur, g), WindowChroma(vr, g));
    __m256i even, odd, uLow, uHigh, vLow, vHigh;
    ChromaSamples(ur, g, &even, &odd);
    SplitEntries(ChromaEntries(ctx, 0, even), ChromaEntries(ctx, 0, odd), &uLow, &uHigh);
    ChromaSamples(vr, g, &even, &odd);
    SplitEntries(ChromaEntries(ctx, 1, even), ChromaEntries(ctx, 1, odd), &vLow, &vHigh);
    return MakeChroma16(uLow, uHigh, vLow, vHigh);
}

// Lerp16 on 512-bit registers.
LUVO_AVX512 inline __m512i Lerp512(__m512i a, __m512i b, __m512i f, __m512i top)
{
    const __m512i d = _mm512_sub_epi16(b, a);
    return _mm512_add_epi16(a, _mm512_add_epi16(_mm512_mulhi_epi16(f, d), _mm512_and_si512(d, top)));
}

// Thirty-two halving columns of one row from the 64 bytes at `row`: the floor of each pair's mean.
LUVO_AVX512 inline __m512i HalvedLuma512(const uint8_t* row)
{
    return _mm512_srli_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(row), _mm512_set1_epi8(1)), 1);
}

// The bilinear band's leading columns where they halve the picture's width, thirty-two per step
// (`steps` of them) for an upright destination: the luma of columns lumaBase + 2 i and + 2 i + 1,
// the chroma sample chromaBase + i, the same sums as the AVX2 groups.
template <bool RedLow>
LUVO_AVX512 void HalvingColumns512(const ImgConvKernelArgs& a, int32_t steps, int32_t lumaBase, int32_t chromaBase)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const uint32_t g = reinterpret_cast<const uint32_t*>(c.table)[c.tableYWord + 1];
    const Gain512 gain = {_mm512_set1_epi16(static_cast<int16_t>(g & 0xffff)),
                          _mm512_set1_epi16(static_cast<int16_t>(g >> 16))};
    const Forms512 forms = Forms512Of(c);
    // Pixels512 gives columns 0-3 of each quarter's eight in `first`, 4-7 in `second`.
    const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
                  high = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = a.src[0] + static_cast<intptr_t>(row.index) * a.srcPitch[0] + lumaBase;
        const uint8_t* r1 = r0 + a.srcPitch[0];
        const uint8_t* ur = a.src[1] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[1] + chromaBase;
        const uint8_t* vr = a.src[2] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[2] + chromaBase;
        const __m512i fy = _mm512_set1_epi16(static_cast<int16_t>(row.fraction));
        const __m512i fyTop = _mm512_srai_epi16(fy, 15);
        uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * ImgConvDstSteps(a, 0).down;
        for (int32_t j = 0; j < steps; ++j, r0 += 64, r1 += 64, ur += 32, vr += 32, d += 128) {
            __m512i luma = HalvedLuma512(r0);
            if (row.fraction == 0x8000)
                luma = _mm512_srli_epi16(_mm512_add_epi16(luma, HalvedLuma512(r1)), 1);
            else if (row.fraction)
                luma = Lerp512(luma, HalvedLuma512(r1), fy, fyTop);
            const __m512i u16 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ur)));
            const __m512i v16 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vr)));
            const Chroma512 ch =
                FormedChroma512(FormHalf512(u16, forms.half[0][0]), FormHalf512(u16, forms.half[0][1]),
                                FormHalf512(v16, forms.half[1][0]), FormHalf512(v16, forms.half[1][1]));
            const PixelPair512 p = Pixels512(luma, ch, gain, RedLow);
            _mm512_storeu_si512(d, _mm512_permutex2var_epi64(p.first, low, p.second));
            _mm512_storeu_si512(d + 64, _mm512_permutex2var_epi64(p.first, high, p.second));
        }
    }
}

// How many leading chunks (a multiple of four) HalvingColumns512 may convert: windows that halve,
// each reading the 16 luma and 8 chroma bytes after the one before.
int32_t HalvingChunks(const Chunk* chunks, int32_t planned)
{
    int32_t n = 0;
    for (; n < planned; ++n) {
        const Chunk& k = chunks[n];
        if (k.kind != Chunk::kWindow || !k.halving || k.lumaBase != chunks[0].lumaBase + 16 * n ||
            k.chromaBase != chunks[0].chromaBase + 8 * n || k.chromaBase != k.lumaBase >> 1)
            break;
    }
    return n & ~3;
}

LUVO_AVX2 int32_t BilinearBand(const ImgConvKernelArgs& a, bool redLow)
{
    const ImgConvContext& c = *a.ctx;
    const ImgConvRect& b = a.band;
    const ImgConvSteps steps = ImgConvDstSteps(a, 0);
    Chunk chunks[kMaxChunks];
    const int32_t planned = PlanChunks(c, b.left, b.right, chunks);
    if (planned == 0)
        return b.left;
    // Pairs of chunks, a lone last chunk with itself (its second eight pixels are dropped).
    ColumnGroup groups[kMaxChunks / 2];
    const int32_t groupCount = (planned + 1) / 2;
    const int32_t* k = c.tapIndex + (b.left - c.tapsLeft);
    const uint16_t* f = c.tapFraction + (b.left - c.tapsLeft);
    for (int32_t j = 0; j < planned; j += 2) {
        const __m128i fLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 8 * j));
        if (j + 1 < planned) {
            groups[j / 2] = GroupOf(chunks[j], chunks[j + 1], k + 8 * j, k + 8 * j + 8,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 8 * j)));
        } else {
            groups[j / 2] = GroupOf(chunks[j], chunks[j], k + 8 * j, k + 8 * j, Pair(fLo, fLo));
        }
    }
    // Where the columns halve the picture's width, the 512-bit code converts the leading ones.
    int32_t first = 0;
    if (steps.along == 4 && c.chromaComputed && ImgConvSimdAvx512()) {
        const int32_t wide = HalvingChunks(chunks, planned);
        if (wide > 0) {
            (redLow ? HalvingColumns512<true> : HalvingColumns512<false>)(a, wide / 4, chunks[0].lumaBase,
                                                                          chunks[0].chromaBase);
            first = wide / 2;
        }
    }
    const Gain gain = LumaGain(c);
    const ChromaForms16 forms = FormsOf(c);
    alignas(32) uint8_t pixels[64];
    for (int32_t y = b.top; y < b.bottom; ++y) {
        const ImgConvTap row = ImgConvRowTap(c, ImgConvBilinearY(c, y));
        const uint8_t* r0 = a.src[0] + static_cast<intptr_t>(row.index) * a.srcPitch[0];
        const uint8_t* r1 = r0 + a.srcPitch[0];
        const uint8_t* ur = a.src[1] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[1];
        const uint8_t* vr = a.src[2] + static_cast<intptr_t>(row.index / 2) * a.srcPitch[2];
        const __m256i fy = _mm256_set1_epi16(static_cast<int16_t>(row.fraction));
        const __m256i fyTop = _mm256_srai_epi16(fy, 15);
        uint8_t* d = a.dst[0] + static_cast<intptr_t>(y - b.top) * steps.down + 16 * first * steps.along;
        for (int32_t j = first; j < groupCount; ++j, d += 16 * steps.along) {
            const ColumnGroup& g = groups[j];
            __m256i luma = HorizontalLuma(r0, g);
            if (row.fraction == 0x8000) // the floor of the mean, as below
                luma = _mm256_srli_epi16(_mm256_add_epi16(luma, HorizontalLuma(r1, g)), 1);
            else if (row.fraction)
                luma = Lerp16(luma, HorizontalLuma(r1, g), fy, fyTop);
            const PixelPair p = Pixels16(luma, ChromaOf(ur, vr, g, c, forms), gain, redLow);
            const bool whole = 16 * j + 16 <= 8 * planned;
            if (steps.along == 4 && whole) {
                StoreColumnOrder(d, p);
                continue;
            }
            // Rotated or mirrored, or a lone last chunk: place the pixels one by one.
            StoreColumnOrder(pixels, p);
            uint8_t* out = d;
            if (whole) {
                for (int i = 0; i < 16; ++i, out += steps.along)
                    std::memcpy(out, pixels + 4 * i, 4);
            } else {
                for (int i = 0; i < 8; ++i, out += steps.along)
                    std::memcpy(out, pixels + 4 * i, 4);
            }
        }
    }
    return b.left + 8 * planned;
}

} // namespace

void ImgConvSetSimdEnabled(bool enabled)
{
    gEnabled = enabled && MCpuHas(kMCpuAvx2);
    gSse2 = enabled;
}

bool ImgConvSimdEnabled()
{
    return gSse2;
}

bool ImgConvSimdAvx2()
{
    return gEnabled;
}

void ImgConvSetSimdWide(bool enabled)
{
    gWide = enabled;
}

bool ImgConvSimdAvx512()
{
    static const bool present = MCpuHas(kMCpuAvx2 | kMCpuAvx512Bw);
    return present && gEnabled && gWide;
}

bool ImgConvSimdAvx512Vbmi()
{
    static const bool present = MCpuHas(kMCpuAvx2 | kMCpuAvx512Bw | kMCpuAvx512Vbmi);
    return present && gEnabled && gWide;
}

bool ImgConvSimdRgb32Usable(const ImgConvContext& ctx)
{
    return gEnabled && ctx.clipSafe;
}

void ImgConvSimdI420RowsToRgb32(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* d0,
                                uint32_t* d1, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    int32_t done = 0;
    if (ctx.chromaComputed && ImgConvSimdAvx512Vbmi())
        done = (redLow ? RowsToRgb32Wide<true> : RowsToRgb32Wide<false>)(y0, y1, u, v, d0, d1, count, ctx);
    if (done < count)
        RowsToRgb32(y0 + done, y1 ? y1 + done : nullptr, u + done / 2, v + done / 2, d0 + done,
                    d1 ? d1 + done : nullptr, count - done, ctx, redLow);
}

// The row kernels step sixteen pixels at a time; a last group of eight goes through the same
// step on copies padded to sixteen, so every pixel comes from the one vector formula.
namespace {
template <int BytesPerPixel, typename Row>
void PlanarRowWithTail(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count, Row row)
{
    const int32_t whole = count & ~15;
    row(y, u, v, out, whole);
    if (count & 8) {
        uint8_t ly[16] = {}, lu[8] = {}, lv[8] = {}, lo[16 * BytesPerPixel];
        std::memcpy(ly, y + whole, 8), std::memcpy(lu, u + whole / 2, 4), std::memcpy(lv, v + whole / 2, 4);
        row(ly, lu, lv, lo, 16);
        std::memcpy(out + BytesPerPixel * whole, lo, 8 * BytesPerPixel);
    }
}
} // namespace

void ImgConvSimdI420RowsToRgb24(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* out0,
                                uint8_t* out1, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    // Whole steps for both rows at once, a last group of eight row by row.
    const int32_t whole = count & ~15;
    RowsToRgb24(y0, y1, u, v, out0, out1, whole, ctx, redLow);
    const auto row = [&](const uint8_t* ry, const uint8_t* ru, const uint8_t* rv, uint8_t* ro, int32_t n) {
        RowsToRgb24(ry, nullptr, ru, rv, ro, nullptr, n, ctx, redLow);
    };
    if (count & 8) {
        PlanarRowWithTail<3>(y0 + whole, u + whole / 2, v + whole / 2, out0 + 3 * whole, 8, row);
        if (y1)
            PlanarRowWithTail<3>(y1 + whole, u + whole / 2, v + whole / 2, out1 + 3 * whole, 8, row);
    }
}

void ImgConvSimdI420RowToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                               const ImgConvContext& ctx, bool redLow)
{
    ImgConvSimdI420RowsToRgb24(y, nullptr, u, v, out, nullptr, count, ctx, redLow);
}

void ImgConvSimdI420RowToRgb565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int32_t count,
                                const ImgConvContext& ctx, bool redLow)
{
    PlanarRowWithTail<2>(y, u, v, out, count,
                         [&](const uint8_t* ry, const uint8_t* ru, const uint8_t* rv, uint8_t* ro, int32_t n) {
                             RowToRgb565(ry, ru, rv, ro, n, ctx, redLow);
                         });
}

void ImgConvSimdYuyvToRgb32(const uint8_t* yuyv, uint8_t* out, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    const int32_t whole = count & ~15;
    const int32_t done = ImgConvSimdYuyvToRgb32Rows(yuyv, 0, out, 0, 1, whole, ctx, redLow);
    if (done < whole)
        YuyvToRgb32(yuyv + 2 * done, out + 4 * done, whole - done, ctx, redLow);
    if (count & 8) {
        uint8_t in[32] = {}, lo[64];
        std::memcpy(in, yuyv + 2 * whole, 16);
        YuyvToRgb32(in, lo, 16, ctx, redLow);
        std::memcpy(out + 4 * whole, lo, 32);
    }
}

int32_t ImgConvSimdYuyvToRgb32Rows(const uint8_t* yuyv, intptr_t srcPitch, uint8_t* out, intptr_t dstPitch,
                                   int32_t rows, int32_t count, const ImgConvContext& ctx, bool redLow)
{
    if (!ctx.chromaComputed || !ImgConvSimdAvx512Vbmi())
        return 0;
    return (redLow ? YuyvToRgb32Wide<true> : YuyvToRgb32Wide<false>)(yuyv, srcPitch, out, dstPitch, rows, count, ctx);
}

int32_t ImgConvSimdBilinearRgb32(const ImgConvKernelArgs& args, bool redLow)
{
    const ImgConvContext& c = *args.ctx;
    if (!gEnabled || !c.clipSafe || !c.tapIndex)
        return args.band.left;
    return BilinearBand(args, redLow);
}
