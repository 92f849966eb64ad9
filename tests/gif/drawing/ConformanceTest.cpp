// Static GIFs written by other encoders render to exactly the pixels a
// reference decoder gives. The checksums are FNV-1a (64 bits) of the RGB
// bytes that ImageMagick produced with
//   convert FILE[0] -background '#336699' -flatten -depth 8 rgb:-
// (the first frame over the background, on the logical screen).

#include "tests/gif/drawing/GifDrawSupport.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <string>

using namespace gifdraw;

namespace {

std::uint64_t Fnv1a(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * 0x100000001b3ULL; }

// Renders as `picdump render` does: a 24-bit canvas filled with the
// background and the picture drawn at its own size at (0, 0).
std::uint64_t RenderedChecksum(TGIFImage& image, gdi::COLORREF background)
{
    auto canvas = Surface(image.PixelWidth(), image.PixelHeight(), background, TPixelFormat::pf24bit);
    canvas->Canvas().Draw(0, 0, &image);
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x) {
            const gdi::COLORREF colour = PixelOf(*canvas, x, y);
            hash = Fnv1a(Fnv1a(Fnv1a(hash, gdi::GetRValue(colour)), gdi::GetGValue(colour)), gdi::GetBValue(colour));
        }
    return hash;
}

struct Fixture {
    const char* path;  // below the source tree
    int width, height;
    std::uint64_t checksum;
};

const Fixture Fixtures[] = {
    {"tests/gif/drawing/data/interlaced_odd.gif", 37, 23, 0xc77b93c406416df4ULL},
    {"tests/gif/drawing/data/transparent.gif", 29, 17, 0x72ecd9c0b4fe1eaeULL},
    {"tests/gif/drawing/data/offset.gif", 50, 40, 0x4898277c27df795bULL},
    {"tests/gif/drawing/data/offset_transparent.gif", 40, 30, 0xa653d10adc0423fcULL},
    {"tests/gif/data/lib_interlaced_local.gif", 40, 20, 0x9cd8f8de52d6b451ULL},
};

TEST(Conformance, FirstFrameOverTheBackgroundMatchesTheReference)
{
    for (const Fixture& f : Fixtures) {
        SCOPED_TRACE(f.path);
        TMemoryStream file;
        file.LoadFromFile(std::string(GLINTARA_SOURCE_DIR) + "/" + f.path);
        TGIFImage image;
        image.LoadFromStream(file);
        ASSERT_EQ(image.PixelWidth(), f.width);
        ASSERT_EQ(image.PixelHeight(), f.height);
        EXPECT_EQ(RenderedChecksum(image, gdi::RGB(0x33, 0x66, 0x99)), f.checksum);
    }
}

} // namespace
