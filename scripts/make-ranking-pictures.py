#!/usr/bin/env python3
"""Draws the pictures of the rankings, the contest pages and the show forecast: the medals of the
first three places ("1r" to "3r"), the contest winner's crown ("crown_icon"), the score row's detail
button ("more_icon_normal", "more_icon_pressed"), the period buttons' arrow and backgrounds
("arrowhead1-icon", "list_bg_normal", "list_bg_pressed"), the description's fold arrows ("icon-n"
down, "icon-p" up), the contest banner's placeholder ("jy_bg"), and the forecast's clocks and frame
("forecast_clock_normal", "forecast_clock_highlighted", "forecast_frame_bg").

    scripts/make-ranking-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

import os

from picture_kit import output_folder, pic

ACCENT = pic.rgb(96, 184, 234)
GREY = pic.rgb(197, 197, 197)
DARK = pic.rgb(129, 129, 129)
WHITE = pic.rgb(255, 255, 255)
MEDALS = [pic.rgb(255, 193, 7), pic.rgb(176, 190, 197), pic.rgb(205, 127, 50)]


def medal(place, colour):
    cell = 4
    label = str(place)
    width = pic.text_width(label, cell)
    return pic.render(40, 40, [(pic.circle(20, 20, 19), colour), (pic.ring(20, 20, 16, 2), WHITE),
                               (pic.text(label, 20 - width / 2, 20 - 3.5 * cell, cell), WHITE)])


def main():
    out = output_folder()
    for place, colour in enumerate(MEDALS, start=1):
        pic.write_png(os.path.join(out, "%dr@2x.png" % place), medal(place, colour))
    pic.write_png(os.path.join(out, "crown_icon@2x.png"),
                  pic.render(36, 28, [(pic.polygon([(2, 8), (10, 16), (18, 2), (26, 16), (34, 8), (30, 26), (6, 26)]),
                                       MEDALS[0])]))
    # Three dots one above another: in a row beside the score they would read as the score cut
    # short ("87.46分…").
    dots = lambda colour: [(pic.circle(16, y, 3), colour) for y in (5, 14, 23)]
    pic.write_png(os.path.join(out, "more_icon_normal@2x.png"), pic.render(32, 28, dots(GREY)))
    pic.write_png(os.path.join(out, "more_icon_pressed@2x.png"), pic.render(32, 28, dots(ACCENT)))
    pic.write_png(os.path.join(out, "arrowhead1-icon@2x.png"),
                  pic.render(24, 40, [(pic.segment(6, 6, 18, 20, 3), GREY), (pic.segment(18, 20, 6, 34, 3), GREY)]))
    pic.write_png(os.path.join(out, "icon-n@2x.png"),
                  pic.render(24, 16, [(pic.segment(3, 3, 12, 12, 3), DARK), (pic.segment(12, 12, 21, 3, 3), DARK)]))
    pic.write_png(os.path.join(out, "icon-p@2x.png"),
                  pic.render(24, 16, [(pic.segment(3, 13, 12, 4, 3), DARK), (pic.segment(12, 4, 21, 13, 3), DARK)]))
    pic.write_png(os.path.join(out, "list_bg_normal@2x.png"), pic.render(8, 8, [], background=(1, 1, 1, 1)))
    pic.write_png(os.path.join(out, "list_bg_pressed@2x.png"),
                  pic.render(8, 8, [], background=(0.91, 0.91, 0.91, 1)))
    pic.write_png(os.path.join(out, "jy_bg@2x.png"), pic.render(8, 8, [], background=(0.9, 0.9, 0.9, 1)))
    clock = lambda colour: [(pic.ring(12, 12, 10, 2.5), colour), (pic.segment(12, 12, 12, 6, 2.5), colour),
                            (pic.segment(12, 12, 16, 14, 2.5), colour)]
    pic.write_png(os.path.join(out, "forecast_clock_normal@2x.png"), pic.render(24, 24, clock(GREY)))
    pic.write_png(os.path.join(out, "forecast_clock_highlighted@2x.png"), pic.render(24, 24, clock(ACCENT)))
    pic.write_png(os.path.join(out, "forecast_frame_bg@2x.png"),
                  pic.render(12, 12, [(pic.rounded_rect(0, 0, 12, 12, 3), pic.rgb(222, 222, 222)),
                                      (pic.rounded_rect(1, 1, 11, 11, 2.5), WHITE)]))


if __name__ == "__main__":
    main()
