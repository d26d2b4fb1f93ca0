// Fallback kernel: converts any accepted pair of layouts one pixel at a time, through the
// context's lookup table, with nearest or bilinear sampling, every orientation and the dither
// of 16-bit outputs. It is also the reference the faster kernels are measured against.
#include "native/codecs/imgconv/imgconv_internal.h"

namespace {

// Bilinear mix of four samples with 16-bit fractions, truncating.
inline int32_t Mix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t fx, int32_t fy)
{
    // Truncates after the horizontal step and again after the vertical one, so swapping the two
    // steps could change output bytes. With a = 10, b = 13 and fx = 0x8000 the top is 11, not
    // 11.5.
    const int32_t top = (a * 65536 + fx * (b - a)) >> 16;
    const int32_t bottom = (c * 65536 + fx * (d - c)) >> 16;
    return (top * 65536 + fy * (bottom - top)) >> 16;
}

// Assembles the word byte by byte, lowest byte first, so a 3-byte pixel reads no fourth byte and
// `p` needs no alignment.
inline uint32_t ReadWord(const uint8_t* p, int32_t bytes)
{
    uint32_t word = 0;
    for (int32_t i = 0; i < bytes; ++i)
        word |= static_cast<uint32_t>(p[i]) << (8 * i);
    return word;
}

// Mirror of ReadWord: stores exactly `bytes` bytes, so a 24-bit pixel leaves its neighbour
// untouched.
inline void WriteWord(uint8_t* p, uint32_t word, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(word >> (8 * i));
}

// A component of `bits` bits left-aligned to 8 bits by keeping its top bits.
inline int32_t Component(uint32_t word, int32_t shift, int32_t bits)
{
    // A component without mask bits reads as 0, which also keeps the shifts below from getting a
    // negative count.
    if (bits <= 0)
        return 0;
    // Low bits are filled with zeros, not replicated: a full 5-bit component of 31 becomes 248,
    // not 255.
    const uint32_t value = (word >> shift) & ((1u << bits) - 1);
    return static_cast<int32_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// The byte above the three masks of a 32-bit layout carries alpha; 0 when the masks use it.
inline bool TopByteFree(const ImgConvFormatInfo& info)
{
    return info.kind == kKindRgb && info.flags == 32 &&
           ((static_cast<uint32_t>(info.words[0]) | static_cast<uint32_t>(info.words[1]) |
             static_cast<uint32_t>(info.words[2])) >>
            24) == 0;
}

struct Rgb {
    int32_t r, g, b;
};

// Reads the colour of one RGB or palette source pixel at `p` (column `col`).
struct RgbReader {
    const ImgConvContext& ctx;
    const uint8_t* palette;
    int32_t bits;  // palette bits per pixel
    int32_t bytes; // RGB bytes per pixel

    // Turns a pixel into 8-bit red, green and blue. Palette pixels are packed with the leftmost in
    // the high bits: at 4 bits, column 3 lies in byte 1 with shift 0, the low nibble. Palette
    // entries take 4 bytes each, with blue first.
    Rgb At(const uint8_t* row, int32_t col) const
    {
        if (palette) {
            const int32_t perByte = 8 / bits;
            const uint8_t byte = row[col / perByte];
            const int32_t shift = bits * (perByte - col % perByte - 1);
            const uint8_t* entry = palette + 4 * ((byte >> shift) & ((1 << bits) - 1));
            return {entry[2], entry[1], entry[0]};
        }
        const uint32_t word = ReadWord(row + col * bytes, bytes);
        return {Component(word, ctx.srcRgbShift[0], ctx.srcRgbBits[0]),
                Component(word, ctx.srcRgbShift[1], ctx.srcRgbBits[1]),
                Component(word, ctx.srcRgbShift[2], ctx.srcRgbBits[2])};
    }
};

// Process-wide state read by each call of the fallback. Just the pointer is kept, so the picker
// must outlive its use; nullptr turns it off.
const ImgConvChromaPicker* gPicker = nullptr;
bool gReferenceOnly = false;

} // namespace

void ImgConvSetFallbackChromaPicker(const ImgConvChromaPicker* picker)
{
    gPicker = picker;
}
void ImgConvSetFallbackReferenceOnly(bool referenceOnly)
{
    gReferenceOnly = referenceOnly;
}

// `band` is in kernel orientation. Destination offsets count from the band's first pixel, to which
// `dst` points, while source offsets count from the start of each plane. Each pixel goes through
// the same stages: find the source position, sample, convert, store. Every path returns
// kImgConvOk.
int32_t ImgConvConvertGeneric(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                              uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx)
{
    // The renderer's bands that its family leaves here (rotated scaled bands, unscaled bands of a
    // misaligned picture) and unscaled 32-bit RGB to I420: routines that give these very bytes
    // convert them faster.
    if (!gReferenceOnly && !gPicker && ctx.plainInside) {
        // Each routine is asked whether it serves before it runs, and the first that does finishes
        // the whole band. An installed picker rules all three out, since its choice of chroma is
        // applied in the pixel loop below.
        if (ImgConvBilinearRgb32Serves(ctx)) {
            ImgConvRunKernel({"ImgConvRgb32FromI420Bilinear", ImgConvBilinearRgb32}, band, dstPitch, srcPitch, dst, src,
                             ctx);
            return kImgConvOk;
        }
        if (ImgConvBlockRgb32Serves(ctx, band)) {
            ImgConvRunKernel({"ImgConvRgb32FromI420Block", ImgConvBlockRgb32}, band, dstPitch, srcPitch, dst, src, ctx);
            return kImgConvOk;
        }
        if (ImgConvRgb32ToI420Serves(ctx, band)) {
            ImgConvRunKernel({"ImgConvI420FromRgb32Block", ImgConvRgb32ToI420}, band, dstPitch, srcPitch, dst, src,
                             ctx);
            return kImgConvOk;
        }
    }
    const int32_t srcKind = ctx.srcInfo.kind;
    const int32_t dstKind = ctx.dstInfo.kind;
    const bool srcRgb = srcKind == kKindRgb;
    const bool dstRgb = dstKind == kKindRgb;
    const bool srcGray = srcKind == kKindGray;
    const bool palette = srcRgb && ctx.srcInfo.palette != nullptr;
    // In these kinds the two lumas of a pair are exchanged, so column 4 is read from 5 and column
    // 5 from 4 (c ^ 1).
    const bool swapLuma = srcKind >= kKindYvyuSwapped && srcKind <= kKindVyuySwapped;
    const bool interpolate = ctx.interpolate;
    const uint8_t* table = ctx.table;
    const auto* words = reinterpret_cast<const uint32_t*>(table);

    // Dither: per destination component the bits the packing drops; errors run across rows.
    int32_t dropped[3] = {0, 0, 0};
    // For a 5-bit component 3 bits are dropped, so the mask is 7 and the error starts at 3, about
    // half a step. An 8-bit component drops none, which leaves mask and error 0 and the dither
    // without effect. The errors are locals, so each band starts afresh.
    int32_t errorMask[3] = {0, 0, 0};
    int32_t error[3] = {0, 0, 0};
    if (dstRgb) {
        for (int i = 0; i < 3; ++i) {
            dropped[i] = 8 - ctx.dstRgbBits[i];
            if (ctx.dither) {
                errorMask[i] = (1 << dropped[i]) - 1;
                error[i] = errorMask[i] >> 1;
            }
        }
    }
    const int32_t dstBits = ctx.dst.bitsPerPixel;
    const int32_t dstBytes = dstBits / 8;
    // With this table the lookup already yields components of the final width. The index is
    // therefore shifted before the lookup, and the packing must not shift again.
    const bool rgb16Table = ctx.category == kCategoryYuvToRgb && dstBits == 16;
    const bool carryAlpha = srcRgb && !palette && ctx.srcInfo.flags == 32 && TopByteFree(ctx.srcInfo);
    // Alpha is copied, not blended: interpolated conversions leave the top byte 0, as do
    // destinations whose masks use that byte.
    const bool storeAlpha = carryAlpha && !interpolate && TopByteFree(ctx.dstInfo);

    // Destination steps: along a kernel row and from one kernel row to the next.
    int32_t along[3], down[3];
    uint8_t* out[3];
    for (int i = 0; i < 3; ++i) {
        // When transposing, a step along a kernel row moves down one destination row and a new
        // kernel row moves one pixel sideways. The bytes per pixel are negative under a flip, so
        // both steps are signed.
        along[i] = ctx.transpose ? dstPitch[i] : ctx.dst.bytesPerPixel[i];
        down[i] = ctx.transpose ? ctx.dst.bytesPerPixel[i] : dstPitch[i];
        out[i] = dst[i];
    }
    const bool dstChroma = !dstRgb && dstKind != kKindGray;
    const bool dstSwapLuma = dstKind >= kKindYvyuSwapped && dstKind <= kKindVyuySwapped;

    const RgbReader reader{ctx, palette ? static_cast<const uint8_t*>(ctx.srcInfo.palette) : nullptr, ctx.srcInfo.flags,
                           ctx.src.bytesPerPixel[0]};

    const int32_t h = static_cast<int32_t>(ctx.hStep);
    const int32_t v = static_cast<int32_t>(ctx.vStep);
    // ImgConvStartRow gives the position one step before the band's first row, hence the added
    // step.
    int32_t p = ImgConvStartRow(ctx, band.top) + v;
    // Column positions start like the rows: pixel centres aligned when interpolating.
    const uint32_t hStart = (static_cast<uint32_t>(ctx.srcOriginX) << 16) +
                            static_cast<uint32_t>(h) * static_cast<uint32_t>(band.left - ctx.dstOriginX) +
                            (interpolate ? static_cast<uint32_t>(h) - static_cast<uint32_t>(h) / 2 - 0x8000 : 0);
    const ImgConvRect& sr = ctx.srcRect;
    const ImgConvRect& dr = ctx.dstRect;

    for (int32_t y = band.top; y < band.bottom; ++y, p += v) {
        int32_t row, fy;
        // Rows above the source rectangle repeat its first row without a fraction. The comparison
        // is in 64 bits because sr.top * 65536 overflows 32 bits from 32768 on.
        if (static_cast<int64_t>(p) < static_cast<int64_t>(sr.top) * 65536) {
            row = sr.top;
            fy = 0;
        } else {
            // Splits the 16.16 position: 0x28000 is row 2 with fraction 0x8000, halfway to row 3.
            row = p >> 16;
            fy = p & 0xffff;
        }
        // Rows of every source plane, and the row below for interpolation.
        const uint8_t* rows[3];
        const uint8_t* nexts[3];
        for (int i = 0; i < 3; ++i) {
            // A factor of 0, as packed kinds have in their format info, counts as 1 so that the
            // divisions are defined.
            const int32_t f = ctx.srcFactorV[i] > 0 ? ctx.srcFactorV[i] : 1;
            // Last row of this plane that the source rectangle touches: with sr.bottom = 5 and a
            // factor of 2 it is row 2.
            const int32_t last = (sr.bottom - 1) / f;
            int32_t planeRow = row / f;
            const bool interpolated = i == 0 ? interpolate : ctx.rgbInterpolate[i - 1];
            // On a subsampled plane two picture rows can share one plane row: with a factor of 2,
            // rows 4 and 5 both lie in plane row 2, so only row 5 has a different row below.
            bool sameNext = (row + 1) / f == planeRow;
            // Clamps rows past the bottom. An interpolated plane also uses its last row as the row
            // below, so the blend does not read beyond the rectangle.
            if (planeRow >= last) {
                planeRow = last;
                if (interpolated)
                    sameNext = true;
            }
            rows[i] = src[i] ? src[i] + static_cast<intptr_t>(planeRow) * srcPitch[i] : nullptr;
            nexts[i] = rows[i] && !sameNext ? rows[i] + srcPitch[i] : rows[i];
        }

        // Unsigned, so the additions wrap instead of overflowing; the column is taken after a cast
        // back to signed. When interpolating, a step of 0x20000 adds 0x20000 - 0x10000 - 0x8000 =
        // 0x8000 to the start, which puts the first sample midway between two source pixels.
        uint32_t hpos = hStart;
        for (int32_t x = band.left; x < band.right; ++x, hpos += static_cast<uint32_t>(h)) {
            int32_t col, fx;
            // Columns left of the destination area repeat the first source column. The area's last
            // column and those beyond it take the last source column with no fraction, so there
            // the blend does not ask for col + 1.
            if (x < dr.left) {
                col = sr.left;
                fx = 0;
            } else if (x < dr.right - 1) {
                col = static_cast<int32_t>(hpos) >> 16;
                fx = static_cast<int32_t>(hpos & 0xffff);
            } else {
                col = sr.right - 1;
                fx = 0;
            }

            // 128 is neutral chroma; a gray source keeps it for both U and V through the
            // conversion below.
            int32_t yv = 0, uv = 128, vv = 128, alpha = 0;
            Rgb rgb{0, 0, 0};
            if (!srcRgb) {
                const int32_t bpp0 = ctx.src.bytesPerPixel[0];
                const int32_t f0 = ctx.srcFactorH[0];
                auto luma = [&](const uint8_t* r, int32_t c) {
                    const int32_t column = swapLuma ? (c ^ 1) : c;
                    return static_cast<int32_t>(r[(column / f0) * bpp0]);
                };
                yv = luma(rows[0], col);
                // Skipped when both fractions are 0, as the mix would return the first sample. A
                // neighbour whose fraction is 0 is replaced by a sample already read, which avoids
                // touching a column or row outside the source.
                if (interpolate && (fx || fy)) {
                    const int32_t b = fx ? luma(rows[0], col + 1) : yv;
                    const int32_t c = fy ? luma(nexts[0], col) : yv;
                    const int32_t d = fy ? (fx ? luma(nexts[0], col + 1) : c) : b;
                    yv = Mix(yv, b, c, d, fx, fy);
                }
                // Chroma is taken from the nearest sample even when luma is interpolated. The
                // picker may name any row, so its samples are addressed from the plane start
                // rather than through `rows`.
                if (!srcGray && gPicker) {
                    const ImgConvChromaPick pick = gPicker->pick(gPicker->user, x, y, col, row);
                    auto sample = [&](int plane, int32_t c, int32_t r) {
                        const intptr_t planeRow = r / ctx.srcFactorV[plane];
                        return src[plane][planeRow * srcPitch[plane] +
                                          (c / ctx.srcFactorH[plane]) * ctx.src.bytesPerPixel[plane]];
                    };
                    uv = sample(1, pick.uCol, pick.uRow);
                    vv = sample(2, pick.vCol, pick.vRow);
                } else if (!srcGray) {
                    uv = rows[1][(col / ctx.srcFactorH[1]) * ctx.src.bytesPerPixel[1]];
                    vv = rows[2][(col / ctx.srcFactorH[2]) * ctx.src.bytesPerPixel[2]];
                }
            } else {
                rgb = reader.At(rows[0], col);
                // Red is mixed whenever a fraction is set; green and blue follow their own flags
                // and otherwise keep the value of the nearest pixel.
                if (interpolate && (fx || fy)) {
                    const Rgb b = fx ? reader.At(rows[0], col + 1) : rgb;
                    const Rgb c = fy ? reader.At(nexts[0], col) : rgb;
                    const Rgb d = fy ? (fx ? reader.At(nexts[0], col + 1) : c) : b;
                    rgb.r = Mix(rgb.r, b.r, c.r, d.r, fx, fy);
                    if (ctx.rgbInterpolate[0])
                        rgb.g = Mix(rgb.g, b.g, c.g, d.g, fx, fy);
                    if (ctx.rgbInterpolate[1])
                        rgb.b = Mix(rgb.b, b.b, c.b, d.b, fx, fy);
                } else if (carryAlpha) {
                    // The fourth byte in memory is the top byte of the word that ReadWord builds.
                    alpha = rows[0][col * 4 + 3];
                }
            }
            // U and V start from the pixel's own colour. A picker replaces the colours for chroma
            // only, so Y still comes from `rgb`.
            int32_t uFrom[3] = {rgb.r, rgb.g, rgb.b}, vFrom[3] = {rgb.r, rgb.g, rgb.b};
            if (srcRgb && !dstRgb && gPicker) {
                const ImgConvChromaPick pick = gPicker->pick(gPicker->user, x, y, col, row);
                const Rgb u = reader.At(src[0] + static_cast<intptr_t>(pick.uRow) * srcPitch[0], pick.uCol);
                const Rgb w = reader.At(src[0] + static_cast<intptr_t>(pick.vRow) * srcPitch[0], pick.vCol);
                uFrom[0] = u.r, uFrom[1] = u.g, uFrom[2] = u.b;
                vFrom[0] = w.r, vFrom[1] = w.g, vFrom[2] = w.b;
            }

            if (dstRgb) {
                if (!srcRgb) {
                    // Each U and V word serves two components. The upper halves, added to the Y
                    // word, give red (from V) and blue (from U); for green, the sum of the lower
                    // halves is shifted up by 16 first. The top 12 bits of each unsigned sum are
                    // the index into the clip bytes, so it cannot be negative.
                    const uint32_t ue = words[ctx.tableUWord + uv];
                    const uint32_t ve = words[ctx.tableVWord + vv];
                    const uint32_t ye = words[ctx.tableYWord + yv];
                    int32_t index[3] = {static_cast<int32_t>((ve + ye) >> 20),
                                        static_cast<int32_t>((((ue + ve) << 16) + ye) >> 20),
                                        static_cast<int32_t>((ue + ye) >> 20)};
                    // The bits that packing would lose are carried to the next pixel. With 3
                    // dropped bits, index 517 plus error 3 gives 520: the lookup uses 520 >> 3 =
                    // 65 instead of 64, and the new error is 520 & 7 = 0.
                    if (ctx.dither) {
                        for (int i = 0; i < 3; ++i) {
                            index[i] += error[i];
                            error[i] = index[i] & errorMask[i];
                        }
                    }
                    if (rgb16Table) {
                        rgb = {table[index[0] >> dropped[0]], table[index[1] >> dropped[1]],
                               table[index[2] >> dropped[2]]};
                    } else {
                        rgb = {table[index[0]], table[index[1]], table[index[2]]};
                    }
                }
                if (dstBits >= 8) {
                    // Narrows each component and moves it to its mask position: 200 becomes 25 in
                    // a 5-bit field.
                    const int32_t comp[3] = {rgb.r, rgb.g, rgb.b};
                    uint32_t word = 0;
                    for (int i = 0; i < 3; ++i) {
                        // A layout without masks (an 8-bit palette) drops all eight bits.
                        const uint32_t c = rgb16Table        ? static_cast<uint32_t>(comp[i])
                                           : dropped[i] >= 8 ? 0
                                                             : static_cast<uint32_t>(comp[i]) >> dropped[i];
                        word |= c << ctx.dstRgbShift[i];
                    }
                    if (storeAlpha)
                        word |= static_cast<uint32_t>(alpha) << 24;
                    WriteWord(out[0] + (x - band.left) * along[0], word, dstBytes);
                }
            } else {
                if (srcRgb) {
                    const auto* t = reinterpret_cast<const int32_t*>(table);
                    // Products are 16.16 and are just added, since the negative terms have tables
                    // of their own. Nothing is clamped here, so the entries must keep each sum
                    // between 0 and 255 after the shift: the store below keeps only the low byte.
                    yv = (t[kYFromR * 256 + rgb.r] + t[kYFromG * 256 + rgb.g] + t[kYFromB * 256 + rgb.b]) >> 16;
                    uv = (t[kUFromB * 256 + uFrom[2]] + t[kNegUFromG * 256 + uFrom[1]] +
                          t[kNegUFromR * 256 + uFrom[0]]) >>
                         16;
                    // V takes its red term from the table that gives U its blue term.
                    vv = (t[kUFromB * 256 + vFrom[0]] + t[kNegVFromG * 256 + vFrom[1]] +
                          t[kNegVFromB * 256 + vFrom[2]]) >>
                         16;
                } else if (ctx.mapTable) {
                    // The first 256 bytes map luma; the next 256 map U and V alike.
                    yv = table[yv];
                    uv = table[256 + uv];
                    vv = table[256 + vv];
                }
                const int32_t f0 = ctx.dstFactorH[0];
                intptr_t lumaOffset = static_cast<intptr_t>(x / f0 - band.left / f0) * along[0];
                // Writes luma to the other place of its pair. When transposing, the destination
                // column follows kernel y, so the parity of y decides between one pixel forward
                // and one back; otherwise x ^ 1 finds the partner.
                if (dstSwapLuma) {
                    if (ctx.transpose) {
                        lumaOffset += (y & 1) ? -ctx.dst.bytesPerPixel[0] : ctx.dst.bytesPerPixel[0];
                    } else {
                        lumaOffset = static_cast<intptr_t>(((x / f0) ^ 1) - band.left / f0) * along[0];
                    }
                }
                out[0][lumaOffset] = static_cast<uint8_t>(yv);
                if (dstChroma) {
                    // Each pixel stores its chroma, so in a subsampled cell the last pixel visited
                    // wins. On a flipped axis with mirror 4 and factor 2, kernel columns 0 to 4
                    // counted from 0 fall in steps 0, 1, 1, 2, 2: the odd pixel stands alone at
                    // the start.
                    for (int i = 1; i < 3; ++i) {
                        const int32_t f = ctx.dstFactorH[i];
                        // Counted on the image grid for every layout: a band starting at an odd column of a
                        // packed destination still writes each pixel's chroma into its own macro-pixel.
                        const int32_t column = ImgConvChromaSteps(band.left, x, f, ctx.dstMirror[0]);
                        out[i][static_cast<intptr_t>(column) * along[i]] = static_cast<uint8_t>(i == 1 ? uv : vv);
                    }
                }
            }
        }
        // Moves each plane by the cells crossed between y and y + 1. With a vertical factor of 2
        // and no flip, chroma stays put after row 0 and advances after row 1. Null planes are
        // passed over.
        for (int i = 0; i < 3; ++i) {
            if (out[i])
                out[i] += down[i] * ImgConvChromaSteps(y, y + 1, ctx.dstFactorV[i], ctx.dstMirror[1]);
        }
    }
    return kImgConvOk;
}

namespace {
// Adapts the fallback to the kernel signature. The start row and steps in the arguments are not
// passed on, because the fallback derives them from the context.
void RunGeneric(const ImgConvKernelArgs& a)
{
    ImgConvConvertGeneric(a.band, a.dstPitch, a.srcPitch, a.dst, a.src, *a.ctx);
}
} // namespace

// The extern declaration in the shared header gives this constant external linkage; a
// namespace-scope const would otherwise be local to its source file.
const ImgConvKernel kImgConvGeneric = {"ImgConvConvertGeneric", RunGeneric};
