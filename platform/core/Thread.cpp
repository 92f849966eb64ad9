#include "platform/core/Thread.h"

#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/ThreadControl.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

int NiceValueFor(TThreadPriority priority)
{
    switch (priority) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    case tpNormal: return 0;
    case tpHigher: return -5;
    case tpHighest: return -10;
    case tpTimeCritical: return -20;
    }
    return 0;
}

// Blocks until ready() holds for the control block. The main thread keeps
// serving the call queue meanwhile: the thread it waits for may be blocked
// in a synchronised call, or may need its end-of-run notification run.
template <class Ready>
void WaitForState(ThreadControl& control, Ready ready)
{
    if (!IsMainThread()) {
        InterruptibleWait wait(control.mutex, control.changed);
        wait.Until(ready, -1);
        return;
    }
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    for (;;) {
        std::uint64_t seen = queue.Activity();
        {
            std::lock_guard guard(control.mutex);
            if (ready())
                return;
        }
        queue.ServeAll();
        queue.WaitForActivity(seen, 100);
    }
}

}

TThread::TThread() : control_(std::make_shared<ThreadControl>())
{
    TThreadCallQueue::Instance().AddThreadObject();
}

TThread::~TThread()
{
    if (systemThread_.joinable()) {
        if (systemThread_.get_id() == std::this_thread::get_id()) {
            systemThread_.detach();
        } else {
            Terminate();
            try {
                WaitFor();
            } catch (...) {
                // Only a killed waiter gets here; joining below still ends it.
            }
            systemThread_.join();
        }
    }
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    queue.RemoveThreadObject();
    queue.NoteActivity();
}

void TThread::Start()
{
    {
        std::lock_guard guard(control_->mutex);
        if (control_->started)
            throw EThread("Thread already started");
        control_->started = true;
    }
    try {
        systemThread_ = std::thread(&TThread::threadMain, this, control_);
    } catch (const std::system_error& error) {
        std::lock_guard guard(control_->mutex);
        control_->started = false;
        throw EThread(std::string("Thread creation error: ") + error.what());
    }
    // The new thread may destroy this object at its end; it waits for this
    // signal so that it never does so before systemThread_ is assigned.
    {
        std::lock_guard guard(control_->mutex);
        control_->launched = true;
    }
    control_->changed.notify_all();
}

void TThread::Resume()
{
    if (Suspended())
        Start();
}

bool TThread::Suspended() const
{
    std::lock_guard guard(control_->mutex);
    return !control_->started;
}

void TThread::Terminate() { control_->terminated.store(true); }

bool TThread::Terminated() const { return control_->terminated.load(); }

bool TThread::Killed() const { return control_->killed.load(); }

bool TThread::Finished() const
{
    std::lock_guard guard(control_->mutex);
    return control_->finished;
}

int TThread::WaitFor()
{
    std::shared_ptr<ThreadControl> control = control_;
    {
        std::lock_guard guard(control->mutex);
        if (!control->started)
            throw EThread("Cannot wait for a thread that has not been started");
    }
    if (CurrentThreadControl() == control.get())
        throw EThread("A thread cannot wait for its own end");
    WaitForState(*control, [&] { return control->finished; });
    std::lock_guard guard(control->mutex);
    return control->returnValue;
}

void TThread::Kill(int exitCode)
{
    std::shared_ptr<ThreadControl> control = control_;
    bool neverStarted = false;
    {
        std::lock_guard guard(control->mutex);
        control->returnValue = exitCode;
        if (!control->started) {
            neverStarted = true;
            control->started = control->finished = control->exited = true;
        }
    }
    control->terminated.store(true);
    control->killed.store(true);
    if (neverStarted) {
        control->changed.notify_all();
        if (FreeOnTerminate())
            delete this;
        return;
    }
    WakeKilledThread(*control);
    if (CurrentThreadControl() == control.get())
        return;  // unwinds at its next blocking point
    std::shared_ptr<PendingCall> call;
    {
        std::lock_guard guard(control->mutex);
        call = control->waitingCall;
    }
    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    if (queue.IsRunningOnCallingThread(call))
        return;  // it ends as soon as the call we are inside returns
    queue.Cancel(call);
    // Nothing of the killed thread needs the main thread any more (its
    // calls are withdrawn or dropped), so the queue is not served here:
    // a caller walking a list under its lock sees no re-entrant calls.
    InterruptibleWait wait(control->mutex, control->changed);
    wait.Until([&] { return control->exited; }, -1);
}

bool TThread::BlockedInCallRunHere() const
{
    std::shared_ptr<PendingCall> call;
    {
        std::lock_guard guard(control_->mutex);
        call = control_->waitingCall;
    }
    return TThreadCallQueue::Instance().IsRunningOnCallingThread(call);
}

TThreadPriority TThread::Priority() const
{
    std::lock_guard guard(control_->mutex);
    return priority_;
}

void TThread::SetPriority(TThreadPriority priority)
{
    {
        std::lock_guard guard(control_->mutex);
        priority_ = priority;
    }
    applyPriority();
}

void TThread::applyPriority()
{
    std::lock_guard guard(control_->mutex);
    if (control_->kernelId == 0 || control_->finished)
        return;
    // Raising a priority needs privileges; without them the request is
    // accepted and ignored, so the result is not checked.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(control_->kernelId), NiceValueFor(priority_));
}

int TThread::ReturnValue() const
{
    std::lock_guard guard(control_->mutex);
    return control_->returnValue;
}

void TThread::SetReturnValue(int value)
{
    std::lock_guard guard(control_->mutex);
    control_->returnValue = value;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard guard(control_->mutex);
    return control_->fatalException;
}

long TThread::ThreadID() const
{
    std::lock_guard guard(control_->mutex);
    return control_->kernelId;
}

void TThread::Synchronize(TThread*, std::function<void()> fn)
{
    TThreadCallQueue::Instance().Call(std::move(fn));
}

void TThread::DoTerminate()
{
    if (OnTerminate)
        Synchronize([this] { OnTerminate(*this); });
}

void TThread::runBody()
{
    try {
        Execute();
    } catch (const ThreadKilled&) {
    } catch (...) {
        std::lock_guard guard(control_->mutex);
        control_->fatalException = std::current_exception();
    }
    if (control_->killed.load())
        return;  // a forced end delivers no end-of-run notification
    try {
        DoTerminate();
    } catch (const ThreadKilled&) {
    } catch (...) {
        std::lock_guard guard(control_->mutex);
        if (!control_->fatalException)
            control_->fatalException = std::current_exception();
    }
}

void TThread::threadMain(TThread* self, std::shared_ptr<ThreadControl> control)
{
    SetCurrentThreadControl(control.get());
    {
        std::unique_lock lock(control->mutex);
        control->changed.wait(lock, [&] { return control->launched; });
        control->kernelId = static_cast<long>(syscall(SYS_gettid));
    }
    self->applyPriority();
    if (!control->killed.load()) {
        control->inRun.store(true);
        self->runBody();
        control->inRun.store(false);
    }

    TThreadCallQueue& queue = TThreadCallQueue::Instance();
    bool destroySelf = false;
    {
        std::lock_guard guard(control->mutex);
        control->finished = true;
        destroySelf = self->FreeOnTerminate();
    }
    control->changed.notify_all();
    queue.NoteActivity();
    // From here on the object may be gone (its owner was waiting for the
    // finished flag); only the shared control block is touched.
    if (destroySelf) {
        self->systemThread_.detach();
        delete self;
    }
    {
        std::lock_guard guard(control->mutex);
        control->exited = true;
    }
    control->changed.notify_all();
    queue.NoteActivity();
    SetCurrentThreadControl(nullptr);
}
