/*
 * Scores and predicts pixel blocks: sums of absolute differences (SADs), brightness gradients, 4x4
 * intra predictions with cheaper approximations of them, and codes for quantised levels. Source
 * blocks are packed, rows 16 bytes apart for luma grids and 8 for chroma, while predictions come
 * with their own stride. The grid kernels split a macroblock into 4x4 blocks, and the mask
 * functions near the end run a grid through a function pointer and compare its SADs with a
 * threshold. The plain C and SSE2 forms therefore share the mask logic and differ only in the
 * grid. Nothing is kept between calls.
 */
#include "native/codecs/h264enc/block_kernels.h"

#include "native/codecs/h264enc/h264enc_tables.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

// Both blocks have free strides, so this serves packed and in-frame pixels alike. The result is at
// most 16 * 255 = 4080.
int Sad4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    int sad = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The bytes are promoted to int before the subtraction, so the difference keeps its
            // sign and cannot wrap.
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sad += d < 0 ? -d : d;
        }
    }
    return sad;
}

// The source is a packed macroblock with rows 16 bytes apart; only the prediction has a stride.
// The largest result is 256 * 255 = 65280.
int Sad16x16C(const uint8_t* src, const uint8_t* pred, int predStride)
{
    int sad = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int d = src[y * 16 + x] - pred[y * predStride + x];
            sad += d < 0 ? -d : d;
        }
    }
    return sad;
}

// Summarises up to 16 levels in one 48-bit mask: bits 0-15 flag the nonzero levels, bits 16-31
// those of magnitude above one, and bits 32-47 the negative ones. Each level also gets a byte that
// folds magnitude and sign together.
uint64_t LevelCodesC(const int16_t* levels, int count, uint8_t codes[16])
{
    uint64_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        // Positions from count on are taken as zero without reading levels, so a 15-level block
        // needs no sixteenth entry, yet all 16 codes are still written.
        const int level = i < count ? levels[i] : 0;
        const int magnitude = level < 0 ? -level : level;
        mask |= static_cast<uint64_t>(level != 0) << i;
        mask |= static_cast<uint64_t>(magnitude > 1) << (16 + i);
        mask |= static_cast<uint64_t>(level < 0) << (32 + i);
        // Magnitude and sign interleave: 1 gives 0, -1 gives 1, 2 gives 2 and -3 gives 2 * 3 - 2 +
        // 1 = 5. A zero level also gives 0, so only the mask's low bits tell it from a level of 1.
        const int code = level == 0 ? 0 : 2 * magnitude - 2 + (level < 0 ? 1 : 0);
        // Magnitudes up to 32 keep their own code (-32 gives 63); all larger ones share 64.
        // Without the cap the cast to a byte would wrap, and a level of 200, code 398, would pass
        // for 142.
        codes[i] = static_cast<uint8_t>(code < 64 ? code : 64);
    }
    return mask;
}

// Gives one SAD for each of 16 rows of 8 packed pixels, over half of the pixels: even columns on
// even rows, odd columns on odd rows. Rows stay separate so that the caller can add up the ones it
// wants.
void CheckerRows8x2C(const uint8_t* a, const uint8_t* b, int rows[16])
{
    for (int y = 0; y < 16; ++y) {
        int sad = 0;
        for (int x = y & 1; x < 8; x += 2) {
            const int d = a[y * 8 + x] - b[y * 8 + x];
            sad += d < 0 ? -d : d;
        }
        rows[y] = sad;
    }
}

// Weighs the column and row sums by 2, 1, -1, -2, so gx is positive when the left side is brighter
// and gy when the top is. With columns of 100, 100, 0, 0 the halved sums are 200, 200, 0, 0, which
// gives gx = 600 and gy = 0.
void Gradient4x4C(const uint8_t* src, int* gx, int* gy)
{
    int col[4] = {}, row[4] = {};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each pixel is halved before it is summed, which drops its lowest bit. Halving the
            // sums instead would give other results for odd pixels.
            const int p = src[y * 16 + x] >> 1;
            col[x] += p;
            row[y] += p;
        }
    }
    *gx = 2 * col[0] + col[1] - col[2] - 2 * col[3];
    *gy = 2 * row[0] + row[1] - row[2] - 2 * row[3];
}

// SAD of a 16x16 block against a horizontal prediction, where each row repeats its left neighbour,
// without building that prediction. Only the 128 pixels of the checkerboard count, so the result
// is not on the scale of a full SAD.
int CheckerSadLeft16C(const uint8_t* src, const uint8_t* left, int leftStride)
{
    int sad = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = y & 1; x < 16; x += 2) {
            const int d = src[y * 16 + x] - left[y * leftStride];
            sad += d < 0 ? -d : d;
        }
    }
    return sad;
}

namespace {

// Vertical-right, and horizontal-down, which is vertical-right mirrored on the main diagonal
// (top row and left column trade places, and so do x and y). `two` and `three` are the filters
// of the positions between two and three edge pixels.
template <class Two, class Three>
void VerticalRightShape(const Edge4x4& e, bool mirrored, uint8_t* out, Two two, Three three)
{
    // Along is the edge the shape runs from and across is the other one. Index -1 is the corner on
    // both, which is how the filters below run over it without a special case.
    auto along = [&](int i) { return mirrored ? e.L(i) : e.T(i); };
    auto across = [&](int j) { return mirrored ? e.T(j) : e.L(j); };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // z picks the filter and i the place on the edge. At x = 2, y = 1, z is 3 and i is 2,
            // so the pixel is the three-tap filter of along(0), along(1) and along(2).
            const int z = 2 * x - y;
            const int i = x - (y >> 1);
            int v;
            if (z >= 0 && (z & 1) == 0) {
                v = two(along(i - 1), along(i));
            } else if (z >= 0) {
                // An odd z above zero only occurs with i at least 1, so i - 2 never goes below the
                // corner at -1.
                v = three(along(i - 2), along(i - 1), along(i));
            } else if (z == -1) {
                // The corner is shared, and the filter symmetric, so this one does not mirror.
                v = three(e.L(0), e.L(-1), e.T(0));
            } else {
                // Only x = 0 in rows 2 and 3 gets here. Row 2 filters across(1), across(0) and the
                // corner; row 3 filters across(2), across(1) and across(0).
                v = three(across(y - 1), across(y - 2), across(y - 3));
            }
            // Swapping x and y on the way out completes the mirroring; the edges were already
            // swapped by the two lambdas.
            out[mirrored ? x * 4 + y : y * 4 + x] = static_cast<uint8_t>(v);
        }
}

} // namespace

// Writes the 4x4 prediction as 16 bytes with touching rows. T is the row above, read up to T(7), L
// the column to the left, read up to L(3), and -1 the corner. A mode without a case leaves out
// untouched.
void Predict4x4C(int mode, const Edge4x4& e, uint8_t* out)
{
    auto put = [out](int x, int y, int v) { out[y * 4 + x] = static_cast<uint8_t>(v); };
    auto tap3 = [](int a, int b, int c) { return (a + 2 * b + c + 2) >> 2; };
    auto tap2 = [](int a, int b) { return (a + b + 1) >> 1; };
    switch (mode) {
    case 0:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                put(x, y, e.T(x));
        break;
    case 1:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                put(x, y, e.L(y));
        break;
    case 2:
    case kI4DcLeftOnly:
    case kI4DcTopOnly:
    case kI4Dc128: {
        // Both sums are taken in all four DC modes, so both edges must be readable even when only
        // one of them, or neither, enters the result.
        const int st = e.T(0) + e.T(1) + e.T(2) + e.T(3);
        const int sl = e.L(0) + e.L(1) + e.L(2) + e.L(3);
        const int dc = mode == 2               ? (st + sl + 4) >> 3
                       : mode == kI4DcLeftOnly ? (sl + 2) >> 2
                       : mode == kI4DcTopOnly  ? (st + 2) >> 2
                                               : 128;
        std::memset(out, dc, 16);
        break;
    }
    case 3: // diagonal down-left
        // The last pixel would need T(8), past the end of the edge, so T(7) stands in for it and
        // counts three times. The other pixels reach T(7) at most.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                put(x, y,
                    (x == 3 && y == 3) ? (e.T(6) + 3 * e.T(7) + 2) >> 2
                                       : tap3(e.T(x + y), e.T(x + y + 1), e.T(x + y + 2)));
        break;
    case 4: // diagonal down-right
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Each diagonal holds one value, set by x - y. Right of the main diagonal it comes
                // from the top row, below it from the left column, and on it from the corner and
                // its two neighbours.
                if (x > y) {
                    put(x, y, tap3(e.T(x - y - 2), e.T(x - y - 1), e.T(x - y)));
                } else if (x < y) {
                    put(x, y, tap3(e.L(y - x - 2), e.L(y - x - 1), e.L(y - x)));
                } else {
                    put(x, y, tap3(e.T(0), e.T(-1), e.L(0)));
                }
            }
        break;
    case 5: // vertical-right
        VerticalRightShape(e, false, out, tap2, tap3);
        break;
    case 6: // horizontal-down
        VerticalRightShape(e, true, out, tap2, tap3);
        break;
    case 7: // vertical-left
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // The edge position moves one pixel right every two rows. Even rows take the
                // average of two pixels and odd rows the three-tap filter, reaching T(6) at most.
                const int i = x + (y >> 1);
                put(x, y, (y & 1) ? tap3(e.T(i), e.T(i + 1), e.T(i + 2)) : tap2(e.T(i), e.T(i + 1)));
            }
        break;
    case 8: // horizontal-up
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // z counts half-pixel steps down the left column. From z = 5 the filter would run
                // past L(3), so L(3) is repeated: it counts three times at z = 5 and stands alone
                // beyond. At x = 1, y = 1, z is 3 and j is 1, which filters L(1), L(2) and L(3).
                const int z = x + 2 * y;
                const int j = y + (x >> 1);
                if (z > 5) {
                    put(x, y, e.L(3));
                } else if (z == 5) {
                    put(x, y, (e.L(2) + 3 * e.L(3) + 2) >> 2);
                } else if (z & 1) {
                    put(x, y, tap3(e.L(j), e.L(j + 1), e.L(j + 2)));
                } else {
                    put(x, y, tap2(e.L(j), e.L(j + 1)));
                }
            }
        break;
    }
}

void Approximate4x4C(int mode, const Edge4x4& e, uint8_t* out)
{
    auto put = [out](int x, int y, int v) { out[y * 4 + x] = static_cast<uint8_t>(v); };
    // The two averages differ only on odd sums: for 10 and 13, down gives 11 and up gives 12.
    // Modes 5 and 7 use down, 6 and 8 use up, and another form of this kernel has to round each
    // mode the same way to match.
    auto down = [](int a, int b) { return (a + b) >> 1; };
    auto up = [](int a, int b) { return (a + b + 1) >> 1; };
    switch (mode) {
    case 3:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                put(x, y, e.T(x + y + 1 > 7 ? 7 : x + y + 1));
        break;
    case 4:
        // Takes the middle pixel of each three-tap filter, the one with double weight; on the main
        // diagonal that is the corner.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                put(x, y, x > y ? e.T(x - y - 1) : (x < y ? e.L(y - x - 1) : e.T(-1)));
        break;
    // The three-tap filter drops its middle pixel and averages the outer two, so the shared shape
    // code serves for the approximation as well.
    case 5: VerticalRightShape(e, false, out, down, [down](int a, int, int c) { return down(a, c); }); break;
    case 6: VerticalRightShape(e, true, out, up, [up](int a, int, int c) { return up(a, c); }); break;
    case 7:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = x + (y >> 1);
                put(x, y, (y & 1) ? down(e.T(i), e.T(i + 2)) : down(e.T(i), e.T(i + 1)));
            }
        break;
    case 8:
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int z = x + 2 * y;
                const int j = y + (x >> 1);
                if (z > 5) {
                    put(x, y, e.L(3));
                } else if (z == 5) {
                    put(x, y, up(e.L(2), e.L(3)));
                } else if (z & 1) {
                    put(x, y, up(e.L(j), e.L(j + 2)));
                } else {
                    put(x, y, up(e.L(j), e.L(j + 1)));
                }
            }
        break;
    // The vertical, horizontal and DC modes have no cheaper form here and give the exact
    // prediction.
    default: Predict4x4C(mode, e, out); break;
    }
}

namespace {

// SAD of two 4x4 blocks and the sum of their signed differences a - b (the block's DC).
int SadSum4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum)
{
    int sad = 0;
    int total = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int d = a[y * aStride + x] - b[y * bStride + x];
            sad += d < 0 ? -d : d;
            total += d;
        }
    }
    *sum = total;
    return sad;
}

} // namespace

// The 16 SADs are in raster order, four to a block row. This is not the order of the bits in
// Sad4x4Mask16With, which converts it.
void Sad4x4Grid16C(const uint8_t* src, const uint8_t* pred, int predStride, int sad[16])
{
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            const uint8_t* block = pred + by * 4 * predStride + bx * 4;
            sad[by * 4 + bx] = Sad4x4C(src + by * 4 * 16 + bx * 4, 16, block, predStride);
        }
    }
}

void ResidualSums4x4Grid16C(const uint8_t* src, const uint8_t* pred, int predStride, int32_t sum[16])
{
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            int32_t total = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    // Source minus prediction, so a positive sum means that the prediction is too
                    // dark. Positive and negative differences cancel, unlike in a SAD.
                    total += src[(4 * by + y) * 16 + 4 * bx + x] - pred[(4 * by + y) * predStride + 4 * bx + x];
                }
            }
            sum[by * 4 + bx] = total;
        }
    }
}

// Covers one 8x8 chroma component, with the source packed 8 bytes a row. Bit 0 of k selects the
// right column and bit 1 the lower row.
void SadSum4x4Grid8C(const uint8_t* src, const uint8_t* pred, int predStride, int sad[4], int sum[4])
{
    for (int k = 0; k < 4; ++k) {
        const int x = (k & 1) * 4;
        const int y = (k >> 1) * 4;
        sad[k] = SadSum4x4C(src + y * 8 + x, 8, pred + y * predStride + x, predStride, &sum[k]);
    }
}

#ifdef __SSE2__

namespace {

// The four 4-byte rows of a block side by side. A block whose rows touch (the intra search's
// predictions) is one load: it was just written byte by byte, and one wide load waits for
// those stores once instead of four times.
__m128i LoadBlock4x4(const uint8_t* p, int stride)
{
    if (stride == 4) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    uint32_t rows[4];
    for (int y = 0; y < 4; ++y) {
        // Copies exactly four bytes a row, so nothing beyond the block is read and the rows need
        // no alignment.
        std::memcpy(&rows[y], p + y * stride, 4);
    }
    return _mm_set_epi32(static_cast<int>(rows[3]), static_cast<int>(rows[2]), static_cast<int>(rows[1]),
                         static_cast<int>(rows[0]));
}

int AddHalves(__m128i sad)
{
    // The SAD instruction leaves one sum in each 64-bit half. The low 32 bits of each are enough,
    // since even a whole macroblock adds up to only 32640 a half.
    return _mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sad, sad));
}

} // namespace

// Two rows per register: the checkerboard keeps the even bytes of the first, the odd bytes of
// the second, and one SAD gives both rows' sums.
void CheckerRows8x2Sse2(const uint8_t* a, const uint8_t* b, int rows[16])
{
    // The low half keeps bytes 0, 2, 4 and 6 for the even row, the high half bytes 1, 3, 5 and 7
    // for the odd row. Bytes cleared in both inputs add nothing to the SAD.
    const __m128i checker = _mm_set_epi64x(static_cast<int64_t>(0xFF00FF00FF00FF00ull), 0x00FF00FF00FF00FFll);
    for (int k = 0; k < 8; ++k) {
        const __m128i va = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k)), checker);
        const __m128i vb = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k)), checker);
        const __m128i sums = _mm_sad_epu8(va, vb);
        // The two sums sit in 32-bit lanes 0 and 2. The shuffle brings them together in the low
        // half, which is stored as two ints.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows + 2 * k), _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 1, 2, 0)));
    }
}

// The zero flags of eight levels from the start and eight ending at the last, packed to bytes:
// for 15 levels the two loads overlap by one, whose flag lands in both halves alike.
int Sad4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    return AddHalves(_mm_sad_epu8(LoadBlock4x4(a, aStride), LoadBlock4x4(b, bStride)));
}

int Sad16x16Sse2(const uint8_t* src, const uint8_t* pred, int predStride)
{
    __m128i sum = _mm_setzero_si128();
    for (int r = 0; r < 16; ++r) {
        // This load faults unless src is 16-byte aligned, a demand the plain C form does not make.
        // The prediction may lie anywhere.
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(src + r * 16));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred + r * predStride));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
    }
    return AddHalves(sum);
}

// Whole 16-byte rows: SADs of the even 4-byte groups (columns 0-3, 8-11) and of the odd ones
// (4-7, 12-15), each summed per 8-byte half; four rows make the four blocks of a block row.
void Sad4x4Grid16Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int sad[16])
{
    const __m128i evenGroups = _mm_set1_epi64x(0x00000000FFFFFFFF);
    const __m128i oddGroups = _mm_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull));
    for (int by = 0; by < 4; ++by) {
        __m128i even = _mm_setzero_si128();
        __m128i odd = _mm_setzero_si128();
        for (int r = 4 * by; r < 4 * by + 4; ++r) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(src + r * 16));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred + r * predStride));
            even = _mm_add_epi64(even, _mm_sad_epu8(_mm_and_si128(a, evenGroups), _mm_and_si128(b, evenGroups)));
            odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_and_si128(a, oddGroups), _mm_and_si128(b, oddGroups)));
        }
        // even = [block 0, block 2], odd = [block 1, block 3] in 64-bit lanes: interleave as 32-bit.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sad + 4 * by), _mm_or_si128(even, _mm_slli_epi64(odd, 32)));
    }
}

// Row r of the upper blocks and row r of the lower blocks share a register (low and high
// half), so each masked SAD serves one block of each block row.
void SadSum4x4Grid8Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int sad[4], int sum[4])
{
    const __m128i left = _mm_set1_epi64x(0x00000000FFFFFFFF); // columns 0-3 of each half
    const __m128i right = _mm_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull));
    const __m128i zero = _mm_setzero_si128();
    __m128i sadLeft = zero, sadRight = zero;
    __m128i srcLeft = zero, srcRight = zero, predLeft = zero, predRight = zero;
    for (int r = 0; r < 4; ++r) {
        const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + r * 8)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + (r + 4) * 8)));
        const __m128i b =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred + r * predStride)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred + (r + 4) * predStride)));
        const __m128i al = _mm_and_si128(a, left), ar = _mm_and_si128(a, right);
        const __m128i bl = _mm_and_si128(b, left), br = _mm_and_si128(b, right);
        sadLeft = _mm_add_epi64(sadLeft, _mm_sad_epu8(al, bl));
        sadRight = _mm_add_epi64(sadRight, _mm_sad_epu8(ar, br));
        // Sums of each side against zero; their difference is the sum of the differences.
        srcLeft = _mm_add_epi64(srcLeft, _mm_sad_epu8(al, zero));
        srcRight = _mm_add_epi64(srcRight, _mm_sad_epu8(ar, zero));
        predLeft = _mm_add_epi64(predLeft, _mm_sad_epu8(bl, zero));
        predRight = _mm_add_epi64(predRight, _mm_sad_epu8(br, zero));
    }
    // Left = [block 0, block 2], right = [block 1, block 3] in 64-bit lanes: interleave as 32-bit.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sad), _mm_or_si128(sadLeft, _mm_slli_epi64(sadRight, 32)));
    // Subtracting in 32-bit lanes keeps a negative result from borrowing from the neighbouring
    // block. Each side is at most 4080, so the shifted sums do not overlap: a source sum of 1000
    // against 1200 gives -200 in its own lane.
    const __m128i sums = _mm_sub_epi32(_mm_or_si128(srcLeft, _mm_slli_epi64(srcRight, 32)),
                                       _mm_or_si128(predLeft, _mm_slli_epi64(predRight, 32)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum), sums);
}

#endif // __SSE2__

// ---- Whole-macroblock forms over the grids -------------------------------------------------

namespace {

using Grid16 = void (*)(const uint8_t*, const uint8_t*, int, int*);
using Grid8 = void (*)(const uint8_t*, const uint8_t*, int, int*, int*);

uint32_t Sad4x4Mask16With(Grid16 grid, const uint8_t* src, const uint8_t* pred, int predStride, int threshold)
{
    int sad[16];
    grid(src, pred, predStride, sad);
    uint32_t mask = 0;
    for (int b = 0; b < 16; ++b) {
        // Bit b belongs to block b in the order of the kBlockX and kBlockY tables, so its SAD is
        // looked up by position in the raster grid. A SAD equal to the threshold sets the bit, and
        // a threshold of 0 sets all 16.
        mask |= static_cast<uint32_t>(sad[kBlockY[b] * 4 + kBlockX[b]] >= threshold) << b;
    }
    return mask;
}

// Mask bits 0-3 and dc[0] to dc[3] are the Cb blocks, bits 4-7 and dc[4] to dc[7] the Cr blocks.
// The bound is the larger of the two components' totals of absolute sums.
uint32_t ChromaSadSumsWith(Grid8 grid, const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride,
                           int threshold, int32_t dc[8], int32_t* bound)
{
    uint32_t mask = 0;
    *bound = 0;
    for (int comp = 0; comp < 2; ++comp) {
        int sad[4];
        // The source holds the 64 bytes of Cb directly followed by those of Cr, while the
        // predictions are two planes with one stride. The grid writes its signed sums straight
        // into dc.
        grid(src + 64 * comp, comp ? predCr : predCb, predStride, sad, dc + 4 * comp);
        int32_t magnitude = 0;
        for (int k = 0; k < 4; ++k) {
            mask |= static_cast<uint32_t>(sad[k] >= threshold) << (4 * comp + k);
            // However the four sums are added or subtracted, the result cannot exceed this total.
            // Sums of 10, -20, 5 and 0 give 35.
            magnitude += dc[4 * comp + k] < 0 ? -dc[4 * comp + k] : dc[4 * comp + k];
        }
        *bound = magnitude > *bound ? magnitude : *bound;
    }
    return mask;
}

} // namespace

uint32_t Sad4x4Mask16C(const uint8_t* src, const uint8_t* pred, int predStride, int threshold)
{
    return Sad4x4Mask16With(&Sad4x4Grid16C, src, pred, predStride, threshold);
}

uint32_t ChromaSadSumsC(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride, int threshold,
                        int32_t dc[8], int32_t* bound)
{
    return ChromaSadSumsWith(&SadSum4x4Grid8C, src, predCb, predCr, predStride, threshold, dc, bound);
}

#ifdef __SSE2__
// The source must be 16-byte aligned, because the SSE2 grid loads its rows with aligned loads.
uint32_t Sad4x4Mask16Sse2(const uint8_t* src, const uint8_t* pred, int predStride, int threshold)
{
    return Sad4x4Mask16With(&Sad4x4Grid16Sse2, src, pred, predStride, threshold);
}

// Unlike the luma form, this one has no alignment demand, since its grid reads 8-byte rows with
// unaligned loads.
uint32_t ChromaSadSumsSse2(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride,
                           int threshold, int32_t dc[8], int32_t* bound)
{
    return ChromaSadSumsWith(&SadSum4x4Grid8Sse2, src, predCb, predCr, predStride, threshold, dc, bound);
}
#endif

} // namespace h264enc
