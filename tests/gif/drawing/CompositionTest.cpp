// Frame composition and disposal: what the target shows after each frame,
// which buffers a painter prepares, its background colour and the canvas
// check.

#include "tests/gif/drawing/PainterSupport.h"

#include "gif/drawing/GIFFirstPass.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace gifdraw;
namespace gb = gifbuild;

namespace {

constexpr gdi::COLORREF White = gdi::RGB(255, 255, 255);

// Colours become the letters used in the expected strings. Any other colour shows as '?', so a
// stray colour fails the comparison.
char Letter(gdi::COLORREF colour)
{
    switch (colour) {
    case gdi::RGB(0, 0, 0): return 'K';
    case gdi::RGB(255, 0, 0): return 'R';
    case gdi::RGB(0, 255, 0): return 'G';
    case gdi::RGB(0, 0, 255): return 'B';
    case Grey: return '.';
    default: return '?';
    }
}

// The target rectangle as letters, row after row.
std::string Shows(TBitmap& canvas, const TRect& rect)
{
    // Letters are collected left to right, row by row from the top.
    std::string text;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            text += Letter(PixelOf(canvas, x, y));
    return text;
}

// Builds a one-row frame at the given column with a fixed delay of 10. A transparent value of -1
// means no transparent index. The earlier disposals go into extra control extensions placed in
// front of the frame.
FrameSpec Frame(int left, int width, Bytes pixels, int disposal, int transparent = -1,
                std::vector<int> earlierDisposals = {})
{
    FrameSpec f;
    f.left = left;
    f.width = width;
    f.pixels = std::move(pixels);
    f.delay = 10;
    f.disposal = disposal;
    f.transparent = transparent;
    f.earlierDisposals = std::move(earlierDisposals);
    return f;
}

// snapshot and buffers are the expected answers after the last frame, because the handler
// overwrites them at each frame.
struct CompositionCase {
    const char* name;
    std::vector<FrameSpec> frames;
    GifDrawOptions options;
    std::vector<std::string> shown;  // the target after each frame
    bool snapshot, buffers;
    std::optional<gdi::COLORREF> background = {};
};

// PrintTo makes gtest show the case's name in failure messages.
void PrintTo(const CompositionCase& c, std::ostream* out) { *out << c.name; }

// A screen of 4 x 1 over the four-colour table (K R G B; the screen's
// background is black); the canvas around it is grey (".").
const CompositionCase CompositionCases[] = {
    {"frames that stay need no buffers",
     {Frame(0, 4, {1, 1, 1, 1}, 1), Frame(1, 2, {3, 0}, 1, 0)},
     doTransparent,
     {"RRRR", "RBRR"},
     false, false},
    {"restore to background with doTransparent brings back the canvas",
     {Frame(0, 4, {1, 1, 1, 1}, 2), Frame(3, 1, {3}, 1)},
     doTransparent,
     {"RRRR", "...B"},
     true, true},
    {"restore to background without doTransparent fills the screen's background",
     {Frame(0, 4, {1, 1, 1, 1}, 2), Frame(3, 1, {3}, 1)},
     0,
     {"RRRR", "KKKB"},
     false, true},
    {"restore to background fills the picture's own background colour",
     {Frame(0, 4, {1, 1, 1, 1}, 2), Frame(3, 1, {3}, 1)},
     0,
     {"RRRR", "GGGB"},
     false, true, gdi::RGB(0, 255, 0)},
    {"restore to previous after a frame that stays: drawn straight, then undone",
     {Frame(0, 2, {1, 1}, 1), Frame(0, 4, {2, 2, 2, 2}, 3), Frame(3, 1, {3}, 1)},
     doTransparent,
     {"RR..", "GGGG", "RR.B"},
     false, true},
    {"restore to previous after restore to previous: composed on the save buffer",
     {Frame(0, 4, {1, 1, 1, 1}, 1), Frame(0, 1, {2}, 3), Frame(1, 1, {3}, 3), Frame(3, 1, {0}, 1)},
     doTransparent,
     {"RRRR", "GRRR", "RBRR", "RRRK"},
     false, true},
    {"undefined disposal is skipped by buffered drawing",
     {Frame(0, 4, {1, 1, 1, 1}, 2), Frame(0, 4, {2, 2, 2, 2}, 5), Frame(3, 1, {3}, 1)},
     doTransparent,
     {"RRRR", "RRRR", "...B"},
     true, true},
    // Two control extensions in front of one image: the last one decides
    // the buffers as well as the disposal.
    {"of two control extensions the last restores to background",
     {Frame(0, 4, {1, 1, 1, 1}, 3), Frame(0, 4, {2, 2, 2, 2}, 2, -1, {1}), Frame(3, 1, {3}, 1)},
     doTransparent,
     {"RRRR", "GGGG", "...B"},
     true, true},
    {"of two control extensions the last leaves the frame in place",
     {Frame(0, 4, {1, 1, 1, 1}, 3), Frame(0, 4, {2, 2, 2, 2}, 1, -1, {2}), Frame(3, 1, {3}, 1)},
     doTransparent,
     {"RRRR", "GGGG", "GGGB"},
     false, true},
    {"undefined disposal is drawn by plain drawing",
     {Frame(0, 4, {1, 1, 1, 1}, 1), Frame(0, 2, {2, 2}, 5)},
     doTransparent,
     {"RRRR", "GGRR"},
     false, false},
};

// Each case runs twice: once with the target at the canvas origin and once offset inside the 10x5
// canvas.
class Composition : public ::testing::TestWithParam<std::tuple<CompositionCase, TRect>> {};

TEST_P(Composition, TargetShowsTheComposedFrames)
{
    const auto& [c, rect] = GetParam();
    FakeClock clock;
    auto image = Picture(AnimatedGif(4, 1, c.frames));
    if (c.background)
        image->BackgroundColor = *c.background;
    auto canvas = Surface(10, 5, Grey);
    std::vector<std::string> shown;
    bool snapshot = false, buffers = false;
    // The handler runs after each frame and records the target and which buffers the painter
    // currently holds.
    image->OnAfterFrame = [&](TObject* sender) {
        auto& painter = *static_cast<TGIFPainter*>(sender);
        shown.push_back(Shows(*canvas, rect));
        snapshot = painter.BackgroundSnapshot() != nullptr;
        buffers = painter.WorkBuffer() != nullptr && painter.SaveBuffer() != nullptr;
        // Any buffer that exists must have the screen's 4x1 size, whatever the target rectangle.
        for (TBitmap* buffer : {painter.BackgroundSnapshot(), painter.WorkBuffer(), painter.SaveBuffer()}) {
            if (buffer != nullptr) {
                EXPECT_EQ((std::pair{buffer->PixelWidth(), buffer->PixelHeight()}), (std::pair{4, 1}));
            }
        }
    };
    // All frames have been shown by the time this returns, since the checks follow directly.
    image->CreatePainter(nullptr, canvas->Canvas(), c.options | doAnimate, rect);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(snapshot, c.snapshot);
    EXPECT_EQ(buffers, c.buffers);
    // Nothing outside the target rectangle is touched.
    TBitmap outside;
    // A copy with the target area painted grey must be grey everywhere, which proves nothing
    // outside the target changed.
    outside.CopyFrom(canvas.get());
    outside.Canvas().Brush.Color = Grey;
    outside.Canvas().FillRect(rect);
    EXPECT_EQ(Shows(outside, TRect{0, 0, 10, 5}), std::string(50, '.'));
}

INSTANTIATE_TEST_SUITE_P(Cases, Composition,
                         ::testing::Combine(::testing::ValuesIn(CompositionCases),
                                            ::testing::Values(TRect{0, 0, 4, 1}, TRect{3, 2, 7, 3})),
                         [](const auto& info) {
                             // Combine varies the rectangle fastest, so index / 2 numbers the case
                             // and both of its runs share that number.
                             return std::string(std::get<1>(info.param).left == 0 ? "AtOrigin" : "Offset") +
                                    std::to_string(info.index / 2);
                         });

TEST(Composition, ClearOnLoopRestoresTheFirstFramesAreaAtEveryPass)
{
    FakeClock clock;
    // The first frame draws red and a transparent pixel. The second draws green into column 1.
    std::vector<FrameSpec> frames = {Frame(0, 2, {1, 0}, 1, 0), Frame(1, 1, {2}, 1)};
    // A loop count of 2 gives two passes, so the second pass shows the effect of clearing.
    frames[0].loopCount = 2;
    auto image = Picture(AnimatedGif(4, 1, frames));
    auto canvas = Surface(4, 1, Grey);
    std::vector<std::string> shown;
    image->OnAfterFrame = [&](TObject*) { shown.push_back(Shows(*canvas, TRect{0, 0, 4, 1})); };
    for (GifDrawOptions clear : {GifDrawOptions{0}, GifDrawOptions{doClearOnLoop}}) {
        shown.clear();
        // The target is cleared before each option set so the runs start alike.
        canvas->Canvas().FillRect(TRect{0, 0, 4, 1});
        image->CreatePainter(nullptr, canvas->Canvas(), clear | doTransparent | doAnimate | doLoop, TRect{0, 0, 4, 1});
        // With doClearOnLoop the first frame's area is restored before the second pass, so pass
        // one's green is gone. Without it, green survives.
        const std::string secondPass = clear ? "R..." : "RG..";
        EXPECT_EQ(shown, (std::vector<std::string>{"R...", "RG..", secondPass, "RG.."})) << clear;
    }
}

// Files that once crashed the painter play their first pass through with
// every option set that reaches the restoring of frame areas.
TEST(Composition, HostileFilesPlayThrough)
{
    for (const char* name : {"gif-restore-without-snapshot.gif"}) {
        SCOPED_TRACE(name);
        auto image = Picture(testfiles::ReadFile(testfiles::DataPath(std::string("hostile/") + name)));
        auto canvas = Surface(10, 5, Grey);
        for (GifDrawOptions options : {GifDrawOptions{1615}, GifDrawOptions{1615 | doTile},
                                       GifDrawOptions{1615 & ~doAsync}, GifDrawOptions{1615 | doClearOnLoop}}) {
            int frames = 0;
            ComposeFirstPass(*image, canvas->Canvas(), TRect{3, 2, 7, 3}, options, [&](int) { ++frames; });
            // Every frame is reported once through the callback, with no early stop.
            EXPECT_EQ(frames, image->Frames().EntryCount()) << options;
        }
    }
}

// Composing runs its own painter without waits, while painters of other
// pictures go on playing on their clocks: none of them may be handed the
// no-wait clock, which is gone when the call returns.
TEST(Composition, FirstPassLeavesOtherPaintersClocksAlone)
{
    // The clock in effect beforehand must still be the current clock inside every callback.
    TPainterClock* before = &PainterClock();
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10, 10})));
    auto canvas = Surface(1, 1, Grey);
    int frames = 0;
    ComposeFirstPass(*image, canvas->Canvas(), TRect{0, 0, 1, 1}, doAsync | doAnimate, [&](int) {
        ++frames;
        EXPECT_EQ(&PainterClock(), before);
    });
    // Three frames give three callbacks.
    EXPECT_EQ(frames, 3);
}

// A quit request pending while the first pass is composed: the painter has
// ended when the call returns, and the request is still there for the
// application's loop.
TEST(Composition, FirstPassEndsItsPainterWhileAQuitRequestIsPending)
{
    // Threads alive before the test form the baseline for the final check.
    const int baseline = ThreadBaseline();
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10, 10})));
    auto canvas = Surface(1, 1, Grey);
    PostQuitRequest(7);
    ComposeFirstPass(*image, canvas->Canvas(), TRect{0, 0, 1, 1}, doAsync | doAnimate, [](int) {});
    // No painter remains on the picture after composing.
    EXPECT_EQ(image->PainterCount(), 0);
    int code = 0;
    // The quit request posted earlier is still pending, with its code of 7.
    EXPECT_TRUE(TakeQuitRequest(&code));
    EXPECT_EQ(code, 7);
    // No threads remain beyond the baseline.
    EXPECT_LE(SettledThreadCount(baseline), baseline);
}

TEST(Composition, BackgroundColourOfThePainter)
{
    // Zero table bits means the header carries no global table.
    Bytes withoutGlobal = gb::Header(1, 1, 0);
    gb::Append(withoutGlobal, gb::Descriptor(0, 0, 1, 1, LocalTableFlags(1)));
    gb::Append(withoutGlobal, Table({gdi::RGB(1, 2, 3), gdi::RGB(4, 5, 6)}));
    // The minimum code size byte comes before the LZW data.
    withoutGlobal.push_back(2);
    gb::Append(withoutGlobal, gb::SubBlocks(gb::LzwEncode({1}, 2)));
    gb::Append(withoutGlobal, gb::Trailer);
    struct Case {
        const char* name;
        Bytes file;
        gdi::COLORREF setting;
        gdi::COLORREF expected;
    } cases[] = {
        {"the screen's background entry", AnimatedGif(1, 1, OnePixelFrames({1}), 2), GifNoBackground,
         gdi::RGB(0, 255, 0)},
        {"the picture's own colour", AnimatedGif(1, 1, OnePixelFrames({1}), 2), gdi::RGB(9, 8, 7),
         gdi::RGB(9, 8, 7)},
        {"a system colour", AnimatedGif(1, 1, OnePixelFrames({1}), 2), 0x80000000u | gdi::COLOR_WINDOW, White},
        {"no global table: the window colour", withoutGlobal, GifNoBackground, White},
    };
    auto canvas = Surface(1, 1, Grey);
    for (const Case& c : cases) {
        auto image = Picture(c.file);
        image->BackgroundColor = c.setting;
        // A painter built directly gives its background colour without drawing anything.
        TGIFPainter painter(*image, canvas->Canvas(), TRect{0, 0, 1, 1}, doAnimate, nullptr);
        EXPECT_EQ(painter.BackgroundColor(), c.expected) << c.name;
    }
}

// With doValidateCanvas a painter whose target context has been released
// stops before drawing, without a failure, whether it draws plainly or
// through its buffers.
TEST(Composition, ReleasedTargetStopsThePainterQuietly)
{
    // Disposal 1 lets the painter draw plainly, while disposal 2 makes it draw through its
    // buffers.
    for (int disposal : {1, 2}) {
        SCOPED_TRACE(disposal);
        FakeClock clock;
        auto image = Picture(AnimatedGif(2, 1, {Frame(0, 2, {1, 1}, disposal), Frame(0, 2, {3, 3}, 1)}));
        auto target = Surface(2, 1, Grey);
        EventLog log(*image);
        log.afterFrame = [&](TGIFPainter&) {
            // Changing the bitmap's format releases its context.
            target->SetPixelFormat(TPixelFormat::pf24bit);
        };
        image->CreatePainter(nullptr, target->Canvas(), doAnimate | doValidateCanvas, TRect{0, 0, 2, 1});
        // The events stop before the second frame is drawn, and no failure event appears.
        EXPECT_EQ(log.events, (std::vector<std::string>{"start", "before 0", "after 0", "before 1"}));
        // The target still shows the first frame's red.
        EXPECT_EQ(Shows(*target, TRect{0, 0, 2, 1}), "RR");
    }
}

} // namespace
