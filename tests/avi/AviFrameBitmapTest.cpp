// Frames as bitmaps: the file header computed from the stream format, and
// frames whose headers the bitmap reader must take at their word only as far
// as the frame reaches.

#include "avi/AviFrameBitmap.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

gdi::BITMAPINFOHEADER Format(int bits, std::uint32_t compression = gdi::BI_RGB, std::uint32_t imageSize = 1000)
{
    gdi::BITMAPINFOHEADER format;
    format.biWidth = 2;
    format.biHeight = 2;
    format.biBitCount = static_cast<gdi::WORD>(bits);
    format.biCompression = compression;
    format.biSizeImage = imageSize;
    return format;
}

// A 2 x 2 8-bit frame using the first four entries of a table of
// tableEntries colours: red, green / blue, white from the top.
std::vector<std::uint8_t> EightBitFrame(std::uint32_t tableEntries)
{
    gdi::BITMAPINFOHEADER header = Format(8, gdi::BI_RGB, 8);
    header.biClrUsed = tableEntries;
    std::vector<std::uint8_t> frame(sizeof header);
    std::memcpy(frame.data(), &header, sizeof header);
    const std::uint8_t colors[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    frame.insert(frame.end(), colors, colors + sizeof colors);
    frame.resize(sizeof header + 4 * tableEntries);
    // Rows bottom-up, each padded to 4 bytes.
    const std::uint8_t rows[] = {2, 3, 0, 0, 0, 1, 0, 0};
    frame.insert(frame.end(), rows, rows + sizeof rows);
    return frame;
}

std::uint32_t ColorAt(TBitmap& bitmap, int x, int y)
{
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf24bit);
    canvas.SetSize(2, 2);
    canvas.Canvas().Draw(0, 0, &bitmap);
    const std::uint8_t* pixel = canvas.ScanLine(y) + 3 * x;
    return pixel[2] << 16 | pixel[1] << 8 | pixel[0];
}

} // namespace

TEST(FrameBitmap, TheFileHeaderTakesItsSizesFromTheStreamFormat)
{
    struct Case {
        gdi::BITMAPINFOHEADER format;
        std::uint32_t pixelOffset;
    };
    const Case cases[] = {
        {Format(8), 54 + 1024},
        {Format(4), 54 + 64},
        {Format(1), 54 + 8},
        {Format(16), 54},
        {Format(16, gdi::BI_BITFIELDS), 54 + 12},
        {Format(24, 0x47504A4D), 54},  // "MJPG": only the low two bits count
        {Format(24, 0x33564D43), 54 + 12},  // "CMV3" ends in two set bits
    };
    for (const Case& c : cases) {
        const gdi::BITMAPFILEHEADER header = FrameFileHeader(c.format);
        // Copies: the packed fields may sit on odd addresses.
        const std::uint16_t type = header.bfType, reserved = header.bfReserved1 | header.bfReserved2;
        const std::uint32_t offset = header.bfOffBits, size = header.bfSize;
        EXPECT_EQ(type, 0x4D42);
        EXPECT_EQ(offset, c.pixelOffset) << c.format.biBitCount;
        EXPECT_EQ(size, 1000 + c.pixelOffset);
        EXPECT_EQ(reserved, 0);
    }
}

TEST(FrameBitmap, ShortColourTablesGiveTheRightColoursThoughTheOffsetAssumesAFullOne)
{
    for (std::uint32_t entries : {4u, 16u, 256u}) {
        SCOPED_TRACE(entries);
        TBitmap bitmap;
        ASSERT_TRUE(LoadFrameBitmap(bitmap, EightBitFrame(entries), Format(8)));
        EXPECT_EQ(ColorAt(bitmap, 0, 0), 0xFF0000u);
        EXPECT_EQ(ColorAt(bitmap, 1, 0), 0x00FF00u);
        EXPECT_EQ(ColorAt(bitmap, 0, 1), 0x0000FFu);
        EXPECT_EQ(ColorAt(bitmap, 1, 1), 0xFFFFFFu);
    }
}

TEST(FrameBitmap, FramesThatAreNoBitmapOrAnnounceMoreThanTheyHoldFail)
{
    std::vector<std::uint8_t> tooManyPixels = EightBitFrame(4);
    tooManyPixels[20] = 9;  // biSizeImage 9, one byte more than there is
    std::vector<std::uint8_t> tooManyColours = EightBitFrame(4);
    tooManyColours[32] = 5;  // biClrUsed 5
    std::vector<std::uint8_t> hugeTable = EightBitFrame(4);
    std::memset(hugeTable.data() + 32, 0xFF, 4);  // biClrUsed 2^32 - 1
    std::vector<std::uint8_t> noWidth = EightBitFrame(4);
    noWidth[4] = 0;
    std::vector<std::uint8_t> shortHeader = EightBitFrame(4);
    shortHeader.resize(39);
    for (const auto& frame : {tooManyPixels, tooManyColours, hugeTable, noWidth, shortHeader}) {
        TBitmap bitmap;
        EXPECT_FALSE(LoadFrameBitmap(bitmap, frame, Format(8)));
    }
}
