/*
 * Tests TThreadListOf. A pointer that is already listed is added once. The holding thread may lock
 * again, and it gives the list up only when its holds are all released. Unlocking by a thread that
 * holds no lock raises EThread.
 */
#include "LambdaThread.h"
#include "platform/core/Exception.h"
#include "platform/core/ThreadList.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(ThreadList, HolderMayLockAgainOthersWaitForTheLastUnlock)
{
    TThreadListOf<int> list;
    int a = 1, b = 2;
    list.Add(&a);
    list.Add(&b);
    list.Add(&b);  // listed already: ignored

    list.LockList();
    // The second hold pushes &a a second time, making three entries. The pop_back later removes
    // it, so the other thread sees two.
    list.LockList().push_back(&a);  // the holder locks again without blocking
    std::atomic<bool> acquired{false};
    std::size_t seen = 0;
    LambdaThread other([&](LambdaThread&) {
        seen = list.LockList().size();
        acquired = true;
        list.UnlockList();
    });
    other.Start();

    // This leaves one hold of the two, so the other thread must keep waiting.
    list.UnlockList();
    // RunHeadlessLoopUntil gives false when the flag stays unset for the 50 ms limit.
    EXPECT_FALSE(RunHeadlessLoopUntil([&] { return acquired.load(); }, 50)) << "taken while still held once";
    list.LockList().pop_back();
    list.UnlockList();
    EXPECT_FALSE(RunHeadlessLoopUntil([&] { return acquired.load(); }, 50)) << "taken while still held once";
    // This releases the last hold, counted as lock 623, lock 624, unlock 634, lock 636, unlock
    // 637, unlock 639.
    list.UnlockList();
    EXPECT_TRUE(RunHeadlessLoopUntil([&] { return acquired.load(); }, 10000));
    other.WaitFor();
    EXPECT_EQ(seen, 2u);

    list.Remove(&a);
    // Removing &a leaves only the single &b that was actually added.
    EXPECT_EQ(list.LockList(), std::vector<int*>{&b});
    list.UnlockList();
}

TEST(ThreadList, UnlockByAThreadThatDoesNotHoldItFails)
{
    TThreadList list;
    // Unlocking a list nobody holds raises EThread as well.
    EXPECT_THROW(list.UnlockList(), EThread);
    list.LockList();
    bool failed = false;
    LambdaThread other([&](LambdaThread&) {
        try {
            list.UnlockList();
        } catch (const EThread&) {
            failed = true;
        }
    });
    other.Start();
    other.WaitFor();
    EXPECT_TRUE(failed);
    list.UnlockList();
}
