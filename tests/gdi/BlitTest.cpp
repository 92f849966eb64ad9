// Raster operations, colour/monochrome conversion, masks and clipping.

#include "Canvas.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gditest;

namespace {

using Bits = std::function<DWORD(DWORD p, DWORD s, DWORD d)>;

// The expected lambda works bitwise on pattern p, source s and destination d. The same function
// therefore serves packed 24-bit colours (masked to 0xFFFFFF) and single monochrome bits (masked
// to 1).
struct RopCase {
    const char* name;
    DWORD rop;
    Bits expected;
};

// Lambdas that use ~ set bits above the colour. Every caller masks the result before comparing.
const RopCase Rops[] = {
    {"SRCCOPY", SRCCOPY, [](DWORD, DWORD s, DWORD) { return s; }},
    {"SRCPAINT", SRCPAINT, [](DWORD, DWORD s, DWORD d) { return s | d; }},
    {"SRCAND", SRCAND, [](DWORD, DWORD s, DWORD d) { return s & d; }},
    {"SRCINVERT", SRCINVERT, [](DWORD, DWORD s, DWORD d) { return s ^ d; }},
    {"SRCERASE", SRCERASE, [](DWORD, DWORD s, DWORD d) { return s & ~d; }},
    {"NOTSRCCOPY", NOTSRCCOPY, [](DWORD, DWORD s, DWORD) { return ~s; }},
    {"NOTSRCERASE", NOTSRCERASE, [](DWORD, DWORD s, DWORD d) { return ~(s | d); }},
    {"MERGECOPY", MERGECOPY, [](DWORD p, DWORD s, DWORD) { return p & s; }},
    {"MERGEPAINT", MERGEPAINT, [](DWORD, DWORD s, DWORD d) { return ~s | d; }},
    {"PATCOPY", PATCOPY, [](DWORD p, DWORD, DWORD) { return p; }},
    {"PATPAINT", PATPAINT, [](DWORD p, DWORD s, DWORD d) { return p | ~s | d; }},
    {"PATINVERT", PATINVERT, [](DWORD p, DWORD, DWORD d) { return p ^ d; }},
    {"DSTINVERT", DSTINVERT, [](DWORD, DWORD, DWORD d) { return ~d; }},
    {"BLACKNESS", BLACKNESS, [](DWORD, DWORD, DWORD) { return 0u; }},
    {"WHITENESS", WHITENESS, [](DWORD, DWORD, DWORD) { return ~0u; }},
    // Unnamed ones: source chooses between pattern and destination...
    {"0xE2 S ? P : D", 0x00E20746, [](DWORD p, DWORD s, DWORD d) { return (s & p) | (~s & d); }},
    {"0xB8 S ? D : P", 0x00B8074A, [](DWORD p, DWORD s, DWORD d) { return (s & d) | (~s & p); }},
    // ...and a pattern XOR over the union.
    {"0x1E P ^ (S | D)", 0x001E01A8, [](DWORD p, DWORD s, DWORD d) { return p ^ (s | d); }},
};

} // namespace

// The pattern is a solid brush selected into the destination. For SRCPAINT the expected value is
// RGB(0xF0|0xCC, 0x0F|0xAA, 0x33|0x55) = RGB(0xFC, 0xAF, 0x77), computed per channel on the packed
// COLORREF.
TEST(GdiRasterOperations, TernaryOperationsOnColourBitmaps)
{
    const COLORREF source = RGB(0xF0, 0x0F, 0x33), dest = RGB(0xCC, 0xAA, 0x55), pattern = RGB(0x5A, 0xC3, 0x96);
    for (const RopCase& c : Rops) {
        for (int bits : {32, 24}) {
            Canvas src(2, 1, bits), dst(2, 1, bits);
            src.Fill(source);
            dst.Fill(dest);
            UniqueBrush brush(CreateSolidBrush(pattern));
            ScopedSelect select(dst.dc(), brush.get());
            ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, c.rop));
            EXPECT_EQ(dst.At(1, 0), c.expected(pattern, source, dest) & 0xFFFFFF) << c.name << " at " << bits;
        }
    }
}

TEST(GdiRasterOperations, TernaryOperationsOnMonochromeBitmaps)
{
    // Source 0011, destination 0101 and a black or white brush cover every
    // row of the truth table.
    for (const RopCase& c : Rops) {
        for (COLORREF brushColor : {Black, White}) {
            Canvas src = Canvas::Monochrome(4, 1), dst = Canvas::Monochrome(4, 1);
            src.Paint({"..##"}, ".#", {Black, White});
            dst.Paint({".#.#"}, ".#", {Black, White});
            UniqueBrush brush(CreateSolidBrush(brushColor));
            ScopedSelect select(dst.dc(), brush.get());
            ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, c.rop));
            // A White brush counts as bit 1 and Black as 0, matching the '#' and '.' legend.
            DWORD p = brushColor == White ? 1 : 0;
            std::string expected;
            for (int i = 0; i < 4; ++i)
                expected += (c.expected(p, (i >> 1) & 1, i & 1) & 1) ? '#' : '.';
            EXPECT_EQ(dst.Picture(".#", {Black, White})[0], expected) << c.name << " brush " << p;
        }
    }
}

TEST(GdiRasterOperations, IndexedDestinationCombinesIndices)
{
    // On an indexed bitmap the operation works on colour-table indices.
    std::vector<COLORREF> table = {Black, Red, Green, Blue};
    Canvas src(1, 1, 8, table), dst(1, 1, 8, table);
    src.Fill(Red);    // index 1
    dst.Fill(Green);  // index 2
    // OR on the indices gives 1 | 2 = 3, which is Blue. ORing the colours themselves would have
    // given yellow.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, SRCPAINT));
    EXPECT_EQ(dst.At(0, 0), Blue);  // index 3
}

TEST(GdiConversion, ColourToMonochromeUsesSourceBackground)
{
    Canvas src(4, 1);
    src.Paint({"rwbr"}, "rwb", {Red, White, Blue});
    // Pixels equal to the source's background colour become White and all others Black. With Red
    // as background, the r at 0 and 3 give "#..#".
    for (auto [background, expected] : {std::pair{Red, "#..#"}, std::pair{Blue, "..#."}, std::pair{White, ".#.."}}) {
        Canvas mono = Canvas::Monochrome(4, 1);
        SetBkColor(src.dc(), background);
        SetBkColor(mono.dc(), Green);   // the destination's colours play no part
        SetTextColor(mono.dc(), Red);
        ASSERT_TRUE(BitBlt(mono.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY));
        EXPECT_EQ(mono.Picture(".#", {Black, White})[0], expected);
    }
}

TEST(GdiConversion, MonochromeToColourUsesDestinationColours)
{
    Canvas mono = Canvas::Monochrome(4, 1);
    mono.Paint({"#..#"}, ".#", {Black, White});
    SetTextColor(mono.dc(), Red);   // the source's colours play no part
    SetBkColor(mono.dc(), Red);
    for (int bits : {32, 24, 8}) {
        Canvas dst(4, 1, bits, bits == 8 ? std::vector<COLORREF>{Black, Green, Blue, Red} : std::vector<COLORREF>{});
        SetTextColor(dst.dc(), Green);
        SetBkColor(dst.dc(), Blue);
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, mono.dc(), 0, 0, SRCCOPY));
        // Black bits take the destination's text colour (Green) and White bits its background
        // (Blue), so "#..#" gives "bggb". The 8-bit table holds both colours exactly.
        EXPECT_EQ(dst.Picture("gb", {Green, Blue})[0], "bggb") << bits;
    }
}

// 24-bit rows go onto 32 bits several pixels at a time: every width around
// a step, from a source offset, keeps each pixel's own colour.
TEST(GdiConversion, TwentyFourBitRowsOntoThirtyTwoKeepEveryPixel)
{
    auto colour = [](int x, int y) { return RGB(x * 37 + y, 255 - x * 11, x * 5 + y * 90); };
    for (int width : {1, 3, 4, 5, 7, 8, 9, 31, 33, 67}) {
        SCOPED_TRACE(width);
        // The source is one pixel wider so that reading from x = 1 still covers width pixels. The
        // destination is the default 32-bit.
        Canvas src(width + 1, 2, 24), dst(width, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x <= width; ++x)
                SetPixel(src.dc(), x, y, colour(x, y));
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, width, 2, src.dc(), 1, 0, SRCCOPY));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(dst.At(x, y), colour(x + 1, y)) << x << "," << y;
    }
}

TEST(GdiConversion, ColourIntoIndexedTakesNearestEntry)
{
    std::vector<COLORREF> table = {Black, RGB(200, 0, 0), RGB(0, 0, 200), White, RGB(200, 0, 0)};
    Canvas src(5, 1), dst(5, 1, 8, table);
    src.Paint({"abcde"}, "abcde",
              {RGB(180, 20, 10), RGB(10, 10, 150), RGB(240, 240, 200), RGB(60, 60, 60), RGB(200, 0, 0)});
    // Expected mapping: (180,20,10) to the 200-red entry, (10,10,150) to the 200-blue entry,
    // (240,240,200) to White, (60,60,60) to Black, and the exact (200,0,0) to entry 1 rather than
    // its duplicate, entry 4.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 5, 1, src.dc(), 0, 0, SRCCOPY));
    BitmapView view;
    ASSERT_TRUE(GetBitmapView(dst.bitmap(), view));
    // Exact colours win; ties go to the lowest index.
    EXPECT_EQ(std::vector<int>(view.top, view.top + 5), (std::vector<int>{1, 2, 3, 0, 1}));
}

TEST(GdiMaskBlt, KeepsDestinationWhereMaskBitIsSet)
{
    Canvas src(4, 2), dst(4, 2);
    src.Fill(Red);
    dst.Fill(Blue);
    // The mask is one pixel wider; maskX = 1 shifts it.
    const BYTE maskBits[] = {0b10100000, 0, 0b01100000, 0};
    // The 5-bit rows fit one byte and are padded to two. With maskX = 1, destination x uses mask
    // bit x + 1: row 0 bits 1 to 4 are 0 1 0 0, giving "rbrr", and row 1 bits are 1 1 0 0, giving
    // "bbrr".
    UniqueBitmap mask(CreateBitmap(5, 2, 1, 1, maskBits));
    // The first code of MAKEROP4 applies where the mask bit is set and leaves the destination.
    // SRCCOPY applies elsewhere.
    ASSERT_TRUE(MaskBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, mask.get(), 1, 0, MAKEROP4(0x00AA0029, SRCCOPY)));
    EXPECT_EQ(dst.Picture("rb", {Red, Blue}), (std::vector<std::string>{"rbrr", "bbrr"}));
}

// Rows long enough for whole mask bytes of all ones, all zeros and mixed
// bits, from an 8-bit indexed and from a 32-bit source, mask shifted by 3.
TEST(GdiMaskBlt, WideRowsFollowEveryMaskBit)
{
    constexpr int RowWidth = 37;
    constexpr int MaskShift = 3;
    // Mask bytes per row (48 bits cover 3 + 37): mixed, ones, zeros, mixed.
    const BYTE maskBits[] = {0b01101001, 0xFF, 0x00, 0b10110010, 0xFF, 0x00,
                             0x00, 0b11100101, 0xFF, 0x00, 0b00011000, 0xFF};
    UniqueBitmap mask(CreateBitmap(48, 2, 1, 1, maskBits));
    // Mask column m = x + 3 lives in byte y * 6 + m / 8 at bit 7 - m % 8. For x = 0, y = 0 this is
    // bit 4 of 0b01101001, which is 0, so that pixel takes the source Red.
    auto keeps = [&](int x, int y) { int m = x + MaskShift; return (maskBits[y * 6 + m / 8] >> (7 - m % 8)) & 1; };
    for (int sourceBits : {8, 32}) {
        SCOPED_TRACE(sourceBits);
        // The 8-bit source has a one-entry table, so Red is index 0.
        Canvas src(RowWidth, 2, sourceBits, sourceBits == 8 ? std::vector<COLORREF>{Red} : std::vector<COLORREF>{});
        Canvas dst(RowWidth, 2);
        src.Fill(Red);
        dst.Fill(Blue);
        ASSERT_TRUE(MaskBlt(dst.dc(), 0, 0, RowWidth, 2, src.dc(), 0, 0, mask.get(), MaskShift, 0,
                            MAKEROP4(0x00AA0029, SRCCOPY)));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < RowWidth; ++x)
                ASSERT_EQ(dst.At(x, y), keeps(x, y) ? Blue : Red) << x << "," << y;
    }
}

TEST(GdiMaskBlt, RefusesColourMask)
{
    Canvas src(2, 2), dst(2, 2);
    // A colour bitmap passed as the mask makes the call fail.
    EXPECT_FALSE(MaskBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, src.bitmap(), 0, 0, MAKEROP4(0x00AA0029, SRCCOPY)));
}

TEST(GdiTransparentCopy, StretchedMaskAndImageRecipe)
{
    // A 2 x 2 frame whose top-right pixel is transparent, drawn at twice its
    // size onto grey by ANDing the mask and ORing the blackened image.
    const COLORREF grey = RGB(128, 128, 128);
    Canvas frame(2, 2);
    frame.Paint({"rt", "gb"}, "rtgb", {Red, White, Green, Blue});
    // Only mask pixel (1,0) is set, marking the transparent top-right. Rows are padded to two
    // bytes.
    const BYTE maskBits[] = {0b01000000, 0, 0b00000000, 0};
    UniqueBitmap mask(CreateBitmap(2, 2, 1, 1, maskBits));
    UniqueDC maskDC(CreateCompatibleDC({}));
    ScopedSelect maskSelect(maskDC.get(), mask.get());

    Canvas dst(4, 4);
    dst.Fill(grey);
    // These deliberately odd colours would tint the monochrome mask red and green if they were not
    // swapped out below. The test also checks that they come back.
    SetTextColor(dst.dc(), Red);
    SetBkColor(dst.dc(), Green);

    // Image with black where transparent: inverted mask (white = opaque) ANDed with the frame.
    Canvas opaque = Canvas::Monochrome(2, 2);
    ASSERT_TRUE(BitBlt(opaque.dc(), 0, 0, 2, 2, maskDC.get(), 0, 0, NOTSRCCOPY));
    Canvas image(2, 2);
    // The monochrome to colour copy uses the image's own text and background colours, which this
    // test leaves unchanged. SRCAND with the frame then keeps the frame's colours where opaque and
    // black where transparent.
    ASSERT_TRUE(BitBlt(image.dc(), 0, 0, 2, 2, opaque.dc(), 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(image.dc(), 0, 0, 2, 2, frame.dc(), 0, 0, SRCAND));

    // With Black text and White background, set mask bits become White, so AND keeps the grey.
    // Clear bits become Black and clear the area. The OR then adds the blackened image's colours
    // only where opaque.
    COLORREF oldText = SetTextColor(dst.dc(), Black);
    COLORREF oldBk = SetBkColor(dst.dc(), White);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, maskDC.get(), 0, 0, 2, 2, SRCAND));
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 4, image.dc(), 0, 0, 2, 2, SRCPAINT));
    SetTextColor(dst.dc(), oldText);
    SetBkColor(dst.dc(), oldBk);

    // Each source pixel becomes a 2 × 2 block. The transparent top-right block stays grey.
    EXPECT_EQ(dst.Picture("rgbG", {Red, Green, Blue, grey}),
              (std::vector<std::string>{"rrGG", "rrGG", "ggbb", "ggbb"}));
    EXPECT_EQ(GetTextColor(dst.dc()), Red);
    EXPECT_EQ(GetBkColor(dst.dc()), Green);
}

TEST(GdiBitBlt, ClipsToBothBitmaps)
{
    Canvas src(3, 3), dst(4, 4);
    src.Fill(Red);
    dst.Fill(Blue);
    // Source rectangle hangs off the source's left/top, destination off its right/bottom.
    ASSERT_TRUE(BitBlt(dst.dc(), 2, 2, 5, 5, src.dc(), -1, -1, SRCCOPY));
    EXPECT_EQ(dst.Picture("rb", {Red, Blue}), (std::vector<std::string>{"bbbb", "bbbb", "bbbb", "bbbr"}));
    // Far-off coordinates change nothing and do not fail.
    EXPECT_TRUE(BitBlt(dst.dc(), 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 100, src.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dst.dc(), -5, -5, -0x7FFFFFFF, 3, src.dc(), 0, 0, 3, 3, SRCCOPY));
}

TEST(GdiBitBlt, OverlappingCopyWithinOneBitmap)
{
    Canvas c(3, 4);
    c.Paint({"rgb", "gbr", "brg", "rrr"}, "rgb", {Red, Green, Blue});
    // The result matches a copy from the original pixels. Copying row by row downward would read
    // row 1 after it changed, giving row 2 "bgr" instead of "bgb".
    ASSERT_TRUE(BitBlt(c.dc(), 1, 1, 2, 3, c.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(c.Picture("rgb", {Red, Green, Blue}), (std::vector<std::string>{"rgb", "grg", "bgb", "rbr"}));
}

TEST(GdiBitBlt, FromTheScreenOrOntoItChangesNothing)
{
    HDC screen = GetDC(nullptr);
    Canvas c(2, 2);
    c.Fill(Red);
    EXPECT_TRUE(BitBlt(c.dc(), 0, 0, 2, 2, screen, 0, 0, SRCCOPY));
    // Both blits involving the screen succeed, and the canvas stays Red. A null source context
    // fails.
    EXPECT_TRUE(BitBlt(screen, 0, 0, 2, 2, c.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(c.At(1, 1), Red);
    EXPECT_FALSE(BitBlt(c.dc(), 0, 0, 2, 2, HDC{}, 0, 0, SRCCOPY));
    ReleaseDC(nullptr, screen);
}
