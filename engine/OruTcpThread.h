#pragma once

#include <atomic>
#include <thread>

namespace oru {

class TOruClient;

// The reader thread: the only reader and writer of the game connection. It sends queued frames,
// resends those not yet confirmed, matches confirmations and queues every other received frame.
class TOruTcpThread {
public:
    static constexpr int ResendIntervalMs = 7000;
    static constexpr int ResendCount = 10;
    static constexpr int ReadWaitMs = 100;
    static constexpr int PauseMs = 500;

    // Starts the thread at once.
    explicit TOruTcpThread(TOruClient& client);
    // Asks the thread to end and waits for it.
    ~TOruTcpThread();
    TOruTcpThread(const TOruTcpThread&) = delete;
    TOruTcpThread& operator=(const TOruTcpThread&) = delete;

    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

private:
    void Execute();

    TOruClient& FClient;
    std::atomic<bool> FTerminated { false };
    std::thread FThread;
};

} // namespace oru
