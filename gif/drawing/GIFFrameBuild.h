#pragma once
// What the plain and the dithered frame bitmap builders share.

#include <cstdint>

namespace framebuild {

// The bitmap of a frame above this many pixels is switched to 1 bit per
// pixel before its image is loaded; the image then gives it its 8 bits.
inline constexpr std::int64_t LargeFramePixels = 500000;
// A build reports its progress before every 32nd row.
inline constexpr int ProgressRowStep = 32;
inline constexpr const char* RenderingMessage = "Rendering...";

// Bytes of a mask row: one bit per pixel, padded to 2 bytes.
inline int MaskRowBytes(int width) { return (width + 15) / 16 * 2; }

} // namespace framebuild
