// Painters starting and stopping for a long time: an animated picture drawn
// 10 000 times, each time one pixel further (as arrow keys move the star),
// so that every draw ends one painter and starts another; then a long
// playback. The threads of the process and the live graphics objects must
// come back to where they started; resident memory is printed as a trend
// after a warm-up. Run it in a sanitizer build to have LeakSanitizer check
// the end.
//
//   bench_painter_soak [cycles] [playback seconds]

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "platform/core/Stream.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/ThreadCount.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfiles::ThreadCount;

constexpr int Side = 48;

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Threads that have just destroyed themselves leave a moment later.
int SettledThreadCount(int atMost)
{
    int count = ThreadCount();
    for (int i = 0; i < 300 && count > atMost; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = ThreadCount();
    }
    return count;
}

// Four frames of the picture's size, each restored to the background after
// it is shown, so that every painter makes its three buffers; looping
// without end.
std::unique_ptr<TGIFImage> Animation()
{
    auto image = std::make_unique<TGIFImage>();
    const std::uint8_t table[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    TMemoryViewStream tableStream(table, sizeof table);
    image->ScreenHeader().GlobalColors().ReadTable(tableStream, 4);
    for (int f = 0; f < 4; ++f) {
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->ResizeFrame(0, 0, Side, Side);
        for (int i = 0; i < Side * Side; ++i)
            frame->Pixels()[i] = static_cast<std::uint8_t>((i / Side + f) % 4);
        auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
        control->SetDelay(2);
        control->SetDisposal(2);
        control->SetTransparent(true);
        control->SetTransparentIndex(0);
        frame->ExtensionBlocks().Append(std::move(control));
        if (f == 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(*frame);
            loop->LoopCount = 0;  // endless
            frame->ExtensionBlocks().Append(std::move(loop));
        }
        image->AddFrame(std::move(frame));
    }
    image->DrawOptions = DefaultGifDrawOptions | doDirectDraw;
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int playbackSeconds = argc > 2 ? std::atoi(argv[2]) : 600;
    TBitmap window;
    window.SetPixelFormat(TPixelFormat::pf32bit);
    window.SetSize(400, 300);
    auto image = Animation();
    // A first playing builds what stays (the frames' bitmaps, the window's
    // context, the runtime's own helper threads): the baseline is after it.
    window.Canvas().Draw(0, 0, image.get());
    RunHeadlessLoopUntil([] { return false; }, 500);
    image->StopAllPainters();
    const int threadsBefore = SettledThreadCount(0);
    const gdi::DWORD objectsBefore = gdi::GetGdiObjectCount();

    std::printf("start: %d threads, %lu graphics objects, %ld KiB resident\n", threadsBefore,
                static_cast<unsigned long>(objectsBefore), ResidentKiB());
    const auto started = std::chrono::steady_clock::now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        // One pixel right, then back: a new place every time.
        window.Canvas().Draw(100 + cycle % 2, 100, image.get());
        CheckSynchronize(0);
        if (cycle % 1000 == 0)
            std::printf("cycle %5d: %d threads, %ld KiB resident\n", cycle, ThreadCount(), ResidentKiB());
    }
    const double cycleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    image->StopAllPainters();
    std::printf("%d start/stop cycles in %.1f s (%.2f ms each)\n", cycles, cycleSeconds,
                1000.0 * cycleSeconds / cycles);
    const int threadsAfter = SettledThreadCount(threadsBefore);
    const gdi::DWORD objectsAfter = gdi::GetGdiObjectCount();
    std::printf("after the cycles: %d threads (%s), %lu graphics objects (%s)\n", threadsAfter,
                threadsAfter == threadsBefore ? "at baseline" : "NOT at baseline",
                static_cast<unsigned long>(objectsAfter), objectsAfter == objectsBefore ? "at baseline" : "NOT at baseline");

    if (playbackSeconds > 0) {
        window.Canvas().Draw(10, 10, image.get());
        for (int minute = 0; minute * 60 < playbackSeconds; ++minute) {
            RunHeadlessLoopUntil([] { return false; }, std::min(60, playbackSeconds - minute * 60) * 1000);
            std::printf("playback %3d s: %d threads, %lu graphics objects, %ld KiB resident\n",
                        std::min(60 * (minute + 1), playbackSeconds), ThreadCount(),
                        static_cast<unsigned long>(gdi::GetGdiObjectCount()), ResidentKiB());
        }
        image->StopAllPainters();
    }
    const bool ok = SettledThreadCount(threadsBefore) == threadsBefore && gdi::GetGdiObjectCount() == objectsBefore;
    std::printf("end: %s\n", ok ? "threads and graphics objects at baseline" : "NOT at baseline");
    return ok ? 0 : 1;
}
