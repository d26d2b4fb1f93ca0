#include "native/codecs/imgconv/imgconv_tables.h"

#include <algorithm>

#include "native/codecs/imgconv/imgconv_internal.h"

namespace {

constexpr ImgConvYuvToRgbCoefficients kYuvToRgb601Full = {65536, 91881,    46802,   116130,
                                                          22554, 11760828, 8877496, 14864613};
constexpr ImgConvYuvToRgbCoefficients kYuvToRgb709Full = {65536, 103206,   30677,   121609,
                                                          12275, 13210380, 5497894, 15565901};
constexpr ImgConvYuvToRgbCoefficients kYuvToRgb709Limited = {76605, 117952,   35062,   138982,
                                                             14031, 16323497, 5058226, 19015401};
constexpr ImgConvYuvToRgbCoefficients kYuvToRgb601Limited = {76605, 105048,   53510,   132796,
                                                             25788, 14671780, 8924535, 18223517};

constexpr ImgConvRgbToYuvCoefficients kRgbToYuv601Full = {19595, 38470, 7471, 11058, 21710, 32768, 32768, 27439, 5329};
constexpr ImgConvRgbToYuvCoefficients kRgbToYuv709Full = {13933, 46871, 4732, 7510, 25258, 32768, 32768, 29766, 3005};
constexpr ImgConvRgbToYuvCoefficients kRgbToYuv709Limited = {11921, 40095, 4050,  6573, 22099,
                                                             28672, 28672, 26044, 2629};
constexpr ImgConvRgbToYuvCoefficients kRgbToYuv601Limited = {16763, 32910, 6391,  9676, 18999,
                                                             28672, 28672, 24012, 4663};

// Contrast and saturation factors are 8.8 values (256 + 4 k); their products are rounded at
// the lowest byte and keep the sign of x.
int64_t Scale(int64_t x, int32_t adjust)
{
    const int64_t factor = 256 + 4 * int64_t{adjust};
    const int64_t magnitude = x < 0 ? -x : x;
    const int64_t product = (magnitude >> 8) * factor + (((magnitude & 255) * factor + 128) >> 8);
    return x < 0 ? -product : product;
}

// Negative contrast and saturation act at half strength.
int32_t Effective(int32_t adjust)
{
    return adjust < 0 ? adjust / 2 : adjust;
}

// Offset `a` (16.16) with saturation about the chroma midpoint (coefficient k) and contrast about
// mid-grey.
int64_t Offset(int64_t a, int64_t k, int32_t contrast, int32_t saturation)
{
    const int64_t shifted = a - 2 * k * saturation;
    return shifted + (shifted - 0x800000) * 4 * contrast / 256;
}

uint8_t ClampByte(int64_t value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

const ImgConvYuvToRgbCoefficients& ImgConvYuvToRgbSet(int32_t colour)
{
    switch (colour) {
    case kColour601Full: return kYuvToRgb601Full;
    case kColour709Full: return kYuvToRgb709Full;
    case kColour709Limited: return kYuvToRgb709Limited;
    default: return kYuvToRgb601Limited;
    }
}

const ImgConvRgbToYuvCoefficients& ImgConvRgbToYuvSet(int32_t colour)
{
    switch (colour) {
    case kColour601Full: return kRgbToYuv601Full;
    case kColour709Full: return kRgbToYuv709Full;
    case kColour709Limited: return kRgbToYuv709Limited;
    default: return kRgbToYuv601Limited;
    }
}

void ImgConvBuildYuvToRgbTable(uint8_t* table, int32_t colour, const ImgConvColourAdjust& adjust, bool rgb16,
                               const int32_t dstRgbBits[3], ImgConvChromaForm* forms)
{
    const ImgConvYuvToRgbCoefficients& f = ImgConvYuvToRgbSet(colour);
    const int32_t c = Effective(adjust.contrast);
    const int32_t s = Effective(adjust.saturation);
    const int64_t b = adjust.brightness;

    // Clip bias per component (red, green, blue) and where it sits.
    int32_t base[3] = {512, 512, 512};
    int32_t shift[3] = {0, 0, 0};
    if (rgb16) {
        for (int i = 0; i < 3; ++i) {
            base[i] = dstRgbBits[i] == 5 ? 64 : 288;
            shift[i] = dstRgbBits[i] == 5 ? 3 : 2;
        }
    }
    const int64_t redBias = int64_t{base[0]} << (shift[0] + 16);
    const int64_t greenBias = int64_t{base[1]} << (shift[1] + 16);
    const int64_t blueBias = int64_t{base[2]} << (shift[2] + 16);

    const int64_t gain = Scale(f.gain, c);
    const int64_t uToB = Scale(Scale(f.uToB, s), c);
    const int64_t uToG = Scale(Scale(-int64_t{f.uToG}, s), c);
    const int64_t vToR = Scale(Scale(f.vToR, s), c);
    const int64_t vToG = Scale(Scale(-int64_t{f.vToG}, s), c);
    const int64_t bu = Offset(f.gain * b - f.bOffset, f.uToB, c, s) + blueBias + 0x8000;
    const int64_t rv = Offset(f.gain * b - f.rOffset, f.vToR, c, s) + redBias + 0x8000;
    const int64_t gv = Offset(f.gOffset + f.gain * b + 0x8000, -int64_t{f.uToG} - f.vToG, c, s) + greenBias;

    const int32_t yWord = rgb16 ? kTable16YWord : kTable32YWord;
    const int32_t uWord = rgb16 ? kTable16UWord : kTable32UWord;
    const int32_t vWord = rgb16 ? kTable16VWord : kTable32VWord;
    auto* words = reinterpret_cast<uint32_t*>(table);
    if (forms) {
        forms[0] = {static_cast<uint32_t>(bu), static_cast<uint32_t>(uToB), 0, static_cast<uint32_t>(uToG)};
        forms[1] = {static_cast<uint32_t>(rv), static_cast<uint32_t>(vToR), static_cast<uint32_t>(gv),
                    static_cast<uint32_t>(vToG)};
    }
    for (int64_t i = 0; i < 256; ++i) {
        words[yWord + i] = static_cast<uint32_t>((i * gain) << 4);
        const uint32_t uHigh = static_cast<uint32_t>((bu + i * uToB) >> 12);
        const uint32_t uLow = static_cast<uint32_t>((i * uToG) >> 12);
        const uint32_t vHigh = static_cast<uint32_t>((rv + i * vToR) >> 12);
        const uint32_t vLow = static_cast<uint32_t>((gv + i * vToG) >> 12);
        words[uWord + i] = (uHigh << 16) | (uLow & 0xffff);
        words[vWord + i] = (vHigh << 16) | (vLow & 0xffff);
    }

    if (rgb16) {
        for (int32_t k = 0; k < kTable16Clip6Byte; ++k)
            table[k] = static_cast<uint8_t>(k < 64 ? 0 : k > 95 ? 31 : k - 64);
        for (int32_t k = 0; k < 320; ++k)
            table[kTable16Clip6Byte + k] = static_cast<uint8_t>(k < 128 ? 0 : k > 191 ? 63 : k - 128);
    } else {
        for (int32_t k = 0; k < 1280; ++k)
            table[k] = ClampByte(k - kTable32ClipBias);
    }
}

bool ImgConvYuvToRgbClipSafe(const uint8_t* table)
{
    const auto* words = reinterpret_cast<const uint32_t*>(table);
    uint64_t maxY = 0, maxU = 0, maxV = 0, maxGreen = 0;
    for (int i = 0; i < 256; ++i) {
        maxY = std::max<uint64_t>(maxY, words[kTable32YWord + i]);
        maxU = std::max<uint64_t>(maxU, words[kTable32UWord + i]);
        maxV = std::max<uint64_t>(maxV, words[kTable32VWord + i]);
    }
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            const uint64_t low = (words[kTable32UWord + u] + words[kTable32VWord + v]) & 0xffff;
            maxGreen = std::max(maxGreen, low << 16);
        }
    }
    const uint64_t limit = uint64_t{1280} << 20;
    return maxU + maxY < limit && maxV + maxY < limit && maxGreen + maxY < limit;
}

void ImgConvBuildRgbToYuvTable(int32_t* table, int32_t colour)
{
    const ImgConvRgbToYuvCoefficients& f = ImgConvRgbToYuvSet(colour);
    const bool limited = (colour & 0xffff) == 1;
    for (int32_t i = 0; i < 256; ++i) {
        table[kYFromR * 256 + i] = i * f.yR + (limited ? 16 * 65536 : 0);
        table[kYFromG * 256 + i] = i * f.yG;
        table[kYFromB * 256 + i] = i * f.yB;
        table[kNegUFromR * 256 + i] = -i * f.uR;
        table[kNegUFromG * 256 + i] = -i * f.uG;
        table[kUFromB * 256 + i] = i * f.uB + 128 * 65536;
        table[kNegVFromG * 256 + i] = -i * f.vG;
        table[kNegVFromB * 256 + i] = -i * f.vB;
    }
}

void ImgConvBuildMapTable(uint8_t* table, int32_t* srcColour, int32_t* dstColour, const ImgConvColourAdjust& adjust)
{
    const int32_t c = Effective(adjust.contrast);
    const int32_t s = Effective(adjust.saturation);
    const int64_t b = int64_t{adjust.brightness} * 65536;
    const int32_t srcRange = *srcColour & 0xffff;
    const int32_t dstRange = *dstColour & 0xffff;
    int64_t lumaGain, lumaOffset, chromaCoefficient, chromaOffset;
    if (srcRange == 2 && dstRange == 1) {
        lumaGain = 56066, lumaOffset = 16 * 65536 + b;
        chromaCoefficient = 0xe000, chromaOffset = 16 * 65536;
    } else if (srcRange == 1 && dstRange == 2) {
        lumaGain = 76608, lumaOffset = b - 1225728;
        chromaCoefficient = 74901, chromaOffset = -1198372;
    } else {
        *srcColour = (*srcColour & ~0xffff) | 1;
        *dstColour = (*dstColour & ~0xffff) | 1;
        lumaGain = 65536, lumaOffset = b;
        chromaCoefficient = 65536, chromaOffset = 0;
    }
    const int64_t lumaScaled = Scale(lumaGain, c);
    const int64_t chromaScaled = Scale(Scale(chromaCoefficient, s), c);
    const int64_t lumaBase = Offset(lumaOffset, 0, c, s) + 0x8000;
    const int64_t chromaBase = Offset(chromaOffset, chromaCoefficient, c, s) + 0x8000;
    for (int64_t i = 0; i < 256; ++i) {
        table[i] = ClampByte((lumaBase + i * lumaScaled) >> 16);
        table[256 + i] = ClampByte((chromaBase + i * chromaScaled) >> 16);
    }
}
