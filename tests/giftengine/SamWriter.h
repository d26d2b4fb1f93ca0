// Writes ".sam" files for tests, field by field, so each case can say exactly which bytes the
// reader meets (including ones a real exporter would never write).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace giftengine_test {

class ByteWriter {
public:
    ByteWriter& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& i16(int16_t v) { return u8(uint8_t(uint16_t(v) & 0xff)).u8(uint8_t(uint16_t(v) >> 8)); }
    ByteWriter& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    ByteWriter& str(const std::string& s)
    {
        i16(int16_t(s.size()));
        for (char c : s)
            u8(uint8_t(c));
        return *this;
    }
    std::vector<uint8_t> bytes;
};

inline constexpr int32_t kUnit = 1310720;   // 1.0 in an image matrix term (20 × 65536)
inline constexpr int32_t kMoveUnit = 65536; // 1.0 in a move matrix term

struct SamImage {
    std::string name;
    int16_t width = 0, height = 0;
    int32_t a = kUnit, b = 0, c = 0, d = kUnit;
    int16_t tx = 0, ty = 0; // twentieths
};

struct SamAdd {
    uint8_t idLow = 0, idHigh = 0, image = 0;
    static SamAdd of(int id, int image) { return {uint8_t(id & 0xff), uint8_t(id >> 8), uint8_t(image)}; }
};

struct SamMove {
    uint8_t idLow = 0;
    uint8_t flags = 0; // low 2 bits: id bits 8-9; 0x08 long position, 0x10 matrix, 0x20 colour, 0x40 angle
    int32_t matrix[4] = {kMoveUnit, 0, 0, kMoveUnit};
    int16_t angle = 0;    // thousandths of a radian
    int32_t x = 0, y = 0; // twentieths
    uint8_t rgba[4] = {255, 255, 255, 255};

    // A move of object `id` to (x, y) pixels, 16-bit position.
    static SamMove to(int id, float x, float y)
    {
        SamMove m;
        m.idLow = uint8_t(id & 0xff);
        m.flags = uint8_t((id >> 8) & 3);
        m.x = int32_t(x * 20);
        m.y = int32_t(y * 20);
        return m;
    }
    SamMove& color(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        flags |= 0x20;
        rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = a;
        return *this;
    }
};

struct SamFrame {
    std::vector<int16_t> removes;
    std::vector<SamAdd> adds;
    std::vector<SamMove> moves;
    std::optional<std::string> label;
};

struct SamFile {
    uint32_t magic = 0x2E53414D;
    uint32_t version = 1;
    uint8_t fps = 24;
    int32_t x = 0, y = 0, width = 0, height = 0; // twentieths
    std::vector<SamImage> images;
    std::vector<SamFrame> frames;
    std::optional<int16_t> frameCount; // written instead of frames.size() when set

    std::vector<uint8_t> bytes() const
    {
        ByteWriter w;
        w.i32(int32_t(magic)).i32(int32_t(version)).u8(fps).i32(x).i32(y).i32(width).i32(height);
        w.i16(int16_t(images.size()));
        for (const SamImage& im : images)
            w.str(im.name).i16(im.width).i16(im.height).i32(im.a).i32(im.b).i32(im.c).i32(im.d).i16(im.tx).i16(im.ty);
        w.i16(frameCount ? *frameCount : int16_t(frames.size()));
        for (const SamFrame& f : frames) {
            const uint8_t flags = uint8_t((f.removes.empty() ? 0 : 1) | (f.adds.empty() ? 0 : 2) |
                                          (f.moves.empty() ? 0 : 4) | (f.label ? 8 : 0));
            w.u8(flags);
            if (!f.removes.empty()) {
                w.u8(uint8_t(f.removes.size()));
                for (int16_t id : f.removes)
                    w.i16(id);
            }
            if (!f.adds.empty()) {
                w.u8(uint8_t(f.adds.size()));
                for (const SamAdd& a : f.adds)
                    w.u8(a.idLow).u8(a.idHigh).u8(a.image);
            }
            if (!f.moves.empty()) {
                w.u8(uint8_t(f.moves.size()));
                for (const SamMove& m : f.moves) {
                    w.u8(m.idLow).u8(m.flags);
                    if (m.flags & 0x10)
                        w.i32(m.matrix[0]).i32(m.matrix[1]).i32(m.matrix[2]).i32(m.matrix[3]);
                    else if (m.flags & 0x40)
                        w.i16(m.angle);
                    if (m.flags & 0x08)
                        w.i32(m.x).i32(m.y);
                    else
                        w.i16(int16_t(m.x)).i16(int16_t(m.y));
                    if (m.flags & 0x20)
                        w.u8(m.rgba[0]).u8(m.rgba[1]).u8(m.rgba[2]).u8(m.rgba[3]);
                }
            }
            if (f.label)
                w.str(*f.label);
        }
        return w.bytes;
    }
};

} // namespace giftengine_test
