// The public PNG suite: every valid file renders to the pixels that the
// reference decoder gives under this viewer's rules (suite_expected.txt,
// made by make_expected.c on libpng); every broken file fails with the
// right class.

#include "tests/support/TestFiles.h"
#include "PngRender.h"
#include "PngTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <sstream>

using namespace pngtest;

namespace {

// Files whose rendering under the viewer's rules differs from compositing
// libpng's plain RGBA expansion, and why.
const std::map<std::string, const char*> KnownDifferences = {
    {"basi4a08.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"basi4a16.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"basn4a08.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"basn4a16.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"bgai4a08.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"bgai4a16.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"bgbn4a08.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"bggn4a16.png", "grey with alpha blends the stored grey byte; gAMA is not applied to it"},
    {"tbbn2c16.png", "the key colour is matched on high bytes after gamma: more pixels show the background"},
    {"tbgn2c16.png", "the key colour is matched on high bytes after gamma: more pixels show the background"},
    {"tbwn0g16.png", "the key colour is matched on high bytes after gamma: more pixels show the background"},
    {"tbrn2c08.png", "the key colour is matched after gamma: colours gamma merges with it are transparent too"},
};

// The broken files and the class each fails with.
const std::map<std::string, const char*> BrokenFiles = {
    {"xc1n0g08.png", "EPngInvalidIHDR"},        // colour type 1
    {"xc9n2c08.png", "EPngInvalidIHDR"},        // colour type 9
    {"xcrn0g04.png", "EPNGInvalidFileHeader"},  // line ends rewritten in the signature
    {"xcsn0g01.png", "EPngInvalidCRC"},         // image data checksum
    {"xd0n2c08.png", "EPngInvalidIHDR"},        // bit depth 0
    {"xd3n2c08.png", "EPngInvalidIHDR"},        // bit depth 3
    {"xd9n2c08.png", "EPngInvalidIHDR"},        // bit depth 99
    {"xdtn0g01.png", "EPNGNoImageData"},        // no image data chunk
    {"xhdn0g08.png", "EPngInvalidCRC"},         // header checksum
    {"xlfn0g04.png", "EPNGInvalidFileHeader"},  // line feeds added to the signature
    {"xs1n0g01.png", "EPNGInvalidFileHeader"},
    {"xs2n0g01.png", "EPNGInvalidFileHeader"},
    {"xs4n0g01.png", "EPNGInvalidFileHeader"},
    {"xs7n0g01.png", "EPNGInvalidFileHeader"},
};

const gdi::COLORREF Background = gdi::RGB(51, 102, 153);

struct Expected {
    std::string name;
    int width = 0, height = 0;
    std::string crc;
    std::string standard;
};

std::vector<Expected> expectedRenderings()
{
    std::istringstream in(testfiles::ReadText(testfiles::SourcePath("tests/png/suite_expected.txt")));
    std::vector<Expected> all;
    Expected e;
    while (in >> e.name >> e.width >> e.height >> e.crc >> e.standard)
        all.push_back(e);
    return all;
}

std::string crcText(const std::vector<std::uint8_t>& rgb)
{
    uLong crc = crc32(0, nullptr, 0);
    if (!rgb.empty())
        crc = crc32(crc, rgb.data(), static_cast<uInt>(rgb.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

} // namespace

TEST(PngSuite, ValidFilesRenderAsTheReferenceUnderOurRules)
{
    auto expected = expectedRenderings();
    ASSERT_EQ(expected.size(), 161u);
    for (const Expected& e : expected) {
        EXPECT_EQ(e.standard == "differs", KnownDifferences.count(e.name) == 1) << e.name;
        std::unique_ptr<TPNGObject> picture;
        try {
            picture = Load(ReadFile(SuitePath(e.name)));
        } catch (const Exception& error) {
            ADD_FAILURE() << e.name << ": " << error.ClassName() << ": " << error.Message();
            continue;
        }
        ASSERT_EQ(picture->PixelWidth(), e.width) << e.name;
        ASSERT_EQ(picture->PixelHeight(), e.height) << e.name;
        RenderTarget target(e.width, e.height, Background);
        target.Draw(*picture);
        EXPECT_EQ(crcText(target.Rgb()), e.crc) << e.name;
    }
}

TEST(PngSuite, BrokenFilesFailWithTheirClass)
{
    for (const auto& [name, exceptionClass] : BrokenFiles)
        EXPECT_EQ(LoadFailure(ReadFile(SuitePath(name))), exceptionClass) << name;
}
