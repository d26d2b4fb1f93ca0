// What the RGB kernel families share: layout tests on the mask positions and the small pixel
// helpers.
#pragma once

#include <cstdint>

#include "native/codecs/imgconv/imgconv_kernel_util.h"

// The planar YUV kinds with U before V the RGB families convert (I420, 4:4:0, 4:2:2, 4:4:4).
inline bool ImgConvPlanarUv(int32_t kind) { return kind >= kKindI420 && kind <= kKindI444; }

// A side's red, green and blue mask positions (trailing zero counts) and widths.
inline bool ImgConvMasksAt(const int32_t shift[3], int32_t red, int32_t green, int32_t blue) {
  return shift[0] == red && shift[1] == green && shift[2] == blue;
}
inline bool ImgConvWidths(const int32_t bits[3], int32_t red, int32_t green, int32_t blue) {
  return bits[0] == red && bits[1] == green && bits[2] == blue;
}

// 8-8-8 layouts (24 or 32 bits): red-high has bytes blue, green, red; red-low red, green, blue.
inline bool ImgConvSrcRgb888(const ImgConvContext& c) {
  return ImgConvWidths(c.srcRgbBits, 8, 8, 8) &&
         (ImgConvMasksAt(c.srcRgbShift, 16, 8, 0) || ImgConvMasksAt(c.srcRgbShift, 0, 8, 16));
}
inline bool ImgConvDstRgb888(const ImgConvContext& c) {
  return ImgConvWidths(c.dstRgbBits, 8, 8, 8) &&
         (ImgConvMasksAt(c.dstRgbShift, 16, 8, 0) || ImgConvMasksAt(c.dstRgbShift, 0, 8, 16));
}
inline bool ImgConvSrcRedLow888(const ImgConvContext& c) { return ImgConvMasksAt(c.srcRgbShift, 0, 8, 16); }
inline bool ImgConvDstRedLow888(const ImgConvContext& c) { return ImgConvMasksAt(c.dstRgbShift, 0, 8, 16); }

// 5-6-5 layouts: red-high has red in bits 11-15, red-low blue there.
inline bool ImgConvSrc565(const ImgConvContext& c) {
  return ImgConvWidths(c.srcRgbBits, 5, 6, 5) &&
         (ImgConvMasksAt(c.srcRgbShift, 11, 5, 0) || ImgConvMasksAt(c.srcRgbShift, 0, 5, 11));
}
inline bool ImgConvDst565(const ImgConvContext& c) {
  return ImgConvWidths(c.dstRgbBits, 5, 6, 5) &&
         (ImgConvMasksAt(c.dstRgbShift, 11, 5, 0) || ImgConvMasksAt(c.dstRgbShift, 0, 5, 11));
}
inline bool ImgConvSrcRedLow565(const ImgConvContext& c) { return ImgConvMasksAt(c.srcRgbShift, 0, 5, 11); }
inline bool ImgConvDstRedLow565(const ImgConvContext& c) { return ImgConvMasksAt(c.dstRgbShift, 0, 5, 11); }

// The set-up's YUV-to-RGB table: its clip bytes and its Y, U and V words.
struct ImgConvYuvTable {
  const uint8_t* clip;
  const uint32_t* y;
  const uint32_t* u;
  const uint32_t* v;
};
inline ImgConvYuvTable ImgConvYuvTableOf(const ImgConvContext& c) {
  const auto* words = reinterpret_cast<const uint32_t*>(c.table);
  return {c.table, words + c.tableYWord, words + c.tableUWord, words + c.tableVWord};
}

inline uint32_t ImgConvLoad16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
inline void ImgConvStore16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// A 5-6-5 value's fields left-aligned to 8 bits, low bits 0 (no bit replication).
struct ImgConvRgb8 {
  int32_t hi, mid, lo;  // bits 11-15, 5-10, 0-4 of the 16-bit value
};
inline ImgConvRgb8 ImgConvExpand565(uint32_t value) {
  return {static_cast<int32_t>((value >> 11) << 3), static_cast<int32_t>((value >> 3) & 0xfc),
          static_cast<int32_t>((value & 0x1f) << 3)};
}
inline uint32_t ImgConvPack565(int32_t hi, int32_t mid, int32_t lo) {
  return static_cast<uint32_t>((hi >> 3) << 11 | (mid >> 2) << 5 | (lo >> 3));
}

// RGB to YUV through the eight product tables (16 fraction bits, truncated; no clamping).
struct ImgConvRgbToYuvTables {
  const int32_t* t;
  explicit ImgConvRgbToYuvTables(const ImgConvContext& c) : t(reinterpret_cast<const int32_t*>(c.table)) {}
  uint8_t Y(int32_t r, int32_t g, int32_t b) const {
    return static_cast<uint8_t>((t[kYFromR * 256 + r] + t[kYFromG * 256 + g] + t[kYFromB * 256 + b]) >> 16);
  }
  uint8_t U(int32_t r, int32_t g, int32_t b) const {
    return static_cast<uint8_t>((t[kNegUFromR * 256 + r] + t[kNegUFromG * 256 + g] + t[kUFromB * 256 + b]) >> 16);
  }
  uint8_t V(int32_t r, int32_t g, int32_t b) const {
    return static_cast<uint8_t>((t[kUFromB * 256 + r] + t[kNegVFromG * 256 + g] + t[kNegVFromB * 256 + b]) >> 16);
  }
};
