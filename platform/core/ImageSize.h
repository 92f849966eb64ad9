#pragma once
// The one size check of every decoder. Before a picture's pixels are
// allocated, its declared size is held against limits::MaxPixels and
// limits::MaxPixelBytes, so a few header bytes cannot make any loader take
// gigabytes; each decoder fails with its own "too large" or out-of-memory
// error.

#include "platform/core/Limits.h"

#include <cstdint>
#include <utility>

namespace limits {

struct ImageLimits {
    std::int64_t pixels = MaxPixels;
    std::int64_t bytes = MaxPixelBytes;
};

// The limits in force: MaxPixels and MaxPixelBytes unless lowered below.
ImageLimits CurrentImageLimits();

// Lowers the image limits while it lives, restoring the previous ones
// after: tests and fuzz targets keep their pictures small this way.
class ScopedImageLimits {
public:
    explicit ScopedImageLimits(std::int64_t pixels, std::int64_t bytes = MaxPixelBytes);
    ~ScopedImageLimits();
    ScopedImageLimits(const ScopedImageLimits&) = delete;
    ScopedImageLimits& operator=(const ScopedImageLimits&) = delete;

private:
    ImageLimits saved_;
};

} // namespace limits

// Whether width x height pixels of bitsPerPixel bits, in rows padded to
// 32 bits, stay within the limits. A size with no pixels fits; a negative
// side does not.
bool ImageSizeFits(std::int64_t width, std::int64_t height, int bitsPerPixel);

// Throws Error(message...) when the size does not fit.
template <typename Error, typename... Message>
void CheckImageSize(std::int64_t width, std::int64_t height, int bitsPerPixel, Message&&... message)
{
    if (!ImageSizeFits(width, height, bitsPerPixel))
        throw Error(std::forward<Message>(message)...);
}
