// Building a full-HD frame's bitmap and drawing it onto a 32-bit canvas of
// the same size, opaque and through its mask, and drawing it again from the
// cached bitmap; building the bitmap alone, plainly and dithered onto the
// colour cube; memcpy of the canvas's bytes in the same run is the
// yardstick. The ratios are printed after the table.

#include "gif/model/GIFControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <benchmark/benchmark.h>

#include "bench/MemcpyYardstick.h"
#include "bench/RatioReporter.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int FrameWidth = 1920;
constexpr int FrameHeight = 1080;

// A picture of one full-screen frame over a 256-colour global table: a
// picture in a border of index 0 an eighth of the size wide, like a logo or
// sprite on a transparent background (when asked).
std::unique_ptr<TGIFImage> FullScreenPicture(bool transparent)
{
    auto image = std::make_unique<TGIFImage>();
    std::vector<std::uint8_t> table(256 * 3);
    for (int i = 0; i < 256; ++i) {
        table[3 * i] = static_cast<std::uint8_t>(i);
        table[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        table[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
    TMemoryViewStream tableStream(table.data(), table.size());
    image->ScreenHeader().GlobalColors().ReadTable(tableStream, 256);
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    frame->ResizeFrame(0, 0, FrameWidth, FrameHeight);
    std::uint8_t* pixels = frame->Pixels();
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            const bool border = x < FrameWidth / 8 || x >= FrameWidth - FrameWidth / 8 || y < FrameHeight / 8 ||
                                y >= FrameHeight - FrameHeight / 8;
            pixels[y * FrameWidth + x] = border ? 0 : static_cast<std::uint8_t>(1 + (x * 31 + y * 7) % 255);
        }
    if (transparent) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
        control->SetTransparent(true);
        control->SetTransparentIndex(0);
        frame->ExtensionBlocks().Append(std::move(control));
    }
    image->AddFrame(std::move(frame));
    return image;
}

std::unique_ptr<TBitmap> Canvas32()
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(FrameWidth, FrameHeight);
    return bitmap;
}

void BuildAndDraw(benchmark::State& state, bool transparent)
{
    auto image = FullScreenPicture(transparent);
    auto canvas = Canvas32();
    TGIFSubImage& frame = *image->Frame(0);
    const TRect area{0, 0, FrameWidth, FrameHeight};
    for (auto _ : state) {
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        image->DrawInto(canvas->Canvas(), area);
        benchmark::ClobberMemory();
    }
}

void Build(benchmark::State& state, bool dithered)
{
    auto image = FullScreenPicture(false);
    if (dithered)
        image->DrawOptions = doDither;  // dithers whatever the display
    TGIFSubImage& frame = *image->Frame(0);
    for (auto _ : state) {
        frame.ReleaseBitmap();
        benchmark::DoNotOptimize(frame.EnsureBitmap());
    }
}

void RepeatDraw(benchmark::State& state, bool transparent)
{
    auto image = FullScreenPicture(transparent);
    auto canvas = Canvas32();
    const TRect area{0, 0, FrameWidth, FrameHeight};
    image->DrawInto(canvas->Canvas(), area);
    for (auto _ : state) {
        image->DrawInto(canvas->Canvas(), area);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_CAPTURE(BuildAndDraw, opaque, false)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_CAPTURE(BuildAndDraw, transparent, true)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_CAPTURE(Build, plain, false)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_CAPTURE(Build, dithered, true)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_CAPTURE(RepeatDraw, opaque, false)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK_CAPTURE(RepeatDraw, transparent, true)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv)
{
    yardstick::Register("Memcpy", std::size_t{FrameWidth} * FrameHeight * 4, 5);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Drawing writes into a canvas that exists: the reused buffer is the
    // yardstick of the goals; the fresh one is shown beside it.
    std::cout << "\nratios to memcpy of " << FrameWidth << " x " << FrameHeight << " x 4 bytes, fastest of 5:\n";
    reporter.Goal("GIF build + draw 1080p, opaque, vs memcpy", "BuildAndDraw/opaque", "Memcpy/reused", 3);
    reporter.Goal("GIF build + draw 1080p, transparent, vs memcpy", "BuildAndDraw/transparent", "Memcpy/reused", 3);
    reporter.Goal("GIF repeat draw, opaque, vs memcpy", "RepeatDraw/opaque", "Memcpy/reused", 1.2);
    reporter.Goal("GIF repeat draw, transparent, vs memcpy", "RepeatDraw/transparent", "Memcpy/reused", 1.2);
    reporter.Goal("GIF dithered frame build vs memcpy", "Build/dithered", "Memcpy/reused", 40);
    for (const char* name : {"BuildAndDraw/opaque", "BuildAndDraw/transparent", "Build/plain"})
        reporter.PrintRatio(name, "Memcpy/fresh", "reported");
    reporter.PrintRatio("Build/dithered", "Build/plain", "reported");
    benchmark::Shutdown();
    return 0;
}
