#pragma once
// Thread objects: a run body on its own system thread, started explicitly,
// with termination request, end-of-run notification on the main thread,
// priorities, waiting, synchronised calls into the main thread and a forced
// end.

#include "platform/core/Object.h"
#include "platform/core/ThreadCallQueue.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

struct ThreadControl;

// Scheduling priorities; tpNormal (3) is what a new thread gets.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
public:
    GLINTARA_CLASS_NAME(TThread)

    // Every thread object is created suspended: its run body cannot start
    // before the derived object is complete. Start() (or Resume()) lets it
    // run; CreateRunning() makes and starts one in a single step.
    TThread();
    // Requests termination and waits for the end of a started thread that
    // is still running (serving the call queue meanwhile on the main
    // thread). A derived class whose Execute() uses its own members must
    // wait in its own destructor, since those members are gone by now.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    template <class T, class... Args>
    static T* CreateRunning(Args&&... args)
    {
        auto thread = std::make_unique<T>(std::forward<Args>(args)...);
        thread->Start();
        return thread.release();  // the caller (or FreeOnTerminate) owns it
    }

    // Starts the run body. Raises EThread when started already.
    void Start();
    // Starts a thread that was created suspended; nothing otherwise.
    void Resume();
    bool Suspended() const;

    // Sets the terminated flag; the run body looks at it when it likes.
    void Terminate();
    bool Terminated() const;

    // Blocks until the run body and the end-of-run notification are over and
    // answers ReturnValue(). On the main thread the call queue is served
    // meanwhile, so a thread waiting in a synchronised call can finish.
    // Raises EThread for a thread never started (it would never end) and
    // when a thread waits for itself.
    int WaitFor();
    bool Finished() const;

    // Forced end. The thread is not cut off in mid-instruction (that would
    // leave locks held and memory half-written). It is marked terminated
    // and killed, woken out of any wait, sleep, yield, synchronised call or
    // thread-list lock of this layer, and from then on each of those raises
    // ThreadKilled in it, so the run body unwinds at once; the end-of-run
    // notification is not delivered. A pending synchronised call is
    // withdrawn unrun. Kill() returns once the thread has ended, except when
    // called from the thread itself or from inside the very call that thread
    // waits for (it ends as soon as that call returns). It serves no calls
    // of other threads meanwhile. A never-started thread ends without
    // running. With FreeOnTerminate the object is destroyed at its end: do
    // not use it after Kill(). Run bodies should let ThreadKilled pass (it
    // is not a std::exception) and touch no shared data on the way out.
    void Kill(int exitCode = 0);
    bool Killed() const;

    // True when the calling thread is running the very synchronised call
    // this thread is blocked in (one of its handlers runs here): the thread
    // cannot end before that call returns, so waiting for it here never
    // ends.
    bool BlockedInCallRunHere() const;

    // When set, the object destroys itself on its own thread at the end of
    // its run. Such an object must not be deleted by anyone else once it
    // has been started.
    bool FreeOnTerminate() const { return freeOnTerminate_.load(); }
    void SetFreeOnTerminate(bool value) { freeOnTerminate_.store(value); }

    // Lower than normal maps to a higher nice value of the thread; higher
    // than normal needs privileges the process usually lacks and is then
    // accepted and ignored. Priority() answers the value last set.
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);

    // The end-of-run notification, run on the main thread through a
    // synchronised call after the run body.
    std::function<void(TThread& sender)> OnTerminate;

    int ReturnValue() const;
    // The failure that escaped the run body, if any.
    std::exception_ptr FatalException() const;
    // The system's id of the running thread (0 before it has started).
    long ThreadID() const;

    // Hands fn to the main thread and blocks until it has run (see
    // TThreadCallQueue::Call); thread may be null.
    static void Synchronize(TThread* thread, std::function<void()> fn);

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate through Synchronize when it is set.
    virtual void DoTerminate();
    void Synchronize(std::function<void()> fn) { Synchronize(this, std::move(fn)); }
    void SetReturnValue(int value);

private:
    static void threadMain(TThread* self, std::shared_ptr<ThreadControl> control);
    void runBody();
    void applyPriority();

    std::shared_ptr<ThreadControl> control_;
    std::thread systemThread_;
    std::atomic<bool> freeOnTerminate_{false};
    TThreadPriority priority_ = tpNormal;
};

// A list of pointers shared between threads is in ThreadList.h.
