#pragma once
// Block transfers with raster operations.
//
// Ternary operations combine pattern (the selected brush, aligned to the
// brush origin), source and destination bitwise on the destination's pixel
// values: colour values for 16/24/32-bit destinations, colour-table indices
// for indexed ones, bits for monochrome ones. Source pixels are first
// converted to the destination's format:
//   colour -> monochrome: a pixel equal to the SOURCE context's background
//     colour becomes 1, every other pixel 0;
//   monochrome -> colour: 1 becomes the DESTINATION context's background
//     colour, 0 its text colour;
//   colour -> indexed: the nearest entry of the destination's colour table.
// Rectangles are clipped to the destination bitmap and to the source
// bitmap; pixels outside either are left alone. A context without pixels
// (the screen) accepts every transfer and changes nothing.
// All functions answer false only for bad handles or arguments.

#include "platform/gdi/Types.h"

namespace gdi {

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// Stretches the source rectangle onto the destination rectangle by the
// destination's stretch mode: COLORONCOLOR samples the nearest source
// pixel; BLACKONWHITE / WHITEONBLACK sample when enlarging and AND / OR the
// merged pixels when shrinking; HALFTONE averages the covered area. (A
// merge that would cost far more than the pixels involved, such as a very
// tall source squeezed into a wide destination, samples instead.) A negative
// width or height mirrors (source and destination signs differ); the
// rectangle then covers [x + width, x).
bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// rop = MAKEROP4(fore, back): where the mask bitmap's bit is 1 the fore
// operation applies, where it is 0 the back one. mask must be a 1-bit bitmap
// (it may be selected into a context meanwhile); pixels beyond the mask are
// left alone. A null mask behaves like BitBlt with fore.
bool MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
             HBITMAP mask, int maskX, int maskY, DWORD rop);

// Pattern and destination only.
bool PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop);

// Stretches a rectangle of a device-independent bitmap in memory (bits
// described by info; source y counts from the bottom row for bottom-up
// images) onto dest. Answers the number of rows drawn, 0 on failure.
// Uncompressed bits must hold the whole image; run-length bits are read up
// to biSizeImage bytes, so data from a file goes through ParsePackedDIB /
// CreateDIBSectionFromPacked, which know how many bytes there really are.
int StretchDIBits(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                  UINT usage, DWORD rop);

// Unstretched SRCCOPY of rows [startScan, startScan + lines) of a DIB.
int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

} // namespace gdi
