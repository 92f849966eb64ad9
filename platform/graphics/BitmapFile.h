#pragma once
// BMP streams: reading every common variant (core and OS/2 headers, info,
// V4 and V5 headers; 1, 2, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, RLE24, bit
// fields; bottom-up and top-down) into a device-independent layout, and
// writing such a layout back as a plain BMP.
//
// The reader trusts the header only as far as the stream can back it: the
// colour table follows the information header, the pixels follow the colour
// table, and nothing is allocated before the stream is known to hold the
// bytes that would fill it.

#include "platform/gdi/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TStream;

// What the reader produces: rows of 1, 4 or 8-bit indices with a colour table
// of 2^bits entries, or 24-bit (blue, green, red) or 32-bit (blue, green,
// red, alpha-or-unused) pixels.
struct DibLayout {
    int width = 0;
    int height = 0;        // always positive
    int bitsPerPixel = 0;  // 1, 4, 8, 24 or 32
    bool topDown = false;  // the order the file stores its rows in
    bool hasAlpha = false; // 32 bits whose fourth byte is meaningful alpha
    std::vector<gdi::RGBQUAD> colors;
};

// Where the reader writes: row y (0 = top row) starts at top + y * stride.
// The memory must be zeroed: run-length pixels that the file skips stay 0.
struct DibRows {
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint8_t* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
};

using DibAllocator = std::function<DibRows(const DibLayout&)>;

// Bytes per row of a device-independent bitmap (rows padded to 4 bytes).
// Inline, so that the AVI module (which links no graphics code) has it too.
inline std::size_t DibStride(int width, int bitsPerPixel)
{
    return ((static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

// Reads a BMP from the stream's position. Fails with EInvalidGraphic
// "Bitmap image is not valid" for anything it cannot honestly decode.
void ReadBitmapFile(TStream& stream, const DibAllocator& allocate);

// Writes a plain BMP (40-byte header, colour table for indexed formats,
// bottom-up rows) of the given layout and rows.
void WriteBitmapFile(TStream& stream, const DibLayout& layout, const DibRows& rows);
