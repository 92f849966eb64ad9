#pragma once
// The time line of a video playing against a clock: which frame belongs to
// a time, when the next one is due, and where the video stands while it
// plays. Every time is computed from the frame number and the stream's
// rate, never summed up frame by frame, so a long video does not drift;
// and the frame shown is the one the clock has reached, so a frame that
// decodes late makes the following ones be skipped, not the clock slow.
// Times are microseconds.

#include <cstdint>

class PlaybackTimeline {
public:
    // rate / scale frames a second (both positive), frameCount frames.
    PlaybackTimeline(std::uint32_t rate, std::uint32_t scale, std::int64_t frameCount);

    std::int64_t Length() const { return length_; }
    std::int64_t FrameCount() const { return frameCount_; }
    // The frame shown at a time within the video (the last one from its end on).
    std::int64_t FrameAt(std::int64_t time) const;
    // The time a frame starts at.
    std::int64_t StartOf(std::int64_t frame) const;

    // Playing: the position moves with the clock from now on.
    void Start(std::int64_t now);
    // Stands still where the clock has brought it.
    void Hold(std::int64_t now);
    bool Running() const { return running_; }
    // Where the video stands at that clock reading, within [0, Length()].
    std::int64_t Position(std::int64_t now) const;
    // Moves to a position; a running time line goes on from there.
    void SetPosition(std::int64_t position, std::int64_t now);

private:
    std::uint32_t rate_;
    std::uint32_t scale_;
    std::int64_t frameCount_;
    std::int64_t length_;
    bool running_ = false;
    // Standing: the position. Running: the position at the clock reading startedAt_.
    std::int64_t position_ = 0;
    std::int64_t startedAt_ = 0;
};
