/*
 * Keeps a pointer to each thread's control block and lets a forced end reach that thread wherever
 * this layer has it blocked. InterruptibleWait records its mutex and condition in the block, and
 * WakeKilledThread reads them under the block's mutex to notify the sleeper. KillPoint then turns
 * the kill flag into ThreadKilled.
 */
#include "platform/core/ThreadControl.h"

namespace {
thread_local ThreadControl* currentControl = nullptr;
}

ThreadControl* CurrentThreadControl() { return currentControl; }

void SetCurrentThreadControl(ThreadControl* control) { currentControl = control; }

bool CurrentThreadKilled() { return currentControl && currentControl->killed.load(); }

void KillPoint()
{
    // Otherwise it returns quietly, and the caller's wait simply gives up.
    if (CurrentThreadKilled() && currentControl->inRun.load() && std::uncaught_exceptions() == 0)
        throw ThreadKilled{};
}

void WakeKilledThread(ThreadControl& control)
{
    // The killed flag is set before this runs. Taking the blocker's mutex
    // before notifying closes the gap between the waiter's last look at the
    // flag and its going to sleep.
    {
        std::lock_guard guard(control.mutex);
        if (control.blockerMutex) {
            std::lock_guard blocker(*control.blockerMutex);
            control.blockerCondition->notify_all();
        }
    }
    {
        std::lock_guard guard(control.sleepMutex);
        control.sleepCondition.notify_all();
    }
    control.changed.notify_all();
}

InterruptibleWait::InterruptibleWait(std::mutex& mutex, std::condition_variable& condition)
    : control_(currentControl), condition_(condition), lock_(mutex, std::defer_lock)
{
    if (control_) {
        std::lock_guard guard(control_->mutex);
        control_->blockerMutex = &mutex;
        control_->blockerCondition = &condition;
    }
    // Registered before locking, so both this and WakeKilledThread take the control mutex before
    // the blocker mutex, never the reverse.
    lock_.lock();
}

InterruptibleWait::~InterruptibleWait()
{
    // Unlocked before unregistering, keeping that same lock order.
    if (lock_.owns_lock())
        lock_.unlock();
    if (control_) {
        std::lock_guard guard(control_->mutex);
        control_->blockerMutex = nullptr;
        control_->blockerCondition = nullptr;
    }
}
