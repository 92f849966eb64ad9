/*
 * Tests event waits. An auto-reset TSimpleEvent lets exactly one wait through per SetEvent, and
 * ResetEvent withdraws a pending signal. A manual-reset TEvent stays signalled, and an unlimited
 * wait ends when another thread signals.
 */
#include "LambdaThread.h"
#include "platform/core/Event.h"
#include "platform/core/ThreadCallQueue.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Event, TimedWaitsAnswerTimeoutOrSignalled)
{
    using namespace std::chrono;
    TSimpleEvent event;
    EXPECT_EQ(event.WaitFor(0), wrTimeout);

    auto start = steady_clock::now();
    EXPECT_EQ(event.WaitFor(30), wrTimeout);
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));

    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
    EXPECT_EQ(event.WaitFor(0), wrTimeout) << "an auto-reset event lets one wait through";

    event.SetEvent();
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);

    // Made manual-reset and already signalled, so every wait passes until it is reset.
    TEvent manual(true, true);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
}

TEST(Event, WaitWithoutLimitEndsWhenAnotherThreadSignals)
{
    TSimpleEvent event;
    TWaitResult result = wrError;
    // The waiter writes result; the main thread reads it only after WaitFor has joined the thread.
    LambdaThread waiter([&](LambdaThread&) { result = event.WaitFor(InfiniteWait); });
    waiter.Start();
    // Long enough that the waiter usually blocks first; either order must work.
    EXPECT_EQ(TSimpleEvent().WaitFor(20), wrTimeout);
    event.SetEvent();
    waiter.WaitFor();
    EXPECT_EQ(result, wrSignaled);
}
