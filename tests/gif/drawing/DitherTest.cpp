// Colour reduction onto the 216-colour cube for palette displays.

#include "gif/drawing/GIFDisplayState.h"
#include "gif/drawing/GIFDither.h"
#include "gif/drawing/GIFPalettes.h"
#include "tests/gif/drawing/GifDrawSupport.h"
#include "tests/support/TestFiles.h"

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <set>

using namespace gifdraw;
namespace gb = gifbuild;

namespace {

// Puts the emulated screen at 8 bits per pixel for a scope, as the engine
// reads it at start.
class PaletteDisplay {
public:
    PaletteDisplay()
    {
        gdi::SetScreenFormat(8);
        ReadDisplayUsesPalette();
    }
    ~PaletteDisplay()
    {
        gdi::ResetScreenFormat();
        ReadDisplayUsesPalette();
    }
};

gdi::COLORREF CubeColour(int index)
{
    return gdi::RGB(51 * (index / 36), 51 * (index / 6 % 6), 51 * (index % 6));
}

constexpr gdi::COLORREF Grey30 = gdi::RGB(30, 30, 30);
constexpr gdi::COLORREF White = gdi::RGB(255, 255, 255);
constexpr gdi::COLORREF Steel = gdi::RGB(51, 102, 153);  // cube entry 51
constexpr gdi::COLORREF Grey100 = gdi::RGB(100, 100, 100);

// A picture that dithers whatever the display, of one frame with a local
// table of Grey30, White, Steel, Grey100; index 5 is beyond the table.
std::unique_ptr<TGIFImage> DitheredPicture(int width, int height, const Bytes& pixels, int transparentIndex = -1)
{
    Bytes out = gb::Header(width, height, 0);
    if (transparentIndex >= 0)
        gb::Append(out, gb::ControlExtension(0x01, 0, static_cast<std::uint8_t>(transparentIndex)));
    gb::Append(out, gb::Descriptor(0, 0, width, height, LocalTableFlags(2)));
    gb::Append(out, Table({Grey30, White, Steel, Grey100}));
    out.push_back(3);
    gb::Append(out, gb::SubBlocks(gb::LzwEncode(pixels, 3)));
    gb::Append(out, gb::Trailer);
    auto image = Picture(out);
    image->DrawOptions = doDither | doTransparent;
    return image;
}

std::vector<int> BitmapIndices(TBitmap& bitmap)
{
    std::vector<int> indices;
    for (int y = 0; y < bitmap.PixelHeight(); ++y)
        for (int x = 0; x < bitmap.PixelWidth(); ++x)
            indices.push_back(bitmap.ScanLine(y)[x]);
    return indices;
}

TEST(Dither, CubePaletteEntries)
{
    const gdi::UniquePalette cube = MakeCubePalette();
    ASSERT_EQ(gdi::GetPaletteEntries(cube.get(), 0, 0, nullptr), 216u);
    for (auto [index, colour] : {std::pair{0, gdi::RGB(0, 0, 0)}, std::pair{43, gdi::RGB(51, 51, 51)},
                                 std::pair{182, gdi::RGB(255, 0, 102)}, std::pair{215, White}}) {
        gdi::PALETTEENTRY entry{};
        gdi::GetPaletteEntries(cube.get(), static_cast<gdi::UINT>(index), 1, &entry);
        EXPECT_EQ(gdi::RGB(entry.peRed, entry.peGreen, entry.peBlue), colour) << index;
        EXPECT_EQ(entry.peFlags, 0) << index;
    }
}

TEST(Dither, LookupTakesLevelsByPlusThreeDivFiftyOne)
{
    const TNetscapeColorLookup lookup;
    EXPECT_EQ(lookup.LookupColors(), 216);
    struct Case {
        TRGB colour;
        int index;
        TRGB chosen;
    } cases[] = {
        {{255, 0, 128}, 182, {255, 0, 102}},
        {{47, 48, 100}, 8, {0, 51, 102}},  // 47 stays at 0, 48 goes up to 51
        {{0, 0, 0}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TColorMatch match = lookup.MatchColor(c.colour[0], c.colour[1], c.colour[2]);
        EXPECT_EQ(match.Index, c.index) << c.index;
        EXPECT_EQ(match.Color, c.chosen) << c.index;
    }
}

// One forward row on a fresh ditherer: the indices and each channel's
// error row after EndRow.
TEST(Dither, ErrorHandedToTheNextRow)
{
    struct Case {
        const char* name;
        std::vector<int> greys;
        std::vector<int> indices;
        std::vector<int> errorRow;
    } cases[] = {
        // 100 -> 102: error -2, 3 * -2 below-left, 5 * -2 below at the end.
        {"one pixel", {100}, {86}, {-6, -10, 0}},
        // 38 plus the carried 7 * 30 / 16 lands on 51 exactly: no error of
        // its own, yet cell 1 takes the pending 5 * 30 and the end the 30
        // ahead.
        {"exact after an error", {30, 38}, {0, 43}, {90, 150, 30, 0}},
    };
    const TNetscapeColorLookup lookup;
    for (const Case& c : cases) {
        TFloydSteinbergDitherer ditherer(static_cast<int>(c.greys.size()), lookup);
        std::vector<int> indices;
        for (int grey : c.greys)
            indices.push_back(ditherer.DitherPixel(grey, grey, grey).Index);
        ditherer.EndRow();
        EXPECT_EQ(indices, c.indices) << c.name;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(std::vector<int>(ditherer.ErrorRow(channel).begin(), ditherer.ErrorRow(channel).end()),
                      c.errorRow)
                << c.name << ", channel " << channel;
    }
}

TEST(Dither, RowsAlternateDirection)
{
    const TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(3, lookup);
    std::vector<int> columns;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 3; ++i) {
            columns.push_back(ditherer.Column());
            ditherer.DitherPixel(0, 0, 0);
        }
        ditherer.EndRow();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0, 0, 1, 2}));
}

// Expected indices worked out by hand from the diffusion rules; cube entry
// 43 is (51, 51, 51).
TEST(Dither, FramesOntoTheCube)
{
    struct Case {
        const char* name;
        int width, height;
        Bytes pixels;
        int transparentIndex;
        std::vector<int> expected;
    } cases[] = {
        {"one grey pixel", 1, 1, {3}, -1, {86}},
        {"cube colours spread no error, beyond the table is black", 3, 2, {1, 2, 5, 2, 1, 5}, -1,
         {215, 51, 0, 51, 215, 0}},
        {"grey rows, the second walked backwards", 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, -1, {0, 0, 43, 0, 43, 0, 43, 0}},
        // White is transparent: its pixel holds 216 and neither takes the
        // error carried along the row nor moves the cells of the next row.
        {"transparent pixel", 4, 2, {0, 1, 0, 0, 0, 0, 0, 0}, 1, {0, 216, 0, 43, 43, 43, 0, 0}},
    };
    for (const Case& c : cases) {
        auto image = DitheredPicture(c.width, c.height, c.pixels, c.transparentIndex);
        TBitmap* bitmap = image->Frame(0)->EnsureBitmap();
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(BitmapIndices(*bitmap), c.expected) << c.name;
    }
}

// A large area of one colour comes out as a pattern of cube colours whose
// average is the colour: no channel drifts, at either end of the range nor
// in the middle.
TEST(Dither, FlatColoursKeepTheirMean)
{
    const TRGB colours[] = {
        {20, 20, 20},     // dark grey
        {128, 128, 128},  // mid grey
        {230, 230, 230},  // light grey
        {230, 180, 120},  // light tan
        {200, 30, 90},    // saturated crimson
    };
    constexpr int Side = 64;
    for (const TRGB& colour : colours) {
        Bytes out = gb::Header(Side, Side, 0);
        gb::Append(out, gb::Descriptor(0, 0, Side, Side, LocalTableFlags(1)));
        gb::Append(out, Table({gdi::RGB(colour[0], colour[1], colour[2]), 0}));
        out.push_back(2);
        gb::Append(out, gb::SubBlocks(gb::LzwEncode(Bytes(Side * Side, 0), 2)));
        gb::Append(out, gb::Trailer);
        auto image = Picture(out);
        image->DrawOptions = doDither;
        TBitmap* bitmap = image->Frame(0)->EnsureBitmap();
        ASSERT_NE(bitmap, nullptr);
        std::array<double, 3> mean{};
        for (int index : BitmapIndices(*bitmap))
            for (int c = 0; c < 3; ++c)
                mean[c] += 51 * (c == 0 ? index / 36 : c == 1 ? index / 6 % 6 : index % 6);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c] / (Side * Side), colour[c], 3.0)
                << "(" << colour[0] << ", " << colour[1] << ", " << colour[2] << "), channel " << c;
    }
}

TEST(Dither, WhiteTransparentPixelsAreMaskedOut)
{
    auto image = DitheredPicture(4, 2, {0, 1, 0, 0, 1, 0, 0, 1}, 1);
    TGIFSubImage& frame = *image->Frame(0);
    ASSERT_TRUE(frame.MaskAvailable());
    gdi::BitmapView mask;
    ASSERT_TRUE(gdi::GetBitmapView(frame.MaskHandle(), mask));
    EXPECT_EQ(mask.top[0], 0x40);
    EXPECT_EQ(mask.top[mask.stride], 0x80 | 0x10);

    const gdi::COLORREF background = gdi::RGB(9, 99, 199);
    auto canvas = Surface(4, 2, background, TPixelFormat::pf24bit);
    canvas->Canvas().Draw(0, 0, image.get());
    for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{3, 1}})
        EXPECT_EQ(PixelOf(*canvas, x, y), background) << x << "," << y;
    EXPECT_EQ(PixelOf(*canvas, 0, 0), CubeColour(0));
}

TEST(Dither, PaletteDisplayDithersWithDefaultOptions)
{
    PaletteDisplay display;
    auto image = Picture(FourColourGif(3, 1, 0, 0, 3, 1, {1, 2, 3}));
    EXPECT_EQ(image->DrawOptions, 1551);
    const gdi::HPALETTE palette = image->GraphicPalette();
    ASSERT_EQ(gdi::GetPaletteEntries(palette, 0, 0, nullptr), 216u);

    TBitmap* bitmap = image->Frame(0)->EnsureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(BitmapIndices(*bitmap), (std::vector<int>{180, 30, 5}));  // red, green, blue
    gdi::BitmapView view;
    ASSERT_TRUE(gdi::GetBitmapView(bitmap->Handle(), view));
    ASSERT_EQ(view.colorCount, 256);
    for (int i = 0; i < 256; ++i) {
        const gdi::COLORREF colour = i < 216 ? CubeColour(i) : 0;
        ASSERT_EQ(view.colors[i], (gdi::RGBQUAD{gdi::GetBValue(colour), gdi::GetGValue(colour),
                                                gdi::GetRValue(colour), 0}))
            << i;
    }
}

// The photographic fixture was made once with ImageMagick 6.9:
//   convert -seed 16 -size 96x64 plasma:fractal -blur 0x1 +dither -colors 256 photo.gif

struct RgbImage {
    int width = 0, height = 0;
    std::vector<double> values;  // red, green, blue per pixel, rows top first
    double& at(int x, int y, int c) { return values[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

RgbImage Rendered(TGIFImage& image)
{
    auto canvas = Surface(image.PixelWidth(), image.PixelHeight(), 0, TPixelFormat::pf24bit);
    canvas->Canvas().Draw(0, 0, &image);
    RgbImage out{image.PixelWidth(), image.PixelHeight(), {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const gdi::COLORREF colour = PixelOf(*canvas, x, y);
            for (int channel : {gdi::GetRValue(colour), gdi::GetGValue(colour), gdi::GetBValue(colour)})
                out.values.push_back(channel);
        }
    return out;
}

// The eye's view: a Gaussian blur of sigma 1 (radius 3, edges repeated).
RgbImage Blurred(RgbImage image)
{
    double weights[7], sum = 0;
    for (int i = -3; i <= 3; ++i)
        sum += weights[i + 3] = std::exp(-i * i / 2.0);
    for (double& w : weights)
        w /= sum;
    for (bool horizontal : {true, false}) {
        RgbImage source = image;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    double value = 0;
                    for (int i = -3; i <= 3; ++i) {
                        const int sx = horizontal ? std::clamp(x + i, 0, image.width - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y + i, 0, image.height - 1);
                        value += weights[i + 3] * source.at(sx, sy, c);
                    }
                    image.at(x, y, c) = value;
                }
    }
    return image;
}

std::array<double, 3> MeanAbsoluteError(RgbImage a, RgbImage b)
{
    std::array<double, 3> error{};
    for (std::size_t i = 0; i < a.values.size(); ++i)
        error[i % 3] += std::abs(a.values[i] - b.values[i]);
    for (double& e : error)
        e /= static_cast<double>(a.width) * a.height;
    return error;
}

TEST(Dither, PhotographLooksCloserThanTheCubeLookupAlone)
{
    const auto bytes = testfiles::ReadFile(testfiles::SourcePath("tests/gif/drawing/data/photo.gif"));
    const RgbImage trueColour = Rendered(*Picture(bytes));
    std::set<std::array<double, 3>> colours;
    int cubeValues = 0;
    for (std::size_t i = 0; i < trueColour.values.size(); i += 3) {
        colours.insert({trueColour.values[i], trueColour.values[i + 1], trueColour.values[i + 2]});
        for (int c = 0; c < 3; ++c)
            cubeValues += static_cast<int>(trueColour.values[i + c]) % 51 == 0;
    }
    ASSERT_GT(colours.size(), 200u) << "a photograph has many colours";
    ASSERT_LT(cubeValues * 10, static_cast<int>(trueColour.values.size())) << "and few of them on the cube";

    RgbImage dithered;
    {
        PaletteDisplay display;
        dithered = Rendered(*Picture(bytes));
    }
    for (double v : dithered.values)
        ASSERT_EQ(static_cast<int>(v) % 51, 0) << "only cube colours";

    RgbImage lookedUp = trueColour;
    for (double& v : lookedUp.values)
        v = (static_cast<int>(v) + 3) / 51 * 51;

    const std::array<double, 3> ditheredError = MeanAbsoluteError(Blurred(dithered), Blurred(trueColour));
    const std::array<double, 3> lookupError = MeanAbsoluteError(Blurred(lookedUp), Blurred(trueColour));
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(ditheredError[c], lookupError[c]) << "channel " << c;
        // Each share of an error in the column Floyd and Steinberg give it:
        // one column off, the error came to between 2.1 and 2.3.
        EXPECT_LT(ditheredError[c], 2.0) << "channel " << c;
    }
    std::cout << "mean absolute error after blur, dithered / lookup alone:";
    for (int c = 0; c < 3; ++c)
        std::cout << " " << ditheredError[c] << " / " << lookupError[c];
    std::cout << "\n";
}

} // namespace
