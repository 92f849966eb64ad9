// The AVI module's one exported function: the table through which the
// programs reach this engine. Every call stays inside the module with its
// exceptions (memory running out, mostly), which become the call's failure.

#include "platform/avifile/AviModule.h"
#include "platform/avifile/AviPlayback.h"

#include <new>

namespace avifile {

namespace {

// Inside the module the player's handles are the engine's own objects.
VideoHandle* HandleOf(VideoFrames* video) { return reinterpret_cast<VideoHandle*>(video); }
// These undo HandleOf: a handle that HandleOf made gives back the same object.
VideoFrames& VideoOf(VideoHandle* video) { return *reinterpret_cast<VideoFrames*>(video); }
SoundHandle* HandleOf(SoundSamples* sound) { return reinterpret_cast<SoundHandle*>(sound); }
SoundSamples& SoundOf(SoundHandle* sound) { return *reinterpret_cast<SoundSamples*>(sound); }

template <typename Call, typename Failure>
auto Guarded(Call call, Failure failure) noexcept
{
    // Both returns must deduce the same type, which is why callers pass typed null pointers as the
    // failure value.
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

AviResult FileOpen(AviFile** file, const char* path, unsigned mode)
{
    *file = nullptr;
    // The out pointer is cleared before the call, so an exception also leaves it null.
    return Guarded([&] { return AVIFileOpenA(*file, path, mode); }, AviCannotOpen);
}

AviResult FileGetStream(AviFile* file, AviStream** stream, std::uint32_t type, int index)
{
    *stream = nullptr;
    return Guarded([&] { return AVIFileGetStream(file, *stream, type, index); }, AviNoStream);
}

AviResult StreamInfo(AviStream* stream, AviStreamInfo* info, std::int32_t size)
{
    return Guarded([&] { return AVIStreamInfo(stream, *info, size); }, AviBadParameter);
}

AviResult StreamReadFormat(AviStream* stream, std::int32_t position, void* format, std::int32_t* size)
{
    return Guarded([&] { return AVIStreamReadFormat(stream, position, format, *size); }, AviUnsupported);
}

AviFrameDecoder* GetFrameOpen(AviStream* stream)
{
    return Guarded([&] { return AVIStreamGetFrameOpen(stream); }, static_cast<AviFrameDecoder*>(nullptr));
}

// Splits a span into pointer and size for C callers; an empty span gives size 0.
const std::uint8_t* Bytes(std::span<const std::uint8_t> bytes, std::size_t* size)
{
    *size = bytes.size();
    return bytes.data();
}

const std::uint8_t* GetFrame(AviFrameDecoder* decoder, std::int32_t position, std::size_t* size)
{
    *size = 0;
    return Guarded([&] { return Bytes(AVIStreamGetFrame(decoder, position), size); },
                   static_cast<const std::uint8_t*>(nullptr));
}

VideoHandle* VideoOpen(const char* path, VideoLayout* layout)
{
    return Guarded(
        [&]() -> VideoHandle* {
            std::unique_ptr<VideoFrames> video = VideoFrames::Open(path);
            if (!video)
                return nullptr;
            *layout = {video->Width(), video->Height(), video->FrameCount(), video->Rate(), video->Scale()};
            // The caller now owns the object and gives it back through VideoClose.
            return HandleOf(video.release());
        },
        static_cast<VideoHandle*>(nullptr));
}

void VideoClose(VideoHandle* video) { delete &VideoOf(video); }

const std::uint8_t* VideoFrame(VideoHandle* video, std::int64_t index, std::size_t* size)
{
    *size = 0;
    return Guarded([&] { return Bytes(VideoOf(video).Frame(index), size); }, static_cast<const std::uint8_t*>(nullptr));
}

SoundHandle* SoundOpen(const char* path, int* sampleRate, int* channels)
{
    return Guarded(
        [&]() -> SoundHandle* {
            std::unique_ptr<SoundSamples> sound = SoundSamples::Open(path);
            if (!sound)
                return nullptr;
            *sampleRate = sound->SampleRate();
            *channels = sound->Channels();
            return HandleOf(sound.release());
        },
        static_cast<SoundHandle*>(nullptr));
}

void SoundClose(SoundHandle* sound) { delete &SoundOf(sound); }

const std::int16_t* SoundNext(SoundHandle* sound, std::size_t* count)
{
    *count = 0;
    return Guarded(
        [&] {
            // The pointer views the decoder's sample buffer, so it stays valid until the next
            // SoundNext, SoundSeekTo or SoundClose.
            const std::span<const std::int16_t> samples = SoundOf(sound).Next();
            *count = samples.size();
            return samples.data();
        },
        static_cast<const std::int16_t*>(nullptr));
}

bool SoundSeekTo(SoundHandle* sound, std::int64_t milliseconds)
{
    return Guarded([&] { return SoundOf(sound).SeekTo(milliseconds); }, false);
}

// Initialised by position, so these entries follow the order of AviModuleTable's fields, with the
// version first.
const AviModuleTable ModuleTable{
    AviModuleTable::Version,
    AVIFileInit,
    AVIFileExit,
    FileOpen,
    AVIFileRelease,
    FileGetStream,
    AVIStreamRelease,
    StreamInfo,
    StreamReadFormat,
    AVIStreamBeginStreaming,
    GetFrameOpen,
    AVIStreamGetFrameClose,
    GetFrame,
    VideoOpen,
    VideoClose,
    VideoFrame,
    SoundOpen,
    SoundClose,
    SoundNext,
    SoundSeekTo,
};

} // namespace

} // namespace avifile

// C linkage and default visibility let the loader find this by name; it returns the address of the
// one static table.
extern "C" __attribute__((visibility("default"))) const void* glintara_avi_module() { return &avifile::ModuleTable; }
