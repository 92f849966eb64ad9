#pragma once
// Stretched bitmaps whose source and destination extents differ in sign
// are drawn mirrored (left to right for the widths, upside down for the
// heights). Neither record interpreter does so: libwmf stretches such a
// bitmap across the wrong box, libemf2svg drops it. This rewrites each
// such record in place before they play it: the extents become positive,
// the record's own bitmap is mirrored instead, and the source rectangle
// moves to where the mirrored bitmap has it. The file keeps its size, and
// a second pass changes nothing.
//
// Handled: StretchDIBits and StretchBlt with a device-independent bitmap
// (Windows metafiles), EMR_STRETCHDIBITS and EMR_STRETCHBLT (enhanced
// ones), for uncompressed bitmaps of 1, 4, 8, 16, 24 and 32 bits. Records
// that are damaged or compressed stay as they are.

#include <cstdint>
#include <vector>

void UnmirrorWmfStretches(std::vector<std::uint8_t>& data);
void UnmirrorEmfStretches(std::vector<std::uint8_t>& data);
