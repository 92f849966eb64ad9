/*
 * Frame times come from integer scaling in 128-bit arithmetic. A frame's start is rounded up and a
 * time's frame is rounded down, so each frame maps back to itself. The position is a stored value
 * plus the clock time since Start.
 */
#include "platform/ui/PlaybackTimeline.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t MicrosecondsPerSecond = 1000000;

// a * b / c rounded down (up), for non-negative a and positive b, c,
// without overflowing on the way; saturates at the largest 64-bit value.
std::int64_t Scaled(std::int64_t a, std::int64_t b, std::int64_t c, bool roundUp)
{
    const __int128 product = static_cast<__int128>(a) * b;
    const __int128 quotient = (product + (roundUp ? c - 1 : 0)) / c;
    return quotient > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                               : static_cast<std::int64_t>(quotient);
}

} // namespace

// length_ is declared after rate_, scale_ and frameCount_, so StartOf sees them already clamped.
PlaybackTimeline::PlaybackTimeline(std::uint32_t rate, std::uint32_t scale, std::int64_t frameCount)
    : rate_(std::max<std::uint32_t>(rate, 1)), scale_(std::max<std::uint32_t>(scale, 1)),
      frameCount_(std::max<std::int64_t>(frameCount, 0)), length_(StartOf(frameCount_))
{}

std::int64_t PlaybackTimeline::StartOf(std::int64_t frame) const
{
    // At 30000/1001 frames a second, frame 1 starts at 1001000000/30000 = 33366.67, rounded up to
    // 33367; FrameAt(33367) then gives 1 and FrameAt(33366) gives 0.
    return Scaled(std::max<std::int64_t>(frame, 0), std::int64_t{scale_} * MicrosecondsPerSecond, rate_, true);
}

std::int64_t PlaybackTimeline::FrameAt(std::int64_t time) const
{
    if (frameCount_ == 0)
        return 0;
    const std::int64_t frame =
        Scaled(std::max<std::int64_t>(time, 0), rate_, std::int64_t{scale_} * MicrosecondsPerSecond, false);
    return std::min(frame, frameCount_ - 1);
}

void PlaybackTimeline::Start(std::int64_t now)
{
    // A second Start would reset startedAt_ and lose the time played since the first.
    if (running_)
        return;
    running_ = true;
    startedAt_ = now;
}

void PlaybackTimeline::Hold(std::int64_t now)
{
    // Position is read while running_ still holds, so the time played so far is kept.
    position_ = Position(now);
    running_ = false;
}

std::int64_t PlaybackTimeline::Position(std::int64_t now) const
{
    // A clock reading before startedAt_ counts as no time played.
    const std::int64_t position = running_ ? position_ + std::max<std::int64_t>(now - startedAt_, 0) : position_;
    return std::clamp<std::int64_t>(position, 0, length_);
}

void PlaybackTimeline::SetPosition(std::int64_t position, std::int64_t now)
{
    position_ = std::clamp<std::int64_t>(position, 0, length_);
    startedAt_ = now;
}
