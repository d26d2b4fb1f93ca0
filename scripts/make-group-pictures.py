#!/usr/bin/env python3
"""Draws the pictures of the group pages: the group portrait placeholder, the profile's "more"
button, the group list's add-group button and the chat's group profile button (normal and pressed), the bottom button's "cannot apply" mark, the apply button's
disabled background and the add-group screen's "cannot create" mark.

    scripts/make-group-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

from picture_kit import output_folder, pic, S, saver

WHITE = pic.rgb(255, 255, 255)
ACCENT = pic.rgb(96, 184, 234)
GREY = pic.rgb(120, 120, 120)
PRESSED = pic.rgb(190, 190, 190)
LIGHT = pic.rgb(185, 185, 185)
DISABLED = pic.rgb(210, 210, 210)


def people(cx, cy, size):
    """Two heads and shoulders side by side, the front one larger."""
    return [pic.circle(cx - size * 0.35, cy - size * 0.2, size * 0.22),
            pic.ellipse(cx - size * 0.35, cy + size * 0.45, size * 0.4, size * 0.3),
            pic.circle(cx + size * 0.3, cy - size * 0.1, size * 0.26),
            pic.ellipse(cx + size * 0.3, cy + size * 0.6, size * 0.46, size * 0.36)]


def main():
    out = output_folder()
    save = saver(out)

    save("qunzu_head", 50, 50, [(pic.rounded_rect(0, 0, 100, 100, 10), ACCENT)] +
         [(shape, WHITE) for shape in people(50, 46, 44)])
    for name, colour in (("navigationbar_2", GREY), ("navigationbar_2_pressed", PRESSED)):
        save(name, 30, 30, [(pic.circle(x * S, 15 * S, 2.2 * S), colour) for x in (8, 15, 22)])
    # 我的群组's add-group button: a plus; the chat's profile button: two people.
    for name, colour in (("navigationbar_7", GREY), ("navigationbar_7_pressed", PRESSED)):
        save(name, 30, 30, [(pic.segment(15 * S, 7 * S, 15 * S, 23 * S, 2.4 * S), colour),
                            (pic.segment(7 * S, 15 * S, 23 * S, 15 * S, 2.4 * S), colour)])
    for name, colour in (("navigationbar_6", GREY), ("navigationbar_6_pressed", PRESSED)):
        save(name, 30, 30, [(shape, colour) for shape in people(15 * S, 14 * S, 14 * S)])
    save("cluster_cannot_apply", 30, 30, [(pic.ring(15 * S, 15 * S, 11 * S, 2 * S), LIGHT),
                                          (pic.segment(8 * S, 22 * S, 22 * S, 8 * S, 2 * S), LIGHT)])
    save("btn_deliver_disabled", 17, 44, [(pic.rounded_rect(0, 0, 34, 88, 8), DISABLED)])
    # The add-group screen's "cannot create" mark: a question mark in a grey ring (16 points).
    WHY = pic.rgb(197, 197, 197)
    save("qunzu_wenhao", 16, 16, [(pic.ring(8 * S, 8 * S, 7 * S, 1.2 * S), WHY),
                                   (pic.arc(8 * S, 6.2 * S, 2.4 * S, 1.3 * S, 180, 90), WHY),
                                   (pic.segment(8 * S, 8.6 * S, 8 * S, 9.8 * S, 1.3 * S), WHY),
                                   (pic.circle(8 * S, 11.8 * S, 0.8 * S), WHY)])


if __name__ == "__main__":
    main()
