// Block transfer speed against memcpy of the target's bytes, measured in
// one run: SRCCOPY of a full-HD 32-bit bitmap, an 8-bit indexed one and a
// 24-bit one onto 32 bits, and doubling stretches in both sampling modes.

#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include "bench/MemcpyYardstick.h"
#include "bench/RatioReporter.h"

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace gdi;

namespace {

// Every surface in the run is this size, 1920 x 1080. The stretch source is half of it on each
// side, 960 x 540, which is doubled back to full size.
constexpr int SurfaceWidth = 1920;
constexpr int SurfaceHeight = 1080;

// Holds a memory device context with a DIB section selected into it, filled with a fixed byte
// pattern. The destructor body runs before the members are destroyed, so the original object is
// put back before bitmap and dc are released in reverse order.
struct Surface {
    UniqueDC dc;
    UniqueBitmap bitmap;
    HGDIOBJ previous{};

    Surface(int width, int height, int bits)
    {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row 0 is the top row.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biBitCount = static_cast<WORD>(bits);
        // An 8-bit indexed source needs a 256-entry colour table for its indices to map onto
        // 32-bit colours.
        if (bits == 8) {
            info.bmiHeader.biClrUsed = 256;
            for (int i = 0; i < 256; ++i)
                info.bmiColors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
        }
        void* bits_ = nullptr;
        dc = UniqueDC(CreateCompatibleDC({}));
        bitmap = UniqueBitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits_));
        auto* bytes = static_cast<BYTE*>(bits_);
        // Rows carry no padding at these sizes: 1920 x 3 = 5760 and 960 x 4 = 3840 are multiples
        // of 4. So for the 24-bit source the size is 1920 x 1080 x 24 / 8 = 6,220,800 bytes, all
        // of it filled.
        std::size_t size = static_cast<std::size_t>(width) * height * bits / 8;
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<BYTE>(i * 31 + (i >> 9));
        previous = SelectObject(dc.get(), bitmap.get());
    }
    ~Surface() { SelectObject(dc.get(), previous); }
};

void Blit(benchmark::State& state, int sourceBits)
{
    // The target is always 32-bit, so 8-bit and 24-bit sources are converted during the copy.
    Surface source(SurfaceWidth, SurfaceHeight, sourceBits), target(SurfaceWidth, SurfaceHeight, 32);
    for (auto _ : state) {
        BitBlt(target.dc.get(), 0, 0, SurfaceWidth, SurfaceHeight, source.dc.get(), 0, 0, SRCCOPY);
        // Keeps the compiler from treating the writes into the target as unobserved.
        benchmark::ClobberMemory();
    }
}

void Stretch(benchmark::State& state, int mode)
{
    Surface source(SurfaceWidth / 2, SurfaceHeight / 2, 32), target(SurfaceWidth, SurfaceHeight, 32);
    // The mode is set on the destination context, whose mode is the one StretchBlt samples with.
    SetStretchBltMode(target.dc.get(), mode);
    for (auto _ : state) {
        StretchBlt(target.dc.get(), 0, 0, SurfaceWidth, SurfaceHeight, source.dc.get(), 0, 0, SurfaceWidth / 2, SurfaceHeight / 2, SRCCOPY);
        benchmark::ClobberMemory();
    }
}


} // namespace

int main(int argc, char** argv)
{
    // The yardstick copies 1920 x 1080 x 4 = 8,294,400 bytes, the size of the 32-bit target.
    yardstick::Register("memcpy_1920x1080x32", std::size_t{SurfaceWidth} * SurfaceHeight * 4);
    benchmark::RegisterBenchmark("srccopy_32_to_32", Blit, 32)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("srccopy_8_to_32", Blit, 8)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("srccopy_24_to_32", Blit, 24)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stretch_2x_coloroncolor", Stretch, COLORONCOLOR)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stretch_2x_halftone", Stretch, HALFTONE)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A blit writes into a bitmap that exists: the reused buffer is its
    // yardstick; the fresh one is shown beside it.
    std::cout << "\nratios to memcpy of the same 1920x1080x32 bytes:\n";
    // The last argument is the allowed ratio. The plain 32-bit copy is held to 1.2, and the two
    // conversions get 2.0.
    reporter.Goal("SRCCOPY 32 -> 32 vs memcpy", "srccopy_32_to_32", "memcpy_1920x1080x32/reused", 1.2);
    reporter.Goal("SRCCOPY 8 -> 32 vs memcpy", "srccopy_8_to_32", "memcpy_1920x1080x32/reused", 2.0);
    reporter.Goal("SRCCOPY 24 -> 32 vs memcpy", "srccopy_24_to_32", "memcpy_1920x1080x32/reused", 2.0);
    // The stretches have no goal and are only printed, against the fresh buffer.
    for (const char* name : {"srccopy_32_to_32", "srccopy_8_to_32", "srccopy_24_to_32", "stretch_2x_coloroncolor",
                             "stretch_2x_halftone"})
        reporter.PrintRatio(name, "memcpy_1920x1080x32/fresh", "reported");
    benchmark::Shutdown();
    return 0;
}
