#pragma once

#include "protocol/OruCommand.h"
#include "server/OutputQueue.h"

#include <asio.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace oru {

class TWriterPool;

// Transport limits of one game connection.
struct TConnectionLimits {
    size_t MaxFrameBytes = 8192;
    double RatePerSecond = 20; // frames per second, sustained
    double RateBurst = 60; // frames accepted at once
    int32_t IdleTimeoutMs = 1800 * 1000;
    size_t MaxQueuedOutputBytes = 4 * 1024 * 1024;
    // A connection closed after its queued frames ends anyway when the client has not taken them by then.
    int32_t LingerMs = 5000;
    TOutputBudget* Budget = nullptr; // shared with the server's other connections; may be null
    // Writes the queued frames (on a writer thread or the network thread); null: the connection posts
    // its own writes to the network thread.
    TWriterPool* Writers = nullptr;
};

// One client's TCP connection on the server's network thread: it parses frames from the byte stream,
// confirms every frame by its stamp, recognises a resent frame (same stamp) so it is applied once,
// refuses oversized frames, closes a connection that floods or stays silent, and queues outgoing frames.
//
// Output: the frames queued while the network thread handles one wake-up go out together, in one
// gathered write, once the handlers of that wake-up have run; a socket that keeps up adds no delay.
// When the socket takes only part, the rest waits until it can take more, and frames queued
// meanwhile join the next write. Every connection writes its frames in the order they were queued.
//
// Threads: everything runs on the network thread except the writes, which may run on a writer thread
// (TConnectionLimits::Writers). The two share only the output queue and the flags beside it, all under
// FOutputLock, and the writer uses only the socket's descriptor. The writer gathers under the lock and
// writes without it (the frames offered stay queued until it reports back, and the network thread only
// appends meanwhile); Finish marks the writer stopped and waits for a write under way to return before
// the socket is closed, so no write can reach a descriptor number given to another connection.
class TServerConnection : public std::enable_shared_from_this<TServerConnection> {
public:
    using TFrameHandler = std::function<void(TServerConnection&, const TOruCommand&)>;
    using TClosedHandler = std::function<void(TServerConnection&, const std::string& reason)>;
    using TRefusedHandler = std::function<void(TServerConnection&, const std::string& text)>;

    TServerConnection(asio::ip::tcp::socket socket, const TConnectionLimits& limits, uint64_t id);

    // Starts reading. OnFrame receives each new frame once; OnRefused is told of an oversized frame
    // (already confirmed and skipped); OnClosed is called once, when the connection ends for any reason.
    void Start(TFrameHandler onFrame, TRefusedHandler onRefused, TClosedHandler onClosed);
    // Queues a frame; the header is sent as given. A non-zero tag marks the frame, so Unsent can tell
    // whether it is still waiting to be written.
    void Send(TOruCommand& command, uint64_t tag = 0);
    // Queues bytes built once for many connections (SharedFrameBytes).
    void Send(const TFrameBytes& bytes, uint64_t tag = 0);
    // Ends the connection. With flush, the frames already queued are written first (for LingerMs at most).
    void Close(const std::string& reason, bool flush = true);
    // Drops every queued frame not yet begun, queues last in their place and closes after it.
    void CloseAfter(TOruCommand& last, const std::string& reason);
    // Calls onExpired after ms unless ClearDeadline comes first; a new deadline replaces the one before.
    void SetDeadline(int32_t ms, std::function<void()> onExpired);
    void ClearDeadline();

    // True while a frame sent with this tag has not been written entirely.
    bool Unsent(uint64_t tag) const;
    size_t QueuedBytes() const;

    uint64_t Id() const { return FId; }
    const std::string& Address() const { return FAddress; }
    bool IsOpen() const { return !FClosing; }

private:
    void ReadSome();
    void HandleBytes(size_t count);
    bool TakeToken();
    bool SeenBefore(double stamp);
    void Confirm(double stamp);
    // Every frame queued for the client passes here.
    void Queue(TFrameBytes bytes, uint64_t tag);
    void ScheduleFlush();
    // On the writer: writes what the socket takes now, in gathered writes; when it is full, has the
    // network thread wait until it takes more.
    void Flush();
    friend class TWriterPool;
    void WaitWritable();
    // Posts to the network thread.
    void FinishLater(std::string reason);
    void ArmIdleTimer();
    void Finish(const std::string& reason);

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FIdleTimer;
    asio::steady_timer FDeadline;
    TConnectionLimits FLimits;
    uint64_t FId;
    std::string FAddress;
    TFrameHandler FOnFrame;
    TRefusedHandler FOnRefused;
    TClosedHandler FOnClosed;

    std::array<uint8_t, 16384> FReadChunk {};
    TMemoryStream FBuffer;
    TOruCommand FParser;
    size_t FSkipBytes = 0; // payload bytes of a refused frame still to discard

    double FTokens;
    int64_t FTokensAtMs;

    struct TSeen {
        uint64_t Bits;
        int64_t AtMs;
    };
    std::deque<TSeen> FSeenOrder;
    std::unordered_set<uint64_t> FSeen;

    int FDescriptor; // the socket's, for the writer
    mutable std::mutex FOutputLock;
    // Under FOutputLock:
    TOutputQueue FOutput;
    std::vector<iovec> FGather;
    bool FFlushPosted = false;
    bool FWaitingWritable = false;
    bool FFinishWhenDrained = false; // a close with flush waits for the queue to empty
    bool FWriterStopped = false;
    bool FWriting = false; // a sendmsg is under way, without the lock
    std::condition_variable FWriteReturned;
    bool FClosing = false;
    bool FOverflowed = false;
    bool FFinished = false;
    std::string FCloseReason;
};

} // namespace oru
