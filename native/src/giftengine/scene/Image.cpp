#include "native/src/giftengine/scene/Image.h"

#include <png.h>

#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace scene2d {

namespace {

struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->bytes->size() - reader->offset < length)
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

void quietWarning(png_structp, png_const_charp)
{}

// libjpeg's errors leave through a jump back into decodeJpeg, never through its exit().
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

void jpegQuietMessage(j_common_ptr, int)
{}

bool startsAsJpeg(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

} // namespace

std::optional<Image> decodePng(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    Image image;
    std::vector<png_bytep> rows;
    MemoryReader reader{&bytes};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);

    const png_byte colorType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != size_t(image.width) * 4)
        png_error(png, "unexpected layout");
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    rows.resize(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = image.rgba.data() + size_t(y) * size_t(image.width) * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::optional<Image> decodeJpeg(const std::vector<unsigned char>& bytes)
{
    if (!startsAsJpeg(bytes))
        return std::nullopt;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegQuietMessage;
    // Nothing with a destructor lives between here and the jumps back.
    Image* image = new Image;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        delete image;
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > unsigned(kMaxImageSide) ||
        info.image_height > unsigned(kMaxImageSide) || info.jpeg_color_space == JCS_CMYK ||
        info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        delete image;
        return std::nullopt;
    }
    info.out_color_space = JCS_EXT_RGBA; // grey and colour alike, the filler byte 0xFF
    jpeg_start_decompress(&info);
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->rgba.resize(size_t(image->width) * size_t(image->height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->rgba.data() + size_t(info.output_scanline) * size_t(image->width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::optional<Image> out(std::move(*image));
    delete image;
    return out;
}

std::optional<Image> decodeImage(const std::vector<unsigned char>& bytes)
{
    if (startsAsJpeg(bytes))
        return decodeJpeg(bytes);
    return decodePng(bytes);
}

bool writePng(const std::string& path, const Image& image)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgba.data() + size_t(y) * size_t(image.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void premultiplyAlpha(Image& image)
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        for (size_t c = 0; c < 3; ++c)
            image.rgba[i + c] = uint8_t((image.rgba[i + c] * alpha + 127) / 255);
    }
}

} // namespace scene2d
