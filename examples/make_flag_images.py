#!/usr/bin/env python3
"""Writes language flags for LANG_SEL: 20 x 12 pixel GIFs drawn here, pixel
by pixel, named lang_xx.gif as LANG_SEL asks for them.

Without arguments it writes the bundled example's two, bilingual/images/
lang_en.gif and lang_es.gif (run it from this folder). With arguments it
writes the flags of the languages named after the folder, any of en, es,
fr, de, it, into that folder:

    python3 examples/make_flag_images.py build/example-site/images fr de it
"""
import os
import struct
import sys

WIDTH, HEIGHT = 20, 12

# The example's two keep the palette they were first drawn with, so that
# their files stay as they were.
BLUE, WHITE, RED, YELLOW = range(4)
PALETTE = [(0x01, 0x21, 0x69), (0xFF, 0xFF, 0xFF), (0xC8, 0x10, 0x2E), (0xFF, 0xC4, 0x00)]


def english(x, y):
    """A blue field crossed by white diagonals and a red cross on white."""
    cx, cy = x - (WIDTH - 1) / 2, y - (HEIGHT - 1) / 2
    if abs(cx) <= 1 or abs(cy) <= 1:
        return RED
    if abs(cx) <= 2 or abs(cy) <= 2:
        return WHITE
    if abs(abs(cx) * HEIGHT - abs(cy) * WIDTH) <= WIDTH / 2:
        return WHITE
    return BLUE


def spanish(x, y):
    """Red, yellow twice as high, red."""
    return YELLOW if 3 <= y < 9 else RED


def bands(*colours, vertical):
    """Equal bands of the colours (indices 0, 1, ... of the flag's palette)."""
    def pixel(x, y):
        at, size = (x, WIDTH) if vertical else (y, HEIGHT)
        return at * len(colours) // size
    return pixel


# Each flag: its palette of four colours and the colour index of a pixel.
FLAGS = {
    "en": (PALETTE, english),
    "es": (PALETTE, spanish),
    "fr": ([(0x00, 0x55, 0xA4), (0xFF, 0xFF, 0xFF), (0xEF, 0x41, 0x35), (0, 0, 0)], bands(0, 1, 2, vertical=True)),
    "de": ([(0x00, 0x00, 0x00), (0xDD, 0x00, 0x00), (0xFF, 0xCE, 0x00), (0, 0, 0)], bands(0, 1, 2, vertical=False)),
    "it": ([(0x00, 0x92, 0x46), (0xFF, 0xFF, 0xFF), (0xCE, 0x2B, 0x37), (0, 0, 0)], bands(0, 1, 2, vertical=True)),
}


def gif(palette, pixel):
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x81, 0, 0)  # 4-colour global table
    for rgb in palette:
        out += bytes(rgb)
    out += b"," + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
    # LZW with 9-bit codes: a clear code, every pixel as a literal, the end
    # code. 240 literals never fill the table up to where codes widen.
    clear, end = 256, 257
    codes = [clear] + [pixel(x, y) for y in range(HEIGHT) for x in range(WIDTH)] + [end]
    bits, nbits, data = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out.append(8)  # minimum code size
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out.append(len(block))
        out += block
    out += b"\x00;"
    return bytes(out)


def main(args):
    folder, codes = (args[0], args[1:]) if args else ("bilingual/images", ["en", "es"])
    unknown = [c for c in codes if c not in FLAGS]
    if unknown or not codes:
        sys.exit("usage: make_flag_images.py [FOLDER LANGUAGE...]; languages: " + " ".join(FLAGS))
    for code in codes:
        with open(os.path.join(folder, "lang_" + code + ".gif"), "wb") as f:
            f.write(gif(*FLAGS[code]))


if __name__ == "__main__":
    main(sys.argv[1:])
