#!/usr/bin/python3
"""Draws the window icon, window_icon.png: the product's mark on a 256 x 256 transparent square.

The mark is an indigo tile holding a white page with a folded corner and an indigo "C" arc.
Run it again after changing the drawing; the PNG is kept in the repository.
"""
import pathlib

from PIL import Image, ImageDraw

SIZE = 256
SCALE = 4  # drawn large and shrunk, for smooth edges
INDIGO = (79, 70, 229, 255)
DEEP = (67, 56, 202, 255)
FOLD = (199, 210, 254, 255)
WHITE = (255, 255, 255, 255)


def main():
    s = SIZE * SCALE
    image = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    u = s / 256
    draw.rounded_rectangle([8 * u, 8 * u, 248 * u, 248 * u], radius=48 * u, fill=INDIGO)
    # The page, its top-right corner folded over.
    left, top, right, bottom, fold = 64 * u, 40 * u, 192 * u, 216 * u, 44 * u
    draw.polygon([(left, top), (right - fold, top), (right, top + fold), (right, bottom),
                  (left, bottom)], fill=WHITE)
    draw.polygon([(right - fold, top), (right - fold, top + fold), (right, top + fold)], fill=FOLD)
    # The "C".
    cx, cy, r, w = 128 * u, 140 * u, 40 * u, 16 * u
    draw.arc([cx - r, cy - r, cx + r, cy + r], start=45, end=315, fill=DEEP, width=int(w))
    image = image.resize((SIZE, SIZE), Image.LANCZOS)
    image.save(pathlib.Path(__file__).with_name("window_icon.png"), optimize=True)


if __name__ == "__main__":
    main()
