/*
 * Checks how a GIF frame turns its decoded colour indices into a cached bitmap and, when needed, a
 * one-bit transparency mask. Each test builds GIF bytes with the gifbuild helpers, loads them with
 * Picture, and then either asks a frame for its bitmap or draws the whole picture on a filled
 * canvas. Progress is watched through the picture's OnProgress handler, and failures through
 * exceptions or a null bitmap. Later tests cover the state left behind by an aborted or failed
 * build, a palette change, and a copied picture.
 */
#include "gif/model/GIFControlExtension.h"
#include "tests/gif/drawing/GifDrawSupport.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gifdraw;
namespace gb = gifbuild;

namespace {

// One recorded OnProgress call; the handler's bool and rectangle arguments are not kept.
struct ProgressCall {
    TProgressStage stage;
    int percent;
    std::string message;
};

// The handler captures calls by reference, so the vector must outlive every build that can report
// progress; the returned address is just &calls.
std::vector<ProgressCall>* Record(TGIFImage& image, std::vector<ProgressCall>& calls)
{
    image.OnProgress = [&calls](TObject*, TProgressStage stage, int percent, bool, const TRect&,
                                const std::string& message) { calls.push_back({stage, percent, message}); };
    return &calls;
}

// 64 x 64 indices 0..255 over a 256-entry global table of distinct colours.
Bytes FullTableGif()
{
    // Table entries start after the 13 header and screen-descriptor bytes; entry i is (i, 255-i,
    // i*7) cut to bytes, so entry 40 is (40, 215, 24).
    Bytes out = gb::Header(64, 64, 8);
    for (int i = 0; i < 256; ++i) {
        out[13 + 3 * i] = static_cast<std::uint8_t>(i);
        out[13 + 3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        out[13 + 3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
    Bytes pixels(64 * 64);
    // Index i%256 per pixel means each 64-pixel row holds a quarter of the indices; row 17 starts
    // at 1088 % 256 = 64.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 256);
    gb::Append(out, gb::Frame(64, 64, pixels, 8));
    gb::Append(out, gb::Trailer);
    return out;
}

TEST(FrameBitmap, EightBitBitmapWithTheActiveTableAndNoMask)
{
    auto image = Picture(FullTableGif());
    TGIFSubImage& frame = *image->Frame(0);
    TBitmap* bitmap = frame.EnsureBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(frame.HasBitmap());
    EXPECT_EQ(bitmap->PixelWidth(), 64);
    EXPECT_EQ(bitmap->PixelHeight(), 64);
    gdi::BitmapView view;
    ASSERT_TRUE(gdi::GetBitmapView(bitmap->Handle(), view));
    EXPECT_EQ(view.bitsPerPixel, 8);
    ASSERT_EQ(view.colorCount, 256);
    // RGBQUAD keeps blue first, so entry i reads back as (i*7, 255-i, i, 0).
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(view.colors[i], (gdi::RGBQUAD{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                                                static_cast<std::uint8_t>(i), 0}))
            << i;
    // An 8-bit bitmap stores the indices themselves, so its rows match the frame's decoded rows
    // byte for byte.
    for (int y : {0, 17, 63})
        ASSERT_EQ(std::memcmp(bitmap->ScanLine(y), frame.RowAt(y), 64), 0) << y;
    EXPECT_FALSE(frame.MaskHandle());
    EXPECT_FALSE(frame.MaskAvailable());
    // A second call must hand back the same pointer rather than build again.
    EXPECT_EQ(frame.EnsureBitmap(), bitmap) << "built once, then cached";
}

TEST(FrameBitmap, MaskOnlyWhenTheTransparentIndexOccurs)
{
    // Index 3 is declared transparent but never occurs in these pixels, so no mask is built and
    // none is marked stale.
    auto without = Picture(FourColourGif(4, 2, 0, 0, 4, 2, {1, 1, 2, 2, 1, 2, 1, 2}, 3));
    EXPECT_TRUE(without->Frame(0)->IsTransparent);
    EXPECT_FALSE(without->Frame(0)->MaskAvailable());
    EXPECT_FALSE(without->Frame(0)->MaskStale()) << "no rebuild on every draw";

    // Here index 3 occurs at pixels 1 and 7, which is enough to need a mask.
    auto with = Picture(FourColourGif(4, 2, 0, 0, 4, 2, {1, 3, 2, 2, 1, 2, 1, 3}, 3));
    EXPECT_TRUE(with->Frame(0)->MaskAvailable());
}

TEST(FrameBitmap, MaskRowsArePaddedToTwoBytes)
{
    // Width 17: rows of 4 bytes; pixel 16 is the top bit of the third byte.
    Bytes pixels(17 * 2, 1);
    // Index 0 is transparent: row 0 has pixel 16 transparent, and row 1 has pixels 0 and 9
    // transparent.
    pixels[16] = 0;
    pixels[17 + 0] = 0;
    pixels[17 + 9] = 0;
    auto image = Picture(FourColourGif(17, 2, 0, 0, 17, 2, pixels, 0));
    TGIFSubImage& frame = *image->Frame(0);
    ASSERT_TRUE(frame.MaskAvailable());
    gdi::BitmapView view;
    ASSERT_TRUE(gdi::GetBitmapView(frame.MaskHandle(), view));
    EXPECT_EQ(view.bitsPerPixel, 1);
    EXPECT_TRUE(view.monochrome);
    ASSERT_EQ(view.stride, 4);
    const std::uint8_t* top = view.top;
    // Set bits mark transparent pixels: pixel 16 is bit 0x80 of byte 2 and, on the second row,
    // pixel 9 is bit 0x40 of byte 1.
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{0, 0, 0x80, 0}));
    const std::uint8_t* second = view.top + view.stride;
    EXPECT_EQ((std::vector<int>{second[0], second[1], second[2], second[3]}), (std::vector<int>{0x80, 0x40, 0, 0}));
}

TEST(FrameBitmap, IndexBeyondTheTableIsBlack)
{
    Bytes out = gb::Header(2, 1, 0);
    // LocalTableFlags(1) gives 0x80, a local table of two entries, so index 5 below lies past its
    // end.
    gb::Append(out, gb::Descriptor(0, 0, 2, 1, LocalTableFlags(1)));
    gb::Append(out, Table({gdi::RGB(200, 100, 50), gdi::RGB(1, 2, 3)}));
    // LZW minimum code size, wide enough to encode index 5.
    out.push_back(3);
    gb::Append(out, gb::SubBlocks(gb::LzwEncode({0, 5}, 3)));
    gb::Append(out, gb::Trailer);
    auto image = Picture(out);
    // The canvas starts at (9, 9, 9), so pure black proves the out-of-range pixel was drawn as
    // black.
    auto canvas = Surface(2, 1, gdi::RGB(9, 9, 9));
    canvas->Canvas().Draw(0, 0, image.get());
    EXPECT_EQ(PixelOf(*canvas, 0, 0), gdi::RGB(200, 100, 50));
    EXPECT_EQ(PixelOf(*canvas, 1, 0), gdi::RGB(0, 0, 0));
}

TEST(FrameBitmap, LargeFramesOnBothSidesOfTheOneBitSwitch)
{
    // Frames of 600000 and 500000 pixels; both must still come out 8 bits per pixel, with the
    // bottom-right index 1 in place.
    for (auto [width, height] : {std::pair{1000, 600}, std::pair{1000, 500}}) {
        Bytes pixels(static_cast<std::size_t>(width) * height, 2);
        pixels.back() = 1;
        auto image = Picture(FourColourGif(width, height, 0, 0, width, height, pixels));
        TBitmap* bitmap = image->Frame(0)->EnsureBitmap();
        ASSERT_NE(bitmap, nullptr);
        gdi::BitmapView view;
        ASSERT_TRUE(gdi::GetBitmapView(bitmap->Handle(), view));
        EXPECT_EQ(view.bitsPerPixel, 8) << width << "x" << height;
        EXPECT_EQ(bitmap->ScanLine(0)[0], 2);
        EXPECT_EQ(bitmap->ScanLine(height - 1)[width - 1], 1);
    }
}

// The plain build, and the dithered one (doDither alone dithers on every
// display), report and fail alike.
constexpr GifDrawOptions BothBuilders[] = {1551, doDither};

TEST(FrameBitmap, ProgressEveryThirtyTwoRows)
{
    for (GifDrawOptions options : BothBuilders) {
        Bytes pixels(3 * 70, 1);
        auto image = Picture(FourColourGif(3, 70, 0, 0, 3, 70, pixels));
        image->DrawOptions = options;
        std::vector<ProgressCall> calls;
        Record(*image, calls);
        image->Frame(0)->EnsureBitmap();
        // 70 rows give Starting, Running at rows 0, 32 and 64, then Ending; the percent is rounded
        // row*100/70, so 45.7 and 91.4 give 46 and 91.
        ASSERT_EQ(calls.size(), 5u) << options;
        EXPECT_EQ(calls[0].stage, TProgressStage::Starting);
        std::vector<int> running;
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(calls[i].stage, TProgressStage::Running);
            running.push_back(calls[i].percent);
        }
        EXPECT_EQ(running, (std::vector<int>{0, 46, 91})) << options;  // rows 0, 32, 64 of 70
        EXPECT_EQ(calls[4].stage, TProgressStage::Ending);
        EXPECT_EQ(calls[4].percent, 100);
        for (const ProgressCall& call : calls)
            EXPECT_EQ(call.message, "Rendering...");
    }
}

TEST(FrameBitmap, SilentAbortIsSwallowedAndTheNextBuildWorks)
{
    for (GifDrawOptions options : BothBuilders) {
        Bytes pixels(4 * 40, 3);
        auto image = Picture(FourColourGif(4, 40, 0, 0, 4, 40, pixels, 3));
        image->DrawOptions = options;
        std::vector<ProgressCall> calls;
        bool abort = true;
        image->OnProgress = [&](TObject*, TProgressStage stage, int percent, bool, const TRect&,
                                const std::string&) {
            calls.push_back({stage, percent, ""});
            // With 40 rows the second Running call is at row 32 (80%), so the build is aborted
            // partway through.
            if (abort && stage == TProgressStage::Running && percent > 0)
                throw EAbort("");
        };
        TGIFSubImage& frame = *image->Frame(0);
        // The abort is not passed on: the build returns null, keeps no bitmap and reports Ending
        // at 0%.
        EXPECT_EQ(frame.EnsureBitmap(), nullptr) << options;
        EXPECT_FALSE(frame.HasBitmap());
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().stage, TProgressStage::Ending);
        EXPECT_EQ(calls.back().percent, 0);

        abort = false;
        // The mask must still be found after the abort, and a build without aborting then
        // succeeds.
        EXPECT_TRUE(frame.MaskAvailable()) << "the aborted build must not leave the mask forgotten, " << options;
        EXPECT_NE(frame.EnsureBitmap(), nullptr);
    }
}

TEST(FrameBitmap, EmptyFrameBuildsNothingAndReportsNothing)
{
    TGIFImage image;
    // A frame added without any image data has nothing to build.
    auto owned = std::make_unique<TGIFSubImage>(&image);
    TGIFSubImage* frame = owned.get();
    image.AddFrame(std::move(owned));
    std::vector<ProgressCall> calls;
    Record(image, calls);
    EXPECT_EQ(frame->EnsureBitmap(), nullptr);
    // No bitmap means no Starting or Ending report either.
    EXPECT_TRUE(calls.empty());
    auto canvas = Surface(4, 4, gdi::RGB(1, 2, 3));
    canvas->Canvas().StretchDraw(TRect{0, 0, 4, 4}, &image);
    // Drawing the picture leaves the canvas colour untouched.
    EXPECT_EQ(PixelOf(*canvas, 0, 0), gdi::RGB(1, 2, 3));
}

TEST(FrameBitmap, NoColourTableAnywhereFailsTheBuild)
{
    // Header bits of 0 and a frame without a local table leave no colour table for the build to
    // use.
    Bytes out = gb::Header(2, 2, 0);
    gb::Append(out, gb::Frame(2, 2, {0, 1, 1, 0}, 2));
    gb::Append(out, gb::Trailer);
    auto image = Picture(out);
    try {
        image->Frame(0)->EnsureBitmap();
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "No global or local color table defined");
    }
    EXPECT_FALSE(image->Frame(0)->HasBitmap());
    // The guard was cleared on the way out: with a global table the
    // question has an answer.
    const std::uint8_t table[6] = {0, 0, 0, 255, 255, 255};
    TMemoryViewStream stream(table, sizeof table);
    // Reading a two-entry table into the global colours gives the picture a palette to answer
    // with.
    image->ScreenHeader().GlobalColors().ReadTable(stream, 2);
    EXPECT_TRUE(image->GraphicPalette());
}

TEST(FrameBitmap, NewPaletteDropsTheBitmapAndTellsThePicture)
{
    auto image = Picture(FourColourGif(2, 1, 0, 0, 2, 1, {1, 2}));
    TGIFSubImage& frame = *image->Frame(0);
    frame.EnsureBitmap();
    int changes = 0;
    image->OnChange = [&](TObject*) { ++changes; };
    gdi::LOGPALETTE log;
    log.palNumEntries = 1;
    // Only palNumEntries is set; the test checks what a new frame palette does to the frame and
    // the picture, not what the palette holds.
    frame.SetFramePalette(gdi::UniquePalette(gdi::CreatePalette(&log)));
    EXPECT_FALSE(frame.HasBitmap());
    EXPECT_TRUE(image->PaletteModified());
    // The change notice fires once per palette set.
    EXPECT_EQ(changes, 1);
}

TEST(FrameBitmap, CopiedFrameCarriesTheBitmapButRebuildsItsMask)
{
    auto source = Picture(FourColourGif(3, 1, 0, 0, 3, 1, {1, 3, 2}, 3));
    source->Frame(0)->EnsureBitmap();
    TGIFImage copy;
    copy.CopyFrom(source.get());
    TGIFSubImage& frame = *copy.Frame(0);
    ASSERT_TRUE(frame.HasBitmap());
    // The copy owns its own bitmap object, not the source's pointer.
    EXPECT_NE(frame.EnsureBitmap(), source->Frame(0)->EnsureBitmap());
    // The mask handle is not carried over, yet the mask is reported as available, because it is
    // rebuilt from the copied frame.
    EXPECT_FALSE(frame.MaskHandle());
    EXPECT_TRUE(frame.MaskAvailable());
    TBitmap target;
    frame.CopyInto(target);
    EXPECT_EQ(std::memcmp(target.ScanLine(0), frame.RowAt(0), 3), 0);
}

} // namespace
