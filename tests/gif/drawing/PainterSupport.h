#pragma once
// Animated pictures, a clock that only pretends to wait, and a recorder of
// painter events, shared by the painter and composition tests.

#include "gif/drawing/GIFPainter.h"
#include "tests/gif/drawing/GifDrawSupport.h"
#include "tests/support/ThreadCount.h"

#include "platform/core/ThreadCallQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gifdraw {

// One frame of an animation over the four-colour table (black, red, green,
// blue). pixels are one colour index per pixel, width x height of them.
struct FrameSpec {
    int left = 0, top = 0, width = 1, height = 1;
    Bytes pixels{1};
    int delay = 0;
    int disposal = 0;
    int transparent = -1;         // the transparent index, or none
    bool control = true;          // with a graphic control extension
    std::optional<int> loopCount; // a looping extension in front of the frame
    // The disposals of further control extensions written in front of the
    // frame's own one (which comes last).
    std::vector<int> earlierDisposals = {};
};

// A picture of the frames on a screen of screenW x screenH with the
// four-colour global table; backgroundIndex is the screen's background.
inline Bytes AnimatedGif(int screenW, int screenH, const std::vector<FrameSpec>& frames, int backgroundIndex = 0)
{
    Bytes out = gifbuild::Header(screenW, screenH, 0);
    out[10] = 0x81;
    out[11] = static_cast<std::uint8_t>(backgroundIndex);
    gifbuild::Append(out, Table({gdi::RGB(0, 0, 0), gdi::RGB(255, 0, 0), gdi::RGB(0, 255, 0), gdi::RGB(0, 0, 255)}));
    for (const FrameSpec& f : frames) {
        if (f.loopCount)
            gifbuild::Append(out, gifbuild::Application("NETSCAPE2.0",
                                                        gifbuild::SubBlocks({1, static_cast<std::uint8_t>(*f.loopCount),
                                                                             static_cast<std::uint8_t>(*f.loopCount >> 8)})));
        for (int disposal : f.earlierDisposals)
            gifbuild::Append(out, gifbuild::ControlExtension(static_cast<std::uint8_t>(disposal << 2), f.delay, 0));
        if (f.control) {
            const std::uint8_t flags =
                static_cast<std::uint8_t>((f.disposal << 2) | (f.transparent >= 0 ? 0x01 : 0x00));
            gifbuild::Append(out, gifbuild::ControlExtension(flags, f.delay,
                                                             static_cast<std::uint8_t>(f.transparent < 0 ? 0 : f.transparent)));
        }
        gifbuild::Append(out, gifbuild::Descriptor(f.left, f.top, f.width, f.height));
        out.push_back(2);
        gifbuild::Append(out, gifbuild::SubBlocks(gifbuild::LzwEncode(f.pixels, 2)));
    }
    gifbuild::Append(out, gifbuild::Trailer);
    return out;
}

// Frames of one pixel each, with the given delays.
inline std::vector<FrameSpec> OnePixelFrames(std::initializer_list<int> delays)
{
    std::vector<FrameSpec> frames;
    std::uint8_t colour = 1;
    for (int delay : delays) {
        FrameSpec f;
        f.pixels = {colour};
        f.delay = delay;
        frames.push_back(f);
        colour = static_cast<std::uint8_t>(colour % 3 + 1);
    }
    return frames;
}

// A clock on which time moves only when a painter waits (by the whole wait)
// or when a test moves it. Waits without limit, and waits on the "stuck"
// gate, block for real.
class FakeClock : public TPainterClock {
public:
    explicit FakeClock(bool install = true) : installed_(install)
    {
        if (installed_)
            SetPainterClock(this);
    }
    ~FakeClock() override
    {
        if (installed_)
            SetPainterClock(nullptr);
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::uint32_t Now() override
    {
        if (held_) {
            ++waitingAtHold_;
            holdGate_.WaitFor(InfiniteWait);
        }
        std::lock_guard guard(mutex_);
        return now_;
    }
    bool WaitForWake(TEvent* wake, std::int32_t ms) override
    {
        Record(ms);
        if (stuck_)
            stuckGate_.WaitFor(InfiniteWait);
        if (wake == nullptr)
            return true;
        if (ms < 0)
            return wake->WaitFor(InfiniteWait) == wrSignaled;
        if (wake->WaitFor(0) == wrSignaled)
            return true;
        Advance(ms);
        return false;
    }
    void Sleep(std::int32_t ms) override
    {
        Record(ms);
        Advance(ms);
    }

    void Advance(std::int32_t ms)
    {
        std::lock_guard guard(mutex_);
        now_ += static_cast<std::uint32_t>(ms);
    }
    std::vector<std::int32_t> Waits()
    {
        std::lock_guard guard(mutex_);
        return waits_;
    }
    // From now on every wait blocks until the waiting thread is forced to
    // end; nothing else wakes it.
    void GetStuck() { stuck_ = true; }
    // While held, a painter that reads the clock (first at the start of its
    // run) waits there.
    void Hold() { held_ = true; }
    void Release()
    {
        held_ = false;
        holdGate_.SetEvent();
    }
    // How many reads of the clock have been held so far.
    int HeldReads() const { return waitingAtHold_.load(); }

private:
    void Record(std::int32_t ms)
    {
        std::lock_guard guard(mutex_);
        waits_.push_back(ms);
    }

    bool installed_;
    std::mutex mutex_;
    std::uint32_t now_ = 1000;
    std::vector<std::int32_t> waits_;
    std::atomic<bool> stuck_{false};
    TEvent stuckGate_;
    std::atomic<bool> held_{false};
    std::atomic<int> waitingAtHold_{0};
    TEvent holdGate_{true, false};
};

// The painter events of a picture as text: "start", "before 0", "after 0",
// "repeat", "end".
class EventLog {
public:
    explicit EventLog(TGIFImage& image)
    {
        image.OnPaintingStart = [this](TObject*) { events.push_back("start"); };
        image.OnBeforeFrame = [this](TObject* sender) { events.push_back("before " + FrameOf(sender)); };
        image.OnAfterFrame = [this](TObject* sender) {
            events.push_back("after " + FrameOf(sender));
            if (afterFrame)
                afterFrame(*static_cast<TGIFPainter*>(sender));
        };
        image.OnRepeat = [this](TObject*) { events.push_back("repeat"); };
        image.OnPaintingEnd = [this](TObject*) { events.push_back("end"); };
    }

    // The frames shown, in order.
    std::vector<int> Shown() const
    {
        std::vector<int> shown;
        for (const std::string& e : events)
            if (e.rfind("after ", 0) == 0)
                shown.push_back(std::stoi(e.substr(6)));
        return shown;
    }
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& e : events)
            n += e == name;
        return n;
    }

    std::vector<std::string> events;
    // Runs after each frame, on the main thread, with the painter.
    std::function<void(TGIFPainter&)> afterFrame;

private:
    static std::string FrameOf(TObject* sender)
    {
        return std::to_string(static_cast<TGIFPainter*>(sender)->CurrentFrame());
    }
};

// Starts an asynchronous painter for the whole of canvas and serves the
// call queue until it has detached (or the seconds are over). Answers
// whether it ended.
inline bool PlayToTheEnd(TGIFImage& image, TBitmap& canvas, GifDrawOptions options, int seconds = 20)
{
    TGIFPainter* painter = nullptr;
    image.CreatePainter(&painter, canvas.Canvas(), options, TRect{0, 0, canvas.PixelWidth(), canvas.PixelHeight()});
    if (painter == nullptr)
        return true;
    image.StartPainter(*painter);
    if (RunHeadlessLoopUntil([&] { return painter == nullptr; }, seconds * 1000))
        return true;
    // It must not outlive the variable that refers to it.
    image.StopAllPainters();
    return false;
}

using testfiles::ThreadCount;

// The thread count to come back to. A first thread makes some runtimes
// (ThreadSanitizer's) start a helper thread of their own, so one is started
// and joined before counting.
inline int SettledThreadCount(int atMost = -1);
inline int ThreadBaseline()
{
    std::thread([] {}).join();
    return SettledThreadCount();
}

// The thread count once threads that are just ending have gone (a painter
// that destroyed itself leaves its system thread a moment later): waits up
// to two seconds for it to come down to at most `atMost`, or, given
// nothing, for it to stay the same for a tenth of a second.
inline int SettledThreadCount(int atMost)
{
    int count = ThreadCount();
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = ThreadCount();
        if (atMost >= 0 ? now <= atMost : (now == count && i >= 10))
            return now;
        count = now;
    }
    return count;
}

// A hang shows as a test that never returns; this ends the process with a
// message instead when a scope takes longer than it may.
class HangGuard {
public:
    HangGuard(const std::string& what, int seconds)
        : watchdog_([this, what, seconds] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "HANG: %s did not return within %d s\n", what.c_str(), seconds);
                  std::_Exit(3);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard guard(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watchdog_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

} // namespace gifdraw
