/*
 * Exercises how a loaded GIF picture is drawn onto canvases: where a frame lands in a stretched or
 * tiled area, and how transparent pixels leave the canvas untouched. It also covers when a painter
 * object is created, reused, replaced or stopped, and when dithering is chosen. Palettes, default
 * options and size limits are tested too. In these pictures indices 1, 2 and 3 render red, green
 * and blue, and index 0 is transparent when FourColourGif gets a last argument of 0. Tests that
 * change the emulated screen or the process-wide default options put them back afterwards.
 */
#include "gif/drawing/GIFDisplayState.h"
#include "gif/drawing/GIFPainter.h"
#include "tests/gif/drawing/GifDrawSupport.h"

#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

#include <set>

using namespace gifdraw;
namespace gb = gifbuild;

namespace {

// Positions of every pixel of the colour.
std::set<std::pair<int, int>> Find(TBitmap& bitmap, gdi::COLORREF colour)
{
    // The ordered set makes the comparison with the expected positions independent of scan order.
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < bitmap.PixelHeight(); ++y)
        for (int x = 0; x < bitmap.PixelWidth(); ++x)
            if (PixelOf(bitmap, x, y) == colour)
                found.insert({x, y});
    return found;
}

// A frame of width x height, green with a red top-left pixel.
Bytes MarkedPixels(int width, int height)
{
    // Index 2 fills the frame and index 1 marks pixel (0, 0), so the red pixel shows where the
    // frame's corner was drawn.
    Bytes pixels(static_cast<std::size_t>(width) * height, 2);
    pixels[0] = 1;
    return pixels;
}

TEST(GIFDraw, FrameRectInScalesTheFramesPlaceWithRounding)
{
    // A 40 x 30 screen with a 20 x 10 frame at (10, 5), so in the screen's own area the frame
    // covers (10, 5) to (30, 15).
    auto image = Picture(FourColourGif(40, 30, 10, 5, 20, 10, MarkedPixels(20, 10)));
    // In the 80 x 60 area at (100, 200) every offset doubles: 100 + 2 * 10 = 120, 200 + 2 * 5 =
    // 210, 100 + 2 * 30 = 160, 200 + 2 * 15 = 230.
    struct Case {
        TRect area, expected;
    } cases[] = {
        {{0, 0, 40, 30}, {10, 5, 30, 15}},
        {{100, 200, 180, 260}, {120, 210, 160, 230}},  // twice the size, moved
        {{0, 0, 13, 7}, {3, 1, 10, 4}},                // 3.25 -> 3, 1.17 -> 1, 9.75 -> 10, 3.5 -> 4
    };
    for (const Case& c : cases)
        EXPECT_EQ(image->Frame(0)->FrameRectIn(c.area), c.expected) << c.area.right;
}

TEST(GIFDraw, FrameSmallerThanTheScreenIsPlacedAndStretched)
{
    auto image = Picture(FourColourGif(40, 30, 10, 5, 20, 10, MarkedPixels(20, 10)));
    auto canvas = Surface(100, 80, Grey);
    // The 80 x 60 area doubles the 40 x 30 screen, so the frame starts at 10 + 2 * 10 = 30, 10 + 2
    // * 5 = 20, its red pixel becomes the 2 x 2 block there, and it ends before 10 + 2 * 30 = 70,
    // 10 + 2 * 15 = 40.
    canvas->Canvas().StretchDraw(TRect{10, 10, 90, 70}, image.get());
    EXPECT_EQ(PixelOf(*canvas, 29, 19), Grey);
    EXPECT_EQ(Find(*canvas, Red), (std::set<std::pair<int, int>>{{30, 20}, {31, 20}, {30, 21}, {31, 21}}));
    EXPECT_EQ(PixelOf(*canvas, 69, 39), Green);
    EXPECT_EQ(PixelOf(*canvas, 70, 40), Grey);
}

TEST(GIFDraw, FrameTilesStartAtTheFramesPlaceAndReachPastTheArea)
{
    auto image = Picture(FourColourGif(40, 30, 0, 0, 40, 30, MarkedPixels(40, 30)));
    image->DrawOptions |= doTile;
    auto canvas = Surface(140, 130, Grey);
    // Tiles keep the 40 x 30 size rather than the area's and start every 40 and 30 pixels; the
    // last, at (80, 90), runs to (120, 120), past the 100 x 100 area, which is why the canvas is
    // larger.
    canvas->Canvas().StretchDraw(TRect{0, 0, 100, 100}, image.get());
    std::set<std::pair<int, int>> expected;
    for (int left : {0, 40, 80})
        for (int top : {0, 30, 60, 90})
            expected.insert({left, top});
    EXPECT_EQ(Find(*canvas, Red), expected);
    EXPECT_EQ(PixelOf(*canvas, 119, 119), Green);
    EXPECT_EQ(PixelOf(*canvas, 120, 120), Grey);
}

TEST(GIFDraw, PictureBitmapTilesFromTheAreasCorner)
{
    auto image = Picture(FourColourGif(40, 30, 0, 0, 40, 30, MarkedPixels(40, 30)));
    image->DrawOptions |= doTile;
    auto canvas = Surface(140, 110, Grey);
    // Here tiling starts at the area's corner (5, 5), giving tiles at 5, 45, 85 across and 5, 35,
    // 65 down.
    image->PaintPictureBitmap(canvas->Canvas(), TRect{5, 5, 105, 75}, image->PictureBitmap());
    std::set<std::pair<int, int>> expected;
    for (int left : {5, 45, 85})
        for (int top : {5, 35, 65})
            expected.insert({left, top});
    EXPECT_EQ(Find(*canvas, Red), expected);
}

struct TransparentCase {
    const char* name;
    // Stretch factor applied to the 3 x 2 picture.
    int scale;
    TPixelFormat format;
};

class TransparentDraw : public ::testing::TestWithParam<TransparentCase> {};

// Pixels: red, transparent, blue / transparent, green, transparent.
TEST_P(TransparentDraw, TransparentPixelsKeepTheCanvasAndItsColoursStay)
{
    const auto& param = GetParam();
    auto image = Picture(FourColourGif(3, 2, 0, 0, 3, 2, {1, 0, 3, 0, 2, 0}, 0));
    auto canvas = Surface(8, 6, Grey, param.format);
    // Text and background colours are set to odd values so the test can see that drawing leaves
    // them as they were.
    const gdi::HDC dc = canvas->Canvas().Handle();
    gdi::SetTextColor(dc, gdi::RGB(1, 2, 3));
    gdi::SetBkColor(dc, gdi::RGB(4, 5, 6));
    const int s = param.scale;
    // The picture fills 3s x 2s pixels from (1, 1), leaving a grey border around it.
    image->DrawInto(canvas->Canvas(), TRect{1, 1, 1 + 3 * s, 1 + 2 * s});
    const gdi::COLORREF expected[2][3] = {{Red, Grey, Blue}, {Grey, Green, Grey}};
    for (int y = 0; y < 2 * s; ++y)
        for (int x = 0; x < 3 * s; ++x)
            ASSERT_EQ(PixelOf(*canvas, 1 + x, 1 + y), expected[y / s][x / s]) << x << "," << y;
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Grey);
    EXPECT_EQ(gdi::GetTextColor(dc), gdi::RGB(1, 2, 3));
    EXPECT_EQ(gdi::GetBkColor(dc), gdi::RGB(4, 5, 6));
}

// Covers one unscaled and two stretched draws, on 32-bit and 24-bit canvases; the lambda names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(Paths, TransparentDraw,
                         ::testing::Values(TransparentCase{"SameSize32", 1, TPixelFormat::pf32bit},
                                           TransparentCase{"Stretched32", 2, TPixelFormat::pf32bit},
                                           TransparentCase{"Stretched24", 2, TPixelFormat::pf24bit}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GIFDraw, WithoutDoTransparentTheTransparentIndexShows)
{
    auto image = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 0}, 0));
    // Clearing doTransparent makes index 0 draw as its table colour, black.
    image->DrawOptions &= static_cast<GifDrawOptions>(~doTransparent);
    auto canvas = Surface(2, 1, Grey);
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*canvas, 1, 0), gdi::RGB(0, 0, 0));
}

// Two frames of 2 x 1: red then blue.
Bytes TwoFrameGif()
{
    Bytes out = FourColourGif(2, 1, 0, 0, 2, 1, {1, 1});
    // Dropping the last byte lets the second frame follow the first before a new trailer is
    // appended.
    out.pop_back();  // trailer
    gb::Append(out, gb::Frame(2, 1, {3, 3}, 2));
    gb::Append(out, gb::Trailer);
    return out;
}

TEST(GIFDraw, WithoutDirectDrawTheFirstDrawShowsThePaintersFirstFrameAndLaterOnesTheCache)
{
    auto image = Picture(TwoFrameGif());
    ASSERT_EQ(image->DrawOptions, 1551);
    auto canvas = Surface(6, 1, Grey);
    // The first draw shows frame 0 and leaves a painter attached to the picture.
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*canvas, 1, 0), Red);
    TGIFPainter* painter = image->DrawPainter();
    ASSERT_NE(painter, nullptr);
    // A second draw elsewhere copies the cached image instead of making a painter, so the same
    // painter stays and the count is one.
    canvas->Canvas().StretchDraw(TRect{2, 0, 6, 1}, image.get());
    EXPECT_EQ(image->DrawPainter(), painter) << "the cache is copied, no painter made";
    EXPECT_EQ(image->PainterCount(), 1);
    EXPECT_NE(PixelOf(*canvas, 5, 0), Grey);
}

TEST(GIFDraw, DirectDrawKeepsOnePainterPerPictureAndEndsTheOldOneBeforeMoving)
{
    auto image = Picture(TwoFrameGif());
    image->DrawOptions |= doDirectDraw;
    auto canvas = Surface(4, 2, Grey);
    // With doDirectDraw the painter queues its drawing, so straight after Draw the canvas is still
    // grey.
    canvas->Canvas().Draw(0, 0, image.get());
    TGIFPainter* first = image->DrawPainter();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Grey) << "the painter draws once its calls are served";
    // Drawing again at the same place reuses the running painter.
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(image->DrawPainter(), first);
    EXPECT_EQ(image->PainterCount(), 1);
    // A new place replaces the painter: its target is the 2 x 1 picture at (1, 1), and the count
    // never reaches two.
    canvas->Canvas().Draw(1, 1, image.get());
    ASSERT_NE(image->DrawPainter(), nullptr);
    EXPECT_EQ(image->DrawPainter()->TargetRect(), (TRect{1, 1, 3, 2}));
    EXPECT_EQ(image->PainterCount(), 1) << "the old painter has gone before the new one exists";
    // Serving the queued calls on the headless loop lets the new painter draw red at (1, 1) within
    // the limit of 5000.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return PixelOf(*canvas, 1, 1) == Red; }, 5000));
}

TEST(GIFDraw, AnimatedPictureWithoutDoAnimateDrawsItsFirstFrameOnly)
{
    auto image = Picture(TwoFrameGif());
    // Without doAnimate a two-frame picture is drawn like a still one: frame 0 only and no
    // painter.
    image->DrawOptions &= static_cast<GifDrawOptions>(~doAnimate);
    auto canvas = Surface(2, 1, Grey);
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*canvas, 1, 0), Red);
    EXPECT_EQ(image->DrawPainter(), nullptr);
    EXPECT_EQ(image->PainterCount(), 0);
}

TEST(GIFDraw, DroppingThePaintCacheStopsTheDrawPainter)
{
    auto image = Picture(TwoFrameGif());
    auto canvas = Surface(2, 1, Grey);
    canvas->Canvas().Draw(0, 0, image.get());
    ASSERT_NE(image->DrawPainter(), nullptr);
    // Changing the width drops the paint cache, which marks the painter terminated without waiting
    // for it to end.
    image->SetPixelWidth(3);
    ASSERT_NE(image->DrawPainter(), nullptr) << "not waited for";
    EXPECT_TRUE(image->DrawPainter()->Terminated());
    // The painter is released only once the headless loop has run.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return image->DrawPainter() == nullptr; }, 5000));
}

TEST(GIFDraw, DrawFromWithinADrawDoesNothing)
{
    auto image = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 1}));
    auto inner = Surface(2, 1, Grey);
    // The first draw builds the frame's bitmap; its progress handler draws
    // the picture again.
    bool drewInner = false;
    // The handler fires while the outer draw builds the frame's bitmap and tries one nested draw,
    // which does nothing, so inner stays grey.
    image->OnProgress = [&](TObject*, TProgressStage stage, int, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::Starting && !drewInner) {
            drewInner = true;
            inner->Canvas().Draw(0, 0, image.get());
        }
    };
    auto canvas = Surface(2, 1, Grey);
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*inner, 0, 0), Grey);
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Red);
    image->OnProgress = nullptr;
    // With the outer draw over and the handler gone, the same call now draws.
    inner->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*inner, 0, 0), Red) << "the guard is cleared after the draw";
}

TEST(GIFDraw, PictureCopiesIntoABitmapAtItsLogicalSize)
{
    // A 2 x 2 frame at (2, 1) on a 6 x 4 screen, pixels red, green / blue, red.
    auto image = Picture(FourColourGif(6, 4, 2, 1, 2, 2, {1, 2, 3, 1}));
    TBitmap bitmap;
    // The bitmap takes the logical screen size, not the frame's.
    bitmap.CopyFrom(image.get());
    ASSERT_EQ(bitmap.PixelWidth(), 6);
    ASSERT_EQ(bitmap.PixelHeight(), 4);
    TBitmap wide;
    wide.CopyFrom(&bitmap);
    wide.SetPixelFormat(TPixelFormat::pf24bit);
    // (2, 1) and (3, 2) are the frame's red pixels and (2, 2) its blue one, at their screen
    // positions.
    EXPECT_EQ(PixelOf(wide, 2, 1), Red);
    EXPECT_EQ(PixelOf(wide, 3, 2), Red);
    EXPECT_EQ(PixelOf(wide, 2, 2), Blue);
}

TEST(GIFDraw, ShouldDitherFollowsTheOptionsAndTheDisplay)
{
    // With the initial options only the 8-bit display dithers; doDither alone dithers even at 32
    // bits, while doAutoDither alone or no option does not dither here.
    struct Case {
        GifDrawOptions options;
        int screenBits;
        bool dither;
    } cases[] = {
        {InitialGifDrawOptions, 32, false}, {InitialGifDrawOptions, 16, false}, {InitialGifDrawOptions, 8, true},
        {doDither, 32, true}, {doAutoDither, 8, false}, {0, 8, false},
    };
    TGIFImage image;
    for (const Case& c : cases) {
        gdi::SetScreenFormat(c.screenBits);
        // Each screen change is followed by this call so that ShouldDither sees the new display.
        ReadDisplayUsesPalette();
        image.DrawOptions = c.options;
        EXPECT_EQ(image.ShouldDither(), c.dither) << c.options << " on " << c.screenBits << " bits";
    }
    // Puts the emulated screen back for later tests.
    gdi::ResetScreenFormat();
    ReadDisplayUsesPalette();
}

TEST(GIFDraw, PaletteQueryPrefersTheGlobalTableAndKeepsIt)
{
    auto image = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 3}));
    // The palette has the four entries of the picture's table, and asking again returns the same
    // handle.
    const gdi::HPALETTE palette = image->GraphicPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ(image->GraphicPalette(), palette);
    EXPECT_EQ(gdi::GetPaletteEntries(palette, 0, 0, nullptr), 4u);
    // Setting an empty palette deletes the one held, so its handle no longer names any object.
    image->SetGraphicPalette({});
    EXPECT_EQ(gdi::GetObjectType(palette), 0u) << "the dropped palette is deleted";
}

// Restores the process-wide default after a test that changes it.
class DefaultOptions : public ::testing::Test {
protected:
    void TearDown() override { DefaultGifDrawOptions = saved_; }
    // Saved when the fixture is made, before the test body changes the default.
    GifDrawOptions saved_ = DefaultGifDrawOptions;
};

TEST_F(DefaultOptions, DirectDrawBitReachesPicturesMadeAfterwards)
{
    EXPECT_EQ(DefaultGifDrawOptions, InitialGifDrawOptions);
    auto before = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 3}));
    // The default is read when a picture is made, so before keeps its options while after gains
    // doDirectDraw.
    DefaultGifDrawOptions |= doDirectDraw;
    EXPECT_EQ(DefaultGifDrawOptions, InitialGifDrawOptions | doDirectDraw);
    EXPECT_EQ(before->DrawOptions, InitialGifDrawOptions);
    auto after = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 3}));
    EXPECT_EQ(after->DrawOptions, InitialGifDrawOptions | doDirectDraw);
    TPicture holder;
    // Copying through a TPicture container yields a new TGIFImage, whose options are then compared
    // with a fixed value.
    holder.CopyFrom(after.get());
    auto* copy = dynamic_cast<TGIFImage*>(holder.Graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->DrawOptions, 1615);
}

// The built-in star: loaded into a temporary picture, copied through a
// picture container, drawn from its one frame.
TEST_F(DefaultOptions, BuiltInStarDrawsFromItsOneFrameWithoutPainter)
{
    DefaultGifDrawOptions |= doDirectDraw;
    TMemoryStream file;
    file.LoadFromFile(std::string(GLINTARA_SOURCE_DIR) + "/app/resources/star.gif");
    TPicture holder;
    {
        // The loaded star lives only in this scope, so the drawing below uses the copy held by
        // holder.
        TGIFImage star;
        star.LoadFromStream(file);
        holder.CopyFrom(&star);
    }
    auto* star = dynamic_cast<TGIFImage*>(holder.Graphic());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(holder.Width(), 64);
    EXPECT_EQ(holder.Height(), 64);
    EXPECT_EQ(star->DrawOptions, 1615);
    auto canvas = Surface(200, 150, gdi::RGB(0, 0, 0));
    // Drawing at two x positions one pixel apart checks that the star follows the draw position
    // exactly.
    for (int dx : {0, 1}) {
        canvas->Canvas().FillRect(TRect{0, 0, 200, 150});
        canvas->Canvas().Draw(68 + dx, 43, star);
        // A one-frame picture draws without a painter even with doDirectDraw set.
        EXPECT_EQ(star->DrawPainter(), nullptr);
        EXPECT_EQ(star->PainterCount(), 0);
        gdi::COLORREF brightest = 0;
        std::pair<int, int> at;
        // The strict comparison keeps the first pixel with the highest red value in row order,
        // which must be the centre of the 64 x 64 star, 32 pixels in from the draw position.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                if (gdi::GetRValue(PixelOf(*canvas, x, y)) > gdi::GetRValue(brightest))
                    brightest = PixelOf(*canvas, x, y), at = {x, y};
        EXPECT_EQ(at, (std::pair{68 + dx + 32, 43 + 32}));
    }
}

TEST(GIFDisplayState, IdleThreadKeepsTheCallQueueUntilShutdown)
{
    // A second initialisation needs no second finalisation: one FinalizeGifDrawing removes the
    // queue.
    InitializeGifDrawing();
    EXPECT_NE(FindThreadCallQueue(), nullptr);
    InitializeGifDrawing();
    FinalizeGifDrawing();
    EXPECT_EQ(FindThreadCallQueue(), nullptr);
}

} // namespace

namespace {

TEST(GIFDraw, RepeatedDrawsKeepTheirColoursAcrossAPaletteChange)
{
    auto image = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 3}));
    // Each draw moves between x 0 and 1 on a new row, on 32-bit and 24-bit canvases, and the
    // colours must stay red and blue every time.
    for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
        auto canvas = Surface(4, 3, Grey, format);
        for (int row = 0; row < 3; ++row) {
            canvas->Canvas().Draw(row % 2, row, image.get());
            EXPECT_EQ(PixelOf(*canvas, row % 2, row), Red) << "draw " << row;
            EXPECT_EQ(PixelOf(*canvas, row % 2 + 1, row), Blue) << "draw " << row;
        }
    }
    gdi::LOGPALETTE log;
    log.palNumEntries = 4;
    log.palPalEntry[1] = {0, 255, 0, 0};
    log.palPalEntry[3] = {255, 255, 255, 0};
    // The pixels use only entries 1 and 3, and after the frame's palette is swapped the draws must
    // show the new green and white, not colours kept from before.
    image->Frame(0)->SetFramePalette(gdi::UniquePalette(gdi::CreatePalette(&log)));
    auto canvas = Surface(2, 2, Grey);
    for (int row = 0; row < 2; ++row) {
        canvas->Canvas().Draw(0, row, image.get());
        EXPECT_EQ(PixelOf(*canvas, 0, row), Green) << "draw " << row;
        EXPECT_EQ(PixelOf(*canvas, 1, row), gdi::RGB(255, 255, 255)) << "draw " << row;
    }
}

} // namespace

namespace {

TEST(GIFDraw, HugeScreenAroundASmallFrameIsRefusedNotAllocated)
{
    // The scoped limit makes the 200 x 100 screen too large while the 2 x 1 frame fits.
    const limits::ScopedImageLimits smallPictures(10000);
    auto image = Picture(FourColourGif(200, 100, 0, 0, 2, 1, {1, 3}));
    TBitmap bitmap;
    try {
        // Copying into a bitmap needs the whole screen, so it is refused with a GIFException.
        bitmap.CopyFrom(image.get());
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Image is too large");
    }
    // Drawing needs no bitmap of the screen and still works.
    auto canvas = Surface(4, 2, Grey);
    // The 400 x 200 area is twice the screen, so the red frame pixel covers (0, 0) to (1, 1) of
    // the 4 x 2 canvas.
    canvas->Canvas().StretchDraw(TRect{0, 0, 400, 200}, image.get());
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Red);
}

} // namespace

namespace {

TEST(GIFDraw, TilingAScreenWithoutWidthDrawsOnceAndReturns)
{
    // The picture grows to its frame only when its size is set through the
    // frame, so a screen of width 0 around a real frame comes from the file.
    Bytes out = FourColourGif(0, 1, 0, 0, 2, 1, {1, 3});
    auto image = Picture(out);
    ASSERT_EQ(image->PixelWidth(), 0);
    image->DrawOptions |= doTile;
    auto canvas = Surface(6, 2, Grey);
    // A single red pixel at (0, 0) shows that the frame was drawn once and the call returned, with
    // no further tiles.
    image->Frame(0)->DrawFrame(canvas->Canvas(), TRect{0, 0, 6, 2}, false, true);
    EXPECT_EQ(Find(*canvas, Red), (std::set<std::pair<int, int>>{{0, 0}}));
}

} // namespace
