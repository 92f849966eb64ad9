#!/usr/bin/env python3
"""Writes the metafiles of stretched bitmaps: mirrored, and run-length
encoded. Each is 210 x 60 pixels at its own size.

The stretch files draw a 2 x 2 bitmap (top row red, green; bottom row blue,
white) four times into boxes of 40 x 40 pixels at y 10, x 5, 55, 105 and
155: as it is; mirrored left to right by a negative destination width
(x 95, width -40); upside down by a negative destination height (y 50,
height -40); mirrored left to right by a negative source width (x 2, width
-2) into a plain box. Windows mirrors an image whenever the source and
destination extents differ in sign.

  mirror_stretchdib.wmf    through StretchDIBits
  mirror_stretchblt.wmf    through StretchBlt of a device-independent bitmap
  mirror_stretchdibits.emf through EMR_STRETCHDIBITS
  mirror_stretchblt.emf    through EMR_STRETCHBLT

  rle_stretchdibits.emf    a 4 x 2 bitmap (top row red, green, red, green;
                           bottom row blue) run-length encoded, stretched
                           by EMR_STRETCHDIBITS into boxes of 40 x 40 at
                           y 10: 8 bits a pixel (RLE8) at x 5, 4 bits a
                           pixel (RLE4) at x 55. Its top row is an
                           absolute run, its bottom row a repeated one.
"""
import struct

from make_handmade import emf, emf_record, wmf, wmf_raw, wmf_record, write

SRCCOPY = 0x00CC0020

# Bottom-up rows of 24-bit pixels (blue, green, red), each padded to 4 bytes.
BITS = bytes([255, 0, 0, 255, 255, 255, 0, 0,    # bottom: blue, white
              0, 0, 255, 0, 255, 0, 0, 0])       # top: red, green
INFO = struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, len(BITS), 0, 0, 0, 0)
DIB = INFO + BITS

# (x, y, width, height) of the destination and (x, y, width, height) of the
# source, for each of the four boxes.
DRAWS = [((5, 10, 40, 40), (0, 0, 2, 2)),
         ((95, 10, -40, 40), (0, 0, 2, 2)),
         ((105, 50, 40, -40), (0, 0, 2, 2)),
         ((155, 10, 40, 40), (2, 0, -2, 2))]


def wmf_setup():
    # Anisotropic window of 210 x 60 units over the placeable box.
    return [wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 60, 210)]


def wmf_stretchdib(dest, source):
    x, y, w, h = dest
    sx, sy, sw, sh = source
    params = struct.pack('<IH8h', SRCCOPY, 0, sh, sw, sy, sx, h, w, y, x)
    return wmf_raw(0x0F43, params + DIB)


def wmf_dibstretchblt(dest, source):
    x, y, w, h = dest
    sx, sy, sw, sh = source
    return wmf_raw(0x0B41, struct.pack('<I8h', SRCCOPY, sh, sw, sy, sx, h, w, y, x) + DIB)


def emf_stretchdibits(dest, source):
    x, y, w, h = dest
    sx, sy, sw, sh = source
    fixed = 80
    payload = struct.pack('<4i6i6I2i', 0, 0, 209, 59, x, y, sx, sy, sw, sh, fixed, len(INFO), fixed + len(INFO),
                          len(BITS), 0, SRCCOPY, w, h)
    return emf_record(81, payload + DIB)


def emf_stretchblt(dest, source):
    x, y, w, h = dest
    sx, sy, sw, sh = source
    fixed = 108
    payload = struct.pack('<4i4iI2i6fII4I2i', 0, 0, 209, 59, x, y, w, h, SRCCOPY, sx, sy, 1, 0, 0, 1, 0, 0, 0, 0,
                          fixed, len(INFO), fixed + len(INFO), len(BITS), sw, sh)
    return emf_record(77, payload + DIB)


def rle_bitmap(bits_per_pixel, runs):
    palette = bytes([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])  # red, green, blue, white
    compression = 1 if bits_per_pixel == 8 else 2
    info = struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, bits_per_pixel, compression, len(runs), 0, 0, 4, 0)
    return info + palette, runs


RLE8 = bytes([4, 2, 0, 0, 0, 4, 0, 1, 0, 1, 0, 0, 0, 1])         # bottom: 4 x blue; top: 0 1 0 1
RLE4 = bytes([4, 0x22, 0, 0, 0, 4, 0x01, 0x01, 0, 0, 0, 1])       # the same in nibbles


def emf_rle_stretch(x, bits_per_pixel, runs):
    info, bits = rle_bitmap(bits_per_pixel, runs)
    bits += b'\0' * (-len(bits) % 4)
    fixed = 80
    payload = struct.pack('<4i6i6I2i', 0, 0, 209, 59, x, 10, 0, 0, 4, 2, fixed, len(info), fixed + len(info),
                          len(bits), 0, SRCCOPY, 40, 40)
    return emf_record(81, payload + info + bits)


FRAME = (0, 0, 5556, 1588)  # 210 x 60 pixels of the reference device, in 0.01 mm
BOUNDS = (0, 0, 209, 59)


def main():
    write('mirror_stretchdib.wmf', wmf(wmf_setup() + [wmf_stretchdib(*d) for d in DRAWS], placeable=(0, 0, 210, 60, 96)))
    write('mirror_stretchblt.wmf', wmf(wmf_setup() + [wmf_dibstretchblt(*d) for d in DRAWS], placeable=(0, 0, 210, 60, 96)))
    write('mirror_stretchdibits.emf', emf([emf_stretchdibits(*d) for d in DRAWS], frame=FRAME, bounds=BOUNDS))
    write('mirror_stretchblt.emf', emf([emf_stretchblt(*d) for d in DRAWS], frame=FRAME, bounds=BOUNDS))
    write('rle_stretchdibits.emf', emf([emf_rle_stretch(5, 8, RLE8), emf_rle_stretch(55, 4, RLE4)], frame=FRAME,
                                       bounds=BOUNDS))


if __name__ == '__main__':
    main()
