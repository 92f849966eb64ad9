/*
 * Checks that the writer fills rows of its own and hands them to the target bitmap only on Finish.
 * 8-bit images get the palette in a 256-entry colour table, and 24-bit images need none. Bad
 * formats, sizes and rows throw. An impossible size is reported at the first ScanLine, not by the
 * constructor.
 */
#include "gif/drawing/DIBWriter.h"
#include "gif/drawing/GIFPalettes.h"
#include "platform/core/Exception.h"
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

gdi::UniquePalette ThreeColours()
{
    // Entries are given as red, green, blue, flags, while the bitmap's table holds blue, green,
    // red, so entry 1 (40, 50, 60) reads back as {60, 50, 40, 0}.
    gdi::LOGPALETTE log;
    log.palNumEntries = 3;
    log.palPalEntry[0] = {10, 20, 30, 0};
    log.palPalEntry[1] = {40, 50, 60, 0};
    log.palPalEntry[2] = {70, 80, 90, 0};
    return gdi::UniquePalette(gdi::CreatePalette(&log));
}

TEST(DIBWriter, EightBitImageTakesThePaletteAndZeroesTheRestOfTheTable)
{
    gdi::UniquePalette palette = ThreeColours();
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 5, 3, palette.get());
        // Display row 0 is the top row whatever the storage order.
        for (int y = 0; y < 3; ++y)
            std::memset(writer.ScanLine(y), y, 5);
        writer.Finish();
    }
    ASSERT_EQ(bitmap.PixelWidth(), 5);
    ASSERT_EQ(bitmap.PixelHeight(), 3);
    gdi::BitmapView view;
    ASSERT_TRUE(gdi::GetBitmapView(bitmap.Handle(), view));
    EXPECT_EQ(view.bitsPerPixel, 8);
    ASSERT_EQ(view.colorCount, 256);
    EXPECT_EQ(view.colors[1], (gdi::RGBQUAD{60, 50, 40, 0}));
    EXPECT_EQ(view.colors[2], (gdi::RGBQUAD{90, 80, 70, 0}));
    EXPECT_EQ(view.colors[3], (gdi::RGBQUAD{0, 0, 0, 0}));
    EXPECT_EQ(view.colors[255], (gdi::RGBQUAD{0, 0, 0, 0}));
    // Each row was filled with its own index, so byte 4 of row y reading y shows that the rows
    // kept their display order through Finish.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(bitmap.ScanLine(y)[4], y) << "row " << y;
}

TEST(DIBWriter, TwentyFourBitImageWithoutPalette)
{
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf24bit, 3, 2, {});
        std::uint8_t* top = writer.ScanLine(0);
        // At 3 bytes a pixel, bytes 6 to 8 are the third pixel of the top row.
        top[6] = 1, top[7] = 2, top[8] = 3;
        writer.Finish();
    }
    gdi::BitmapView view;
    ASSERT_TRUE(gdi::GetBitmapView(bitmap.Handle(), view));
    EXPECT_EQ(view.bitsPerPixel, 24);
    const std::uint8_t* pixel = bitmap.ScanLine(0) + 6;
    EXPECT_EQ(pixel[0] + pixel[1] * 256 + pixel[2] * 65536, 1 + 2 * 256 + 3 * 65536);
    // Row 1 was never written, so this zero shows the writer hands out zeroed rows.
    EXPECT_EQ(bitmap.ScanLine(1)[6], 0);
}

TEST(DIBWriter, ArgumentAndRowErrors)
{
    TBitmap bitmap;
    try {
        TDIBWriter writer(bitmap, TPixelFormat::pf32bit, 4, 4, {});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unsupported PixelFormat");
    }
    for (auto [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
        try {
            TDIBWriter writer(bitmap, TPixelFormat::pf8bit, width, height, {});
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid image dimensions");
        }
    }
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 4, 4, {});
    // With 4 rows the valid range is 0 to 3; -1 and 4 lie just outside it on each side.
    for (int row : {-1, 4})
        EXPECT_THROW(writer.ScanLine(row), EInvalidGraphicOperation) << row;
}

TEST(DIBWriter, WriterLeftWithoutFinishLeavesTheTargetAlone)
{
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 4, 4, {});
        writer.ScanLine(0)[0] = 1;
    }
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(DIBWriter, ImpossibleSizeIsOutOfMemoryNotACrash)
{
    TBitmap bitmap;
    // 65535 x 65535 pixels at 3 bytes each is about 12.9 GB; the constructor accepts this, and the
    // failure only comes from the first row request below.
    TDIBWriter writer(bitmap, TPixelFormat::pf24bit, 65535, 65535, {});
    try {
        writer.ScanLine(0);
        FAIL();
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message(), "Failed to allocate memory for GIF DIB");
    }
}

} // namespace
