// Colour lookup tables made at set-up, so that kernels do no colour arithmetic of their own.
#pragma once

#include <cstdint>

struct ImgConvColourAdjust {
    int32_t brightness; // -128..128, luma steps
    int32_t contrast;   // -128..128, 128 triples the contrast about mid-grey
    int32_t saturation; // -128..128
};

// YUV to RGB for the colour value `colour` (see kColour*). Layout for 24/32-bit destinations:
// clip bytes (k -> clamp(k - 512)), then Y, U and V words at kTable32*Word; for 16-bit
// destinations 5- and 6-bit clip bytes, then the words at kTable16*Word. A Y entry holds the
// luma term with 20 fraction bits; a U entry the blue term (high half) and U's green term (low
// half), a V entry the red term (high) and V's green term with the green offset (low), each half
// with 4 fraction bits and the clip bias and rounding folded in.
// How the builder forms a chroma entry from its sample i, so that vector code can compute
// entries instead of looking them up: entry = (((highBase + i * highStep) >> 12) << 16) |
// (((lowBase + i * lowStep) >> 12) & 0xffff). Only bits 12-27 of each sum reach the entry, so the
// sums may be taken modulo 2^32.
struct ImgConvChromaForm {
    uint32_t highBase, highStep, lowBase, lowStep;
};

// `forms` (optional) receives the U and V entries' forms.
void ImgConvBuildYuvToRgbTable(uint8_t* table, int32_t colour, const ImgConvColourAdjust& adjust, bool rgb16,
                               const int32_t dstRgbBits[3], ImgConvChromaForm* forms = nullptr);

// True when no (y, u, v) of a 24/32-bit table reaches a clip index outside the clip bytes (only
// extreme contrast or saturation do), so that arithmetic clamping equals the table.
bool ImgConvYuvToRgbClipSafe(const uint8_t* table);

// RGB to YUV: eight tables of 256 products (16 fraction bits) in the order of kYFromR..kNegVFromB.
void ImgConvBuildRgbToYuvTable(int32_t* table, int32_t colour);

// YUV to YUV: 256 luma bytes, then 256 chroma bytes, for range conversion and brightness,
// contrast and saturation. Equal ranges leave both colour values set to limited range.
void ImgConvBuildMapTable(uint8_t* table, int32_t* srcColour, int32_t* dstColour, const ImgConvColourAdjust& adjust);

// The 16.16 coefficient sets, by colour value.
struct ImgConvYuvToRgbCoefficients {
    int32_t gain, vToR, vToG, uToB, uToG, rOffset, gOffset, bOffset;
};
struct ImgConvRgbToYuvCoefficients {
    int32_t yR, yG, yB, uR, uG, uB, vR, vG, vB;
};
const ImgConvYuvToRgbCoefficients& ImgConvYuvToRgbSet(int32_t colour);
const ImgConvRgbToYuvCoefficients& ImgConvRgbToYuvSet(int32_t colour);
