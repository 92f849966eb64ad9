/*
 * The tick count comes from std::chrono::steady_clock. Sleep and YieldTimeSlice call KillPoint,
 * and Sleep waits on the calling thread's ThreadControl, so a killed thread object stops there.
 */
#include "platform/core/Clock.h"

#include "platform/core/ThreadControl.h"

#include <chrono>
#include <sched.h>
#include <thread>

std::uint32_t GetTickCount()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Going through 64 bits keeps only the low 32 bits of the count, which gives the wrap.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void Sleep(std::int32_t ms)
{
    KillPoint();
    if (ms <= 0)
        return;
    ThreadControl* control = CurrentThreadControl();
    if (!control) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::unique_lock lock(control->sleepMutex);
    // The wait ends early once the control's killed flag is set. A thread without a ThreadControl
    // sleeps the full time.
    control->sleepCondition.wait_for(lock, std::chrono::milliseconds(ms),
                                     [control] { return control->killed.load(); });
    lock.unlock();
    // Checked again, so a kill that cut the sleep short unwinds here.
    KillPoint();
}

void YieldTimeSlice()
{
    KillPoint();
    sched_yield();
}
