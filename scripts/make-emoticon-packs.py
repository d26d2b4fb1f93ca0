#!/usr/bin/env python3
"""Draws the emoticon panel's pictures (the delete key and the buy button's background, into
Luvo/Resources) and writes the devserver's seed packs: for each pack of devserver/seed/emoticons.json,
devserver/seed/emoticons/<packId>/ with its icons, its previews and GIFs (faces drawn by
make-package-pictures.py) and its package (a zip of "emo.cfg", the previews and the GIFs, with a
fixed date so every run writes the same bytes). Run from the source root; standard library only."""

import json
import os
import zipfile

from picture_kit import HERE, pic

ROOT = os.path.join(HERE, "..")

GREY = pic.rgb(140, 140, 140)
WHITE = pic.rgb(255, 255, 255)
PINK = pic.rgb(255, 90, 120)

# The faces of each seed pack, in page order: (name shown, eyes, mouth, extras, skin).
PACKS = {
    1001: [("开心", "happy", "smile", (), "plain"), ("大笑", "happy", "grin", (), "plain"),
           ("害羞", "closed", "smile", ("blush",), "plain"), ("喜欢", "heart", "smile", ("blush",), "plain"),
           ("得意", "side", "smirk", (), "plain"), ("惊讶", "big", "o", (), "plain"),
           ("眨眼", "wink", "tongue", (), "plain"), ("酷", "glasses", "smirk", (), "plain"),
           ("困", "closed", "o", ("zzz",), "plain"), ("晕", "x", "wavy", ("spiral",), "plain"),
           ("疑问", "side", "flat", ("question",), "plain"), ("拜拜", "happy", "smile", ("hand",), "plain")],
    1002: [("生气", "angry", "frown", ("vein",), "red"), ("暴怒", "angry", "wavy", ("vein",), "red"),
           ("哼", "side", "frown", (), "red"), ("瞪眼", "big", "flat", (), "red"),
           ("咬牙", "angry", "grin", (), "red"), ("冒火", "angry", "o", ("vein",), "red"),
           ("不屑", "side", "smirk", (), "red"), ("翻脸", "x", "frown", (), "red"),
           ("冷静", "closed", "flat", (), "plain")],
    1003: [("哭", "sad", "frown", ("tear",), "plain"), ("委屈", "big", "wavy", ("tear",), "plain"),
           ("难过", "sad", "flat", (), "grey"), ("流汗", "dot", "flat", ("sweat",), "plain"),
           ("抱歉", "sad", "flat", ("sweat",), "plain"), ("感动", "happy", "smile", ("tear",), "plain"),
           ("倒霉", "sad", "wavy", (), "grey"), ("晕倒", "x", "o", (), "green")],
    1004: [("旧表情", "dot", "smile", (), "plain")],
    1005: [("点赞", "happy", "smile", ("thumb",), "plain"), ("加油", "star", "grin", (), "plain"),
           ("鼓掌", "happy", "grin", ("hand",), "plain"), ("爱心", "heart", "kiss", (), "plain")],
}


def delete_key():
    """A left-pointing key with a cross, 30 x 22 points."""
    s = 2
    outline = pic.polygon([(2 * s, 11 * s), (10 * s, 2 * s), (28 * s, 2 * s), (28 * s, 20 * s), (10 * s, 20 * s)])
    inner = pic.polygon([(4.5 * s, 11 * s), (11 * s, 3.6 * s), (26.4 * s, 3.6 * s), (26.4 * s, 18.4 * s),
                         (11 * s, 18.4 * s)])
    cross = pic.union(pic.segment(14 * s, 7 * s, 22 * s, 15 * s, 1.6 * s), pic.segment(14 * s, 15 * s, 22 * s, 7 * s, 1.6 * s))
    return pic.render(30 * s, 22 * s, [(outline, GREY), (inner, WHITE), (cross, GREY)])


def button_background():
    """A rounded pink button, 20 x 28 points, stretched from its middle."""
    s = 2
    return pic.render(20 * s, 28 * s, [(pic.rounded_rect(0, 0, 20 * s, 28 * s, 5 * s), PINK)])


def icon(faces):
    """The pack's icon: its first face on a light disc."""
    _, eye, mouth, extra, skin = faces[0]
    return pic.face(eye, mouth, extra, skin)


def main():
    resources = os.path.join(ROOT, "Luvo", "Resources")
    pic.write_png(os.path.join(resources, "emoj_delete@2x.png"), delete_key())
    pic.write_png(os.path.join(resources, "emoj_bg_btn_download@2x.png"), button_background())

    seed = os.path.join(ROOT, "devserver", "seed")
    with open(os.path.join(seed, "emoticons.json"), encoding="utf-8") as f:
        packs = json.load(f)["packs"]
    for pack in packs:
        pack_id = pack["facePackId"]
        faces = PACKS[pack_id]
        folder = os.path.join(seed, "emoticons", str(pack_id))
        os.makedirs(folder, exist_ok=True)
        pic.write_png(os.path.join(folder, pack["icon_60"]), icon(faces))
        pic.write_png(os.path.join(folder, pack["icon_120"]), icon(faces))
        entries = []
        files = []
        for index, (name, eye, mouth, extra, skin) in enumerate(faces):
            still, gif = "e%d.png" % index, "e%d.gif" % index
            rows = pic.face(eye, mouth, extra, skin)
            pic.write_png(os.path.join(folder, still), rows)
            pic.write_gif(os.path.join(folder, gif), rows)
            entries.append({"emojName": name, "emojPng": still, "emojGif": gif})
            files += [still, gif]
        config = json.dumps({"emojs": entries}, ensure_ascii=False, indent=1).encode("utf-8")
        with zipfile.ZipFile(os.path.join(folder, pack["filePath"]), "w", zipfile.ZIP_DEFLATED) as package:
            package.writestr(zipfile.ZipInfo("emo.cfg", (2026, 1, 1, 0, 0, 0)), config)
            for name in files:
                with open(os.path.join(folder, name), "rb") as part:
                    package.writestr(zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0)), part.read())
        # The previews are read from the package only; the GIFs stay as the picture prefix's files.
        for name in files:
            if name.endswith(".png"):
                os.remove(os.path.join(folder, name))


if __name__ == "__main__":
    main()
