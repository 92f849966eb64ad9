#pragma once
// Enhanced metafiles may carry their bitmaps run-length encoded (RLE8 and
// RLE4; LibreOffice writes the masks of transparent images so), which
// libemf2svg cannot read: it refuses the whole file. Before it plays one,
// each such bitmap of a bitmap record (EMR_BITBLT, EMR_STRETCHBLT,
// EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS) is expanded into plain 8-bit
// rows, and the records and the header grow to match. Damaged runs end
// the bitmap where they break; the pixels they did not reach keep colour
// 0. Bitmaps that would expand past a sane size stay as they are.

#include <cstdint>
#include <vector>

void ExpandCompressedBitmaps(std::vector<std::uint8_t>& data);
