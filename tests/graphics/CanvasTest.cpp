// The canvas over a device context: shapes, text and rectangle copies.

#include "TestImages.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

namespace {
constexpr gdi::COLORREF Black = 0, White = gdi::RGB(255, 255, 255), Red = gdi::RGB(255, 0, 0),
                        Blue = gdi::RGB(0, 0, 255);
}

TEST(Canvas, RectangleHasPenOutlineAndBrushFill)
{
    TestSurface surface(5, 5, White);
    TCanvas canvas(surface.dc.get());
    int changes = 0;
    canvas.OnChange = [&](TObject*) { ++changes; };
    canvas.Pen.Color = Red;
    canvas.Brush.Color = Blue;
    // Right and bottom are exclusive, so (0, 0, 4, 4) draws the outline on rows and columns 0 and
    // 3 and fills rows and columns 1 to 2.
    canvas.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(surface.Pixel(0, 0), Red);
    EXPECT_EQ(surface.Pixel(3, 3), Red);
    EXPECT_EQ(surface.Pixel(1, 2), Blue);
    EXPECT_EQ(surface.Pixel(4, 4), White);  // right and bottom exclusive
    // A single drawing call must raise OnChange exactly once.
    EXPECT_EQ(changes, 1);
}

TEST(Canvas, TextLandsInsideItsExtent)
{
    TestSurface surface(80, 30, Black);
    TCanvas canvas(surface.dc.get());
    // A clear brush leaves the text background unpainted, so only glyph pixels turn white on the
    // black surface.
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = White;
    const gdi::SIZE extent = canvas.TextExtent("[12, -3]");
    ASSERT_GT(extent.cx, 0);
    ASSERT_GT(extent.cy, 0);
    canvas.TextOut(5, 5, "[12, -3]");
    int inside = 0, outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool lit = surface.Pixel(x, y) == White;
            // A pixel counts as inside when it lies within the measured extent placed at the text
            // origin (5, 5).
            const bool within = x >= 5 && x < 5 + extent.cx && y >= 5 && y < 5 + extent.cy;
            (within ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

TEST(Canvas, CopyRectUsesTheCopyMode)
{
    TestSurface source(2, 1, Red), dest(2, 1, White);
    TCanvas from(source.dc.get()), to(dest.dc.get());
    // SRCINVERT XORs source with destination, so red 255, 0, 0 over white gives 0, 255, 255.
    to.CopyMode = gdi::SRCINVERT;
    to.CopyRect(TRect{0, 0, 1, 1}, from, TRect{0, 0, 1, 1});
    EXPECT_EQ(dest.Pixel(0, 0), gdi::RGB(0, 255, 255));
    // Only the first pixel was copied.
    EXPECT_EQ(dest.Pixel(1, 0), White);
}

TEST(Canvas, DrawingNothingChangesNothing)
{
    TestSurface surface(2, 2, White);
    TCanvas canvas(surface.dc.get());
    int changes = 0;
    canvas.OnChange = [&](TObject*) { ++changes; };
    TBitmap empty;
    // A null graphic and an empty bitmap both draw nothing and raise no change.
    canvas.Draw(0, 0, nullptr);
    canvas.Draw(0, 0, &empty);
    canvas.StretchDraw(TRect{0, 0, 2, 2}, &empty);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(surface.Pixel(0, 0), White);
}
