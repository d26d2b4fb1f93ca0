// What the converter's set-up, band pipeline and kernel families share. Not part of the
// public interface; tests include it to reach the context, the dispatch tables and the kernels.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv.h"
#include "native/codecs/imgconv/imgconv_tables.h"

// Internal kinds: a format code with its colour bits removed (see ImgConvReduceFormat).
enum : int32_t {
    kKindRgb = 256,         // RGB and palette: one plane, masks or palette
    kKindYvyu = 512,        // packed 4:2:2, bytes Y V Y U
    kKindYuyv = 513,        // Y U Y V
    kKindUyvy = 514,        // U Y V Y
    kKindVyuy = 515,        // V Y U Y
    kKindYvyuSwapped = 528, // 528..531: the same four orders, luma of a pair exchanged
    kKindVyuySwapped = 531,
    kKindYuv444Packed = 576, // 576..581: packed 4:4:4 in six byte orders
    kKindVyuPacked = 581,
    kKindGray = 640,
    kKindPlanarGenericVu = 768, // generic planar, V plane before U
    kKindYv12 = 769,            // 769..772: as 1025..1028 with planes V, U
    kKindYv24 = 772,
    kKindPlanarGeneric = 1024,
    kKindI420 = 1025,
    kKindYuv440 = 1026,
    kKindI422 = 1027,
    kKindI444 = 1028,
    kKindNv21 = 0x70000002,
    kKindNv12 = 0x70000003,
    kKindNv16 = 0x70000004,
    kKindNv61 = 0x70000005,
    kKindPackedPairs = 0x70000008,
};

// Conversion categories.
enum : int32_t {
    kCategoryYuvToYuv = 0,
    kCategoryYuvToRgb = 1,
    kCategoryRgbToRgb = 2,
    kCategoryRgbToYuv = 3,
};

// Colour values: low half the range (1 limited, 2 full), high half the matrix (1 BT.601, 2 BT.709).
enum : int32_t {
    kColour601Limited = 0x10001,
    kColour601Full = 0x10002,
    kColour709Limited = 0x20001,
    kColour709Full = 0x20002,
};

// Lookup table layouts (byte offsets, word offsets where named so).
enum : int32_t {
    kTable32Size = 4352,    // YUV to 24/32-bit: clip table of 1280 bytes, then Y, U, V words
    kTable32ClipBias = 512, // clip byte k = clamp(k - 512, 0, 255)
    kTable32YWord = 320,
    kTable32UWord = 576,
    kTable32VWord = 832,
    kTable16Size = 3552, // YUV to 16-bit: 5-bit clip (160 bytes), 6-bit clip (320 bytes), words
    kTable16Clip6Byte = 160,
    kTable16YWord = 120,
    kTable16UWord = 376,
    kTable16VWord = 632,
    kTableRgbToYuvSize = 8192, // eight tables of 256 int32, see ImgConvRgbToYuvTable
    kTableMapSize = 512,       // luma map, then chroma map
};

// The eight RGB-to-YUV product tables, in memory order.
enum : int32_t {
    kYFromR = 0,
    kYFromG = 1,
    kYFromB = 2,
    kNegUFromR = 3,
    kNegUFromG = 4,
    kUFromB = 5, // also V from R
    kNegVFromG = 6,
    kNegVFromB = 7,
};

// One side's format, derived from an ImgConvImage.
struct ImgConvFormatInfo {
    int32_t kind;
    int32_t width;
    int32_t height;
    int32_t flags; // colour value (YUV, gray, semi-planar); bits per pixel (RGB, palette)
    // RGB: blue, green, red masks. YUV: horizontal factors of planes 0..2, vertical factors.
    int32_t words[6];
    const void* palette; // palette formats only
};

// One side's planes: layout by kind, pointers and pitches bound per picture.
struct ImgConvPlaneSet {
    int32_t kind;
    int32_t bytesPerPixel[3];
    int32_t pitch[3];
    uint8_t* plane[3];
    bool packedYuv;
    bool eightBitPlanes;
    int32_t planeCount;
    int32_t offsetY, offsetU, offsetV; // bytes inside a packed pixel group
    int32_t bitsPerPixel;
};

// Everything a kernel reads about a conversion. Made once by the set-up, read-only afterwards.
// Destination chroma cells (of `factor` pixels) from kernel coordinate `from` to `c` along one
// kernel axis. Counted on the destination's own grid: along a flipped axis of odd length the
// kernel's pairs of pixels are not the destination's, and counting on the kernel's grid walks
// past the end of the chroma plane.
inline int32_t ImgConvChromaSteps(int32_t from, int32_t c, int32_t factor, int32_t mirror)
{
    return mirror < 0 ? c / factor - from / factor : (mirror - from) / factor - (mirror - c) / factor;
}

// "Kernel orientation" is the source's: a transposing conversion exchanges the destination's
// axes before the kernels see them.
struct ImgConvContext {
    // Colour lookup table of the category (nullptr when the category needs none).
    int32_t tableSize;
    uint8_t* table;
    int32_t tableUWord, tableVWord, tableYWord;

    bool mapTable; // YUV to YUV through the luma and chroma map (range, brightness, ...)
    int32_t category;
    bool doubleSize; // both steps 0x8000
    bool unscaled;   // both steps 0x10000
    bool interpolate;
    bool rgbInterpolate[2]; // interpolate the source's green and blue (RGB sources only)
    int32_t mode;           // adjusted kernel mode, 1..4

    int32_t srcFactorH[3], srcFactorV[3];
    int32_t srcRgbBits[3], srcRgbShift[3]; // red, green, blue
    int32_t dstFactorH[3], dstFactorV[3];  // kernel orientation
    int32_t dstRgbBits[3], dstRgbShift[3];

    ImgConvFormatInfo dstInfo, srcInfo;
    ImgConvOptions options; // the caller's, with clamped colour words and fitted origins

    bool i420Interpolate;
    ImgConvPlaneSet src, dst; // without pointers; dst bytes per pixel negated under a flip
    bool transpose, flipH, flipV;
    uint32_t hStep, vStep;          // 16.16 source pixels per destination pixel, kernel orientation
    uint32_t hInverse, vInverse;    // 16.16 destination pixels per source pixel
    int32_t dstOriginX, dstOriginY; // kernel orientation
    int32_t srcOriginX, srcOriginY;
    ImgConvRect srcRect;
    ImgConvRect dstRect; // kernel orientation: the area the source rectangle covers
    int32_t dither;
    // Kernel x and y: for an axis the destination flips, the sum of a kernel coordinate and its
    // destination coordinate; -1 for an axis that is not flipped (see ImgConvChromaSteps).
    int32_t dstMirror[2];

    // Derived at set-up for the fast kernels (not part of the conversion's definition).
    // The source pixels the caller provides: the picture from row and column 0, and the source
    // rectangle where it reaches further. No kernel reads outside.
    ImgConvRect srcBounds;
    // Without interpolation: the plain position (16.16 steps from the origins, no clamps) of every
    // kernel pixel of the destination area lies inside srcBounds. Families, whose nearest and
    // unscaled kernels rely on it, run only then; a fit that crops a small source past its edge
    // leaves the bands to the fallback, which clamps every position.
    bool plainInside;
    bool clipSafe;     // every YUV-to-RGB clip index lands inside the 8-bit clip bytes
    bool rgbRowsExact; // the RGB families' YUV-to-RGB vector rows give the table's bytes (rgb_simd.h)
    // The U and V table entries as the builder formed them; chromaComputed when every entry of
    // the table equals its form (vector code then computes entries instead of gathering them).
    ImgConvChromaForm chromaForm[2];
    bool chromaComputed;
    // Bilinear column taps of the destination area's kernel columns: source column tapIndex[i] and
    // 16-bit fraction tapFraction[i] for kernel column tapsLeft + i (I420 to 32-bit RGB with
    // interpolation only; one allocation, freed through tapIndex).
    int32_t* tapIndex;
    uint16_t* tapFraction;
    int32_t tapsLeft, tapsCount;
};

// What the band pipeline needs; one per context. Pointers and pitches are bound per picture.
struct ImgConvBandRecord {
    bool i420Interpolate;
    int32_t srcOriginX, srcOriginY;
    int32_t dstOriginX, dstOriginY; // destination orientation, after the fit
    int32_t bandHeight;
    int32_t srcWidth, srcHeight;
    int32_t dstWidth, dstHeight; // destination orientation, after the fit
    int32_t orientation, filter;
    ImgConvPlaneSet src, dst;
    int32_t dstBytesPerPixel[3];          // never negated
    int32_t dstFactorH[3], dstFactorV[3]; // destination orientation
    ImgConvContext* context;
    bool transpose, flipH, flipV;
};

// One band handed to a kernel. Destination planes point at the band's first pixel (under a
// flip its last column or row, with the pitch negated for a vertical flip); the rectangle is in
// kernel orientation.
struct ImgConvKernelArgs {
    ImgConvRect band;
    const uint8_t* src[3];
    uint8_t* dst[3];
    int32_t srcPitch[3];
    int32_t dstPitch[3];
    int32_t startRow; // 16.16 row position one step before the band's first row
    uint32_t hStep, vStep;
    const ImgConvContext* ctx;
};

using ImgConvKernelFn = void (*)(const ImgConvKernelArgs&);

struct ImgConvKernel {
    const char* name;
    ImgConvKernelFn run;
};

// A family chooses its kernel from the context alone (never from pixels); nullptr declines.
using ImgConvSelectFn = const ImgConvKernel* (*)(const ImgConvContext&);

// Family dispatcher: 0 after one of its kernels converted the band, 3 when it declines (having
// written nothing).
using ImgConvTryFn = int32_t (*)(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                                 uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx);

struct ImgConvFamily {
    const char* name;
    ImgConvSelectFn select;
    ImgConvTryFn tryBand;
};

// --- Format reduction (imgconv_format.cpp) ----------------------------------------------------

// Fills `info` and `planes` from an image description; kImgConvUnsupported for a refused code.
int32_t ImgConvReduceFormat(const ImgConvImage& image, ImgConvFormatInfo* info, ImgConvPlaneSet* planes);
// Colour value of bits 12-13 of a YUV, gray or semi-planar code.
int32_t ImgConvColourValue(int32_t format);

// --- Set-up (imgconv_setup.cpp) ---------------------------------------------------------------

int32_t ImgConvSetUp(const ImgConvImage* dst, const ImgConvImage* src, const ImgConvOptions* options,
                     ImgConvBandRecord** record);
void ImgConvReleaseContext(ImgConvBandRecord* record);

// --- Band pipeline (imgconv_pipeline.cpp) -----------------------------------------------------

int32_t ImgConvRunBands(ImgConvBandRecord* record, uint8_t* const dstPlanes[3], const ImgConvRect* rect,
                        const int32_t dstPitches[3], const uint8_t* const srcPlanes[3], const int32_t srcPitches[3]);
// The same with every band converted by `kernel` instead of the family chain (tests run one
// kernel and the fallback on identical bands this way).
int32_t ImgConvRunBandsWith(const ImgConvKernel* kernel, ImgConvBandRecord* record, uint8_t* const dstPlanes[3],
                            const ImgConvRect* rect, const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                            const int32_t srcPitches[3]);
ImgConvBandRecord* ImgConvHandleRecord(ImgConvHandle* handle, int which); // 0: A, 1: B, 2: C

// Test seams, process-wide, off (nullptr) by default.
// Sees every rectangle a context converts and every band it hands on (kernel orientation).
struct ImgConvObserver {
    void* user;
    void (*rect)(void* user, const ImgConvBandRecord& record, const ImgConvRect& rect);
    void (*band)(void* user, const ImgConvContext& ctx, const ImgConvRect& band);
};
void ImgConvSetObserver(const ImgConvObserver* observer);
// Where the fallback takes the chroma of kernel pixel (x, y): given the source pixel it would
// read (col, row), returns the source pixels whose U and V it uses instead (for an RGB source
// converted to YUV, the pixels whose colours give U and V).
struct ImgConvChromaPick {
    int32_t uCol, uRow, vCol, vRow;
};
struct ImgConvChromaPicker {
    void* user;
    ImgConvChromaPick (*pick)(void* user, int32_t x, int32_t y, int32_t col, int32_t row);
};
void ImgConvSetFallbackChromaPicker(const ImgConvChromaPicker* picker);
// Makes the fallback convert every pixel its own way, without the faster routines it borrows
// where they give the same bytes (tests compare the two).
void ImgConvSetFallbackReferenceOnly(bool referenceOnly);

// The families in chain order; the fallback converts what all of them decline.
const ImgConvFamily* ImgConvFamilies(int* count);
// The kernel the chain would run for this context (the fallback when every family declines),
// and the family that owns it.
const ImgConvKernel* ImgConvChooseKernel(const ImgConvContext& ctx, const ImgConvFamily** family);
// Top dispatcher: converts one band with the first family that takes it.
int32_t ImgConvDispatchBand(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                            uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx);
// Runs a given kernel on one band the way the top dispatcher would (tests compare kernels).
void ImgConvRunKernel(const ImgConvKernel& kernel, const ImgConvRect& band, const int32_t dstPitch[3],
                      const int32_t srcPitch[3], uint8_t* const dst[3], const uint8_t* const src[3],
                      const ImgConvContext& ctx);

// Start row position of a band (16.16, one vertical step before its first row).
int32_t ImgConvStartRow(const ImgConvContext& ctx, int32_t bandTop);
// Runs `kernel` on the band when it is not nullptr: 0, else 3.
int32_t ImgConvTryKernel(const ImgConvKernel* kernel, const ImgConvRect& band, const int32_t dstPitch[3],
                         const int32_t srcPitch[3], uint8_t* const dst[3], const uint8_t* const src[3],
                         const ImgConvContext& ctx);

// --- Families (each: selection from its table, and its dispatcher) ---------------------------

// Fallback: converts any accepted pair one pixel at a time (imgconv_fallback.cpp).
extern const ImgConvKernel kImgConvGeneric;
int32_t ImgConvConvertGeneric(const ImgConvRect& band, const int32_t dstPitch[3], const int32_t srcPitch[3],
                              uint8_t* const dst[3], const uint8_t* const src[3], const ImgConvContext& ctx);

const ImgConvKernel* ImgConvSelectYuvCopy(const ImgConvContext& ctx); // family_yuvcopy.cpp
int32_t ImgConvTryYuvCopy(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                          const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectPlanarScale(const ImgConvContext& ctx); // family_planarscale.cpp
int32_t ImgConvTryPlanarScale(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                              const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectYuyv(const ImgConvContext& ctx); // family_yuyv.cpp
int32_t ImgConvTryYuyv(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                       const uint8_t* const[3], const ImgConvContext&);
const ImgConvKernel* ImgConvSelectI420Rgb32(const ImgConvContext& ctx); // family_i420rgb32.cpp
// The bilinear I420 to 32-bit RGB routine in any orientation, and whether it gives the
// fallback's bytes for a context (the fallback then uses it).
bool ImgConvBilinearRgb32Serves(const ImgConvContext& ctx);
void ImgConvBilinearRgb32(const ImgConvKernelArgs& args);
// The same for the unscaled block routine, which serves bands that start on even source rows
// and columns.
bool ImgConvBlockRgb32Serves(const ImgConvContext& ctx, const ImgConvRect& band);
void ImgConvBlockRgb32(const ImgConvKernelArgs& args);
// Unscaled 32-bit RGB to I420 (no family takes it) in 2 x 2 blocks, for the fallback's bands
// without horizontal flip or transposition that start on an even row and column
// (fallback_rgb32_i420.cpp).
bool ImgConvRgb32ToI420Serves(const ImgConvContext& ctx, const ImgConvRect& band);
void ImgConvRgb32ToI420(const ImgConvKernelArgs& args);
int32_t ImgConvTryI420Rgb32(const ImgConvRect&, const int32_t[3], const int32_t[3], uint8_t* const[3],
                            const uint8_t* const[3], const ImgConvContext&);
