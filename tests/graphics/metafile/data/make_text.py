#!/usr/bin/env python3
"""Writes the text metafiles of the tests. Each is placeable at 96 units per
inch with an anisotropic window over its box, so one logical unit is one
pixel at the picture's own size unless a file says otherwise; the fonts are
named by faces that have metric-compatible substitutes (Arial, Times New
Roman, Symbol). Glyph boxes are what the tests check, so the strings are
made of capital I and H, whose ink fills the cap height of the font.

  text_height.wmf   "H" in Arial, top aligned, through a window of 2000 x 1000
                    units: character height 400 units (lfHeight -400) at
                    (100, 100), cell height 400 (lfHeight 400) at (700, 100),
                    and character height 400 at twice the usual width
                    (lfWidth 400, the average character width) at (1300, 100)
  text_align.wmf    "HH" in Arial, character height 20, around the point
                    (100, y): left/top at y 10, centre/baseline at y 60,
                    right/bottom at y 90; then "I" with the update-current-
                    position flag twice after a MoveTo to (20, 100): the
                    second lands after the first
  text_advance.wmf  ExtTextOut of "IIII" in Arial, character height 20, at
                    (10, 10) with advances of 30 each: bars at 10, 40, 70,
                    100; then TextOut of the same at (10, 50): bars packed
  text_styles.wmf   "HH" at (10, 10) bold, at (10, 50) underlined, at
                    (10, 90) struck out, on an opaque yellow background;
                    ExtTextOut with an opaquing rectangle (120, 10)-(190, 40)
                    in green around "H", and one clipped to (120, 60)-(140,
                    90) around "HHHH" at (120, 60)
  text_rotated.wmf  "HHHH" in Arial, character height 20, escapement 90
                    degrees, left/top aligned at (20, 190): runs upwards
  text_symbol.wmf   "a" in the Symbol font (symbol character set), height
                    -60, at (10, 10): a Greek alpha, not a Latin a
  text_only.wmf     a formula as a formula editor writes one: no shape at
                    all, text only, one TextOut per symbol in Times New
                    Roman and Symbol, baseline aligned, on a transparent
                    background
  text.emf          EXTTEXTOUTW of "IIII" in Arial, character height 20, at
                    (10, 10) with advances of 30 each, top aligned
"""
import struct

from make_handmade import emf, emf_record, wmf, wmf_raw, wmf_record, write

# Text alignment flags.
TA_UPDATECP, TA_RIGHT, TA_CENTER, TA_BOTTOM, TA_BASELINE = 1, 2, 6, 8, 24
ETO_OPAQUE, ETO_CLIPPED = 2, 4


def window(width, height, view_width=None, view_height=None):
    records = [wmf_record(0x0103, 8), wmf_record(0x020B, 0, 0), wmf_record(0x020C, height, width)]
    if view_width:
        records.append(wmf_record(0x020E, view_height, view_width))
    return records


def font(height, face='Arial', weight=400, italic=0, underline=0, strike=0, charset=0, escapement=0, width=0):
    name = face.encode('latin-1') + b'\0'
    name += b'\0' * (-len(name) % 2)
    payload = struct.pack('<5h8B', height, width, escapement, escapement, weight, italic, underline, strike,
                          charset, 0, 0, 0, 0) + name
    # The new font takes slot 0 after the previous one is deleted.
    return [wmf_record(0x01F0, 0), wmf_raw(0x02FB, payload), wmf_record(0x012D, 0)]


def first_font(*args, **kwargs):
    return font(*args, **kwargs)[1:]


def colour(function, rgb):
    return wmf_raw(function, struct.pack('<I', rgb))


def text_colour(rgb):
    return colour(0x0209, rgb)


def align(flags):
    return wmf_record(0x012E, flags)


def padded(text):
    data = text.encode('latin-1')
    return data + b'\0' * (len(data) % 2)


def text_out(x, y, text):
    return wmf_raw(0x0521, struct.pack('<h', len(text)) + padded(text) + struct.pack('<hh', y, x))


def ext_text_out(x, y, text, options=0, rect=None, advances=None):
    payload = struct.pack('<hhhH', y, x, len(text), options)
    if rect:
        payload += struct.pack('<4h', *rect)
    payload += padded(text)
    if advances:
        payload += struct.pack('<%dh' % len(advances), *advances)
    return wmf_raw(0x0A32, payload)


def placeable(records, width, height):
    return wmf(records, placeable=(0, 0, width, height, 96))


def text_height():
    return placeable(window(2000, 1000) + first_font(-400) + [align(0), text_out(100, 100, 'H')] + font(400) +
                     [text_out(700, 100, 'H')] + font(-400, width=400) + [text_out(1300, 100, 'H')], 200, 100)


def text_align():
    return placeable(window(200, 130) + first_font(-20) +
                     [align(0), text_out(100, 10, 'HH'),
                      align(TA_CENTER | TA_BASELINE), text_out(100, 60, 'HH'),
                      align(TA_RIGHT | TA_BOTTOM), text_out(100, 90, 'HH'),
                      wmf_record(0x0214, 100, 20), align(TA_UPDATECP),
                      text_out(0, 0, 'I'), text_out(0, 0, 'I')], 200, 130)


def text_advance():
    return placeable(window(200, 100) + first_font(-20) +
                     [align(0), ext_text_out(10, 10, 'IIII', advances=[30] * 4), text_out(10, 50, 'IIII')],
                     200, 100)


def text_styles():
    return placeable(window(200, 130) + first_font(-20, weight=700) +
                     [align(0), wmf_record(0x0102, 2), colour(0x0201, 0x0000FFFF), text_out(10, 10, 'HH'),
                      wmf_record(0x0102, 1)] + font(-20, underline=1) + [text_out(10, 50, 'HH')] +
                     font(-20, strike=1) + [text_out(10, 90, 'HH')] + font(-20) +
                     [colour(0x0201, 0x0000FF00), ext_text_out(130, 15, 'H', ETO_OPAQUE, (120, 10, 190, 40)),
                      ext_text_out(120, 60, 'HHHH', ETO_CLIPPED, (120, 60, 140, 90))], 200, 130)


def text_rotated():
    return placeable(window(100, 200) + first_font(-20, escapement=900) + [align(0), text_out(20, 190, 'HHHH')],
                     100, 200)


def text_symbol():
    return placeable(window(100, 100) + first_font(-60, face='Symbol', charset=2) + [align(0), text_out(10, 10, 'a')],
                     100, 100)


def text_only():
    # x = (-b + sqrt(b^2 - 4ac)) / 2a in the way formula editors set it:
    # one record per symbol, fonts switched between them.
    records = window(3000, 1000) + first_font(-400, face='Times New Roman', italic=1) + [
        align(TA_BASELINE), wmf_record(0x0102, 1)]  # transparent background
    x = 100
    for glyph, face in [('x', 'Times New Roman'), ('=', 'Symbol'), ('-', 'Symbol'), ('b', 'Times New Roman'),
                        ('\xb1', 'Symbol'), ('b', 'Times New Roman'), ('-', 'Symbol'), ('4', 'Times New Roman'),
                        ('a', 'Times New Roman'), ('c', 'Times New Roman')]:
        records += font(-400, face=face, italic=face != 'Symbol', charset=2 if face == 'Symbol' else 0)
        records.append(text_out(x, 600, glyph))
        x += 260
    return placeable(records, 300, 100)


def emf_font(index, height, face='Arial'):
    name = face.encode('utf-16-le').ljust(64, b'\0')
    logfont = struct.pack('<5i8B', height, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + name
    return [emf_record(82, struct.pack('<I', index) + logfont), emf_record(37, struct.pack('<I', index))]


def emf_ext_text_out(x, y, text, advances):
    count = len(text)
    string_offset = 8 + 28 + 40
    advance_offset = string_offset + (2 * count + 3) // 4 * 4
    text_data = text.encode('utf-16-le').ljust((2 * count + 3) // 4 * 4, b'\0')
    emr_text = struct.pack('<iiIII4iI', x, y, count, string_offset, 0, 0, 0, -1, -1, advance_offset)
    payload = struct.pack('<4iIff', 0, 0, -1, -1, 1, 1.0, 1.0) + emr_text + text_data
    payload += struct.pack('<%di' % count, *advances)
    return emf_record(84, payload)


def text_emf():
    records = emf_font(1, -20) + [emf_record(22, struct.pack('<I', 0)),  # SetTextAlign: left, top
                                  emf_ext_text_out(10, 10, 'IIII', [30] * 4)]
    return emf(records, frame=(0, 0, 5292, 2646), bounds=(0, 0, 199, 99))


def main():
    write('text_height.wmf', text_height())
    write('text_align.wmf', text_align())
    write('text_advance.wmf', text_advance())
    write('text_styles.wmf', text_styles())
    write('text_rotated.wmf', text_rotated())
    write('text_symbol.wmf', text_symbol())
    write('text_only.wmf', text_only())
    write('text.emf', text_emf())


if __name__ == '__main__':
    main()
