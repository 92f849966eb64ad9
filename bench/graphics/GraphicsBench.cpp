// Picture loading against the work it cannot avoid: a 12-megapixel JPEG
// through TJPEGImage versus libjpeg decoding into a plain buffer, and a 4K
// 24-bit BMP through TBitmap versus memcpy of its pixel bytes, into a
// reused buffer and into a fresh one.

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Jpeg.h"

#include <benchmark/benchmark.h>

#include "bench/MemcpyYardstick.h"
#include "bench/RatioReporter.h"
#include "tests/graphics/JpegEncode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

#include <jpeglib.h>

namespace {

// 4000 x 3000 is 12,000,000 pixels, so each RGB buffer below holds 36,000,000 bytes.
constexpr int PhotoWidth = 4000, PhotoHeight = 3000;
// 3840 x 2160 is 8,294,400 pixels at three bytes each.
constexpr int BmpWidth = 3840, BmpHeight = 2160;

// Smooth shading with fine texture, so the encoder has photo-like work.
std::vector<std::uint8_t> PhotoSamples()
{
    // Row-major RGB, three bytes per pixel; the cast makes the product a size_t before it is
    // multiplied.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(PhotoWidth) * PhotoHeight * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < PhotoHeight; ++y)
        for (int x = 0; x < PhotoWidth; ++x) {
            // A linear congruential step; unsigned arithmetic wraps modulo 2^32, and the fixed
            // seed makes every run encode the same picture.
            noise = noise * 1664525u + 1013904223u;
            // The top four bits give 0..15, so the grain runs from -8 to 7.
            const int grain = static_cast<int>(noise >> 28) - 8;
            // Each term is at most 0.25 either way, so shade stays within 0..1.
            const double shade = 0.5 + 0.25 * std::sin(x / 180.0) + 0.25 * std::cos(y / 130.0 + x / 400.0);
            for (int c = 0; c < 3; ++c) {
                // Channels scale shade by 180, 210 and 240, then add grain and a stepped pattern
                // worth 0..24; at x = 0, y = 0, shade is 0.75, so channel 0 is 135 plus grain.
                const int v = static_cast<int>(shade * (180 + 30 * c)) + grain + ((x / 37 + y / 53 + c) % 5) * 6;
                // The sum can leave the byte range; shade 1 on channel 2 with grain 7 and pattern
                // 24 gives 271, which is clamped to 255.
                rgb[(static_cast<std::size_t>(y) * PhotoWidth + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    return rgb;
}

const std::vector<std::uint8_t>& PhotoJpeg()
{
    // The function-local static encodes once, on first call; main calls this before registering,
    // so the encode is never timed.
    static const std::vector<std::uint8_t> file =
        EncodeJpeg(PhotoSamples(), PhotoWidth, PhotoHeight, {"photo", 3, JCS_YCbCr, false}, 90);
    return file;
}

// Decodes straight into the caller's buffer, which must hold width x height x 3 bytes; three bytes
// per pixel matches libjpeg's default RGB output for a three-component YCbCr file.
void DecodeDirect(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& pixels)
{
    {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        // With the standard error manager, a fatal decode error ends the process rather than
        // returning.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        // The memory source reads the encoded bytes where they lie.
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // The row address follows output_scanline, so scanline 2 lands at offset 2 x 4000 x 3
            // = 24000.
            JSAMPROW row = &pixels[static_cast<std::size_t>(info.output_scanline) * info.output_width * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        // Keeps the compiler from treating the decoded pixels as unused and dropping the work.
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Into one buffer that stays warm between runs.
void JpegDirect(benchmark::State& state)
{
    // Allocated once, outside the timed loop, so only the first pass pays for allocation and
    // first-touch page faults.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(PhotoWidth) * PhotoHeight * 3);
    for (auto _ : state)
        DecodeDirect(PhotoJpeg(), pixels);
}

// Into a new buffer each time, as any decoder that hands out a picture must.
void JpegDirectNewBuffer(benchmark::State& state)
{
    for (auto _ : state) {
        // A zero-filled 36,000,000-byte vector on every pass, so allocation, zeroing and page
        // faults are part of each timing.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(PhotoWidth) * PhotoHeight * 3);
        DecodeDirect(PhotoJpeg(), pixels);
    }
}

// Each pass builds a new image and a new stream view over the same bytes, so nothing decoded
// carries over between passes.
void LoadJpeg(benchmark::State& state, bool withProgress)
{
    const auto& file = PhotoJpeg();
    for (auto _ : state) {
        TJPEGImage image;
        if (withProgress)
            image.OnProgress = [](TObject*, TProgressStage, int percent, bool, const TRect&, const std::string&) {
                // The handler only keeps percent alive, so any difference from the plain load is
                // the cost of calling it.
                benchmark::DoNotOptimize(percent);
            };
        TMemoryViewStream stream(file.data(), file.size());
        image.LoadFromStream(stream);
        // Reading a result of the load keeps it from being optimised away.
        benchmark::DoNotOptimize(image.PixelWidth());
    }
}

void JpegImage(benchmark::State& state) { LoadJpeg(state, false); }

// The same load with a progress handler, which must cost nothing measurable.
void JpegImageWithProgress(benchmark::State& state) { LoadJpeg(state, true); }

const std::vector<std::uint8_t>& Bmp4k()
{
    // Built once on first use; stride is the row length DibStride reports, so the buffer covers
    // every row as WriteBitmapFile reads it.
    static const std::vector<std::uint8_t> file = [] {
        DibLayout layout;
        layout.width = BmpWidth;
        layout.height = BmpHeight;
        layout.bitsPerPixel = 24;
        const std::size_t stride = DibStride(BmpWidth, 24);
        std::vector<std::uint8_t> pixels(stride * BmpHeight);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        TMemoryStream stream;
        WriteBitmapFile(stream, layout, DibRows{pixels.data(), static_cast<std::ptrdiff_t>(stride)});
        return stream.Bytes();
    }();
    return file;
}

void BmpLoad(benchmark::State& state)
{
    const auto& file = Bmp4k();
    for (auto _ : state) {
        TBitmap bitmap;
        TMemoryViewStream stream(file.data(), file.size());
        bitmap.LoadFromStream(stream);
        benchmark::DoNotOptimize(bitmap.Handle());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Make the inputs before anything is timed.
    PhotoJpeg();
    // Both inputs are made before registration so that neither encode falls inside a timing.
    Bmp4k();
    benchmark::RegisterBenchmark("jpeg_12mp_libjpeg_direct", JpegDirect)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jpeg_12mp_libjpeg_new_buffer", JpegDirectNewBuffer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jpeg_12mp_TJPEGImage", JpegImage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jpeg_12mp_TJPEGImage_progress", JpegImageWithProgress)->Unit(benchmark::kMillisecond);
    // The byte count equals the BMP's pixel data; the goals below read this yardstick's "/reused"
    // and "/fresh" results.
    yardstick::Register("bmp_4k_24bit_memcpy", DibStride(BmpWidth, 24) * BmpHeight);
    benchmark::RegisterBenchmark("bmp_4k_24bit_TBitmap", BmpLoad)->Unit(benchmark::kMillisecond);
    // Flags are parsed after registration, so a filter can pick from every benchmark above.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nratios, measured in this run:\n";
    // Sets TJPEGImage against libjpeg into a warm buffer, with a goal of 1.05.
    reporter.Goal("JPEG 12 MP vs libjpeg into a reused buffer", "jpeg_12mp_TJPEGImage", "jpeg_12mp_libjpeg_direct", 1.05);
    reporter.PrintRatio("jpeg_12mp_TJPEGImage", "jpeg_12mp_libjpeg_new_buffer", "reported");
    reporter.PrintRatio("jpeg_12mp_TJPEGImage_progress", "jpeg_12mp_TJPEGImage", "reported");
    // The BMP load is held to at most twice the copy of its pixel bytes into a reused buffer.
    reporter.Goal("BMP 4K 24-bit load vs memcpy, reused buffer", "bmp_4k_24bit_TBitmap", "bmp_4k_24bit_memcpy/reused", 2);
    reporter.PrintRatio("bmp_4k_24bit_TBitmap", "bmp_4k_24bit_memcpy/fresh", "reported");
    benchmark::Shutdown();
    return 0;
}
