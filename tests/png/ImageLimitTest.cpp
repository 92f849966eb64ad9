// The image limits: honest pictures up to them load, one row or column more
// fails with the picture's out-of-memory error before anything is
// allocated, whatever the data could inflate to.

#include "platform/core/ImageSize.h"
#include "tests/png/PngTestSupport.h"

#include <gtest/gtest.h>

using namespace pngtest;

namespace {

// A picture of zero rows (filter 0), which deflates to about a thousandth
// of its size.
Bytes ZeroPicture(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType)
{
    const int samples = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * depth * samples + 7) / 8 + 1;
    return PngBuilder()
        .Header(width, height, depth, colorType)
        .ImageData(Bytes(rowBytes * height, 0), 1 << 20)
        .End()
        .Get();
}

struct Case {
    const char* name;
    std::uint32_t width, height;
    std::uint8_t depth, colorType;
    bool loads;
};

void ExpectLoadsOrRunsOutOfMemory(const Case& c)
{
    SCOPED_TRACE(c.name);
    std::string message;
    const std::string failure = LoadFailure(ZeroPicture(c.width, c.height, c.depth, c.colorType), &message);
    EXPECT_EQ(failure, c.loads ? "" : "EPNGOutMemory") << message;
    if (!c.loads) {
        EXPECT_EQ(message, "Some operation could not be performed because the system is out of resources. Close "
                           "some windows and try again.");
    }
}

} // namespace

TEST(PngImageLimit, PicturesUpToThePixelLimitLoad)
{
    const Case cases[] = {
        {"16384 x 16384, the limit", 16384, 16384, 1, 0, true},
        {"one column more", 16385, 16384, 1, 0, false},
        {"one row more", 16384, 16385, 1, 0, false},
    };
    for (const Case& c : cases)
        ExpectLoadsOrRunsOutOfMemory(c);
}

// Under lowered limits, so that the pictures stay small: the alpha plane
// counts with the bitmap's padded rows.
TEST(PngImageLimit, ByteLimitCountsPaddedRowsAndTheAlphaPlane)
{
    const limits::ScopedImageLimits small(10000, 40000);
    const Case atTheLimits[] = {
        {"rgba 100 x 100: 40000 bytes", 100, 100, 8, 6, true},
        {"rgba 101 x 100: one column past the pixels", 101, 100, 8, 6, false},
        {"grey 1 x 10000: 4-byte rows", 1, 10000, 8, 0, true},
    };
    for (const Case& c : atTheLimits)
        ExpectLoadsOrRunsOutOfMemory(c);

    const limits::ScopedImageLimits fewerBytes(10000, 39999);
    const Case pastTheBytes[] = {
        {"rgba 100 x 100", 100, 100, 8, 6, false},
        {"grey and alpha 100 x 100: 20000 bytes", 100, 100, 16, 4, true},
        {"grey 1 x 10000", 1, 10000, 8, 0, false},
    };
    for (const Case& c : pastTheBytes)
        ExpectLoadsOrRunsOutOfMemory(c);
}
