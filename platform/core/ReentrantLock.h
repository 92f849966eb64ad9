#pragma once
// A lock that the thread holding it may take again (each Lock needs its
// Unlock). A thread object blocked on it is woken by a forced end.

#include <condition_variable>
#include <mutex>
#include <thread>

class TReentrantLock {
public:
    TReentrantLock() = default;
    TReentrantLock(const TReentrantLock&) = delete;
    TReentrantLock& operator=(const TReentrantLock&) = delete;

    void Lock();
    // Raises EThread when the calling thread does not hold the lock.
    void Unlock();
    bool HeldByCallingThread();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    int depth_ = 0;
    int waiting_ = 0;  // threads that found it held, counted under mutex_
};
