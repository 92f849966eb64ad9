#pragma once
// Internal: device-independent bitmaps held in the caller's memory (a
// BITMAPINFO and pixel bits) seen as surfaces, with run-length data decoded
// into memory of our own.

#include "platform/gdi/detail/ObjectTable.h"

#include <cstddef>
#include <limits>

namespace gdi::detail {

// What a bitmap information header says, checked for sense.
struct DibFormat {
    int width = 0;
    int height = 0;            // rows, always positive
    bool bottomUp = true;
    int bpp = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};
    UINT colorCount = 0;       // entries in the table that follows the header
    std::size_t tableOffset = 0;   // bytes from the header's start to the table
    std::size_t headerBytes = 0;   // header + masks + table
    std::size_t rowBytes = 0;      // stored row length of an uncompressed image
};

// The header at the start of info, read without alignment demands (packed
// DIBs in file buffers are rarely aligned).
BITMAPINFOHEADER HeaderOf(const void* info);
// Reads the three BI_BITFIELDS masks that follow a 40-byte header (or sit in
// a longer one at the same place) into format.
void ReadMasks(const void* info, DibFormat& format);

// False for unknown bit counts or compressions, empty or oversized images.
// This is the device's reading of a BITMAPINFO handed to the DIB calls: only
// the formats those calls take, failing quietly with an error code. BMP
// files in all their variants (core and OS/2 headers, RLE24, 2 bits) are read
// by platform/graphics/BitmapFile, which raises the picture's error instead.
bool ReadDibFormat(const BITMAPINFOHEADER& header, DibFormat& out);

// The colour table of info as RGB quads (DIB_PAL_COLORS: looked up in the
// context's palette).
std::vector<RGBQUAD> ReadColorTable(const BITMAPINFO* info, const DibFormat& format, UINT usage,
                                    const DeviceContext* dc);

// Decodes run-length data (BI_RLE8 / BI_RLE4) of size bytes into a
// bottom-up surface's rows; stops at the end of the data or the image. As the
// DIB calls do, a run stops at the right edge; the BMP file reader
// (platform/graphics/BitmapFile) lets it go on into the next row, as the
// files found in the wild expect, and also reads RLE24.
void DecodeRle(const BYTE* data, std::size_t size, const DibFormat& format, const Surface& target);

class DibMemory {
public:
    // Describes the rows [startScan, startScan + lines) of the image (all by
    // default) held at bits. bitsSize bounds the readable bytes where known
    // (run-length data uses biSizeImage otherwise). False when info makes no
    // sense or compressed data is out of bounds.
    bool Open(const BITMAPINFO* info, const void* bits, UINT usage, const DeviceContext* dc, UINT startScan = 0,
              UINT lines = std::numeric_limits<UINT>::max(),
              std::size_t bitsSize = std::numeric_limits<std::size_t>::max());

    const Surface& surface() const { return surface_; }
    const DibFormat& format() const { return format_; }
    int Height() const { return format_.height; }
    bool BottomUp() const { return format_.bottomUp; }
    UINT BandRows() const { return static_cast<UINT>(surface_.height); }

private:
    DibFormat format_;
    Surface surface_;
    ZeroedBytes decoded_;
};

} // namespace gdi::detail
