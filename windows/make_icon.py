#!/usr/bin/env python3
"""Writes KAVORINE's icon: one 16 by 16 image in the 16 standard colours.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# The 16 colours of the standard Windows palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# A small directory tree in a console window: one palette index per pixel,
# the top row first; "." is transparent.
PIXELS = [
    "................",
    "8888888888888888",
    "8444444444444F48",
    "8444444444444448",
    "8000000000000008",
    "80BBBB0000000008",
    "800B000000000008",
    "800B000000000008",
    "800BBBAAAA000008",
    "800B000000000008",
    "800B000000000008",
    "800BBBAAAA000008",
    "8000000000000008",
    "8000000000000008",
    "8888888888888888",
    "................",
]


def rows():
    """The 16 rows of 16 pixels, each pixel a palette index or None."""
    assert len(PIXELS) == 16 and all(len(line) == 16 for line in PIXELS)
    return [[None if ch == "." else int(ch, 16) for ch in line] for line in PIXELS]


def icon_bytes():
    image = rows()
    width = height = 16
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(image):  # a bitmap stores its bottom row first
        for x in range(0, width, 2):
            left, right = (p or 0 for p in row[x:x + 2])
            colour.append(left << 4 | right)
        bits = 0
        for x, pixel in enumerate(row):
            if pixel is None:
                bits |= 0x8000 >> x
        mask += struct.pack(">HH", bits, 0)  # each mask row padded to 32 bits
    image_data = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image_data), 6 + 16)
    return directory + entry + image_data


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(icon_bytes())


if __name__ == "__main__":
    main()
