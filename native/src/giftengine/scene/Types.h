// Plain value types of the 2D scene layer: points, sizes, colours, affine transforms and the
// interleaved vertex the renderers take.
#pragma once

#include <cstdint>

namespace scene2d {

struct Vec2 {
    float x = 0, y = 0;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float k) const { return {x * k, y * k}; }
    bool operator==(const Vec2&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Color4B&) const = default;
};

// Colour with float channels in 0..1 (particle colours).
struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
};

// 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this × other: other applies first.
    Affine operator*(const Affine& o) const
    {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    static Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
};

// One vertex as the GPU takes it: position, colour, texture coordinates; 24 bytes, interleaved.
struct Vertex {
    float x = 0, y = 0, z = 0;
    Color4B color;
    float u = 0, v = 0;
};
static_assert(sizeof(Vertex) == 24);

// A textured quad in the engine's corner order.
struct Quad {
    Vertex tl, bl, tr, br;
};

enum class BlendFactor { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };

struct BlendFunc {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::OneMinusSrcAlpha;
    bool operator==(const BlendFunc&) const = default;
};

// Textures hold premultiplied alpha, so this is the usual blend for them.
inline constexpr BlendFunc kBlendPremultiplied{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
inline constexpr BlendFunc kBlendStraightAlpha{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};

} // namespace scene2d
