// Drawing metafiles through the renderer process: where a filled
// rectangle lands at the picture's own size and stretched, transparency
// where nothing is drawn, canvases of other formats, the kept render,
// copies, and loading through the picture registry.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/MetafileRenderer.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>

namespace {

using namespace metafile_test;

const gdi::COLORREF Red = gdi::RGB(255, 0, 0);
const gdi::COLORREF Blue = gdi::RGB(0, 0, 255);

struct LandingCase {
    const char* file;
    int left, top;            // where the picture goes on the canvas
    int scaleX, scaleY;       // 1, 1: its own size
};

void PrintTo(const LandingCase& c, std::ostream* out)
{
    *out << c.file << " at (" << c.left << ", " << c.top << ") x" << c.scaleX << " x" << c.scaleY;
}

class RectangleLanding : public testing::TestWithParam<LandingCase> {};

// Every fixture fills (8, 8)-(48, 32) of its own size in red, right and
// bottom edges excluded. Pixels one away from an edge may be blended
// (anti-aliasing; libemf2svg also outlines outline-less shapes with half
// a pixel of their fill colour); every pixel further in is red, every one
// further out keeps the canvas's blue, the metafile being transparent there.
TEST_P(RectangleLanding, FillsItsPixelsAndLeavesTheRestAlone)
{
    const LandingCase& c = GetParam();
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(c.file));
    const int width = metafile->PixelWidth() * c.scaleX, height = metafile->PixelHeight() * c.scaleY;
    const auto canvas = Canvas(c.left + width + 4, c.top + height + 4, Blue);
    if (c.scaleX == 1 && c.scaleY == 1)
        canvas->Canvas().Draw(c.left, c.top, metafile.get());
    else
        canvas->Canvas().StretchDraw(TRect{c.left, c.top, c.left + width, c.top + height}, metafile.get());

    const TRect red{c.left + 8 * c.scaleX, c.top + 8 * c.scaleY, c.left + 48 * c.scaleX, c.top + 32 * c.scaleY};
    int wrong = 0;
    for (int y = 0; y < canvas->PixelHeight(); ++y)
        for (int x = 0; x < canvas->PixelWidth(); ++x) {
            const bool inside = x > red.left && x < red.right - 1 && y > red.top && y < red.bottom - 1;
            const bool outside = x < red.left - 1 || x > red.right || y < red.top - 1 || y > red.bottom;
            const gdi::COLORREF pixel = PixelAt(*canvas, x, y);
            if ((inside && pixel != Red) || (outside && pixel != Blue)) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel;
            }
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RectangleLanding,
                         testing::Values(LandingCase{"rect_placeable.wmf", 3, 5, 1, 1},
                                         LandingCase{"rect_placeable.wmf", 0, 0, 2, 2},
                                         LandingCase{"rect_placeable_window.wmf", 3, 5, 1, 1},
                                         LandingCase{"rect_standard.wmf", 3, 5, 1, 1},
                                         LandingCase{"rect_viewport.wmf", 3, 5, 1, 1},
                                         LandingCase{"rect_viewport.wmf", 2, 0, 3, 1},
                                         LandingCase{"rect_default.wmf", 1, 1, 1, 1},
                                         LandingCase{"rect.emf", 3, 5, 1, 1},
                                         LandingCase{"rect.emf", 0, 0, 2, 2},
                                         LandingCase{"rect.emf", 2, 0, 3, 1},
                                         LandingCase{"dual.emf", 3, 5, 1, 1}));

TEST(MetafileDraw, CompositesOntoCanvasesOfOtherFormats)
{
    for (const char* file : {"rect_placeable.wmf", "rect.emf"})
        for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf8bit}) {
            SCOPED_TRACE(file);
            const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(file));
            const auto canvas = Canvas(100, 70, gdi::RGB(255, 255, 255), format);
            canvas->Canvas().Draw(0, 0, metafile.get());
            EXPECT_EQ(PixelAt(*canvas, 20, 20), Red);
            EXPECT_EQ(PixelAt(*canvas, 60, 40), gdi::RGB(255, 255, 255));
        }
}

TEST(MetafileDraw, OpenPolylinesStayOpen)
{
    // shapes.svg strokes 8,56 -> 30,40 -> 50,56 without closing it; a closing
    // segment would run along y = 56 through (29, 56).
    for (const char* file : {"shapes.wmf", "shapes.emf"}) {
        SCOPED_TRACE(file);
        const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(file));
        const auto canvas = Canvas(metafile->PixelWidth(), metafile->PixelHeight(), gdi::RGB(0, 0, 0));
        canvas->Canvas().Draw(0, 0, metafile.get());
        EXPECT_EQ(PixelAt(*canvas, 29, 55), gdi::RGB(0, 0, 0));
        EXPECT_EQ(PixelAt(*canvas, 29, 56), gdi::RGB(0, 0, 0));
        EXPECT_NE(PixelAt(*canvas, 20, 48), gdi::RGB(0, 0, 0));  // on the stroke
    }
}

TEST(MetafileDraw, ArcsRunCounterclockwiseFromTheFirstRadial)
{
    // pie.wmf, pie.emf: centre (50, 50); the wedge between straight up and
    // up-left is left out, the other seven eighths are filled.
    for (const char* file : {"pie.wmf", "pie.emf"}) {
        SCOPED_TRACE(file);
        const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(file));
        const auto canvas = Canvas(100, 100, Blue);
        canvas->Canvas().Draw(0, 0, metafile.get());
        const gdi::COLORREF green = gdi::RGB(0, 255, 0);
        EXPECT_EQ(PixelAt(*canvas, 40, 25), Blue);   // up, a little left: the wedge
        EXPECT_EQ(PixelAt(*canvas, 60, 25), green);   // up, a little right
        EXPECT_EQ(PixelAt(*canvas, 25, 60), green);   // left
        EXPECT_EQ(PixelAt(*canvas, 50, 80), green);   // down
    }
}

// saved_objects.wmf (make_handmade.py): a red brush is deleted while a
// state saved by SaveDC selects it, and a green one takes its slot; the
// restored state fills a box red, and selecting the slot fills one green.
TEST(MetafileDraw, ObjectsOutliveTheirDeletionWhileASavedStateSelectsThem)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("saved_objects.wmf"));
    const auto canvas = Canvas(96, 64, Blue);
    canvas->Canvas().Draw(0, 0, metafile.get());
    EXPECT_EQ(PixelAt(*canvas, 24, 16), Red);
    EXPECT_EQ(PixelAt(*canvas, 24, 48), gdi::RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(*canvas, 60, 30), Blue);
}

// saved_attributes.wmf (make_handmade.py): a transparent background and
// the winding fill mode, set before a SaveDC, still hold after it.
TEST(MetafileDraw, AttributesSetBeforeASaveHoldAfterIt)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("saved_attributes.wmf"));
    const auto canvas = Canvas(96, 64, Blue);
    canvas->Canvas().Draw(0, 0, metafile.get());
    const gdi::COLORREF green = gdi::RGB(0, 255, 0);
    EXPECT_EQ(PixelAt(*canvas, 20, 23), green);  // a hatch line
    EXPECT_EQ(PixelAt(*canvas, 20, 20), Blue);  // between the lines
    EXPECT_EQ(PixelAt(*canvas, 72, 32), green);  // inside the square wound twice
}

// Within a little of the colour in each channel: a stretched bitmap's
// pixels come filtered.
bool Near(gdi::COLORREF a, gdi::COLORREF b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 40)
            return false;
    return true;
}

// mirror_*.wmf, mirror_*.emf (make_stretches.py): a 2 x 2 bitmap (top row
// red, green; bottom row blue, white) stretched into four boxes of 40 x 40
// at y 10: as it is, mirrored by a negative destination width, upside down
// by a negative destination height, mirrored by a negative source width.
TEST(MetafileDraw, StretchesWithExtentsOfOppositeSignsMirror)
{
    const gdi::COLORREF red = gdi::RGB(255, 0, 0), green = gdi::RGB(0, 255, 0), blue = gdi::RGB(0, 0, 255),
                        white = gdi::RGB(255, 255, 255);
    // Top-left, top-right, bottom-left, bottom-right quarter of each box.
    const gdi::COLORREF boxes[4][4] = {
        {red, green, blue, white}, {green, red, white, blue}, {blue, white, red, green}, {green, red, white, blue}};
    for (const char* file :
         {"mirror_stretchdib.wmf", "mirror_stretchblt.wmf", "mirror_stretchdibits.emf", "mirror_stretchblt.emf"}) {
        SCOPED_TRACE(file);
        const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture(file));
        ASSERT_EQ(metafile->PixelWidth(), 210);
        const auto canvas = Canvas(210, 60, gdi::RGB(0, 0, 0));
        canvas->Canvas().Draw(0, 0, metafile.get());
        for (int box = 0; box < 4; ++box)
            for (int quarter = 0; quarter < 4; ++quarter) {
                const int x = 5 + 50 * box + (quarter % 2 == 0 ? 8 : 32), y = quarter < 2 ? 18 : 42;
                const gdi::COLORREF seen = PixelAt(*canvas, x, y);
                EXPECT_TRUE(Near(seen, boxes[box][quarter]))
                    << "box " << box << " at (" << x << ", " << y << "): " << std::hex << seen;
            }
    }
}

// rle_stretchdibits.emf (make_stretches.py): a 4 x 2 bitmap, run-length
// encoded with 8 and with 4 bits a pixel, stretched to fill boxes of 40 x
// 40 at x 5 and 55, y 10: top row red, green, red, green; bottom row blue.
TEST(MetafileDraw, RunLengthEncodedBitmapsFillTheirBoxes)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("rle_stretchdibits.emf"));
    const auto canvas = Canvas(210, 60, gdi::RGB(0, 0, 0));
    canvas->Canvas().Draw(0, 0, metafile.get());
    for (const int left : {5, 55}) {
        SCOPED_TRACE(left);
        EXPECT_TRUE(Near(PixelAt(*canvas, left + 5, 15), gdi::RGB(255, 0, 0)));
        EXPECT_TRUE(Near(PixelAt(*canvas, left + 15, 15), gdi::RGB(0, 255, 0)));
        EXPECT_TRUE(Near(PixelAt(*canvas, left + 20, 45), gdi::RGB(0, 0, 255)));
    }
}

TEST(MetafileDraw, KeepsTheLastRenderForTheSameSize)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("rect.emf"));
    const auto canvas = Canvas(300, 200, Blue);
    canvas->Canvas().StretchDraw(TRect{0, 0, 192, 96}, metafile.get());

    // From here on every new render fails; a move of the same size needs none.
    const MetafileRenderer missing("/nonexistent/glintara-metafile-renderer", DefaultMetafileRenderLimits());
    metafile->UseRenderer(&missing);
    canvas->Canvas().StretchDraw(TRect{50, 60, 242, 156}, metafile.get());
    EXPECT_EQ(PixelAt(*canvas, 50 + 40, 60 + 40), Red);
    EXPECT_THROW(canvas->Canvas().StretchDraw(TRect{0, 0, 193, 96}, metafile.get()), EInvalidGraphicOperation);
}

TEST(MetafileDraw, FirstDrawAtItsOwnSizeUsesTheLoadsRender)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("clipart.emf"));
    const MetafileRenderer missing("/nonexistent/glintara-metafile-renderer", DefaultMetafileRenderLimits());
    metafile->UseRenderer(&missing);
    const auto canvas = Canvas(metafile->PixelWidth(), metafile->PixelHeight(), Blue);
    EXPECT_NO_THROW(canvas->Canvas().Draw(0, 0, metafile.get()));
}

TEST(MetafileDraw, PictureCopiesCarryTheMetafile)
{
    TPicture original;
    original.LoadFromFile(FixturePath("rect.emf"));
    TPicture copy;
    copy.CopyFrom(&original);
    ASSERT_NE(dynamic_cast<TMetafile*>(copy.Graphic()), nullptr);
    EXPECT_EQ(copy.Width(), 96);
    EXPECT_EQ(copy.Height(), 48);
    EXPECT_TRUE(copy.Graphic()->SameContent(*original.Graphic()));
    const auto canvas = Canvas(96, 48, Blue);
    canvas->Canvas().Draw(0, 0, copy.Graphic());
    EXPECT_EQ(PixelAt(*canvas, 20, 20), Red);

    copy.Graphic()->CopyFrom(nullptr);
    EXPECT_TRUE(copy.Graphic()->IsEmpty());
    EXPECT_FALSE(original.Graphic()->IsEmpty());
}

TEST(MetafileDraw, KindComesFromTheContentNotTheExtension)
{
    const std::filesystem::path renamed = std::filesystem::path(testing::TempDir()) / "enhanced-inside.wmf";
    std::filesystem::copy_file(FixturePath("rect.emf"), renamed, std::filesystem::copy_options::overwrite_existing);
    TPicture picture;
    picture.LoadFromFile(renamed.string());
    const auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
    ASSERT_NE(metafile, nullptr);
    EXPECT_TRUE(metafile->Enhanced());
    EXPECT_EQ(picture.Width(), 96);
    std::filesystem::remove(renamed);
}

TEST(MetafileDraw, FailedLoadKeepsThePicture)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("rect_standard.wmf"));
    std::vector<std::uint8_t> damaged = Fixture("rect.emf");
    damaged.resize(60);
    TMemoryViewStream stream(damaged.data(), damaged.size());
    try {
        metafile->LoadFromStream(stream);
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid");
    }
    EXPECT_EQ(metafile->PixelWidth(), 96);
    EXPECT_FALSE(metafile->Enhanced());
    const auto canvas = Canvas(96, 64, Blue);
    canvas->Canvas().Draw(0, 0, metafile.get());
    EXPECT_EQ(PixelAt(*canvas, 20, 20), Red);
}

} // namespace
