// RGBA8 images: PNG reading and writing through libpng, JPEG reading through libjpeg.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scene2d {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
};

// Largest image side accepted from a file; GLES2 textures of this machine kind stop there too.
inline constexpr int kMaxImageSide = 8192;

// Decodes a PNG held in memory into straight-alpha RGBA8; none when it is not a PNG, is
// damaged, or is larger than kMaxImageSide on a side.
std::optional<Image> decodePng(const std::vector<unsigned char>& bytes);
// Decodes a JPEG (baseline or progressive; grey or colour) held in memory into opaque RGBA8;
// none when it is not a JPEG, is damaged, is CMYK, or is larger than kMaxImageSide on a side.
std::optional<Image> decodeJpeg(const std::vector<unsigned char>& bytes);
// A texture file's picture by its first bytes, whatever its name: PNG or JPEG.
std::optional<Image> decodeImage(const std::vector<unsigned char>& bytes);
bool writePng(const std::string& path, const Image& image);
void premultiplyAlpha(Image& image);

} // namespace scene2d
