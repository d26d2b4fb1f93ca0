#!/usr/bin/env python3
"""Draws the level badges and the classic emoticons of the application package.

    scripts/make-package-pictures.py [output folder, default Luvo/Resources]

Writes lv1@2x.png .. lv55@2x.png (host levels, 34 x 16 points), v0@2x.png .. v29@2x.png (wealth
levels, 44 x 16 points, 58 x 16 from level 23 on) and the 35 emoticons 01good.gif .. 35grievance.gif
(40 x 40, plain names: the chat pages load them beside themselves). Only the standard library is
used, so the pictures can be made again anywhere; the output is the same on every run.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

# --- Drawing ------------------------------------------------------------------------------------
# A picture is a list of layers (coverage function, RGBA colour), painted in order. A coverage
# function answers whether a point (in pixels, y downwards) lies inside the shape.


def render(width, height, layers, background=(0, 0, 0, 0)):
    """Paints the layers with SUPERSAMPLE x SUPERSAMPLE samples per pixel; returns RGBA rows."""
    rows = []
    step = 1.0 / SUPERSAMPLE
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUPERSAMPLE):
                y = py + (sy + 0.5) * step
                for sx in range(SUPERSAMPLE):
                    x = px + (sx + 0.5) * step
                    r, g, b, a = background
                    for inside, colour in layers:
                        if inside(x, y):
                            cr, cg, cb, ca = colour
                            r = cr * ca + r * (1 - ca)
                            g = cg * ca + g * (1 - ca)
                            b = cb * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            alpha = acc[3] / n
            if alpha > 0:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], alpha))
            else:
                row.append((0.0, 0.0, 0.0, 0.0))
        rows.append(row)
    return rows


def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def ring(cx, cy, radius, width):
    return lambda x, y: (radius - width) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length = dx * dx + dy * dy
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
        qx, qy = ax + t * dx, ay + t * dy
        return (x - qx) ** 2 + (y - qy) ** 2 <= (width / 2) ** 2
    return inside


def arc(cx, cy, radius, width, start, end):
    """A stroke along a circle between two angles (degrees, 0 = right, 90 = down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - radius) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = start % 360, end % 360
        return lo <= angle <= hi if lo <= hi else angle >= lo or angle <= hi
    return inside


def star(cx, cy, outer, inner, points=5):
    corners = []
    for i in range(points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.pi * i / points - math.pi / 2
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(corners)


def heart(cx, cy, size):
    def inside(x, y):
        u = (x - cx) / size
        v = -(y - cy) / size + 0.25
        return (u * u + v * v - 0.5) ** 3 - u * u * v ** 3 * 0.9 <= 0
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


# A 5 x 7 pixel font for the badge texts.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
}


def text(string, x0, y0, cell):
    """Pixel-font text with its top left corner at (x0, y0); one font pixel is cell x cell."""
    def inside(x, y):
        gx = int(math.floor((x - x0) / cell))
        gy = int(math.floor((y - y0) / cell))
        if gy < 0 or gy >= 7 or gx < 0:
            return False
        index, column = divmod(gx, 6)  # five columns and one of spacing
        if index >= len(string) or column == 5:
            return False
        return FONT[string[index]][gy][column] == "1"
    return inside


def text_width(string, cell):
    return (len(string) * 6 - 1) * cell


# --- Level badges --------------------------------------------------------------------------------

HOST_TIERS = [  # up to level, fill, border
    (10, rgb(102, 187, 106), rgb(56, 142, 60)),
    (20, rgb(66, 165, 245), rgb(21, 101, 192)),
    (30, rgb(171, 71, 188), rgb(123, 31, 162)),
    (40, rgb(255, 167, 38), rgb(239, 108, 0)),
    (50, rgb(239, 83, 80), rgb(198, 40, 40)),
    (55, rgb(255, 202, 40), rgb(255, 143, 0)),
]

WEALTH_TIERS = [
    (0, rgb(176, 190, 197), rgb(120, 144, 156)),
    (5, rgb(128, 203, 196), rgb(0, 137, 123)),
    (10, rgb(79, 195, 247), rgb(2, 136, 209)),
    (15, rgb(121, 134, 203), rgb(48, 63, 159)),
    (22, rgb(240, 98, 146), rgb(194, 24, 91)),
    (29, rgb(255, 202, 40), rgb(230, 81, 0)),
]

WHITE = rgb(255, 255, 255)


def tier(tiers, level):
    for top, fill, border in tiers:
        if level <= top:
            return fill, border
    return tiers[-1][1], tiers[-1][2]


def badge(width, height, fill, border, emblem, label):
    cell = 2.4
    label_width = text_width(label, cell)
    emblem_width = height - 8
    x_text = 6 + emblem_width + (width - 6 - emblem_width - 6 - label_width) / 2 + 1
    y_text = (height - 7 * cell) / 2
    return render(width, height, [
        (rounded_rect(0, 0, width, height, height / 2), border),
        (rounded_rect(2, 2, width - 2, height - 2, height / 2 - 2), fill),
        (emblem(6 + emblem_width / 2, height / 2, emblem_width / 2), WHITE),
        (text(label, x_text, y_text, cell), WHITE),
    ])


def host_badge(level):
    fill, border = tier(HOST_TIERS, level)
    return badge(68, 32, fill, border, lambda cx, cy, r: star(cx, cy, r, r * 0.45), str(level))


def wealth_badge(level):
    fill, border = tier(WEALTH_TIERS, level)
    width = 116 if level >= 23 else 88
    diamond = lambda cx, cy, r: polygon([(cx, cy - r), (cx + r * 0.8, cy - r * 0.3), (cx, cy + r),
                                         (cx - r * 0.8, cy - r * 0.3)])
    return badge(width, 32, fill, border, diamond, "V" + str(level))


# --- Emoticons -----------------------------------------------------------------------------------

SKIN = rgb(255, 213, 79)
SKIN_EDGE = rgb(230, 150, 20)
INK = rgb(93, 64, 55)
RED = rgb(229, 57, 53)
PINK = rgb(244, 143, 177, 0.8)
BLUE = rgb(100, 181, 246)
FACES = {"red": rgb(239, 108, 80), "green": rgb(174, 213, 129), "grey": rgb(176, 176, 176)}

C = 20.0  # centre of the 40 x 40 face


def eyes(kind):
    left, right, y = 14.0, 26.0, 16.5
    if kind == "dot":
        return [(circle(left, y, 2.2), INK), (circle(right, y, 2.2), INK)]
    if kind == "happy":
        return [(arc(left, y + 1.5, 3, 1.6, 200, 340), INK), (arc(right, y + 1.5, 3, 1.6, 200, 340), INK)]
    if kind == "closed":
        return [(segment(left - 3, y, left + 3, y, 1.6), INK), (segment(right - 3, y, right + 3, y, 1.6), INK)]
    if kind == "sad":
        return [(arc(left, y - 1.5, 3, 1.6, 20, 160), INK), (arc(right, y - 1.5, 3, 1.6, 20, 160), INK)]
    if kind == "heart":
        return [(heart(left, y, 3.6), RED), (heart(right, y, 3.6), RED)]
    if kind == "x":
        return [(union(segment(left - 2.5, y - 2.5, left + 2.5, y + 2.5, 1.6),
                       segment(left - 2.5, y + 2.5, left + 2.5, y - 2.5, 1.6)), INK),
                (union(segment(right - 2.5, y - 2.5, right + 2.5, y + 2.5, 1.6),
                       segment(right - 2.5, y + 2.5, right + 2.5, y - 2.5, 1.6)), INK)]
    if kind == "big":
        return [(circle(left, y, 4), WHITE), (circle(right, y, 4), WHITE),
                (circle(left + 0.8, y + 0.8, 2.4), INK), (circle(right + 0.8, y + 0.8, 2.4), INK),
                (circle(left + 1.6, y - 0.4, 0.9), WHITE), (circle(right + 1.6, y - 0.4, 0.9), WHITE)]
    if kind == "angry":
        return [(circle(left, y + 1, 2), INK), (circle(right, y + 1, 2), INK),
                (segment(left - 3.5, y - 4.5, left + 3, y - 2, 1.6), INK),
                (segment(right + 3.5, y - 4.5, right - 3, y - 2, 1.6), INK)]
    if kind == "star":
        return [(star(left, y, 4, 1.8), RED), (star(right, y, 4, 1.8), RED)]
    if kind == "glasses":
        return [(rounded_rect(8.5, 13, 18.5, 19.5, 2.5), INK), (rounded_rect(21.5, 13, 31.5, 19.5, 2.5), INK),
                (segment(18, 15, 22, 15, 1.4), INK), (segment(10.5, 14.5, 13, 14.5, 1), WHITE)]
    if kind == "side":  # looking aside
        return [(circle(left + 1.8, y, 2.2), INK), (circle(right + 1.8, y, 2.2), INK),
                (segment(left - 3, y - 4, left + 3, y - 4, 1.4), INK), (segment(right - 3, y - 4, right + 3, y - 4, 1.4), INK)]
    if kind == "wink":
        return [(arc(left, y + 1.5, 3, 1.6, 200, 340), INK), (circle(right, y, 2.2), INK)]
    if kind == "jiong":
        return [(segment(left - 3, y - 2, left + 3, y + 1, 1.6), INK), (segment(right + 3, y - 2, right - 3, y + 1, 1.6), INK)]
    raise ValueError(kind)


def mouth(kind):
    y = 26.0
    if kind == "smile":
        return [(arc(C, y - 4, 6, 1.8, 30, 150), INK)]
    if kind == "grin":
        return [(lambda x, yy: yy >= y - 1 and ellipse(C, y - 1, 7, 6)(x, yy), INK),
                (lambda x, yy: yy >= y + 2.2 and ellipse(C, y - 1, 5, 4.2)(x, yy), RED)]
    if kind == "frown":
        return [(arc(C, y + 5, 6, 1.8, 210, 330), INK)]
    if kind == "o":
        return [(ellipse(C, y + 1, 3, 3.6), INK)]
    if kind == "flat":
        return [(segment(C - 5, y + 1, C + 5, y + 1, 1.8), INK)]
    if kind == "tongue":
        return [(segment(C - 6, y, C + 6, y, 1.8), INK), (lambda x, yy: yy >= y and ellipse(C + 1.5, y, 3.4, 4.6)(x, yy), RED)]
    if kind == "kiss":
        return [(arc(C + 1, y - 1.5, 2, 1.6, 270, 90), INK), (arc(C + 1, y + 2.2, 2, 1.6, 270, 90), INK)]
    if kind == "wavy":
        return [(union(arc(C - 3, y + 2, 3, 1.6, 200, 340), arc(C + 3, y - 1, 3, 1.6, 20, 160)), INK)]
    if kind == "smirk":
        return [(arc(C + 3, y - 5, 6, 1.8, 40, 120), INK)]
    if kind == "jiong":
        return [(rounded_rect(C - 4, y - 1, C + 4, y + 4, 1), INK)]
    raise ValueError(kind)


def extras(kinds):
    layers = []
    for kind in kinds:
        if kind == "blush":
            layers += [(ellipse(9.5, 23, 3, 1.8), PINK), (ellipse(30.5, 23, 3, 1.8), PINK)]
        elif kind == "sweat":
            layers += [(union(circle(32, 11, 2.4), polygon([(29.8, 10.6), (32, 5.5), (34.2, 10.6)])), BLUE)]
        elif kind == "tear":
            layers += [(union(circle(12, 24, 2), polygon([(10.2, 23.4), (12, 19.5), (13.8, 23.4)])), BLUE),
                       (union(circle(28, 24, 2), polygon([(26.2, 23.4), (28, 19.5), (29.8, 23.4)])), BLUE)]
        elif kind == "zzz":
            layers += [(union(segment(29, 4, 34, 4, 1.2), segment(34, 4, 29, 9, 1.2), segment(29, 9, 34, 9, 1.2)), INK)]
        elif kind == "nosebleed":
            layers += [(segment(17.5, 21, 16.5, 27, 1.8), RED), (segment(22.5, 21, 23.5, 26, 1.8), RED)]
        elif kind == "finger":
            layers += [(rounded_rect(21, 19, 25, 27, 2), SKIN_EDGE)]
        elif kind == "hand":
            layers += [(ellipse(31, 31, 6, 4.5), SKIN_EDGE)]
        elif kind == "thumb":
            layers += [(union(rounded_rect(27, 24, 37, 36, 2.5), rounded_rect(30, 17, 34, 27, 2)), SKIN_EDGE)]
        elif kind == "arrow":
            layers += [(polygon([(33, 3), (38, 9), (35, 9), (35, 14), (31, 14), (31, 9), (28, 9)]), rgb(67, 160, 71))]
        elif kind == "question":
            layers += [(union(arc(33, 6, 3, 1.6, 180, 90), segment(33, 9, 33, 11.5, 1.6), circle(33, 14, 1)), INK)]
        elif kind == "spiral":
            layers += [(arc(C, 3.5, 3, 1.2, 0, 300), INK)]
        elif kind == "vein":
            layers += [(union(segment(29, 5, 34, 10, 1.6), segment(34, 5, 29, 10, 1.6)), RED)]
        else:
            raise ValueError(kind)
    return layers


def face(eye, mouth_kind, extra=(), skin="plain"):
    fill = FACES.get(skin, SKIN)
    layers = [(circle(C, C, 18), SKIN_EDGE), (circle(C, C, 16.6), fill)]
    layers += eyes(eye) + mouth(mouth_kind) + extras(extra)
    return render(40, 40, layers)


EMOTICONS = [  # file name, eyes, mouth, extras, skin
    ("01good", "happy", "smile", ("thumb",), "plain"),
    ("02up", "dot", "smile", ("arrow",), "plain"),
    ("03kiss", "closed", "kiss", ("blush",), "plain"),
    ("04fil", "heart", "smile", ("blush",), "plain"),
    ("05trick", "side", "smirk", (), "plain"),
    ("06revel", "happy", "smile", ("blush",), "plain"),
    ("07excited", "star", "grin", (), "plain"),
    ("08laugh", "happy", "smirk", ("hand",), "plain"),
    ("09indecent", "side", "flat", ("finger",), "plain"),
    ("10badluck", "sad", "wavy", (), "grey"),
    ("11drop", "dot", "flat", ("sweat",), "plain"),
    ("12grief", "sad", "frown", ("tear",), "plain"),
    ("13grimace", "wink", "tongue", (), "plain"),
    ("14laughing", "happy", "grin", (), "plain"),
    ("15lovely", "big", "o", ("blush",), "plain"),
    ("16rage", "angry", "frown", ("vein",), "red"),
    ("17scare", "big", "o", ("sweat",), "plain"),
    ("18sleep", "closed", "o", ("zzz",), "plain"),
    ("19bye", "happy", "smile", ("hand",), "plain"),
    ("20moving", "happy", "smile", ("tear",), "plain"),
    ("21dizzy", "x", "wavy", ("spiral",), "plain"),
    ("22awesome", "glasses", "smirk", (), "plain"),
    ("23jiong", "jiong", "jiong", (), "plain"),
    ("24snicker", "wink", "smirk", ("hand",), "plain"),
    ("25doubt", "side", "flat", ("question",), "plain"),
    ("26guise", "closed", "smirk", (), "plain"),
    ("27sorry", "sad", "flat", ("sweat",), "plain"),
    ("28nosebleed", "heart", "flat", ("nosebleed",), "plain"),
    ("29contempt", "side", "frown", (), "plain"),
    ("30idle", "closed", "flat", (), "plain"),
    ("31ashamed", "closed", "wavy", ("blush",), "plain"),
    ("32lovely", "big", "smile", ("blush",), "plain"),
    ("33vomit", "x", "o", (), "green"),
    ("34sleeping", "closed", "flat", ("zzz",), "plain"),
    ("35grievance", "big", "wavy", ("tear",), "plain"),
]


# --- Encoders ------------------------------------------------------------------------------------

def to_bytes(value):
    return max(0, min(255, int(round(value * 255))))


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((to_bytes(r), to_bytes(g), to_bytes(b), to_bytes(a)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def lzw_encode(indices, min_code_size):
    """GIF's variable-length LZW, with a clear code whenever the table is full."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bit_buffer, bit_count = 0, 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, code_size = reset()
    emit(clear, code_size)
    current = (indices[0],)
    for index in indices[1:]:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], code_size)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear, code_size)
            table, next_code, code_size = reset()
        current = (index,)
    emit(table[current], code_size)
    emit(end, code_size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def lzw_decode(data, min_code_size, count):
    """The reader's side of lzw_encode, to check every picture before it is written."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    position, bits, value = 0, 0, 0
    out = []
    table, code_size, previous = None, min_code_size + 1, None
    while True:
        while bits < code_size:
            value |= data[position] << bits
            position += 1
            bits += 8
        code = value & ((1 << code_size) - 1)
        value >>= code_size
        bits -= code_size
        if code == clear:
            table = [(i,) for i in range(clear)] + [None, None]
            code_size, previous = min_code_size + 1, None
            continue
        if code == end:
            return out[:count]
        if previous is None:
            entry = table[code]
        else:
            entry = table[code] if code < len(table) else previous + previous[:1]
            if len(table) < 4096:
                table.append(previous + entry[:1])
        out.extend(entry)
        previous = entry
        if len(table) == (1 << code_size) and code_size < 12:
            code_size += 1


def write_gif(path, rows, matte=(1.0, 1.0, 1.0)):
    """One frame, a 6 x 6 x 6 colour cube plus transparent index 216; edges blended on `matte`."""
    height, width = len(rows), len(rows[0])
    indices = []
    for row in rows:
        for r, g, b, a in row:
            if a < 0.5:
                indices.append(216)
                continue
            r, g, b = (c * a + m * (1 - a) for c, m in zip((r, g, b), matte))
            indices.append(int(round(r * 5)) * 36 + int(round(g * 5)) * 6 + int(round(b * 5)))
    palette = bytearray()
    for i in range(256):
        if i < 216:
            palette += bytes((i // 36 * 51, i // 6 % 6 * 51, i % 6 * 51))
        else:
            palette += b"\x00\x00\x00"
    data = lzw_encode(indices, 8)
    assert lzw_decode(data, 8, len(indices)) == indices, path
    gif = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + bytes(palette)
    gif += b"\x21\xF9\x04\x01\x00\x00" + bytes((216,)) + b"\x00"  # transparency
    gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    for start in range(0, len(data), 255):
        block = data[start:start + 255]
        gif += bytes((len(block),)) + block
    gif += b"\x00\x3B"
    with open(path, "wb") as out:
        out.write(gif)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "Luvo", "Resources")
    for level in range(1, 56):
        write_png(os.path.join(folder, "lv%d@2x.png" % level), host_badge(level))
    for level in range(0, 30):
        write_png(os.path.join(folder, "v%d@2x.png" % level), wealth_badge(level))
    for name, eye, mouth_kind, extra, skin in EMOTICONS:
        write_gif(os.path.join(folder, name + ".gif"), face(eye, mouth_kind, extra, skin))


if __name__ == "__main__":
    main()
