#!/usr/bin/env python3
"""Draws the pictures of the group chat's message rows: the text bubbles (normal and pressed), the
picture masks, the voice waves, the retry and sending marks and the placeholders; and the buttons
of the input bar and of its "more" box; the emoticon panel's page dots.

    scripts/make-chat-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run. The bubbles are drawn at the size of their stretch caps (15 left and right,
25 top, 5 or 15 bottom, one stretching point between), so the application stretches only the middle.
"""

from picture_kit import output_folder, pic, S, saver

WHITE = pic.rgb(255, 255, 255)
PRESSED = pic.rgb(222, 226, 230)
BORDER = pic.rgb(214, 214, 214)
ROW = pic.rgb(247, 247, 247)
ACCENT = pic.rgb(96, 184, 234)
DARK = pic.rgb(72, 72, 72)
RED = pic.rgb(240, 80, 70)
GREY = pic.rgb(169, 169, 169)


def bubble(width, height, mine, fill):
    """A rounded bubble with its tail at the top, pointing right (mine) or left."""
    x0, x1 = (2, width - 8) if mine else (8, width - 2)
    tail = [(x1, 14), (width - 1, 18), (x1, 22)] if mine else [(x0, 14), (1, 18), (x0, 22)]
    body = pic.rounded_rect(x0 * S, 2 * S, x1 * S, (height - 1) * S, 6 * S)
    tip = pic.polygon([(x * S, y * S) for x, y in tail])
    outline = pic.union(pic.rounded_rect((x0 - 0.6) * S, 1.4 * S, (x1 + 0.6) * S, (height - 0.4) * S, 6.6 * S),
                        pic.polygon([((x + (0.8 if mine and x > x1 else -0.8 if x < x0 else 0)) * S, y * S)
                                     for x, y in tail]))
    return [(outline, BORDER), (pic.union(body, tip), fill)]


def mask(width, height, mine):
    """Covers the corners of a picture with the row's colour and draws the bubble's edge."""
    hole = bubble(width, height, mine, WHITE)
    inside = pic.union(hole[1][0])
    outline = hole[0][0]
    return [(lambda x, y: not outline(x, y), ROW),
            (lambda x, y: outline(x, y) and not inside(x, y), BORDER)]


def wave(colour, step, mirrored):
    """A speaker with one to three arcs; the colourful one points left (mirrored), as it is turned."""
    cx = 6 if not mirrored else 34
    start, end = (-45, 45) if not mirrored else (135, 225)
    layers = [(pic.circle(cx * S, 20 * S, 3 * S), colour)]
    for radius in (8, 14, 20)[:step]:
        layers.append((pic.arc(cx * S, 20 * S, radius * S, 3 * S, start, end), colour))
    return layers


def main():
    out = output_folder()
    save = saver(out)

    save("ChattingMyTextBG", 31, 31, bubble(31, 31, True, WHITE))
    save("ChattingMyTextBG_Highlighted", 31, 31, bubble(31, 31, True, PRESSED))
    save("ChattingSomeBodyTextBG", 31, 31, bubble(31, 31, False, WHITE))
    save("ChattingSomeBodyTextBG_Highlighted", 31, 31, bubble(31, 31, False, PRESSED))
    save("ChattingMyImageBG", 31, 41, mask(31, 41, True))
    save("ChattingSomeBodyImageBG", 31, 41, mask(31, 41, False))
    for step in (1, 2, 3):
        save("wave_colorful_%d" % step, 40, 40, wave(ACCENT, step, True))
        save("wave_black_%d" % step, 40, 40, wave(DARK, step, False))
    save("ChattingRetry", 24, 24, [(pic.circle(24, 24, 22), RED), (pic.rounded_rect(21, 10, 27, 30, 3), WHITE),
                                   (pic.circle(24, 37, 3.5), WHITE)])
    save("ChattingSending", 20, 20, [(pic.ring(20, 20, 16, 4), GREY), (pic.polygon([(20, 4), (34, 4), (20, 18)]), ROW)])
    save("right_head_bg", 40, 40, [(pic.rounded_rect(0, 0, 80, 80, 6), pic.rgb(205, 210, 216)),
                                   (pic.circle(40, 30, 14), WHITE), (pic.ellipse(40, 76, 26, 22), WHITE)])
    save("dynamic_Default-bg", 60, 60, [(pic.rounded_rect(0, 0, 120, 120, 0), pic.rgb(233, 233, 233)),
                                        (pic.polygon([(20, 96), (52, 52), (76, 80), (88, 66), (104, 96)]), WHITE),
                                        (pic.circle(86, 36, 10), WHITE)])
    # The input bar's buttons (30 points square; "more" 36 x 30): a grey outline circle around
    # a microphone, a keyboard, a smile and a plus.
    def ring_icon(width, inner):
        cx = width * S / 2
        return [(pic.ring(cx, 15 * S, 13 * S, 1.2 * S), GREY)] + [(shape, GREY) for shape in inner(cx)]

    save("chat_voice", 30, 30, ring_icon(30, lambda cx: [
        pic.rounded_rect(cx - 3 * S, 7 * S, cx + 3 * S, 17 * S, 3 * S),
        pic.arc(cx, 14 * S, 6 * S, 1.2 * S, 20, 160),
        pic.segment(cx, 20 * S, cx, 23 * S, 1.2 * S)]))
    keys = [pic.rounded_rect(cx0 - 0.9 * S, (y - 0.9) * S, cx0 + 0.9 * S, (y + 0.9) * S, 0.3 * S)
            for y in (11, 14.5) for cx0 in (15 * S + dx * S for dx in (-6, -3, 0, 3, 6))]
    save("chat_keyboard", 30, 30, ring_icon(30, lambda cx: keys + [
        pic.segment(cx - 5 * S, 19 * S, cx + 5 * S, 19 * S, 1.4 * S)]))
    save("chat_emotion", 30, 30, ring_icon(30, lambda cx: [
        pic.circle(cx - 4 * S, 12 * S, 1.3 * S), pic.circle(cx + 4 * S, 12 * S, 1.3 * S),
        pic.arc(cx, 15 * S, 6 * S, 1.2 * S, 30, 150)]))
    save("chat_more", 36, 30, ring_icon(36, lambda cx: [
        pic.segment(cx - 6 * S, 15 * S, cx + 6 * S, 15 * S, 1.4 * S),
        pic.segment(cx, 9 * S, cx, 21 * S, 1.4 * S)]))
    # The "more" box's buttons (52 points square, the icon cell of the box): a white tile with a
    # hairline edge around a landscape picture and a camera.
    def tile(inner):
        return [(pic.rounded_rect(0.5 * S, 0.5 * S, 51.5 * S, 51.5 * S, 8 * S), BORDER),
                (pic.rounded_rect(1.5 * S, 1.5 * S, 50.5 * S, 50.5 * S, 7 * S), WHITE)] + inner

    frame = pic.rounded_rect(13 * S, 15 * S, 39 * S, 37 * S, 2.5 * S)
    inside = pic.rounded_rect(15 * S, 17 * S, 37 * S, 35 * S, 1 * S)
    save("Select_A_Picture", 52, 52, tile([
        (frame, DARK), (inside, WHITE),
        (lambda x, y: inside(x, y) and pic.polygon([(15 * S, 35 * S), (23 * S, 25 * S), (28 * S, 30 * S),
                                                    (31 * S, 27 * S), (37 * S, 33 * S), (37 * S, 35 * S)])(x, y),
         ACCENT),
        (pic.circle(32 * S, 21.5 * S, 2.2 * S), ACCENT)]))
    body = pic.rounded_rect(12 * S, 18 * S, 40 * S, 37 * S, 3 * S)
    save("Take_A_Photo", 52, 52, tile([
        (pic.union(body, pic.rounded_rect(19 * S, 14.5 * S, 29 * S, 20 * S, 1.5 * S)), DARK),
        (pic.circle(26 * S, 27.5 * S, 6.5 * S), WHITE), (pic.circle(26 * S, 27.5 * S, 4.5 * S), ACCENT),
        (pic.circle(35.5 * S, 21.5 * S, 1.2 * S), WHITE)]))
    # The emoticon panel's page dots (7 points), grey on the panel's light grey: the current page
    # darker.
    save("emoj_page_dot", 7, 7, [(pic.circle(3.5 * S, 3.5 * S, 3 * S), pic.rgb(200, 200, 200))])
    save("emoj_page_dot_current", 7, 7, [(pic.circle(3.5 * S, 3.5 * S, 3 * S), pic.rgb(129, 129, 129))])


if __name__ == "__main__":
    main()
