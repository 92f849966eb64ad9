#pragma once
// The millisecond clock, sleeping and giving up the time slice.

#include <cstdint>

// Milliseconds on a monotonic clock, wrapping at 32 bits (about every 49.7
// days). Only differences between two readings are meaningful.
std::uint32_t GetTickCount();
// The multimedia timer's name for the same clock.
inline std::uint32_t timeGetTime() { return GetTickCount(); }

// later - earlier on the wrapping clock, as a signed 32-bit value: correct
// across a wrap as long as the two readings are less than 2^31 ms apart.
inline std::int32_t TickDifference(std::uint32_t later, std::uint32_t earlier)
{
    return static_cast<std::int32_t>(later - earlier);
}

// Blocks the calling thread for at least ms milliseconds (nothing for
// ms <= 0). In a thread object's thread a forced end cuts the sleep short
// (see TThread::Kill).
void Sleep(std::int32_t ms);

// Lets other runnable threads go first. In a thread object that is being
// forced to end this is where it starts unwinding.
void YieldTimeSlice();
