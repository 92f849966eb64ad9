#!/usr/bin/env python3
"""Writes play-msrle.avi: 32 x 24, 6 frames at 10 a second, MS RLE with a
16-colour palette. Frame 0 draws a striped background with a 4 x 4 square
at the left; every later frame moves the square 4 pixels to the right and
encodes only the rows that change, skipping the others with delta codes,
so that those rows keep the pixels of the frame before."""
import struct

W, H, FRAMES = 32, 24, 6
PALETTE = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]


def picture(n):
    rows = [[(x // 4 + y // 6) % 8 for x in range(W)] for y in range(H)]
    for y in range(10, 14):
        for x in range(4 * n, 4 * n + 4):
            rows[y][x] = 15
    return rows


def encode_row(row):
    out = bytearray()
    x = 0
    while x < W:
        run = 1
        while x + run < W and row[x + run] == row[x] and run < 255:
            run += 1
        out += bytes([run, row[x]])
        x += run
    return out


def encode(n):
    rows = picture(n)
    out = bytearray()
    changed = range(H) if n == 0 else range(10, 14)
    # Bottom-up: the first line of the data is the picture's bottom row.
    line = 0
    for y in range(H - 1, -1, -1):
        if y not in changed:
            continue
        target = H - 1 - y
        if target > line:
            out += bytes([0, 2, 0, target - line])
            line = target
        out += encode_row(rows[y]) + bytes([0, 0])
        line += 1
    return bytes(out + bytes([0, 1]))


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def lst(kind, data):
    return chunk(b"LIST", kind + data)


frames = [encode(n) for n in range(FRAMES)]
largest = max(len(f) for f in frames)
avih = struct.pack("<14I", 100000, 0, 0, 0x10, FRAMES, 0, 1, largest, W, H, 0, 0, 0, 0)
strh = b"vids" + b"mrle" + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 10, 0, FRAMES, largest, 0xFFFFFFFF, 0,
                                      0, 0, W, H)
bih = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 1, W * H, 0, 0, 16, 16)
colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + colours)))
movi_data = b""
index = b""
offset = 4
for n, frame in enumerate(frames):
    piece = chunk(b"00dc", frame)
    index += b"00dc" + struct.pack("<III", 0x10 if n == 0 else 0, offset, len(frame))
    movi_data += piece
    offset += len(piece)
body = b"AVI " + hdrl + lst(b"movi", movi_data) + chunk(b"idx1", index)
with open("play-msrle.avi", "wb") as out:
    out.write(b"RIFF" + struct.pack("<I", len(body)) + body)
