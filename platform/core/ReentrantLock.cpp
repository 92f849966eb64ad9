#include "platform/core/ReentrantLock.h"

#include "platform/core/Exception.h"
#include "platform/core/ThreadControl.h"

void TReentrantLock::Lock()
{
    KillPoint();
    std::thread::id me = std::this_thread::get_id();
    {
        // Free or already ours: nothing to wait for, and nobody to tell.
        std::lock_guard guard(mutex_);
        if (depth_ == 0 || owner_ == me) {
            owner_ = me;
            ++depth_;
            return;
        }
    }
    InterruptibleWait wait(mutex_, released_);
    // Counted while the mutex is held, on every way out of the wait.
    struct Waiting {
        int& count;
        explicit Waiting(int& waiting) : count(++waiting) {}
        ~Waiting() { --count; }
    } waiting(waiting_);
    if (!wait.Until([this] { return depth_ == 0; }, -1)) {
        // Killed while already unwinding (a destructor takes the lock):
        // raising here would end the process, so take the lock normally.
        released_.wait(wait.Lock(), [this] { return depth_ == 0; });
    }
    owner_ = me;
    depth_ = 1;
}

void TReentrantLock::Unlock()
{
    bool wake = false;
    {
        std::lock_guard guard(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id())
            throw EThread("Lock released by a thread that does not hold it");
        if (--depth_ > 0)
            return;
        owner_ = std::thread::id();
        wake = waiting_ > 0;
    }
    if (wake)
        released_.notify_one();
}

bool TReentrantLock::HeldByCallingThread()
{
    std::lock_guard guard(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}
