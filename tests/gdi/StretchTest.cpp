// Stretch modes, mirroring, clipping and stretching DIB memory.

#include "Canvas.h"

#include <gtest/gtest.h>

using namespace gditest;

namespace {
// Letters pair with colours by position: r red, g green, b blue, k black, w white.
const std::string Legend = "rgbkw";
const std::vector<COLORREF> Colors = {Red, Green, Blue, Black, White};
} // namespace

TEST(GdiStretchBlt, ShrinkSamplesOrAveragesByMode)
{
    Canvas src(4, 2);
    // Both rows are identical, so each destination pixel of the 2x1 result covers two columns of
    // one colour pair.
    src.Paint({"rgbk", "rgbk"}, Legend, Colors);
    struct Case {
        int mode;
        COLORREF left, right;
    };
    const Case cases[] = {
        {COLORONCOLOR, Red, Blue},
        {HALFTONE, RGB(128, 128, 0), RGB(0, 0, 128)},
    };
    for (const Case& c : cases) {
        Canvas dst(2, 1);
        SetStretchBltMode(dst.dc(), c.mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 2, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), c.left) << c.mode;
        EXPECT_EQ(dst.At(1, 0), c.right) << c.mode;
    }
}

TEST(GdiStretchBlt, HalftoneWeighsPartlyCoveredPixels)
{
    // Three pixels into two: each destination pixel covers one and a half.
    Canvas src(3, 1), dst(2, 1);
    src.Paint({"abc"}, "abc", {RGB(0, 0, 0), RGB(90, 90, 90), RGB(180, 180, 180)});
    SetStretchBltMode(dst.dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 3, 1, SRCCOPY));
    // The first pixel covers all of a and half of b: (0 + 90 × 0.5) / 1.5 = 30. The second covers
    // half of b and all of c: (45 + 180) / 1.5 = 150.
    EXPECT_EQ(dst.At(0, 0), RGB(30, 30, 30));
    EXPECT_EQ(dst.At(1, 0), RGB(150, 150, 150));
    // Mirrored, the partly covered middle pixel weighs the same.
    ASSERT_TRUE(StretchBlt(dst.dc(), 2, 0, -2, 1, src.dc(), 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), RGB(150, 150, 150));
    EXPECT_EQ(dst.At(1, 0), RGB(30, 30, 30));
}

TEST(GdiStretchBlt, MonochromeShrinkKeepsBlackOrWhiteByMode)
{
    Canvas src = Canvas::Monochrome(4, 1);
    src.Paint({"w.w."}, "w.", {White, Black});
    // The source alternates white and black. BLACKONWHITE keeps black from each pair, WHITEONBLACK
    // keeps white, and COLORONCOLOR gives white.
    const std::pair<int, COLORREF> cases[] = {{BLACKONWHITE, Black}, {WHITEONBLACK, White}, {COLORONCOLOR, White}};
    for (auto [mode, expected] : cases) {
        Canvas dst = Canvas::Monochrome(2, 1);
        SetStretchBltMode(dst.dc(), mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(dst.At(0, 0), expected) << mode;
        EXPECT_EQ(dst.At(1, 0), expected) << mode;
    }
}

TEST(GdiStretchBlt, EnlargeDoublesPixelsInEveryMode)
{
    Canvas src(2, 2);
    src.Paint({"rg", "bk"}, Legend, Colors);
    // Doubling leaves no partly covered pixels to blend, so all three modes must agree.
    for (int mode : {BLACKONWHITE, COLORONCOLOR, HALFTONE}) {
        Canvas dst(4, 4);
        SetStretchBltMode(dst.dc(), mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
        EXPECT_EQ(dst.Picture(Legend, Colors), (std::vector<std::string>{"rrgg", "rrgg", "bbkk", "bbkk"})) << mode;
    }
}

TEST(GdiStretchBlt, MirrorsAndClips)
{
    Canvas src(3, 1);
    src.Paint({"rgb"}, Legend, Colors);
    struct Case {
        int x, width, sourceX, sourceWidth;
        const char* expected;
    };
    // Worked example of the last case: 3 pixels over 6 from x -2 make each pixel two wide. Red
    // falls at -2 and -1 and is clipped, green at 0 and 1, blue at 2 and 3, and column 4 stays
    // black.
    const Case cases[] = {
        {3, -3, 0, 3, "bgr.."},    // negative destination width: mirrored into [0, 3)
        {0, 3, 3, -3, "bgr.."},    // negative source width: mirrored
        {4, -3, 3, -3, ".rgb."},   // both: not mirrored
        {3, 6, 0, 3, "...rr"},     // enlarged past the right edge
        {-2, 6, 0, 3, "ggbb."},    // enlarged from left of the bitmap
    };
    for (const Case& c : cases) {
        Canvas dst(5, 1);
        // Black background maps to "." in the picture, so untouched pixels are visible.
        dst.Fill(Black);
        ASSERT_TRUE(StretchBlt(dst.dc(), c.x, 0, c.width, 1, src.dc(), c.sourceX, 0, c.sourceWidth, 1, SRCCOPY));
        EXPECT_EQ(dst.Picture("rgb.", {Red, Green, Blue, Black})[0], c.expected) << c.x << "," << c.width;
    }
}

TEST(GdiStretchDIBits, DrawsBottomUpMemoryStretched)
{
    // 2 x 2 24-bit, bottom-up: the first stored row is the bottom one.
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    // Each row has 6 bytes of pixels, padded to 8. Bytes run blue, green, red, so 255,0,0 is blue.
    const BYTE bits[] = {
        255, 0, 0, 0, 0, 0, 0, 0,        // bottom row: blue, black, padding
        0, 0, 255, 0, 255, 0, 0, 0,      // top row: red, green, padding
    };
    Canvas dst(4, 4);
    // StretchDIBits returns the number of scan lines drawn, 2 here.
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(dst.Picture(Legend, Colors), (std::vector<std::string>{"rrgg", "rrgg", "bbkk", "bbkk"}));
}

TEST(GdiStretchDIBits, IndexedMemoryIntoEightBitSelectsNearest)
{
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 3;
    // A negative height stores rows top-down; this is a single row.
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biClrUsed = 3;
    // RGBQUAD stores blue first, then green, then red.
    info.bmiColors[0] = RGBQUAD{0, 0, 250, 0};     // nearly red
    info.bmiColors[1] = RGBQUAD{250, 250, 250, 0}; // nearly white
    info.bmiColors[2] = RGBQUAD{10, 200, 10, 0};   // nearly green
    // Indices 2, 0 and 1 pick the nearly green, nearly red and nearly white entries. The fourth
    // byte pads the row to 4 bytes.
    const BYTE bits[] = {2, 0, 1, 0};
    // An eight-bit target with a four-colour palette, so each source colour is replaced by its
    // nearest entry, giving green, red, white.
    Canvas dst(3, 1, 8, {Black, White, Red, Green});
    ASSERT_EQ(StretchDIBits(dst.dc(), 0, 0, 3, 1, 0, 0, 3, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(dst.Picture("wrg", {White, Red, Green})[0], "grw");
}
