#!/usr/bin/env python3
"""Draws the pictures of the room's seat area and bid dialog.

    scripts/make-seat-pictures.py [output folder, default Luvo/Resources]

Writes, at twice their size in points: sfcw-btn1-n/-p (blue bid button, 50 x 22), sfcw-btn2-n/-p
(orange bid button), sfcw-btn3 (free parking spot, 52 x 45), sfcw-btn4 (empty sofa seat, 55 x 55),
yinshen_head (a mystery holder, 55 x 55) and qc-btn-n/-p (the bid price field, 230 x 35, stretched
by the dialog). Only the standard library is used; the output is the same on every run.
"""

import os
import struct
import sys
import zlib

SAMPLES = 3


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..1 for a point in pixels; averaged over SAMPLES^2."""
    raw = bytearray()
    n = SAMPLES * SAMPLES
    for py in range(height):
        raw.append(0)
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = pixel(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / n
            if acc[3] > 0:
                rgba = (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], alpha)
            else:
                rgba = (0, 0, 0, 0)
            raw.extend(int(round(c * 255)) for c in rgba)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)


CLEAR = (0, 0, 0, 0)


def in_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def outlined_button(colour, filled):
    w, h = 100, 44

    def pixel(x, y):
        if not in_round_rect(x, y, 1, 1, w - 1, h - 1, 20):
            return CLEAR
        if filled or not in_round_rect(x, y, 4, 4, w - 4, h - 4, 17):
            return colour
        return rgb(255, 255, 255)

    return w, h, pixel


def sofa(x, y):
    # A grey seat: a round cushion with a back and two arms.
    grey, dark = rgb(214, 220, 228), rgb(168, 178, 190)
    if in_round_rect(x, y, 18, 22, 92, 64, 12):
        return grey
    if in_round_rect(x, y, 8, 46, 102, 92, 14):
        return dark if (y > 84) else grey
    if (x - 55) ** 2 + (y - 55) ** 2 <= 53 ** 2 and not (x - 55) ** 2 + (y - 55) ** 2 <= 50 ** 2:
        return rgb(229, 233, 238)
    return CLEAR


def parking(x, y):
    # A green bay with a white "P" on the left; the tile writes "free" on its right half.
    if not in_round_rect(x, y, 1, 1, 103, 89, 12):
        return CLEAR
    p = (14 <= x <= 22 and 22 <= y <= 70) or (
        (x - 27) ** 2 + (y - 34) ** 2 <= 14 ** 2 and not (x - 27) ** 2 + (y - 34) ** 2 <= 7 ** 2 and x >= 22)
    return rgb(255, 255, 255) if p else rgb(112, 196, 120)


def mystery(x, y):
    # A dark head and shoulders on a lighter disc.
    d = (x - 55) ** 2 + (y - 55) ** 2
    if d > 55 ** 2:
        return CLEAR
    head = (x - 55) ** 2 + (y - 44) ** 2 <= 19 ** 2
    body = (x - 55) ** 2 / 34 ** 2 + (y - 100) ** 2 / 30 ** 2 <= 1
    return rgb(90, 96, 110) if head or body else rgb(200, 204, 214)


def price_field(pressed):
    w, h = 460, 70

    def pixel(x, y):
        if not in_round_rect(x, y, 1, 1, w - 1, h - 1, 10):
            return CLEAR
        if not in_round_rect(x, y, 3, 3, w - 3, h - 3, 8):
            return rgb(96, 184, 234) if pressed else rgb(204, 204, 204)
        return rgb(240, 248, 255) if pressed else rgb(255, 255, 255)

    return w, h, pixel


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Luvo", "Resources")
    blue, orange = rgb(96, 184, 234), rgb(255, 196, 36)
    pictures = {
        "sfcw-btn1-n": outlined_button(blue, False),
        "sfcw-btn1-p": outlined_button(blue, True),
        "sfcw-btn2-n": outlined_button(orange, False),
        "sfcw-btn2-p": outlined_button(orange, True),
        "sfcw-btn3": (104, 90, parking),
        "sfcw-btn4": (110, 110, sofa),
        "yinshen_head": (110, 110, mystery),
        "qc-btn-n": price_field(False),
        "qc-btn-p": price_field(True),
    }
    for name, (w, h, pixel) in pictures.items():
        png(os.path.join(folder, name + "@2x.png"), w, h, pixel)


if __name__ == "__main__":
    main()
