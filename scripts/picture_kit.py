"""What the make-*-pictures.py scripts share: the drawing helpers of make-package-pictures.py
(loaded by path, as its name cannot be imported) drawing at 3 x 3 samples a pixel, the output
folder named on the command line, and saving a picture at two pixels a point. Standard library only.
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder in the scripts' own

_spec = importlib.util.spec_from_file_location("pictures", os.path.join(HERE, "make-package-pictures.py"))
pic = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pic)
pic.SUPERSAMPLE = 3

S = 2  # pixels per point


def output_folder():
    """The folder named on the command line, Luvo/Resources by default."""
    return sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "Luvo", "Resources")


def saver(out):
    """save(name, width, height, layers, background): a picture of width x height points, drawn at
    S pixels a point, written to out/name@2x.png."""

    def save(name, width, height, layers, background=(0, 0, 0, 0)):
        pic.write_png(os.path.join(out, name + "@2x.png"), pic.render(width * S, height * S, layers, background))

    return save
