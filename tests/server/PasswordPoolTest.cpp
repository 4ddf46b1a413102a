/*
 * Exercises a thread pool that queues jobs per address and limits how many of one address run and
 * wait at a time. A shared log counts started, running and finished jobs under one mutex, and held
 * jobs occupy threads until the test opens the gate, which makes the scheduling order observable.
 * Each test declares the log before the pool, so the pool is destroyed first, while the log its
 * jobs point to still exists.
 */
#include "server/PasswordPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace oru;

namespace {

// Records the order in which jobs start; jobs can be held at a gate until the test opens it.
class TJobLog {
public:
    std::function<void()> Job(const std::string& name, bool held = false)
    {
        return [this, name, held] {
            std::unique_lock lock(FLock);
            FStarted.push_back(name);
            FRunning += 1;
            FPeak = std::max(FPeak, FRunning);
            FChanged.notify_all();
            // wait() releases the lock, so other jobs can start and Open() can run while this one
            // keeps its thread and still counts as running.
            if (held)
                FChanged.wait(lock, [&] { return FOpen; });
            FRunning -= 1;
            FFinished += 1;
            FChanged.notify_all();
        };
    }
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    // Waits (a bound for a failing test only) until this many jobs have started / finished.
    bool WaitStarted(size_t n)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FStarted.size() >= n; });
    }
    // Looks at jobs running now, not at starts: finished jobs no longer count, so reaching n means
    // n threads are busy together.
    bool WaitRunning(int n)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FRunning >= n; });
    }
    bool WaitFinished(int n)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FFinished >= n; });
    }
    std::vector<std::string> Started()
    {
        std::lock_guard lock(FLock);
        return FStarted;
    }
    int Peak()
    {
        std::lock_guard lock(FLock);
        return FPeak;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FStarted;
    int FRunning = 0;
    int FPeak = 0;
    int FFinished = 0;
    bool FOpen = false;
};

} // namespace

TEST(PasswordPool, AFloodFromOneAddressDelaysAnotherAddressByNoQueuedJob)
{
    TJobLog log;
    TPasswordPool pool({ .Threads = 2, .InFlightPerAddress = 1, .QueuedPerAddress = 200 });
    // One flood job runs and 99 wait, within the 200 allowed. With one job in flight per address,
    // the second thread stays free for the other address.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(pool.Submit("10.0.0.1", log.Job("flood", true)));
    ASSERT_TRUE(pool.Submit("10.0.0.2", log.Job("honest")));
    // One flood job runs (held); the honest job takes the other thread at once.
    ASSERT_TRUE(log.WaitStarted(2));
    EXPECT_EQ(log.Started(), (std::vector<std::string> { "flood", "honest" }));
    log.Open();
    ASSERT_TRUE(log.WaitFinished(101));
    EXPECT_EQ(log.Peak(), 2);
    EXPECT_EQ(pool.Stats().PeakRunningOfOneAddress, 1u);
}

TEST(PasswordPool, AddressesTakeTurnsAndAreBoundedInFlightAndWaiting)
{
    TJobLog log;
    TPasswordPool pool({ .Threads = 1, .InFlightPerAddress = 1, .QueuedPerAddress = 3 });
    ASSERT_TRUE(pool.Submit("x", log.Job("x", true)));
    ASSERT_TRUE(log.WaitStarted(1));
    // x holds the only thread while nine jobs queue up, so the pool chooses among all of them: one
    // job per address per turn, though a's three were submitted first.
    for (const char* address : { "a", "b", "c" })
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pool.Submit(address, log.Job(address)));
    EXPECT_FALSE(pool.Submit("a", log.Job("a"))); // a fourth waiting job of one address
    EXPECT_EQ(pool.Stats().Refused, 1u);
    log.Open();
    ASSERT_TRUE(log.WaitFinished(10));
    EXPECT_EQ(log.Started(), (std::vector<std::string> { "x", "a", "b", "c", "a", "b", "c", "a", "b", "c" }));
}

TEST(PasswordPool, ConcurrentJobsNeverExceedTheThreads)
{
    TJobLog log;
    TPasswordPool pool({ .Threads = 3, .InFlightPerAddress = 2, .QueuedPerAddress = 50 });
    // Forty jobs, of which the first of each address is held. Unheld jobs may pass through, but
    // eight held ones are enough to fill three threads.
    for (int a = 0; a < 8; ++a)
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(pool.Submit("10.0.0." + std::to_string(a), log.Job("job", i == 0)));
    // Every thread ends up holding a held job; none more can start.
    ASSERT_TRUE(log.WaitRunning(3));
    log.Open();
    ASSERT_TRUE(log.WaitFinished(40));
    EXPECT_EQ(log.Peak(), 3);
}

TEST(PasswordPool, StopDropsTheWaitingJobsAndWaitsForTheRunningOne)
{
    TJobLog log;
    TPasswordPool pool({ .Threads = 1, .InFlightPerAddress = 1, .QueuedPerAddress = 8 });
    EXPECT_EQ(pool.Run("a", [] { return 42; }), 42);
    ASSERT_TRUE(pool.Submit("a", log.Job("held", true)));
    ASSERT_TRUE(log.WaitStarted(1));
    std::atomic<int> dropped = 0;
    ASSERT_TRUE(pool.Submit("a", log.Job("never"), [&] { ++dropped; }));
    ASSERT_TRUE(pool.Submit("b", log.Job("never"), [&] { ++dropped; }));
    // Stop() waits for the held job, which ends only after Open(), so it needs a thread of its
    // own; called directly here it would block the test forever.
    std::thread stopper([&] { pool.Stop(); });
    // Both callbacks must fire while the held job still occupies the thread; the loop gives up
    // after 1000 sleeps of 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && dropped < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dropped, 2);
    log.Open();
    stopper.join();
    EXPECT_EQ(log.Started(), (std::vector<std::string> { "held" }));
    EXPECT_FALSE(pool.Submit("a", log.Job("late")));
    EXPECT_EQ(pool.Run("a", [] { return 2; }), std::nullopt);
}
