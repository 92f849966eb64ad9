// The one size check of the decoders, at both limits and under a lowered
// limit.

#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/ZeroedBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ImageSize, FitsUpToEachLimitAndNoFurther)
{
    const std::int64_t side = std::int64_t{1} << 14;   // side x side = MaxPixels
    const std::int64_t tall = limits::MaxPixels;
    struct Case {
        std::int64_t width, height;
        int bits;
        bool fits;
    };
    const Case cases[] = {
        {side, side, 32, true},             // 2^28 pixels, 2^30 bytes: both limits exactly
        {side + 1, side, 8, false},         // one column past the pixel limit
        {side, side + 1, 1, false},
        {1, tall, 32, true},                // 4-byte rows, 2^30 bytes
        {1, tall + 1, 1, false},
        {tall, 1, 32, true},
        {side, side, 64, false},            // the pixels fit, their bytes do not
        {side, side / 2, 64, true},
        {1, tall, 8, true},                 // rows padded to 4 bytes: 2^30 bytes
        {0, tall * 4, 32, true},            // no pixels
        {-1, 1, 8, false},
        {1, -1, 8, false},
        {std::int64_t{1} << 40, std::int64_t{1} << 40, 32, false},   // products must not overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSizeFits(c.width, c.height, c.bits), c.fits)
            << c.width << " x " << c.height << " x " << c.bits;
}

TEST(ImageSize, ScopedLimitsLowerAndRestore)
{
    {
        const limits::ScopedImageLimits small(100, 400);
        EXPECT_TRUE(ImageSizeFits(10, 10, 32));
        EXPECT_FALSE(ImageSizeFits(11, 10, 8));
        EXPECT_FALSE(ImageSizeFits(10, 10, 33));
        // Rows count with their padding: 100 one-byte rows take 400 bytes.
        EXPECT_TRUE(ImageSizeFits(1, 100, 8));
        const limits::ScopedImageLimits fewerBytes(100, 399);
        EXPECT_FALSE(ImageSizeFits(1, 100, 8));
    }
    EXPECT_TRUE(ImageSizeFits(std::int64_t{1} << 14, std::int64_t{1} << 14, 32));
    EXPECT_EQ(limits::CurrentImageLimits().pixels, limits::MaxPixels);
    EXPECT_EQ(limits::CurrentImageLimits().bytes, limits::MaxPixelBytes);
}

TEST(ImageSize, CheckThrowsTheCallersError)
{
    const limits::ScopedImageLimits small(100);
    EXPECT_NO_THROW(CheckImageSize<std::runtime_error>(10, 10, 8, "too large"));
    try {
        CheckImageSize<std::runtime_error>(10, 11, 8, "too large");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "too large");
    }
}

// Memory that cannot be had is the framework's error, which users read.
TEST(ZeroedBytes, FailedAllocationIsOutOfMemory)
{
    try {
        (void)AllocateZeroedOrFail(std::size_t{1} << 62);
        ADD_FAILURE() << "allocated";
    } catch (const EOutOfMemory& error) {
        EXPECT_EQ(error.Message(), "Out of memory");
    }
    EXPECT_NE(AllocateZeroedOrFail(100).get(), nullptr);
}
