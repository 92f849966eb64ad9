#pragma once
// Events with timed waits. A waiting thread object that is forced to end is
// woken and unwinds (see TThread::Kill).

#include <condition_variable>
#include <cstdint>
#include <mutex>

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// Waits without a time limit.
inline constexpr std::int32_t InfiniteWait = -1;

class TEvent {
public:
    // An auto-reset event lets exactly one wait through per SetEvent and is
    // non-signalled again afterwards; a manual-reset one stays signalled
    // until ResetEvent.
    explicit TEvent(bool manualReset = false, bool initiallySignaled = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to timeoutMs (negative: no limit; 0: just looks) and answers
    // wrSignaled or wrTimeout. A killed thread object unwinds from here;
    // while it is already unwinding the wait answers wrAbandoned at once.
    TWaitResult WaitFor(std::int32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable signaled_;
    bool manualReset_;
    bool state_;
};

// The auto-reset event that starts non-signalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(false, false) {}
};
