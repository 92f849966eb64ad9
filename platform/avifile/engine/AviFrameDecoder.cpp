// The frame decompressor: reads the stream's packets from the container,
// decodes them in order and packs the wanted frame as a bitmap.

#include "platform/avifile/engine/AviContainer.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/engine/FFmpegHandles.h"
#include "platform/avifile/engine/PackedFrame.h"
#include "platform/core/Limits.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace avifile {

struct AviFrameDecoder {
    std::shared_ptr<detail::Container> container;
    int streamIndex = 0;
    bool keepLayout = false;
    // What one search for a packet may read: the search itself and a
    // packet as large as an uncompressed frame.
    std::int64_t readAllowance = 0;
    detail::UniqueCodecContext codec;
    detail::UniquePacket packet;
    detail::UniqueFrame picture;
    detail::PackedFrame packed;
    // The position of the next frame the decoder hands out.
    std::int64_t nextPosition = 0;
    bool draining = false;
};

namespace {

bool AcceptableSize(const AVCodecParameters& codec)
{
    return codec.width >= 0 && codec.height >= 0 &&
           static_cast<std::int64_t>(codec.width) * codec.height <= limits::MaxAviFramePixels;
}

detail::UniqueCodecContext OpenCodec(const AVCodecParameters& parameters)
{
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr || !AcceptableSize(parameters))
        return nullptr;
    detail::UniqueCodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0)
        return nullptr;
    // The decoder refuses pictures beyond this itself, before allocating them.
    context->max_pixels = limits::MaxAviFramePixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

bool Rewind(AviFrameDecoder& decoder)
{
    if (!decoder.container->Rewind(decoder.streamIndex))
        return false;
    avcodec_flush_buffers(decoder.codec.get());
    decoder.nextPosition = 0;
    decoder.draining = false;
    return true;
}

// Hands the decoder the stream's next packet with data, or the end of the
// stream once there are no more. False when the decoder refuses the data.
bool FeedDecoder(AviFrameDecoder& decoder)
{
    AVFormatContext& format = decoder.container->Format();
    AVPacket& packet = *decoder.packet;
    decoder.container->AllowReading(decoder.readAllowance);
    while (av_read_frame(&format, &packet) >= 0) {
        // Empty packets stand for dropped frames; handing one over would end the stream.
        const bool ours = packet.stream_index == decoder.streamIndex && packet.size > 0;
        const int sent = ours ? avcodec_send_packet(decoder.codec.get(), &packet) : 0;
        av_packet_unref(&packet);
        if (ours)
            return sent >= 0;
    }
    decoder.draining = true;
    return avcodec_send_packet(decoder.codec.get(), nullptr) >= 0;
}

// Decodes up to the frame at position; the picture then holds it.
bool DecodeUpTo(AviFrameDecoder& decoder, std::int64_t position)
{
    for (;;) {
        const int received = avcodec_receive_frame(decoder.codec.get(), decoder.picture.get());
        if (received >= 0) {
            if (decoder.nextPosition++ == position)
                return true;
            continue;
        }
        if (received != AVERROR(EAGAIN) || decoder.draining || !FeedDecoder(decoder))
            return false;
    }
}

} // namespace

AviFrameDecoder* AVIStreamGetFrameOpen(AviStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    const AVCodecParameters& parameters = *stream->container->Stream(stream->index).codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO)
        return nullptr;
    auto decoder = std::make_unique<AviFrameDecoder>();
    decoder->container = stream->container;
    decoder->streamIndex = stream->index;
    decoder->keepLayout = detail::IsUncompressedRgb(parameters);
    decoder->codec = OpenCodec(parameters);
    decoder->packet.reset(av_packet_alloc());
    decoder->picture.reset(av_frame_alloc());
    if (!decoder->codec || !decoder->packet || !decoder->picture)
        return nullptr;
    // The codec took only sizes within limits::MaxAviFramePixels.
    decoder->readAllowance = limits::MaxAviSearchBytes + std::int64_t{4} * parameters.width * parameters.height;
    return decoder.release();
}

void AVIStreamGetFrameClose(AviFrameDecoder* decoder) { delete decoder; }

std::span<const std::uint8_t> AVIStreamGetFrame(AviFrameDecoder* decoder, std::int32_t position)
{
    if (decoder == nullptr || position < 0)
        return {};
    if (position < decoder->nextPosition && !Rewind(*decoder))
        return {};
    if (!DecodeUpTo(*decoder, position) || !decoder->packed.Pack(*decoder->picture, decoder->keepLayout))
        return {};
    return decoder->packed.Bytes();
}

} // namespace avifile
