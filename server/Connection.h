#pragma once

#include "protocol/OruCommand.h"

#include <asio.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace oru {

// Transport limits of one game connection.
struct TConnectionLimits {
    size_t MaxFrameBytes = 8192;
    double RatePerSecond = 20; // frames per second, sustained
    double RateBurst = 60; // frames accepted at once
    int32_t IdleTimeoutMs = 1800 * 1000;
    size_t MaxQueuedOutputBytes = 4 * 1024 * 1024;
};

// One client's TCP connection on the server's network thread: it parses frames from the byte stream,
// confirms every frame by its stamp, recognises a resent frame (same stamp) so it is applied once,
// refuses oversized frames, closes a connection that floods or stays silent, and queues outgoing frames.
class TServerConnection : public std::enable_shared_from_this<TServerConnection> {
public:
    using TFrameHandler = std::function<void(TServerConnection&, const TOruCommand&)>;
    using TClosedHandler = std::function<void(TServerConnection&, const std::string& reason)>;
    using TRefusedHandler = std::function<void(TServerConnection&, const std::string& text)>;

    TServerConnection(asio::ip::tcp::socket socket, const TConnectionLimits& limits, uint64_t id);

    // Starts reading. OnFrame receives each new frame once; OnRefused is told of an oversized frame
    // (already confirmed and skipped); OnClosed is called once, when the connection ends for any reason.
    void Start(TFrameHandler onFrame, TRefusedHandler onRefused, TClosedHandler onClosed);
    // Queues a frame; the header is sent as given.
    void Send(TOruCommand& command);
    // Ends the connection. With flush, the frames already queued are written first.
    void Close(const std::string& reason, bool flush = true);

    uint64_t Id() const { return FId; }
    const std::string& Address() const { return FAddress; }
    bool IsOpen() const { return !FClosing; }

private:
    void ReadSome();
    void HandleBytes(size_t count);
    bool TakeToken();
    bool SeenBefore(double stamp);
    void Confirm(double stamp);
    void WriteNext();
    void ArmIdleTimer();
    void Finish(const std::string& reason);

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FIdleTimer;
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

    std::deque<std::vector<uint8_t>> FOutput;
    size_t FOutputBytes = 0;
    bool FWriting = false;
    bool FClosing = false;
    bool FOverflowed = false;
    bool FFinished = false;
    std::string FCloseReason;
};

} // namespace oru
