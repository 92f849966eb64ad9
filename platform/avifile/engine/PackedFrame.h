#pragma once
// Decoded pictures as packed device-independent bitmaps: a 40-byte header
// built from the picture, the colour table of 8-bit pictures, and the rows
// bottom-up, each padded to 4 bytes.

#include "platform/avifile/engine/FFmpegHandles.h"
#include "platform/graphics/BitmapFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace avifile::detail {

// Memory for packed frames.
struct FrameBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

class PackedFrame {
public:
    PackedFrame() = default;
    // Hands its buffer on to the next packed frame (see PackedFrame.cpp).
    ~PackedFrame();
    PackedFrame(const PackedFrame&) = delete;
    PackedFrame& operator=(const PackedFrame&) = delete;

    // Packs the picture. With keepLayout a picture that a bitmap can hold as
    // it is (8 bits with its palette, 16 bits 5-5-5, 24 or 32 bits) keeps its
    // layout; everything else becomes 24 bits. False when the picture is
    // larger than the services accept or cannot be converted.
    bool Pack(const AVFrame& picture, bool keepLayout);
    // The last packed bitmap.
    std::span<const std::uint8_t> Bytes() const { return {storage_.bytes.get() + start_, size_}; }

private:
    // Room for a header of headerBytes followed by pixelBytes, the pixels on
    // an address the scaler writes fastest to; answers where they start, or
    // none without memory.
    std::uint8_t* Reserve(std::size_t headerBytes, std::size_t pixelBytes);
    bool Convert(const AVFrame& picture, const DibRows& rows);

    FrameBuffer storage_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
    UniqueScaler scaler_;
};

} // namespace avifile::detail
