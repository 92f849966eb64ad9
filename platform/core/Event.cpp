/*
 * The event's state is a flag guarded by mutex_, and signaled_ wakes the waiters. WaitFor waits
 * through InterruptibleWait, so a kill can end the wait.
 */
#include "platform/core/Event.h"

#include "platform/core/ThreadControl.h"

TEvent::TEvent(bool manualReset, bool initiallySignaled) : manualReset_(manualReset), state_(initiallySignaled) {}

void TEvent::SetEvent()
{
    {
        std::lock_guard guard(mutex_);
        state_ = true;
    }
    // A manual-reset event wakes every waiter; an auto-reset one wakes a single waiter.
    if (manualReset_)
        signaled_.notify_all();
    else
        signaled_.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard guard(mutex_);
    state_ = false;
}

TWaitResult TEvent::WaitFor(std::int32_t timeoutMs)
{
    KillPoint();
    if (CurrentThreadKilled())
        return wrAbandoned;
    InterruptibleWait wait(mutex_, signaled_);
    if (!wait.Until([this] { return state_; }, timeoutMs))
        return CurrentThreadKilled() ? wrAbandoned : wrTimeout;
    // The wait that succeeds on an auto-reset event uses up the signal.
    if (!manualReset_)
        state_ = false;
    return wrSignaled;
}
