// Image converter: colour conversion, rescaling, transposing and flipping between RGB, palette,
// gray, planar, semi-planar and packed YUV layouts.
//
// A caller makes a handle once for a pair of image descriptions and a set of options, converts
// any number of pictures with it on one thread at a time, and destroys it. Nothing is allocated
// per picture. Include as "native/codecs/imgconv/imgconv.h"; link luvo_imgconv.
#pragma once

#include <cstdint>

// Result codes.
inline constexpr int32_t kImgConvOk = 0;
inline constexpr int32_t kImgConvBadArgument = 2;
inline constexpr int32_t kImgConvUnsupported = 3;
inline constexpr int32_t kImgConvNoMemory = 4;

// Format codes. The top nibble selects the family; bits 12-13 of YUV, gray and semi-planar
// codes carry the colour code (matrix and range, see kImgConvColour*).
inline constexpr int32_t kImgConvRgb565 = 0x15000454;     // red 0xf800, green 0x7e0, blue 0x1f
inline constexpr int32_t kImgConvBgr565 = 0x15001454;     // red 0x1f, green 0x7e0, blue 0xf800
inline constexpr int32_t kImgConvRgb24 = 0x16000777;      // bytes blue, green, red
inline constexpr int32_t kImgConvBgr24 = 0x16001777;      // bytes red, green, blue
inline constexpr int32_t kImgConvRgb32 = 0x17000777;      // bytes blue, green, red, x (the display's layout)
inline constexpr int32_t kImgConvBgr32 = 0x17001777;      // bytes red, green, blue, x
inline constexpr int32_t kImgConvRgb32Alias = 0x37000777; // taken as kImgConvRgb32
inline constexpr int32_t kImgConvBgr32Alias = 0x37001777; // taken as kImgConvBgr32
inline constexpr int32_t kImgConvPalette1 = 0x41000000;
inline constexpr int32_t kImgConvPalette4 = 0x43000000;
inline constexpr int32_t kImgConvPalette8 = 0x44000000;
inline constexpr int32_t kImgConvI420 = 0x50000811;
inline constexpr int32_t kImgConvYuv440 = 0x50000801;
inline constexpr int32_t kImgConvI422 = 0x50000810;
inline constexpr int32_t kImgConvI444 = 0x50000800;
inline constexpr int32_t kImgConvYv12 = 0x50000a11; // I420 with the V plane before the U plane
inline constexpr int32_t kImgConvYvyu = 0x50000210; // packed Y V Y U
inline constexpr int32_t kImgConvYuyv = 0x50000010; // packed Y U Y V
inline constexpr int32_t kImgConvUyvy = 0x50000410; // packed U Y V Y
inline constexpr int32_t kImgConvVyuy = 0x50000610; // packed V Y U Y
inline constexpr int32_t kImgConvGray = 0x64000000;
inline constexpr int32_t kImgConvNv21 = 0x70000002; // semi-planar 4:2:0, chroma bytes V, U
inline constexpr int32_t kImgConvNv12 = 0x70000003; // semi-planar 4:2:0, chroma bytes U, V
inline constexpr int32_t kImgConvNv16 = 0x70000004; // semi-planar 4:2:2, chroma bytes U, V
inline constexpr int32_t kImgConvNv61 = 0x70000005; // semi-planar 4:2:2

// Colour codes, or-ed into YUV, gray and semi-planar format codes.
inline constexpr int32_t kImgConvColourBt601Limited = 0x0000;
inline constexpr int32_t kImgConvColourBt601Full = 0x1000;
inline constexpr int32_t kImgConvColourBt709Limited = 0x2000;
inline constexpr int32_t kImgConvColourBt709Full = 0x3000;

// Orientation bits (option word 1), applied to the destination.
inline constexpr int32_t kImgConvTranspose = 1;
inline constexpr int32_t kImgConvFlipHorizontal = 2;
inline constexpr int32_t kImgConvFlipVertical = 4;

// Kernel modes (option word 3).
inline constexpr int32_t kImgConvModeAnyAlignment = 1;
inline constexpr int32_t kImgConvModeEvenAlignment = 2;
inline constexpr int32_t kImgConvModeAlign4 = 3;
inline constexpr int32_t kImgConvModeI420Interpolation = 4;
// Split processing: the aligned interior and the border strips go through three contexts.
inline constexpr int32_t kImgConvModeSplit = 256;

// Fit flags (option word 4).
inline constexpr int32_t kImgConvFitInside = 1; // keep the aspect, shrink and centre the destination area
inline constexpr int32_t kImgConvFitFill = 2;   // keep the aspect, crop the source, centred

// One side of a conversion. Width and height in pixels, never 0. The palette (4-byte entries
// blue, green, red, x) is read only for the palette formats and must outlive the handle.
struct ImgConvImage {
    int32_t format;
    int32_t width;
    int32_t height;
    const void* palette;
};

// Options; clear the record, then set what is needed.
struct ImgConvOptions {
    int32_t filter;      // 2: bilinear when rescaling; anything else: nearest sample
    int32_t orientation; // kImgConvTranspose | kImgConvFlipHorizontal | kImgConvFlipVertical
    int32_t bandHeight;  // 4: transposing conversions work in bands of 64 rows instead of 32
    int32_t mode;        // kImgConvMode*
    int32_t fit;         // kImgConvFit*
    int32_t dither;      // nonzero: error diffusion in the kernels that have it
    int32_t brightness;  // -128..128
    int32_t contrast;    // -128..128
    int32_t saturation;  // -128..128
    int32_t srcOriginX, srcOriginY;
    int32_t dstOriginX, dstOriginY;
    // Source rectangle; all four 0 means the whole source from its origin.
    int32_t srcRectLeft, srcRectTop, srcRectRight, srcRectBottom;
};

// {left, top, right, bottom}, right and bottom exclusive.
struct ImgConvRect {
    int32_t left, top, right, bottom;
};

struct ImgConvHandle;

// Makes a converter for destination `dst` from source `src`. On success stores the handle in
// *handle and returns kImgConvOk; otherwise stores nullptr and returns the failing code.
int32_t ImgConvCreate(const ImgConvImage* dst, const ImgConvImage* src, const ImgConvOptions* options,
                      ImgConvHandle** handle);

// Converts one picture. Planes and pitches in bytes; for a semi-planar side planes 1 and 2 are
// the first U and the first V byte of the interleaved chroma plane and both pitches that plane's
// pitch. `rect` is in destination coordinates; nullptr converts the whole destination area.
// Returns kImgConvOk, or kImgConvBadArgument for a NULL handle, array or plane 0.
int32_t ImgConvProcess(ImgConvHandle* handle, uint8_t* const dstPlanes[3], const ImgConvRect* rect,
                       const int32_t dstPitches[3], const uint8_t* const srcPlanes[3], const int32_t srcPitches[3]);

// Frees the handle and everything it owns; nullptr is ignored.
void ImgConvDestroy(ImgConvHandle* handle);
