// Frame 0 of a 1080p MJPEG AVI: the AVI picture against the same pipeline
// written directly on FFmpeg (open the container, first video packet,
// decode, convert to 24 bits), stage by stage and whole; then how much of a
// 2 GB AVI a load reads. The videos are made with the ffmpeg tool when the
// benchmark starts and deleted when it ends.

#include "avi/AviFrameBitmap.h"
#include "avi/QxAVIImage.h"
#include "bench/RatioReporter.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/engine/PackedFrame.h"
#include "platform/graphics/Bitmap.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every generated video lives here, so removing the directory removes them all.
const fs::path WorkDir = AVI_BENCH_WORK_DIR;

// Removes the generated videos however the benchmark ends.
struct GeneratedFiles {
    GeneratedFiles() { fs::create_directories(WorkDir); }
    // Runs when `generated` in main goes out of scope.
    ~GeneratedFiles() { fs::remove_all(WorkDir); }
};

// The command goes through the shell; any nonzero status throws, which stops the benchmark.
void RunFfmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -hide_banner -loglevel error -y " + arguments;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg failed (is it installed? scripts/setup installs it): " + command);
}

// Single quotes keep spaces in the path as one shell word.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A noisy test pattern, as heavy to decode as camera footage.
fs::path MakeHdVideo()
{
    const fs::path path = WorkDir / "hd.avi";
    // 25 frames at 25 per second, one second of 1920x1080 with noise that changes every frame.
    RunFfmpeg("-f lavfi -i testsrc2=s=1920x1080:r=25,noise=alls=12:allf=t -frames:v 25 -c:v mjpeg -q:v 3 " +
              Quoted(path));
    return path;
}

// About 2 GB: the HD video's frames over and over, copied without decoding.
fs::path MakeLargeVideo(const fs::path& hd)
{
    const fs::path path = WorkDir / "large.avi";
    // The number of loops fitting in 2 GiB; ffmpeg plays the input loops + 1 times, so the result
    // is a little over 2 GiB. For example, a 20,000,000-byte file gives 107.
    const auto loops = (std::uintmax_t{2} << 30) / fs::file_size(hd);
    RunFfmpeg("-stream_loop " + std::to_string(loops) + " -i " + Quoted(hd) + " -c copy " + Quoted(path));
    return path;
}

// The pipeline written directly on FFmpeg.
struct Peer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Allocated in the member initializers before the constructor body runs; the destructor frees
    // them with the rest.
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int video = -1;

    explicit Peer(const std::string& path)
    {
        // Names the AVI demuxer outright instead of letting FFmpeg probe the format.
        if (avformat_open_input(&format, path.c_str(), av_find_input_format("avi"), nullptr) < 0)
            throw std::runtime_error("cannot open " + path);
        for (unsigned i = 0; i < format->nb_streams && video < 0; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                video = static_cast<int>(i);
        const AVCodecParameters* parameters = format->streams[video]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, parameters);
        avcodec_open2(codec, decoder, nullptr);
    }
    ~Peer()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    // Sends only packets of the video stream and unreferences every packet after sending. Returns
    // at the first frame the decoder yields; throws if the file ends first.
    void Decode()
    {
        while (av_read_frame(format, packet) >= 0) {
            const bool ours = packet->stream_index == video;
            if (ours)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (ours && avcodec_receive_frame(codec, frame) == 0)
                return;
        }
        throw std::runtime_error("no frame");
    }
};

// The scaler and output buffer are made and freed on every call, so their cost is inside each
// timed iteration. Reading one output byte through DoNotOptimize keeps the conversion from being
// optimized away.
void PeerConvert(const AVFrame& frame)
{
    SwsContext* scaler = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                        frame.width, frame.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                        nullptr);
    std::uint8_t* rgb[4];
    int linesize[4];
    av_image_alloc(rgb, linesize, frame.width, frame.height, AV_PIX_FMT_BGR24, 32);
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, rgb, linesize);
    benchmark::DoNotOptimize(rgb[0][0]);
    av_freep(&rgb[0]);
    sws_freeContext(scaler);
}

// Our services up to an open frame decompressor.
struct Ours {
    // Declared in the order of opening, so the destructor releases decoder, format, stream and
    // file before services.
    avifile::AviServices services;
    avifile::UniqueAviFile file;
    avifile::UniqueAviStream stream;
    std::vector<std::uint8_t> format;
    avifile::UniqueFrameDecoder decoder;

    explicit Ours(const std::string& path)
    {
        using namespace avifile;
        AviFile* opened = nullptr;
        AVIFileOpenA(opened, path, OpenRead);
        file.reset(opened);
        AviStream* found = nullptr;
        AVIFileGetStream(file.get(), found, StreamTypeVideo, 0);
        stream.reset(found);
        AviStreamInfo info;
        AVIStreamInfo(found, info, sizeof info);
        std::int32_t size = 0;
        // The first call, with no buffer, only fills `size`; the second reads that many bytes.
        AVIStreamReadFormat(found, 0, nullptr, size);
        format.resize(static_cast<std::size_t>(size));
        AVIStreamReadFormat(found, 0, format.data(), size);
        AVIStreamBeginStreaming(found, 0, 0, 1000);
        decoder.reset(AVIStreamGetFrameOpen(found));
        if (!decoder)
            throw std::runtime_error("cannot open " + path);
    }
    // Needs `format` to hold at least one header's bytes. memcpy avoids reading the vector's bytes
    // through a cast pointer.
    gdi::BITMAPINFOHEADER FormatHeader() const
    {
        gdi::BITMAPINFOHEADER header;
        std::memcpy(&header, format.data(), sizeof header);
        return header;
    }
};

// Runs body once per iteration on a fresh pipeline, timing only body.
template <typename Pipeline, typename Body>
void TimeOnFresh(benchmark::State& state, const std::string& path, Body body)
{
    // Construction and teardown fall in paused spans, so only body counts. Pausing and resuming
    // have a small cost of their own in every iteration.
    for (auto _ : state) {
        state.PauseTiming();
        auto pipeline = std::make_unique<Pipeline>(path);
        state.ResumeTiming();
        body(*pipeline);
        state.PauseTiming();
        pipeline.reset();
        state.ResumeTiming();
    }
}

// Fastest of five repetitions goes into the ratios (see RatioReporter).
template <typename Function>
void Stage(const char* name, Function function)
{
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Repetitions(5);
}

void RegisterStages(const std::string& path)
{
    using benchmark::State;
    // Each iteration builds and destroys a pipeline, so teardown is timed too.
    Stage("open/peer", [path](State& state) {
        for (auto _ : state)
            Peer peer(path);
    });
    Stage("open/ours", [path](State& state) {
        for (auto _ : state)
            Ours ours(path);
    });
    // Has no counterpart among the ratios; it appears only in the console table.
    Stage("decode/peer", [path](State& state) {
        TimeOnFresh<Peer>(state, path, [](Peer& peer) { peer.Decode(); });
    });
    Stage("convert/peer", [path](State& state) {
        // Decoded once outside the loop, so every iteration converts the same frame.
        Peer peer(path);
        peer.Decode();
        for (auto _ : state)
            PeerConvert(*peer.frame);
    });
    Stage("convert/ours", [path](State& state) {
        Peer peer(path);
        peer.Decode();
        for (auto _ : state) {
            // Built inside the loop, so its setup is timed with the packing.
            avifile::detail::PackedFrame packed;
            benchmark::DoNotOptimize(packed.Pack(*peer.frame, false));
        }
    });
    Stage("decode_and_convert/peer", [path](State& state) {
        TimeOnFresh<Peer>(state, path, [](Peer& peer) {
            peer.Decode();
            PeerConvert(*peer.frame);
        });
    });
    Stage("decode_and_convert/ours", [path](State& state) {
        TimeOnFresh<Ours>(state, path, [](Ours& ours) {
            benchmark::DoNotOptimize(avifile::AVIStreamGetFrame(ours.decoder.get(), 0).data());
        });
    });
    Stage("bitmap_round_trip/ours", [path](State& state) {
        Ours ours(path);
        // Frame 0 is decoded once; each iteration then only turns that frame and the stream's
        // header into a new bitmap.
        const auto frame = avifile::AVIStreamGetFrame(ours.decoder.get(), 0);
        for (auto _ : state) {
            TBitmap bitmap;
            benchmark::DoNotOptimize(LoadFrameBitmap(bitmap, frame, ours.FormatHeader()));
        }
    });
    Stage("load/peer", [path](State& state) {
        for (auto _ : state) {
            Peer peer(path);
            peer.Decode();
            PeerConvert(*peer.frame);
        }
    });
    // The whole load through the picture class, to compare with open, decode and convert on FFmpeg
    // above.
    Stage("load/ours", [path](State& state) {
        for (auto _ : state) {
            TQxAVIImage image;
            image.LoadFromFilePath(path);
        }
    });
}

// Bytes this process has read through read() and its kin so far.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    // Each line of the file reads "key: value", so the stream alternates between a key and a
    // number.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    throw std::runtime_error("no rchar in /proc/self/io");
}

void ReportLargeFile(const fs::path& path)
{
    BytesRead();  // the first read of the statistics counts itself
    const long long before = BytesRead();
    TQxAVIImage image;
    image.LoadFromFilePath(path.string());
    // Counts every read made by the process in between, not only those from the video file.
    const long long read = BytesRead() - before;
    // Printed only; this goal is not checked or handed to ReportGoal.
    std::cout << "\nlarge file (goal: under 1 MiB read)\n  " << static_cast<double>(fs::file_size(path)) / 1e9
              << " GB, " << image.FrameCount() << " frames of " << image.PixelWidth() << "x" << image.PixelHeight()
              << ": " << read << " bytes read\n";
}

void PrintRatios(const RatioReporter& reporter)
{
    std::cout << "\nratios ours / peer, fastest of 5 repetitions\n";
    // A pair that did not run, for example because a --benchmark_filter left it out, prints
    // nothing.
    reporter.PrintRatio("open/ours", "open/peer", "none of its own");
    reporter.PrintRatio("convert/ours", "convert/peer", "none of its own");
    reporter.PrintRatio("decode_and_convert/ours", "decode_and_convert/peer", "none of its own");
    reporter.PrintRatio("load/ours", "load/peer", "at most 1.1, the bitmap round trip included");
}

} // namespace

int main(int argc, char** argv)
{
    // Removes the library's own flags from argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    // The peer pipeline would print FFmpeg's notes on every run.
    av_log_set_level(AV_LOG_ERROR);
    GeneratedFiles generated;
    const fs::path hd = MakeHdVideo();
    // The large video is made only after the timed runs, so making it cannot disturb them.
    RegisterStages(hd.string());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    ReportLargeFile(MakeLargeVideo(hd));
    benchmark::Shutdown();
    return 0;
}
