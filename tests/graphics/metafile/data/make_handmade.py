#!/usr/bin/env python3
"""Writes the hand-built metafiles of the tests: each draws a red filled
rectangle without an outline from (8, 8) to (48, 32) pixels at its own size,
so that where it lands can be stated exactly.

  rect_placeable.wmf  placeable, 1440 units per inch, box 1440 x 960: 96 x 64
  rect_placeable_window.wmf
                      the same box, but an anisotropic window of 96 x 64
                      logical units, which maps onto the box
  rect_standard.wmf   no placeable header, window extent 96 x 64
  rect_viewport.wmf   no placeable header, window 960 x 640 shown in a
                      viewport of 96 x 64
  rect_default.wmf    no placeable header, no extent: 256 x 256
  pie.wmf             100 x 100: a green pie in the box (10, 10)-(90, 90) from
                      the radial through (10, 10) counterclockwise to the one
                      through (50, 10): all of the disc but the wedge between
                      straight up and up-left
  pie.emf             pie.wmf as an enhanced metafile, 100 x 100
  delete_unknown_object.wmf
                      rect_placeable.wmf that then deletes object 24, which
                      was never created: our structure check passes it,
                      libwmf refuses to play it
  saved_objects.wmf   96 x 64: a brush deleted while a state saved by
                      SaveDC selects it comes back with RestoreDC, though
                      another brush took its slot (see wmf_saved_objects)
  saved_attributes.wmf
                      96 x 64: the background mode and colour and the
                      polygon fill mode set before a SaveDC hold after it
                      (see wmf_saved_attributes)
  rect.emf            frame 2540 x 1270 hundredths of a millimetre: 96 x 48
  dual.emf            rect.emf with EMF+ records ahead of the GDI ones (a
                      dual file): the EMF+ part fills the rectangle blue;
                      libemf2svg reads EMF+ records but draws none of them,
                      so the GDI records show it red
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def wmf_record(function, *params):
    return struct.pack('<IH', 3 + len(params), function) + b''.join(struct.pack('<h', p) for p in params)


def wmf_raw(function, payload):
    return struct.pack('<IH', 3 + len(payload) // 2, function) + payload


def wmf(records, placeable=None, objects=2):
    records = records + [wmf_record(0x0000)]
    body = b''.join(records)
    largest = max(struct.unpack_from('<I', r)[0] for r in records)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, 9 + len(body) // 2, objects, largest, 0)
    data = header + body
    if placeable:
        left, top, right, bottom, inch = placeable
        key = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
        checksum = 0
        for i in range(10):
            checksum ^= struct.unpack_from('<H', key, 2 * i)[0]
        data = key + struct.pack('<H', checksum) + data
    return data


def wmf_rectangle(scale):
    red_brush = wmf_raw(0x02FC, struct.pack('<HIH', 0, 0x000000FF, 0))  # BS_SOLID, COLORREF red
    null_pen = wmf_raw(0x02FA, struct.pack('<HhhI', 5, 0, 0, 0))        # PS_NULL
    return [red_brush, wmf_record(0x012D, 0), null_pen, wmf_record(0x012D, 1),
            wmf_record(0x041B, 32 * scale, 48 * scale, 8 * scale, 8 * scale)]  # bottom, right, top, left


def wmf_pie():
    green_brush = wmf_raw(0x02FC, struct.pack('<HIH', 0, 0x0000FF00, 0))
    null_pen = wmf_raw(0x02FA, struct.pack('<HhhI', 5, 0, 0, 0))
    # end radial, start radial, then the box: bottom, right, top, left
    return [green_brush, wmf_record(0x012D, 0), null_pen, wmf_record(0x012D, 1),
            wmf_record(0x081A, 10, 50, 10, 10, 90, 90, 10, 10)]


def wmf_brush(colour):
    return wmf_raw(0x02FC, struct.pack('<HIH', 0, colour, 0))


def wmf_saved_objects():
    """Boxes of 32 x 16 at (8, 8) and (8, 40): red from a brush deleted
    while a saved state selected it and brought back by RestoreDC, after a
    green one took its slot; green from selecting that slot."""
    select, delete, rectangle = 0x012D, 0x01F0, 0x041B
    return [wmf_brush(0x0000FF), wmf_record(select, 0),                   # red, slot 0
            wmf_raw(0x02FA, struct.pack('<HhhI', 5, 0, 0, 0)), wmf_record(select, 1),  # null pen
            wmf_record(0x001E),                                         # SaveDC
            wmf_brush(0x000000), wmf_record(select, 2), wmf_record(delete, 0),
            wmf_brush(0x00FF00), wmf_record(select, 0),                 # green takes slot 0
            wmf_record(0x0127, -1),                                     # RestoreDC: red again
            wmf_record(rectangle, 24, 40, 8, 8),
            wmf_record(select, 0), wmf_record(rectangle, 56, 40, 40, 8)]


def wmf_saved_attributes():
    """After a transparent background (red, were it opaque) and the
    winding fill mode are set and the state saved: a box (8, 8)-(40, 56)
    of green horizontal hatch, every eighth row, with nothing between the
    lines; a square (56, 8)-(88, 56) outlined twice the same way round,
    filled green (the alternate mode would leave it empty)."""
    square = [(56, 8), (88, 8), (88, 56), (56, 56)] * 2
    polygon = struct.pack('<h', len(square)) + b''.join(struct.pack('<hh', x, y) for x, y in square)
    return [wmf_record(0x0102, 1), wmf_record(0x0201, 0x00FF, 0), wmf_record(0x0106, 2),
            wmf_raw(0x02FC, struct.pack('<HIH', 2, 0x00FF00, 0)), wmf_record(0x012D, 0),  # hatched
            wmf_raw(0x02FA, struct.pack('<HhhI', 5, 0, 0, 0)), wmf_record(0x012D, 1),  # null pen
            wmf_brush(0x00FF00),                                                      # slot 2
            wmf_record(0x001E),                                                       # SaveDC
            wmf_record(0x012D, 0), wmf_record(0x041B, 56, 40, 8, 8),
            wmf_record(0x012D, 2), wmf_raw(0x0324, polygon)]


def emf_record(kind, payload):
    return struct.pack('<II', kind, 8 + len(payload)) + payload


def emf(records, frame, bounds):
    records = records + [emf_record(14, struct.pack('<III', 0, 16, 20))]
    body = b''.join(records)
    size = 88 + len(body)
    header = struct.pack('<II4i4iIIIIHHIIIiiii', 1, 88, *bounds, *frame, 0x464D4520, 0x10000, size,
                         len(records) + 1, 2, 0, 0, 0, 0, 960, 960, 254, 254)
    return header + body


def emf_rectangle():
    return [emf_record(39, struct.pack('<IIII', 1, 0, 0x000000FF, 0)),  # brush 1: solid red
            emf_record(37, struct.pack('<I', 1)),
            emf_record(37, struct.pack('<I', 0x80000008)),             # stock NULL_PEN
            emf_record(43, struct.pack('<4i', 8, 8, 48, 32))]


def emf_pie():
    # The pie of pie.wmf: box, then the start and end radials' points.
    return [emf_record(39, struct.pack('<IIII', 1, 0, 0x0000FF00, 0)), emf_record(37, struct.pack('<I', 1)),
            emf_record(37, struct.pack('<I', 0x80000008)),
            emf_record(47, struct.pack('<4i4i', 10, 10, 90, 90, 10, 10, 50, 10))]


def emf_plus_comment(records):
    data = b'EMF+' + b''.join(records)
    return emf_record(70, struct.pack('<I', len(data)) + data + b'\0' * (-len(data) % 4))


def emf_plus(kind, flags, payload):
    return struct.pack('<HHII', kind, flags, 12 + len(payload), len(payload)) + payload


def dual_rectangle():
    header = emf_plus(0x4001, 1, struct.pack('<IIII', 0xDBC01002, 1, 96, 96))  # dual, 96 dpi
    page = emf_plus(0x4030, 2, struct.pack('<f', 1.0))                        # SetPageTransform: pixels
    fill = emf_plus(0x400A, 0x8000, struct.pack('<II4f', 0xFF0000FF, 1, 8, 8, 40, 24))  # blue rectangle
    end = emf_plus(0x4002, 0, b'')
    return [emf_plus_comment([header]), emf_plus_comment([page, fill]), emf_plus_comment([end])]


def write(name, data):
    with open(os.path.join(here, os.path.splitext(name)[1][1:], name), 'wb') as f:
        f.write(data)


def main():
    write('rect_placeable.wmf', wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 960, 1440)] + wmf_rectangle(15),
                                    placeable=(0, 0, 1440, 960, 1440)))
    write('rect_placeable_window.wmf',
          wmf([wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 64, 96)] + wmf_rectangle(1),
              placeable=(0, 0, 1440, 960, 1440)))
    write('delete_unknown_object.wmf',
          wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 960, 1440)] + wmf_rectangle(15) + [wmf_record(0x01F0, 24)],
              placeable=(0, 0, 1440, 960, 1440)))
    write('saved_objects.wmf', wmf(wmf_saved_objects(), placeable=(0, 0, 96, 64, 96), objects=3))
    write('saved_attributes.wmf', wmf(wmf_saved_attributes(), placeable=(0, 0, 96, 64, 96), objects=3))
    write('rect_standard.wmf', wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 64, 96)] + wmf_rectangle(1)))
    write('rect_viewport.wmf', wmf([wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, 640, 960),
                                    wmf_record(0x020E, 64, 96)] + wmf_rectangle(10)))
    write('rect_default.wmf', wmf(wmf_rectangle(1)))
    write('pie.wmf', wmf(wmf_pie(), placeable=(0, 0, 100, 100, 96)))
    write('rect.emf', emf(emf_rectangle(), frame=(0, 0, 2540, 1270), bounds=(8, 8, 47, 31)))
    write('pie.emf', emf(emf_pie(), frame=(0, 0, 2646, 2646), bounds=(0, 0, 99, 99)))
    write('dual.emf', emf(dual_rectangle() + emf_rectangle(), frame=(0, 0, 2540, 1270), bounds=(8, 8, 47, 31)))


if __name__ == '__main__':
    main()
