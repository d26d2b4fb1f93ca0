#!/usr/bin/env python3
"""Draws the pictures of the news feed's publish menu and post composer: the menu's round entry
icons (picture, camera, live show, local film, talk, K-song), its close button and the film's play
mark, the composer's record button in its looks (normal, pressed, recorded, playing) and the
clear button's two backgrounds.

    scripts/make-news-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("pictures", os.path.join(HERE, "make-package-pictures.py"))
pic = importlib.util.module_from_spec(spec)
spec.loader.exec_module(pic)
pic.SUPERSAMPLE = 3

WHITE = pic.rgb(255, 255, 255)
S = 2  # pixels per point


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "Luvo", "Resources")

    def save(name, width, height, layers):
        pic.write_png(os.path.join(out, name + "@2x.png"), pic.render(width * S, height * S, layers))

    frame = pic.rounded_rect(32, 38, 88, 82, 6)
    hole = pic.rounded_rect(37, 43, 83, 77, 3)
    mountain = pic.polygon([(40, 75), (55, 56), (66, 68), (72, 62), (80, 75)])
    save("publish_image", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(255, 166, 77)),
                                   (lambda x, y: frame(x, y) and not hole(x, y), WHITE),
                                   (mountain, WHITE), (pic.circle(72, 51, 4), WHITE)])
    body = pic.rounded_rect(30, 44, 90, 84, 8)
    lens = pic.circle(60, 64, 14)
    save("publish_camera", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(92, 170, 240)),
                                    (pic.union(body, pic.rounded_rect(48, 36, 72, 46, 3)), WHITE),
                                    (lens, pic.rgb(92, 170, 240)), (pic.circle(60, 64, 9), WHITE)])
    save("publish_live", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(242, 92, 124)),
                                  (pic.rounded_rect(28, 42, 78, 80, 7), WHITE),
                                  (pic.polygon([(76, 61), (94, 46), (94, 76)]), WHITE),
                                  (pic.circle(42, 53, 4), pic.rgb(242, 92, 124))])
    save("publish_video", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(120, 200, 110)),
                                   (pic.ring(60, 60, 30, 5), WHITE),
                                   (pic.polygon([(52, 46), (52, 74), (75, 60)]), WHITE)])
    save("publish_talk", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(170, 130, 230)),
                                  (pic.rounded_rect(30, 36, 90, 76, 12), WHITE),
                                  (pic.polygon([(44, 72), (40, 88), (58, 74)]), WHITE)])
    save("publish_ksong", 60, 60, [(pic.circle(60, 60, 58), pic.rgb(250, 200, 60)),
                                   (pic.rounded_rect(52, 30, 68, 66, 8), WHITE),
                                   (pic.segment(60, 66, 60, 88, 5), WHITE), (pic.segment(48, 88, 72, 88, 5), WHITE)])
    cross = pic.union(pic.segment(30, 30, 58, 58, 5), pic.segment(58, 30, 30, 58, 5))
    save("publish_close", 44, 44, [(pic.circle(44, 44, 40), pic.rgb(120, 120, 120)), (cross, WHITE)])
    save("publish_play", 60, 60, [(pic.circle(60, 60, 40), pic.rgb(0, 0, 0, 0.45)), (pic.ring(60, 60, 40, 4), WHITE),
                                  (pic.polygon([(50, 40), (50, 80), (84, 60)]), WHITE)])

    mic = pic.union(pic.rounded_rect(56, 32, 76, 70, 10), pic.arc(66, 56, 20, 4, 0, 180),
                    pic.segment(66, 76, 66, 90, 4), pic.segment(56, 92, 76, 92, 4))
    save("voice_icon_normal", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(96, 184, 234)), (mic, WHITE)])
    save("voice_icon_pressed", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(58, 140, 196)), (mic, WHITE)])
    save("voice_icon_start", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(120, 200, 110)),
                                      (pic.arc(66, 66, 50, 5, 200, 340), WHITE)])
    save("voice_icon_stop", 66, 66, [(pic.circle(66, 66, 62), pic.rgb(242, 92, 124)),
                                     (pic.rounded_rect(50, 46, 60, 86, 2), WHITE),
                                     (pic.rounded_rect(72, 46, 82, 86, 2), WHITE)])
    save("btn_clear_voice_n", 82, 30, [(pic.rounded_rect(2, 2, 162, 58, 14), pic.rgb(238, 238, 238))])
    save("btn_clear_voice_p", 82, 30, [(pic.rounded_rect(2, 2, 162, 58, 14), pic.rgb(255, 224, 214))])


if __name__ == "__main__":
    main()
