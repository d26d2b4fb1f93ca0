// Format reduction: a caller's format code becomes an internal kind, its format info and the
// layout of its planes.
#include "native/codecs/imgconv/imgconv_internal.h"

namespace {

// Offsets are relative to the start of a pixel group; SetPlaneLayout leaves them 0 for a packed
// kind that has no entry.
struct PackedLayout {
    int32_t kind;
    int32_t offsetY, offsetU, offsetV;
};

// Byte offsets of Y, U and V inside a packed pixel group, by kind.
constexpr PackedLayout kPackedLayouts[] = {
    {512, 0, 3, 1}, {513, 0, 1, 3}, {514, 1, 0, 2}, {515, 1, 2, 0}, {528, 0, 3, 1},
    {529, 0, 1, 3}, {530, 1, 0, 2}, {531, 1, 2, 0}, {576, 0, 1, 2}, {577, 0, 2, 1},
    {578, 2, 0, 1}, {579, 2, 1, 0}, {580, 1, 0, 2}, {581, 1, 2, 0}, {kKindPackedPairs, 0, 2, 3},
};

// `code` is compared with bits 12 and 13 already cleared, so one entry covers all four colour
// variants of a layout.
struct YuvCode {
    int32_t code; // without colour bits
    int32_t kind;
};

// The 0x7... codes are their own kinds, while the 0x5... codes are translated to small numbers
// that later range checks rely on.
constexpr YuvCode kYuvCodes[] = {
    {0x50000811, kKindI420},
    {0x50000801, kKindYuv440},
    {0x50000810, kKindI422},
    {0x50000800, kKindI444},
    {0x50000a11, 769},
    {0x50000a01, 770},
    {0x50000a10, 771},
    {0x50000a00, 772},
    {0x50000210, 512},
    {0x50000010, 513},
    {0x50000410, 514},
    {0x50000610, 515},
    {0x50000310, 528},
    {0x50000110, 529},
    {0x50000510, 530},
    {0x50000710, 531},
    {0x50000000, 576},
    {0x50000200, 577},
    {0x50000400, 578},
    {0x50000600, 579},
    {kKindNv21, kKindNv21},
    {kKindNv12, kKindNv12},
    {kKindNv16, kKindNv16},
    {kKindNv61, kKindNv61},
    {kKindPackedPairs, kKindPackedPairs},
};

bool IsPlanarKind(int32_t kind)
{
    return (kind >= 768 && kind <= 772) || (kind >= 1024 && kind <= 1028);
}

bool IsSemiPlanarKind(int32_t kind)
{
    return kind >= kKindNv21 && kind <= kKindNv61;
}

// Plane 0 always gets factor 1 in both directions; U and V share theirs. Words 0 to 2 are
// horizontal and 3 to 5 vertical.
void SetFactors(ImgConvFormatInfo* info, int32_t h1, int32_t v1)
{
    info->words[0] = 1;
    info->words[1] = h1;
    info->words[2] = h1;
    info->words[3] = 1;
    info->words[4] = v1;
    info->words[5] = v1;
}

// The low three nibbles hold the red, green and blue widths minus one, and bits 24 to 27 the pixel
// size. Size 5 with low bits 0x454 is 5-6-5 in 16 bits: blue at shift 0, green at 5 and red at 11,
// giving masks 0x001f, 0x07e0 and 0xf800.
int32_t ReduceRgb(int32_t format, ImgConvFormatInfo* info)
{
    const int32_t size = (format >> 24) & 15;
    if (size < 5 || size > 7)
        return kImgConvUnsupported;
    const int32_t bits = size == 5 ? 16 : size == 6 ? 24 : 32;
    const int32_t redBits = ((format >> 8) & 15) + 1;
    const int32_t greenBits = ((format >> 4) & 15) + 1;
    const int32_t blueBits = (format & 15) + 1;
    // Masks that do not fit the pixel would shift past the word; no such layout exists.
    if (redBits > 8 || greenBits > 8 || blueBits > 8 || redBits + greenBits + blueBits > bits)
        return kImgConvUnsupported;
    // This bit puts red in the lowest bits and blue in the highest; green stays between them,
    // shifted past whichever is lowest.
    const bool redLow = (format & 0x1000) != 0;
    const int32_t blueShift = redLow ? redBits + greenBits : 0;
    const int32_t greenShift = redLow ? redBits : blueBits;
    const int32_t redShift = redLow ? 0 : blueBits + greenBits;
    info->kind = kKindRgb;
    info->flags = bits;
    // Stored blue, green, red, unlike the context's arrays, which run red, green, blue. With
    // widths of at most 8 bits no mask reaches above bit 23.
    info->words[0] = ((1 << blueBits) - 1) << blueShift;
    info->words[1] = ((1 << greenBits) - 1) << greenShift;
    info->words[2] = ((1 << redBits) - 1) << redShift;
    return kImgConvOk;
}

// Shares the RGB kind and differs by its palette pointer, which is borrowed from the image. The
// masks stay 0.
int32_t ReducePalette(int32_t format, const ImgConvImage& image, ImgConvFormatInfo* info)
{
    int32_t bits;
    switch (format) {
    case kImgConvPalette1: bits = 1; break;
    case kImgConvPalette4: bits = 4; break;
    case kImgConvPalette8: bits = 8; break;
    default: return kImgConvUnsupported;
    }
    info->kind = kKindRgb;
    info->flags = bits;
    info->palette = image.palette;
    return kImgConvOk;
}

int32_t ReduceGray(int32_t format, ImgConvFormatInfo* info)
{
    if (((format >> 24) & 15) != 4)
        return kImgConvUnsupported;
    info->kind = kKindGray;
    info->flags = ImgConvColourValue(format);
    return kImgConvOk;
}

// Chroma subsampling factors by YUV kind; code is the format without its colour bits.
void SetYuvFactors(int32_t kind, int32_t code, ImgConvFormatInfo* info)
{
    // The generic planar kinds carry their factors in the code, each minus one: a code ending in
    // 0x31 means 4 horizontally and 2 vertically.
    switch (kind) {
    case kKindI420:
    case 769:
    case kKindNv21:
    case kKindNv12: SetFactors(info, 2, 2); break;
    case kKindYuv440:
    case 770: SetFactors(info, 1, 2); break;
    case kKindI422:
    case 771:
    case kKindNv16:
    case kKindNv61: SetFactors(info, 2, 1); break;
    case kKindI444:
    case 772: SetFactors(info, 1, 1); break;
    case kKindPlanarGeneric:
    case kKindPlanarGenericVu: SetFactors(info, ((code >> 4) & 15) + 1, (code & 15) + 1); break;
    default: break; // packed kinds leave the factors 0
    }
}

// Clears the colour bits for the lookup but reads them from the full format for the flags:
// 0x50001811 finds the I420 entry and gets kColour601Full.
int32_t ReduceYuv(int32_t format, uint32_t nibble, ImgConvFormatInfo* info)
{
    const int32_t code = format & ~0x3000;
    int32_t kind = 0;
    for (const YuvCode& entry : kYuvCodes) {
        if (entry.code == code)
            kind = entry.kind;
    }
    // Tried after the table, so listed layouts keep their own kinds. 0x50000831 is not listed and
    // becomes generic planar; bit 0x200 would select the order with V before U.
    if (kind == 0 && nibble == 5 && (code & 0x800) && !(code & 0x100) && !(code & 0x400))
        kind = (code & 0x200) ? kKindPlanarGenericVu : kKindPlanarGeneric;
    if (kind == 0)
        return kImgConvUnsupported;
    info->kind = kind;
    info->flags = ImgConvColourValue(format);
    SetYuvFactors(kind, code, info);
    return kImgConvOk;
}

// Plane layout by kind.
void SetPlaneLayout(const ImgConvFormatInfo& info, ImgConvPlaneSet* planes)
{
    const int32_t kind = info.kind;
    planes->kind = kind;
    if (kind == kKindRgb) {
        // Rounds up, so 1-bit and 4-bit palettes count as one byte per pixel; bitsPerPixel keeps
        // the true size.
        const int32_t bytes = (info.flags + 7) / 8;
        planes->bytesPerPixel[0] = planes->bytesPerPixel[1] = planes->bytesPerPixel[2] = bytes;
        planes->planeCount = 1;
        planes->bitsPerPixel = info.flags;
    } else if (kind == kKindGray || IsPlanarKind(kind)) {
        planes->bytesPerPixel[0] = planes->bytesPerPixel[1] = planes->bytesPerPixel[2] = 1;
        planes->planeCount = kind == kKindGray ? 1 : 3;
        planes->eightBitPlanes = true;
        planes->bitsPerPixel = 8;
    } else if (IsSemiPlanarKind(kind)) {
        planes->bytesPerPixel[0] = 1;
        planes->bytesPerPixel[1] = planes->bytesPerPixel[2] = 2;
        planes->planeCount = 3;
        planes->eightBitPlanes = true;
        planes->bitsPerPixel = 8;
    } else {
        for (const PackedLayout& layout : kPackedLayouts) {
            if (layout.kind != kind)
                continue;
            planes->offsetY = layout.offsetY;
            planes->offsetU = layout.offsetU;
            planes->offsetV = layout.offsetV;
        }
        // Packed 4:4:4 repeats every 3 bytes for all components. In the other packed kinds luma
        // comes every 2 bytes and each chroma every 4, as two pixels share one pair.
        const bool packed444 = kind >= 576 && kind <= 581;
        planes->bytesPerPixel[0] = packed444 ? 3 : 2;
        planes->bytesPerPixel[1] = planes->bytesPerPixel[2] = packed444 ? 3 : 4;
        planes->planeCount = 1;
        planes->packedYuv = true;
        planes->bitsPerPixel = packed444 ? 24 : 16;
    }
}

} // namespace

// Bit 12 selects full range and bit 13 the BT.709 matrix; with both clear the result is limited
// BT.601.
int32_t ImgConvColourValue(int32_t format)
{
    switch (format & 0x3000) {
    case 0x1000: return kColour601Full;
    case 0x2000: return kColour709Limited;
    case 0x3000: return kColour709Full;
    default: return kColour601Limited;
    }
}

// Both outputs are cleared first, so fields a reducer does not set read as 0. The top nibble picks
// the reducer. After a refusal `info` holds just the size and `planes` stays zero.
int32_t ImgConvReduceFormat(const ImgConvImage& image, ImgConvFormatInfo* info, ImgConvPlaneSet* planes)
{
    *info = ImgConvFormatInfo{};
    *planes = ImgConvPlaneSet{};
    info->width = image.width;
    info->height = image.height;
    int32_t format = image.format;
    const uint32_t nibble = static_cast<uint32_t>(format) >> 28;

    // The two accepted aliases are rewritten to top nibble 1 for ReduceRgb; `nibble` itself stays
    // 3, which is why the choice below tests for both.
    if (nibble == 3) {
        if (format != kImgConvRgb32Alias && format != kImgConvBgr32Alias)
            return kImgConvUnsupported;
        format &= 0x0fffffff;
        format |= 0x10000000;
    }

    int32_t code = kImgConvUnsupported;
    if (nibble == 1 || nibble == 3)
        code = ReduceRgb(format, info);
    else if (nibble == 4)
        code = ReducePalette(format, image, info);
    else if (nibble == 6)
        code = ReduceGray(format, info);
    else if (nibble == 5 || nibble == 7)
        code = ReduceYuv(format, nibble, info);
    if (code != kImgConvOk)
        return kImgConvUnsupported;
    SetPlaneLayout(*info, planes);
    return kImgConvOk;
}
