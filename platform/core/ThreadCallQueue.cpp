#include "platform/core/ThreadCallQueue.h"

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/ThreadControl.h"

#include <chrono>
#include <exception>
#include <thread>

struct PendingCall {
    enum class State { Pending, Running, Done };
    std::function<void()> fn;
    State state = State::Pending;
    std::thread::id runner;
    std::exception_ptr error;
};

TThreadCallQueue& TThreadCallQueue::Instance()
{
    // Never destroyed: thread objects that end during process exit may
    // still reach it.
    static auto* queue = new TThreadCallQueue;
    return *queue;
}

TThreadCallQueue::Served TThreadCallQueue::ServeOne(int* quitCode)
{
    std::shared_ptr<PendingCall> call;
    {
        std::lock_guard guard(mutex_);
        if (pending_.empty()) {
            if (!quitRequest_)
                return Served::Nothing;
            if (quitCode)
                *quitCode = *quitRequest_;
            quitRequest_.reset();
            return Served::Quit;
        }
        call = pending_.front();
        pending_.pop_front();
        call->state = PendingCall::State::Running;
        call->runner = std::this_thread::get_id();
    }
    // The failure belongs to the calling thread: it is raised again there,
    // never in the loop that serves the queue.
    try {
        call->fn();
    } catch (...) {
        call->error = std::current_exception();
    }
    {
        std::lock_guard guard(mutex_);
        call->fn = nullptr;
        call->state = PendingCall::State::Done;
    }
    callDone_.notify_all();
    return Served::Call;
}

int TThreadCallQueue::ServeAll()
{
    int count = 0;
    for (;;) {
        {
            std::lock_guard guard(mutex_);
            if (pending_.empty())
                return count;
        }
        ServeOne();
        ++count;
    }
}

bool TThreadCallQueue::HasPendingCalls()
{
    std::lock_guard guard(mutex_);
    return !pending_.empty();
}

std::uint64_t TThreadCallQueue::Activity()
{
    std::lock_guard guard(mutex_);
    return activity_;
}

void TThreadCallQueue::WaitForActivity(std::uint64_t seen, std::int32_t timeoutMs)
{
    InterruptibleWait wait(mutex_, activityChanged_);
    wait.Until([&] { return activity_ != seen; }, timeoutMs);
}

void TThreadCallQueue::NoteActivity()
{
    {
        std::lock_guard guard(mutex_);
        ++activity_;
    }
    activityChanged_.notify_all();
}

void TThreadCallQueue::wake()
{
    std::function<void()> wake;
    {
        std::lock_guard guard(mutex_);
        wake = wake_;
    }
    if (wake)
        wake();
}

namespace {
// Records in the calling thread's control block which call it waits for,
// so that a forced end can tell whether that call is running right now.
class WaitingCallNote {
public:
    explicit WaitingCallNote(const std::shared_ptr<PendingCall>& call) : control_(CurrentThreadControl())
    {
        if (control_) {
            std::lock_guard guard(control_->mutex);
            control_->waitingCall = call;
        }
    }
    ~WaitingCallNote()
    {
        if (control_) {
            std::lock_guard guard(control_->mutex);
            control_->waitingCall.reset();
        }
    }
    WaitingCallNote(const WaitingCallNote&) = delete;
    WaitingCallNote& operator=(const WaitingCallNote&) = delete;

private:
    ThreadControl* control_;
};
}

void TThreadCallQueue::Call(std::function<void()> fn)
{
    if (IsMainThread()) {
        fn();
        return;
    }
    KillPoint();
    if (CurrentThreadKilled())
        return;  // unwinding already: the call is dropped, not run

    auto call = std::make_shared<PendingCall>();
    call->fn = std::move(fn);
    // Noted before posting: a forced end issued from inside this very call
    // must be able to tell that it is.
    WaitingCallNote note(call);
    {
        std::lock_guard guard(mutex_);
        pending_.push_back(call);
        ++activity_;
    }
    activityChanged_.notify_all();
    wake();

    bool done = false;
    try {
        InterruptibleWait wait(mutex_, callDone_);
        done = wait.Until([&] { return call->state == PendingCall::State::Done; }, -1);
    } catch (const ThreadKilled&) {
        withdraw(call);
        throw;
    }
    if (!done) {
        withdraw(call);
        return;
    }
    // Taken out of the shared record, so that the failure object is made,
    // used and destroyed without the serving thread holding a reference.
    std::exception_ptr error;
    {
        std::lock_guard guard(mutex_);
        error = std::move(call->error);
    }
    if (error)
        std::rethrow_exception(error);
}

void TThreadCallQueue::withdraw(const std::shared_ptr<PendingCall>& call)
{
    std::unique_lock lock(mutex_);
    if (call->state == PendingCall::State::Pending) {
        std::erase(pending_, call);
        return;
    }
    // Running on the main thread: the call may use the caller's stack, so
    // the caller must not unwind before it has finished.
    callDone_.wait(lock, [&] { return call->state == PendingCall::State::Done; });
}

bool TThreadCallQueue::IsRunningOnCallingThread(const std::shared_ptr<PendingCall>& call)
{
    std::lock_guard guard(mutex_);
    return call && call->state == PendingCall::State::Running && call->runner == std::this_thread::get_id();
}

void TThreadCallQueue::Cancel(const std::shared_ptr<PendingCall>& call)
{
    std::lock_guard guard(mutex_);
    if (call && call->state == PendingCall::State::Pending)
        std::erase(pending_, call);
}

void TThreadCallQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard guard(mutex_);
        quitRequest_ = exitCode;
        ++activity_;
    }
    activityChanged_.notify_all();
    wake();
}

bool TThreadCallQueue::PeekQuit(int* exitCode)
{
    std::lock_guard guard(mutex_);
    if (quitRequest_ && exitCode)
        *exitCode = *quitRequest_;
    return quitRequest_.has_value();
}

bool TThreadCallQueue::TakeQuit(int* exitCode)
{
    std::lock_guard guard(mutex_);
    if (!quitRequest_)
        return false;
    if (exitCode)
        *exitCode = *quitRequest_;
    quitRequest_.reset();
    return true;
}

void TThreadCallQueue::SetWake(std::function<void()> wake)
{
    std::lock_guard guard(mutex_);
    wake_ = std::move(wake);
}

void TThreadCallQueue::AddThreadObject()
{
    std::lock_guard guard(mutex_);
    ++threadObjects_;
}

void TThreadCallQueue::RemoveThreadObject()
{
    std::lock_guard guard(mutex_);
    --threadObjects_;
}

bool TThreadCallQueue::Exists()
{
    std::lock_guard guard(mutex_);
    return threadObjects_ > 0;
}

TThreadCallQueue* FindThreadCallQueue()
{
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    return queue.Exists() ? &queue : nullptr;
}

bool CheckSynchronize(std::int32_t timeoutMs)
{
    if (!IsMainThread())
        throw EThread("CheckSynchronize must be called on the main thread");
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    std::uint64_t seen = queue.Activity();
    if (timeoutMs > 0 && !queue.HasPendingCalls() && !queue.PeekQuit(nullptr))
        queue.WaitForActivity(seen, timeoutMs);
    return queue.ServeAll() > 0;
}

void SetWakeMainThread(std::function<void()> wake) { TThreadCallQueue::Instance().SetWake(std::move(wake)); }

void PostQuitRequest(int exitCode) { TThreadCallQueue::Instance().PostQuit(exitCode); }

bool PeekQuitRequest(int* exitCode) { return TThreadCallQueue::Instance().PeekQuit(exitCode); }

bool TakeQuitRequest(int* exitCode) { return TThreadCallQueue::Instance().TakeQuit(exitCode); }

bool RunHeadlessLoopUntil(const std::function<bool()>& done, std::int32_t timeoutMs)
{
    if (!IsMainThread())
        throw EThread("The headless loop must run on the main thread");
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    for (;;) {
        std::uint64_t seen = queue.Activity();
        queue.ServeAll();
        if (done())
            return true;
        if (queue.PeekQuit(nullptr))
            return false;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        // done() may turn true without any queue activity (another thread
        // sets a flag), so look again at least every few milliseconds.
        queue.WaitForActivity(seen, 5);
    }
}

namespace {
std::mutex dispatchMutex;
std::function<bool()> eventLoopDispatch;
}

bool ServeCallsUntil(const std::function<bool()>& done, int* quitCode)
{
    if (!IsMainThread())
        throw EThread("Only the main thread serves the call queue");
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    for (;;) {
        std::uint64_t seen = queue.Activity();
        if (done())
            return true;
        switch (queue.ServeOne(quitCode)) {
        case TThreadCallQueue::Served::Quit:
            return false;
        case TThreadCallQueue::Served::Call:
            break;
        case TThreadCallQueue::Served::Nothing:
            // done() may also turn true without any activity of the queue
            // (another thread sets a flag), so look again now and then.
            queue.WaitForActivity(seen, 20);
            break;
        }
    }
}

void SetEventLoopDispatch(std::function<bool()> dispatch)
{
    std::lock_guard guard(dispatchMutex);
    eventLoopDispatch = std::move(dispatch);
}

TThreadCallQueue::Served DispatchPendingMessages(int* quitCode)
{
    if (!IsMainThread())
        throw EThread("Only the main thread dispatches its messages");
    std::function<bool()> dispatch;
    {
        std::lock_guard guard(dispatchMutex);
        dispatch = eventLoopDispatch;
    }
    if (dispatch && dispatch())
        return TThreadCallQueue::Served::Call;
    return TThreadCallQueue::Instance().ServeOne(quitCode);
}
