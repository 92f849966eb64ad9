// The programs' side of the AVI file services: every call goes through the
// AVI module's table. The module is loaded by the first call that needs it
// (AVIFileInit, or a player's Open); without it no file opens, and the
// caller reports that as it reports any file it cannot open.

#include "platform/avifile/AviModule.h"

#include "platform/avifile/AviPlayback.h"
#include "platform/core/LoadableModule.h"

namespace avifile {

namespace {

// The function-local static builds the loader on the first call only; every function below treats
// a null from Get as the module being absent.
const AviModuleTable* Module()
{
    static LoadableModule<AviModuleTable> module(AviModuleName, GLINTARA_AVI_MODULE_BUILD_PATH,
                                                 "AVI files cannot be opened");
    return module.Get();
}

} // namespace

void AVIFileInit()
{
    // Without the module both calls do nothing, and AVIFileOpenA then answers AviCannotOpen rather
    // than AviNotInitialised.
    if (const AviModuleTable* module = Module())
        module->FileInit();
}

void AVIFileExit()
{
    if (const AviModuleTable* module = Module())
        module->FileExit();
}

AviResult AVIFileOpenA(AviFile*& file, const std::string& path, unsigned mode)
{
    // Cleared first so that a missing module leaves the caller's handle null instead of whatever
    // it held.
    file = nullptr;
    const AviModuleTable* module = Module();
    return module ? module->FileOpen(&file, path.c_str(), mode) : AviCannotOpen;
}

// Handles exist only where the module gave them, so it is loaded below.
void AVIFileRelease(AviFile* file)
{
    if (file != nullptr)
        Module()->FileRelease(file);
}

AviResult AVIFileGetStream(AviFile* file, AviStream*& stream, std::uint32_t type, int index)
{
    // Cleared before the null check, so a null file answers AviBadParameter with stream null as
    // well.
    stream = nullptr;
    return file != nullptr ? Module()->FileGetStream(file, &stream, type, index) : AviBadParameter;
}

void AVIStreamRelease(AviStream* stream)
{
    if (stream != nullptr)
        Module()->StreamRelease(stream);
}

AviResult AVIStreamInfo(AviStream* stream, AviStreamInfo& info, std::int32_t size)
{
    return stream != nullptr ? Module()->StreamInfo(stream, &info, size) : AviBadParameter;
}

AviResult AVIStreamReadFormat(AviStream* stream, std::int32_t position, void* format, std::int32_t& size)
{
    // size goes by address, so the module writes the whole format's size back into the caller's
    // variable.
    return stream != nullptr ? Module()->StreamReadFormat(stream, position, format, &size) : AviBadParameter;
}

AviResult AVIStreamBeginStreaming(AviStream* stream, std::int32_t start, std::int32_t end, std::int32_t rate)
{
    return stream != nullptr ? Module()->StreamBeginStreaming(stream, start, end, rate) : AviBadParameter;
}

AviFrameDecoder* AVIStreamGetFrameOpen(AviStream* stream)
{
    return stream != nullptr ? Module()->GetFrameOpen(stream) : nullptr;
}

void AVIStreamGetFrameClose(AviFrameDecoder* decoder)
{
    if (decoder != nullptr)
        Module()->GetFrameClose(decoder);
}

std::span<const std::uint8_t> AVIStreamGetFrame(AviFrameDecoder* decoder, std::int32_t position)
{
    if (decoder == nullptr)
        return {};
    // The module reports the byte count through size; a null pointer becomes an empty span
    // whatever size then holds.
    std::size_t size = 0;
    const std::uint8_t* bytes = Module()->GetFrame(decoder, position, &size);
    return bytes != nullptr ? std::span(bytes, size) : std::span<const std::uint8_t>();
}

// ---- Players ----------------------------------------------------------------

struct VideoFrames::Handles {
    // The table that gave the handle, kept so that the destructor closes it through the same
    // module.
    const AviModuleTable* module;
    VideoHandle* video;
    ~Handles() { module->VideoClose(video); }
};

std::unique_ptr<VideoFrames> VideoFrames::Open(const std::string& path)
{
    const AviModuleTable* module = Module();
    VideoLayout layout;
    // A missing module and a failed VideoOpen both end in a null result, as a file with no
    // decodable video does.
    VideoHandle* handle = module ? module->VideoOpen(path.c_str(), &layout) : nullptr;
    if (handle == nullptr)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it; new runs inside the class's own
    // member.
    std::unique_ptr<VideoFrames> video(new VideoFrames);
    // Handles is made only once the handle exists, so its destructor is never handed a null video
    // from here.
    video->handles_.reset(new Handles{module, handle});
    video->width_ = layout.width;
    video->height_ = layout.height;
    video->frameCount_ = layout.frameCount;
    video->rate_ = layout.rate;
    video->scale_ = layout.scale;
    return video;
}

// Defaulted here, where Handles is complete, so that unique_ptr can destroy it and close the video
// handle.
VideoFrames::~VideoFrames() = default;

std::span<const std::uint8_t> VideoFrames::Frame(std::int64_t index)
{
    std::size_t size = 0;
    // handles_ is set by Open, the only way to make a VideoFrames.
    const std::uint8_t* bytes = handles_->module->VideoFrame(handles_->video, index, &size);
    return bytes != nullptr ? std::span(bytes, size) : std::span<const std::uint8_t>();
}

struct SoundSamples::Decoder {
    const AviModuleTable* module;
    SoundHandle* sound;
    ~Decoder() { module->SoundClose(sound); }
};

std::unique_ptr<SoundSamples> SoundSamples::Open(const std::string& path)
{
    const AviModuleTable* module = Module();
    int sampleRate = 0;
    int channels = 0;
    // sampleRate and channels stay 0 when the module is absent; the result is null then anyway.
    SoundHandle* handle = module ? module->SoundOpen(path.c_str(), &sampleRate, &channels) : nullptr;
    if (handle == nullptr)
        return nullptr;
    std::unique_ptr<SoundSamples> sound(new SoundSamples);
    sound->decoder_.reset(new Decoder{module, handle});
    sound->sampleRate_ = sampleRate;
    sound->channels_ = channels;
    return sound;
}

// Defaulted where Decoder is complete, so its destructor closes the sound handle.
SoundSamples::~SoundSamples() = default;

std::span<const std::int16_t> SoundSamples::Next()
{
    std::size_t count = 0;
    // The module writes the sample count; a null pointer becomes the empty span that marks the end
    // of the stream.
    const std::int16_t* samples = decoder_->module->SoundNext(decoder_->sound, &count);
    return samples != nullptr ? std::span(samples, count) : std::span<const std::int16_t>();
}

bool SoundSamples::SeekTo(std::int64_t milliseconds) { return decoder_->module->SoundSeekTo(decoder_->sound, milliseconds); }

} // namespace avifile
