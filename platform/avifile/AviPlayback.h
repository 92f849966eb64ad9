#pragma once
// What a player needs of an AVI file: its first video stream decoded frame
// after frame by the same frame decompressor that the AVI picture uses, so
// that a frame looks the same wherever it is shown, and its first sound
// stream decoded to 16-bit samples. Neither FFmpeg nor any toolkit shows
// through this header.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace avifile {

// The first video stream of a file, frame by frame.
class VideoFrames {
public:
    // None when the file has no video stream that can be decoded.
    static std::unique_ptr<VideoFrames> Open(const std::string& path);
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The stream's length in frames, as its header states it.
    std::int64_t FrameCount() const { return frameCount_; }
    // Frames per second: Rate() / Scale(), both positive.
    std::uint32_t Rate() const { return rate_; }
    std::uint32_t Scale() const { return scale_; }

    // Frame index as a packed device-independent bitmap (header, colour
    // table of 8-bit frames, rows bottom-up), valid until the next call.
    // The next frame after the last one asked for is cheapest; frames
    // skipped on the way are decoded but not converted. Empty when the frame
    // cannot be had.
    std::span<const std::uint8_t> Frame(std::int64_t index);

private:
    struct Handles;
    VideoFrames() = default;

    std::unique_ptr<Handles> handles_;
    int width_ = 0;
    int height_ = 0;
    std::int64_t frameCount_ = 0;
    std::uint32_t rate_ = 1;
    std::uint32_t scale_ = 1;
};

// The first sound stream of a file, decoded in order into interleaved
// signed 16-bit samples.
class SoundSamples {
public:
    // None when the file has no sound stream that can be decoded.
    static std::unique_ptr<SoundSamples> Open(const std::string& path);
    ~SoundSamples();
    SoundSamples(const SoundSamples&) = delete;
    SoundSamples& operator=(const SoundSamples&) = delete;

    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // The next decoded samples (a whole number of sample frames, one value
    // per channel each), valid until the next call; empty at the end of the
    // stream or when the stream cannot be read any further.
    std::span<const std::int16_t> Next();
    // Goes back to the start and skips the samples before the time (in
    // milliseconds), so that Next goes on from there.
    bool SeekTo(std::int64_t milliseconds);

private:
    struct Decoder;
    SoundSamples() = default;

    std::unique_ptr<Decoder> decoder_;
    int sampleRate_ = 0;
    int channels_ = 0;
};

} // namespace avifile
