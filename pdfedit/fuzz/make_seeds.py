#!/usr/bin/python3
"""Writes the fuzzer's seed inputs into DIR: small fonts of each kind the subsetters read.

usage: make_seeds.py DIR
"""
import os
import sys

import logging

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

SOURCES = [
    # TrueType with composite glyphs (the ring and acute accents)
    ("truetype.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "A\u00c5\u01fafi"),
    # name-keyed CFF
    ("cff.otf", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", 0, "abc"),
    # CID-keyed CFF with several font dictionaries and subroutines
    ("cid.otf", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, "a\u4e2d\ud55c"),
]


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    small = []
    for name, path, number, text in SOURCES:
        font = TTFont(path, fontNumber=number) if path.endswith(".ttc") else TTFont(path)
        options = subset.Options()
        options.layout_features = []
        options.name_IDs = [6]
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        target = os.path.join(out, name)
        font.save(target)
        small.append(target)
    collection = TTCollection()
    collection.fonts = [TTFont(path) for path in small[:2]]
    collection.save(os.path.join(out, "collection.ttc"))


if __name__ == "__main__":
    main()
