// The platform bitmap: formats, palette, size changes, copies and drawing.

#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"

#include <gtest/gtest.h>

namespace {

// Copies a suite file into a memory stream and loads it. A throw from LoadFromStream fails the
// calling test.
std::unique_ptr<TBitmap> LoadSuite(const std::string& name)
{
    auto bitmap = std::make_unique<TBitmap>();
    TMemoryStream stream(ReadFile(DataFile("bmp/" + name)));
    bitmap->LoadFromStream(stream);
    return bitmap;
}

// A 2 x 2 24-bit bitmap: red, green / blue, white (top row first).
std::unique_ptr<TBitmap> FourColours()
{
    ByteWriter file;
    file.u8('B').u8('M').u32(0).u32(0).u32(54);
    // 54 is the 14-byte file header plus the 40-byte info header, where the pixels start. The
    // height is stored as -2, which in BMP means top-down rows, so the first row written is the
    // top one.
    file.u32(40).u32(2).u32(static_cast<std::uint32_t>(-2)).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // BMP bytes are blue, green, red, so {0, 0, 255} is red. A row of two 3-byte pixels is 6
    // bytes, padded to 8 for 4-byte alignment.
    file.raw({0, 0, 255, 0, 255, 0, 0, 0});        // red, green, padding
    file.raw({255, 0, 0, 255, 255, 255, 0, 0});    // blue, white, padding
    auto bitmap = std::make_unique<TBitmap>();
    // The view stream reads file.bytes in place, so loading must finish before file is destroyed
    // at the return.
    TMemoryViewStream stream(file.bytes.data(), file.bytes.size());
    bitmap->LoadFromStream(stream);
    return bitmap;
}

constexpr gdi::COLORREF Red = gdi::RGB(255, 0, 0), Green = gdi::RGB(0, 255, 0), Blue = gdi::RGB(0, 0, 255),
                        White = gdi::RGB(255, 255, 255), Black = 0;

} // namespace

// rgb16-565 comes back as 32 bit, and the two formats without a palette expect no palette handle.
TEST(Bitmap, IndexedFilesKeepFormatAndPalette)
{
    const struct {
        const char* name;
        TPixelFormat format;
        unsigned paletteEntries;
    } cases[] = {
        {"Info_1_Bit.bmp", TPixelFormat::pf1bit, 2},
        {"Info_4_Bit.bmp", TPixelFormat::pf4bit, 16},
        {"pal8v5.bmp", TPixelFormat::pf8bit, 256},
        {"pal4rle.bmp", TPixelFormat::pf4bit, 16},
        {"rgb24.bmp", TPixelFormat::pf24bit, 0},
        {"rgb16-565.bmp", TPixelFormat::pf32bit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = LoadSuite(c.name);
        EXPECT_EQ(bitmap->PixelFormat(), c.format);
        const gdi::HPALETTE palette = bitmap->GraphicPalette();
        // With a null buffer, GetPaletteEntries is used here to count the entries. A null palette
        // counts as 0.
        EXPECT_EQ(palette ? gdi::GetPaletteEntries(palette, 0, 0, nullptr) : 0u, c.paletteEntries);
    }
}

TEST(Bitmap, OneBitFormatBeforeLoadGivesWayToTheFile)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_TRUE(bitmap.IsEmpty());
    TMemoryStream stream(ReadFile(DataFile("bmp/pal8v5.bmp")));
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(Bitmap, ResizeKeepsTopLeftAndConversionsKeepColours)
{
    auto bitmap = FourColours();
    // Widening to 3 x 1 keeps the top row's red and green, drops the bottom row and leaves the new
    // third pixel black.
    bitmap->SetSize(3, 1);
    EXPECT_EQ(RgbPixels(*bitmap), (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 0}));

    bitmap = FourColours();
    const auto before = RgbPixels(*bitmap);
    // The four colours must survive every conversion in turn, including the 8-bit one.
    for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf8bit, TPixelFormat::pfDevice}) {
        bitmap->SetPixelFormat(format);
        EXPECT_EQ(bitmap->PixelFormat(), format);
        EXPECT_EQ(RgbPixels(*bitmap), before);
    }
    // Monochrome: the white pixel stays white, everything else turns black.
    bitmap->SetMonochrome(true);
    EXPECT_TRUE(bitmap->Monochrome());
    EXPECT_EQ(RgbPixels(*bitmap), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255}));
}

TEST(Bitmap, DrawStretchesIntoTheRectangle)
{
    auto bitmap = FourColours();
    TestSurface surface(6, 4, Black);
    TCanvas canvas(surface.dc.get());
    // The 2 x 2 bitmap is drawn into columns 1 to 4, so each source pixel covers a 2 x 2 block and
    // columns 0 and 5 stay black.
    canvas.StretchDraw(TRect{1, 0, 5, 4}, bitmap.get());
    const gdi::COLORREF expected[4][6] = {
        {Black, Red, Red, Green, Green, Black},
        {Black, Red, Red, Green, Green, Black},
        {Black, Blue, Blue, White, White, Black},
        {Black, Blue, Blue, White, White, Black},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(surface.Pixel(x, y), expected[y][x]) << x << "," << y;
}

// Drawn at a point, a monochrome bitmap takes the canvas's colours: its set
// bits the brush colour, its clear bits the font colour.
TEST(Bitmap, MonochromeDrawTakesTheCanvasColours)
{
    auto bitmap = FourColours();
    bitmap->SetMonochrome(true);
    TestSurface surface(2, 2, Black);
    TCanvas canvas(surface.dc.get());
    canvas.Brush.Color = Green;
    canvas.Font.Color = Blue;
    canvas.Draw(0, 0, bitmap.get());
    // Pixel (0, 0) was red and black after SetMonochrome, so it takes the font colour. Pixel (1,
    // 1) was white and takes the brush colour.
    EXPECT_EQ(surface.Pixel(0, 0), Blue);
    EXPECT_EQ(surface.Pixel(1, 1), Green);
}

TEST(Bitmap, CanvasDrawsIntoTheImageAndNotifies)
{
    auto bitmap = FourColours();
    int changes = 0;
    // Counts the OnChange calls raised while the canvas draws into the bitmap.
    bitmap->OnChange = [&](TObject*) { ++changes; };
    bitmap->Canvas().Brush.Color = Blue;
    bitmap->Canvas().FillRect(TRect{0, 0, 1, 1});
    // Reads back through the canvas handle, so the fill is seen in the bitmap's own surface.
    EXPECT_EQ(gdi::GetPixel(bitmap->Canvas().Handle(), 0, 0), Blue);
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(bitmap->Modified());
}

TEST(Bitmap, CopiesAreIndependent)
{
    auto original = LoadSuite("pal8v4.bmp");
    TBitmap copy;
    copy.CopyFrom(original.get());
    EXPECT_EQ(RgbPixels(copy), RgbPixels(*original));
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf8bit);
    copy.Canvas().Brush.Color = White;
    copy.Canvas().FillRect(TRect{0, 0, 127, 64});
    // Painting the copy white must leave the original's pixels as they were.
    EXPECT_NE(RgbPixels(copy), RgbPixels(*original));

    // A null source empties the copy, leaving width 0.
    copy.CopyFrom(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.PixelWidth(), 0);

    TIcon icon;
    try {
        // An icon refuses a bitmap source with EConvertError; reaching the next line would mean
        // the copy was accepted.
        icon.CopyFrom(original.get());
        ADD_FAILURE() << "copied";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TBitmap to a TIcon");
    }
}
