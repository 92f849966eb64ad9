#pragma once
// Decoded pictures as packed device-independent bitmaps: a 40-byte header
// built from the picture, the colour table of 8-bit pictures, and the rows
// bottom-up, each padded to 4 bytes.

#include "platform/avifile/FFmpegHandles.h"
#include "platform/graphics/BitmapFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace avifile::detail {

// Memory for packed frames, mapped straight from the system. A load holds a
// few frame-sized buffers at once; one that stays out of the malloc heap
// keeps the heap from growing and shrinking by whole frames at each load.
// Buffers of 2 MiB and more ask for huge pages, which a frame fills in a
// handful of faults instead of a thousand.
class FrameMemory {
public:
    FrameMemory() = default;
    // Empty when the system refuses the memory.
    explicit FrameMemory(std::size_t bytes);
    ~FrameMemory();
    FrameMemory(FrameMemory&& other) noexcept;
    FrameMemory& operator=(FrameMemory&& other) noexcept;

    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class PackedFrame {
public:
    // Packs the picture. With keepLayout a picture that a bitmap can hold as
    // it is (8 bits with its palette, 16 bits 5-5-5, 24 or 32 bits) keeps its
    // layout; everything else becomes 24 bits. False when the picture is
    // larger than the services accept or cannot be converted.
    bool Pack(const AVFrame& picture, bool keepLayout);
    // The last packed bitmap.
    std::span<const std::uint8_t> Bytes() const { return {storage_.Data() + start_, size_}; }

private:
    // Room for a header of headerBytes followed by pixelBytes, the pixels on
    // an address the scaler writes fastest to; answers where they start, or
    // none without memory.
    std::uint8_t* Reserve(std::size_t headerBytes, std::size_t pixelBytes);
    bool Convert(const AVFrame& picture, const DibRows& rows);

    FrameMemory storage_;
    std::size_t start_ = 0;
    std::size_t size_ = 0;
    UniqueScaler scaler_;
};

} // namespace avifile::detail
