// Any bytes loaded as an AVI file either give a picture or fail with the
// platform's exception; every stream's header and format can be read,
// frames can be had out of order, and a player's frames and sound samples
// can be read, without a crash or an unbounded read.
// FFmpeg's demuxer and decoders are fuzzed upstream; this covers what we do
// with what they return.

#include "avi/QxAVIImage.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviPlayback.h"
#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The services open files by path: the input goes into an anonymous
// in-memory file, reached through its descriptor's path.
std::string WriteInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("fuzz-input.avi", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
    return "/proc/self/fd/" + std::to_string(fd);
}

void LoadPicture(const std::string& path)
{
    TQxAVIImage image;
    try {
        image.LoadFromFilePath(path);
    } catch (const Exception&) {
        return;
    }
    TBitmap canvas;
    canvas.SetPixelFormat(TPixelFormat::pf24bit);
    canvas.SetSize(16, 16);
    canvas.Canvas().StretchDraw(TRect{0, 0, 16, 16}, &image);
}

void ReadEveryStream(const std::string& path)
{
    using namespace avifile;
    AviFile* opened = nullptr;
    if (AVIFileOpenA(opened, path, OpenRead) != AviOk)
        return;
    UniqueAviFile file(opened);
    AviStream* found = nullptr;
    for (int index = 0; AVIFileGetStream(file.get(), found, 0, index) == AviOk; ++index) {
        UniqueAviStream stream(found);
        AviStreamInfo info;
        AVIStreamInfo(stream.get(), info, sizeof info);
        std::int32_t size = 0;
        if (AVIStreamReadFormat(stream.get(), 0, nullptr, size) == AviOk) {
            std::string format(static_cast<std::size_t>(size), '\0');
            AVIStreamReadFormat(stream.get(), 0, format.data(), size);
        }
        if (UniqueFrameDecoder decoder{AVIStreamGetFrameOpen(stream.get())}) {
            AVIStreamGetFrame(decoder.get(), 1);
            AVIStreamGetFrame(decoder.get(), 0);
        }
    }
}

// What the media player reads: frames in order and back, and sound blocks
// before and after a seek (a bounded number: a long stream is not an error).
void Play(const std::string& path)
{
    using namespace avifile;
    if (std::unique_ptr<VideoFrames> video = VideoFrames::Open(path)) {
        video->Frame(0);
        video->Frame(2);
        video->Frame(1);
    }
    if (std::unique_ptr<SoundSamples> sound = SoundSamples::Open(path)) {
        for (int block = 0; block < 16 && !sound->Next().empty(); ++block) {
        }
        sound->SeekTo(20);
        sound->Next();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Large declared pictures are legitimate input but only slow the search.
    static const limits::ScopedImageLimits smallPictures(std::int64_t{1} << 16);
    avifile::AviServices services;
    const std::string path = WriteInput(data, size);
    LoadPicture(path);
    ReadEveryStream(path);
    Play(path);
    return 0;
}
