#!/usr/bin/env python3
"""Writes Glintara's small binary resources into the folder given.

    make_resources.py OUTDIR

preview_glyph.bmp    the preview button's 16 x 16, 16-colour glyph
dialog_template.bin  the extension area of the picture-open dialog
glintara.ico         the 32 x 32, 16-colour application icon
glintara.png         the same icon for the desktop menu
icons/glintara-N.png the icon for the desktop's icon theme, N x N pixels
                     for each size in ICON_SIZES, scaled pixel by pixel
Standard library only.
"""
import os
import struct
import sys
import zlib

# The standard 16-colour palette, in index order.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Letters of the drawings below and the palette index each stands for.
INK = {"k": 0, "o": 3, "g": 7, "s": 8, "y": 11, "a": 14, "w": 15, ".": 0}

# A page with a folded top-right corner and a magnifier over its lower right;
# olive all round, so the bottom-left pixel gives the transparent colour.
GLYPH = [
    "oooooooooooooooo",
    "okkkkkkkkkoooooo",
    "okwwwwwwwkkooooo",
    "okwwwwwwwkwkoooo",
    "okwwwwwwwkkkkooo",
    "okwwwwwwwwwwkooo",
    "okwwwwwwwwwwkooo",
    "okwwwwwggggwkooo",
    "okwwwwgsaassgooo",
    "okwwwgsawwwwsgoo",
    "okwwwgsawwwwsgoo",
    "okwwwgswwwwwsgoo",
    "okkkkkgswwwsgkoo",
    "oooooooggssgggoo",
    "oooooooooooooggo",
    "ooooooooooooooog",
]

# A glowing star on a black tile.
ICON = [
    "................................",
    "................................",
    "...............gg...............",
    "...............ss...............",
    "...............ss...............",
    "...............ss...............",
    "..............swws..............",
    "..............swws..............",
    "..............swws..............",
    "......g.......swws.......g......",
    ".......s.....swwwws.....s.......",
    "........s....swyyws....s........",
    ".........s..swyyyyws..s.........",
    "..........sswyyyyyywss..........",
    "...........wyyyyyyyyw...........",
    "..gssssssswwyyyyyyyywwsssssssg..",
    "..gssssssswwyyyyyyyywwsssssssg..",
    "...........wyyyyyyyyw...........",
    "..........sswyyyyyywss..........",
    ".........s..swyyyyws..s.........",
    "........s....swyyws....s........",
    ".......s.....swwwws.....s.......",
    "......g.......swws.......g......",
    "..............swws..............",
    "..............swws..............",
    "..............swws..............",
    "...............ss...............",
    "...............ss...............",
    "...............ss...............",
    "...............gg...............",
    "................................",
    "................................",
]


def indices(drawing):
    return [[INK[c] for c in row] for row in drawing]


def pack4(rows):
    """Bottom-up rows of 4-bit pixels, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((row[i] << 4) | row[i + 1] for i in range(0, len(row), 2))
        line += b"\0" * (-len(line) % 4)
        out += line
    return bytes(out)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE16)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 0, 0, 16, 0)


def bitmap_file(rows):
    bits = pack4(rows)
    header = info_header(len(rows[0]), len(rows), len(bits))
    offset = 14 + len(header) + 64
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + palette_bytes() + bits


def icon_file(rows):
    size = len(rows)
    colour = pack4(rows)
    mask = b"\0" * (4 * size)  # 32 pixels a row, 1 bit each: fully opaque
    image = info_header(size, 2 * size, len(colour) + len(mask)) + palette_bytes() + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_file(rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + b"".join(bytes(PALETTE16[i]) for i in row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def scaled(rows, size):
    """The drawing at size x size, each pixel taken from the nearest source
    pixel, so that the tile stays crisp."""
    source = len(rows)
    return [[rows[y * source // size][x * source // size] for x in range(size)] for y in range(size)]


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def dialog_template():
    """A child dialog holding one hidden static place-holder, id 1119, whose
    rectangle receives the file dialog's own controls; the rest of the
    width is free for the picture panel."""
    out = bytearray(struct.pack("<IIHhhhh", 0x54000444, 0, 1, 0, 0, 316, 76))
    out += struct.pack("<HHH", 0, 0, 0)          # no menu, no class, empty title
    out += struct.pack("<H", 8) + utf16z("MS Sans Serif")
    out += b"\0" * (-len(out) % 4)              # items start on a 4-byte boundary
    out += struct.pack("<IIhhhhH", 0x40020000, 0, 0, 0, 204, 76, 1119)
    out += struct.pack("<HH", 0xFFFF, 0x0082)    # static text, by system class
    out += struct.pack("<H", 0)                  # empty text
    out += struct.pack("<H", 0)                  # no creation data
    assert len(out) == 82, len(out)
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip())
        return 2
    outputs = {
        "preview_glyph.bmp": bitmap_file(indices(GLYPH)),
        "dialog_template.bin": dialog_template(),
        "glintara.ico": icon_file(indices(ICON)),
        "glintara.png": png_file(indices(ICON)),
    }
    for size in ICON_SIZES:
        outputs[os.path.join("icons", "glintara-%d.png" % size)] = png_file(scaled(indices(ICON), size))
    os.makedirs(os.path.join(argv[1], "icons"), exist_ok=True)
    for name, data in outputs.items():
        with open(os.path.join(argv[1], name), "wb") as target:
            target.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
