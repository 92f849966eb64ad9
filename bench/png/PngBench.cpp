// Full loads from memory: ours against libpng's simplified reader and
// libspng, on the same bytes, in one run. The test images are made here
// with libpng's encoder; a summary of the time ratios follows the table.

#include "platform/core/Stream.h"
#include "png/PNGObject.h"
#include "png/PNGUnit.h"
#include "tests/support/TestFiles.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pairs the encoded bytes with the output format each peer decodes to.
struct Encoded {
    Bytes bytes;
    int libpngFormat;  // simplified-reader output format
    // libspng output format.
    int spngFormat;
};

// libpng's write callback appends each block to the vector given as the io pointer.
void writeToVector(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Every file is 8 bits per sample; each row must hold a full row for colorType.
Bytes encode(int width, int height, int colorType, int interlace, const std::vector<Bytes>& rows,
             const std::vector<png_color>& palette = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point, where they become an exception.
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("encoding failed");
    png_set_write_fn(png, &out, writeToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette is set only for palette images.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const Bytes& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Smooth light and colour with sensor noise, as a photograph has.
Encoded photo()
{
    const int width = 4000, height = 3000;
    // Fixed seeds make the three images identical on every run.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    std::vector<Bytes> rows(height, Bytes(width * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float base = 120 + 60 * std::sin(x * 0.0021f) * std::cos(y * 0.0017f) + 30 * std::sin((x + y) * 0.011f);
            // Each channel gets its own tint over the shared light.
            float tint[3] = {base + 25 * std::sin(y * 0.003f), base * 0.9f + 10, base * 0.7f + 40 * std::cos(x * 0.002f)};
            for (int c = 0; c < 3; ++c)
                rows[y][3 * x + c] = static_cast<std::uint8_t>(std::clamp(tint[c] + noise(random), 0.0f, 255.0f));
        }
    // libpng decodes to BGR and libspng to RGB8, three bytes per pixel each.
    return {encode(width, height, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, rows), PNG_FORMAT_BGR, SPNG_FMT_RGB8};
}

// Flat panels, borders, text-like strokes and a translucent shadow.
Encoded screenshot()
{
    const int width = 1920, height = 1080;
    std::mt19937 random(2);
    std::vector<Bytes> rows(height, Bytes(width * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rows[y][4 * x];
            bool titleBar = y < 32, sideBar = x < 240, border = x % 480 == 0 || y % 270 == 0;
            bool glyph = (y % 18) > 4 && (y % 18) < 14 && ((x * 7 + y * 3) % 11) < 4 && !sideBar && y > 40 &&
                         (x / 6 + y / 18) % 9 != 0;
            std::uint8_t r = 240, g = 240, b = 240;
            // The title bar wins over the side bar, then borders and glyphs paint over both.
            if (titleBar) r = 40, g = 70, b = 140;
            else if (sideBar) r = 225, g = 228, b = 235;
            if (border) r = g = b = 160;
            if (glyph) r = g = b = static_cast<std::uint8_t>(20 + random() % 40);
            // The last 24 columns and rows fade: alpha is ten times the distance to the nearer
            // edge, so one pixel away gives 10, and 23 away gives 230.
            std::uint8_t a = x > width - 24 || y > height - 24 ? static_cast<std::uint8_t>(std::min(width - x, height - y) * 10) : 255;
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return {encode(width, height, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, rows), PNG_FORMAT_BGRA, SPNG_FMT_RGBA8};
}

// A dithered illustration in 256 colours, stored interlaced.
Encoded interlacedPalette()
{
    const int width = 2000, height = 1500;
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>((i * 7) & 255)};
    std::mt19937 random(3);
    std::vector<Bytes> rows(height, Bytes(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[y][x] = static_cast<std::uint8_t>(((x / 40) * 13 + (y / 30) * 7 + (random() % 4)) & 255);
    // libpng keeps indices plus a colormap; SPNG_FMT_PNG keeps the stored form of one index byte
    // per pixel.
    return {encode(width, height, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, rows, palette),
            PNG_FORMAT_RGB_COLORMAP, SPNG_FMT_PNG};
}

std::vector<Bytes> suiteFiles()
{
    std::vector<Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(testfiles::DataPath("pngsuite"))) {
        std::string name = entry.path().filename().string();
        // Names starting with 'x' are skipped; the rest form the valid set.
        if (entry.path().extension() != ".png" || name[0] == 'x')
            continue;
        files.push_back(testfiles::ReadFile(entry.path()));
    }
    // Throws rather than timing an empty loop.
    if (files.empty())
        throw std::runtime_error("no PNG suite files under tests/data/pngsuite");
    return files;
}

void loadOurs(const Bytes& bytes, bool withProgress = false)
{
    TMemoryViewStream stream(bytes.data(), bytes.size());
    TPNGObject picture;
    if (withProgress)
        picture.OnProgress = [](TObject*, TProgressStage, int percent, bool, const TRect&, const std::string&) {
            benchmark::DoNotOptimize(percent);
        };
    picture.LoadFromStream(stream);
    // Reading the chunk count keeps the load from being optimised away.
    benchmark::DoNotOptimize(picture.Chunks.Count());
}

void loadLibpng(const Bytes& bytes, int format)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Begin parses the header, so the output format can only be set after it.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw std::runtime_error(image.message);
    image.format = static_cast<png_uint_32>(format);
    // Size comes from width, height and the chosen format; the colormap size is zero unless the
    // format uses one.
    Bytes pixels(PNG_IMAGE_SIZE(image));
    Bytes colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap.empty() ? nullptr : colormap.data()))
        throw std::runtime_error(image.message);
    benchmark::DoNotOptimize(pixels.data());
}

void loadSpng(const Bytes& bytes, int format)
{
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.data(), bytes.size());
    std::size_t size = 0;
    // Asks for the decoded size in the requested format; the context is freed on every path before
    // a throw.
    if (spng_decoded_image_size(context, format, &size) != 0) {
        spng_ctx_free(context);
        throw std::runtime_error("libspng: no image size");
    }
    Bytes pixels(size);
    // Flags 0 asks libspng for no extra transforms.
    int result = spng_decode_image(context, pixels.data(), size, format, 0);
    spng_ctx_free(context);
    if (result != 0)
        throw std::runtime_error(spng_strerror(result));
    benchmark::DoNotOptimize(pixels.data());
}

const std::map<std::string, Encoded>& images()
{
    static const std::map<std::string, Encoded> all = [] {
        // Chunk classes are registered before any TPNGObject load, since this runs at
        // registration, ahead of every timing.
        RegisterPngChunkClasses();
        return std::map<std::string, Encoded>{
            {"photo_rgb_4000x3000", photo()},
            {"screenshot_rgba_1920x1080", screenshot()},
            {"palette_interlaced_2000x1500", interlacedPalette()},
        };
    }();
    return all;
}

// Each case runs three times; the machine is shared, so the fastest counts.
benchmark::internal::Benchmark* measured(benchmark::internal::Benchmark* b)
{
    return b->Unit(benchmark::kMillisecond)->Repetitions(3);
}

void registerAll()
{
    for (const auto& [name, image] : images()) {
        // The map is static, so this pointer stays valid inside the lambdas after registration
        // returns.
        const Encoded* encoded = &image;
        measured(benchmark::RegisterBenchmark((name + "/ours").c_str(), [encoded](benchmark::State& state) {
            for (auto _ : state)
                loadOurs(encoded->bytes);
        }));
        // The same load with a progress handler, which must cost nothing measurable.
        measured(benchmark::RegisterBenchmark((name + "/ours_progress").c_str(), [encoded](benchmark::State& state) {
            for (auto _ : state)
                loadOurs(encoded->bytes, true);
        }));
        measured(benchmark::RegisterBenchmark((name + "/libpng").c_str(), [encoded](benchmark::State& state) {
            for (auto _ : state)
                loadLibpng(encoded->bytes, encoded->libpngFormat);
        }));
        measured(benchmark::RegisterBenchmark((name + "/libspng").c_str(), [encoded](benchmark::State& state) {
            for (auto _ : state)
                loadSpng(encoded->bytes, encoded->spngFormat);
        }));
    }
    // Static so the capture-free lambdas can use it after registerAll returns; a missing suite
    // throws before anything runs.
    static const std::vector<Bytes> suite = suiteFiles();
    measured(benchmark::RegisterBenchmark("suite_valid_files/ours", [](benchmark::State& state) {
        for (auto _ : state)
            for (const Bytes& file : suite)
                loadOurs(file);
    }));
    measured(benchmark::RegisterBenchmark("suite_valid_files/libpng", [](benchmark::State& state) {
        for (auto _ : state)
            for (const Bytes& file : suite)
                loadLibpng(file, PNG_FORMAT_BGRA);
    }));
    measured(benchmark::RegisterBenchmark("suite_valid_files/libspng", [](benchmark::State& state) {
        for (auto _ : state)
            for (const Bytes& file : suite)
                loadSpng(file, SPNG_FMT_RGBA8);
    }));
}

} // namespace

int main(int argc, char** argv)
{
    // The filter is applied when benchmarks run, so cases registered after flag parsing are still
    // selectable.
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios ours / peer:\n");
    // Each image prefix is paired with the short name its goal is reported under.
    const std::pair<const char*, const char*> goals[] = {
        {"photo_rgb_4000x3000", "photo"},
        {"screenshot_rgba_1920x1080", "RGBA"},
        {"palette_interlaced_2000x1500", "interlaced"},
        {"suite_valid_files", "suite"},
    };
    for (const auto& [image, measure] : goals) {
        const std::string ours = std::string(image) + "/ours";
        reporter.PrintRatio(ours, std::string(image) + "/libpng", "reported");
        reporter.PrintRatio(std::string(image) + "/ours_progress", ours, "reported");
        // The goal is a time ratio of at most 0.70 against libspng for each image and for the
        // suite.
        reporter.Goal(std::string("PNG vs libspng, ") + measure, ours, std::string(image) + "/libspng", 0.70);
    }
    benchmark::Shutdown();
    return 0;
}
