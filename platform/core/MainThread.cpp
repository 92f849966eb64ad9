#include "platform/core/MainThread.h"

#include <atomic>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> overridden{false};
std::atomic<std::thread::id> chosenThread{};
}

bool IsMainThread()
{
    if (overridden.load())
        return std::this_thread::get_id() == chosenThread.load();
    // The initial thread of a Linux process has the process id as thread id.
    return syscall(SYS_gettid) == getpid();
}

void SetMainThread()
{
    chosenThread.store(std::this_thread::get_id());
    overridden.store(true);
}
