#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace oru {

// The threads that check and make password hashes, which are slow and memory-hungry on purpose. Each
// job belongs to the address it came from: at most InFlightPerAddress jobs of one address run at once
// and the addresses take turns, so a flood of checks from one address delays the others by one job at
// most; the threads bound how many hashes run (and how much memory they take) at once. Thread-safe.
class TPasswordPool {
public:
    struct TLimits {
        size_t Threads = 2;
        size_t InFlightPerAddress = 1;
        size_t QueuedPerAddress = 32; // jobs waiting for their turn; more are refused
    };
    struct TStats {
        size_t PeakRunning = 0;
        size_t PeakRunningOfOneAddress = 0;
        uint64_t Finished = 0;
        uint64_t Refused = 0;
    };

    explicit TPasswordPool(TLimits limits);
    ~TPasswordPool();
    TPasswordPool(const TPasswordPool&) = delete;
    TPasswordPool& operator=(const TPasswordPool&) = delete;

    // Queues a job of this address; it runs on one of the threads. False, and nothing queued, when the
    // address already has QueuedPerAddress jobs waiting or the pool has stopped. A job still waiting
    // when the pool stops does not run: dropped is called instead (on the stopping thread).
    bool Submit(const std::string& address, std::function<void()> job, std::function<void()> dropped = {});

    // Runs f as a job of this address and waits for its result; nullopt when the job was refused or
    // dropped. An exception of f reaches the caller.
    template <class F> auto Run(const std::string& address, F f) -> std::optional<decltype(f())>
    {
        using TResult = decltype(f());
        auto promise = std::make_shared<std::promise<std::optional<TResult>>>();
        auto result = promise->get_future();
        const bool queued = Submit(
            address,
            [promise, f = std::move(f)]() mutable {
                try {
                    promise->set_value(f());
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            },
            [promise] { promise->set_value(std::nullopt); });
        if (!queued)
            return std::nullopt;
        return result.get();
    }

    // Drops the waiting jobs and waits for the running ones; later jobs are refused.
    void Stop();
    TStats Stats() const;

private:
    struct TJob {
        std::function<void()> Run;
        std::function<void()> Dropped;
    };
    struct TAddress {
        std::deque<TJob> Waiting;
        size_t Running = 0;
    };

    void Work();
    // Under the lock: the next job whose address may run one more, in turn; false when none may.
    bool TakeNext(std::string& address, TJob& job);

    const TLimits FLimits;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::unordered_map<std::string, TAddress> FAddresses;
    std::deque<std::string> FTurns; // addresses with waiting jobs, the next turn first
    size_t FRunning = 0;
    bool FStopping = false;
    TStats FStats;
    std::vector<std::thread> FThreads;
};

} // namespace oru
