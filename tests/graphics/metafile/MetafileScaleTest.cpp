// Metafiles at scale: many records, sides beyond what one cairo surface
// takes, declared sizes far beyond one render, and renders that fail under
// load. Each must draw within the renderer's limits, and cost what the
// part on screen needs, not what the file declares.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/MetafileRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <sys/resource.h>

namespace {

using namespace metafile_test;

const gdi::COLORREF Red = gdi::RGB(255, 0, 0);
const gdi::COLORREF Blue = gdi::RGB(0, 0, 255);

// Enhanced-metafile records the builders use.
enum : std::uint32_t {
    EmrMoveToEx = 27,
    EmrSelectObject = 37,
    EmrCreateBrushIndirect = 39,
    EmrRectangle = 43,
    EmrLineTo = 54,
    EmrBeginPath = 59,
    EmrEndPath = 60,
    EmrStrokePath = 64,
};
constexpr std::int32_t NullPen = static_cast<std::int32_t>(0x80000008);

// Selects a solid red brush and no pen, as filled shapes without outlines.
EmfBuilder& RedWithoutPen(EmfBuilder& emf)
{
    return emf.Record(EmrCreateBrushIndirect, {1, 0, 0x0000FF, 0}).Record(EmrSelectObject, {1}).Record(EmrSelectObject, {NullPen});
}

std::vector<std::uint8_t> ManyRectangles(int count)
{
    EmfBuilder emf(192, 192);
    RedWithoutPen(emf);
    for (int i = 0; i < count; ++i) {
        const int x = i * 4 % 192, y = i / 48 * 4 % 192;
        emf.Record(EmrRectangle, {x, y, x + 4, y + 4});
    }
    return emf.Finish();
}

std::vector<std::uint8_t> ManyBracketedPaths(int count)
{
    EmfBuilder emf(192, 192);
    for (int i = 0; i < count; ++i) {
        const int y = i % 192;
        emf.Record(EmrBeginPath, {}).Record(EmrMoveToEx, {0, y}).Record(EmrLineTo, {192, y}).Record(EmrEndPath, {});
        emf.Record(EmrStrokePath, {0, 0, 192, 192});
    }
    return emf.Finish();
}

struct HeavyCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> build;
    gdi::COLORREF colour;  // what covers the middle of the picture
};

void PrintTo(const HeavyCase& c, std::ostream* out) { *out << c.name; }

class HeavyFile : public testing::TestWithParam<HeavyCase> {};

// Files of tens of thousands of records, a few MB: the work grows with the
// file, so they load and draw well within the renderer's CPU limit.
// The wall-clock limit is raised: a busy machine stretches it, not the
// CPU time that the work of such files used to exceed.
TEST_P(HeavyFile, RendersWithinTheLimits)
{
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    limits.wallMilliseconds = 120'000;
    const MetafileRenderer patient(FindMetafileRenderer(), limits);
    const std::vector<std::uint8_t> bytes = GetParam().build();
    TMetafile metafile;
    metafile.UseRenderer(&patient);
    TMemoryViewStream stream(bytes.data(), bytes.size());
    metafile.LoadFromStream(stream);
    const auto canvas = Canvas(192, 192, Blue);
    canvas->Canvas().Draw(0, 0, &metafile);
    EXPECT_EQ(PixelAt(*canvas, 96, 96), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Files, HeavyFile,
                         testing::Values(HeavyCase{"rectangles_without_pen", [] { return ManyRectangles(65536); }, Red},
                                         HeavyCase{"bracketed_paths", [] { return ManyBracketedPaths(65536); },
                                                   gdi::RGB(0, 0, 0)}),
                         [](const testing::TestParamInfo<HeavyCase>& info) { return std::string(info.param.name); });

// A red band over the right part of a picture 32768 pixels wide and 8
// high, the widest a file may declare.
std::vector<std::uint8_t> WideBand()
{
    EmfBuilder emf(32768, 8);
    RedWithoutPen(emf).Record(EmrRectangle, {30000, 0, 32768, 8});
    return emf.Finish();
}

struct SideCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> build;
    int width, height;  // of the target, drawn at (0, 0) on a canvas as large
    int redX, clearX;   // a column inside the red and one outside, at half height
};

void PrintTo(const SideCase& c, std::ostream* out) { *out << c.name; }

class WideTarget : public testing::TestWithParam<SideCase> {};

// cairo draws no surface wider than 32767 pixels; a wider target is still
// drawn, on both sides of that column.
TEST_P(WideTarget, IsDrawnAcrossItsWholeWidth)
{
    const SideCase& c = GetParam();
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(c.build());
    const auto canvas = Canvas(c.width, c.height, Blue);
    canvas->Canvas().StretchDraw(TRect{0, 0, c.width, c.height}, metafile.get());
    EXPECT_EQ(PixelAt(*canvas, c.redX, c.height / 2), Red);
    EXPECT_EQ(PixelAt(*canvas, c.clearX, c.height / 2), Blue);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WideTarget,
    testing::Values(SideCase{"own_size_32768", WideBand, 32768, 8, 32767, 29000},
                    // rect.emf fills (8, 8)-(48, 32) of 96 x 48: x from 5833 to 35000 here.
                    SideCase{"stretched_to_70000", [] { return Fixture("rect.emf"); }, 70000, 48, 34000, 36000}),
    [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

// A placeable Windows metafile of 32767 x 32767 units at 96 units per
// inch: a picture of 32767 x 32767 pixels in 82 bytes, red but for a
// margin of 8 pixels (it once took 3 s and 290 MB to load).
std::vector<std::uint8_t> HugePlaceable()
{
    return testfiles::ReadFile(testfiles::SourcePath("tests/data/hostile/huge_placeable_32767.wmf"));
}

// Loading checks the file with a small render: a declared size far beyond
// one render costs neither the time nor the memory of rendering it.
TEST(MetafileScale, HugeDeclaredSizeLoadsSmall)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(HugePlaceable());
    EXPECT_EQ(metafile->PixelWidth(), 32767);
    EXPECT_EQ(metafile->PixelHeight(), 32767);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 128 * 1024) << "kB resident in the renderer";
}

// A picture larger than one render is rendered where it meets the canvas,
// with a margin: moving it by a pixel needs no new render.
TEST(MetafileScale, LargePictureMovesWithinItsRender)
{
    const std::unique_ptr<TMetafile> metafile = LoadMetafile(HugePlaceable());
    const auto canvas = Canvas(300, 200, Blue);
    canvas->Canvas().Draw(-1000, -1000, metafile.get());
    EXPECT_EQ(PixelAt(*canvas, 150, 100), Red);

    const MetafileRenderer missing("/nonexistent/glintara-metafile-renderer", DefaultMetafileRenderLimits());
    metafile->UseRenderer(&missing);
    const std::pair<int, int> moves[] = {{-1001, -1000}, {-999, -1000}, {-1000, -1001}, {-1010, -990}};
    for (const auto& [x, y] : moves) {
        canvas->Canvas().Draw(x, y, metafile.get());
        EXPECT_EQ(PixelAt(*canvas, 150, 100), Red);
    }
    EXPECT_THROW(canvas->Canvas().Draw(-5000, -1000, metafile.get()), EInvalidGraphicOperation);
}

// A render that ran out of time (a busy machine) is tried again on the
// next draw; one that failed otherwise is not, at that size.
TEST(MetafileScale, OnlyTimeLimitsAreTriedAgain)
{
    MetafileRenderLimits quick = DefaultMetafileRenderLimits();
    quick.wallMilliseconds = 200;
    const MetafileRenderer hanging(STANDIN_HANG_PATH, quick), crashing(STANDIN_CRASH_PATH, quick);
    for (const MetafileRenderer* failing : {&hanging, &crashing}) {
        SCOPED_TRACE(failing->Executable());
        const std::unique_ptr<TMetafile> metafile = LoadMetafile(Fixture("rect.emf"));
        const auto canvas = Canvas(192, 96, Blue);
        metafile->UseRenderer(failing);
        EXPECT_THROW(canvas->Canvas().StretchDraw(TRect{0, 0, 192, 96}, metafile.get()), EInvalidGraphic);
        metafile->UseRenderer(nullptr);
        if (failing == &hanging) {
            canvas->Canvas().StretchDraw(TRect{0, 0, 192, 96}, metafile.get());
            EXPECT_EQ(PixelAt(*canvas, 40, 40), Red);
        } else {
            EXPECT_THROW(canvas->Canvas().StretchDraw(TRect{0, 0, 192, 96}, metafile.get()), EInvalidGraphic);
        }
    }
}

} // namespace
