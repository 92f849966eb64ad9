#pragma once
// A list of pointers shared between threads, guarded by a lock that the
// thread holding it may take again.

#include "platform/core/ReentrantLock.h"

#include <algorithm>
#include <vector>

template <class T>
class TThreadListOf {
public:
    // Takes the lock (again, if this thread holds it) and hands out the
    // list; every LockList needs its UnlockList.
    std::vector<T*>& LockList()
    {
        lock_.Lock();
        return items_;
    }
    void UnlockList() { lock_.Unlock(); }

    // Adds item unless it is listed already.
    void Add(T* item)
    {
        Locked locked(*this);
        if (std::find(items_.begin(), items_.end(), item) == items_.end())
            items_.push_back(item);
    }
    void Remove(T* item)
    {
        Locked locked(*this);
        auto found = std::find(items_.begin(), items_.end(), item);
        if (found != items_.end())
            items_.erase(found);
    }
    void Clear()
    {
        Locked locked(*this);
        items_.clear();
    }

    // Holds the list locked for a scope.
    class Locked {
    public:
        explicit Locked(TThreadListOf& list) : list_(list), items_(list.LockList()) {}
        ~Locked() { list_.UnlockList(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        std::vector<T*>& Items() { return items_; }

    private:
        TThreadListOf& list_;
        std::vector<T*>& items_;
    };

private:
    TReentrantLock lock_;
    std::vector<T*> items_;
};

using TThreadList = TThreadListOf<void>;
