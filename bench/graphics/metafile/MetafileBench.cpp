// Metafiles against a PNG of the same clip art at 640 x 480: the first
// render (load, rasterising in the renderer process that waits between
// renders) against decoding the PNG, the same with a renderer process
// started for the render alone (what the first metafile costs when no
// renderer was started ahead),
// and drawing again at the same size (what an arrow key costs) against
// drawing the PNG again. The clip art is the committed Inkscape export
// (tests/graphics/metafile/data; its EMF frame comes out 642 x 480).

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/metafile/MetafileRenderer.h"
#include "png/PNGObject.h"
#include "png/PNGUnit.h"
#include "tests/support/TestFiles.h"

#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::uint8_t>& Clipart(const std::string& relative)
{
    static std::map<std::string, std::vector<std::uint8_t>> files;
    auto& bytes = files[relative];
    if (bytes.empty())
        bytes = testfiles::ReadFile(testfiles::SourcePath("tests/graphics/metafile/data/" + relative));
    return bytes;
}

template <typename Picture>
std::unique_ptr<Picture> Load(const std::vector<std::uint8_t>& bytes)
{
    auto picture = std::make_unique<Picture>();
    TMemoryViewStream stream(bytes.data(), bytes.size());
    picture->LoadFromStream(stream);
    return picture;
}

template <typename Picture>
void FirstRender(benchmark::State& state, const char* file)
{
    const auto& bytes = Clipart(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(Load<Picture>(bytes)->PixelWidth());
}

// Each load in a renderer of its own, started for it.
void FirstRenderNewProcess(benchmark::State& state, const char* file)
{
    const auto& bytes = Clipart(file);
    for (auto _ : state) {
        const MetafileRenderer renderer(FindMetafileRenderer(), DefaultMetafileRenderLimits());
        TMetafile metafile;
        metafile.UseRenderer(&renderer);
        TMemoryViewStream stream(bytes.data(), bytes.size());
        metafile.LoadFromStream(stream);
        benchmark::DoNotOptimize(metafile.PixelWidth());
    }
}

// The star window's redraw: clear the canvas, draw the picture at 640 x 480.
template <typename Picture>
void Redraw(benchmark::State& state, const char* file)
{
    const std::unique_ptr<Picture> picture = Load<Picture>(Clipart(file));
    TBitmap target;
    target.SetPixelFormat(TPixelFormat::pf24bit);
    target.SetSize(640, 480);
    TCanvas& canvas = target.Canvas();
    canvas.Brush.Color = 0;
    canvas.StretchDraw(TRect{0, 0, 640, 480}, picture.get());
    for (auto _ : state) {
        canvas.FillRect(TRect{0, 0, 640, 480});
        canvas.StretchDraw(TRect{0, 0, 640, 480}, picture.get());
        benchmark::DoNotOptimize(target.ScanLine(240));
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterPngUnit();
    benchmark::RegisterBenchmark("first_render_png_640x480", FirstRender<TPNGObject>, "clipart.png")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_render_emf_642x480", FirstRender<TMetafile>, "emf/clipart.emf")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_render_wmf_640x480", FirstRender<TMetafile>, "wmf/clipart.wmf")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first_render_emf_642x480_new_process", FirstRenderNewProcess, "emf/clipart.emf")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("first_render_wmf_640x480_new_process", FirstRenderNewProcess, "wmf/clipart.wmf")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("redraw_png_640x480", Redraw<TPNGObject>, "clipart.png")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("redraw_emf_640x480", Redraw<TMetafile>, "emf/clipart.emf")
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("redraw_wmf_640x480", Redraw<TMetafile>, "wmf/clipart.wmf")
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nratios, measured in this run:\n";
    // The renderer is a process of its own: only real time sees its work.
    reporter.Goal("metafile first render vs PNG decode, EMF", "first_render_emf_642x480", "first_render_png_640x480", 3,
                  RatioReporter::Clock::real);
    reporter.Goal("metafile first render vs PNG decode, WMF", "first_render_wmf_640x480", "first_render_png_640x480", 3,
                  RatioReporter::Clock::real);
    reporter.PrintRatio("first_render_emf_642x480_new_process", "first_render_png_640x480", "none, real time counts");
    reporter.PrintRatio("first_render_wmf_640x480_new_process", "first_render_png_640x480", "none, real time counts");
    reporter.PrintRatio("redraw_emf_640x480", "redraw_png_640x480", "<= 1.2");
    reporter.PrintRatio("redraw_wmf_640x480", "redraw_png_640x480", "<= 1.2");
    benchmark::Shutdown();
    return 0;
}
