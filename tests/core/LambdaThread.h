#pragma once
// A thread object whose run body is a function, for tests.

#include "platform/core/Thread.h"

#include <functional>
#include <utility>

class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    // The body lives in this object, so the run must be over before it goes.
    ~LambdaThread() override
    {
        if (!Suspended() && !Finished()) {
            Terminate();
            WaitFor();
        }
    }
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};
