/*
 * Tests MulDiv's rounding and its -1 failure answer, TickDifference across the 32-bit wrap of tick
 * readings, the millisecond clocks across a real sleep, and which string-table ids have text.
 */
#include "platform/core/Clock.h"
#include "platform/core/MulDiv.h"
#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

#include <climits>

TEST(MulDiv, RoundsHalfAwayFromZeroAndRejectsWhatCannotBeAnswered)
{
    struct Case {
        std::int32_t number, numerator, denominator, expected;
    };
    // Each case is number * numerator / denominator rounded half away from zero. -1 is the answer
    // both for a zero denominator and for a result outside 32 bits, as in INT_MAX * 2 or INT_MIN *
    // -1.
    const Case cases[] = {
        {10, 3, 2, 15},
        {5, 1, 2, 3},     // 2.5
        {-5, 1, 2, -3},   // -2.5
        {5, -1, 2, -3},
        {-5, -1, 2, 3},
        {5, 1, -2, -3},
        {7, 1, 3, 2},     // 2.33
        {8, 1, 3, 3},     // 2.67
        {-8, 1, 3, -3},
        {120, 100, 200, 60},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // needs the 64-bit product
        {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
        {1, 1, 0, -1},
        {0, 0, 0, -1},
        {INT_MAX, 2, 1, -1},   // result beyond 32 bits
        {INT_MIN, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Clock, DifferencesSurviveTheWrapAt32Bits)
{
    // The difference is taken modulo 2^32 and read as signed: 0x10 - 0xFFFFFFF0 wraps to 0x20, and
    // the swapped order gives -0x20.
    EXPECT_EQ(TickDifference(0x10u, 0xFFFFFFF0u), 0x20);
    EXPECT_EQ(TickDifference(0xFFFFFFF0u, 0x10u), -0x20);
    EXPECT_EQ(TickDifference(1000u, 0u), 1000);
    EXPECT_EQ(TickDifference(5u, 10u), -5);
    EXPECT_EQ(static_cast<std::uint32_t>(0xFFFFFFFFu + 2u), 1u);  // readings themselves wrap
}

TEST(Clock, CountsMillisecondsAcrossASleep)
{
    std::uint32_t before = GetTickCount();
    Sleep(20);
    std::int32_t elapsed = TickDifference(GetTickCount(), before);
    // The upper bound only guards against a clock that is badly off. A loaded machine can sleep
    // longer than asked but never shorter.
    EXPECT_GE(elapsed, 20);
    EXPECT_LT(elapsed, 5000);
    EXPECT_LE(TickDifference(timeGetTime(), GetTickCount()), 0);
}

TEST(StringTable, KnownIdsGiveTheirTextsOthersNothing)
{
    EXPECT_EQ(LoadStr(65295), "JPEG Image File");
    EXPECT_EQ(LoadStr(65300), "GIF Image");
    EXPECT_EQ(LoadStr(65356), " (%dx%d)");
    EXPECT_EQ(LoadStr(65380), "Bitmaps");
    EXPECT_EQ(LoadStr(65438), "Unknown picture file extension (.%s)");
    // Ids next to the known ones that have no text, and id 0, all give an empty string rather than
    // failing.
    EXPECT_EQ(LoadStr(65280), "");
    EXPECT_EQ(LoadStr(65535), "");
    EXPECT_EQ(LoadStr(0), "");
}
