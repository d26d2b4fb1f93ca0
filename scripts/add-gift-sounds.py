#!/usr/bin/env python3
"""Adds sound effects to a copy of a seed gift's vector-animation package: audio1.mp3, audio2.mp3
(made here with ffmpeg) beside its ".sam" file, the sounds of its sections audio1 and audio2.
Run at build time (devserver/CMakeLists.txt); the sounds are never kept in the source tree.

    add-gift-sounds.py SEED_ZIP OUT_ZIP"""
import os
import subprocess
import sys
import tempfile
import zipfile

# audio1: a bright chime as the stars burst; audio2: a softer two-note sparkle as they fade.
SOUNDS = {
    "audio1.mp3": "0.6*sin(2*PI*1046.5*t)*exp(-3.5*t)+0.25*sin(2*PI*2093*t)*exp(-6*t)",
    "audio2.mp3": "0.4*sin(2*PI*784*t)*exp(-5*t)+0.4*sin(2*PI*1174.7*(t-0.2))*exp(-5*(t-0.2))*gte(t\\,0.2)",
}
SECONDS = {"audio1.mp3": 0.9, "audio2.mp3": 0.8}


def make_mp3(expression, seconds, path):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                    "-i", "aevalsrc=%s:s=44100:d=%s" % (expression, seconds), "-ac", "1", "-c:a", "libmp3lame",
                    "-b:a", "64k", "-map_metadata", "-1", "-fflags", "+bitexact", path], check=True)


def main():
    seed, out = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        partial = os.path.join(scratch, "anim.zip")
        with zipfile.ZipFile(seed) as source, zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as target:
            for info in source.infolist():
                target.writestr(info, source.read(info.filename))
            for name, expression in SOUNDS.items():
                mp3 = os.path.join(scratch, name)
                make_mp3(expression, SECONDS[name], mp3)
                info = zipfile.ZipInfo(name, date_time=(2026, 12, 12, 10, 0, 0))
                info.compress_type = zipfile.ZIP_STORED
                info.external_attr = 0o644 << 16
                with open(mp3, "rb") as f:
                    target.writestr(info, f.read())
        os.replace(partial, out)


main()
