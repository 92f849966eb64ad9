// Drawing PNG pictures: opaque, with a key colour, blended; copies; and the
// registration of the picture format.

#include "PngRender.h"
#include "PngTestSupport.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "png/PNGChunkIHDR.h"
#include "png/PNGErrors.h"
#include "png/PNGUnit.h"

#include <gtest/gtest.h>

using namespace pngtest;
using gdi::RGB;

namespace {

// Every render target starts filled with this colour, so a pixel still equal to it was left
// undrawn; the 10 in each channel is the background term in the blend sums below.
const gdi::COLORREF Back = RGB(10, 10, 10);

// A 2 x 2 true-colour picture: red, green / blue, white.
Bytes twoByTwoRgb()
{
    // Header takes width, height, bit depth and colour type. Each row is a filter byte 0 and then
    // its samples: row 0 is (255, 0, 0) and (0, 255, 0), row 1 is (0, 0, 255) and (255, 255, 255).
    return PngBuilder()
        .Header(2, 2, 8, 2)
        .ImageData({0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255})
        .End()
        .Get();
}

// A 3 x 1 grey picture with grey 7 as its transparent value.
Bytes greyWithKey()
{
    // A grey tRNS sample is two big-endian bytes, so {0, 7} keys grey 7. The row is filter 0 and
    // then the pixels 7, 100 and 7, so pixels 0 and 2 are keyed out.
    return PngBuilder().Header(3, 1, 8, 0).Chunk("tRNS", {0, 7}).ImageData({0, 7, 100, 7}).End().Get();
}

// A 2 x 1 RGBA picture: (200, 100, 50) opaque, then clear.
Bytes rgbaPair(std::uint8_t secondAlpha = 0)
{
    // The row holds pixel 0 as (200, 100, 50, 255) and pixel 1 as (1, 2, 3, secondAlpha), so the
    // second pixel's alpha selects the case.
    return PngBuilder().Header(2, 1, 8, 6).ImageData({0, 200, 100, 50, 255, 1, 2, 3, secondAlpha}).End().Get();
}

} // namespace

// TRect is left, top, right, bottom with right and bottom exclusive. The 4 x 4 rectangle gives
// each source pixel a 2 x 2 block: red covers x and y 1..2, green x 3..4, blue y 3..4, and white
// (4, 4). Pixels (0, 0) and (5, 5) lie outside and keep Back.
TEST(PngDraw, OpaquePictureStretchesToTheRectangle)
{
    auto picture = Load(twoByTwoRgb());
    RenderTarget target(6, 6, Back);
    target.StretchDraw(*picture, TRect{1, 1, 5, 5});
    EXPECT_EQ(target.Pixel(0, 0), Back);
    EXPECT_EQ(target.Pixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(target.Pixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(target.Pixel(3, 1), RGB(0, 255, 0));
    EXPECT_EQ(target.Pixel(1, 4), RGB(0, 0, 255));
    EXPECT_EQ(target.Pixel(4, 4), RGB(255, 255, 255));
    EXPECT_EQ(target.Pixel(5, 5), Back);
}

TEST(PngDraw, HalftoneOnlyWhenTheDeviceHasFewerBits)
{
    // Each case pairs a screen depth and a picture with the stretch mode the draw should leave on
    // the target's device context.
    struct Case {
        int screenBits;
        Bytes png;
        int mode;
    };
    // Bytes(6, 9) makes two palette entries, both (9, 9, 9); the 8-bit palette picture is the one
    // whose bits are compared with 4- and 8-bit screens.
    Bytes palette8 = PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", Bytes(6, 9)).ImageData({0, 0, 1}).End().Get();
    // Halftone is expected only when the screen has strictly fewer bits than the picture: 24-bit
    // true colour on 8 bits and an 8-bit palette on 4 bits. Equal depths (8 on 8) and a deeper
    // screen (32 for 24) keep COLORONCOLOR.
    const Case cases[] = {
        {8, twoByTwoRgb(), gdi::HALFTONE},
        {4, palette8, gdi::HALFTONE},
        {8, palette8, gdi::COLORONCOLOR},
        {32, twoByTwoRgb(), gdi::COLORONCOLOR},
    };
    for (const Case& c : cases) {
        // The screen format is global, so it is set before each load, and the reset after the loop
        // keeps later tests on the default.
        gdi::SetScreenFormat(c.screenBits);
        auto picture = Load(c.png);
        RenderTarget target(4, 4, Back);
        target.Draw(*picture);
        EXPECT_EQ(gdi::GetStretchBltMode(target.dc()), c.mode) << c.screenBits;
    }
    gdi::ResetScreenFormat();
}

// The unstretched draw shows the key at pixels 0 and 2. Stretched 3 x 1 to 6 x 2, each source
// pixel covers two columns on both rows, so columns 0-1 and 4-5 must stay Back and columns 2-3
// grey; keying must survive the stretch.
TEST(PngDraw, KeyColourShowsTheBackgroundAlsoWhenStretched)
{
    auto picture = Load(greyWithKey());
    EXPECT_TRUE(picture->HasTransparency());
    RenderTarget plain(3, 1, Back);
    plain.Draw(*picture);
    EXPECT_EQ(plain.Pixel(0, 0), Back);
    EXPECT_EQ(plain.Pixel(1, 0), RGB(100, 100, 100));
    EXPECT_EQ(plain.Pixel(2, 0), Back);

    RenderTarget stretched(6, 2, Back);
    stretched.StretchDraw(*picture, TRect{0, 0, 6, 2});
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(stretched.Pixel(1, y), Back);
        EXPECT_EQ(stretched.Pixel(2, y), RGB(100, 100, 100));
        EXPECT_EQ(stretched.Pixel(3, y), RGB(100, 100, 100));
        EXPECT_EQ(stretched.Pixel(5, y), Back);
    }
}

// Palette case: the rows index entry 1 then entry 0. tRNS gives entry 0 alpha 255 and entry 1
// alpha 0, so pixel 0 vanishes and pixel 1 shows entry 0, (9, 9, 9). True-colour case: tRNS holds
// three 16-bit samples, (0, 0, 255), which matches pixel 0 exactly.
TEST(PngDraw, KeyColourOfPaletteAndTrueColourPictures)
{
    struct Case {
        const char* name;
        Bytes png;
        gdi::COLORREF kept;  // the colour of pixel 1; pixel 0 is keyed out
    } cases[] = {
        {"palette entry 1 fully transparent",
         PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", {9, 9, 9, 200, 0, 0}).Chunk("tRNS", {255, 0})
             .ImageData({0, 1, 0}).End().Get(),
         RGB(9, 9, 9)},
        {"true-colour key (0, 0, 255)",
         PngBuilder().Header(2, 1, 8, 2).Chunk("tRNS", {0, 0, 0, 0, 0, 255})
             .ImageData({0, 0, 0, 255, 40, 50, 60}).End().Get(),
         RGB(40, 50, 60)},
    };
    for (const Case& c : cases) {
        auto picture = Load(c.png);
        // Only a fully clear or fully opaque palette entry is present, and the test expects the
        // key-colour mode for that picture rather than alpha blending.
        EXPECT_EQ(picture->TransparencyMode(), KeyColorTransparency) << c.name;
        RenderTarget target(2, 1, Back);
        target.Draw(*picture);
        EXPECT_EQ(target.Pixel(0, 0), Back) << c.name;
        EXPECT_EQ(target.Pixel(1, 0), c.kept) << c.name;
    }
}

// For grey, tRNS {1, 0} reads as 256. For true colour, only the red sample is 256. Pixel 0 is
// black in both, and it must still draw black, with no transparency reported.
TEST(PngDraw, KeySampleBeyondTheBitDepthMatchesNoPixel)
{
    // 0x0100 does not fit 8 bits; its low byte must not key black out.
    struct Case {
        const char* name;
        Bytes png;
    } cases[] = {
        {"grey", PngBuilder().Header(2, 1, 8, 0).Chunk("tRNS", {1, 0}).ImageData({0, 0, 100}).End().Get()},
        {"true colour", PngBuilder().Header(2, 1, 8, 2).Chunk("tRNS", {1, 0, 0, 0, 0, 0})
                            .ImageData({0, 0, 0, 0, 100, 100, 100}).End().Get()},
    };
    for (const Case& c : cases) {
        auto picture = Load(c.png);
        EXPECT_FALSE(picture->HasTransparency()) << c.name;
        RenderTarget target(2, 1, Back);
        target.Draw(*picture);
        EXPECT_EQ(target.Pixel(0, 0), RGB(0, 0, 0)) << c.name;
        EXPECT_EQ(target.Pixel(1, 0), RGB(100, 100, 100)) << c.name;
    }
}

TEST(PngDraw, BlendingUsesIntegerWeightsAtThePicturesOwnSize)
{
    // Pixel 0 is opaque and pixel 1 has alpha 128, so both an opaque and a partial blend are
    // checked.
    auto picture = Load(rgbaPair(128));
    RenderTarget target(4, 2, Back);
    // A smaller rectangle: the picture still draws at 2 x 1 from its corner.
    target.StretchDraw(*picture, TRect{1, 1, 2, 2});
    EXPECT_EQ(target.Pixel(1, 1), RGB(200, 100, 50));  // (200 * 255 + 0 + 255) / 256
    // (1 * 128 + 127 * 10 + 255) / 256 = 6 for every channel but blue: (3 * 128 + 1270 + 255) / 256 = 7
    EXPECT_EQ(target.Pixel(2, 1), RGB(6, 6, 7));
    // Column 3 and row 0 stay Back because the picture covers only (1, 1) and (2, 1), whatever
    // size the rectangle has.
    EXPECT_EQ(target.Pixel(3, 1), Back);
    EXPECT_EQ(target.Pixel(1, 0), Back);

    // With alpha 0 the second pixel must keep Back; the same sum would also give (0 + 255 * 10 +
    // 255) / 256 = 10.
    auto clear = Load(rgbaPair(0));
    RenderTarget untouched(2, 1, Back);
    untouched.Draw(*clear);
    EXPECT_EQ(untouched.Pixel(1, 0), Back);
}

// Bit depth 1 with colour type 3. 0x55 is 01010101, giving indices 0, 1, 0, 1, ... for pixels 0-7,
// and the first bit of 0xFF gives pixel 8 index 1. tRNS makes entry 0 clear and entry 1 alpha 128,
// so the picture needs real blending.
TEST(PngDraw, PalettePicturesBlendOnlyTheirOwnColumns)
{
    // 9 pixels of 1 bit: entries 0 (clear) and 1 (half white), alternating,
    // then 1 with its row's padding bits set.
    auto picture = Load(PngBuilder()
                            .Header(9, 2, 1, 3)
                            .Chunk("PLTE", {0, 0, 0, 255, 255, 255})
                            .Chunk("tRNS", {0, 128})
                            .ImageData({0, 0x55, 0xFF, 0, 0x55, 0xFF})
                            .End()
                            .Get());
    EXPECT_EQ(picture->TransparencyMode(), AlphaTransparency);
    RenderTarget target(12, 2, Back);
    target.Draw(*picture);
    const gdi::COLORREF halfWhite = RGB(133, 133, 133);  // (255 * 128 + 127 * 10 + 255) / 256
    for (int y = 0; y < 2; ++y) {
        // Odd columns and column 8 use entry 1 and blend to half white; even columns below 8 use
        // the clear entry 0 and keep Back.
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(target.Pixel(x, y), x % 2 || x == 8 ? halfWhite : Back) << x;
        // Columns 9-11 lie past the picture's width, so the set padding bits of each row must not
        // be drawn there.
        for (int x = 9; x < 12; ++x)
            EXPECT_EQ(target.Pixel(x, y), Back) << x;
    }
}

TEST(PngDraw, BrokenPalettesDrawSafely)
{
    // No palette at all: nothing to blend, nothing drawn (a half-transparent
    // black would darken the background).
    auto withoutPalette =
        Load(PngBuilder().Header(2, 1, 8, 3).Chunk("tRNS", {128, 128}).ImageData({0, 0, 1}).End().Get());
    // Colour type 3 with tRNS but no PLTE chunk: the draw must return without throwing and leave
    // the background as it was.
    RenderTarget target(2, 1, Back);
    EXPECT_NO_THROW(target.Draw(*withoutPalette));
    EXPECT_EQ(target.Pixel(0, 0), Back);

    // An index past the palette fails with its message.
    auto shortPalette = Load(
        PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", {1, 2, 3}).Chunk("tRNS", {0, 0}).ImageData({0, 0, 5}).End().Get());
    // The palette has one entry and the pixel asks for index 5. Draw must throw EPngError;
    // ADD_FAILURE runs only if Draw returned. Any other exception type escapes and fails the test.
    try {
        target.Draw(*shortPalette);
        ADD_FAILURE() << "an index past the palette was drawn";
    } catch (const EPngError& error) {
        EXPECT_EQ(error.Message(), "There is no such palette entry.");
    }
}

TEST(PngDraw, NothingToDrawLeavesTheCanvas)
{
    TPNGObject empty;
    // Width 0 and height 2: each row is only its filter byte, so there is a header but no pixels.
    auto noColumns = Load(PngBuilder().Header(0, 2, 8, 6).ImageData({0, 0}).End().Get());
    RenderTarget target(2, 2, Back);
    TCanvas canvas(target.dc());
    empty.DrawInto(canvas, TRect{0, 0, 2, 2});
    noColumns->DrawInto(canvas, TRect{0, 0, 2, 2});
    // A 2 x 2 target holds 4 pixels of 3 bytes, which are 12 bytes. All 12 must still be 10 after
    // both draws.
    EXPECT_EQ(target.Rgb(), std::vector<std::uint8_t>(12, 10));
}

TEST(PngDraw, CopiesDrawLikeTheirSource)
{
    // Entry 0 has alpha 128 and entry 1 is opaque, so the copy must also carry partial palette
    // alpha.
    const Bytes paletteWithAlpha =
        PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", {200, 0, 0, 0, 0, 200}).Chunk("tRNS", {128, 255})
            .ImageData({0, 0, 1}).End().Get();
    // The four sources cover RGBA alpha, a grey key, opaque true colour and palette alpha. The 3 x
    // 2 targets are larger than every picture, so pixels the picture does not cover are compared
    // too.
    for (const Bytes& png : {rgbaPair(77), greyWithKey(), twoByTwoRgb(), paletteWithAlpha}) {
        auto source = Load(png);
        TPNGObject copy;
        // CopyFrom is given the source's raw pointer; the source stays owned by its unique_ptr.
        copy.CopyFrom(source.get());
        EXPECT_EQ(copy.Chunks.Count(), source->Chunks.Count());
        RenderTarget fromSource(3, 2, Back), fromCopy(3, 2, Back);
        fromSource.Draw(*source);
        fromCopy.Draw(copy);
        EXPECT_EQ(fromCopy.Rgb(), fromSource.Rgb());
        EXPECT_EQ(copy.TransparencyMode(), source->TransparencyMode());
    }
}

TEST(PngDraw, RegistersAsPortableNetworkGraphics)
{
    // Registering adds TPNGObject under "Png" and appends its format, which is why the last entry
    // of the list is checked.
    RegisterPngUnit();
    EXPECT_EQ(FindPictureClass("Png"), &TPNGObject::ClassInfo());
    auto formats = PictureFormats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().extension, "png");
    EXPECT_EQ(formats.back().description, "Portable Network Graphics");

    // A plain TPicture picks its graphic class from the registered formats, so loading a .png file
    // must produce a TPNGObject with the file's width.
    TPicture picture;
    picture.LoadFromFile(SuitePath("basn6a08.png"));
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TPNGObject");
    EXPECT_EQ(picture.Width(), 32);

    // After unregistering, looking up "png" must find no class.
    UnregisterPngUnit();
    EXPECT_EQ(FindPictureClass("png"), nullptr);
}
