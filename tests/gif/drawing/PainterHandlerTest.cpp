// Painter handlers that stop, replace, move or destroy their own picture:
// the painter blocked in the call that runs the handler must neither hang
// whoever waits for it nor touch the picture after the handler is done.

#include "tests/gif/drawing/PainterSupport.h"

#include "gif/drawing/GIFPalettes.h"
#include "platform/core/MainThread.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace gifdraw;

namespace {

enum class Action { Reload, Empty, Move, Destroy };
enum class When { AfterFirstFrame, PaintingEnd };

struct HandlerCase {
    const char* name;
    When when;
    Action action;
};

const HandlerCase HandlerCases[] = {
    {"OnPaintingEnd loads the next file", When::PaintingEnd, Action::Reload},
    {"OnAfterFrame loads the next file", When::AfterFirstFrame, Action::Reload},
    {"OnAfterFrame empties the picture", When::AfterFirstFrame, Action::Empty},
    {"OnAfterFrame draws the picture elsewhere", When::AfterFirstFrame, Action::Move},
    {"OnPaintingEnd draws the picture elsewhere", When::PaintingEnd, Action::Move},
    {"OnAfterFrame destroys the picture", When::AfterFirstFrame, Action::Destroy},
    {"OnPaintingEnd destroys the picture", When::PaintingEnd, Action::Destroy},
};

const TRect Here{0, 0, 1, 1};
const TRect Elsewhere{5, 3, 6, 4};

class OwnPicture : public ::testing::TestWithParam<std::tuple<HandlerCase, bool>> {};

// The draw painter's handler acts once on its picture; the draw and every
// painter then end, and a painter that ran the handler draws nothing more.
TEST_P(OwnPicture, HandlerActsOnItsOwnPicture)
{
    const auto& [c, async] = GetParam();
    const int baseline = ThreadBaseline();
    FakeClock clock;
    const Bytes next = AnimatedGif(3, 1, OnePixelFrames({10, 10, 10}));
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    image->DrawOptions = doAnimate | doDirectDraw | (async ? doAsync : 0);
    auto canvas = Surface(10, 5, Grey);
    bool acted = false;
    TGIFPainter* actor = nullptr;
    int eventsAfterActing = 0;
    std::vector<TRect> starts;
    image->OnPaintingStart = [&](TObject* sender) { starts.push_back(static_cast<TGIFPainter*>(sender)->TargetRect()); };

    auto act = [&](TObject* sender) {
        if (acted) {
            eventsAfterActing += sender == actor;
            return;
        }
        acted = true;
        actor = static_cast<TGIFPainter*>(sender);
        switch (c.action) {
        case Action::Reload: {
            TMemoryViewStream stream(next.data(), next.size());
            image->LoadFromStream(stream);
            break;
        }
        case Action::Empty: image->ResetPicture(); break;
        case Action::Move: canvas->Canvas().StretchDraw(Elsewhere, image.get()); break;
        case Action::Destroy: image.reset(); break;
        }
    };
    image->OnAfterFrame = [&](TObject* sender) {
        if (c.when == When::AfterFirstFrame)
            act(sender);
        else
            eventsAfterActing += acted && sender == actor;
    };
    image->OnPaintingEnd = [&](TObject* sender) {
        if (c.when == When::PaintingEnd)
            act(sender);
        else
            eventsAfterActing += acted && sender == actor;
    };

    // Moved from an asynchronous painter's handler, a painter at the new
    // place takes over.
    const bool moves = c.action == Action::Move && async;
    {
        HangGuard guard(c.name, 30);
        canvas->Canvas().StretchDraw(Here, image.get());
        ASSERT_TRUE(RunHeadlessLoopUntil([&] { return acted && (!moves || starts.size() == 2); }, 20000));
        if (image)
            image->StopAllPainters();
        // A painter let go ends after its handler: its end runs here. (The
        // guard's own thread is the one above the baseline.)
        EXPECT_TRUE(RunHeadlessLoopUntil([&] { return ThreadCount() <= baseline + 1; }, 10000));
    }
    // A synchronous run's handler draws inside the draw, which does
    // nothing: that painter plays on (after frame 1, end).
    const bool playsOn = c.action == Action::Move && !async && c.when == When::AfterFirstFrame;
    EXPECT_EQ(eventsAfterActing, playsOn ? 2 : 0);
    EXPECT_EQ(starts, (moves ? std::vector<TRect>{Here, Elsewhere} : std::vector<TRect>{Here}));
    if (image) {
        EXPECT_EQ(image->PainterCount(), 0);
        EXPECT_EQ(image->DrawPainter(), nullptr);
        EXPECT_EQ(image->Frames().EntryCount(), c.action == Action::Reload ? 3 : c.action == Action::Empty ? 0 : 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, OwnPicture, ::testing::Combine(::testing::ValuesIn(HandlerCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param) ? "Async" : "Sync") +
                                    std::to_string(info.index / 2);
                         });

// A picture drawn into its cache (without doDirectDraw) waits for the first
// frame; a handler that destroys the picture meanwhile ends that wait.
TEST(OwnPicture, DestroyedWhileTheDrawWaitsForTheFirstFrame)
{
    const int baseline = ThreadBaseline();
    FakeClock clock;
    auto image = Picture(AnimatedGif(2, 1, OnePixelFrames({10, 10})));
    image->DrawOptions = doAsync | doAnimate;
    image->OnPaintingStart = [&](TObject*) { image.reset(); };
    auto canvas = Surface(2, 1, Grey);
    {
        HangGuard guard("the buffered draw", 30);
        canvas->Canvas().StretchDraw(Here, image.get());
        EXPECT_TRUE(RunHeadlessLoopUntil([&] { return ThreadCount() <= baseline + 1; }, 10000));
    }
    EXPECT_EQ(image, nullptr);
}

// The picture's change notification comes on the main thread and never
// under the cache lock, so that a handler that redraws can neither run on
// a painter's thread nor deadlock against one: for frames built by the
// painter's thread and by the main thread after a palette change, and for
// a palette set on a picture that has its bitmap.
TEST(OwnPicture, ChangeNotificationsComeOnTheMainThreadOutsideTheLock)
{
    FakeClock clock;
    auto image = Picture(AnimatedGif(1, 1, OnePixelFrames({10, 10})));
    std::vector<std::pair<bool, bool>> seen;  // (on the main thread, lock held)
    image->OnChange = [&](TObject*) {
        seen.emplace_back(IsMainThread(), image->CacheLock().HeldByCallingThread());
    };
    image->SetPaletteModified(true);
    auto canvas = Surface(1, 1, Grey);
    {
        HangGuard guard("the painter", 30);
        ASSERT_TRUE(PlayToTheEnd(*image, *canvas, doAsync | doAnimate));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>(2, {true, false})));

    image->PictureBitmap();
    seen.clear();
    image->SetGraphicPalette(MakeCubePalette());
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>(1, {true, false})));
}

} // namespace
