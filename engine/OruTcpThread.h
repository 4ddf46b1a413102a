#pragma once

#include "protocol/OruCommand.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace oru {

class ITcpTransport;
class TOruSharedState;

// Cuts the bytes of the game connection into frames. It lives as long as the engine, so a partial frame
// survives a stopped reader; only the reader thread touches it while one runs, the interface thread
// only between readers (Connect empties it).
class TOruFrameReader {
public:
    // Once this much of the receive buffer is parsed, the parsed bytes are dropped even though a partial
    // frame follows, so a peer that never pauses cannot make the buffer grow without bound.
    static constexpr size_t ConsumedPrefixLimit = 64 * 1024;

    // Returns at most one received frame, waiting up to timeoutMs for bytes when none is buffered;
    // throws ETcpError "Not connected" without a connection.
    std::unique_ptr<TOruCommand> ReadCommand(ITcpTransport* tcp, int timeoutMs);
    // Bytes held for parsing.
    size_t BufferSize() const { return FReceiveBuffer.Size(); }
    void Clear();

private:
    // The long-lived command into which frames are parsed.
    TOruCommand FParser;
    // Raw bytes received and not yet consumed, and the offset of the first byte not yet parsed.
    TMemoryStream FReceiveBuffer;
    size_t FReceiveOffset = 0;
};

// Serialises the command and writes it in one write; throws ETcpError "Not connected" without a
// connection.
void WriteCommand(ITcpTransport* tcp, TOruCommand& command);

// The reader thread: the only reader and writer of the game connection. It sends queued frames,
// resends those not yet confirmed, matches confirmations and queues every other received frame.
// Besides its own pending list it touches only the shared state, the frame reader and the connection
// it is given; the engine keeps all three alive, and the connection unchanged, until the thread is gone.
class TOruTcpThread {
public:
    static constexpr int ResendIntervalMs = 7000;
    static constexpr int ResendCount = 10;
    static constexpr int ReadWaitMs = 100;
    static constexpr int PauseMs = 500;

    // Starts the thread at once. tcp may be null: every read and write then fails with "Not connected".
    TOruTcpThread(TOruSharedState& shared, TOruFrameReader& frames, ITcpTransport* tcp);
    // Asks the thread to end and waits for it.
    ~TOruTcpThread();
    TOruTcpThread(const TOruTcpThread&) = delete;
    TOruTcpThread& operator=(const TOruTcpThread&) = delete;

    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

private:
    void Execute();

    TOruSharedState& FShared;
    TOruFrameReader& FFrames;
    ITcpTransport* const FTcp;
    std::atomic<bool> FTerminated { false };
    std::thread FThread;
};

} // namespace oru
