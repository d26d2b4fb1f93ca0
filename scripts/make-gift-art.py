#!/usr/bin/env python3
"""Writes the gift art that ships in the application package: the count digits 0.png .. 9.png
(32 x 42 pixels, drawn in 16 x 21 points) and the shape point files of the gift counts that make
a figure (805 x 500 canvas, origin top left). Run from the source root; rewrites Luvo/Resources."""
import math
import struct
import zlib

OUT = "Luvo/Resources/"


def write_png(path, width, height, pixels):
    rows = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


# Seven segments: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle,
# as strokes on a 0..1 x 0..1 box (y down).
SEGMENTS = {
    "a": ((0.15, 0.05), (0.85, 0.05)), "b": ((0.85, 0.05), (0.85, 0.5)), "c": ((0.85, 0.5), (0.85, 0.95)),
    "d": ((0.15, 0.95), (0.85, 0.95)), "e": ((0.15, 0.5), (0.15, 0.95)), "f": ((0.15, 0.05), (0.15, 0.5)),
    "g": ((0.15, 0.5), (0.85, 0.5)),
}
DIGITS = {"0": "abcdef", "1": "bc", "2": "abged", "3": "abgcd", "4": "fgbc", "5": "afgcd", "6": "afgedc",
          "7": "abc", "8": "abcdefg", "9": "abcdfg"}


def segment_distance(px, py, seg):
    (x1, y1), (x2, y2) = seg
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def digit_png(digit):
    width, height = 32, 42
    pixels = []
    for y in range(height):
        for x in range(width):
            u, v = (x + 0.5) / width, (y + 0.5) / height
            d = min(segment_distance(u * 0.75, v, ((a[0] * 0.75, a[1]), (b[0] * 0.75, b[1])))
                    for a, b in (SEGMENTS[s] for s in DIGITS[digit]))
            d *= height
            if d < 2.6:  # gold core
                shade = 1.0 - v * 0.35
                pixels += [255, int(214 * shade), int(40 * shade), 255]
            elif d < 4.4:  # dark red rim
                alpha = int(255 * min(1.0, (4.4 - d) / 0.8))
                pixels += [150, 20, 20, alpha]
            else:
                pixels += [0, 0, 0, 0]
    write_png(OUT + digit + ".png", width, height, pixels)


def along(points, step):
    """Points every `step` along the polyline."""
    out = []
    for (x1, y1), (x2, y2) in zip(points, points[1:]):
        n = max(1, int(math.hypot(x2 - x1, y2 - y1) / step))
        out += [(x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n) for i in range(n)]
    out.append(points[-1])
    return out


def text_points(text, left, top, width, height, step):
    """Seven-segment glyphs (and V, X, L, O, E) side by side in the box."""
    glyph_w = width / len(text)
    letters = {"L": "fed", "O": "abcdef", "E": "afged"}
    pts = []
    for i, ch in enumerate(text):
        x0 = left + i * glyph_w

        def box(p):
            return (x0 + p[0] * glyph_w, top + p[1] * height)

        if ch == "V":
            pts += along([box((0.1, 0.05)), box((0.5, 0.95)), box((0.9, 0.05))], step)
        elif ch == "X":
            pts += along([box((0.1, 0.05)), box((0.9, 0.95))], step)
            pts += along([box((0.9, 0.05)), box((0.1, 0.95))], step)
        else:
            for s in letters.get(ch, DIGITS.get(ch, "")):
                a, b = SEGMENTS[s]
                pts += along([box(a), box(b)], step)
    return pts


def heart(cx, cy, size, count):
    pts = []
    for i in range(count):
        t = 2 * math.pi * i / count
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 32, cy - y * size / 32))
    return pts


def circle(cx, cy, r, count, start=0.0, end=2 * math.pi):
    return [(cx + r * math.cos(start + (end - start) * i / count), cy + r * math.sin(start + (end - start) * i / count))
            for i in range(count)]


def write_points(name, pts):
    dedup = []
    for p in pts:
        q = (int(round(p[0])), int(round(p[1])))
        if q not in dedup:
            dedup.append(q)
    with open(OUT + name, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<shape>\n<points leftWidth="0">\n')
        for x, y in dedup:
            f.write('<point x="%d" y="%d"/>\n' % (x, y))
        f.write("</points>\n</shape>\n")


for digit in DIGITS:
    digit_png(digit)

write_points("v.xml", text_points("V", 252, 60, 300, 380, 18))
write_points("x.xml", text_points("X", 252, 60, 300, 380, 18))
write_points("xin.xml", heart(402, 250, 420, 90))
write_points("xiaolian.xml", circle(402, 250, 200, 70) + circle(330, 190, 22, 10) + circle(474, 190, 22, 10)
             + circle(402, 250, 120, 22, 0.5, math.pi - 0.5))
write_points("love.xml", text_points("LOVE", 90, 110, 625, 280, 22))
write_points("v520.xml", text_points("520", 160, 90, 485, 320, 20))
write_points("v1314.xml", text_points("1314", 110, 100, 585, 300, 20))
write_points("v3344.xml", text_points("3344", 110, 100, 585, 300, 20))
