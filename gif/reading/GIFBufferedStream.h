#pragma once
// Reads another stream through a fixed buffer, so that the many small reads
// of the GIF reader (a count byte, then a sub-block) cost no system call
// each on a file. Lives on the caller's stack; takes no heap.

#include "platform/core/Stream.h"

#include <array>
#include <cstdint>

class GifBufferedStream : public TStream {
public:
    explicit GifBufferedStream(TStream& source);
    // Leaves the source at this stream's position.
    ~GifBufferedStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Reading only.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

private:
    bool Fill();

    TStream& source_;
    std::int64_t size_;
    std::int64_t position_;
    std::int64_t bufferStart_;
    std::int64_t bufferFilled_ = 0;
    std::array<std::uint8_t, 16384> buffer_;
};
