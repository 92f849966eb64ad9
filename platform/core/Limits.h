#pragma once
// Limits against hostile files. A picture file of a few bytes can declare
// sizes that would take gigabytes; each limit below refuses such a file
// before memory is taken for it, and sits far above what honest pictures
// need. Every decoder takes its limits from here.

#include <cstddef>
#include <cstdint>

namespace limits {

// Bitmaps of every kind

// The most pixels one bitmap, GIF frame or logical screen may hold
// (16384 x 16384): larger ones are refused, never allocated.
inline constexpr std::int64_t MaxPixels = std::int64_t{1} << 28;
// The most bytes of pixel memory one bitmap may take, padding included.
inline constexpr std::int64_t MaxPixelBytes = std::int64_t{1} << 30;
// Transfer coordinates beyond this cannot touch any bitmap; refusing them
// keeps the transfer arithmetic from overflowing.
inline constexpr int MaxTransferCoordinate = 1 << 29;

// AVI: the most pixels of one decoded video frame (8192 x 8192). 8K video
// has 2^25; a frame passes through three copies on its way to the screen
// (the decoder's picture, the packed bitmap, the picture's bitmap), which
// this keeps within a few hundred MiB. FFmpeg alone would go to about 2^28.
inline constexpr std::int64_t MaxAviFramePixels = std::int64_t{1} << 26;
// AVI: the most bytes read in search of the next video packet, beside the
// packet itself (for the first one: the headers and the index). Honest
// files interleave other streams in small pieces and keep their index far
// below this; a damaged file of any size then fails after reading this
// much, in well under a second, instead of being parsed from end to end.
inline constexpr std::int64_t MaxAviSearchBytes = std::int64_t{16} << 20;
// AVI: the largest single block FFmpeg may allocate. The largest honest one
// is a plane of the largest frame at 8 bytes per pixel (2^29); a chunk size
// read from a damaged file (four letters taken as a length are over 1 GiB)
// then fails the open instead of reserving gigabytes for a few bytes.
inline constexpr std::size_t MaxAviAllocationBytes = std::size_t{1} << 30;

// Sizes against data: a stream can decode to at most so many pixels or
// bytes per byte it holds, so a header that claims more than its data could
// fill is refused before the image is allocated.

// BMP: the widest and tallest bitmap file.
inline constexpr std::int64_t MaxBmpDimension = 1 << 16;
// BMP run-length data: a pair yields at most 255 pixels from 2 bytes;
// allowing twice that per byte still rejects headers no stream could fill.
inline constexpr std::int64_t MaxBmpRunPixelsPerByte = 256;
// JPEG: every entropy-coded block costs at least one bit, so a byte
// describes at most 8 blocks of 64 pixels.
inline constexpr std::int64_t MaxJpegPixelsPerByte = 512;
// PNG: the most bytes deflate can expand one compressed byte into.
inline constexpr std::int64_t MaxInflateRatio = 1032;
// GIF: one LZW code of at least 12 bits yields at most 4097 pixels once
// strings can be longer than 2048, so a byte of image data yields at most
// 4097 * 8 / 12 of them.
inline constexpr std::int64_t MaxLzwPixelsPerByte = 2732;

} // namespace limits
