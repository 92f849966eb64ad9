/*
 * Turns a decoded frame into a TBitmap by writing a made-up file header and the frame's used bytes
 * into a memory stream and letting the bitmap reader load it. The checks, header and results match
 * the in-place FrameFileStream version.
 */
#include "avi/FrameBitmap.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <cstring>
#include <exception>

namespace {

constexpr std::uint32_t kHeadersSize = sizeof(gdi::BITMAPFILEHEADER) + sizeof(gdi::BITMAPINFOHEADER);
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"
constexpr std::uint32_t kBitFieldsMaskBytes = 12;

// Bytes of the colour table that follows a frame's header.
std::uint64_t ColorTableBytes(const gdi::BITMAPINFOHEADER& frame)
{
    if (frame.biBitCount > 8)
        return 0;
    if (frame.biClrUsed != 0)
        return std::uint64_t{4} * frame.biClrUsed;
    return std::uint64_t{4} << frame.biBitCount;
}

} // namespace

gdi::BITMAPFILEHEADER FrameFileHeader(const gdi::BITMAPINFOHEADER& format)
{
    std::uint32_t pixelOffset = kHeadersSize;
    if (format.biBitCount <= 8)
        pixelOffset += std::uint32_t{4} << format.biBitCount;
    else if ((format.biCompression & 3) == 3)
        pixelOffset += kBitFieldsMaskBytes;
    gdi::BITMAPFILEHEADER header;
    header.bfType = kBitmapType;
    header.bfSize = format.biSizeImage + pixelOffset;  // wraps as the 32-bit field does
    header.bfOffBits = pixelOffset;
    return header;
}

bool LoadFrameBitmap(TBitmap& bitmap, std::span<const std::uint8_t> frame, const gdi::BITMAPINFOHEADER& format)
{
    gdi::BITMAPINFOHEADER header;
    if (frame.size() < sizeof header)
        return false;
    std::memcpy(&header, frame.data(), sizeof header);
    // 64-bit sum: a frame claiming more colour table or pixels than it has is refused before any
    // copy.
    const std::uint64_t used = sizeof header + ColorTableBytes(header) + header.biSizeImage;
    if (used > frame.size())
        return false;

    const gdi::BITMAPFILEHEADER fileHeader = FrameFileHeader(format);
    TMemoryStream stream;
    stream.WriteBuffer(&fileHeader, sizeof fileHeader);
    // Only the used bytes are copied, so trailing decompressor bytes never reach the reader.
    stream.WriteBuffer(frame.data(), static_cast<std::int64_t>(used));
    // Rewound so the reader starts at the file header.
    stream.SetPosition(0);
    try {
        bitmap.LoadFromStream(stream);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
