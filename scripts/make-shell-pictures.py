#!/usr/bin/env python3
"""Draws the pictures of the application's frame: tab icons, bar backgrounds, the back button,
the hall's search and viewing-history buttons, the retry button and the first-run guide pages.

    scripts/make-shell-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run. Guide pages are PNG data under the ".jpg" names the application asks for (the
image reader goes by content).
"""

import os

from picture_kit import output_folder, pic

GREY = pic.rgb(169, 169, 169)
ACCENT = pic.rgb(96, 184, 234)
WHITE = pic.rgb(255, 255, 255)
DARK = pic.rgb(71, 71, 71)


def icon_live(c):
    return [(pic.ring(25, 25, 19, 3), c), (pic.polygon([(20, 15), (35, 25), (20, 35)]), c)]


def icon_find(c):
    return [(pic.ring(22, 22, 13, 3.5), c), (pic.segment(31, 31, 41, 41, 5), c)]


def icon_message(c):
    return [(pic.rounded_rect(6, 9, 44, 35, 7), c), (pic.polygon([(14, 33), (24, 33), (13, 43)]), c),
            (pic.circle(16, 22, 2.6), WHITE), (pic.circle(25, 22, 2.6), WHITE), (pic.circle(34, 22, 2.6), WHITE)]


def icon_me(c):
    return [(pic.circle(25, 17, 9), c), (pic.ellipse(25, 44, 17, 13), c)]


def back_arrow(c):
    return [(pic.segment(32, 12, 18, 26, 4), c), (pic.segment(18, 26, 32, 40, 4), c)]


def search(c):
    """A magnifier, 44 pixels square: dark on the white bar."""
    return [(pic.ring(19, 19, 10, 3.2), c), (pic.segment(26.5, 26.5, 35, 35, 4), c)]


def history(c):
    """A clock face with its hands at ten to three, 44 pixels square."""
    return [(pic.ring(22, 22, 14, 3.2), c), (pic.segment(22, 22, 22, 13, 3), c), (pic.segment(22, 22, 29, 22, 3), c)]


def retry(c):
    return [(pic.ring(60, 60, 40, 6), c), (pic.polygon([(92, 40), (110, 62), (80, 62)]), c)]


def guide_page(number, height):
    colours = [pic.rgb(96, 184, 234), pic.rgb(255, 140, 120), pic.rgb(120, 200, 150)]
    layers = [(pic.rounded_rect(0, 0, 320, height, 0), colours[number]),
              (pic.circle(160, height * 0.4, 60), WHITE)]
    if number == 2:
        layers.append((pic.rounded_rect(100, height * 0.75, 220, height * 0.75 + 44, 22), WHITE))
    saved = pic.SUPERSAMPLE
    pic.SUPERSAMPLE = 1
    rows = pic.render(320, height, layers)
    pic.SUPERSAMPLE = saved
    return rows


def main():
    out = output_folder()
    for name, draw in (("live", icon_live), ("find", icon_find), ("message", icon_message), ("me", icon_me)):
        pic.write_png(os.path.join(out, name + "_unselected@2x.png"), pic.render(50, 50, draw(GREY)))
        pic.write_png(os.path.join(out, name + "_selected@2x.png"), pic.render(50, 50, draw(ACCENT)))
    pic.write_png(os.path.join(out, "navigationbar_1@2x.png"), pic.render(52, 52, back_arrow(DARK)))
    pic.write_png(os.path.join(out, "navigationbar_1_pressed@2x.png"), pic.render(52, 52, back_arrow(GREY)))
    for name, draw in (("navigationbar_3", search), ("navigationbar_4", history)):
        pic.write_png(os.path.join(out, name + "@2x.png"), pic.render(44, 44, draw(DARK)))
        pic.write_png(os.path.join(out, name + "_pressed@2x.png"), pic.render(44, 44, draw(GREY)))
    pic.write_png(os.path.join(out, "top-bg-hi@2x.png"),
                  pic.render(640, 128, [(pic.rounded_rect(0, 0, 640, 128, 0), WHITE)]))
    pic.write_png(os.path.join(out, "tabBar_bg@2x.png"),
                  pic.render(640, 98, [(pic.rounded_rect(0, 0, 640, 98, 0), WHITE),
                                       (pic.rounded_rect(0, 0, 640, 1.2, 0), pic.rgb(222, 222, 222))]))
    pic.write_png(os.path.join(out, "loading_normal@2x.png"), pic.render(120, 120, retry(GREY)))
    pic.write_png(os.path.join(out, "loading_pressed@2x.png"), pic.render(120, 120, retry(ACCENT)))
    pic.write_png(os.path.join(out, "loadin_normal_explain@2x.png"),
                  pic.render(246, 32, [(pic.rounded_rect(60, 12, 186, 20, 4), GREY)]))
    for page in range(3):
        rows = guide_page(page, 568)
        pic.write_png(os.path.join(out, "v40_app_guide_inch40_%d.jpg" % page), rows)
    for step in range(3):
        pic.write_png(os.path.join(out, "v40_newer_guide_%d@2x.png" % step),
                      pic.render(240, 120, [(pic.rounded_rect(0, 0, 240, 120, 20), WHITE),
                                            (pic.circle(120, 60, 24 + 8 * step), ACCENT)]))


if __name__ == "__main__":
    main()
