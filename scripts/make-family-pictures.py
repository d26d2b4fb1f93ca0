#!/usr/bin/env python3
"""Draws the pictures of the family screens and the Me tab's header: the medal plate behind a medal's
title ("family_medal", and "family_medal_gray" for a medal not bought), the six honour marks
("family_honor_1" to "_6": consumption, members, medals, live time, crowns, diamonds), the period
buttons of the purchase dialog ("family_alert_selected" and "_unselected"), the face shown when a
family has no hosts ("family_expression") and the Me tab's header background ("me_bg").

    scripts/make-family-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

import os

from picture_kit import output_folder, pic, S, saver

WHITE = pic.rgb(255, 255, 255)
ACCENT = pic.rgb(96, 184, 234)
LINE = pic.rgb(210, 210, 210)
GOLD = pic.rgb(255, 214, 120)
GOLD_EDGE = pic.rgb(222, 150, 40)
GREY = pic.rgb(226, 226, 226)
GREY_EDGE = pic.rgb(170, 170, 170)
FACE = pic.rgb(200, 200, 200)

# The honour marks: a coloured disc each, its emblem in white.
HONOUR = [pic.rgb(240, 160, 40), pic.rgb(96, 184, 234), pic.rgb(230, 100, 90), pic.rgb(120, 190, 100),
          pic.rgb(250, 190, 40), pic.rgb(160, 120, 230)]


def honour_emblem(kind, c):
    """The white emblem of honour mark `kind` (1-6) centred at (c, c) on a 64-pixel mark."""
    if kind == 1:  # consumption: a coin
        return [pic.ring(c, c, 17, 4), pic.segment(c, c - 9, c, c + 9, 4), pic.segment(c - 7, c - 3, c + 7, c - 3, 3),
                pic.segment(c - 7, c + 3, c + 7, c + 3, 3)]
    if kind == 2:  # members: two people
        return [pic.circle(c - 8, c - 7, 6), pic.ellipse(c - 8, c + 10, 11, 8), pic.circle(c + 9, c - 9, 5),
                pic.ellipse(c + 9, c + 7, 9, 7)]
    if kind == 3:  # medals: a ribbon with a starred disc
        return [pic.polygon([(c - 10, c - 20), (c - 3, c - 20), (c + 2, c - 6), (c - 5, c - 6)]),
                pic.polygon([(c + 3, c - 20), (c + 10, c - 20), (c + 5, c - 6), (c - 2, c - 6)]),
                pic.circle(c, c + 6, 12)]
    if kind == 4:  # live time: a camera
        return [pic.rounded_rect(c - 18, c - 10, c + 6, c + 10, 4), pic.polygon([(c + 7, c), (c + 18, c - 9),
                                                                                (c + 18, c + 9)])]
    if kind == 5:  # crowns
        return [pic.polygon([(c - 18, c + 12), (c - 18, c - 10), (c - 9, c - 1), (c, c - 16), (c + 9, c - 1),
                             (c + 18, c - 10), (c + 18, c + 12)])]
    return [pic.polygon([(c - 17, c - 6), (c - 9, c - 15), (c + 9, c - 15), (c + 17, c - 6), (c, c + 17)])]


def main():
    out = output_folder()
    save = saver(out)

    # The plate is stretched to the title's width: a pill with a star at its left end.
    w, h = 46 * S, 15 * S
    for name, fill, edge in (("family_medal", GOLD, GOLD_EDGE), ("family_medal_gray", GREY, GREY_EDGE)):
        save(name, 46, 15, [(pic.rounded_rect(0, 0, w, h, h / 2), edge),
                            (pic.rounded_rect(2, 2, w - 2, h - 2, h / 2 - 2), fill),
                            (pic.star(h / 2, h / 2, 8, 3.5), edge)])

    m = 32 * S
    for kind, colour in enumerate(HONOUR, start=1):
        save("family_honor_%d" % kind, 32, 32,
             [(pic.circle(m / 2, m / 2, m / 2 - 1), colour)] + [(shape, WHITE) for shape in honour_emblem(kind, m / 2)])

    bw, bh = 56 * S, 34 * S
    save("family_alert_unselected", 56, 34, [(pic.rounded_rect(0, 0, bw, bh, 8), LINE),
                                             (pic.rounded_rect(2, 2, bw - 2, bh - 2, 6), WHITE)])
    save("family_alert_selected", 56, 34, [(pic.rounded_rect(0, 0, bw, bh, 8), ACCENT),
                                           (pic.rounded_rect(3, 3, bw - 3, bh - 3, 5), WHITE),
                                           (pic.polygon([(bw - 26, bh), (bw, bh - 26), (bw, bh)]), ACCENT),
                                           (pic.segment(bw - 13, bh - 7, bw - 9, bh - 3, 3), WHITE),
                                           (pic.segment(bw - 9, bh - 3, bw - 3, bh - 11, 3), WHITE)])

    # A face with a flat mouth, beside three dots: nobody here yet.
    ew, eh = 107 * S, 65 * S
    cx, cy = 65, eh / 2
    save("family_expression", 107, 65, [(pic.circle(cx, cy, 56), FACE), (pic.circle(cx, cy, 50), WHITE),
                                        (pic.circle(cx - 18, cy - 12, 7), FACE), (pic.circle(cx + 18, cy - 12, 7), FACE),
                                        (pic.segment(cx - 20, cy + 22, cx + 20, cy + 22, 7), FACE)] +
         [(pic.circle(x, cy + 40, 7), FACE) for x in (ew - 80, ew - 55, ew - 30)])

    # The header: a vertical blend from the accent to a deeper blue, written row by row.
    bgw, bgh = 320 * S, 176 * S
    top, bottom = (96, 184, 234), (60, 120, 200)
    rows = []
    for y in range(bgh):
        t = y / (bgh - 1)
        rows.append([pic.rgb(*(round(a + (b - a) * t) for a, b in zip(top, bottom)))] * bgw)
    pic.write_png(os.path.join(out, "me_bg@2x.png"), rows)

if __name__ == "__main__":
    main()
