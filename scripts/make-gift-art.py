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


# --- The devserver's seed gifts -------------------------------------------------------------------
# Per gift in devserver/seed/gifts/<giftId>/: icon.png (60 x 60), small.png (48 x 48: the gift's own
# picture again, as its chat line ends in it; also the particle and shape players'), anim.gif (played once by the GIF player) and anim.zip: the
# vector animation ("*.sam" with its pictures) of a luxury-1 gift, else the frame sequence
# ("anim.xml" over a sprite sheet), which the room plays for small counts and the HD viewer for
# every gift it animates, whatever the gift's kind, so every gift has one. The vector animation's sound effects (audio1.mp3, ...) are not
# kept here: scripts/add-gift-sounds.py makes them with ffmpeg at build time and adds them to a
# copy of the package that the devserver serves.
import io
import os
import zipfile

SEED = "devserver/seed/gifts/"


class Canvas:
    """RGBA pixels, straight alpha, with soft-edged shapes drawn 'over'."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [0.0] * (width * height * 4)

    def blend(self, x, y, rgb, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        alpha = min(1.0, alpha)
        i = (y * self.width + x) * 4
        da = self.px[i + 3]
        oa = alpha + da * (1 - alpha)
        for c in range(3):
            self.px[i + c] = (rgb[c] * alpha + self.px[i + c] * da * (1 - alpha)) / oa if oa > 0 else 0
        self.px[i + 3] = oa

    def shape(self, inside, box, rgb, soft=1.0):
        """`inside(x, y)` answers a signed distance (negative inside) in pixels."""
        x0, y0, x1, y1 = (int(v) for v in box)
        for y in range(max(0, y0 - 2), min(self.height, y1 + 3)):
            for x in range(max(0, x0 - 2), min(self.width, x1 + 3)):
                d = inside(x + 0.5, y + 0.5)
                self.blend(x, y, rgb, 0.5 - d / soft)

    def disc(self, cx, cy, r, rgb):
        self.shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r), rgb)

    def glow(self, cx, cy, r, rgb):
        for y in range(max(0, int(cy - r)), min(self.height, int(cy + r) + 1)):
            for x in range(max(0, int(cx - r)), min(self.width, int(cx + r) + 1)):
                t = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / r
                if t < 1:
                    white = max(0.0, 1 - t * 2.5)
                    self.blend(x, y, tuple(int(c + (255 - c) * white) for c in rgb), (1 - t) ** 1.5)

    def polygon(self, pts, rgb):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]

        def dist(x, y):
            inside = False
            best = 1e9
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
                best = min(best, segment_distance(x, y, ((ax, ay), (bx, by))))
            return -best if inside else best

        self.shape(dist, (min(xs), min(ys), max(xs), max(ys)), rgb)

    def line(self, a, b, width, rgb):
        self.shape(lambda x, y: segment_distance(x, y, (a, b)) - width / 2,
                   (min(a[0], b[0]) - width, min(a[1], b[1]) - width, max(a[0], b[0]) + width,
                    max(a[1], b[1]) + width), rgb)

    def rgba(self):
        return [min(255, int(round(v * 255 if i % 4 == 3 else v))) for i, v in enumerate(self.px)]

    def paste(self, other, ox, oy):
        src = other.px
        for y in range(other.height):
            for x in range(other.width):
                i = (y * other.width + x) * 4
                if src[i + 3] > 0:
                    self.blend(ox + x, oy + y, src[i:i + 3], src[i + 3])


def png_bytes(canvas):
    buf = io.BytesIO()
    rows = b"".join(b"\0" + bytes(canvas.rgba()[y * canvas.width * 4:(y + 1) * canvas.width * 4])
                    for y in range(canvas.height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    buf.write(b"\x89PNG\r\n\x1a\n")
    buf.write(chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)))
    buf.write(chunk(b"IDAT", zlib.compress(rows, 9)))
    buf.write(chunk(b"IEND", b""))
    return buf.getvalue()


def gif_bytes(frames, delay_cs, palette):
    """Frames of palette indices (0 transparent), played once. A clear code before every pixel
    keeps the code width fixed: no dictionary to build, any reader decodes it."""
    width, height = frames[0][0], frames[0][1]
    bits = 1
    while (1 << bits) < len(palette):
        bits += 1
    bits = max(2, bits)
    table = palette + [(0, 0, 0)] * ((1 << bits) - len(palette))
    out = bytearray(b"GIF89a" + struct.pack("<HH", width, height) + bytes([0x80 | (bits - 1), 0, 0]))
    for rgb in table:
        out += bytes(rgb)
    clear, end, code_width = 1 << bits, (1 << bits) + 1, bits + 1
    for _, _, pixels in frames:
        out += b"\x21\xF9\x04" + bytes([0x09]) + struct.pack("<H", delay_cs) + b"\x00\x00"  # restore, transparent 0
        out += b"\x2C" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00" + bytes([bits])
        data = lzw(pixels, bits)
        for at in range(0, len(data), 255):
            block = data[at:at + 255]
            out += bytes([len(block)]) + block
        out += b"\x00"
    out += b"\x3B"
    return bytes(out)


def lzw(pixels, bits):
    """The GIF flavour of LZW: variable code width from bits + 1 up to 12, least significant bit
    first, a clear code when the table is full."""
    clear, end = 1 << bits, (1 << bits) + 1
    out = bytearray()
    acc = count = 0

    def put(code, width):
        nonlocal acc, count
        acc |= code << count
        count += width
        while count >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            count -= 8

    def fresh():
        return {(i,): i for i in range(clear)}, end + 1, bits + 1

    table, next_code, width = fresh()
    put(clear, width)
    run = ()
    for p in pixels:
        longer = run + (p,)
        if longer in table:
            run = longer
            continue
        put(table[run], width)
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            put(clear, width)
            table, next_code, width = fresh()
        run = (p,)
    if run:
        put(table[run], width)
    put(end, width)
    if count:
        out.append(acc & 0xFF)
    return out


def gif_from_canvases(canvases, delay_cs):
    """Quantises RGBA canvases to one shared palette of at most 255 colours plus transparency."""
    colours = {}
    frames = []
    for canvas in canvases:
        rgba = canvas.rgba()
        pixels = []
        for i in range(0, len(rgba), 4):
            if rgba[i + 3] < 128:
                pixels.append(0)
                continue
            key = (rgba[i] // 32 * 32 + 16, rgba[i + 1] // 32 * 32 + 16, rgba[i + 2] // 32 * 32 + 16)
            if key not in colours:
                colours[key] = len(colours) + 1
            pixels.append(colours[key])
        frames.append((canvas.width, canvas.height, pixels))
    assert len(colours) < 256
    palette = [(0, 0, 0)] + sorted(colours, key=colours.get)
    return gif_bytes(frames, delay_cs, palette)


def sam_bytes(fps, width, height, images, frames, labels=None):
    """A vector animation: `images` [(name, w, h)], `frames` [(adds [(id, image)], moves
    [(id, x, y, angle_mrad or None, (r, g, b, a) or None)], removes [id])], positions in pixels.
    The first frame carries the label "mixed", the section the player starts; `labels` {frame:
    name} start further sections (audio1, audio2, ... play with the sounds of those names)."""
    labels = dict(labels or {})
    labels[0] = "mixed"
    out = bytearray()
    i16 = lambda v: struct.pack("<h", int(v))
    i32 = lambda v: struct.pack("<i", int(v))
    s = lambda t: i16(len(t)) + t.encode()
    out += i32(0x2E53414D) + i32(1) + bytes([fps]) + i32(0) + i32(0) + i32(width * 20) + i32(height * 20)
    out += i16(len(images))
    for name, w, h in images:
        out += s(name) + i16(w) + i16(h) + i32(1310720) + i32(0) + i32(0) + i32(1310720) + i16(-w * 10) + i16(-h * 10)
    out += i16(len(frames))
    for index, (adds, moves, removes) in enumerate(frames):
        label = labels.get(index)
        out += bytes([(1 if removes else 0) | (2 if adds else 0) | (4 if moves else 0) | (8 if label else 0)])
        if removes:
            out += bytes([len(removes)]) + b"".join(i16(r) for r in removes)
        if adds:
            out += bytes([len(adds)]) + b"".join(bytes([oid & 0xFF, oid >> 8, image]) for oid, image in adds)
        if moves:
            out += bytes([len(moves)])
            for oid, x, y, angle, colour in moves:
                flags = ((oid >> 8) & 3) | 0x08 | (0x40 if angle is not None else 0) | (0x20 if colour else 0)
                out += bytes([oid & 0xFF, flags])
                if angle is not None:
                    out += i16(angle)
                out += i32(x * 20) + i32(y * 20)
                if colour:
                    out += bytes(colour)
        if label:
            out += s(label)
    return bytes(out)


def sheet_plist(frames, texture):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>frames</key><dict>\n')
    for name, x, y, w, h in frames:
        text += ("<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>"
                 "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                 "<key>sourceSize</key><string>{%d,%d}</string></dict>\n" % (name, x, y, w, h, w, h))
    return text + ("</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                   "<key>textureFileName</key><string>%s</string></dict></dict></plist>\n" % texture)


def zip_bytes(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 12, 10, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    return buf.getvalue()


def rose(size, bloom=1.0):
    c = Canvas(size, size)
    k = size / 60
    c.line((30 * k, 34 * k), (30 * k, 58 * k), 3.5 * k, (40, 140, 50))
    c.polygon([(30 * k, 48 * k), (42 * k, 40 * k), (36 * k, 50 * k)], (60, 170, 60))
    for i in range(5):
        a = i * 2 * math.pi / 5 - math.pi / 2
        c.disc(30 * k + math.cos(a) * 9 * k * bloom, 24 * k + math.sin(a) * 9 * k * bloom, 10 * k, (200, 20, 50))
    c.disc(30 * k, 24 * k, 8 * k, (235, 50, 80))
    c.disc(30 * k, 24 * k, 4 * k, (150, 10, 40))
    return c


def lollipop(size, turn=0.0):
    # Coloured through to a deep pink rim, on a stick with a brown edge: no part is as pale as the
    # room panel's light ground or as dark as the HD viewer's, so both show the whole candy (a pale
    # disc behind separate wedges read as a pinwheel on the light one). Eight arms of four colours
    # curl from the centre, a swirl, not the straight vanes of a pinwheel.
    c = Canvas(size, size)
    k = size / 60
    c.line((30 * k, 34 * k), (30 * k, 58 * k), 5 * k, (150, 105, 60))
    c.line((30 * k, 34 * k), (30 * k, 57.5 * k), 2.6 * k, (240, 205, 150))
    c.disc(30 * k, 22 * k, 19 * k, (185, 25, 95))
    colours = [(240, 60, 140), (60, 180, 240), (250, 200, 40), (120, 210, 90)]
    radius, arms, curl = 17 * k, 8, 2.2
    for i in range(arms):
        a0 = turn + i * 2 * math.pi / arms
        a1 = a0 + 2 * math.pi / arms
        steps = [radius * j / 8 for j in range(1, 9)]
        edge0 = [(30 * k + math.cos(a0 + curl * r / radius) * r, 22 * k + math.sin(a0 + curl * r / radius) * r)
                 for r in steps]
        edge1 = [(30 * k + math.cos(a1 + curl * r / radius) * r, 22 * k + math.sin(a1 + curl * r / radius) * r)
                 for r in reversed(steps)]
        rim = [(30 * k + math.cos(a0 + curl + (a1 - a0) * t / 4) * radius,
                22 * k + math.sin(a0 + curl + (a1 - a0) * t / 4) * radius) for t in range(1, 4)]
        c.polygon([(30 * k, 22 * k)] + edge0 + rim + edge1, colours[i % 4])
    c.disc(30 * k, 22 * k, 2.5 * k, (185, 25, 95))
    return c


def car(width, height, wheel_turn=0.0, lights=True):
    c = Canvas(width, height)
    k = width / 120
    body = [(8, 46), (14, 34), (40, 30), (54, 18), (86, 18), (100, 30), (114, 34), (116, 46), (110, 52), (10, 52)]
    c.polygon([(x * k, y * k) for x, y in body], (215, 25, 35))
    c.polygon([(x * k, y * k) for x, y in [(58, 22), (84, 22), (94, 31), (50, 31)]], (150, 210, 240))
    c.line((12 * k, 40 * k), (112 * k, 40 * k), 1.5 * k, (255, 120, 120))
    if lights:
        c.glow(116 * k, 38 * k, 10 * k, (255, 240, 150))
    for wx in (30, 94):
        # Tyres of a dark grey that still shows on the HD viewer's dark ground.
        c.disc(wx * k, 52 * k, 10 * k, (75, 75, 85))
        c.disc(wx * k, 52 * k, 5 * k, (190, 190, 200))
        a = wheel_turn
        c.line((wx * k + math.cos(a) * 5 * k, 52 * k + math.sin(a) * 5 * k),
               (wx * k - math.cos(a) * 5 * k, 52 * k - math.sin(a) * 5 * k), 1.5 * k, (60, 60, 70))
    return c


def crown(width, height, sparkle=0):
    c = Canvas(width, height)
    k = width / 160
    pts = [(20, 110), (14, 40), (50, 76), (80, 22), (110, 76), (146, 40), (140, 110)]
    c.polygon([(x * k, y * k) for x, y in pts], (250, 200, 40))
    c.polygon([(x * k, y * k) for x, y in [(20, 98), (140, 98), (140, 112), (20, 112)]], (220, 160, 20))
    for x, colour in ((50, (220, 30, 60)), (80, (40, 120, 230)), (110, (40, 180, 90))):
        c.disc(x * k, 88 * k, 6 * k, colour)
    for x, y in ((14, 40), (80, 22), (146, 40)):
        c.disc(x * k, y * k, 5 * k, (255, 240, 180))
    spots = [(30, 30), (128, 20), (70, 60), (150, 90), (10, 80), (100, 45)]
    for i, (x, y) in enumerate(spots):
        if (i + sparkle) % 3 == 0:
            c.line((x * k - 7 * k, y * k), (x * k + 7 * k, y * k), 2 * k, (255, 255, 255))
            c.line((x * k, y * k - 7 * k), (x * k, y * k + 7 * k), 2 * k, (255, 255, 255))
    return c


def seed_gift(gift_id, icon, small, gif, package=None):
    folder = SEED + str(gift_id) + "/"
    os.makedirs(folder, exist_ok=True)
    files = {"icon.png": png_bytes(icon), "small.png": png_bytes(small), "anim.gif": gif}
    if package:
        files["anim.zip"] = zip_bytes(package)
    for name, data in files.items():
        with open(folder + name, "wb") as f:
            f.write(data)


def lollipop_package():
    # 72 frames at 24 fps: the lollipop swings in from the left spinning ("mixed", silent), stops in
    # the middle and six stars burst out of it (audio1, a chime) and fade (audio2, from frame 52).
    images = [("lollipop.png", 120, 120), ("star.png", 40, 40)]
    frames = []
    for f in range(72):
        adds, moves, removes = [], [], []
        if f == 0:
            adds.append((1, 0))
        t = min(1.0, f / 30)
        x = -60 + (320 + 60) * (1 - (1 - t) ** 3)
        moves.append((1, x, 170, int(-f * 180) if f < 30 else 0, None))
        if f == 30:
            adds += [(10 + i, 1) for i in range(6)]
        if f >= 30:
            u = (f - 30) / 41
            for i in range(6):
                a = i * math.pi / 3 + u
                alpha = int(255 * (1 - u))
                moves.append((10 + i, 320 + math.cos(a) * 230 * u, 170 + math.sin(a) * 140 * u, None,
                              (255, 255, 255, alpha)))
        frames.append((adds, moves, removes))
    star = Canvas(40, 40)
    star.polygon([(20 + math.cos(i * math.pi / 5 - math.pi / 2) * (18 if i % 2 == 0 else 8),
                   20 + math.sin(i * math.pi / 5 - math.pi / 2) * (18 if i % 2 == 0 else 8)) for i in range(10)],
                 (255, 215, 60))
    return [("lollipop.sam", sam_bytes(24, 640, 340, images, frames, {30: "audio1", 52: "audio2"})), ("lollipop.png", png_bytes(lollipop(120))),
            ("star.png", png_bytes(star))]


def sequence_package(name, frames, width, height, delay=0.1, cols=4):
    """A frame sequence: the frames on one sprite sheet (`name`.png, `cols` to a row, named
    `name`00.png ...), its plist, and anim.xml playing them `delay` seconds apart."""
    sheet = Canvas(width * cols, height * ((len(frames) + cols - 1) // cols))
    names = []
    xml = "<root><plist>%s.plist</plist><animation><name>untitle0</name><delay>%g</delay>" % (name, delay)
    for i, frame in enumerate(frames):
        sheet.paste(frame, (i % cols) * width, (i // cols) * height)
        names.append(("%s%02d.png" % (name, i), (i % cols) * width, (i // cols) * height, width, height))
        xml += "<spriteFrame>%s%02d.png</spriteFrame>" % (name, i)
    xml += "</animation></root>"
    return [("anim.xml", xml.encode()), (name + ".plist", sheet_plist(names, name + ".png").encode()),
            (name + ".png", png_bytes(sheet))]


def car_package():
    # 12 frames of 240 x 140, 0.1 s apart: the car rocks on turning wheels with speed lines.
    w, h = 240, 140
    frames = []
    for i in range(12):
        frame = Canvas(w, h)
        for j in range(4):
            y = 40 + j * 18 + (i * 7 + j * 13) % 9
            length = 30 + (i * 11 + j * 17) % 40
            x = (i * 37 + j * 53) % 60
            frame.line((x, y), (x + length, y), 3, (255, 255, 255))
        body = car(200, 120, i * math.pi / 3, lights=i % 2 == 0)
        frame.paste(body, 36, 8 + (1 if i % 2 else 0))
        frames.append(frame)
    return sequence_package("car", frames, w, h)


def rose_package():
    # 12 frames of 160 x 160, 0.1 s apart: the rose opens from a bud in a pink glow, sparkles
    # circling it, and closes a little again. The player shows a frame sequence for at least 3 s.
    frames = []
    for i in range(12):
        frame = Canvas(160, 160)
        frame.glow(80, 66, 40 + 4 * min(i, 11 - i), (255, 120, 160))
        frame.paste(rose(120, 0.5 + 0.1 * min(i, 7)), 20, 22)
        for j in range(3):
            a = i * math.pi / 6 + j * 2 * math.pi / 3
            x, y = 80 + math.cos(a) * 62, 70 + math.sin(a) * 52
            frame.line((x - 5, y), (x + 5, y), 2, (255, 255, 255))
            frame.line((x, y - 5), (x, y + 5), 2, (255, 255, 255))
        frames.append(frame)
    return sequence_package("rose", frames, 160, 160)


def crown_package():
    # 9 frames of 200 x 160, 0.12 s apart: the crown's sparkles move round it, as in its picture.
    return sequence_package("crown", [crown(200, 160, i) for i in range(9)], 200, 160, 0.12)


seed_gift(1001, rose(60), rose(48),
          gif_from_canvases([rose(96, 0.8 + 0.1 * (i % 3)) for i in range(6)], 15), rose_package())
seed_gift(1002, lollipop(60), lollipop(48),
          gif_from_canvases([lollipop(96, i * math.pi / 8) for i in range(8)], 10), lollipop_package())
seed_gift(2001, car(60, 60), car(48, 48),
          gif_from_canvases([car(120, 80, i * math.pi / 3) for i in range(6)], 10), car_package())
seed_gift(2002, crown(60, 60), crown(48, 48),
          gif_from_canvases([crown(200, 160, i) for i in range(9)], 12), crown_package())
