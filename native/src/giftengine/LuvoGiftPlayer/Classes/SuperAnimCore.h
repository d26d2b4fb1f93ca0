// The ".sam" vector-animation format: images placed, moved and removed frame by frame, plus
// named sections. This file reads it (BufferReader, LoadSuperAnimMainDef), keeps loaded files
// and image sprites in two registries, and walks a playing file's objects for drawing.
//
// Layout, little-endian ("string" = int16 length n, then n bytes; n <= 0 is empty):
//   uint32 magic "MAS." (0x2E53414D), uint32 version 1, uint8 fps,
//   int32 x, y, width, height (twentieths of a pixel),
//   int16 image count; per image: string name, int16 width, height,
//     int32 a, b, c, d (/ 20 / 65536), int16 tx, ty (/ 20),
//   int16 frame count (>= 1); per frame: uint8 flags (1 remove, 2 add, 4 move, 8 label), then
//     remove: uint8 count, int16 id each;
//     add: uint8 count, uint8 id low, uint8 id high (3 bits), uint8 image index each;
//     move: uint8 count, uint8 id low, uint8 flags (2 id bits; 0x10 matrix, 0x40 angle,
//       0x08 32-bit position, 0x20 colour), fields as flagged, position always;
//     label: string name.
// Main thread only; one file plays at a time.
#pragma once

#include "native/src/giftengine/scene/Texture.h"
#include "native/src/giftengine/scene/Types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace SuperAnim {

struct SuperAnimMatrix3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static SuperAnimMatrix3 identity() { return {}; }
    static SuperAnimMatrix3 translation(float x, float y) { return {{{1, 0, x}, {0, 1, y}, {0, 0, 1}}}; }
    SuperAnimMatrix3 operator*(const SuperAnimMatrix3& o) const;
    // Product of two matrices whose last row is (0, 0, 1); the result keeps that last row.
    SuperAnimMatrix3 affineProduct(const SuperAnimMatrix3& o) const;
    bool operator==(const SuperAnimMatrix3&) const = default;
};

struct SuperAnimColor {
    int red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const SuperAnimColor&) const = default;
};

// Bytes read from a position counted in bits. Reading past the end yields zeros.
class BufferReader {
public:
    BufferReader(const unsigned char* data, size_t size) : data_(data, data + size) {}
    virtual ~BufferReader() = default;

    uint8_t readByte();
    int16_t readShort();
    int32_t readInt32();
    std::string readString();
    size_t bitPosition() const { return bitPosition_; }

private:
    std::vector<unsigned char> data_;
    size_t bitPosition_ = 0;
};

struct SuperAnimImage {
    std::string spriteId; // key in the sprite registry; "" when no texture was found
    std::string name;     // as in the file
    int width = 0, height = 0;
    SuperAnimMatrix3 transform;
};

struct SuperAnimObject {
    int objectId = 0;
    int imageIndex = 0;
    SuperAnimMatrix3 transform;
    SuperAnimColor color;
};

struct SuperAnimFrame {
    std::vector<SuperAnimObject> objects; // ascending object id
};

struct SuperAnimLabel {
    std::string name;
    int startFrame = 0;
    int endFrame = 0;
};

struct SuperAnimMainDef {
    std::vector<SuperAnimFrame> frames;
    int startFrame = 0;
    int endFrame = 0;
    int fps = 0;
    std::vector<SuperAnimLabel> labels; // by start frame
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<SuperAnimImage> images;
};

// One image file's texture and its centred quad (pixels): tl, bl, tr, br.
struct SuperAnimSprite {
    scene2d::RefPtr<scene2d::Texture2D> texture;
    scene2d::Quad quad;
};

// Reads a ".sam" file and registers it under `fullPath`. Fails, registering nothing, when the
// file cannot be read, has another magic or version, declares no frame, names an image outside
// its folder, or refers to an image index beyond its image table.
bool LoadSuperAnimMainDef(const std::string& fullPath);
SuperAnimMainDef* findDefinition(const std::string& fullPath);
size_t definitionCount();
// Unloads that file's sprites, then drops every definition.
void unloadDefinition(const std::string& fullPath);

// The sprite id (the path itself) for an image file, looked up by file name in the sprite-frame
// cache first, else loaded as a texture; "" (after the message box) when neither has it.
std::string loadSprite(const std::string& imagePath);
SuperAnimSprite* findSprite(const std::string& spriteId);
size_t spriteCount();
// Releases that sprite, then every other one.
void unloadSprite(const std::string& spriteId);

// The playing state of one node over one loaded file.
struct animationHandler {
    std::string definitionKey;
    std::string currentSection;
    int sectionLastFrame = 0;
    float frameCount = 0;
    float currentFrame = 0;
    float rate = 0;
    float width = 0, height = 0;
    bool valid = false;

    // Moves to the first label of that name; false (and invalid) when there is none.
    bool startSection(const std::string& name);
};

// The handler for a file, loading the file first when it is not registered yet.
animationHandler openHandler(const std::string& fullPath);
// Advances by dt seconds; true when the whole frame changed and passed the section's last frame.
bool advanceFrame(animationHandler& handler, float dt);

struct SuperAnimObjDrawInfo {
    std::string spriteId;
    SuperAnimMatrix3 transform;
    SuperAnimColor color{0, 0, 0, 255};
};

void BeginIterateAnimObjDrawInfo();
// The next object of the handler's current frame, interpolated towards the next frame;
// false when the frame has no more objects.
bool IterateAnimObjDrawInfo(const animationHandler& handler, SuperAnimObjDrawInfo& info);

} // namespace SuperAnim
