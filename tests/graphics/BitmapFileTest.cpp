// BMP reading against the public suite: pixels equal to the reference
// decoder's for every file it reads, sensible results for the rest, and a
// clean refusal of damaged or hostile files.

#include "tests/support/TestFiles.h"
#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

struct Expected {
    std::string name;
    int width = 0;
    int height = 0;
    std::string hash;  // empty: the reference decoder refuses the file
};

std::vector<Expected> ExpectedResults()
{
    std::istringstream in(testfiles::ReadText(testfiles::SourcePath("tests/graphics/data/bmp-expected.txt")));
    std::vector<Expected> all;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Expected e;
        std::string second;
        fields >> e.name >> second;
        if (second != "none") {
            e.width = std::stoi(second);
            fields >> e.height >> e.hash;
        }
        all.push_back(e);
    }
    return all;
}

std::unique_ptr<TBitmap> LoadBmp(const std::vector<std::uint8_t>& bytes)
{
    auto bitmap = std::make_unique<TBitmap>();
    TMemoryViewStream stream(bytes.data(), bytes.size());
    bitmap->LoadFromStream(stream);
    return bitmap;
}

std::unique_ptr<TBitmap> LoadSuiteFile(const std::string& folder, const std::string& name)
{
    return LoadBmp(ReadFile(DataFile("" + folder + "/" + name)));
}

std::string HexHash(const std::vector<std::uint8_t>& rgb)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fnv1a64(rgb)));
    return text;
}

void ExpectInvalid(const std::vector<std::uint8_t>& bytes)
{
    TBitmap bitmap;
    TMemoryViewStream stream(bytes.data(), bytes.size());
    try {
        bitmap.LoadFromStream(stream);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    EXPECT_TRUE(bitmap.IsEmpty());
}

} // namespace

TEST(BitmapFile, SuiteFilesMatchReferencePixels)
{
    const auto expected = ExpectedResults();
    ASSERT_GT(expected.size(), 60u);
    int compared = 0;
    for (const Expected& e : expected) {
        if (e.hash.empty())
            continue;
        SCOPED_TRACE(e.name);
        std::unique_ptr<TBitmap> bitmap;
        ASSERT_NO_THROW(bitmap = LoadSuiteFile("bmp", e.name));
        EXPECT_EQ(bitmap->PixelWidth(), e.width);
        EXPECT_EQ(bitmap->PixelHeight(), e.height);
        EXPECT_EQ(HexHash(RgbPixels(*bitmap)), e.hash);
        ++compared;
    }
    EXPECT_GT(compared, 55);
}

// Mean colour of each 8 x 8 block, for pictures that differ only by dither.
std::vector<int> BlockMeans(const std::vector<std::uint8_t>& rgb, int width, int height)
{
    std::vector<int> means;
    for (int by = 0; by < height; by += 8)
        for (int bx = 0; bx < width; bx += 8)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (int y = by; y < std::min(by + 8, height); ++y)
                    for (int x = bx; x < std::min(bx + 8, width); ++x, ++count)
                        sum += rgb[(y * width + x) * 3 + c];
                means.push_back(sum / count);
            }
    return means;
}

// Files the reference refuses: the alpha bit-field variant shows the same
// picture as its plain sibling, the RLE24 one a dithered copy of it, 2-bit
// files show their four palette colours, and an absurd colour count that
// the file cannot hold is refused.
TEST(BitmapFile, FilesWithoutReference)
{
    EXPECT_EQ(RgbPixels(*LoadSuiteFile("bmp", "rgba32abf.bmp")), RgbPixels(*LoadSuiteFile("bmp", "rgba32.bmp")));
    const auto dithered = BlockMeans(RgbPixels(*LoadSuiteFile("bmp", "rgb24rle24.bmp")), 127, 64);
    const auto plain = BlockMeans(RgbPixels(*LoadSuiteFile("bmp", "rgb24.bmp")), 127, 64);
    ASSERT_EQ(dithered.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(dithered[i], plain[i], 10) << i;
    for (const char* name : {"pal2.bmp", "pal2color.bmp"}) {
        SCOPED_TRACE(name);
        auto bitmap = LoadSuiteFile("bmp", name);
        EXPECT_EQ(bitmap->PixelWidth(), 127);
        EXPECT_EQ(bitmap->PixelHeight(), 64);
        const auto rgb = RgbPixels(*bitmap);
        std::set<std::uint32_t> colors;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            colors.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        EXPECT_EQ(colors.size(), 4u);
    }
    ExpectInvalid(ReadFile(DataFile("bmp/lenient_badpalettesize.bmp")));
}

TEST(BitmapFile, BadSuiteFilesFailCleanly)
{
    for (const char* name : {"Bad_badbitcount.bmp", "Bad_clrsUsed.bmp", "Bad_height.bmp", "Bad_reallybig.bmp",
                             "Bad_shortfile.bmp", "Bad_unusual_extend_buffer_usage.bmp", "Bad_width.bmp"}) {
        SCOPED_TRACE(name);
        ExpectInvalid(ReadFile(DataFile("bmp-bad/" + std::string(name))));
    }
}

namespace {

// A BMP with a 40-byte header; the caller appends table and pixels.
ByteWriter BmpHeader(int width, int height, int bits, std::uint32_t compression, std::uint32_t colorsUsed,
                     std::uint32_t pixelOffset)
{
    ByteWriter w;
    w.u8('B').u8('M').u32(0).u32(0).u32(pixelOffset);
    w.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height)).u16(1).u16(bits);
    w.u32(compression).u32(0).u32(0).u32(0).u32(colorsUsed).u32(0);
    return w;
}

} // namespace

TEST(BitmapFile, HostileHeadersFailWithoutAllocating)
{
    // Each claims far more pixels than its few bytes could carry.
    ByteWriter huge24 = BmpHeader(60000, 60000, 24, 0, 0, 54);
    huge24.raw(std::vector<std::uint8_t>(46, 0x55));
    ByteWriter hugeRle = BmpHeader(60000, 60000, 8, 1, 2, 62);
    hugeRle.u32(0).u32(0xFFFFFF).raw({0, 1});
    ByteWriter table = BmpHeader(4, 4, 8, 0, 0x40000000, 54);
    table.raw(std::vector<std::uint8_t>(64, 0));
    ByteWriter notBmp;
    notBmp.u8('B').u8('N').raw(std::vector<std::uint8_t>(60, 0));
    for (const ByteWriter* file : {&huge24, &hugeRle, &table, &notBmp})
        ExpectInvalid(file->bytes);
    ExpectInvalid({'B', 'M'});
}

// The pixels follow the colour table even when the header's pixel offset
// assumes a full 256-entry table, as frames handed over by video decoders do.
TEST(BitmapFile, PixelsFollowTheColourTableWhateverTheOffset)
{
    ByteWriter file = BmpHeader(2, 1, 8, 0, 2, 14 + 40 + 1024);
    file.u32(0x000000FF).u32(0x0000FF00);  // blue, green
    file.raw({1, 0, 0, 0});
    auto bitmap = LoadBmp(file.bytes);
    EXPECT_EQ(RgbPixels(*bitmap), (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 255}));
}

TEST(BitmapFile, RunLengthSkipsAndRunsPastTheEdge)
{
    // 4 x 2 RLE8, bottom row first: a run of 6 (two go on in the next row),
    // end of line, a delta three to the right, one pixel, end of bitmap.
    ByteWriter file = BmpHeader(4, 2, 8, 1, 3, 14 + 40 + 12);
    file.u32(0x000000).u32(0xFF0000).u32(0x00FF00);
    file.raw({6, 1, 0, 0, 0, 2, 3, 0, 1, 2, 0, 1});
    const auto rgb = RgbPixels(*LoadBmp(file.bytes));
    const std::vector<std::uint8_t> expected{
        255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0,   // top row: run's end, skipped, index 2
        255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, // bottom row: four reds
    };
    EXPECT_EQ(rgb, expected);
}

TEST(BitmapFile, SaveThenLoadKeepsPixels)
{
    for (const char* name : {"Info_1_Bit.bmp", "Core_4_Bit.bmp", "pal8rle.bmp", "rgb24.bmp", "rgba32.bmp",
                             "Info_8_Bit_Top_Down.bmp"}) {
        SCOPED_TRACE(name);
        auto original = LoadSuiteFile("bmp", name);
        TMemoryStream saved;
        original->SaveToStream(saved);
        saved.SetPosition(0);
        TBitmap reloaded;
        reloaded.LoadFromStream(saved);
        EXPECT_EQ(RgbPixels(reloaded), RgbPixels(*original));
        EXPECT_EQ(reloaded.PixelFormat(), original->PixelFormat());
    }
}
