#pragma once
// Bitmaps: device-dependent bitmaps (monochrome, or in the format of a
// context) and device-independent bitmap sections with their own memory,
// conversion to and from packed device-independent bitmaps, and direct
// access to the pixels.
//
// Every creation function answers a null handle on failure (bad arguments,
// nonsense sizes, more pixels than can honestly be held) and sets the last
// error; none of them throws or crashes. Sizes above 2^28 pixels or 2^30
// bytes are refused.
//
// Pixel storage of 32-bit bitmaps: bytes blue, green, red, X. Drawing
// operations write X = 0xFF so that the memory can be wrapped as an opaque
// RGB32 image (a plain copy between two 32-bit bitmaps keeps the source's X
// bytes); pixel values compare on blue, green and red only.

#include "platform/gdi/Types.h"

#include <cstddef>

namespace gdi {

// A monochrome (planes = 1, bitsPerPixel = 1) or colour bitmap of the given
// format, top-down, rows of the given bits aligned to 2 bytes as classic
// device-dependent bitmaps are (a 1-bit row of width w is ((w + 15) / 16) * 2
// bytes). bits may be null (then all zero, i.e. black). A 1-bit bitmap made
// here is monochrome: blits convert it with the text and background colours.
// Supported bit counts: 1, 4 (16-colour system table), 8 (default palette),
// 16 (5-6-5), 24, 32.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// A bitmap in the format of dc: for the screen (or a null dc) the screen
// format, for a memory context the format (and colour table) of its selected
// bitmap, so a fresh memory context gives a monochrome bitmap. 32-bit ones
// are top-down with a positive stride (see GetBitmapView). Content: black.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// A device-independent bitmap section: 1, 4, 8, 16, 24 or 32 bits, BI_RGB or
// BI_BITFIELDS (16 and 32 bits), bottom-up (biHeight > 0) or top-down
// (biHeight < 0). The colour table is taken from info (biClrUsed entries,
// or 2^bits when 0; DIB_PAL_COLORS: WORD indices into dc's palette). Memory
// is zero-filled and stays valid until the bitmap is deleted; *bits receives
// its address (the first stored row). section must be null, offset 0.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                         void* section = nullptr, DWORD offset = 0);

// As CreateDIBSection with DIB_RGB_COLORS and no device context, but the
// memory is not cleared: the caller writes every byte of every row, the
// padding at the end of each row included.
HBITMAP CreateDIBSectionToFill(const BITMAPINFO* info, void** bits);

// A bitmap compatible with dc (as CreateCompatibleBitmap), of the size in
// header; with CBM_INIT filled from bits described by info (as SetDIBits).
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);

// Reads rows [start, start + lines) (counted from the bottom for a bottom-up
// request) of bitmap into bits in the format of info. With null bits and
// info->bmiHeader.biBitCount == 0, fills the header with the bitmap's
// format; with null bits otherwise, fills biSizeImage and the colour table.
// For indexed requests the colour table is written to info. Answers the
// number of rows read (0 on failure).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// Writes rows [start, start + lines) from bits described by info (BI_RGB,
// BI_BITFIELDS, BI_RLE8, BI_RLE4) into bitmap, converting colours (nearest
// colour-table entry for indexed bitmaps). Answers the rows written.
// The bitmap must not be selected into a context other than dc.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);

// Colour table of a DIB section selected into dc (indexed formats only).
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);

// ---- Packed DIBs from untrusted memory ----

// The parts of a packed DIB (info header, colour table or masks, pixels),
// all pointing into the caller's memory.
struct PackedDIB {
    const BITMAPINFO* info = nullptr;   // header (+ table), biSize may exceed 40
    const RGBQUAD* colors = nullptr;
    UINT colorCount = 0;
    DWORD masks[3] = {0, 0, 0};         // red, green, blue (BI_BITFIELDS or defaults)
    const BYTE* bits = nullptr;
    std::size_t bitsSize = 0;           // bytes available at bits
};

// Checks a packed DIB of size bytes (header, table, pixels, no file header)
// and describes it: sane header (biSize >= 40, known bit count and
// compression, width and height non-zero and within the limits), a colour
// table that fits, and pixel data large enough for an uncompressed image.
// False when anything does not hold.
bool ParsePackedDIB(const void* data, std::size_t size, PackedDIB& out);

// A DIB section holding the packed DIB's image (RLE decoded into 8 or 4
// bits, rows in the stored orientation, the colour table kept). Null when
// ParsePackedDIB refuses the data. Truncated RLE data leaves the remaining
// pixels at index 0.
HBITMAP CreateDIBSectionFromPacked(const void* data, std::size_t size);

// ---- Direct pixel access ----

struct BitmapView {
    BYTE* top = nullptr;            // first byte of the top row
    std::ptrdiff_t stride = 0;      // bytes from one row to the next lower one (negative: bottom-up storage)
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    const RGBQUAD* colors = nullptr;  // colour table (indexed formats)
    int colorCount = 0;
    DWORD masks[3] = {0, 0, 0};     // red, green, blue masks (16 and 32 bits)
    bool monochrome = false;        // a 1-bit device-dependent bitmap (text/background conversion)
    bool dibSection = false;
};

// Describes bitmap's memory; false for an unknown handle. The pointers stay
// valid until the bitmap is deleted. Writing through them is allowed.
bool GetBitmapView(HBITMAP bitmap, BitmapView& view);

// Convenience: the bitmap's size (0, 0 for an unknown handle).
SIZE GetBitmapSize(HBITMAP bitmap);

} // namespace gdi
