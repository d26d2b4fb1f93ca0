// QMF banks of the SBR stage in integer arithmetic. The 32-band analysis windows the core output
// with the standard's prototype in Q15. On the complex path its modulation reduces to a complex
// DCT-IV (cosine transform of the real parts, sine transform of the imaginary parts) through two
// half-length complex DFTs of 16 or 32 points; the real path is cosine-modulated and needs one
// half-length DFT (a DCT-III in the analysis, a DCT-II in the synthesis). The synthesis keeps
// its V vector as 16-bit values in a buffer twice the window length (moved back once every 10
// or 29 slots instead of shifted every slot) and windows with 16 x 16 products.
//
// Products of a 32-bit sample and a Q15 coefficient keep bits 47..16 of the exact sum of the
// products, doubled with saturation; sums of samples saturate.
#include "native/codecs/aacdec/sbr_qmf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "native/codecs/aacdec/aacdec_cpu.h"
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

// Twiddles of the 32-point DFT as packed (sin high, cos low) pairs of k pi / 16, k = 1..7.
constexpr uint32_t kFft32Twiddles[7] = {
    (6393u << 16) | 32138u,  (12540u << 16) | 30274u, (18205u << 16) | 27246u, (23170u << 16) | 23170u,
    (27246u << 16) | 18205u, (30274u << 16) | 12540u, (32138u << 16) | 6393u,
};

int16_t Q15(double v)
{
    long r = std::lround(v * 32768);
    return int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}
int32_t Pack(int16_t low, int16_t high)
{
    return int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low));
}

// Post-twiddle m of an N-value DCT-IV, exp(-i pi m / N), from the quarter-wave table.
template <int N>
inline void PostTwiddle(const int32_t* table, int m, int32_t* c, int32_t* s)
{
    if (m <= N / 4) {
        *c = table[m] >> 16;
        *s = -int32_t(int16_t(table[m] & 0xFFFF));
    } else {
        *c = int16_t(table[N / 2 - m] & 0xFFFF);
        *s = -(table[N / 2 - m] >> 16);
    }
}

struct QmfTables {
    // c(638 - 2t), oldest sample first: c(2n) for the newest-first index n the standard uses.
    // (c is symmetric about 320 except at 128, 256, 384 and 512, where it changes sign.)
    int16_t anaWindow[320];
    // Per tap pair i: c(128i + k) for k = 0..63, then c(128i + 64 + k); planes rather than
    // (c, c) pairs so the windowing loop reads both operands contiguously and vectorises.
    int16_t synWindow64[5][2][64];
    int16_t synWindow32[5][2][32]; // every second coefficient
    int32_t pre32[16], pre64[32];
    // The post-twiddles unfolded from quarter-wave tables to (c, s) for every m < N / 2, so
    // the DCT-IV's last loop neither branches nor unpacks.
    int32_t postFull32[16][2], postFull64[32][2];
    int16_t anaRotCos[32], anaRotSin[32]; // (6k + 3) pi / 256
    int16_t synRotCos[32], synRotSin[32]; // (2k + 1) pi / 256
    // Real synthesis: per N, the twiddles of the N-point real DFT built from an N/2-point
    // complex one, exp(-2 pi i m / N), then the DCT-II's exp(-i pi m / 2N), m = 0..N/2.
    int16_t synReal64[2][33][2];
    int16_t synReal32[2][17][2];

    QmfTables()
    {
        const double pi = 3.14159265358979323846;
        auto c = [](int i) { return i < 640 ? double(kSbrQmfWindow[i]) : 0.0; };
        for (int t = 0; t < 320; ++t) {
            anaWindow[t] = Q15(c(638 - 2 * t));
        }
        for (int i = 0; i < 5; ++i) {
            for (int k = 0; k < 64; ++k) {
                synWindow64[i][0][k] = Q15(c(128 * i + k));
                synWindow64[i][1][k] = Q15(c(128 * i + 64 + k));
            }
            for (int k = 0; k < 32; ++k) {
                synWindow32[i][0][k] = Q15(c(2 * (64 * i + k)));
                synWindow32[i][1][k] = Q15(c(2 * (64 * i + 32 + k)));
            }
        }
        auto pre = [&](int32_t* table, int n) {
            for (int m = 0; m < n / 2; ++m) {
                double th = pi * (4 * m + 1) / (4.0 * n);
                table[m] = Pack(Q15(std::cos(th)), Q15(std::sin(th)));
            }
        };
        auto post = [&](int32_t* table, int n) {
            for (int k = 0; k <= n / 4; ++k) {
                table[k] = Pack(Q15(std::sin(pi * k / n)), Q15(std::cos(pi * k / n)));
            }
        };
        int32_t post32[9], post64[17];
        pre(pre32, 32);
        pre(pre64, 64);
        post(post32, 32);
        post(post64, 64);
        for (int m = 0; m < 16; ++m) {
            PostTwiddle<32>(post32, m, &postFull32[m][0], &postFull32[m][1]);
        }
        for (int m = 0; m < 32; ++m) {
            PostTwiddle<64>(post64, m, &postFull64[m][0], &postFull64[m][1]);
        }
        for (int k = 0; k < 32; ++k) {
            anaRotCos[k] = Q15(std::cos((6 * k + 3) * pi / 256));
            anaRotSin[k] = Q15(std::sin((6 * k + 3) * pi / 256));
            synRotCos[k] = Q15(std::cos((2 * k + 1) * pi / 256));
            synRotSin[k] = Q15(std::sin((2 * k + 1) * pi / 256));
        }
        for (int m = 0; m <= 32; ++m) {
            synReal64[0][m][0] = Q15(std::cos(2 * pi * m / 64));
            synReal64[0][m][1] = Q15(-std::sin(2 * pi * m / 64));
            synReal64[1][m][0] = Q15(std::cos(pi * m / 128));
            synReal64[1][m][1] = Q15(-std::sin(pi * m / 128));
        }
        for (int m = 0; m <= 16; ++m) {
            synReal32[0][m][0] = Q15(std::cos(2 * pi * m / 32));
            synReal32[0][m][1] = Q15(-std::sin(2 * pi * m / 32));
            synReal32[1][m][0] = Q15(std::cos(pi * m / 64));
            synReal32[1][m][1] = Q15(-std::sin(pi * m / 64));
        }
    }
};

const QmfTables& Tables()
{
    static const QmfTables tables;
    return tables;
}

inline int32_t Neg(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : -v;
}

// (re + i im)(c + i s): each component the exact sum of two 32 x 16 products, bits 47..16 kept
// and doubled with saturation.
inline void MulCplx(int32_t re, int32_t im, int32_t c, int32_t s, int32_t* outRe, int32_t* outIm)
{
    int64_t r = int64_t(re) * c - int64_t(im) * s;
    int64_t i = int64_t(re) * s + int64_t(im) * c;
    *outRe = SbrSat32((r >> 16) * 2);
    *outIm = SbrSat32((i >> 16) * 2);
}

template <int Size>
constexpr std::array<uint8_t, Size> BitReversal()
{
    std::array<uint8_t, Size> r{};
    for (int n = 0; n < Size; ++n) {
        int v = 0;
        for (int bit = 1, out = Size / 2; bit < Size; bit <<= 1, out >>= 1) {
            v |= (n & bit) ? out : 0;
        }
        r[n] = uint8_t(v);
    }
    return r;
}

// exp(-2 pi i k / 32), k = 0..15, as compile-time (cos, sin) pairs, so that the unrolled
// stages below multiply by immediates. Entry 8 (-i) is never multiplied.
struct FftTwiddle {
    int32_t c, s;
};
constexpr std::array<FftTwiddle, 16> FftTwiddles()
{
    std::array<FftTwiddle, 16> t{};
    t[0] = {32767, 0};
    t[8] = {0, -32768};
    for (int k = 1; k < 8; ++k) {
        const int32_t sn = int16_t(kFft32Twiddles[k - 1] >> 16), co = int16_t(kFft32Twiddles[k - 1] & 0xFFFF);
        t[k] = {co, -sn};
        t[k + 8] = {-sn, -co};
    }
    return t;
}
constexpr std::array<FftTwiddle, 16> kFftTwiddles = FftTwiddles();

// One radix-2 stage of butterflies of span Len (8, 16 or 32). Twiddle 1 (j = 0) and -i
// (j = Len / 4) need no products; fully unrolled so no butterfly tests its twiddle.
template <int Size, int Len>
inline void FftStage(int32_t (*a)[2])
{
    constexpr int half = Len / 2;
    constexpr int stride = 32 / Len;
#pragma GCC unroll 4
    for (int i = 0; i < Size; i += Len) {
        auto butterfly = [&](int j, int32_t tr, int32_t ti) {
            int32_t* x = a[i + j];
            int32_t* y = a[i + j + half];
            y[0] = SbrSub32(x[0], tr);
            y[1] = SbrSub32(x[1], ti);
            x[0] = SbrAdd32(x[0], tr);
            x[1] = SbrAdd32(x[1], ti);
        };
        butterfly(0, a[i + half][0], a[i + half][1]);
#pragma GCC unroll 16
        for (int j = 1; j < half; ++j) {
            const int32_t* y = a[i + j + half];
            int32_t tr, ti;
            if (j == half / 2) {
                tr = y[1];
                ti = Neg(y[0]);
            } else {
                MulCplx(y[0], y[1], kFftTwiddles[j * stride].c, kFftTwiddles[j * stride].s, &tr, &ti);
            }
            butterfly(j, tr, ti);
        }
    }
}

template <int Size>
constexpr std::array<uint8_t, Size> kBitReversed = BitReversal<Size>();

// The butterflies of a forward DFT of Size (16 or 32) points: a holds the input in bit-reversed
// order and receives the output in natural order.
template <int Size>
void FftStages(int32_t (*a)[2])
{
    // The first two stages need no products (twiddles 1 and -i).
    for (int i = 0; i < Size; i += 4) {
        int32_t* x0 = a[i];
        int32_t* x1 = a[i + 1];
        int32_t* x2 = a[i + 2];
        int32_t* x3 = a[i + 3];
        int32_t s0r = SbrAdd32(x0[0], x1[0]), s0i = SbrAdd32(x0[1], x1[1]);
        int32_t d0r = SbrSub32(x0[0], x1[0]), d0i = SbrSub32(x0[1], x1[1]);
        int32_t s1r = SbrAdd32(x2[0], x3[0]), s1i = SbrAdd32(x2[1], x3[1]);
        int32_t d1r = SbrSub32(x2[0], x3[0]), d1i = SbrSub32(x2[1], x3[1]);
        x0[0] = SbrAdd32(s0r, s1r);
        x0[1] = SbrAdd32(s0i, s1i);
        x2[0] = SbrSub32(s0r, s1r);
        x2[1] = SbrSub32(s0i, s1i);
        // d1 * -i = (d1i, -d1r)
        x1[0] = SbrAdd32(d0r, d1i);
        x1[1] = SbrSub32(d0i, d1r);
        x3[0] = SbrSub32(d0r, d1i);
        x3[1] = SbrAdd32(d0i, d1r);
    }
    if constexpr (Size >= 8) {
        FftStage<Size, 8>(a);
    }
    if constexpr (Size >= 16) {
        FftStage<Size, 16>(a);
    }
    if constexpr (Size >= 32) {
        FftStage<Size, 32>(a);
    }
}

// Forward DFT of Size (16 or 32) points in place. Sample k's real part is word Step * k, its
// imaginary part word Step * k + ImOff: (2, 1) contiguous, (4, 2) interleaved. a: 2 * Size words.
template <int Size, int Step, int ImOff>
void Fft(int32_t* b, int32_t (*a)[2])
{
    for (int n = 0; n < Size; ++n) {
        a[kBitReversed<Size>[n]][0] = b[Step * n];
        a[kBitReversed<Size>[n]][1] = b[Step * n + ImOff];
    }
    FftStages<Size>(a);
    for (int k = 0; k < Size; ++k) {
        b[Step * k] = a[k][0];
        b[Step * k + ImOff] = a[k][1];
    }
}

// Complex DCT-IV of N values: the real parts' even and odd-from-the-top values form one
// interleaved N/2-point sequence, the imaginary parts (reversed, which turns the sine transform
// into a cosine transform) the other.
template <int N>
void Dct4(int32_t* b, int32_t* /*scratch*/)
{
    constexpr int H = N / 2;
    const QmfTables& q = Tables();
    const int32_t* pre = N == 64 ? q.pre64 : q.pre32;
    const int32_t(*post)[2] = N == 64 ? q.postFull64 : q.postFull32;
    // The pre-twiddle writes straight into the DFTs' bit-reversed input order and the
    // post-twiddle reads their natural-order output: no copies in and out of the DFTs.
    int32_t cosSeq[H][2], sinSeq[H][2];
    for (int m = 0; m < H; ++m) {
        const int32_t* front = b + 2 * (2 * m);
        const int32_t* back = b + 2 * (N - 1 - 2 * m);
        const int32_t c = int16_t(pre[m] & 0xFFFF), s = -(pre[m] >> 16);
        const int r = kBitReversed<H>[m];
        MulCplx(front[0], back[0], c, s, &cosSeq[r][0], &cosSeq[r][1]);
        MulCplx(back[1], front[1], c, s, &sinSeq[r][0], &sinSeq[r][1]);
    }
    FftStages<H>(cosSeq);
    FftStages<H>(sinSeq);
    for (int m = 0; m < H; ++m) {
        int32_t* front = b + 2 * (2 * m);
        int32_t* back = b + 2 * (N - 1 - 2 * m);
        const int32_t c = post[m][0], s = post[m][1];
        int32_t re, im;
        MulCplx(cosSeq[m][0], cosSeq[m][1], c, s, &re, &im);
        front[0] = re;
        back[0] = Neg(im);
        MulCplx(sinSeq[m][0], sinSeq[m][1], c, s, &re, &im);
        front[1] = re;
        back[1] = im;
    }
}

// v[j] = 128 sum x[k] cos(pi/2N (2k + 1)(j - N/2)), j = 0..2N-1: a DCT-II y[m] of the N values
// (m = j - N/2, even in m and odd about m = N), through the N-point DFT of the values
// reordered even bands up, odd bands down from the top, which is one N/2-point complex DFT of
// the reordered pairs and a split into its even and odd halves.
// The gain of 128 (16 on the input, 8 from the last rotation keeping bits 12..43) is what the real path's input shift (four
// bits further right than the complex one) and its V scale (32 instead of 128) leave for it,
// with the factor 2 a cosine-modulated bank needs against the complex one.
template <int N>
void DctReal(int32_t* data, int32_t* /*scratch*/)
{
    constexpr int H = N / 2;
    const QmfTables& q = Tables();
    const int16_t(*split)[2] = N == 64 ? q.synReal64[0] : q.synReal32[0];
    const int16_t(*rot)[2] = N == 64 ? q.synReal64[1] : q.synReal32[1];
    // r[n] = x[2n], r[N - 1 - n] = x[2n + 1]; z[n] = r[2n] + i r[2n + 1] is r read as pairs,
    // written straight into the DFT's bit-reversed input order.
    // Four bits of the gain go in here, for the DFT's precision; the values leave room for them.
    auto r = [data](int j) { return SbrSat32(int64_t(j < H ? data[2 * j] : data[2 * (N - 1 - j) + 1]) << 4); };
    int32_t z[H][2];
    for (int n = 0; n < H; ++n) {
        z[kBitReversed<H>[n]][0] = r(2 * n);
        z[kBitReversed<H>[n]][1] = r(2 * n + 1);
    }
    FftStages<H>(z);
    int32_t y[N + 1];
    for (int m = 0; m <= H; ++m) {
        const int mz = m == H ? 0 : m;
        const int mc = m == 0 ? 0 : H - m;
        const int32_t zr = z[mz][0], zi = z[mz][1];
        const int32_t cr = z[mc][0], ci = Neg(z[mc][1]); // conj Z[H - m]
        // Even part E = (Z[m] + conj Z[H - m]) / 2, odd part O = (Z[m] - conj Z[H - m]) / 2i.
        const int32_t er = int32_t((int64_t(zr) + cr) >> 1), ei = int32_t((int64_t(zi) + ci) >> 1);
        const int32_t orr = int32_t((int64_t(zi) - ci) >> 1), oi = int32_t((int64_t(cr) - zr) >> 1);
        // V[m] = E + exp(-2 pi i m / N) O
        int32_t tr, ti;
        MulCplx(orr, oi, split[m][0], split[m][1], &tr, &ti);
        const int64_t vr = int64_t(er) + tr, vi = int64_t(ei) + ti;
        // Q = exp(-i pi m / 2N) V[m]: y[m] = Re Q, y[N - m] = -Im Q.
        const int64_t qr = vr * rot[m][0] - vi * rot[m][1];
        const int64_t qi = vr * rot[m][1] + vi * rot[m][0];
        y[m] = SbrSat32(qr >> 12);
        y[N - m] = SbrSat32(-(qi >> 12));
    }
    y[N] = 0;
    for (int j = 0; j < H; ++j) {
        data[j] = y[H - j];
    }
    for (int j = H; j < 3 * H; ++j) {
        data[j] = y[j - H];
    }
    for (int j = 3 * H; j < 2 * N; ++j) {
        data[j] = Neg(y[5 * H - j]);
    }
}

// out[k] = 1/4 sum_j y[j] cos(pi/64 (2k + 1) j), k = 0..31: the transpose of DctReal<32>'s
// DCT-II, step by step in reverse (each complex rotation by its conjugate, the DFT conjugated),
// so one 16-point DFT again.
void Dct3Real32(const int32_t* y, int32_t* out)
{
    constexpr int N = 32, H = 16;
    const QmfTables& q = Tables();
    int64_t acc[N] = {};
    for (int m = 0; m <= H; ++m) {
        const int mz = m == H ? 0 : m;
        const int mc = m == 0 ? 0 : H - m;
        // y[m] = Re Q[m] (m < H), y[N - m] = -Im Q[m] (m > 0)
        const int32_t qr = m < H ? y[m] : 0;
        const int32_t qi = m > 0 ? Neg(y[N - m]) : 0;
        int32_t vr, vi, orr, oi;
        MulCplx(qr, qi, q.synReal32[1][m][0], -q.synReal32[1][m][1], &vr, &vi);
        MulCplx(vr, vi, q.synReal32[0][m][0], -q.synReal32[0][m][1], &orr, &oi);
        // Z[m] took E + O's share, Z[H - m] the conjugated one (twice the halves).
        acc[2 * mz] += int64_t(vr) - oi;
        acc[2 * mz + 1] += int64_t(vi) + orr;
        acc[2 * mc] += int64_t(vr) + oi;
        acc[2 * mc + 1] += int64_t(orr) - vi;
    }
    // conj(DFT(conj(z))), then the reordering back: word n of the result is value 2n (n < H)
    // or value 2(N - 1 - n) + 1, odd words negated by the outer conjugate.
    // (The DFT's input goes straight into its bit-reversed order; r reads its output as words.)
    int32_t z[H][2];
    for (int n = 0; n < H; ++n) {
        z[kBitReversed<H>[n]][0] = SbrSat32(acc[2 * n] >> 1);
        z[kBitReversed<H>[n]][1] = Neg(SbrSat32(acc[2 * n + 1] >> 1));
    }
    FftStages<H>(z);
    auto r = [&z](int word) { return z[word >> 1][word & 1]; };
    for (int n = 0; n < H; ++n) {
        out[2 * n] = (n & 1 ? Neg(r(n)) : r(n)) >> 2;
        out[2 * n + 1] = (n & 1 ? r(N - 1 - n) : Neg(r(N - 1 - n))) >> 2;
    }
}

// -(v * 2^s) with saturation, -(-2^31) giving 2^31 - 1.
inline int32_t Prep(int32_t v, int32_t s)
{
    int32_t x = s >= 0 ? SbrSat32(int64_t(v) << std::min(s, 32)) : v >> std::min(-s, 31);
    return Neg(x);
}

// ((x * 2^Shift, saturated) + 0x8000) >> 16, 0x7FFF above 0x7FFF7FFF. Clamping x first to
// the inputs that neither saturate nor round past 0x7FFF gives the same values in 32-bit lane
// arithmetic, so the loops over it vectorise.
template <int Shift>
inline int16_t ToV(int32_t x)
{
    constexpr int32_t lo = INT32_MIN >> Shift, hi = 0x7FFF7FFF >> Shift;
    x = x < lo ? lo : x > hi ? hi : x;
    return int16_t(int32_t(uint32_t(x) * (1u << Shift) + 0x8000u) >> 16);
}
// Saturating sum and difference in lane arithmetic (no flags), for loops that vectorise: on
// overflow the wrapped result's sign differs from both operands (sum) or from a (difference).
inline int32_t AddSatLanes(int32_t a, int32_t b)
{
    const int32_t r = int32_t(uint32_t(a) + uint32_t(b));
    return ((r ^ a) & (r ^ b)) < 0 ? (a >> 31) ^ INT32_MAX : r;
}
inline int32_t SubSatLanes(int32_t a, int32_t b)
{
    const int32_t r = int32_t(uint32_t(a) - uint32_t(b));
    return ((r ^ a) & (a ^ b)) < 0 ? (a >> 31) ^ INT32_MAX : r;
}

// ---- Lane-batched transforms --------------------------------------------------------------
//
// The same DFT and DCT-IV, for kLanes independent inputs at once: word w of input b sits at
// x[w][b], so every step is one loop over the lanes with the arithmetic of the one-input forms
// above (the sums through the lane forms of the saturating add and subtract, which give the same
// values), and the loops vectorise across the inputs. The banks transform a group of slots this
// way instead of one slot at a time.

constexpr int kLanes = 8;
using LaneRow = int32_t[kLanes];

inline int32_t NegLanes(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : -v;
}

// One component of MulCplx, SbrSat32(((re c - im s) >> 16) * 2), in 32-bit lane arithmetic for
// factors of magnitude at most 32767 (every twiddle here): with re = 2^16 rh + rl (rl the low
// 16 bits, unsigned) and likewise im, the product is 2^16 (rh c - ih s) + rl c - il s, and the
// last two terms split again at bit 16 so that no partial sum leaves 32 bits.
inline int32_t MulHalfLanes(int32_t re, int32_t im, int32_t c, int32_t s)
{
    const int32_t a = (re >> 16) * c - (im >> 16) * s;
    const int32_t p = (re & 0xFFFF) * c, q = (im & 0xFFFF) * s;
    const int32_t t = a + (p >> 16) - (q >> 16) + (((p & 0xFFFF) - (q & 0xFFFF)) >> 16);
    return t >= (1 << 30) ? INT32_MAX : t < -(1 << 30) ? INT32_MIN : t * 2;
}

// MulCplx for every lane: (re + i im)(c + i s).
AACDEC_FORCE_INLINE void MulCplxLanes(const int32_t* __restrict re, const int32_t* __restrict im, int32_t c, int32_t s,
                                      int32_t* __restrict outRe, int32_t* __restrict outIm)
{
    for (int b = 0; b < kLanes; ++b) {
        outRe[b] = MulHalfLanes(re[b], im[b], c, s);
        outIm[b] = MulHalfLanes(re[b], im[b], s, -c);
    }
}

template <int Size, int Len>
AACDEC_FORCE_INLINE void FftStageLanes(LaneRow (*a)[2])
{
    constexpr int half = Len / 2;
    constexpr int stride = 32 / Len;
    for (int i = 0; i < Size; i += Len) {
        for (int j = 0; j < half; ++j) {
            LaneRow* x = a[i + j];
            LaneRow* y = a[i + j + half];
            alignas(32) int32_t tr[kLanes], ti[kLanes];
            if (j == 0) {
                for (int b = 0; b < kLanes; ++b) {
                    tr[b] = y[0][b];
                    ti[b] = y[1][b];
                }
            } else if (j == half / 2) {
                for (int b = 0; b < kLanes; ++b) {
                    tr[b] = y[1][b];
                    ti[b] = NegLanes(y[0][b]);
                }
            } else {
                MulCplxLanes(y[0], y[1], kFftTwiddles[j * stride].c, kFftTwiddles[j * stride].s, tr, ti);
            }
            for (int b = 0; b < kLanes; ++b) {
                y[0][b] = SubSatLanes(x[0][b], tr[b]);
                y[1][b] = SubSatLanes(x[1][b], ti[b]);
                x[0][b] = AddSatLanes(x[0][b], tr[b]);
                x[1][b] = AddSatLanes(x[1][b], ti[b]);
            }
        }
    }
}

// FftStages for every lane: a holds each input in bit-reversed order, receives natural order.
template <int Size>
AACDEC_FORCE_INLINE void FftStagesLanes(LaneRow (*a)[2])
{
    for (int i = 0; i < Size; i += 4) {
        for (int b = 0; b < kLanes; ++b) {
            const int32_t s0r = AddSatLanes(a[i][0][b], a[i + 1][0][b]);
            const int32_t s0i = AddSatLanes(a[i][1][b], a[i + 1][1][b]);
            const int32_t d0r = SubSatLanes(a[i][0][b], a[i + 1][0][b]);
            const int32_t d0i = SubSatLanes(a[i][1][b], a[i + 1][1][b]);
            const int32_t s1r = AddSatLanes(a[i + 2][0][b], a[i + 3][0][b]);
            const int32_t s1i = AddSatLanes(a[i + 2][1][b], a[i + 3][1][b]);
            const int32_t d1r = SubSatLanes(a[i + 2][0][b], a[i + 3][0][b]);
            const int32_t d1i = SubSatLanes(a[i + 2][1][b], a[i + 3][1][b]);
            a[i][0][b] = AddSatLanes(s0r, s1r);
            a[i][1][b] = AddSatLanes(s0i, s1i);
            a[i + 2][0][b] = SubSatLanes(s0r, s1r);
            a[i + 2][1][b] = SubSatLanes(s0i, s1i);
            a[i + 1][0][b] = AddSatLanes(d0r, d1i);
            a[i + 1][1][b] = SubSatLanes(d0i, d1r);
            a[i + 3][0][b] = SubSatLanes(d0r, d1i);
            a[i + 3][1][b] = AddSatLanes(d0i, d1r);
        }
    }
    if constexpr (Size >= 8) {
        FftStageLanes<Size, 8>(a);
    }
    if constexpr (Size >= 16) {
        FftStageLanes<Size, 16>(a);
    }
    if constexpr (Size >= 32) {
        FftStageLanes<Size, 32>(a);
    }
}

// Dct4 for every lane, in place on x[2N][kLanes].
template <int N>
AACDEC_FORCE_INLINE void Dct4Lanes(LaneRow* x)
{
    constexpr int H = N / 2;
    const QmfTables& q = Tables();
    const int32_t* pre = N == 64 ? q.pre64 : q.pre32;
    const int32_t(*post)[2] = N == 64 ? q.postFull64 : q.postFull32;
    alignas(32) LaneRow cosSeq[H][2], sinSeq[H][2];
    for (int m = 0; m < H; ++m) {
        const LaneRow* front = x + 2 * (2 * m);
        const LaneRow* back = x + 2 * (N - 1 - 2 * m);
        const int32_t c = int16_t(pre[m] & 0xFFFF), s = -(pre[m] >> 16);
        const int r = kBitReversed<H>[m];
        MulCplxLanes(front[0], back[0], c, s, cosSeq[r][0], cosSeq[r][1]);
        MulCplxLanes(back[1], front[1], c, s, sinSeq[r][0], sinSeq[r][1]);
    }
    FftStagesLanes<H>(cosSeq);
    FftStagesLanes<H>(sinSeq);
    for (int m = 0; m < H; ++m) {
        LaneRow* front = x + 2 * (2 * m);
        LaneRow* back = x + 2 * (N - 1 - 2 * m);
        const int32_t c = post[m][0], s = post[m][1];
        alignas(32) int32_t re[kLanes], im[kLanes];
        MulCplxLanes(cosSeq[m][0], cosSeq[m][1], c, s, re, im);
        for (int b = 0; b < kLanes; ++b) {
            front[0][b] = re[b];
            back[0][b] = NegLanes(im[b]);
        }
        MulCplxLanes(sinSeq[m][0], sinSeq[m][1], c, s, re, im);
        for (int b = 0; b < kLanes; ++b) {
            front[1][b] = re[b];
            back[1][b] = im[b];
        }
    }
}

// The synthesis' windowing of the slot whose 2N new V values were just written at the bank's
// current position: N output samples, then the position moves on.
template <int N>
AACDEC_FORCE_INLINE void WindowSlot(SbrQmfSynthesis* bank, int16_t* pcm)
{
    constexpr int L = 20 * N;                                        // window length in V values
    constexpr int Cycle = (kSbrSynthBufferValues - L) / (2 * N) + 1; // slots per buffer pass
    const QmfTables& q = Tables();
    const int16_t* w = bank->buffer + 2 * N * bank->slotPos;
    // Output: 10 taps per sample, V(256i + k) and V(256i + 192 + k) for N = 64 (the standard's
    // index, newest first), which sit at w[18N - 4Ni + k] and w[17N - 4Ni + k].
    const int16_t(*win)[2][N] = N == 64 ? reinterpret_cast<const int16_t(*)[2][N]>(q.synWindow64)
                                        : reinterpret_cast<const int16_t(*)[2][N]>(q.synWindow32);
    int32_t acc[N];
    if (N == 64) {
        uint32_t sum[N] = {};
        for (int i = 0; i < 5; ++i) {
            const int16_t* v0 = w + 18 * N - 4 * N * i;
            const int16_t* v1 = w + 17 * N - 4 * N * i;
            for (int k = 0; k < N; ++k) {
                sum[k] += uint32_t(int32_t(v0[k]) * win[i][0][k]) + uint32_t(int32_t(v1[k]) * win[i][1][k]);
            }
        }
        for (int k = 0; k < N; ++k) {
            acc[k] = int32_t(sum[k]);
        }
    } else {
        for (int k = 0; k < N; ++k) {
            acc[k] = 0;
        }
        for (int i = 0; i < 5; ++i) {
            const int16_t* v0 = w + 18 * N - 4 * N * i;
            const int16_t* v1 = w + 17 * N - 4 * N * i;
            for (int k = 0; k < N; ++k) {
                int32_t pair =
                    int32_t(uint32_t(int32_t(v0[k]) * win[i][0][k]) + uint32_t(int32_t(v1[k]) * win[i][1][k]));
                acc[k] = AddSatLanes(acc[k], pair);
            }
        }
    }
    for (int k = 0; k < N; ++k) {
        pcm[k] = ToV<2>(acc[k]);
    }

    if (++bank->slotPos == Cycle) {
        std::memmove(bank->buffer, bank->buffer + 2 * N * Cycle, sizeof(int16_t) * (L - 2 * N));
        bank->slotPos = 0;
    }
}

// One slot of synthesis of an N-band bank on the real path: the slot's 2N new V values from the
// real values in src with bands below kx shifted by sLow and the others by sHigh, then N output
// samples.
template <int N>
AACDEC_FORCE_INLINE void SynthesizeRealSlotBody(const int32_t* src, int32_t sLow, int32_t sHigh, SbrQmfSynthesis* bank,
                                                int16_t* pcm)
{
    const int k2 = std::clamp<int>(bank->highLimit, 0, N);
    const int kx = std::clamp<int>(bank->lowBands, 0, k2);
    int16_t* v = bank->buffer + 2 * N * bank->slotPos + 20 * N - 2 * N;
    int32_t t[2 * N];
    for (int k = 0; k < kx; ++k) {
        t[k] = Prep(src[k], sLow - 4);
    }
    for (int k = kx; k < k2; ++k) {
        t[k] = Prep(src[k], sHigh - 4);
    }
    std::memset(t + k2, 0, sizeof(int32_t) * (N - k2));
    DctReal<N>(t, bank->scratch);
    for (int n = 0; n < 2 * N; ++n) {
        v[n] = ToV<5>(Neg(t[n]));
    }
    WindowSlot<N>(bank, pcm);
}

// kLanes slots of synthesis of an N-band bank on the complex path, in slot order: each slot's
// complex pairs in src[b] with bands below kx shifted by sLow[b] and the others by sHigh[b],
// transformed together, then each slot's 2N new V values and N output samples.
template <int N>
AACDEC_FORCE_INLINE void SynthesizeGroupBody(const int32_t* const* src, const int32_t* sLow, const int32_t* sHigh,
                                             SbrQmfSynthesis* bank, int16_t* pcm)
{
    const QmfTables& q = Tables();
    const int k2 = std::clamp<int>(bank->highLimit, 0, N);
    const int kx = std::clamp<int>(bank->lowBands, 0, k2);
    alignas(32) LaneRow x[2 * N];
    for (int b = 0; b < kLanes; ++b) {
        const int32_t* in = src[b];
        int32_t rot[2 * N];
        if (N == 32) {
            for (int k = 0; k < k2; ++k) {
                int64_t re = in[2 * k], im = in[2 * k + 1];
                rot[2 * k] = SbrSat32((re * q.synRotCos[k] + im * q.synRotSin[k]) >> 15);
                rot[2 * k + 1] = SbrSat32((im * q.synRotCos[k] - re * q.synRotSin[k]) >> 15);
            }
            in = rot;
        }
        for (int k = 0; k < kx; ++k) {
            x[2 * k][b] = Prep(in[2 * k], sLow[b]);
            x[2 * k + 1][b] = Prep(in[2 * k + 1], sLow[b]);
        }
        for (int k = kx; k < k2; ++k) {
            x[2 * k][b] = Prep(in[2 * k], sHigh[b]);
            x[2 * k + 1][b] = Prep(in[2 * k + 1], sHigh[b]);
        }
    }
    for (int w = 2 * k2; w < 2 * N; ++w) {
        for (int b = 0; b < kLanes; ++b) {
            x[w][b] = 0;
        }
    }
    Dct4Lanes<N>(x);
    // With the negated input: v(n) = C(n) - S(n), v(2N - 1 - n) = -(C(n) + S(n)); formed for
    // every lane, then each slot's values go to its place in the buffer.
    alignas(32) int16_t vLanes[2 * N][kLanes];
    for (int n = 0; n < N; ++n) {
        for (int b = 0; b < kLanes; ++b) {
            vLanes[n][b] = ToV<7>(SubSatLanes(x[2 * n][b], x[2 * n + 1][b]));
            vLanes[2 * N - 1 - n][b] = ToV<7>(Neg(AddSatLanes(x[2 * n][b], x[2 * n + 1][b])));
        }
    }
    for (int b = 0; b < kLanes; ++b) {
        int16_t* v = bank->buffer + 2 * N * bank->slotPos + 20 * N - 2 * N;
        for (int n = 0; n < 2 * N; ++n) {
            v[n] = vLanes[n][b];
        }
        WindowSlot<N>(bank, pcm + N * b);
    }
}

template <int N>
AACDEC_WIDE_TARGET void SynthesizeRealSlotWide(const int32_t* src, int32_t sLow, int32_t sHigh, SbrQmfSynthesis* bank,
                                               int16_t* pcm)
{
    SynthesizeRealSlotBody<N>(src, sLow, sHigh, bank, pcm);
}

template <int N>
void SynthesizeRealSlotBase(const int32_t* src, int32_t sLow, int32_t sHigh, SbrQmfSynthesis* bank, int16_t* pcm)
{
    SynthesizeRealSlotBody<N>(src, sLow, sHigh, bank, pcm);
}

template <int N>
AACDEC_WIDE_TARGET void SynthesizeGroupWide(const int32_t* const* src, const int32_t* sLow, const int32_t* sHigh,
                                            SbrQmfSynthesis* bank, int16_t* pcm)
{
    SynthesizeGroupBody<N>(src, sLow, sHigh, bank, pcm);
}

template <int N>
void SynthesizeGroupBase(const int32_t* const* src, const int32_t* sLow, const int32_t* sHigh, SbrQmfSynthesis* bank,
                         int16_t* pcm)
{
    SynthesizeGroupBody<N>(src, sLow, sHigh, bank, pcm);
}

template <int N>
void SynthesizeFrame(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcm, SbrQmfSynthesis* bank, PsState* ps,
                     int32_t mode)
{
    const int32_t highShift = scale->synthExp - scale->highExp - 8;
    const bool wide = AACDecWideKernels();
    if (mode == kSbrSynthReal) {
        const int32_t words = SbrSlotWords(1);
        for (int l = 0; l < 32; ++l) {
            const int32_t low = l < kSbrSavedSlots ? scale->prevLowExp : scale->lowExp;
            (wide ? SynthesizeRealSlotWide<N> : SynthesizeRealSlotBase<N>)(matrix + words * l,
                                                                           scale->synthExp - low - 8, highShift, bank,
                                                                           pcm + N * l);
        }
        return;
    }
    const int32_t words = SbrSlotWords(0);
    // With parametric stereo each slot's left channel is kept for the group's transform.
    alignas(8) int32_t left[kLanes][2 * 64];
    const int32_t* src[kLanes];
    int32_t sLow[kLanes], sHigh[kLanes];
    int32_t env = 0;
    for (int g = 0; g < 32; g += kLanes) {
        for (int b = 0; b < kLanes; ++b) {
            const int l = g + b;
            int32_t* slot = matrix + words * l;
            if (mode == kSbrSynthStereo) {
                if (env < ps->numEnv && l == ps->border[env]) {
                    PsUpdateMixing(ps, env, bank->highLimit);
                    ++env;
                }
                PsProcessSlot(ps, slot, slot + words * kSbrSavedSlots, left[b], scale, l, bank->lowBands);
                src[b] = left[b];
                sLow[b] = sHigh[b] = scale->synthExp - scale->outExp - 8;
            } else {
                const int32_t low = l < kSbrSavedSlots ? scale->prevLowExp : scale->lowExp;
                src[b] = slot;
                sLow[b] = scale->synthExp - low - 8;
                sHigh[b] = highShift;
            }
        }
        (wide ? SynthesizeGroupWide<N> : SynthesizeGroupBase<N>)(src, sLow, sHigh, bank, pcm + N * g);
    }
}

} // namespace

// ---- Kernels ----------------------------------------------------------------------------------

void QmfFft16(int32_t* buffer)
{
    int32_t a[16][2];
    Fft<16, 2, 1>(buffer, a);
}

void QmfFftContiguous(int32_t size, int32_t* buffer, int32_t* scratch)
{
    if (size == 32) {
        Fft<32, 2, 1>(buffer, reinterpret_cast<int32_t(*)[2]>(scratch));
    } else if (size == 16) {
        QmfFft16(buffer);
    }
}

void QmfFftInterleaved(int32_t size, int32_t* buffer, int32_t* scratch)
{
    if (size == 32) {
        Fft<32, 4, 2>(buffer, reinterpret_cast<int32_t(*)[2]>(scratch));
    } else if (size == 16) {
        Fft<16, 4, 2>(buffer, reinterpret_cast<int32_t(*)[2]>(scratch));
    }
}

void SbrQmfDct4(int32_t* data, int32_t n, int32_t* scratch)
{
    if (n == 64) {
        Dct4<64>(data, scratch);
    } else if (n == 32) {
        Dct4<32>(data, scratch);
    }
}

void SbrQmfDctReal(int32_t* data, int32_t n, int32_t* scratch)
{
    if (n == 64) {
        DctReal<64>(data, scratch);
    } else if (n == 32) {
        DctReal<32>(data, scratch);
    }
}

// ---- Analysis ---------------------------------------------------------------------------------

void SbrQmfAnalysisInit(SbrQmfAnalysis* analysis, int32_t* scratch, int32_t kx)
{
    const QmfTables& q = Tables();
    analysis->bandsComputed = int16_t(std::clamp<int32_t>(kx, 0, 32));
    analysis->window = q.anaWindow;
    analysis->scratch = scratch;
    analysis->rotCos = q.anaRotCos;
    analysis->rotSin = q.anaRotSin;
}

void SbrQmfAnalysisReset(SbrQmfAnalysis* analysis)
{
    analysis->bandsComputed = 32;
}

namespace {

// The window of the analysis: the 64 sums u of the slot's 320 samples x (oldest first).
AACDEC_FORCE_INLINE void AnalysisWindow(const int16_t* x, const int16_t* win, int32_t* u)
{
    for (int m = 0; m < 64; ++m) {
        uint32_t sum = 0;
        for (int j = 0; j < 5; ++j) {
            sum += uint32_t(int32_t(x[m + 64 * j]) * win[m + 64 * j]);
        }
        u[m] = int32_t(sum) >> 6;
    }
}

// The complex analysis of the frame's 32 slots, kLanes slots transformed together; returns the
// OR of the magnitudes of the rotated bands.
AACDEC_FORCE_INLINE int32_t AnalyseComplexBody(const int16_t* pcmFrame, int32_t* matrixSlot6,
                                               const SbrQmfAnalysis* analysis)
{
    const int16_t* win = analysis->window;
    const int last = std::clamp<int>(analysis->bandsComputed, 0, 32);
    const int32_t words = SbrSlotWords(0);
    int32_t bits = 0;
    alignas(32) LaneRow x[64];
    for (int g = 0; g < 32; g += kLanes) {
        for (int b = 0; b < kLanes; ++b) {
            int32_t u[64];
            AnalysisWindow(pcmFrame - 288 + 32 * (g + b), win, u);
            for (int j = 0; j < 32; ++j) {
                x[2 * j][b] = SubSatLanes(u[63 - j], u[j]);
                x[2 * j + 1][b] = AddSatLanes(u[j], u[63 - j]);
            }
        }
        Dct4Lanes<32>(x);
        for (int b = 0; b < kLanes; ++b) {
            int32_t* slot = matrixSlot6 + words * (g + b);
            for (int k = 0; k < last; ++k) {
                int64_t re = x[2 * k][b], im = x[2 * k + 1][b];
                const int32_t c = analysis->rotCos[k], sn = analysis->rotSin[k];
                slot[2 * k] = SbrSat32(((re * c + im * sn) >> 16) * 2);
                slot[2 * k + 1] = SbrSat32(((im * c - re * sn) >> 16) * 2);
                bits |= SbrMagnitude(slot[2 * k]) | SbrMagnitude(slot[2 * k + 1]);
            }
            for (int k = 2 * last; k < 64; ++k) {
                slot[k] = x[k][b];
            }
            std::memset(slot + 64, 0, sizeof(int32_t) * 64);
        }
    }
    return bits;
}

AACDEC_WIDE_TARGET int32_t AnalyseComplexWide(const int16_t* pcmFrame, int32_t* matrixSlot6,
                                              const SbrQmfAnalysis* analysis)
{
    return AnalyseComplexBody(pcmFrame, matrixSlot6, analysis);
}

int32_t AnalyseComplexBase(const int16_t* pcmFrame, int32_t* matrixSlot6, const SbrQmfAnalysis* analysis)
{
    return AnalyseComplexBody(pcmFrame, matrixSlot6, analysis);
}

} // namespace

int32_t SbrQmfAnalyse(int16_t* pcmFrame, int32_t* matrixSlot6, SbrQmfAnalysis* analysis, int32_t real)
{
    int32_t bits = 0;
    if (!real) {
        bits = (AACDecWideKernels() ? AnalyseComplexWide : AnalyseComplexBase)(pcmFrame, matrixSlot6, analysis);
    } else {
        const int32_t words = SbrSlotWords(1);
        for (int s = 0; s < 32; ++s) {
            int32_t u[64];
            AnalysisWindow(pcmFrame - 288 + 32 * s, analysis->window, u);
            int32_t* slot = matrixSlot6 + words * s;
            // X(k) = 1/4 sum_j y[j] cos(pi/32 (k + 1/2) j): u folded about m = 15 (even) and
            // m = 47 (odd) into 32 values, then the transform.
            int32_t y[32];
            y[0] = u[15];
            for (int j = 1; j < 16; ++j) {
                y[j] = SbrAdd32(u[15 + j], u[15 - j]);
            }
            for (int j = 16; j < 32; ++j) {
                y[j] = SbrSub32(u[15 + j], u[79 - j]);
            }
            Dct3Real32(y, slot);
            for (int k = 0; k < 32; ++k) {
                bits |= SbrMagnitude(slot[k]);
            }
            std::memset(slot + 32, 0, sizeof(int32_t) * 32);
        }
    }
    std::memmove(pcmFrame - 288, pcmFrame + 1024 - 288, sizeof(int16_t) * 288);
    return bits;
}

// ---- Synthesis --------------------------------------------------------------------------------

void SbrQmfSynthesisInit(SbrQmfSynthesis* synthesis, int32_t bands, int16_t* buffer, int32_t* scratch,
                         SbrScaleInfo* scale)
{
    synthesis->bands = bands != 32 ? 64 : 32;
    synthesis->scratch = scratch;
    synthesis->buffer = buffer;
    SbrQmfSynthesisReset(synthesis, scale);
}

void SbrQmfSynthesisReset(SbrQmfSynthesis* synthesis, SbrScaleInfo* scale)
{
    synthesis->lowBands = 0;
    synthesis->highLimit = synthesis->bands;
    synthesis->slotPos = 0;
    std::memset(synthesis->buffer, 0, sizeof(int16_t) * kSbrSynthBufferValues);
    scale->synthExp = -6;
}

void SbrSynthesizeFrame64(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcmFrame, SbrQmfSynthesis* synthesis,
                          PsState* ps, int32_t mode)
{
    SynthesizeFrame<64>(matrix, scale, pcmFrame, synthesis, ps, mode);
}

void SbrSynthesizeFrame32(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcmFrame, SbrQmfSynthesis* synthesis,
                          PsState* ps, int32_t mode)
{
    SynthesizeFrame<32>(matrix, scale, pcmFrame, synthesis, ps, mode);
}

} // namespace aacdec
