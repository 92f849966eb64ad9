#include "platform/core/ZeroedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

bool AllZero(const std::uint8_t* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// Large blocks given back are handed out again for requests of about their
// size: whatever the last owner wrote must be gone, and two blocks held at
// once must never be the same memory.
TEST(ZeroedBytes, BlocksComeZeroedWhateverTheirLastOwnerWrote)
{
    const struct {
        std::size_t first, second;
    } cases[] = {
        {24 * MiB, 24 * MiB},  // the same size again
        {24 * MiB, 13 * MiB},  // a smaller request served from a larger block
        {13 * MiB, 24 * MiB},  // a larger request
        {40 * MiB, 9 * MiB},   // much smaller
        {MiB + MiB / 5, MiB + 1},  // blocks of part of a huge page
        {3 * MiB, 2 * MiB - 1},
        {100, 100},            // small blocks from the heap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        {
            ZeroedBytes first = AllocateZeroed(c.first);
            ASSERT_TRUE(first);
            ASSERT_TRUE(AllZero(first.get(), c.first));
            std::memset(first.get(), 0xA5, c.first);
        }
        ZeroedBytes second = AllocateZeroed(c.second);
        ASSERT_TRUE(second);
        EXPECT_TRUE(AllZero(second.get(), c.second));
        std::memset(second.get(), 0x5A, c.second);
        ZeroedBytes third = AllocateZeroed(c.second);
        ASSERT_TRUE(third);
        EXPECT_NE(third.get(), second.get());
        EXPECT_TRUE(AllZero(third.get(), c.second));
    }
}

} // namespace
