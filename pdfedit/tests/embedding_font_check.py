#!/usr/bin/python3
"""Checks a subset font, alone or as embedded in a PDF, against the face it was cut from,
reading both with fontTools (and the PDF with pikepdf), not with our own parsers.

usage: embedding_font_check.py font SUBSET SOURCE ORDER
       embedding_font_check.py pdf PDF SOURCE ORDER
       embedding_font_check.py scale SOURCE UNITS_PER_EM OUT
ORDER: the source glyph ids of subset glyphs 0, 1, ... separated by commas.
SOURCE: a font file, or a collection's file, "#" and the face's index in it.
Prints the problems found and exits 1 when there are any. The scale mode writes SOURCE's
outlines and metrics redrawn at another number of units per em.
"""
import io
import math
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def open_source(source):
    path, _, number = source.partition("#")
    return TTFont(path, fontNumber=int(number)) if number else TTFont(path)


def outline(font, name):
    glyphs = font.getGlyphSet()
    pen = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(pen)
    return pen.value


def check_font(subset_bytes, source_path, order, problems):
    subset = TTFont(io.BytesIO(subset_bytes))
    for tag in subset.keys():
        if tag != "GlyphOrder":
            subset[tag]  # decompiles, so a damaged table shows here
    source = open_source(source_path)
    subset_names = subset.getGlyphOrder()
    source_names = source.getGlyphOrder()
    if len(subset_names) < len(order):
        problems.append(f"{len(subset_names)} glyphs, fewer than {len(order)}")
        return subset
    if "CFF " in subset:
        cff = subset["CFF "].cff
        top = cff.topDictIndex[0]
        if getattr(top, "ROS", None) != ("Adobe", "Identity", 0):
            problems.append(f"CFF is not Adobe-Identity-0: {getattr(top, 'ROS', None)}")
        for i in range(1, len(order)):
            if subset_names[i] != f"cid{i:05d}":
                problems.append(f"glyph {i} is {subset_names[i]}, not CID {i}")
                break
    for i, old in enumerate(order):
        new_name, old_name = subset_names[i], source_names[old]
        if outline(subset, new_name) != outline(source, old_name):
            problems.append(f"outline of subset glyph {i} differs from source glyph {old}")
        if subset["hmtx"][new_name][0] != source["hmtx"][old_name][0]:
            problems.append(f"advance of subset glyph {i} differs from source glyph {old}")
    return subset


def check_pdf(pdf_path, source_path, order, problems):
    import pikepdf

    pdf = pikepdf.open(pdf_path)
    fonts = pdf.pages[0].Resources.Font
    type0 = [fonts[k] for k in fonts.keys() if fonts[k].Subtype == "/Type0"]
    if len(type0) != 1:
        problems.append(f"{len(type0)} Type0 fonts on page 1")
        return
    cid = type0[0].DescendantFonts[0]
    descriptor = cid.FontDescriptor
    stream = descriptor.FontFile2 if "/FontFile2" in descriptor else descriptor.FontFile3
    subset = check_font(stream.read_bytes(), source_path, order, problems)
    units = subset["head"].unitsPerEm
    names = subset.getGlyphOrder()
    widths = [int(w) for w in cid.W[1]]
    if int(cid.W[0]) != 0 or len(cid.W) != 2:
        problems.append("/W is not one run from CID 0")
    if len(widths) != len(order):
        problems.append(f"/W has {len(widths)} widths for {len(order)} glyphs")
    for i, width in enumerate(widths[: len(order)]):
        value = subset["hmtx"][names[i]][0] * 1000 / units
        expected = int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)
        if width != expected:
            problems.append(f"/W of CID {i} is {width}, hmtx gives {expected}")


def main():
    if sys.argv[1] == "scale":
        from fontTools.ttLib.scaleUpem import scale_upem

        font = open_source(sys.argv[2])
        if "CFF " in font:
            # A matrix of its own, or the scaling divides the shared default in place and the
            # font is saved without one, as if still at 1,000 units.
            top = font["CFF "].cff.topDictIndex[0]
            top.FontMatrix = list(top.FontMatrix)
        scale_upem(font, int(sys.argv[3]))
        font.save(sys.argv[4])
        return
    mode, path, source, order_text = sys.argv[1:5]
    order = [int(g) for g in order_text.split(",") if g]
    problems = []
    if mode == "font":
        with open(path, "rb") as f:
            check_font(f.read(), source, order, problems)
    else:
        check_pdf(path, source, order, problems)
    for problem in problems:
        print(problem)
    if not problems:
        print("ok")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
