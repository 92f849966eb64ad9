// Metafile text through the renderer process: where the ink of known
// glyphs lands and how large it is (the fixtures are described in
// data/make_text.py; the fonts are the metric-compatible substitutes of
// Arial, Times New Roman and Symbol). Positions are checked to a pixel or
// two, not the rasterisation of the glyphs.

#include "MetafileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace metafile_test;

const gdi::COLORREF White = gdi::RGB(255, 255, 255);

bool Dark(gdi::COLORREF pixel) { return gdi::GetRValue(pixel) + gdi::GetGValue(pixel) + gdi::GetBValue(pixel) < 384; }

// A fixture drawn at its own size (times `scale`) on white.
std::unique_ptr<TBitmap> Drawn(const char* file, int scale = 1)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(file));
    const int width = metafile->PixelWidth() * scale, height = metafile->PixelHeight() * scale;
    auto canvas = Canvas(width, height, White);
    canvas->Canvas().StretchDraw(TRect{0, 0, width, height}, metafile.get());
    return canvas;
}

// The bounds of the dark pixels inside `region`; empty when there are none.
TRect Ink(TBitmap& canvas, const TRect& region)
{
    TRect ink{region.right, region.bottom, region.left, region.top};
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (Dark(PixelAt(canvas, x, y))) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink.right > ink.left ? ink : TRect{};
}

// Where each run of columns with dark pixels between rows top and bottom starts.
std::vector<int> InkColumns(TBitmap& canvas, int top, int bottom)
{
    std::vector<int> starts;
    bool previous = false;
    for (int x = 0; x < canvas.PixelWidth(); ++x) {
        bool dark = false;
        for (int y = top; y < bottom && !dark; ++y)
            dark = Dark(PixelAt(canvas, x, y));
        if (dark && !previous)
            starts.push_back(x);
        previous = dark;
    }
    return starts;
}

std::string Describe(const TRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Capital H of Arial: cap height 0.688 em, ink 0.568 em wide; the cell is
// 0.905 em above the baseline and 0.212 below.
TEST(MetafileText, HeightIsCharacterOrCellHeightAndWidthTheAverageCharacterWidth)
{
    struct Case {
        int scale;
        TRect region;
        double top, bottom, width;  // of the ink, at the picture's own size
    };
    // Character height 40 units: em 40, baseline at 10 + 36.2. Cell height
    // 40: em 35.8. Average width 40 units with character height 40: em 90.6
    // wide. The window is ten times finer than the picture's pixels.
    for (const Case& c : {Case{1, {0, 0, 60, 100}, 18.7, 46.2, 22.7}, Case{1, {60, 0, 120, 100}, 17.8, 42.4, 20.3},
                          Case{1, {120, 0, 200, 100}, 18.7, 46.2, 51.5}, Case{2, {0, 0, 120, 200}, 18.7, 46.2, 22.7},
                          Case{2, {120, 0, 240, 200}, 17.8, 42.4, 20.3}}) {
        const auto canvas = Drawn("text_height.wmf", c.scale);
        const TRect ink = Ink(*canvas, c.region);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", ink " << Describe(ink));
        EXPECT_NEAR(ink.top, c.top * c.scale, 1.5 * c.scale);
        EXPECT_NEAR(ink.bottom, c.bottom * c.scale, 1.5 * c.scale);
        EXPECT_NEAR(ink.right - ink.left, c.width * c.scale, 2.0 * c.scale);
    }
}

TEST(MetafileText, AlignsToTheReferencePointAndMovesTheCurrentPosition)
{
    // "HH" at character height 20 is 28.9 wide with 1.5 of bearing each
    // side; its ink is 13.8 tall and stands 3.6 below the top of the cell.
    const auto canvas = Drawn("text_align.wmf");
    const TRect leftTop = Ink(*canvas, {0, 5, 200, 35});
    EXPECT_NEAR(leftTop.left, 101.5, 1.5) << Describe(leftTop);
    EXPECT_NEAR(leftTop.top, 14.3, 1.5) << Describe(leftTop);
    const TRect centreBaseline = Ink(*canvas, {0, 40, 200, 66});
    EXPECT_NEAR((centreBaseline.left + centreBaseline.right) / 2.0, 100, 1.5) << Describe(centreBaseline);
    EXPECT_NEAR(centreBaseline.bottom, 60, 1.5) << Describe(centreBaseline);
    const TRect rightBottom = Ink(*canvas, {0, 66, 200, 92});
    EXPECT_NEAR(rightBottom.right, 98.5, 1.5) << Describe(rightBottom);
    EXPECT_NEAR(rightBottom.bottom, 85.8, 1.5) << Describe(rightBottom);

    // Two "I" at the current position after a MoveTo to (20, 100): the
    // second starts one advance (5.6) after the first.
    const std::vector<int> bars = InkColumns(*canvas, 95, 125);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0], 21.9, 1.5);
    EXPECT_NEAR(bars[1] - bars[0], 5.6, 1.5);
}

TEST(MetafileText, AdvancesOfTheRecordPlaceEachCharacter)
{
    struct Case {
        const char* file;
        int top, bottom;
        int step;  // between the bars' left edges; 0: the font's own advance
    };
    for (const Case& c : {Case{"text_advance.wmf", 5, 40, 30}, Case{"text_advance.wmf", 45, 80, 0},
                          Case{"text.emf", 5, 40, 30}}) {
        SCOPED_TRACE(testing::Message() << c.file << " rows " << c.top << "-" << c.bottom);
        const auto canvas = Drawn(c.file);
        const std::vector<int> bars = InkColumns(*canvas, c.top, c.bottom);
        ASSERT_EQ(bars.size(), 4u);
        EXPECT_NEAR(bars[0], 11.9, 1.5);
        for (std::size_t i = 1; i < bars.size(); ++i)
            EXPECT_NEAR(bars[i] - bars[i - 1], c.step != 0 ? c.step : 5.6, 1.5);
    }
}

TEST(MetafileText, BackgroundRulesAndRectangles)
{
    const auto canvas = Drawn("text_styles.wmf");
    // Opaque background: the cell around "HH", above the ink.
    EXPECT_EQ(PixelAt(*canvas, 12, 11), gdi::RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(*canvas, 12, 40), White);  // below the cell
    // Underline and strike-out run through the gap between the two H.
    const auto ruled = [&](int top, int bottom) { return Ink(*canvas, {23, top, 26, bottom}).bottom != 0; };
    EXPECT_TRUE(ruled(68, 73)) << "underline";
    EXPECT_FALSE(ruled(50, 68)) << "no rule above the underline";
    EXPECT_TRUE(ruled(100, 107)) << "strike-out";
    EXPECT_FALSE(ruled(107, 125)) << "no underline under struck-out text";
    // The opaquing rectangle, and text clipped to its rectangle.
    EXPECT_EQ(PixelAt(*canvas, 185, 35), gdi::RGB(0, 255, 0));
    const TRect clipped = Ink(*canvas, {110, 55, 200, 95});
    EXPECT_GE(clipped.left, 120) << Describe(clipped);
    EXPECT_LE(clipped.right, 140) << Describe(clipped);
    EXPECT_GT(clipped.right - clipped.left, 15) << Describe(clipped);
}

TEST(MetafileText, EscapementTurnsTheLineCounterclockwise)
{
    // "HHHH" upwards from (20, 190): the top of its cell faces left, so the
    // baseline runs at x = 20 + 18.1; the line is 57.8 long.
    const auto canvas = Drawn("text_rotated.wmf");
    const TRect ink = Ink(*canvas, {0, 0, 100, 200});
    EXPECT_NEAR(ink.right, 38.1, 1.5) << Describe(ink);
    EXPECT_NEAR(ink.right - ink.left, 13.8, 1.5) << Describe(ink);
    EXPECT_NEAR(ink.bottom, 188.5, 1.5) << Describe(ink);
    EXPECT_NEAR(ink.bottom - ink.top, 54.8, 2.5) << Describe(ink);
}

TEST(MetafileText, SymbolFontsAndTextOnlyPicturesAreDrawn)
{
    // The Symbol font's "a" is an alpha: wider than it is tall, at x-height.
    const auto symbol = Drawn("text_symbol.wmf");
    const TRect alpha = Ink(*symbol, {0, 0, 100, 100});
    EXPECT_GT(alpha.right - alpha.left, alpha.bottom - alpha.top) << Describe(alpha);
    EXPECT_GT(alpha.bottom - alpha.top, 25) << Describe(alpha);

    // A formula of single characters: ink across all of it, on one baseline.
    const auto formula = Drawn("text_only.wmf");
    const TRect ink = Ink(*formula, {0, 0, 300, 100});
    EXPECT_NEAR(ink.left, 10, 3) << Describe(ink);
    EXPECT_GT(ink.right, 250) << Describe(ink);
    EXPECT_NEAR(ink.bottom, 60, 3) << Describe(ink);
}

} // namespace
