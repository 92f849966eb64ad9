#pragma once
// The state that a thread object shares with its own system thread and with
// whoever waits for it or forces it to end. It lives in a shared_ptr so that
// a thread object that destroys itself at its end never pulls the state from
// under a waiter.
//
// Forced end: a killed thread is not stopped in mid-instruction (that would
// leave locks held and memory half-written). Instead every blocking point of
// this layer (event waits, sleeps, yields, synchronised calls, thread-list
// locks) is woken and raises ThreadKilled in the killed thread, which then
// unwinds its run normally and ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

// The unwinding signal of a forced thread end. Deliberately not derived from
// std::exception, so that handlers for ordinary failures let it pass.
struct ThreadKilled {};

struct PendingCall;

struct ThreadControl {
    std::mutex mutex;
    std::condition_variable changed;  // started / finished / exited

    std::atomic<bool> terminated{false};
    std::atomic<bool> killed{false};
    // Set while the run body and the end-of-run notification run: only
    // there does a forced end unwind by raising ThreadKilled.
    std::atomic<bool> inRun{false};

    // Guarded by mutex.
    bool started = false;
    bool launched = false;  // the thread object has recorded its system thread
    bool finished = false;  // run body and end-of-run notification are over
    bool exited = false;    // the system thread touches nothing of the object any more
    int returnValue = 0;
    std::exception_ptr fatalException;
    long kernelId = 0;
    int niceValue = 0;

    // The mutex and condition the thread is blocked on right now, so that a
    // forced end can wake it. Guarded by mutex.
    std::mutex* blockerMutex = nullptr;
    std::condition_variable* blockerCondition = nullptr;
    // The synchronised call the thread is waiting for, if any.
    std::shared_ptr<PendingCall> waitingCall;

    // A private pair for Sleep, so that sleeping never needs mutex above.
    std::mutex sleepMutex;
    std::condition_variable sleepCondition;
};

// The control block of the calling thread when it is a thread object's
// thread, else null.
ThreadControl* CurrentThreadControl();
void SetCurrentThreadControl(ThreadControl* control);

// True when the calling thread is a thread object's thread that has been
// forced to end.
bool CurrentThreadKilled();
// Raises ThreadKilled when the calling thread has been forced to end while
// in its run body. Outside the run body (the object's own destruction at its
// end) and while an exception is already in flight (destructors run by
// unwinding) raising would end the process, so there the blocking operation
// just gives up: waits answer at once, calls are dropped unrun.
void KillPoint();

// Wakes the thread out of whatever this layer has it blocked on.
void WakeKilledThread(ThreadControl& control);

// A blocking wait on (mutex, condition) that a forced end can interrupt.
// Construction registers the pair with the calling thread's control block
// and then locks the mutex; destruction unlocks, then unregisters.
class InterruptibleWait {
public:
    InterruptibleWait(std::mutex& mutex, std::condition_variable& condition);
    ~InterruptibleWait();
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;

    // Waits until ready() (evaluated with the mutex held) or timeoutMs has
    // passed (negative: no limit). Raises ThreadKilled when the thread is
    // forced to end meanwhile; while already unwinding it answers false.
    template <class Ready>
    bool Until(Ready ready, std::int64_t timeoutMs)
    {
        auto stop = [&] { return ready() || killed(); };
        if (timeoutMs < 0)
            condition_.wait(lock_, stop);
        else
            condition_.wait_for(lock_, std::chrono::milliseconds(timeoutMs), stop);
        if (killed()) {
            KillPoint();
            return false;
        }
        return ready();
    }

    std::unique_lock<std::mutex>& Lock() { return lock_; }

private:
    bool killed() const { return control_ && control_->killed.load(); }

    ThreadControl* control_;
    std::condition_variable& condition_;
    std::unique_lock<std::mutex> lock_;
};
