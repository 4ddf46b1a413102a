#include "server/Connection.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "server/Metrics.h"

#include <cstring>

namespace oru {

namespace {
// The client resends an unconfirmed frame for 77 seconds; stamps are remembered a little longer.
constexpr int64_t SeenStampMs = 120000;
constexpr size_t MaxSeenStamps = 4096;
} // namespace

TServerConnection::TServerConnection(
    asio::ip::tcp::socket socket, const TConnectionLimits& limits, uint64_t id)
    : FSocket(std::move(socket))
    , FIdleTimer(FSocket.get_executor())
    , FDeadline(FSocket.get_executor())
    , FLimits(limits)
    , FId(id)
    , FTokens(limits.RateBurst)
    , FTokensAtMs(Clock().MonotonicMs())
{
    std::error_code ec;
    const auto peer = FSocket.remote_endpoint(ec);
    FAddress = ec ? std::string("unknown") : peer.address().to_string();
    FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
}

void TServerConnection::Start(TFrameHandler onFrame, TRefusedHandler onRefused, TClosedHandler onClosed)
{
    FOnFrame = std::move(onFrame);
    FOnRefused = std::move(onRefused);
    FOnClosed = std::move(onClosed);
    ArmIdleTimer();
    ReadSome();
}

void TServerConnection::ReadSome()
{
    FSocket.async_read_some(
        asio::buffer(FReadChunk), [self = shared_from_this()](std::error_code ec, size_t n) {
            if (self->FClosing)
                return;
            if (ec) {
                self->Finish(ec == asio::error::eof ? "closed by the client" : ec.message());
                return;
            }
            self->HandleBytes(n);
            if (!self->FClosing)
                self->ReadSome();
        });
}

void TServerConnection::HandleBytes(size_t count)
{
    FBuffer.Append(FReadChunk.data(), count);
    FBuffer.SetPosition(0);
    while (!FClosing) {
        if (FSkipBytes > 0) {
            const size_t drop = std::min(FSkipBytes, FBuffer.Size());
            FBuffer.DropFront(drop);
            FSkipBytes -= drop;
            if (FSkipBytes > 0)
                break;
        }
        if (FBuffer.Available() < HeaderSize)
            break;
        TOruCommandHeader header;
        std::memcpy(&header, FBuffer.Data(), HeaderSize);
        const size_t frameSize = HeaderSize + header.PayloadLength;
        if (frameSize > FLimits.MaxFrameBytes) {
            if (!TakeToken())
                return;
            Confirm(header.Stamp);
            FBuffer.DropFront(HeaderSize);
            FSkipBytes = header.PayloadLength;
            if (FOnRefused)
                FOnRefused(*this,
                    "Command refused: it is larger than " + std::to_string(FLimits.MaxFrameBytes) + " bytes");
            continue;
        }
        if (!FParser.ReadFrom(FBuffer)) {
            FBuffer.SetPosition(0);
            break;
        }
        FBuffer.DropFront(frameSize);
        if (!TakeToken())
            return;
        ArmIdleTimer();
        Confirm(FParser.StampValue());
        if (SeenBefore(FParser.StampValue()))
            continue;
        if (FOnFrame)
            FOnFrame(*this, FParser);
    }
}

bool TServerConnection::TakeToken()
{
    const int64_t now = Clock().MonotonicMs();
    FTokens = std::min(
        FLimits.RateBurst, FTokens + static_cast<double>(now - FTokensAtMs) * FLimits.RatePerSecond / 1000.0);
    FTokensAtMs = now;
    if (FTokens >= 1) {
        FTokens -= 1;
        return true;
    }
    if (FOnRefused)
        FOnRefused(*this, "Too many commands: the connection is closed");
    Close("flood");
    return false;
}

bool TServerConnection::SeenBefore(double stamp)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &stamp, sizeof bits);
    const int64_t now = Clock().MonotonicMs();
    while (!FSeenOrder.empty()
        && (FSeenOrder.size() >= MaxSeenStamps || now - FSeenOrder.front().AtMs > SeenStampMs)) {
        FSeen.erase(FSeenOrder.front().Bits);
        FSeenOrder.pop_front();
    }
    if (FSeen.count(bits))
        return true;
    FSeen.insert(bits);
    FSeenOrder.push_back({ bits, now });
    return false;
}

void TServerConnection::Confirm(double stamp)
{
    TOruCommand confirm = MakeFrame(scConfirm, { .RefStamp = stamp }, {}, Clock().Now());
    Send(confirm);
}

void TServerConnection::Send(TOruCommand& command, uint64_t tag)
{
    if (FClosing || FFinished || FOverflowed)
        return;
    ServerMetrics().FrameOut();
    Queue(command.BuildBytes(), tag);
    if (FOutputBytes > FLimits.MaxQueuedOutputBytes) {
        // Closing at once would end the session inside whatever is sending to it (a room's broadcast
        // loop, for one), so the close waits for the next turn of the network thread.
        FOverflowed = true;
        asio::post(FSocket.get_executor(),
            [self = shared_from_this()] { self->Close("not reading its frames", false); });
        return;
    }
    WriteNext();
}

void TServerConnection::Queue(std::vector<uint8_t> bytes, uint64_t tag)
{
    FOutputBytes += bytes.size();
    if (tag != 0)
        ++FUnsentTags[tag];
    TOutputBudget* budget = FLimits.Budget;
    if (budget) {
        budget->QueuedBytes += bytes.size();
        if (budget->Over() && budget->ClaimRelief() && budget->OnOver)
            asio::post(FSocket.get_executor(), budget->OnOver);
    }
    FOutput.push_back({ std::move(bytes), tag });
}

void TServerConnection::Forget(const TQueued& frame)
{
    FOutputBytes -= frame.Bytes.size();
    if (FLimits.Budget)
        FLimits.Budget->QueuedBytes -= frame.Bytes.size();
    if (frame.Tag != 0) {
        const auto it = FUnsentTags.find(frame.Tag);
        if (--it->second == 0)
            FUnsentTags.erase(it);
    }
}

void TServerConnection::DropQueued(size_t from)
{
    while (FOutput.size() > from) {
        Forget(FOutput.back());
        FOutput.pop_back();
    }
}

void TServerConnection::WriteNext()
{
    if (FWriting || FFinished)
        return;
    if (FOutput.empty()) {
        if (FClosing)
            Finish(FCloseReason);
        return;
    }
    FWriting = true;
    asio::async_write(FSocket, asio::buffer(FOutput.front().Bytes),
        [self = shared_from_this()](std::error_code ec, size_t) {
            self->FWriting = false;
            if (self->FFinished)
                return;
            self->Forget(self->FOutput.front());
            self->FOutput.pop_front();
            if (ec) {
                self->Finish(ec.message());
                return;
            }
            self->WriteNext();
        });
}

void TServerConnection::Close(const std::string& reason, bool flush)
{
    if (FClosing || FFinished)
        return;
    FClosing = true;
    FCloseReason = reason;
    FDeadline.cancel();
    if (!flush || (!FWriting && FOutput.empty())) {
        Finish(reason);
        return;
    }
    // A client that does not take its last frames does not keep the connection.
    FIdleTimer.expires_after(std::chrono::milliseconds(FLimits.LingerMs));
    FIdleTimer.async_wait([weak = weak_from_this()](std::error_code ec) {
        if (auto self = weak.lock(); !ec && self)
            self->Finish(self->FCloseReason);
    });
}

void TServerConnection::CloseAfter(TOruCommand& last, const std::string& reason)
{
    if (FClosing || FFinished)
        return;
    DropQueued(FWriting ? 1 : 0);
    Queue(last.BuildBytes(), 0);
    WriteNext();
    Close(reason);
}

void TServerConnection::SetDeadline(int32_t ms, std::function<void()> onExpired)
{
    if (FClosing)
        return;
    FDeadline.expires_after(std::chrono::milliseconds(ms));
    FDeadline.async_wait([weak = weak_from_this(), onExpired = std::move(onExpired)](std::error_code ec) {
        if (auto self = weak.lock(); !ec && self && !self->FClosing)
            onExpired();
    });
}

void TServerConnection::ClearDeadline()
{
    FDeadline.cancel();
}

void TServerConnection::ArmIdleTimer()
{
    FIdleTimer.expires_after(std::chrono::milliseconds(FLimits.IdleTimeoutMs));
    FIdleTimer.async_wait([weak = weak_from_this()](std::error_code ec) {
        auto self = weak.lock();
        if (!ec && self && !self->FClosing)
            self->Close("idle time-out", false);
    });
}

void TServerConnection::Finish(const std::string& reason)
{
    if (FFinished)
        return;
    FFinished = true;
    FClosing = true;
    FIdleTimer.cancel();
    FDeadline.cancel();
    // A write under way keeps its buffer until its handler has run; the rest is given up now.
    DropQueued(FWriting ? 1 : 0);
    if (!FOutput.empty()) {
        Forget(FOutput.front());
        FOutput.front().Tag = 0;
    }
    std::error_code ec;
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    FSocket.close(ec);
    if (FOnClosed) {
        auto onClosed = std::move(FOnClosed);
        onClosed(*this, reason);
    }
}

} // namespace oru
