#!/usr/bin/env python3
"""Draws Glintara's built-in star and writes it as a GIF89a stream.

    make_star.py OUT.gif        write the star
    make_star.py --check FILE   decode FILE and confirm it is a star of the
                                shape the star window expects (exit 1 if not)

Standard library only: the LZW encoder and the checking decoder are here.
"""
import math
import struct
import sys

SIZE = 64
CENTRE = 32
MIN_CODE_SIZE = 8
MAX_SUB_BLOCKS = 7

# Where the picture's brightness may live (inclusive pixel boxes).
CORE_BOX = (26, 25, 38, 39)   # left, top, right, bottom: indices above 16
HALO_BOX = (11, 13, 54, 53)   # the halo of 5..16 reaches exactly this far


def star_index(x, y):
    """Grey index of one pixel: a bright four-pointed glint over a soft halo."""
    if (x, y) == (CENTRE, CENTRE):
        return 255
    dx, dy = x - CENTRE, y - CENTRE
    glow = 255 * math.exp(-(dx * dx + dy * dy) / 8.0)
    rays = (150 * math.exp(-abs(dx) / 1.6) * math.exp(-dy * dy / 0.5)
            + 150 * math.exp(-abs(dy) / 1.6) * math.exp(-dx * dx / 0.5))
    core = min(254, int(round(glow + rays)))
    return max(core, halo_index(x, y))


def halo_index(x, y):
    # An ellipse whose integer extent is the halo box; faint rings outside.
    hx = (x - 32.5) / 21.5
    hy = (y - 33.0) / 20.0
    rho2 = hx * hx + hy * hy
    if rho2 <= 1.001:
        rho = math.sqrt(min(rho2, 1.0))
        return 5 + int(round(11 * (1 - rho) ** 2))
    r = math.sqrt(rho2)
    return max(0, 4 - int((r - 1.0) * 6))


def draw_star():
    return [[star_index(x, y) for x in range(SIZE)] for y in range(SIZE)]


# --- LZW ---------------------------------------------------------------

def lzw_encode(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {(i,): i for i in range(clear)}

    table = fresh_table()
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = fresh_table()
            next_code = end + 1
            width = min_code_size + 1
        prefix = (index,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def lzw_decode(data, min_code_size, pixel_count):
    clear = 1 << min_code_size
    end = clear + 1
    position = 0
    bit_buffer = 0
    bit_count = 0

    def read(width):
        nonlocal position, bit_buffer, bit_count
        while bit_count < width:
            if position >= len(data):
                raise ValueError("image data ends before the end code")
            bit_buffer |= data[position] << bit_count
            position += 1
            bit_count += 8
        code = bit_buffer & ((1 << width) - 1)
        bit_buffer >>= width
        bit_count -= width
        return code

    result = []
    width = min_code_size + 1
    table = None
    previous = None
    while True:
        code = read(width)
        if code == clear:
            table = [(i,) for i in range(clear)] + [(), ()]
            width = min_code_size + 1
            previous = None
            continue
        if code == end:
            break
        if table is None:
            raise ValueError("image data does not start with a clear code")
        if code < len(table):
            entry = table[code]
            if previous is not None:
                table.append(previous + entry[:1])
        elif code == len(table) and previous is not None:
            entry = previous + previous[:1]
            table.append(entry)
        else:
            raise ValueError("LZW code %d out of range" % code)
        result.extend(entry)
        previous = entry
        if len(table) == (1 << width) and width < 12:
            width += 1
    if len(result) != pixel_count:
        raise ValueError("decoded %d pixels, expected %d" % (len(result), pixel_count))
    return result


# --- GIF stream --------------------------------------------------------

def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def build_gif(rows):
    pixels = [index for row in rows for index in row]
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", SIZE, SIZE, 0xF7, 0, 0)
    for i in range(256):
        out += bytes((i, i, i))
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0x00)
    out.append(MIN_CODE_SIZE)
    out += sub_blocks(lzw_encode(pixels, MIN_CODE_SIZE))
    out.append(0x3B)
    return bytes(out)


def parse_gif(data):
    """Reads the one-image layout the star uses; raises ValueError otherwise."""
    if data[:6] != b"GIF89a":
        raise ValueError("not a GIF89a stream")
    width, height, packed, background, aspect = struct.unpack_from("<HHBBB", data, 6)
    facts = {"screen": (width, height), "packed": packed,
             "background": background, "aspect": aspect}
    position = 13
    table = data[position:position + 768]
    facts["grey_ramp"] = all(table[3 * i:3 * i + 3] == bytes((i, i, i)) for i in range(256))
    position += 768
    if data[position] != 0x2C:
        raise ValueError("expected an image descriptor, found 0x%02X" % data[position])
    left, top, iw, ih, ipacked = struct.unpack_from("<HHHHB", data, position + 1)
    facts["image"] = (left, top, iw, ih, ipacked)
    position += 10
    facts["min_code_size"] = data[position]
    position += 1
    blocks = []
    while data[position] != 0:
        length = data[position]
        blocks.append(data[position + 1:position + 1 + length])
        position += 1 + length
    position += 1
    facts["sub_blocks"] = len(blocks)
    facts["trailer_last"] = position == len(data) - 1 and data[position] == 0x3B
    pixels = lzw_decode(b"".join(blocks), facts["min_code_size"], iw * ih)
    facts["rows"] = [pixels[r * iw:(r + 1) * iw] for r in range(ih)]
    return facts


def extent(rows, predicate):
    cells = [(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if predicate(v)]
    xs = [x for x, _ in cells]
    ys = [y for _, y in cells]
    return (min(xs), min(ys), max(xs), max(ys))


def inside(box, outer):
    return outer[0] <= box[0] and outer[1] <= box[1] and box[2] <= outer[2] and box[3] <= outer[3]


def problems(data):
    """The ways in which data is not the star the window expects."""
    try:
        facts = parse_gif(data)
    except (ValueError, IndexError, struct.error) as error:
        return [str(error)]
    found = []

    def expect(name, actual, wanted):
        if actual != wanted:
            found.append("%s is %r, expected %r" % (name, actual, wanted))

    expect("logical screen", facts["screen"], (SIZE, SIZE))
    expect("packed field", facts["packed"], 0xF7)
    expect("background index", facts["background"], 0)
    expect("aspect byte", facts["aspect"], 0)
    expect("grey-ramp colour table", facts["grey_ramp"], True)
    expect("image descriptor", facts["image"], (0, 0, SIZE, SIZE, 0))
    expect("LZW minimum code size", facts["min_code_size"], MIN_CODE_SIZE)
    expect("trailer at the end", facts["trailer_last"], True)
    if facts["sub_blocks"] > MAX_SUB_BLOCKS:
        found.append("%d sub-blocks of image data, at most %d allowed"
                     % (facts["sub_blocks"], MAX_SUB_BLOCKS))
    rows = facts["rows"]
    brightest = [(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v == 255]
    expect("pixels of index 255", brightest, [(CENTRE, CENTRE)])
    if not inside(extent(rows, lambda v: v > 16), CORE_BOX):
        found.append("indices above 16 spread over %r, outside %r"
                     % (extent(rows, lambda v: v > 16), CORE_BOX))
    expect("extent of the halo", extent(rows, lambda v: v >= 5), HALO_BOX)
    return found


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as source:
            found = problems(source.read())
        for problem in found:
            print("star: " + problem)
        return 1 if found else 0
    if len(argv) == 2:
        data = build_gif(draw_star())
        found = problems(data)
        if found:
            for problem in found:
                print("star: " + problem)
            return 1
        with open(argv[1], "wb") as target:
            target.write(data)
        return 0
    print(__doc__.strip())
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
