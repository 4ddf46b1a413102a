/*
 * Runs jobs on a fixed number of threads while the addresses they came from take turns. Submit
 * files a job under its address, and each thread loops in Work, where TakeNext picks the first
 * address in line that may run one more. FLock guards the queues and counters, but jobs and
 * dropped callbacks run outside it. Stop empties the queues, reports the dropped jobs and joins
 * the threads.
 */
#include "server/PasswordPool.h"

#include <pthread.h>

#include <algorithm>

namespace oru {

TPasswordPool::TPasswordPool(TLimits limits)
    : FLimits { std::max<size_t>(limits.Threads, 1), std::max<size_t>(limits.InFlightPerAddress, 1),
        std::max<size_t>(limits.QueuedPerAddress, 1) }
{
    // FThreads is the last member declared, so the lock, queues and counters exist before a thread
    // uses them.
    for (size_t i = 0; i < FLimits.Threads; ++i)
        FThreads.emplace_back([this] {
            pthread_setname_np(pthread_self(), "oru-passwords");
            Work();
        });
}

TPasswordPool::~TPasswordPool()
{
    Stop();
}

bool TPasswordPool::Submit(
    const std::string& address, std::function<void()> job, std::function<void()> dropped)
{
    {
        std::lock_guard lock(FLock);
        TAddress& a = FAddresses[address];
        if (FStopping || a.Waiting.size() >= FLimits.QueuedPerAddress) {
            // The lookup above may just have created this entry; a refusal must not leave an empty
            // one in the map.
            if (a.Waiting.empty() && a.Running == 0)
                FAddresses.erase(address);
            ++FStats.Refused;
            return false;
        }
        // An address stands in FTurns once while it has jobs waiting, so only its first waiting
        // job adds it.
        if (a.Waiting.empty())
            FTurns.push_back(address);
        a.Waiting.push_back({ std::move(job), std::move(dropped) });
    }
    FWake.notify_one();
    return true;
}

bool TPasswordPool::TakeNext(std::string& address, TJob& job)
{
    for (auto it = FTurns.begin(); it != FTurns.end(); ++it) {
        TAddress& a = FAddresses.at(*it);
        if (a.Running >= FLimits.InFlightPerAddress)
            continue;
        // Copied before the erase below, which destroys the string in the queue.
        address = *it;
        job = std::move(a.Waiting.front());
        a.Waiting.pop_front();
        ++a.Running;
        FTurns.erase(it);
        // An address with more waiting goes to the back of the line.
        if (!a.Waiting.empty())
            FTurns.push_back(address);
        ++FRunning;
        FStats.PeakRunning = std::max(FStats.PeakRunning, FRunning);
        FStats.PeakRunningOfOneAddress = std::max(FStats.PeakRunningOfOneAddress, a.Running);
        return true;
    }
    return false;
}

void TPasswordPool::Work()
{
    std::unique_lock lock(FLock);
    for (;;) {
        std::string address;
        TJob job;
        // The predicate itself takes the job, under the lock. On stopping it takes none, and the
        // empty Run ends the thread.
        FWake.wait(lock, [&] { return FStopping || TakeNext(address, job); });
        if (!job.Run)
            return; // stopping
        lock.unlock();
        job.Run();
        // Destroys what the job captured while the lock is still free.
        job = {};
        lock.lock();
        --FRunning;
        ++FStats.Finished;
        // The entry is still there: neither this loop nor Stop erases an address whose Running is
        // above zero.
        TAddress& a = FAddresses.at(address);
        --a.Running;
        if (a.Running == 0 && a.Waiting.empty())
            FAddresses.erase(address);
        // The address may run another job now, and any thread may take it.
        FWake.notify_all();
    }
}

void TPasswordPool::Stop()
{
    std::vector<TJob> dropped;
    {
        std::lock_guard lock(FLock);
        if (FStopping && FThreads.empty())
            return;
        FStopping = true;
        for (auto& [address, a] : FAddresses)
            for (TJob& job : a.Waiting)
                dropped.push_back(std::move(job));
        for (auto it = FAddresses.begin(); it != FAddresses.end();) {
            it->second.Waiting.clear();
            it = it->second.Running == 0 ? FAddresses.erase(it) : std::next(it);
        }
        FTurns.clear();
    }
    FWake.notify_all();
    // Called without the lock, so a callback may use Submit or Stats without a deadlock.
    for (TJob& job : dropped)
        if (job.Dropped)
            job.Dropped();
    for (std::thread& t : FThreads)
        if (t.joinable())
            t.join();
    std::lock_guard lock(FLock);
    FThreads.clear();
}

TPasswordPool::TStats TPasswordPool::Stats() const
{
    std::lock_guard lock(FLock);
    return FStats;
}

} // namespace oru
