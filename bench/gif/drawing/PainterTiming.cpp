// How well an animation keeps time: a 100-frame animation with delays of 4
// (48 ms at speed 100) plays for ten seconds onto a canvas; every frame's
// drawing is stamped in microseconds on the main thread. By design an
// interval is 12 x delay plus half the time spent outside the wait, so each
// interval is set against 48 ms + half of its measured overhead (the
// interval minus the time the painter actually waited).
//
//   bench_painter_timing [seconds]

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/drawing/GIFPainter.h"
#include "gif/model/GIFControlExtension.h"
#include "platform/core/Clock.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

constexpr int FrameCount = 100;
constexpr int Side = 64;
constexpr int FrameDelay = 4;

std::int64_t Microseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The system's clock, noting how long every wait of the painter really took.
class MeasuringClock : public TPainterClock {
public:
    std::uint32_t Now() override { return timeGetTime(); }
    bool WaitForWake(TEvent* wake, std::int32_t ms) override
    {
        const std::int64_t start = Microseconds();
        const bool woken = wake == nullptr || wake->WaitFor(ms) != wrTimeout;
        std::lock_guard guard(mutex_);
        waits_.push_back({start, Microseconds()});
        return woken;
    }
    void Sleep(std::int32_t ms) override { ::Sleep(ms); }

    struct Wait {
        std::int64_t start, end;
    };
    std::vector<Wait> Waits()
    {
        std::lock_guard guard(mutex_);
        return waits_;
    }

private:
    std::mutex mutex_;
    std::vector<Wait> waits_;
};

std::unique_ptr<TGIFImage> Animation()
{
    auto image = std::make_unique<TGIFImage>();
    std::vector<std::uint8_t> table(256 * 3);
    for (int i = 0; i < 256; ++i)
        table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = static_cast<std::uint8_t>(i);
    TMemoryViewStream tableStream(table.data(), table.size());
    image->ScreenHeader().GlobalColors().ReadTable(tableStream, 256);
    for (int f = 0; f < FrameCount; ++f) {
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->ResizeFrame(0, 0, Side, Side);
        std::fill(frame->Pixels(), frame->Pixels() + Side * Side, static_cast<std::uint8_t>(f * 2));
        auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
        control->SetDelay(FrameDelay);
        frame->ExtensionBlocks().Append(std::move(control));
        image->AddFrame(std::move(frame));
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    MeasuringClock clock;
    SetPainterClock(&clock);
    auto image = Animation();
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf32bit);
    canvas.SetSize(Side, Side);
    std::vector<std::int64_t> painted;
    canvas.OnChange = [&](TObject*) { painted.push_back(Microseconds()); };

    TGIFPainter* painter = nullptr;
    image->CreatePainter(&painter, canvas.Canvas(), doAsync | doAnimate | doLoop | doLoopForever,
                         TRect{0, 0, Side, Side});
    image->StartPainter(*painter);
    RunHeadlessLoopUntil([] { return false; }, seconds * 1000);
    image->StopAllPainters();
    SetPainterClock(nullptr);

    // Interval i runs from frame i's drawing to frame i + 1's; the wait in
    // between is the one that started after frame i was drawn.
    const std::vector<MeasuringClock::Wait> waits = clock.Waits();
    std::vector<double> intervals, expected, deviations;
    for (std::size_t i = 1; i + 1 < painted.size(); ++i) {  // the first interval has no wait before it
        auto wait = std::find_if(waits.begin(), waits.end(),
                                 [&](const MeasuringClock::Wait& w) { return w.start >= painted[i]; });
        if (wait == waits.end() || wait->end > painted[i + 1])
            continue;
        const double interval = (painted[i + 1] - painted[i]) / 1000.0;
        const double overhead = interval - (wait->end - wait->start) / 1000.0;
        intervals.push_back(interval);
        expected.push_back(12.0 * FrameDelay + overhead / 2);
        deviations.push_back(std::abs(interval - expected.back()));
    }
    if (intervals.empty()) {
        std::printf("no intervals measured\n");
        return 1;
    }
    const double meanInterval = std::accumulate(intervals.begin(), intervals.end(), 0.0) / intervals.size();
    const double meanExpected = std::accumulate(expected.begin(), expected.end(), 0.0) / expected.size();
    std::sort(deviations.begin(), deviations.end());
    const double p99 = deviations[std::min(deviations.size() - 1, deviations.size() * 99 / 100)];
    const double off = 100.0 * (meanInterval - meanExpected) / meanExpected;
    std::printf("frames drawn: %zu in %d s, intervals measured: %zu\n", painted.size(), seconds, intervals.size());
    std::printf("mean interval %.3f ms, 48 ms + half the overhead %.3f ms: %+.2f %% (goal within 1 %%) %s\n",
                meanInterval, meanExpected, off, std::abs(off) <= 1.0 ? "ok" : "MISSED");
    std::printf("99th percentile of the deviation per interval: %.3f ms (goal under 4 ms) %s\n", p99,
                p99 < 4.0 ? "ok" : "MISSED");
    return 0;
}
