// Brushes, pens, rectangles and text.

#include "Canvas.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gditest;

namespace {

// Only the height and face are set. The face is cut to LF_FACESIZE - 1 characters.
UniqueFont Font(const char* face, LONG height)
{
    LOGFONT font;
    font.lfHeight = height;
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return UniqueFont(CreateFontIndirect(&font));
}

} // namespace

TEST(GdiDrawing, RectangleOutlinesInsideAndFills)
{
    struct Case {
        int penStyle, penWidth;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {PS_SOLID, 1, {"......", ".rrrr.", ".rggr.", ".rrrr.", "......"}},
        {PS_SOLID, 2, {"......", ".rrrr.", ".rrrr.", ".rrrr.", "......"}},
        // Without a pen the fill loses its right column and bottom row.
        {PS_NULL, 1, {"......", ".ggg..", ".ggg..", "......", "......"}},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 5);
        canvas.Fill(White);
        UniquePen pen(CreatePen(c.penStyle, c.penWidth, Red));
        UniqueBrush brush(CreateSolidBrush(Green));
        ScopedSelect selectPen(canvas.dc(), pen.get());
        ScopedSelect selectBrush(canvas.dc(), brush.get());
        // The box spans x 1 to 4 and y 1 to 3, with right and bottom exclusive. The 2-wide pen is
        // expected to cover the whole 4 × 3 box, leaving no fill visible.
        ASSERT_TRUE(Rectangle(canvas.dc(), 1, 1, 5, 4));
        EXPECT_EQ(canvas.Picture("rg.", {Red, Green, White}), c.expected) << c.penStyle << "/" << c.penWidth;
    }
}

TEST(GdiDrawing, FillRectPaintsNearestEntryOnIndexedBitmap)
{
    Canvas canvas(3, 1, 8, {Black, RGB(250, 0, 0), White});
    // RGB(230,20,20) is closest to entry 1 (250,0,0). Pixel 0 is left at index 0, Black.
    canvas.Fill(RECT{1, 0, 3, 1}, RGB(230, 20, 20));
    EXPECT_EQ(canvas.Picture("kr", {Black, RGB(250, 0, 0)})[0], "krr");
    // Rectangles outside the bitmap change nothing.
    canvas.Fill(RECT{-10, -10, -1, 5}, White);
    // A rectangle whose right lies left of its left is empty.
    canvas.Fill(RECT{3, 0, 2, 1}, White);
    EXPECT_EQ(canvas.Picture("kr", {Black, RGB(250, 0, 0)})[0], "krr");
}

TEST(GdiText, DialogFaceIsServedBySansSerifAtCharacterHeight)
{
    UniqueDC dc(CreateCompatibleDC({}));
    const char* text = "Glintara [12, -3]";
    auto extent = [&](const char* face, LONG height) {
        UniqueFont font = Font(face, height);
        ScopedSelect select(dc.get(), font.get());
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32(dc.get(), text, static_cast<int>(std::strlen(text)), &size));
        return size;
    };
    // The dialog face and an unknown face are both expected to measure exactly like DejaVu Sans.
    SIZE dialog = extent("MS Sans Serif", -11);
    EXPECT_EQ(dialog, extent("DejaVu Sans", -11));
    EXPECT_EQ(dialog, extent("No Such Face At All", -11));
    // DejaVu Sans: ascent 0.93 em, descent 0.24 em.
    EXPECT_EQ(dialog.cy, 14);
    EXPECT_GT(extent("DejaVu Sans", -22).cx, dialog.cx * 3 / 2);
}

TEST(GdiText, GlyphsLandInsideTheExtent)
{
    // Outside the measured extent every pixel must stay Black. Inside, opaque mode allows only
    // text White or background Blue, and transparent mode only White or the untouched Black.
    for (int mode : {TRANSPARENT, OPAQUE}) {
        Canvas canvas(80, 30);
        canvas.Fill(Black);
        UniqueFont font = Font("MS Sans Serif", -11);
        ScopedSelect select(canvas.dc(), font.get());
        SetTextColor(canvas.dc(), White);
        SetBkColor(canvas.dc(), Blue);
        SetBkMode(canvas.dc(), mode);
        const char* text = "Wgj[8]";
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32(canvas.dc(), text, 6, &size));
        ASSERT_TRUE(TextOutA(canvas.dc(), 5, 6, text, 6));
        int ink = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) {
                bool inside = x >= 5 && x < 5 + size.cx && y >= 6 && y < 6 + size.cy;
                COLORREF c = canvas.At(x, y);
                if (c == White)
                    ++ink;
                if (!inside)
                    EXPECT_EQ(c, Black) << x << "," << y;
                else if (mode == OPAQUE)
                    EXPECT_TRUE(c == White || c == Blue) << x << "," << y;
                else
                    EXPECT_TRUE(c == White || c == Black) << x << "," << y;
            }
        // More than 30 White pixels shows the glyphs were actually drawn.
        EXPECT_GT(ink, 30) << mode;
    }
}

TEST(GdiText, DrawsPartlyOutsideTheBitmap)
{
    Canvas canvas(10, 5);
    UniqueFont font = Font("Sans", -20);
    ScopedSelect select(canvas.dc(), font.get());
    // The text starts above and left of the bitmap and includes bytes above 0x7F. The second call
    // runs off the right edge. Both must still succeed.
    EXPECT_TRUE(TextOutA(canvas.dc(), -7, -9, "M\xC3\xA9\xFF", 4));
    EXPECT_TRUE(TextOut(canvas.dc(), 8, 3, "long text"));
}
