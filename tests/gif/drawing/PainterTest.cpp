// The animation painter: its events, passes and loops, its waits (on a
// clock that only pretends to wait), stopping, quit requests and the forced
// end.

#include "tests/gif/drawing/PainterSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace gifdraw;
namespace gb = gifbuild;

namespace {

// The options most tests play with: frames are drawn on the painter's own thread, the painter
// moves through them, and passes repeat as far as the looping extension allows.
constexpr GifDrawOptions Animated = doAsync | doAnimate | doLoop;

TEST(Painter, TwoFramesPlayedOnceRaiseTheirEventsInOrderAndDetach)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 50})));
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    TGIFPainter* painter = nullptr;
    // CreatePainter stores the new painter through its first argument. The painter sets that
    // reference back to null when it detaches, and the loop below waits for exactly that.
    image->CreatePainter(&painter, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(image->PainterCount(), 1);
    EXPECT_TRUE(painter->Suspended()) << "created, not yet started";
    image->StartPainter(*painter);
    // Frame 0's delay of 10 and frame 1's delay of 50 pass on the fake clock, so the limit here
    // only matters if the run hangs.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return painter == nullptr; }, 20000));
    // With no looping extension there is a single pass, so no repeat event comes between frame 1
    // and end.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "before 0", "after 0", "before 1", "after 1", "end"}));
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Green) << "the last frame stays";
}

TEST(Painter, LoopCountsAndOptionsDecideThePasses)
{
    // passes 0 marks a painter that loops for ever, which the handler stops. Loop count 0 means
    // endless only with doAsync; without it the painter plays one pass, while a count of 3 gives
    // three passes either way.
    struct Case {
        const char* name;
        std::optional<int> loopCount;
        GifDrawOptions options;
        int passes;  // 0: endless
    } cases[] = {
        {"no looping extension", {}, Animated, 1},
        {"three passes", 3, Animated, 3},
        {"count 0 with doAsync", 0, Animated, 0},
        {"count 0 without doAsync", 0, doAnimate | doLoop, 1},
        {"three passes without doAsync", 3, doAnimate | doLoop, 3},
        {"doLoopForever", 2, Animated | doLoopForever, 0},
        {"without doLoop", 3, doAsync | doAnimate, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        std::vector<FrameSpec> frames = OnePixelFrames({10, 10});
        frames[0].loopCount = c.loopCount;
        auto image = Picture(AnimatedGif(1, 1, frames));
        EventLog log(*image);
        // Stops an endless painter at its twelfth shown frame, which is six passes of two frames.
        // A finite case ends by itself first, since it shows at most 3 × 2 = 6 frames.
        log.afterFrame = [&](TGIFPainter& painter) {
            if (log.Shown().size() == 12)
                image->StopPainter(painter);
        };
        auto canvas = Surface(1, 1, Grey);
        ASSERT_TRUE(PlayToTheEnd(*image, *canvas, c.options));
        // An endless case counts as six passes: 6 × 2 = 12 shown frames, matching the stop in the
        // handler.
        const int passes = c.passes == 0 ? 6 : c.passes;
        std::vector<int> expected;
        for (int pass = 0; pass < passes; ++pass)
            expected.insert(expected.end(), {0, 1});
        EXPECT_EQ(log.Shown(), expected);
        // Each pass after the first raises one repeat, so three passes give two.
        EXPECT_EQ(log.Count("repeat"), passes - 1);
        EXPECT_EQ(log.Count("end"), c.passes == 0 ? 0 : 1) << "a stopped painter raises no end";
    }
}

TEST(Painter, WithoutDoAnimateEveryPassShowsOneFrame)
{
    FakeClock clock;
    std::vector<FrameSpec> frames = OnePixelFrames({10, 10});
    frames[0].loopCount = 3;
    auto image = Picture(AnimatedGif(1, 1, frames));
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    // The picture has doLoop and a loop count of 3 but no doAnimate, yet the log holds frame 0
    // only once.
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, doAsync | doLoop));
    EXPECT_EQ(log.Shown(), (std::vector<int>{0}));
}

TEST(Painter, RepeatedPassesStartAtTheLoopingExtensionsFrame)
{
    FakeClock clock;
    std::vector<FrameSpec> frames = OnePixelFrames({5, 5, 5, 5, 5});
    // The looping extension sits on frame 2, so the second of the two passes begins there instead
    // of at frame 0.
    frames[2].loopCount = 2;
    auto image = Picture(AnimatedGif(1, 1, frames));
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    EXPECT_EQ(log.Shown(), (std::vector<int>{0, 1, 2, 3, 4, 2, 3, 4}));
}

TEST(Painter, AnEmptyFrameEndsEveryPass)
{
    FakeClock clock;
    std::vector<FrameSpec> frames = OnePixelFrames({5, 5});
    frames[0].loopCount = 2;
    Bytes bytes = AnimatedGif(1, 1, frames);
    bytes.pop_back();  // a trailing extension makes a third, empty frame
    gb::Append(bytes, gb::Comment({"end"}));
    gb::Append(bytes, gb::Trailer);
    auto image = Picture(bytes);
    // Frames 0 and 1, plus the empty frame made by the trailing comment.
    ASSERT_EQ(image->Frames().EntryCount(), 3);
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    // Loop count 2 gives two passes. Each pass ends at the empty third frame without showing it.
    EXPECT_EQ(log.Shown(), (std::vector<int>{0, 1, 0, 1}));
}

// A pass whose first frame is empty shows nothing and raises no event, so
// no handler could ever stop it: looping for ever must not repeat it (the
// painter spun without end, and a synchronous one froze its caller).
TEST(Painter, APassThatShowsNoFrameIsNotRepeated)
{
    // Checked both on the painter's thread and synchronously, and looping for ever in each case.
    for (GifDrawOptions options : {GifDrawOptions(Animated | doLoopForever), GifDrawOptions(doAnimate | doLoop | doLoopForever)}) {
        SCOPED_TRACE(options);
        FakeClock clock;
        std::vector<FrameSpec> frames = OnePixelFrames({5, 5});
        // A frame of no size on a screen of no size (which gives other
        // frames of no size the screen's).
        frames[0].width = frames[0].height = 0;
        frames[0].pixels.clear();
        auto image = Picture(AnimatedGif(0, 0, frames));
        ASSERT_TRUE(image->Frame(0)->IsEmpty());
        EventLog log(*image);
        auto canvas = Surface(1, 1, Grey);
        // Bounds the run, so that a pass repeating without end shows up as this named hang instead
        // of stalling the suite.
        HangGuard guard("a painter whose passes show nothing", 30);
        ASSERT_TRUE(PlayToTheEnd(*image, *canvas, options));
        // Only start and end are raised: no frame and no repeat, even though doLoopForever is set.
        EXPECT_EQ(log.events, (std::vector<std::string>{"start", "end"}));
    }
}

TEST(Painter, HandlersChangeTheSpeedOrStartOver)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10, 10})));
    EventLog log(*image);
    // After the first shown frame the speed doubles. After the second, the painter restarts once;
    // by then start has been counted once, and after the restart it has been counted twice.
    log.afterFrame = [&](TGIFPainter& painter) {
        if (log.Shown().size() == 1)
            painter.SetSpeed(200);
        if (log.Shown().size() == 2 && log.Count("start") == 1)
            painter.RequestRestart();
    };
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    // Frames 0 and 1, then the restart plays all three frames from frame 0.
    EXPECT_EQ(log.Shown(), (std::vector<int>{0, 1, 0, 1, 2}));
    EXPECT_EQ(log.Count("start"), 2);
    EXPECT_EQ(log.Count("repeat"), 0) << "a restart is a new start, not a repeat";
    // Frame 1 waits at the new speed; the restart shows frame 0 at once.
    EXPECT_EQ(clock.Waits(), (std::vector<std::int32_t>{60, 60, 60}));
}

TEST(Painter, HandlerThatResetsTheFrameChoosesTheNextOne)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({5, 5, 5})));
    EventLog log(*image);
    // Setting frame 0 after every frame makes it the next frame shown, so playing never advances.
    // Only the stop after five frames ends it.
    log.afterFrame = [&](TGIFPainter& painter) {
        painter.SetCurrentFrame(0);
        if (log.Shown().size() == 5)
            image->StopPainter(painter);
    };
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    EXPECT_EQ(log.Shown(), (std::vector<int>{0, 0, 0, 0, 0}));
}

// The wait after a frame, from its delay and the speed, with no time spent
// outside the waits.
TEST(Painter, WaitsFollowTheDelayItsLimitsAndTheSpeed)
{
    // wait is the expected pause in ms before frame 1. At speed 100 each delay unit gives 12 ms,
    // scaled by 100 / speed: delay 10 gives 120, at speed 200 it gives 60, and at speed 50 it
    // gives 240. Delay 1 is raised to 3 (36), and delay 0 or a missing control extension uses 10
    // (120).
    struct Case {
        const char* name;
        int delay;
        bool control;
        int speed;
        GifDrawOptions options;
        std::int32_t wait;
    } cases[] = {
        {"delay 1 is raised to 3", 1, true, 100, Animated, 36},
        {"delay 0 is the default 10", 0, true, 100, Animated, 120},
        {"no control extension: the default", 7, false, 100, Animated, 120},
        {"long delay with doAsync", 5000, true, 100, Animated, 60000},
        {"long delay without doAsync", 5000, true, 100, doAnimate, 12000},
        {"speed 200 halves", 10, true, 200, Animated, 60},
        {"speed 50 doubles", 10, true, 50, Animated, 240},
        {"speed 0 without doAsync", 10, true, 0, doAnimate, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        std::vector<FrameSpec> frames = OnePixelFrames({c.delay, 10});
        frames[0].control = c.control;
        auto image = Picture(AnimatedGif(1, 1, frames));
        image->AnimationSpeed = c.speed;
        auto canvas = Surface(1, 1, Grey);
        ASSERT_TRUE(PlayToTheEnd(*image, *canvas, c.options));
        std::vector<std::int32_t> waits = clock.Waits();
        // On the painter's thread nothing caps the wait: delay 5000 becomes a single 60000 ms
        // wait.
        if (c.options & doAsync) {
            // Frame 0 is shown at once; frame 1 after frame 0's delay.
            EXPECT_EQ(waits, (std::vector<std::int32_t>{c.wait}));
            continue;
        }
        // The first frame waits one unit; the rest comes in sleeps of at
        // most 100 ms between looks at the messages.
        ASSERT_FALSE(waits.empty());
        // Without doAsync a long delay is capped at 12000 ms. Speed 0 turns the first unit into
        // 12000 as well, so that case totals 12000 + 12000.
        const std::int32_t first = c.speed > 0 ? 12 : 12000;
        std::int32_t total = 0;
        // Every piece of the wait is at most 100 ms, and only their sum is fixed. For example, the
        // long delay without doAsync sums to 12 + 12000 = 12012.
        for (std::size_t i = 0; i < waits.size(); ++i) {
            EXPECT_LE(waits[i], 100);
            total += waits[i];
        }
        EXPECT_EQ(total, first + c.wait);
    }
}

TEST(Painter, HalfOfTheTimeSpentOutsideTheWaitComesOffTheNextOne)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10, 10})));
    EventLog log(*image);
    // Each handler call advances the fake clock by 20 ms. Half of that, 10 ms, comes off the 120
    // ms wait for delay 10, leaving 110.
    log.afterFrame = [&](TGIFPainter&) { clock.Advance(20); };  // drawing takes 20 ms
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    // There are two waits, after frames 0 and 1. The last frame ends the pass without a wait.
    EXPECT_EQ(clock.Waits(), (std::vector<std::int32_t>{110, 110}));
}

TEST(Painter, NegativeSpeedPlaysWithoutWaiting)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10, 10})));
    // A negative speed skips every wait, so the fake clock records none.
    image->AnimationSpeed = -1;
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    EXPECT_EQ(log.Shown(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(clock.Waits().empty());
}

TEST(Painter, SpeedZeroPausesUntilStopped)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    image->AnimationSpeed = 0;
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    TGIFPainter* painter = nullptr;
    image->CreatePainter(&painter, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    ASSERT_NE(painter, nullptr);
    image->StartPainter(*painter);
    // Gives the painter time to show frame 0 and settle into its wait after it.
    RunHeadlessLoopUntil([] { return false; }, 300);
    EXPECT_EQ(log.Shown(), (std::vector<int>{0}));
    image->StopPainter(*painter);
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return painter == nullptr; }, 5000));
    // Speed 0 turns the wait after frame 0 into a single InfiniteWait that only the stop ends. So
    // frame 1 is never drawn and no end is raised.
    EXPECT_EQ(clock.Waits(), (std::vector<std::int32_t>{InfiniteWait}));
    EXPECT_EQ(log.Count("before 1"), 0);
    EXPECT_EQ(log.Count("end"), 0);
}

// The next frame's bitmap is built on the painter's thread before the clock
// is read for its wait, so that building is counted as time outside it.
TEST(Painter, NextFrameIsBuiltBeforeTheClockIsRead)
{
    // Puts each clock reading into the same list as the frame builds. The list is under a mutex
    // because the painter's thread writes both kinds of entry.
    class OrderClock : public FakeClock {
    public:
        std::uint32_t Now() override
        {
            Note("clock");
            return FakeClock::Now();
        }
        void Note(const std::string& what)
        {
            std::lock_guard guard(mutex);
            order.push_back(what);
        }
        std::mutex mutex;
        std::vector<std::string> order;
    } clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    // The Starting stage of a progress report marks the start of a frame's bitmap build, and the
    // sender tells frame 1 apart from the others.
    image->OnProgress = [&](TObject* sender, TProgressStage stage, int, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::Starting)
            clock.Note(sender == image->Frame(1) ? "build 1" : "build other");
    };
    auto canvas = Surface(1, 1, Grey);
    ASSERT_TRUE(PlayToTheEnd(*image, *canvas, Animated));
    auto built = std::find(clock.order.begin(), clock.order.end(), "build 1");
    ASSERT_NE(built, clock.order.end());
    // A clock reading comes after the build of frame 1; that reading times the wait before frame 1
    // is shown.
    EXPECT_NE(std::find(built, clock.order.end(), "clock"), clock.order.end());
    EXPECT_EQ(std::count(clock.order.begin(), built, "clock"), 1) << "only the start's reading before it";
}

TEST(Painter, WakeEventOnlyForAsynchronousAnimationsThatCanBeWoken)
{
    auto twoFrames = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    auto oneFrame = Picture(AnimatedGif(1, 1, OnePixelFrames({10})));
    auto canvas = Surface(1, 1, Grey);
    // A wake event needs all of these: doAsync, doAnimate, more than one frame, and a speed of 0
    // or more. Each false row removes exactly one of them.
    struct Case {
        TGIFImage* image;
        GifDrawOptions options;
        int speed;
        bool wake;
    } cases[] = {
        {twoFrames.get(), Animated, 100, true},
        {twoFrames.get(), Animated, 0, true},
        {twoFrames.get(), Animated, -1, false},
        {twoFrames.get(), doAnimate | doLoop, 100, false},
        {twoFrames.get(), doAsync | doLoop, 100, false},
        {oneFrame.get(), Animated, 100, false},
    };
    for (const Case& c : cases) {
        c.image->AnimationSpeed = c.speed;
        // Constructed on the stack and never started; the test only asks whether it has a wake
        // event.
        TGIFPainter painter(*c.image, canvas->Canvas(), TRect{0, 0, 1, 1}, c.options, nullptr);
        EXPECT_EQ(painter.HasWakeEvent(), c.wake) << c.options << " at speed " << c.speed;
    }
}

TEST(Painter, DetachingLeavesAReferenceThatPointsToAnotherPainter)
{
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    auto canvas = Surface(1, 1, Grey);
    TGIFPainter* reference = nullptr;
    // Both painters share one reference, and each creation overwrites it, so it names the second
    // painter.
    TGIFPainter* first = image->CreatePainter(&reference, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    TGIFPainter* second = image->CreatePainter(&reference, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    ASSERT_EQ(reference, second);
    image->StopPainter(*first);
    // Stopping the first painter must not clear a reference that now names the second.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return image->PainterCount() == 1; }, 5000));
    EXPECT_EQ(reference, second);
    image->StopPainter(*second);
    // Only the painter the reference names clears it when that painter detaches.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return reference == nullptr; }, 5000));
}

TEST(Painter, LoadingAnotherFileEndsThePaintersFirst)
{
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    image->DrawOptions |= doDirectDraw;
    auto canvas = Surface(1, 1, Grey);
    // With doDirectDraw, drawing the picture starts a draw painter that paints this canvas itself.
    // The loop waits until it has drawn something.
    canvas->Canvas().Draw(0, 0, image.get());
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return PixelOf(*canvas, 0, 0) != Grey; }, 5000));
    const Bytes other = AnimatedGif(2, 2, OnePixelFrames({10, 10, 10}));
    TMemoryViewStream stream(other.data(), other.size());
    image->LoadFromStream(stream);
    // LoadFromStream returns only after the old painters have gone: none is left right away, and
    // the picture holds the new file's three frames.
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(image->DrawPainter(), nullptr);
    EXPECT_EQ(image->Frames().EntryCount(), 3);
}

// On the real clock: a painter in a ten-second delay ends as soon as it is
// stopped, drawing and reporting nothing more.
TEST(Painter, StoppingAPainterInALongDelayEndsItAtOnce)
{
    // Delay 1000 on the real clock means a wait far longer than the 2000 ms the stop is allowed
    // below.
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({1000, 10})));
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    TGIFPainter* painter = nullptr;
    image->CreatePainter(&painter, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    image->StartPainter(*painter);
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return log.Count("after 0") == 1; }, 5000));
    RunHeadlessLoopUntil([] { return false; }, 50);  // into the delay
    const std::uint32_t stopped = GetTickCount();
    image->StopPainter(*painter);
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return painter == nullptr; }, 5000));
    EXPECT_LT(GetTickCount() - stopped, 2000u);
    // There is no before 1, after 1 or end event, and frame 0 stays on the canvas.
    EXPECT_EQ(log.events, (std::vector<std::string>{"start", "before 0", "after 0"}));
    EXPECT_EQ(PixelOf(*canvas, 0, 0), Red);
}

TEST(Painter, QuitRequestDuringASynchronousWaitEndsThePainterAndStaysPending)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({500, 10})));
    EventLog log(*image);
    // Every frame handler posts a quit with code 7, so one is waiting during the delay after frame
    // 0.
    log.afterFrame = [](TGIFPainter&) { PostQuitRequest(7); };
    auto canvas = Surface(1, 1, Grey);
    // Without doAsync the painter plays inside this call, and CreatePainter returns nullptr. The
    // quit, seen between the short sleeps of the 500-unit delay, ends the painter before frame 1.
    EXPECT_EQ(image->CreatePainter(nullptr, canvas->Canvas(), doAnimate | doLoop, TRect{0, 0, 1, 1}), nullptr);
    EXPECT_EQ(log.Shown(), (std::vector<int>{0}));
    EXPECT_EQ(log.Count("end"), 0);
    int code = 0;
    // The painter leaves the quit request pending for the caller, and TakeQuitRequest finds it
    // here with its code.
    EXPECT_TRUE(TakeQuitRequest(&code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(image->PainterCount(), 0);
}

// A picture whose painter is held before its first frame, drawn without
// doDirectDraw: the draw waits for that frame.
class HeldPainter : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
        image_->DrawOptions = 1551;
        // Hold stops the painter at its first clock reading, before its first frame.
        clock_.Hold();
    }
    void TearDown() override
    {
        // The painter is released first so a held painter can go on and see its stop. The pending
        // quit is then taken, so StopAllPainters stops painters the ordinary way and not by force.
        clock_.Release();
        TakeQuitRequest();
        image_->StopAllPainters();
        EXPECT_EQ(image_->PainterCount(), 0);
    }

    FakeClock clock_;
    std::unique_ptr<TGIFImage> image_;
    std::unique_ptr<TBitmap> canvas_ = Surface(1, 1, Grey);
};

TEST_F(HeldPainter, QuitWhileWaitingForTheFirstFrameEndsTheDrawAndStaysPending)
{
    PostQuitRequest(5);
    // Posted before the draw: Draw, while waiting for the first frame, sees the quit and returns
    // without copying anything.
    canvas_->Canvas().Draw(0, 0, image_.get());
    EXPECT_EQ(PixelOf(*canvas_, 0, 0), Grey) << "nothing is copied";
    int code = 0;
    // Peek leaves the request in place; TearDown takes it.
    EXPECT_TRUE(PeekQuitRequest(&code));
    EXPECT_EQ(code, 5);
}

TEST_F(HeldPainter, QuitWhileStoppingTheDrawPainterReturnsAtOnce)
{
    // doDirectDraw makes the draw start a painter that the picture keeps as its DrawPainter.
    image_->DrawOptions |= doDirectDraw;
    canvas_->Canvas().Draw(0, 0, image_.get());
    ASSERT_NE(image_->DrawPainter(), nullptr);
    // Held there, it cannot see that it was stopped.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return clock_.HeldReads() == 1; }, 5000));
    PostQuitRequest(6);
    // With a quit pending, StopDrawPainter returns without waiting for the held painter. TearDown
    // later releases that painter and ends it.
    image_->StopDrawPainter();
    EXPECT_NE(image_->DrawPainter(), nullptr) << "not waited for";
    int code = 0;
    EXPECT_TRUE(PeekQuitRequest(&code));
    EXPECT_EQ(code, 6);
}

TEST(Painter, QuitWhileStoppingEveryPainterEndsThemByForce)
{
    // Counts the threads running before the test, so the test can check afterwards that the forced
    // end left none behind.
    const int threadsBefore = ThreadBaseline();
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    image->DrawOptions = 1551 | doDirectDraw;
    EventLog log(*image);
    auto canvas = Surface(1, 1, Grey);
    clock.GetStuck();  // the painter's first delay never ends by itself
    canvas->Canvas().Draw(0, 0, image.get());
    // Once the wait is recorded, nothing but a forced end gets it out.
    ASSERT_TRUE(RunHeadlessLoopUntil([&] { return clock.Waits().size() == 1; }, 5000));
    PostQuitRequest(4);
    // StopAllPainters sees the quit, ends the stuck painter by force, and takes the quit request
    // itself.
    image->StopAllPainters();
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(image->DrawPainter(), nullptr);
    EXPECT_FALSE(PeekQuitRequest()) << "taken, not posted again";
    EXPECT_EQ(SettledThreadCount(threadsBefore), threadsBefore);
}

TEST(Painter, ForcedEndWithdrawsThePendingCallAndDetaches)
{
    const int threadsBefore = ThreadBaseline();
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    bool handlerRan = false;
    // Any run of this handler would mean the queued call went through.
    image->OnBeforeFrame = [&](TObject*) { handlerRan = true; };
    auto canvas = Surface(1, 1, Grey);
    TGIFPainter* painter = nullptr;
    image->CreatePainter(&painter, canvas->Canvas(), Animated, TRect{0, 0, 1, 1});
    image->StartPainter(*painter);
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    // Polls up to 500 × 10 ms for the painter's call to the main thread to be queued. Nothing runs
    // the queue here, so the call stays pending.
    for (int i = 0; i < 500 && !queue.HasPendingCalls(); ++i)
        Sleep(10);
    ASSERT_TRUE(queue.HasPendingCalls());
    // KillPainters withdraws that queued call before it runs, ends the painter and clears its
    // reference, all before it returns.
    image->KillPainters();
    EXPECT_FALSE(handlerRan);
    EXPECT_FALSE(queue.HasPendingCalls());
    EXPECT_EQ(painter, nullptr);
    EXPECT_EQ(image->PainterCount(), 0);
    EXPECT_EQ(SettledThreadCount(threadsBefore), threadsBefore);
}

// The preview copies a picture while its painter builds frames on its own
// thread. Under ThreadSanitizer this shows any unguarded shared state.
TEST(Painter, CopyingAnAnimatingPictureIsSafe)
{
    std::vector<FrameSpec> frames;
    for (int i = 0; i < 12; ++i) {
        FrameSpec f;
        f.width = f.height = 96;
        // Twelve 96 by 96 frames, each filled with index 1, 2 or 3 in turn, all with a delay of 1.
        f.pixels.assign(96 * 96, static_cast<std::uint8_t>(i % 3 + 1));
        f.delay = 1;
        frames.push_back(f);
    }
    auto source = Picture(AnimatedGif(96, 96, frames));
    source->AnimationSpeed = -1;  // as fast as it can
    auto canvas = Surface(96, 96, Grey);
    TGIFPainter* painter = nullptr;
    source->CreatePainter(&painter, canvas->Canvas(), Animated | doLoopForever, TRect{0, 0, 96, 96});
    source->StartPainter(*painter);
    // Takes twenty copies while the painter runs. Each copy must hold all 12 frames, and the
    // source must still have its palette afterwards.
    for (int round = 0; round < 20; ++round) {
        TGIFImage copy;
        ASSERT_NO_THROW(copy.CopyFrom(source.get()));
        ASSERT_EQ(copy.Frames().EntryCount(), 12);
        EXPECT_TRUE(source->GraphicPalette());
        // Runs pending calls from the painter, so it keeps playing between copies.
        CheckSynchronize(1);
    }
    source->StopAllPainters();
    // StopAllPainters waits until the painter has gone, and by then it has cleared its reference.
    EXPECT_EQ(painter, nullptr);
}

} // namespace
