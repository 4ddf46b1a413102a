/*
 * Drives one client's TCP connection: the bytes read are cut into frames, charged to a rate limit,
 * confirmed, checked for repeats and handed to the frame handler, while outgoing frames wait in a
 * queue for Flush. Reading, timers and closing run on the socket's executor; Flush may run in the
 * writer pool, so the queue and the writer's flags are shared under FOutputLock. The object must
 * be owned by a shared_ptr before Start, because pending operations hold or watch it. Every ending
 * passes through Finish, which stops the writer before it closes the socket.
 */
#include "server/Connection.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "server/Metrics.h"
#include "server/WriterPool.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace oru {

namespace {
// The client resends an unconfirmed frame for 77 seconds; stamps are remembered a little longer.
constexpr int64_t SeenStampMs = 120000;
// Bounds the memory per connection: when it is full, the oldest stamp is forgotten before its
// time.
constexpr size_t MaxSeenStamps = 4096;
} // namespace

// The token bucket starts full, so a client may open with a burst. The raw descriptor is kept so
// that Flush can write without touching the asio socket from another thread.
TServerConnection::TServerConnection(
    asio::ip::tcp::socket socket, const TConnectionLimits& limits, uint64_t id)
    : FSocket(std::move(socket))
    , FIdleTimer(FSocket.get_executor())
    , FDeadline(FSocket.get_executor())
    , FLimits(limits)
    , FId(id)
    , FTokens(limits.RateBurst)
    , FTokensAtMs(Clock().MonotonicMs())
    , FDescriptor(FSocket.native_handle())
    , FOutput(limits.Budget)
{
    // The client may be gone already; with an error code these calls do not throw.
    std::error_code ec;
    const auto peer = FSocket.remote_endpoint(ec);
    FAddress = ec ? std::string("unknown") : peer.address().to_string();
    FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
}

// The handlers are stored before the first read is armed, since that read may call them.
void TServerConnection::Start(TFrameHandler onFrame, TRefusedHandler onRefused, TClosedHandler onClosed)
{
    FOnFrame = std::move(onFrame);
    FOnRefused = std::move(onRefused);
    FOnClosed = std::move(onClosed);
    ArmIdleTimer();
    ReadSome();
}

// One read is under way at a time, and the next starts only after the bytes are handled, so
// FReadChunk is not overwritten in use.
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

// The bytes taken are dropped from the buffer once for the whole read, not once per frame.
void TServerConnection::HandleBytes(size_t count)
{
    FBuffer.Append(FReadChunk.data(), count);
    // Counts the bytes done with. With two and a half frames buffered it stops at the start of the
    // third, whose half stays for the next read.
    size_t consumed = 0;
    bool taken = false; // a frame came: the idle time starts again, once for the whole read
    while (!FClosing) {
        // Throws away a refused payload as it arrives: with 5000 bytes to skip and 2000 here, 3000
        // are left for later reads.
        if (FSkipBytes > 0) {
            const size_t drop = std::min(FSkipBytes, FBuffer.Size() - consumed);
            consumed += drop;
            FSkipBytes -= drop;
            if (FSkipBytes > 0)
                break;
        }
        if (FBuffer.Size() - consumed < HeaderSize)
            break;
        TOruCommandHeader header;
        // Copied out because a frame can start at any alignment in the buffer.
        std::memcpy(&header, FBuffer.Data() + consumed, HeaderSize);
        const size_t frameSize = HeaderSize + header.PayloadLength;
        // Refused from the header alone, so the large payload is never gathered whole. It still
        // costs a token, and it is confirmed so that the client stops resending it.
        if (frameSize > FLimits.MaxFrameBytes) {
            if (!TakeToken())
                return;
            Confirm(header.Stamp);
            consumed += HeaderSize;
            FSkipBytes = header.PayloadLength;
            if (FOnRefused)
                FOnRefused(*this,
                    "Command refused: it is larger than " + std::to_string(FLimits.MaxFrameBytes) + " bytes");
            continue;
        }
        if (FBuffer.Size() - consumed < frameSize)
            break;
        FBuffer.SetPosition(consumed);
        FParser.ReadFrom(FBuffer);
        consumed += frameSize;
        // A false result has already closed the connection, so the bytes left in the buffer no
        // longer matter.
        if (!TakeToken())
            return;
        taken = true;
        // Confirmed before the check for repeats: a repeat suggests that the first confirmation
        // was lost, so it needs another one although the frame is not handled again.
        Confirm(FParser.StampValue());
        if (SeenBefore(FParser.StampValue()))
            continue;
        // Every new frame from the client is handed on here.
        if (FOnFrame)
            FOnFrame(*this, FParser);
    }
    // Not after a close: Close uses the same timer for its linger time, and arming it here would
    // replace that.
    if (taken && !FClosing)
        ArmIdleTimer();
    FBuffer.DropFront(consumed);
}

bool TServerConnection::TakeToken()
{
    const int64_t now = Clock().MonotonicMs();
    // At 10 per second, 250 ms add 2.5 tokens, up to the burst size. Fractions are kept, so
    // frequent calls lose nothing.
    FTokens = std::min(
        FLimits.RateBurst, FTokens + static_cast<double>(now - FTokensAtMs) * FLimits.RatePerSecond / 1000.0);
    FTokensAtMs = now;
    if (FTokens >= 1) {
        FTokens -= 1;
        return true;
    }
    // Told before the close, while the handler can still queue a frame for the client; the close
    // then flushes it.
    if (FOnRefused)
        FOnRefused(*this, "Too many commands: the connection is closed");
    Close("flood");
    return false;
}

bool TServerConnection::SeenBefore(double stamp)
{
    uint64_t bits = 0;
    // The bits serve as an exact key, which works even for a NaN, unequal to itself as a number.
    std::memcpy(&bits, &stamp, sizeof bits);
    const int64_t now = Clock().MonotonicMs();
    // The oldest stamp is in front, so the loop can stop at the first one still fresh. Both
    // containers must lose the same entry. A repeat does not renew a stamp's age.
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
    // Tested here as well, so that no frame is serialised for a connection that will not send it.
    if (FClosing || FFinished || FOverflowed)
        return;
    Send(SharedFrameBytes(command), tag);
}

void TServerConnection::Send(const TFrameBytes& bytes, uint64_t tag)
{
    if (FClosing || FFinished || FOverflowed)
        return;
    ServerMetrics().FrameOut();
    Queue(bytes, tag);
    // FOverflowed also turns away later Sends until the posted close runs.
    if (QueuedBytes() > FLimits.MaxQueuedOutputBytes) {
        // Closing at once would end the session inside whatever is sending to it (a room's broadcast
        // loop, for one), so the close waits for the next turn of the network thread.
        FOverflowed = true;
        asio::post(FSocket.get_executor(),
            [self = shared_from_this()] { self->Close("not reading its frames", false); });
        return;
    }
    ScheduleFlush();
}

void TServerConnection::Queue(TFrameBytes bytes, uint64_t tag)
{
    bool over = false;
    {
        std::lock_guard lock(FOutputLock);
        over = FOutput.Push(std::move(bytes), tag);
    }
    // Posted, not called, so the callback runs neither under the lock nor inside the caller's
    // loop.
    if (over && FLimits.Budget->OnOver)
        asio::post(FSocket.get_executor(), FLimits.Budget->OnOver);
}

bool TServerConnection::Unsent(uint64_t tag) const
{
    std::lock_guard lock(FOutputLock);
    return FOutput.Unsent(tag);
}

size_t TServerConnection::QueuedBytes() const
{
    std::lock_guard lock(FOutputLock);
    return FOutput.Bytes();
}

// The flush runs once the handlers that are ready now have run, so everything they queue for this
// connection goes out in one write; while the socket is full, the wait for it takes the flush's place.
void TServerConnection::ScheduleFlush()
{
    {
        std::lock_guard lock(FOutputLock);
        // Many Sends in one turn share one flush. Flush clears FFlushPosted under this lock before
        // it looks at the queue, so a frame pushed afterwards is either seen by it or posts a new
        // flush.
        if (FFlushPosted || FWaitingWritable || FWriterStopped)
            return;
        FFlushPosted = true;
    }
    if (FLimits.Writers)
        FLimits.Writers->Schedule(shared_from_this());
    else
        asio::post(FSocket.get_executor(), [self = shared_from_this()] { self->Flush(); });
}

// Writes until the queue is empty or the socket is full. The lock is let go during sendmsg so that
// Send can go on queuing, and FWriting tells Finish that the descriptor and the gathered bytes are
// in use.
void TServerConnection::Flush()
{
    // IOV_MAX is 1024 on Linux; a write of this many pieces is already far larger than one frame.
    constexpr size_t MaxPieces = 256;
    std::unique_lock lock(FOutputLock);
    FFlushPosted = false;
    if (FWriterStopped || FWaitingWritable)
        return;
    while (!FOutput.Empty()) {
        const size_t offered = FOutput.Gather(FGather, MaxPieces);
        msghdr message {};
        message.msg_iov = FGather.data();
        message.msg_iovlen = FGather.size();
        FWriting = true;
        lock.unlock();
        // MSG_DONTWAIT keeps a full socket from blocking the thread; MSG_NOSIGNAL turns a write to
        // a gone client into an error instead of a SIGPIPE.
        const ssize_t written = ::sendmsg(FDescriptor, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        // Read before the lock is taken again, which could change errno.
        const int error = written < 0 ? errno : 0;
        lock.lock();
        FWriting = false;
        // Finish ran during the write and is waiting for this notice; the queue is now its to
        // clear.
        if (FWriterStopped) {
            FWriteReturned.notify_all();
            return;
        }
        if (error == EINTR) {
            FOutput.Consume(0);
            continue;
        }
        // A full socket is no failure: it passes on to the wait for writability below.
        if (written < 0 && error != EAGAIN && error != EWOULDBLOCK) {
            FOutput.Consume(0);
            FWriterStopped = true;
            lock.unlock();
            // Finish closes the socket and calls the handler, so it is posted to the socket's
            // executor, and the lock it takes is released first.
            FinishLater(std::error_code(error, std::system_category()).message());
            return;
        }
        // Every frame written entirely leaves the queue here.
        FOutput.Consume(written > 0 ? static_cast<size_t>(written) : 0);
        // If 10000 bytes were offered and 6000 taken, the socket is full and 4000 stay queued. The
        // flag is set under the lock, so no other flush starts meanwhile.
        if (written < 0 || static_cast<size_t>(written) < offered) {
            FWaitingWritable = true;
            lock.unlock();
            asio::post(FSocket.get_executor(), [self = shared_from_this()] { self->WaitWritable(); });
            return;
        }
    }
    // The queue is empty here, so a close that waited for its last frames can finish.
    if (FFinishWhenDrained) {
        FWriterStopped = true;
        lock.unlock();
        asio::post(FSocket.get_executor(), [self = shared_from_this()] { self->Finish(self->FCloseReason); });
    }
}

void TServerConnection::FinishLater(std::string reason)
{
    asio::post(FSocket.get_executor(),
        [self = shared_from_this(), reason = std::move(reason)] { self->Finish(reason); });
}

void TServerConnection::WaitWritable()
{
    // Finish may have closed the socket after this call was posted.
    if (FFinished)
        return;
    FSocket.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](std::error_code ec) {
        if (self->FFinished)
            return;
        if (ec) {
            self->Finish(ec.message());
            return;
        }
        {
            std::lock_guard lock(self->FOutputLock);
            // Cleared first, because ScheduleFlush does nothing while it is set.
            self->FWaitingWritable = false;
        }
        self->ScheduleFlush();
    });
}

// Once FClosing is set, incoming bytes are dropped and Send does nothing. With frames left to
// flush, the end comes from Flush when the queue drains or from the linger timer, whichever is
// first.
void TServerConnection::Close(const std::string& reason, bool flush)
{
    if (FClosing || FFinished)
        return;
    FClosing = true;
    FCloseReason = reason;
    FDeadline.cancel();
    bool drained = false;
    {
        std::lock_guard lock(FOutputLock);
        // The test and the flag share one hold of the lock; otherwise the writer could empty the
        // queue in between and nobody would finish until the linger time ran out.
        drained = FOutput.Empty();
        FFinishWhenDrained = flush && !drained;
    }
    if (!flush || drained) {
        Finish(reason);
        return;
    }
    ScheduleFlush();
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
    {
        std::lock_guard lock(FOutputLock);
        // A frame already partly written stays, since cutting it short would garble whatever
        // follows it.
        FOutput.DropUnbegun();
    }
    // Goes past Send, which would drop the frame on an overflowed connection.
    Queue(SharedFrameBytes(last), 0);
    Close(reason);
}

// A new deadline replaces the old one: setting the expiry cancels the pending wait, whose handler
// then sees an error and does nothing.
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

// Called again for each read that brought a frame, which restarts the time. The weak pointer keeps
// a pending timer from holding the connection alive.
void TServerConnection::ArmIdleTimer()
{
    FIdleTimer.expires_after(std::chrono::milliseconds(FLimits.IdleTimeoutMs));
    FIdleTimer.async_wait([weak = weak_from_this()](std::error_code ec) {
        auto self = weak.lock();
        if (!ec && self && !self->FClosing)
            self->Close("idle time-out", false);
    });
}

// Runs its body once, however many timers, reads and writes report an end. It sets FClosing too,
// since a socket error arrives without a Close.
void TServerConnection::Finish(const std::string& reason)
{
    if (FFinished)
        return;
    FFinished = true;
    FClosing = true;
    FIdleTimer.cancel();
    FDeadline.cancel();
    // Writes are made from the queue itself under its lock, so once the writer is stopped here no write
    // is under way or to come, and everything queued is given up.
    {
        std::unique_lock lock(FOutputLock);
        FWriterStopped = true;
        // Closing during a write could let the system give the descriptor's number to a new socket
        // and send the bytes there. The wait is short, as the writes do not block.
        FWriteReturned.wait(lock, [this] { return !FWriting; });
        FOutput.Clear();
    }
    std::error_code ec;
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    FSocket.close(ec);
    if (FOnClosed) {
        // Moved out so that whatever the handler captured is released when this call ends.
        auto onClosed = std::move(FOnClosed);
        onClosed(*this, reason);
    }
}

} // namespace oru
