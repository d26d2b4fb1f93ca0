#!/usr/bin/env python3
"""Draws the message centre's pictures: "message-icon-2" to "message-icon-7" (a coloured disc with a
white emblem per kind: secretary bubble, dynamic heart, system bell, activity flag, fresh star,
group people), "lookDetail" (the outlined button behind "查看详情"), "arrow_right" (the row's
chevron) and "no_message" (the empty list's picture: a grey envelope).

    scripts/make-message-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

import os

from picture_kit import output_folder, pic

WHITE = pic.rgb(255, 255, 255)
GREY = pic.rgb(197, 197, 197)
ACCENT = pic.rgb(96, 184, 234)


def icon(colour, emblem):
    return pic.render(90, 90, [(pic.circle(45, 45, 44), colour), (emblem, WHITE)])


def main():
    out = output_folder()
    emblems = {
        2: (pic.rgb(255, 160, 70), pic.union(pic.rounded_rect(22, 26, 68, 58, 10),
                                              pic.polygon([(32, 56), (30, 70), (46, 56)]))),
        3: (pic.rgb(240, 100, 130), pic.heart(45, 46, 36)),
        4: (ACCENT, pic.union(pic.polygon([(45, 20), (62, 34), (66, 60), (24, 60), (28, 34)]),
                              pic.circle(45, 66, 6))),
        5: (pic.rgb(120, 200, 110), pic.union(pic.segment(30, 22, 30, 70, 6),
                                              pic.polygon([(30, 24), (66, 32), (30, 44)]))),
        6: (pic.rgb(170, 120, 230), pic.star(45, 47, 28, 12)),
        7: (pic.rgb(60, 190, 190), pic.union(pic.circle(34, 36, 10), pic.circle(56, 36, 10),
                                             pic.ellipse(34, 62, 16, 11), pic.ellipse(56, 62, 16, 11))),
    }
    for kind, (colour, emblem) in emblems.items():
        pic.write_png(os.path.join(out, "message-icon-%d@2x.png" % kind), icon(colour, emblem))
    pic.write_png(os.path.join(out, "lookDetail@2x.png"),
                  pic.render(150, 52, [(pic.rounded_rect(1, 1, 149, 51, 10), ACCENT),
                                       (pic.rounded_rect(4, 4, 146, 48, 8), WHITE)]))
    pic.write_png(os.path.join(out, "arrow_right@2x.png"),
                  pic.render(16, 26, [(pic.union(pic.segment(3, 3, 13, 13, 3), pic.segment(13, 13, 3, 23, 3)), GREY)]))
    pic.write_png(os.path.join(out, "no_message@2x.png"),
                  pic.render(200, 160, [(pic.rounded_rect(20, 30, 180, 140, 12), GREY),
                                        (pic.rounded_rect(28, 38, 172, 132, 8), WHITE),
                                        (pic.union(pic.segment(30, 42, 100, 94, 6), pic.segment(100, 94, 170, 42, 6)),
                                         GREY)]))


if __name__ == "__main__":
    main()
