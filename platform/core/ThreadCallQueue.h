#pragma once
// The cross-thread call queue: operations that other threads hand to the
// main thread (synchronised calls), and the application's quit request.
//
// The queue "exists" while at least one thread object (TThread) exists, as
// the cross-thread call window of the classic platform did; code that waits
// for painters looks it up and gives up when there is none. The object
// itself is process-wide and never destroyed, so a pointer once found stays
// valid even if the last thread object goes away during a wait.
//
// Who serves it: the application's event loop, woken through the hook set
// with SetWakeMainThread(), calls CheckSynchronize(); code on the main thread
// that must wait for another thread serves it directly (ServeOne, or
// CheckSynchronize), so that a thread blocked in a synchronised call can
// finish while every other input stays queued.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>

struct PendingCall;

class TThreadCallQueue {
public:
    // The name the queue answers to when looked up by class.
    static const char* ClassName() { return "TThreadWindow"; }

    enum class Served { Nothing, Call, Quit };
    // Main thread: runs the oldest pending call and answers Call; with no
    // call pending, removes a pending quit request, stores its exit code in
    // *quitCode and answers Quit (the caller decides whether to post it
    // again); else answers Nothing.
    Served ServeOne(int* quitCode = nullptr);
    // Main thread: runs pending calls until none is left; answers how many.
    int ServeAll();
    bool HasPendingCalls();

    // A counter that moves on every posted call, quit request and thread
    // end; with WaitForActivity a waiter sleeps until something happened
    // after it last looked.
    std::uint64_t Activity();
    void WaitForActivity(std::uint64_t seen, std::int32_t timeoutMs);
    void NoteActivity();

    // Any thread: hands fn to the main thread and blocks until it has run;
    // a failure raised by fn is raised again here. On the main thread fn
    // simply runs. A thread object forced to end while waiting withdraws
    // its call (or, if the call is running already, waits for it to finish)
    // and unwinds.
    void Call(std::function<void()> fn);

    // The process-wide quit request of the application.
    void PostQuit(int exitCode);
    bool PeekQuit(int* exitCode);
    bool TakeQuit(int* exitCode);

    void SetWake(std::function<void()> wake);

    // True when the calling thread is running the call that `call` is.
    bool IsRunningOnCallingThread(const std::shared_ptr<PendingCall>& call);
    // Takes a call that has not started off the queue; it will never run.
    void Cancel(const std::shared_ptr<PendingCall>& call);

    // Thread objects register for the queue's existence.
    void AddThreadObject();
    void RemoveThreadObject();
    bool Exists();

    static TThreadCallQueue& Instance();

private:
    void wake();
    void withdraw(const std::shared_ptr<PendingCall>& call);

    std::mutex mutex_;
    std::condition_variable activityChanged_;
    std::condition_variable callDone_;
    std::deque<std::shared_ptr<PendingCall>> pending_;
    std::optional<int> quitRequest_;
    std::uint64_t activity_ = 0;
    int threadObjects_ = 0;
    std::function<void()> wake_;
};

// The queue while at least one thread object exists, else null.
TThreadCallQueue* FindThreadCallQueue();

// Main thread: waits up to timeoutMs for a call (or quit request) when none
// is pending, then runs every pending call; answers whether any ran. Raises
// EThread on another thread.
bool CheckSynchronize(std::int32_t timeoutMs = 0);

// Called from any thread whenever a call or quit request is posted; the
// event loop uses it to wake the main thread, which then calls
// CheckSynchronize(). Pass an empty function to remove it.
void SetWakeMainThread(std::function<void()> wake);

// The application's quit request (exit code), process-wide: posting replaces
// an earlier one; Peek leaves it pending; Take removes it (put it back with
// PostQuitRequest).
void PostQuitRequest(int exitCode);
bool PeekQuitRequest(int* exitCode = nullptr);
bool TakeQuitRequest(int* exitCode = nullptr);

// Main thread: serves only the call queue, so that every other input stays
// queued, until done() answers true (-> true) or a quit request comes
// (-> false; the request is taken and its code stored in *quitCode, and the
// caller decides whether to post it again). done() is asked again after
// every call; while nothing is pending the thread sleeps until something is
// posted or a thread ends. Raises EThread on another thread.
bool ServeCallsUntil(const std::function<bool()>& done, int* quitCode = nullptr);

// The main thread's whole message queue, for code that runs long on the main
// thread and must keep the application responsive meanwhile: handles the
// event loop's pending events (through the hook the application installs)
// or else one pending call; with neither pending, takes a quit request
// (answering Quit, its code in *quitCode). Raises EThread on another thread.
TThreadCallQueue::Served DispatchPendingMessages(int* quitCode = nullptr);

// The application's hook for DispatchPendingMessages: handles the event
// loop's pending events and answers whether there were any. Pass an empty
// function to remove it.
void SetEventLoopDispatch(std::function<bool()> dispatch);

// A headless event loop for tools and tests, on the main thread: serves the
// call queue until done() answers true (-> true), a quit request is pending
// (-> false, left pending) or timeoutMs has passed (-> false; negative: no
// limit).
bool RunHeadlessLoopUntil(const std::function<bool()>& done, std::int32_t timeoutMs = -1);
