// The time line of a playing video: frames belong to times by the stream's
// rate alone, however long the video, and the position follows the clock.

#include "platform/ui/PlaybackTimeline.h"

#include <gtest/gtest.h>

TEST(PlaybackTimeline, FramesAndTimesFollowTheRateWithoutDrift)
{
    struct Case {
        std::uint32_t rate, scale;
        std::int64_t frames;
        std::int64_t length;  // microseconds
    };
    for (const Case& c : {Case{25, 1, 120, 4800000}, Case{10, 1, 20, 2000000},
                          // NTSC: 30000/1001 frames a second for ten hours; an error of even
                          // a microsecond a frame would put the end 1 s out.
                          Case{30000, 1001, 1078920, 35999964000}, Case{1000000, 33367, 3, 100101}}) {
        PlaybackTimeline timeline(c.rate, c.scale, c.frames);
        EXPECT_EQ(timeline.Length(), c.length) << c.rate << "/" << c.scale;
        for (std::int64_t frame : {std::int64_t{1}, c.frames / 2, c.frames - 1}) {
            const std::int64_t start = timeline.StartOf(frame);
            EXPECT_EQ(timeline.FrameAt(start), frame) << c.rate << "/" << c.scale << " frame " << frame;
            EXPECT_EQ(timeline.FrameAt(start - 1), frame - 1) << c.rate << "/" << c.scale << " frame " << frame;
        }
        EXPECT_EQ(timeline.FrameAt(c.length), c.frames - 1) << "the end shows the last frame";
        EXPECT_EQ(timeline.FrameAt(-5), 0);
    }
    // Frame counts and rates from a hostile header neither overflow nor divide by zero.
    PlaybackTimeline huge(1, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_GT(huge.Length(), 0);
    EXPECT_LT(huge.FrameAt(huge.Length()), 0xFFFFFFFF);
    PlaybackTimeline empty(0, 0, 0);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.FrameAt(1000), 0);
}

TEST(PlaybackTimeline, ThePositionMovesWithTheClockOnlyWhileRunning)
{
    PlaybackTimeline timeline(25, 1, 120);
    const std::int64_t t0 = 7000000;
    EXPECT_EQ(timeline.Position(t0), 0);
    timeline.Start(t0);
    EXPECT_TRUE(timeline.Running());
    EXPECT_EQ(timeline.Position(t0 + 1000000), 1000000);
    // A late reading shows the frame the clock has reached, whatever came before.
    EXPECT_EQ(timeline.FrameAt(timeline.Position(t0 + 2010000)), 50);
    timeline.Hold(t0 + 2010000);
    EXPECT_FALSE(timeline.Running());
    EXPECT_EQ(timeline.Position(t0 + 9000000), 2010000) << "held, the clock no longer counts";

    // Going on after a pause counts from the new start; the end holds.
    timeline.Start(t0 + 10000000);
    EXPECT_EQ(timeline.Position(t0 + 10500000), 2510000);
    EXPECT_EQ(timeline.Position(t0 + 99000000), 4800000);
    // Moving while running goes on from the new position.
    timeline.SetPosition(1000000, t0 + 11000000);
    EXPECT_TRUE(timeline.Running());
    EXPECT_EQ(timeline.Position(t0 + 11040000), 1040000);
    timeline.SetPosition(-3, t0 + 12000000);
    EXPECT_EQ(timeline.Position(t0 + 12000000), 0);
}
