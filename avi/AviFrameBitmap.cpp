/*
 * Turns a decoded AVI frame (info header, colour table, pixels) into a TBitmap. It presents the
 * frame, behind a made-up file header, as a bitmap file on a read-only stream that reads the
 * frame's bytes where they lie. LoadFrameBitmap checks the frame's own header against the bytes it
 * has before handing the stream to the bitmap reader.
 */
#include "avi/AviFrameBitmap.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr std::uint32_t HeadersSize = sizeof(gdi::BITMAPFILEHEADER) + sizeof(gdi::BITMAPINFOHEADER);
constexpr std::uint16_t BitmapType = 0x4D42;  // "BM"
constexpr std::uint32_t BitFieldsMaskBytes = 12;

// Bytes of the colour table that follows a frame's header.
std::uint64_t ColorTableBytes(const gdi::BITMAPINFOHEADER& frame)
{
    if (frame.biBitCount > 8)
        return 0;
    if (frame.biClrUsed != 0)
        return std::uint64_t{4} * frame.biClrUsed;
    // Example: 8 bits with biClrUsed 0 gives 4 << 8 = 1024 bytes; biClrUsed 16 gives 64.
    return std::uint64_t{4} << frame.biBitCount;
}

// The bitmap file of a frame, read in place: the file header followed by the
// frame's bytes, without copying the pixels behind a header of their own.
class FrameFileStream : public TStream {
public:
    FrameFileStream(const gdi::BITMAPFILEHEADER& header, std::span<const std::uint8_t> frame)
        : header_(header), frame_(frame)
    {}

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::int64_t done = 0;
        // Each pass copies from one source only, the header or the frame, so a read straddling
        // byte 14 takes two passes; it stops early at the end.
        while (done < count && position_ < Size()) {
            const bool inHeader = position_ < HeaderSize;
            const std::uint8_t* from = inHeader ? reinterpret_cast<const std::uint8_t*>(&header_) + position_
                                                : frame_.data() + (position_ - HeaderSize);
            const std::int64_t available = inHeader ? HeaderSize - position_ : Size() - position_;
            const std::int64_t piece = std::min(count - done, available);
            std::memcpy(out + done, from, static_cast<std::size_t>(piece));
            done += piece;
            position_ += piece;
        }
        return done;
    }
    // Writes are refused: the stream is only read.
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override
    {
        const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : Size();
        // Seeks before the start stop at 0; seeks past the end are kept, and Read then answers 0.
        position_ = std::max<std::int64_t>(base + offset, 0);
        return position_;
    }
    std::int64_t Size() override { return HeaderSize + static_cast<std::int64_t>(frame_.size()); }

private:
    static constexpr std::int64_t HeaderSize = sizeof(gdi::BITMAPFILEHEADER);
    gdi::BITMAPFILEHEADER header_;
    std::span<const std::uint8_t> frame_;
    std::int64_t position_ = 0;
};

} // namespace

gdi::BITMAPFILEHEADER FrameFileHeader(const gdi::BITMAPINFOHEADER& format)
{
    // Example: an 8-bit format gives 54 + 1024 = 1078; a 24-bit one with biCompression 3 gives 54
    // + 12 = 66, and plain 24-bit stays 54.
    std::uint32_t pixelOffset = HeadersSize;
    if (format.biBitCount <= 8)
        pixelOffset += std::uint32_t{4} << format.biBitCount;
    else if ((format.biCompression & 3) == 3)
        pixelOffset += BitFieldsMaskBytes;
    gdi::BITMAPFILEHEADER header;
    header.bfType = BitmapType;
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
    // Summed in 64 bits, so a huge biSizeImage or biClrUsed cannot wrap and slip past the check.
    const std::uint64_t used = sizeof header + ColorTableBytes(header) + header.biSizeImage;
    if (used > frame.size())
        return false;

    // The stream sees only the used bytes; anything the decompressor put after the pixels is left
    // out.
    FrameFileStream stream(FrameFileHeader(format), frame.first(static_cast<std::size_t>(used)));
    try {
        bitmap.LoadFromStream(stream);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
