#!/usr/bin/env python3
"""Draws the pictures of the profile card: the property tile and its expired cover, the default-car
and worn-number marks, the pretty and honour number plates, the add-photo tile, the gender marks,
the header banner and the Me tab's head placeholders of a signed-in user without a portrait
(man_default, woman_default).

    scripts/make-profile-pictures.py [output folder, default Luvo/Resources]

Uses the drawing helpers of make-package-pictures.py (standard library only); the output is the
same on every run.
"""

from picture_kit import output_folder, pic, S, saver

WHITE = pic.rgb(255, 255, 255)
ACCENT = pic.rgb(96, 184, 234)
LINE = pic.rgb(222, 222, 222)
TILE = pic.rgb(248, 248, 248)
COVER = pic.rgb(120, 120, 120, 0.55)
ORANGE = pic.rgb(230, 114, 0)
GOLD = pic.rgb(240, 190, 60)
PINK = pic.rgb(240, 120, 160)
BLUE = pic.rgb(80, 150, 230)


def main():
    out = output_folder()
    save = saver(out)

    w, h = 98 * S, 62 * S
    save("mp-bg-3", 98, 62, [(pic.rounded_rect(0, 0, w, h, 8), LINE), (pic.rounded_rect(2, 2, w - 2, h - 2, 7), TILE)])
    save("mp-bg-4", 98, 62, [(pic.rounded_rect(0, 0, w, h, 8), COVER)] +
         [(shape, WHITE) for shape in (pic.ring(w / 2, h / 2, 18, 4), pic.segment(w / 2 - 13, h / 2 + 13,
                                                                                  w / 2 + 13, h / 2 - 13, 4))])
    # The marks sit in the tile's top right corner: a coloured corner with a tick.
    for name, colour in (("mp-icon-3", ACCENT), ("mp-icon-5", ORANGE)):
        corner = pic.polygon([(w - 44, 0), (w - 8, 0), (w, 8), (w, 44)])
        save(name, 98, 62, [(corner, colour), (pic.segment(w - 24, 14, w - 17, 21, 3), WHITE),
                            (pic.segment(w - 17, 21, w - 6, 8, 3), WHITE)])
    save("lianghao-bg-1", 70, 15, [(pic.rounded_rect(0, 0, 140, 30, 8), GOLD), (pic.rounded_rect(3, 3, 137, 27, 6),
                                                                               pic.rgb(255, 246, 220))] +
         [(pic.star(14, 15, 10, 4), ORANGE)])
    save("zunHao-bg", 70, 15, [(pic.rounded_rect(0, 0, 140, 30, 8), pic.rgb(200, 60, 60)),
                               (pic.rounded_rect(3, 3, 137, 27, 6), pic.rgb(255, 232, 232))] +
         [(pic.star(14, 15, 10, 4), pic.rgb(200, 60, 60))])
    aw, ah = 98 * S, 74 * S
    save("namecard_add_photo", 98, 74, [(pic.rounded_rect(0, 0, aw, ah, 6), LINE),
                                        (pic.rounded_rect(2, 2, aw - 2, ah - 2, 5), WHITE),
                                        (pic.segment(aw / 2 - 22, ah / 2, aw / 2 + 22, ah / 2, 5), LINE),
                                        (pic.segment(aw / 2, ah / 2 - 22, aw / 2, ah / 2 + 22, 5), LINE)])
    g = 14 * S
    save("men-1", 14, 14, [(pic.circle(g / 2, g / 2, g / 2), BLUE), (pic.ring(g / 2 - 2, g / 2 + 2, 6, 2.5), WHITE),
                           (pic.segment(g / 2 + 2, g / 2 - 2, g / 2 + 8, g / 2 - 8, 2.5), WHITE)])
    save("women-1", 14, 14, [(pic.circle(g / 2, g / 2, g / 2), PINK), (pic.ring(g / 2, g / 2 - 3, 6, 2.5), WHITE),
                             (pic.segment(g / 2, g / 2 + 3, g / 2, g / 2 + 10, 2.5), WHITE),
                             (pic.segment(g / 2 - 4, g / 2 + 7, g / 2 + 4, g / 2 + 7, 2.5), WHITE)])
    bw, bh = 320 * S, 150 * S
    layers = [(pic.rounded_rect(0, 0, bw, bh, 0), pic.rgb(120, 196, 240))]
    for i, (x, y, r) in enumerate(((60, 40, 70), (250, 110, 110), (520, 60, 90), (600, 250, 140), (180, 260, 80))):
        layers.append((pic.circle(x, y, r), pic.rgb(255, 255, 255, 0.18 + 0.04 * (i % 3))))
    save("namecard_banner", 320, 150, layers)

    # A head and shoulders on the gender's colour, for a signed-in user whose portrait is still
    # missing or loading.
    d = 70 * S
    disc = pic.circle(d / 2, d / 2, d / 2)
    shoulders = pic.ellipse(d / 2, d * 0.98, d * 0.34, d * 0.28)
    for name, colour in (("man_default", pic.rgb(150, 196, 236)), ("woman_default", pic.rgb(244, 176, 200))):
        save(name, 70, 70, [(disc, colour), (pic.circle(d / 2, d * 0.4, d * 0.18), WHITE),
                            (lambda x, y: shoulders(x, y) and disc(x, y), WHITE)])


if __name__ == "__main__":
    main()
