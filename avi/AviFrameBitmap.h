#pragma once
// Frames as bitmaps: a packed device-independent bitmap from the frame
// decompressor becomes a bitmap by way of an in-memory bitmap file, read by
// the framework's bitmap reader.

#include "platform/gdi/Types.h"

#include <cstdint>
#include <span>

class TBitmap;

// The 14-byte file header put before a frame. Its sizes come from the
// stream format, not from the frame; the bitmap reader uses neither.
gdi::BITMAPFILEHEADER FrameFileHeader(const gdi::BITMAPINFOHEADER& format);

// Loads the frame (header, colour table, pixels) into bitmap. False when it
// cannot be read as a bitmap, also when its header announces more colour
// table and pixel bytes than the frame holds; bitmap is then left in no
// particular state.
bool LoadFrameBitmap(TBitmap& bitmap, std::span<const std::uint8_t> frame, const gdi::BITMAPINFOHEADER& format);
