/*
 * Tests TThread and the main thread's call queue. It covers Synchronize running calls on the main
 * thread, WaitFor and the serving loops, quit requests, the wake and event-loop hooks, forced ends
 * through Kill, self-destroying threads, priorities and TReentrantLock. The main thread always
 * waits through something that serves queued calls (RunHeadlessLoopUntil, ServeCallsUntil or
 * WaitFor); otherwise a thread blocked in Synchronize would not go on. Hooks set by a test are
 * cleared before its captured locals go out of scope.
 */
#include "LambdaThread.h"
#include "platform/core/Clock.h"
#include "platform/core/Event.h"
#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/ReentrantLock.h"
#include "platform/core/ThreadCallQueue.h"
#include "platform/core/ThreadList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// An upper limit in milliseconds for waits that normally end far sooner, so a failure shows as a
// failed expectation rather than a hang.
constexpr std::int32_t Generous = 10000;

// Records which thread did what, in order.
class Journal {
public:
    // Both threads append, so the mutex orders the entries. Each entry records whether the main
    // thread wrote it.
    void Note(const std::string& what)
    {
        std::lock_guard guard(mutex_);
        entries_.push_back(what + (IsMainThread() ? "@main" : "@thread"));
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard guard(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

}

TEST(Thread, SynchronisedCallRunsOnTheMainThreadServingOnlyTheQueue)
{
    Journal journal;
    LambdaThread thread([&](LambdaThread& self) {
        journal.Note("body");
        self.Synchronize([&] { journal.Note("call"); });
        journal.Note("after");
    });
    thread.OnTerminate = [&](TThread&) { journal.Note("end"); };
    thread.Start();
    // The loop serves the queued call while the thread waits in Synchronize. The order in the
    // journal shows that the thread stays blocked until its call has run, and that OnTerminate
    // runs on the main thread.
    EXPECT_TRUE(RunHeadlessLoopUntil([&] { return thread.Finished(); }, Generous));
    EXPECT_EQ(journal.Entries(),
              (std::vector<std::string>{"body@thread", "call@main", "after@thread", "end@main"}));
    // With no SetReturnValue, WaitFor gives 0.
    EXPECT_EQ(thread.WaitFor(), 0);
}

TEST(Thread, WaitForOnTheMainThreadServesPendingCalls)
{
    int calls = 0;
    LambdaThread thread([&](LambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] { ++calls; });
        self.SetReturnValue(42);
    });
    thread.Start();
    // WaitFor serves the three calls the thread blocks on, then gives the value from
    // SetReturnValue.
    EXPECT_EQ(thread.WaitFor(), 42);
    EXPECT_EQ(calls, 3);
}

TEST(Thread, FailureInsideACallIsRaisedInTheCallingThread)
{
    std::string caught;
    LambdaThread thread([&](LambdaThread& self) {
        try {
            // An exception thrown by the call on the main thread is raised again inside
            // Synchronize on the calling thread.
            self.Synchronize([] { throw EInvalidGraphic("Frame is broken"); });
        } catch (const EInvalidGraphic& error) {
            caught = std::string(error.ClassName()) + ": " + error.what();
        }
        // Left uncaught, it ends Execute and is kept as FatalException for reading after WaitFor.
        self.Synchronize([] { throw EConvertError("escapes the run"); });
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(caught, "EInvalidGraphic: Frame is broken");
    try {
        std::rethrow_exception(thread.FatalException());
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "escapes the run");
    }
}

TEST(Thread, SynchronizeOnTheMainThreadJustRuns)
{
    bool ran = false;
    // On the main thread the call runs at once without being queued, even with no thread object.
    TThread::Synchronize(nullptr, [&] { ran = IsMainThread(); });
    EXPECT_TRUE(ran);
}

TEST(Thread, QueueExistsWhileAThreadObjectExists)
{
    // The queue comes into being with the first thread object and goes with the last, whichever
    // was made first.
    ASSERT_EQ(FindThreadCallQueue(), nullptr);
    auto first = std::make_unique<LambdaThread>([](LambdaThread&) {});
    TThreadCallQueue* queue = FindThreadCallQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(queue->ClassName(), "TThreadWindow");
    auto second = std::make_unique<LambdaThread>([](LambdaThread&) {});
    first.reset();
    EXPECT_EQ(FindThreadCallQueue(), queue);
    second.reset();
    EXPECT_EQ(FindThreadCallQueue(), nullptr);
}

TEST(Thread, QuitRequestIsSeenAfterPendingCallsAndCanBePutBack)
{
    std::atomic<bool> called{false};
    LambdaThread thread([&](LambdaThread& self) { self.Synchronize([&] { called = true; }); });
    thread.Start();
    TThreadCallQueue* queue = FindThreadCallQueue();
    ASSERT_NE(queue, nullptr);
    // Spin until the thread's call is queued, so the quit request posted next lies behind it.
    while (!queue->HasPendingCalls())
        YieldTimeSlice();
    PostQuitRequest(7);

    int code = 0;
    // ServeOne takes one item at a time: first the call, then the quit request with its code, then
    // nothing.
    EXPECT_EQ(queue->ServeOne(&code), TThreadCallQueue::Served::Call);
    EXPECT_TRUE(called);
    EXPECT_EQ(queue->ServeOne(&code), TThreadCallQueue::Served::Quit);
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(PeekQuitRequest());
    EXPECT_EQ(queue->ServeOne(), TThreadCallQueue::Served::Nothing);

    PostQuitRequest(code);  // put back
    // A pending quit makes the loop give false without taking the request, so Peek still finds it
    // and Take then removes it.
    EXPECT_FALSE(RunHeadlessLoopUntil([] { return false; }, Generous)) << "a pending quit ends the loop";
    EXPECT_TRUE(PeekQuitRequest(&code));
    EXPECT_TRUE(TakeQuitRequest(&code));
    EXPECT_EQ(code, 7);
    thread.WaitFor();
}

// Serves the queue the way the application's event loop does: only when the
// hook has woken it.
TEST(Thread, WakeHookLetsAnEventLoopServeTheQueue)
{
    std::atomic<int> wakes{0};
    // The hook runs once for each call queued by Synchronize; with two calls, wakes must end at 2.
    SetWakeMainThread([&] { ++wakes; });
    int ran = 0;
    LambdaThread thread([&](LambdaThread& self) {
        self.Synchronize([&] { ++ran; });
        self.Synchronize([&] { ++ran; });
        // CheckSynchronize raises EThread when called off the main thread.
        EXPECT_THROW(CheckSynchronize(), EThread);
    });
    thread.Start();
    int seenWakes = 0;
    // Serve only after a new wake, sleeping 10 ms otherwise. The 1000-round cap ends the loop if
    // the thread never finishes.
    for (int rounds = 0; !thread.Finished() && rounds < 1000; ++rounds) {
        if (wakes > seenWakes) {
            seenWakes = wakes;
            CheckSynchronize(100);
        } else {
            Sleep(10);
        }
    }
    // Cleared before wakes goes out of scope, since the hook captures it by reference.
    SetWakeMainThread({});
    thread.WaitFor();
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ran, 2);
}

TEST(Thread, FreeOnTerminateDestroysTheObjectAtItsEnd)
{
    struct SelfDestroying : TThread {
        std::atomic<bool>* destroyed;
        explicit SelfDestroying(std::atomic<bool>* flag) : destroyed(flag) { SetFreeOnTerminate(true); }
        ~SelfDestroying() override { *destroyed = true; }
        void Execute() override {}
    };
    std::atomic<bool> destroyed{false};
    bool notified = false;
    auto thread = std::make_unique<SelfDestroying>(&destroyed);
    thread->OnTerminate = [&](TThread&) { notified = true; };
    // From Start on, FreeOnTerminate makes the thread delete itself at its end. The unique_ptr
    // gives up ownership so that it never deletes the object a second time.
    thread.release()->Start();  // from here on it owns itself
    EXPECT_TRUE(RunHeadlessLoopUntil([&] { return destroyed.load(); }, Generous));
    // OnTerminate has run by the time the object is gone.
    EXPECT_TRUE(notified);
}

TEST(Thread, NeverStartedThreadIsNotWaitedFor)
{
    LambdaThread thread([](LambdaThread&) { FAIL() << "ran"; });
    EXPECT_TRUE(thread.Suspended());
    // A thread that was never started cannot be waited for, yet its priority can still be set and
    // read back.
    EXPECT_THROW(thread.WaitFor(), EThread);
    thread.SetPriority(tpLowest);
    EXPECT_EQ(thread.Priority(), tpLowest);
}

TEST(Thread, PrioritiesAreAcceptedWhetherOrNotTheSystemAllowsThem)
{
    std::atomic<bool> release{false};
    LambdaThread thread([&](LambdaThread&) {
        while (!release)
            Sleep(1);
    });
    thread.Start();
    // Each priority reads back as set, even where the system refuses to apply it.
    for (TThreadPriority priority : {tpIdle, tpLower, tpHighest, tpTimeCritical, tpNormal}) {
        thread.SetPriority(priority);
        EXPECT_EQ(thread.Priority(), priority);
    }
    release = true;
    thread.WaitFor();
}

// A forced end must free the thread from each place it can block in, with
// nothing after that place running and no end-of-run notification.
TEST(Thread, ForcedEndUnblocksEveryKindOfWait)
{
    TSimpleEvent event;
    TThreadList list;
    struct Case {
        const char* name;
        std::function<void()> block;
        std::function<bool()> blocked;  // true once the thread surely waits (or may)
    };
    // The shared queue lets the synchronised-call case tell when its call is waiting.
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    const Case cases[] = {
        {"event wait", [&] { event.WaitFor(InfiniteWait); }, [] { return true; }},
        {"sleep", [] { Sleep(600000); }, [] { return true; }},
        {"synchronised call", [] { TThread::Synchronize(nullptr, [] { ADD_FAILURE() << "withdrawn call ran"; }); },
         [&] { return queue.HasPendingCalls(); }},
        {"thread-list lock", [&] { list.LockList(); }, [] { return true; }},
    };
    // The main thread holds the list first, so the thread-list case blocks on it.
    list.LockList();
    for (const Case& c : cases) {
        std::atomic<bool> entered{false}, passed{false}, notified{false};
        LambdaThread thread([&](LambdaThread&) {
            entered = true;
            c.block();
            passed = true;
        });
        thread.OnTerminate = [&](TThread&) { notified = true; };
        thread.Start();
        // For most cases the blocked predicate is always true, so the thread may be killed just
        // before it blocks; either way it must end.
        while (!entered || !c.blocked())
            YieldTimeSlice();
        // Kill returns only after the thread has finished, and its argument 3 becomes WaitFor's
        // value.
        thread.Kill(3);
        EXPECT_TRUE(thread.Finished()) << c.name;
        EXPECT_TRUE(thread.Terminated()) << c.name;
        EXPECT_FALSE(passed) << c.name;
        EXPECT_FALSE(notified) << c.name;
        EXPECT_EQ(thread.WaitFor(), 3) << c.name;
        EXPECT_FALSE(thread.FatalException()) << c.name;
    }
    list.UnlockList();
    // ServeAll finds nothing, so the withdrawn call left the queue without running.
    EXPECT_EQ(queue.ServeAll(), 0);
}

// A thread that finds the lock held gets it when the holder lets go of its
// last hold, not before.
TEST(Thread, ReentrantLockPassesToAWaitingThreadOnItsLastRelease)
{
    TReentrantLock lock;
    // Two holds, so the first Unlock below does not free the lock.
    lock.Lock();
    lock.Lock();
    std::atomic<bool> asked{false}, taken{false};
    LambdaThread thread([&](LambdaThread&) {
        asked = true;
        lock.Lock();
        taken = true;
        lock.Unlock();
    });
    thread.Start();
    while (!asked)
        YieldTimeSlice();
    Sleep(50);  // long enough for it to wait
    lock.Unlock();
    Sleep(50);
    EXPECT_FALSE(taken) << "taken while still held once";
    lock.Unlock();
    const std::uint32_t start = GetTickCount();
    while (!taken && TickDifference(GetTickCount(), start) < Generous)
        Sleep(1);
    EXPECT_TRUE(taken) << "the waiting thread was never woken";
    // Kill the thread only if it never got the lock, so that WaitFor cannot hang.
    if (!taken)
        thread.Kill(1);
    thread.WaitFor();
    // After both releases on the main thread, it holds nothing.
    EXPECT_FALSE(lock.HeldByCallingThread());
}

TEST(Thread, ForcedEndFromInsideTheCallTheThreadWaitsFor)
{
    std::atomic<bool> passed{false};
    LambdaThread thread([&](LambdaThread& self) {
        // The main thread runs Kill inside the call this thread waits for. The thread ends there,
        // so passed stays false.
        self.Synchronize([&] { self.Kill(); });  // must not wait for itself to end
        passed = true;
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Killed());
    EXPECT_FALSE(passed);
}

TEST(Thread, ForcedEndOfSelfDestroyingThreads)
{
    struct Blocked : TThread {
        std::atomic<bool>* destroyed;
        TSimpleEvent* never;
        Blocked(std::atomic<bool>* flag, TSimpleEvent* event) : destroyed(flag), never(event) { SetFreeOnTerminate(true); }
        ~Blocked() override
        {
            // On its own thread after a forced end: gives up instead of
            // raising out of a destructor.
            if (!IsMainThread())
                Synchronize([] { ADD_FAILURE() << "call of a killed thread ran"; });
            *destroyed = true;
        }
        void Execute() override { never->WaitFor(InfiniteWait); }
    };
    TSimpleEvent never;
    std::atomic<bool> runningDestroyed{false}, suspendedDestroyed{false};
    // CreateRunning starts the thread at once. Kill ends it and, because of FreeOnTerminate,
    // destroys it before returning, so the flag is set right away.
    TThread* running = TThread::CreateRunning<Blocked>(&runningDestroyed, &never);
    running->Kill();
    EXPECT_TRUE(runningDestroyed);
    auto suspended = std::make_unique<Blocked>(&suspendedDestroyed, &never);
    // Kill also destroys a self-destroying thread that was never started.
    suspended.release()->Kill();
    EXPECT_TRUE(suspendedDestroyed);
}

// Whoever forces an end may be walking a list under its lock: other threads'
// calls must not run inside Kill().
TEST(Thread, ForcedEndRunsNoOtherThreadsCalls)
{
    TSimpleEvent never;
    std::atomic<bool> called{false};
    LambdaThread caller([&](LambdaThread& self) { self.Synchronize([&] { called = true; }); });
    LambdaThread victim([&](LambdaThread&) { never.WaitFor(InfiniteWait); });
    caller.Start();
    victim.Start();
    // Wait until the caller's call is queued before killing the other thread.
    while (!TThreadCallQueue::Instance().HasPendingCalls())
        YieldTimeSlice();
    victim.Kill();
    EXPECT_FALSE(called);
    // WaitFor on the main thread serves the call that Kill left queued.
    caller.WaitFor();
    EXPECT_TRUE(called);
}

// Waiting on the main thread for another thread: only its calls are served,
// and a quit request ends the wait, taken for the caller to decide on.
TEST(Thread, ServingOnlyCallsUntilDoneOrQuit)
{
    std::atomic<bool> finished{false};
    int calls = 0;
    LambdaThread thread([&](LambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] { ++calls; });
        finished = true;
    });
    thread.Start();
    int code = 0;
    // ServeCallsUntil gives true once the predicate holds after the three calls.
    EXPECT_TRUE(ServeCallsUntil([&] { return finished.load(); }, &code));
    EXPECT_EQ(calls, 3);
    thread.WaitFor();

    PostQuitRequest(9);
    // A pending quit ends the wait with false and takes the request, handing its code to the
    // caller.
    EXPECT_FALSE(ServeCallsUntil([] { return false; }, &code));
    EXPECT_EQ(code, 9);
    EXPECT_FALSE(PeekQuitRequest()) << "taken";
}

// The whole message queue: the event loop's events through the hook first,
// then the calls, then a quit request.
TEST(Thread, DispatchingPendingMessagesAsksTheEventLoopFirst)
{
    int events = 2;
    // The hook reports an event while events counts down from 2, and each is answered as Call. The
    // third dispatch finds no event, so the quit request follows.
    SetEventLoopDispatch([&] { return events > 0 && events-- > 0; });
    PostQuitRequest(3);
    int code = 0;
    EXPECT_EQ(DispatchPendingMessages(&code), TThreadCallQueue::Served::Call);
    EXPECT_EQ(DispatchPendingMessages(&code), TThreadCallQueue::Served::Call);
    EXPECT_EQ(DispatchPendingMessages(&code), TThreadCallQueue::Served::Quit);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(DispatchPendingMessages(&code), TThreadCallQueue::Served::Nothing);
    // Cleared because the hook captures the local events.
    SetEventLoopDispatch({});
}
