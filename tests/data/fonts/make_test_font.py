#!/usr/bin/env python3
"""Writes the fixed-metric test font: its glyph atlas, its descriptor and a
golden picture of one string drawn with it, computed here by copying atlas
cells (an independent model of the drawing).

Every printable ASCII character (32 to 126) has a cell of 8 x 12 pixels in
one row: white glyph pixels with alpha 255, everything else transparent.
Glyphs are a 6 x 8 frame at (1, 1) holding the character code's bits in a
4 x 6 grid, so each character differs from every other; the space is empty.
The baseline is 9 pixels below the top of the cell and the line is 12 high.
"""
import os
import struct
import zlib

CELL_W, CELL_H, ASCENT = 8, 12, 9
FIRST, LAST = 32, 126
HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def glyph(code):
    """The set of (x, y) pixels of a character inside its cell."""
    if code == 32:
        return set()
    on = set()
    for x in range(1, 7):
        on.add((x, 1))
        on.add((x, 8))
    for y in range(1, 9):
        on.add((1, y))
        on.add((6, y))
    bits = code * 0x10101  # the 7-bit code, repeated over the 24 cells
    for k in range(24):
        if bits >> k & 1:
            on.add((2 + k % 4, 2 + k // 4))
    return on


def atlas():
    width = CELL_W * (LAST - FIRST + 1)
    rows = [[(0, 0, 0, 0)] * width for _ in range(CELL_H)]
    for code in range(FIRST, LAST + 1):
        for (x, y) in glyph(code):
            rows[y][(code - FIRST) * CELL_W + x] = (255, 255, 255, 255)
    return width, rows


def quoted(ch):
    if ch == "'":
        return '"\'"'
    if ch == "\\":
        return "'\\\\'"
    return "'" + ch + "'"


def descriptor():
    chars = [chr(c) for c in range(FIRST, LAST + 1)]
    n = len(chars)
    lines = [
        "# The fixed-metric test font: printable ASCII in one row of 8 x 12 cells.",
        "SetDefaultPointSize 12;",
        "Define TestChars (" + ", ".join(quoted(c) for c in chars) + ");",
        "CreateHorzSpanRectList TestRects (0, 0, 0, %d) (%s);" % (CELL_H, ", ".join([str(CELL_W)] * n)),
        "CreateLayer Main;",
        "LayerSetImage Main 'test-font.png';",
        "LayerSetImageMap Main TestChars TestRects;",
        "LayerSetCharWidths Main TestChars (%s);" % ", ".join([str(CELL_W)] * n),
        "LayerSetAscent Main %d;" % ASCENT,
        "LayerSetLineSpacingOffset Main 2;",
    ]
    return "\n".join(lines) + "\n"


def golden(text, x, baseline, width, height, atlas_rows):
    """Opaque black, the text drawn white from x with its baseline at y."""
    rows = [[(0, 0, 0, 255)] * width for _ in range(height)]
    top = baseline - ASCENT
    for i, ch in enumerate(text):
        cell = (ord(ch) - FIRST) * CELL_W
        for y in range(CELL_H):
            for dx in range(CELL_W):
                px, py = x + i * CELL_W + dx, top + y
                if 0 <= px < width and 0 <= py < height and atlas_rows[y][cell + dx][3] == 255:
                    rows[py][px] = (255, 255, 255, 255)
    return rows


if __name__ == "__main__":
    width, rows = atlas()
    write_png(os.path.join(HERE, "test-font.png"), width, CELL_H, rows)
    with open(os.path.join(HERE, "test-font.txt"), "w", newline="\n") as f:
        f.write(descriptor())
    text = "Hello, World!"
    write_png(os.path.join(HERE, "golden-hello.png"), 112, 16, golden(text, 2, 11, 112, 16, rows))
