// Full loads from memory, ours against giflib's DGifSlurp on the same bytes:
// a large photographic picture, a long animation and a folder of icons. The
// pictures are encoded here with giflib's encoder. Prints the time ratios
// and the heap our load takes beyond the pixel buffers.

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

// Heap accounting for our side (giflib allocates with malloc, not new).
// The replaced operators pair malloc with free themselves; GCC cannot see
// that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace heap {
// Bytes currently allocated through the replaced operator new, and the highest value seen. Both
// are counted with malloc_usable_size, so allocator rounding is included.
std::atomic<long long> current{0};
std::atomic<long long> peak{0};
void Add(void* p)
{
    if (!p)
        return;
    // The addition returns the new total atomically, so two threads adding at once each see their
    // own result.
    long long now = current += static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    // Raises peak only while now is above it. A failed exchange reloads seen, and the loop stops
    // if another thread has already raised peak past now.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void Remove(void* p)
{
    // Subtracts the same usable size that Add counted for this pointer, so current returns to its
    // start value once everything is freed.
    if (p)
        current -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace heap

void* operator new(std::size_t size)
{
    // One byte is requested for a zero-size new so that it still gets a real, distinct pointer
    // from malloc.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    heap::Add(p);
    return p;
}
// The array and sized forms all route through the one counted pair, so each allocation and release
// is tracked once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept
{
    heap::Remove(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The size argument is not needed: the released amount is read back from the pointer.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

// giflib's write callback. UserData is the Bytes given to EGifOpen, and returning length reports
// every byte as written.
int WriteToVector(GifFileType* file, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct Reader {
    const Bytes* bytes;
    std::size_t at;
};

int ReadFromMemory(GifFileType* file, GifByteType* data, int length)
{
    auto* reader = static_cast<Reader*>(file->UserData);
    // Clamps the read to what is left. With 10 bytes left and 256 asked for, it copies 10; at the
    // end it returns 0.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes->size() - reader->at);
    std::memcpy(data, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

ColorMapObject* Palette(int count)
{
    std::vector<GifColorType> colors(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i * 3),
                                               static_cast<GifByteType>(255 - i)};
    return GifMakeMapObject(count, colors.data());
}

using Painter = int (*)(int frame, int x, int y, std::mt19937& random);

// Encodes frames of width x height with giflib; each frame painted by paint.
Bytes Encode(int width, int height, int frames, int colors, Painter paint)
{
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, WriteToVector, &error);
    // The graphic control and application extensions below are GIF89a features.
    EGifSetGifVersion(file, true);
    ColorMapObject* palette = Palette(colors);
    EGifPutScreenDesc(file, width, height, 8, 0, palette);
    // Animations get the NETSCAPE2.0 block. Its data is sub-block 1 followed by a little-endian
    // loop count of 0, which means loop forever.
    if (frames > 1) {
        const unsigned char loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(file, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(file, 3, loop);
        EGifPutExtensionTrailer(file);
    }
    // A fixed seed makes every run encode the same bytes.
    std::mt19937 random(42);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (int f = 0; f < frames; ++f) {
        if (frames > 1) {
            // Leave each frame in place, no user input, a delay of 4 hundredths, no transparent
            // index.
            GraphicsControlBlock control{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        // Every frame covers the whole screen, is not interlaced and uses the global palette.
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(paint(f, x, y, random) % colors);
            EGifPutLine(file, row.data(), width);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(palette);
    return out;
}

// Smooth shading with a little dither noise, as a quantised photo has.
int Photo(int, int x, int y, std::mt19937& random)
{
    double shade = 96 + 60 * std::sin(x / 310.0) * std::cos(y / 170.0) + 50 * std::sin((x + 2 * y) / 900.0);
    return static_cast<int>(shade) + static_cast<int>(random() % 5);
}

// Moving bands and a bouncing block, as a screen animation has.
int Animation(int f, int x, int y, std::mt19937&)
{
    int block = (x - f * 2) / 40 == 3 && (y + f) % 270 / 40 == 2 ? 200 : 0;
    return ((x + f * 3) / 24 + (y / 30)) % 24 + block;
}

// Paints a disc around (16, 16) with radius squared below 150 + 3f, and index 0 outside it.
int Icon(int f, int x, int y, std::mt19937& random)
{
    int dx = x - 16, dy = y - 16;
    return dx * dx + dy * dy < 150 + f * 3 ? (f + x / 4 + static_cast<int>(random() % 2)) : 0;
}

// Pixels is the total across all files, used to turn iteration counts into pixels processed.
struct Corpus {
    std::vector<Bytes> files;
    long long pixels = 0;
};

const Corpus& Photos()
{
    // Encoded once on first use, before the benchmark's timed loop starts. 4000 x 3000 =
    // 12,000,000 pixels.
    static Corpus c{{Encode(4000, 3000, 1, 256, Photo)}, 4000LL * 3000};
    return c;
}
const Corpus& Animations()
{
    // 480 x 270 x 200 = 25,920,000 pixels.
    static Corpus c{{Encode(480, 270, 200, 256, Animation)}, 480LL * 270 * 200};
    return c;
}
const Corpus& Icons()
{
    static Corpus c = [] {
        Corpus icons;
        for (int i = 0; i < 200; ++i) {
            // Each Encode call seeds its own generator with 42, and every icon uses frame 7, so
            // the 200 files are identical bytes.
            icons.files.push_back(Encode(32, 32, 1, 16, [](int, int x, int y, std::mt19937& r) { return Icon(7, x, y, r); }));
            icons.pixels += 32 * 32;
        }
        return icons;
    }();
    return c;
}

void LoadOurs(const Corpus& corpus)
{
    for (const Bytes& file : corpus.files) {
        // The image and stream are built and destroyed inside the timed loop, just as giflib's
        // file is opened and closed.
        TGIFImage image;
        TMemoryViewStream stream(file.data(), file.size());
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Frame(0)->Pixels());
    }
}

void LoadGiflib(const Corpus& corpus)
{
    for (const Bytes& file : corpus.files) {
        Reader reader{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
        // A failed load aborts, so a broken file cannot be timed as a fast one.
        if (DGifSlurp(gif) != GIF_OK)
            std::abort();
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        // Frees everything DGifSlurp allocated, inside the timed work.
        DGifCloseFile(gif, &error);
    }
}

// Templated on the corpus getter, so each corpus gets its own benchmark function.
template <const Corpus& (*Get)()>
void Ours(benchmark::State& state)
{
    const Corpus& corpus = Get();
    for (auto _ : state)
        LoadOurs(corpus);
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * corpus.pixels);
}

template <const Corpus& (*Get)()>
void Giflib(benchmark::State& state)
{
    const Corpus& corpus = Get();
    for (auto _ : state)
        LoadGiflib(corpus);
    state.SetItemsProcessed(state.iterations() * corpus.pixels);
}

BENCHMARK(Ours<Photos>)->Name("photo_4000x3000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib<Photos>)->Name("photo_4000x3000/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK(Ours<Animations>)->Name("animation_200x480x270/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib<Animations>)->Name("animation_200x480x270/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK(Ours<Icons>)->Name("icons_200x32x32/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib<Icons>)->Name("icons_200x32x32/giflib")->Unit(benchmark::kMillisecond);

// Heap our load holds at its peak beyond the pixel buffers it keeps.
long long HeapOverhead(const Corpus& corpus)
{
    long long worst = 0;
    for (const Bytes& file : corpus.files) {
        long long before = heap::current.load();
        // Resetting peak to the current total makes it measure only what this load adds.
        heap::peak = before;
        TGIFImage image;
        TMemoryViewStream stream(file.data(), file.size());
        image.LoadFromStream(stream);
        long long pixels = 0;
        // Pixel buffers are kept by the image after loading, so they are excluded from the
        // overhead.
        for (int i = 0; i < image.Frames().EntryCount(); ++i)
            pixels += image.Frame(i)->PixelBytes();
        // Overhead is the peak minus the starting total minus the kept pixels; the worst file is
        // reported.
        worst = std::max(worst, heap::peak.load() - before - pixels);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios ours / giflib:\n");
    // For all three corpora, our time is held to 0.35 of giflib's.
    reporter.Goal("GIF load vs giflib, photo", "photo_4000x3000/ours", "photo_4000x3000/giflib", 0.35);
    reporter.Goal("GIF load vs giflib, animation", "animation_200x480x270/ours", "animation_200x480x270/giflib", 0.35);
    reporter.Goal("GIF load vs giflib, icons", "icons_200x32x32/ours", "icons_200x32x32/giflib", 0.35);
    std::printf("\nheap beyond pixel buffers at peak (goal: at most 65536 bytes)\n");
    // The corpus argument is evaluated before HeapOverhead runs, so encoding the corpus never
    // counts towards the measured peak.
    std::printf("  %-24s %lld\n", "photo_4000x3000", HeapOverhead(Photos()));
    std::printf("  %-24s %lld\n", "animation_200x480x270", HeapOverhead(Animations()));
    std::printf("  %-24s %lld\n", "icons_200x32x32", HeapOverhead(Icons()));
    benchmark::Shutdown();
    return 0;
}
