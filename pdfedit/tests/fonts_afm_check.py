#!/usr/bin/python3
"""Compares a dump of the built-in standard-font tables with the AFM files, read here
another way: Windows-1252 through Python's codec, glyph names through the Adobe Glyph
List, metrics through fontTools' AFM reader.

usage: fonts_afm_check.py DUMP [AFM_DIR]
Dump lines: "W <font> <code> <width>" and "K <font> <left> <right> <value>".
Prints the differences and exits 1 when there are any.
"""
import sys

from fontTools import afmLib, agl

FONTS = ["Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Bold", "Times-Italic",
         "Times-BoldItalic", "Courier"]


def glyph_for_code(code, afm):
    """The AFM's glyph for a WinAnsi code: any Glyph List name of its character."""
    if code == 0xA0:
        return "space"
    if code == 0xAD:
        return "hyphen"
    try:
        char = bytes([code]).decode("cp1252")
    except UnicodeDecodeError:
        return None
    if ord(char) < 0x20 or ord(char) == 0x7F:
        return None
    names = [n for n in afm._chars if agl.toUnicode(n) == char]
    return names[0] if names else "(missing)"


def expected(afm_dir):
    widths, kerns = {}, {}
    for font in FONTS:
        afm = afmLib.AFM("%s/%s.afm" % (afm_dir, font))
        names = {code: glyph_for_code(code, afm) for code in range(256)}
        for code, name in names.items():
            widths[(font, code)] = afm._chars[name][1] if name and name in afm._chars else 0
        if font == "Courier":
            continue
        for left in range(256):
            for right in range(256):
                pair = (names[left], names[right])
                if None not in pair and pair in afm._kerning:
                    kerns[(font, left, right)] = afm._kerning[pair]
    return widths, kerns


def main():
    dump = sys.argv[1]
    afm_dir = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"
    want_widths, want_kerns = expected(afm_dir)
    got_widths, got_kerns = {}, {}
    with open(dump) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "W":
                got_widths[(parts[1], int(parts[2]))] = int(parts[3])
            elif parts[0] == "K":
                got_kerns[(parts[1], int(parts[2]), int(parts[3]))] = int(parts[4])
    problems = []
    for table, want, got in (("width", want_widths, got_widths), ("kern", want_kerns, got_kerns)):
        for key in sorted(set(want) | set(got)):
            if want.get(key) != got.get(key):
                problems.append("%s %s: AFM %s, table %s" % (table, key, want.get(key), got.get(key)))
    for p in problems[:50]:
        print(p)
    print("%d widths, %d kerning pairs, %d differences" % (len(got_widths), len(got_kerns), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
