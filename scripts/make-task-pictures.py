#!/usr/bin/env python3
"""Draws the day steps of the consecutive-login dialog: "rw-xb-1" the current day (accent disc with a
star), "rw-xb-2" a day still to come (grey ring), "rw-xb-3" a day passed (grey disc with a tick).

    scripts/make-task-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

import os

from picture_kit import output_folder, pic

GREY = pic.rgb(169, 169, 169)
ACCENT = pic.rgb(96, 184, 234)
WHITE = pic.rgb(255, 255, 255)


def main():
    out = output_folder()
    pic.write_png(os.path.join(out, "rw-xb-1@2x.png"),
                  pic.render(100, 100, [(pic.circle(50, 50, 46), ACCENT), (pic.star(50, 52, 30, 13), WHITE)]))
    pic.write_png(os.path.join(out, "rw-xb-2@2x.png"), pic.render(100, 100, [(pic.ring(50, 50, 44, 5), GREY)]))
    pic.write_png(os.path.join(out, "rw-xb-3@2x.png"),
                  pic.render(100, 100, [(pic.circle(50, 50, 46), GREY), (pic.segment(30, 52, 44, 66, 8), WHITE),
                                        (pic.segment(44, 66, 72, 36, 8), WHITE)]))


if __name__ == "__main__":
    main()
