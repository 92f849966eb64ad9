/*
 * The limits in force sit in two atomics. ScopedImageLimits replaces them while it lives and puts
 * the old values back afterwards, and ImageSizeFits reads them at each check. The two values are
 * loaded separately, with relaxed ordering.
 */
#include "platform/core/ImageSize.h"

#include <atomic>

namespace limits {

namespace {
// Read by painter threads as they build frame bitmaps.
std::atomic<std::int64_t> pixelLimit{MaxPixels};
std::atomic<std::int64_t> byteLimit{MaxPixelBytes};
} // namespace

ImageLimits CurrentImageLimits()
{
    return ImageLimits{pixelLimit.load(std::memory_order_relaxed), byteLimit.load(std::memory_order_relaxed)};
}

// The limits in force are saved first, so nested scopes restore them in reverse order.
ScopedImageLimits::ScopedImageLimits(std::int64_t pixels, std::int64_t bytes) : saved_(CurrentImageLimits())
{
    pixelLimit.store(pixels, std::memory_order_relaxed);
    byteLimit.store(bytes, std::memory_order_relaxed);
}

ScopedImageLimits::~ScopedImageLimits()
{
    pixelLimit.store(saved_.pixels, std::memory_order_relaxed);
    byteLimit.store(saved_.bytes, std::memory_order_relaxed);
}

} // namespace limits

bool ImageSizeFits(std::int64_t width, std::int64_t height, int bitsPerPixel)
{
    if (width < 0 || height < 0 || bitsPerPixel <= 0)
        return false;
    // A side of 0 takes no memory, so it fits before any limit is read.
    if (width == 0 || height == 0)
        return true;
    const limits::ImageLimits limit = limits::CurrentImageLimits();
    // Each side alone within the pixel limit keeps the products below 2^63.
    if (width > limit.pixels || height > limit.pixels || width * height > limit.pixels)
        return false;
    // Rows are rounded up to whole 4-byte groups: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    // Dividing the byte limit by the height, rather than multiplying rowBytes by it, avoids a
    // product. With a limit of 2^30 and a height of 1024, rows of up to 2^20 bytes pass.
    return rowBytes <= limit.bytes / height;
}
