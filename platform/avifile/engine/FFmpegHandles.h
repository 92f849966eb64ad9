/*
 * Wraps FFmpeg's free functions as deleters, so std::unique_ptr can own codec contexts, packets,
 * frames and scaler contexts and frees each with the matching call.
 */
#pragma once
// Owners of the FFmpeg objects that the AVI file services hold.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace avifile::detail {

struct CodecContextFree {
    // The free function is passed the address of a local copy; the unique_ptr clears its own
    // pointer.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFree {
    // sws_freeContext takes the pointer itself, not its address.
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using UniqueCodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using UniquePacket = std::unique_ptr<AVPacket, PacketFree>;
using UniqueFrame = std::unique_ptr<AVFrame, FrameFree>;
using UniqueScaler = std::unique_ptr<SwsContext, ScalerFree>;

} // namespace avifile::detail
