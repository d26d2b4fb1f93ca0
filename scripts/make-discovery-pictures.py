#!/usr/bin/env python3
"""Draws the pictures of the search screen, the nearby hosts' page and the province list: the hot
word's box ("search-wordbox", stretched to each word), the history row's delete cross
("search-historydelete"), the nearby page's area button ("ambitus_icon", "ambitus_icon_pressed",
a map pin), the province row's rise arrow ("ambitus_increase_icon") and the frame of its host total
("area_num_bg").

    scripts/make-discovery-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

from picture_kit import output_folder, pic, saver, S

ACCENT = pic.rgb(96, 184, 234)
ACCENT_DARK = pic.rgb(62, 146, 196)
HAIRLINE = pic.rgb(222, 222, 222)
GREY = pic.rgb(169, 169, 169)
RISE = pic.rgb(240, 90, 80)
WHITE = pic.rgb(255, 255, 255)


def framed_box(width, height, radius, border):
    """The outside and inside of a rounded box with a border, in points."""
    outer = pic.rounded_rect(0, 0, width * S, height * S, radius * S)
    inner = pic.rounded_rect(border * S, border * S, (width - border) * S, (height - border) * S,
                             (radius - border) * S)
    return outer, inner


def pin(colour):
    """A map pin on a 22 x 22 point button: a round head with a hole, pointing down."""
    head = pic.circle(11 * S, 8.5 * S, 6.5 * S)
    tip = pic.polygon([(5.2 * S, 11.5 * S), (16.8 * S, 11.5 * S), (11 * S, 20 * S)])
    hole = pic.circle(11 * S, 8.5 * S, 2.6 * S)
    return [(lambda x, y: (head(x, y) or tip(x, y)) and not hole(x, y), colour)]


def main():
    save = saver(output_folder())
    outer, inner = framed_box(20, 20, 4, 0.5)
    save("search-wordbox", 20, 20, [(outer, HAIRLINE), (inner, WHITE)])
    save("search-historydelete", 15, 15, [(pic.segment(3 * S, 3 * S, 12 * S, 12 * S, 1.4 * S), GREY),
                                          (pic.segment(12 * S, 3 * S, 3 * S, 12 * S, 1.4 * S), GREY)])
    save("ambitus_icon", 22, 22, pin(ACCENT))
    save("ambitus_icon_pressed", 22, 22, pin(ACCENT_DARK))
    save("ambitus_increase_icon", 12, 12, [(pic.polygon([(6 * S, 1 * S), (11 * S, 6.5 * S), (1 * S, 6.5 * S)]), RISE),
                                           (pic.segment(6 * S, 6 * S, 6 * S, 11 * S, 2.4 * S), RISE)])
    outer, inner = framed_box(62, 26, 13, 0.6)
    save("area_num_bg", 62, 26, [(outer, ACCENT), (inner, WHITE)])


if __name__ == "__main__":
    main()
