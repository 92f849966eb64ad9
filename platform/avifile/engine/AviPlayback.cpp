/*
 * Provides the player's two readers. VideoFrames goes through the file services: it opens the
 * file, takes the first video stream, reads that stream's info and opens a frame decoder, then
 * returns packed frames by index. SoundSamples opens a Container itself and picks the first audio
 * stream within set bounds of channels and rate. It decodes that stream in order and turns each
 * decoded block into interleaved 16-bit samples. SeekTo rewinds to the start, decodes forward and
 * drops samples up to the requested time. It keeps the remainder of the block that straddles that
 * time for the next Next.
 */
#include "platform/avifile/AviPlayback.h"

#include "platform/avifile/engine/AviContainer.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/engine/FFmpegHandles.h"
#include "platform/core/Limits.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace avifile {

// ---- Video ----------------------------------------------------------------

struct VideoFrames::Handles {
    // Declared first, so it is destroyed last: the decoder, stream and file go in reverse order of
    // declaration, each before what it was opened from.
    AviServices services;
    UniqueAviFile file;
    UniqueAviStream stream;
    UniqueFrameDecoder decoder;
};

std::unique_ptr<VideoFrames> VideoFrames::Open(const std::string& path)
{
    auto handles = std::make_unique<Handles>();
    AviFile* file = nullptr;
    const AviResult opened = AVIFileOpenA(file, path, OpenRead);
    // Each handle is owned as soon as it is returned, so an early return frees what was opened.
    handles->file.reset(file);
    if (opened != AviOk)
        return nullptr;
    AviStream* stream = nullptr;
    const AviResult found = AVIFileGetStream(file, stream, StreamTypeVideo, 0);
    handles->stream.reset(stream);
    AviStreamInfo info;
    // When no stream was found, the info call is never reached with a null stream.
    if (found != AviOk || AVIStreamInfo(stream, info, sizeof info) != AviOk)
        return nullptr;
    handles->decoder.reset(AVIStreamGetFrameOpen(stream));
    if (!handles->decoder)
        return nullptr;

    std::unique_ptr<VideoFrames> video(new VideoFrames);
    video->handles_ = std::move(handles);
    // The rectangle of a video stream starts at 0,0, so these are the codec's width and height.
    video->width_ = info.rcFrame.right - info.rcFrame.left;
    video->height_ = info.rcFrame.bottom - info.rcFrame.top;
    video->frameCount_ = info.dwLength;
    // A stream without a usable rate plays a frame a second.
    if (info.dwRate != 0 && info.dwScale != 0) {
        video->rate_ = info.dwRate;
        video->scale_ = info.dwScale;
    }
    return video;
}

VideoFrames::~VideoFrames() = default;

std::span<const std::uint8_t> VideoFrames::Frame(std::int64_t index)
{
    // AVIStreamGetFrame takes 32-bit positions; larger indexes return empty instead of wrapping.
    if (index < 0 || index > std::numeric_limits<std::int32_t>::max())
        return {};
    return AVIStreamGetFrame(handles_->decoder.get(), static_cast<std::int32_t>(index));
}

// ---- Sound ----------------------------------------------------------------

namespace {

// Sound the player offers: beyond these a stream is taken for broken.
constexpr int MaxChannels = 8;
constexpr int MinSampleRate = 1000;
constexpr int MaxSampleRate = 384000;

// One decoded sample of any of FFmpeg's sample formats as a 16-bit value.
std::int16_t SampleAt(const AVFrame& frame, AVSampleFormat format, int channel, int index, int channels)
{
    // A planar frame has one plane per channel; a packed frame interleaves them, so stereo sample
    // 10 of channel 1 sits at 21.
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    // Unsigned 8-bit is centred on 128: 255 becomes 32512 and 0 becomes -32768.
    case AV_SAMPLE_FMT_U8: return static_cast<std::int16_t>((plane[at] - 128) << 8);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(plane)[at];
    // Only the high 16 bits are kept.
    case AV_SAMPLE_FMT_S32: return static_cast<std::int16_t>(reinterpret_cast<const std::int32_t*>(plane)[at] >> 16);
    case AV_SAMPLE_FMT_S64: return static_cast<std::int16_t>(reinterpret_cast<const std::int64_t*>(plane)[at] >> 48);
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: {
        // Both the packed and the planar float formats read floats: 0.5 becomes 16384, and 1.0 is
        // clipped to 32767.
        const double value = format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP
                                 ? reinterpret_cast<const float*>(plane)[at]
                                 : reinterpret_cast<const double*>(plane)[at];
        // NaN becomes silence; everything else is clipped to the 16-bit range.
        return static_cast<std::int16_t>(std::isnan(value) ? 0 : std::clamp(value * 32768.0, -32768.0, 32767.0));
    }
    // Convert calls this only for formats that Convertible accepts, and each of those has a case
    // above.
    default: return 0;
    }
}

bool Convertible(AVSampleFormat format)
{
    // Planar formats map to their packed counterparts here, so both layouts are accepted.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: return true;
    default: return false;
    }
}

} // namespace

struct SoundSamples::Decoder {
    AviServices services;
    std::shared_ptr<detail::Container> container;
    int streamIndex = 0;
    detail::UniqueCodecContext codec;
    detail::UniquePacket packet;
    detail::UniqueFrame frame;
    // The last converted block; the span from Next views it until the next Next or SeekTo.
    std::vector<std::int16_t> samples;
    bool draining = false;
    // Set once Receive fails; Next then returns empty until SeekTo clears it.
    bool ended = false;
    // samples holds the rest of a block that a seek cut, not yet handed out.
    bool pendingKept = false;

    // The next decoded frame into frame; false at the end.
    bool Receive()
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received >= 0)
                return true;
            // EAGAIN asks for another packet; once the stream's end has been sent, any failure
            // ends decoding.
            if (received != AVERROR(EAGAIN) || draining || !Feed())
                return false;
        }
    }

    bool Feed()
    {
        AVFormatContext& format = container->Format();
        // A damaged file ends after a bounded search, as for video.
        container->AllowReading(limits::MaxAviSearchBytes);
        while (av_read_frame(&format, packet.get()) >= 0) {
            const bool ours = packet->stream_index == streamIndex && packet->size > 0;
            const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
            av_packet_unref(packet.get());
            // A packet the decoder refuses is skipped, as a player skips a damaged block.
            if (ours && sent >= 0)
                return true;
        }
        // When packets run out, the decoder is sent the end of the stream so it hands over the
        // frames it still holds.
        draining = true;
        return avcodec_send_packet(codec.get(), nullptr) >= 0;
    }

    // The frame's samples, interleaved, in samples; the channel count and
    // sample format are the stream's, or the frame is dropped.
    void Convert(int channels)
    {
        // Cleared first, so a dropped frame leaves samples empty and Next moves on to the next
        // frame.
        samples.clear();
        const auto format = static_cast<AVSampleFormat>(frame->format);
        if (frame->ch_layout.nb_channels != channels || !Convertible(format) || frame->nb_samples <= 0)
            return;
        // For example, 1152 samples of stereo give 2304 interleaved values.
        samples.resize(static_cast<std::size_t>(frame->nb_samples) * static_cast<std::size_t>(channels));
        std::size_t out = 0;
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < channels; ++c)
                samples[out++] = SampleAt(*frame, format, c, i, channels);
    }
};

std::unique_ptr<SoundSamples> SoundSamples::Open(const std::string& path)
{
    auto decoder = std::make_unique<Decoder>();
    // Unlike video, sound opens the container directly rather than through AVIFileOpenA.
    decoder->container = detail::Container::Open(path);
    if (!decoder->container)
        return nullptr;
    AVFormatContext& format = decoder->container->Format();
    const int count = static_cast<int>(format.nb_streams);
    int index = 0;
    while (index < count && format.streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        ++index;
    if (index == count)
        return nullptr;
    const AVCodecParameters& parameters = *format.streams[index]->codecpar;
    const int channels = parameters.ch_layout.nb_channels;
    // Streams outside these bounds are refused before a decoder is opened.
    if (channels < 1 || channels > MaxChannels || parameters.sample_rate < MinSampleRate ||
        parameters.sample_rate > MaxSampleRate)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr)
        return nullptr;
    decoder->codec.reset(avcodec_alloc_context3(codec));
    if (!decoder->codec || avcodec_parameters_to_context(decoder->codec.get(), &parameters) < 0 ||
        avcodec_open2(decoder->codec.get(), codec, nullptr) < 0)
        return nullptr;
    decoder->packet.reset(av_packet_alloc());
    decoder->frame.reset(av_frame_alloc());
    if (!decoder->packet || !decoder->frame)
        return nullptr;
    // Only this stream's packets are wanted; the demuxer skips the others.
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    decoder->streamIndex = index;

    std::unique_ptr<SoundSamples> sound(new SoundSamples);
    sound->decoder_ = std::move(decoder);
    sound->sampleRate_ = parameters.sample_rate;
    sound->channels_ = channels;
    return sound;
}

SoundSamples::~SoundSamples() = default;

std::span<const std::int16_t> SoundSamples::Next()
{
    Decoder& decoder = *decoder_;
    // The flag is cleared as it is read, so a kept remainder is returned exactly once.
    if (std::exchange(decoder.pendingKept, false) && !decoder.samples.empty())
        return decoder.samples;
    while (!decoder.ended) {
        if (!decoder.Receive()) {
            decoder.ended = true;
            break;
        }
        decoder.Convert(channels_);
        // samples holds converted copies, so the frame's buffers can be released at once.
        av_frame_unref(decoder.frame.get());
        if (!decoder.samples.empty())
            return decoder.samples;
    }
    return {};
}

bool SoundSamples::SeekTo(std::int64_t milliseconds)
{
    Decoder& decoder = *decoder_;
    if (!decoder.container->Rewind(decoder.streamIndex))
        return false;
    avcodec_flush_buffers(decoder.codec.get());
    decoder.draining = false;
    decoder.ended = false;
    decoder.samples.clear();
    decoder.pendingKept = false;
    // For 1500 ms at 44100 Hz in stereo: 1500 * 44100 / 1000 = 66150, times 2 gives 132300 values.
    // The result is a multiple of channels, so the cut below stays on a whole sample of every
    // channel.
    const std::int64_t skip = std::max<std::int64_t>(milliseconds, 0) * sampleRate_ / 1000 * channels_;
    std::int64_t skipped = 0;
    while (skipped < skip) {
        const std::span<const std::int16_t> next = Next();
        // A time past the end still succeeds; ended is set, so the next Next returns empty.
        if (next.empty())
            return true;
        const auto count = static_cast<std::int64_t>(next.size());
        if (skipped + count > skip) {
            // Keep the part of this block from the time on for the next call.
            const auto keep = static_cast<std::size_t>(skip - skipped);
            // Despite its name, keep is the count erased from the front. With skip 132300, skipped
            // 131072 and a block of 2304, 1228 values are dropped and 1076 remain.
            decoder.samples.erase(decoder.samples.begin(), decoder.samples.begin() + static_cast<std::ptrdiff_t>(keep));
            decoder.pendingKept = true;
            return true;
        }
        skipped += count;
    }
    return true;
}

} // namespace avifile
