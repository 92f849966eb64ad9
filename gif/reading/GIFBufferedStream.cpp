/*
 * Gives a read-only view of another stream through a 16 KiB window. It keeps its own position and
 * re-reads the window whenever a read falls outside it. Size and starting position are taken once
 * at construction, so later growth of the source is not seen. The source is repositioned before
 * each read from it and on destruction, and large reads bypass the window.
 */
#include "gif/reading/GIFBufferedStream.h"

#include <algorithm>
#include <cstring>

GifBufferedStream::GifBufferedStream(TStream& source)
    : source_(source), size_(source.Size()), position_(source.Position()), bufferStart_(position_)
{
}

GifBufferedStream::~GifBufferedStream()
{
    source_.SetPosition(position_);
}

std::int64_t GifBufferedStream::Read(void* buffer, std::int64_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t offset = position_ - bufferStart_;
        // The request is served from the window only while the position lies inside its filled
        // part.
        if (offset >= 0 && offset < bufferFilled_) {
            const std::int64_t n = std::min(count - done, bufferFilled_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, static_cast<std::size_t>(n));
            done += n;
            position_ += n;
        } else if (count - done >= static_cast<std::int64_t>(buffer_.size())) {
            // Large reads go straight to the destination.
            source_.SetPosition(position_);
            const std::int64_t n = source_.Read(out + done, count - done);
            position_ += n;
            done += n;
            break;
        } else if (!Fill()) {
            break;
        }
    }
    return done;
}

bool GifBufferedStream::Fill()
{
    // At or past the recorded size nothing is read, so seeking beyond the end yields empty reads.
    if (position_ >= size_)
        return false;
    source_.SetPosition(position_);
    bufferStart_ = position_;
    // The window may be only partly filled near the end of the source.
    bufferFilled_ = source_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    return bufferFilled_ > 0;
}

std::int64_t GifBufferedStream::Write(const void*, std::int64_t)
{
    // Writes are refused by reporting no bytes written.
    return 0;
}

std::int64_t GifBufferedStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size_;
    // Negative targets are clamped to 0; positions beyond the size are allowed.
    position_ = std::max<std::int64_t>(base + offset, 0);
    return position_;
}
