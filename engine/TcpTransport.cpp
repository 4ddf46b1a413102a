/*
 * Carries the game connection over one blocking TCP socket, using poll for the waits that need a
 * time limit. Connecting resolves the host, tries its addresses in turn and then opens the
 * transport to reads and writes, which throw ETcpError on failure. Two atomic flags link the
 * interface thread and the reader: FOpen lasts from a successful connect to Disconnect, while
 * FLost records that a read or write failed in between.
 */
#include "engine/TcpTransport.h"

#include <asio.hpp>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>

namespace oru {

namespace {

const char* const NotConnectedText = "Not connected";
const char* const ClosedByPeerText = "Connection closed by peer";

// Waits for the socket to become ready for the given poll events; false on time-out.
bool WaitReady(int fd, short events, int timeoutMs)
{
    // An error or hang-up on the descriptor also makes poll return a positive count, so it counts
    // as ready and the socket call that follows reports it.
    pollfd p { fd, events, 0 };
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (r >= 0)
            return r > 0;
        // A signal may interrupt poll without anything being wrong, so only other errors are
        // thrown.
        if (errno != EINTR)
            throw ETcpError(std::error_code(errno, std::generic_category()).message());
    }
}

class TAsioTcpTransport final : public ITcpTransport {
public:
    ~TAsioTcpTransport() override
    {
        asio::error_code ec;
        FSocket.close(ec);
    }

    void Connect(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs) override
    {
        Disconnect();
        asio::error_code ec;
        // Disconnect leaves the descriptor open, so it is released here before ConnectTo opens a
        // new one.
        FSocket.close(ec);
        FLost = false;
        FReadTimeoutMs = readTimeoutMs;

        Status(TTcpStatus::Resolving);
        asio::ip::tcp::resolver resolver(FIo);
        const auto endpoints = resolver.resolve(asio::ip::tcp::v4(), host, std::to_string(port), ec);
        if (ec)
            throw ETcpError(ec.message());
        Status(TTcpStatus::Connecting);
        // Stands as the result if the loop has no endpoint to try; otherwise an empty list would
        // pass for success.
        ec = asio::error::host_not_found;
        for (const auto& entry : endpoints) {
            ec = ConnectTo(entry.endpoint(), connectTimeoutMs);
            if (!ec)
                break;
            asio::error_code ignored;
            // ConnectTo opens the socket again for the next address, which fails while it is still
            // open.
            FSocket.close(ignored);
        }
        if (ec)
            throw ETcpError(ec.message());
        FSocket.set_option(asio::ip::tcp::no_delay(true), ec);
        // Set before OnConnected runs, so that the handler can already use the transport.
        FOpen = true;
        if (OnConnected)
            OnConnected();
        Status(TTcpStatus::Connected);
    }

    void Disconnect() override
    {
        // The exchange lets one call per connection through, so repeated calls raise no further
        // notifications. Clearing the flag before the shutdown also lets the woken reader see that
        // the end was asked for.
        if (!FOpen.exchange(false))
            return;
        Status(TTcpStatus::Disconnecting);
        // Shut down only: the reader may be inside a read on this socket, and shutting down wakes it
        // without handing its descriptor number to another socket. Connect and the destructor close it.
        ::shutdown(FSocket.native_handle(), SHUT_RDWR);
        if (OnDisconnected)
            OnDisconnected();
    }

    bool Connected() const override { return FOpen && !FLost; }

    bool Readable(int timeoutMs) override
    {
        CheckOpen();
        return WaitReady(FSocket.native_handle(), POLLIN, timeoutMs);
    }

    void ReadExact(TMemoryStream& stream, size_t count) override
    {
        uint8_t chunk[16384];
        while (count > 0) {
            CheckOpen();
            // The limit applies to each wait for more data, not to the whole count. A negative
            // limit skips the poll and leaves the waiting to read_some.
            if (FReadTimeoutMs >= 0 && !WaitReady(FSocket.native_handle(), POLLIN, FReadTimeoutMs))
                throw ETcpError("Read timed out");
            asio::error_code ec;
            // Never asks for more than is still wanted, so later bytes stay in the socket. A count
            // of 40000 takes at least three reads: 16384, 16384 and 7232.
            const size_t n = FSocket.read_some(asio::buffer(chunk, std::min(count, sizeof chunk)), ec);
            if (ec)
                Fail(ec);
            stream.Append(chunk, n);
            count -= n;
        }
    }

    size_t Buffered() override
    {
        CheckOpen();
        asio::error_code ec;
        const size_t n = FSocket.available(ec);
        return ec ? 0 : n;
    }

    void Write(const std::vector<uint8_t>& bytes) override
    {
        CheckOpen();
        asio::error_code ec;
        asio::write(FSocket, asio::buffer(bytes), ec);
        if (ec)
            Fail(ec);
    }

private:
    asio::error_code ConnectTo(const asio::ip::tcp::endpoint& endpoint, int timeoutMs)
    {
        asio::error_code ec;
        FSocket.open(asio::ip::tcp::v4(), ec);
        if (ec)
            return ec;
        // A blocking connect waits for the kernel's own limit, so connect without blocking and wait
        // for the configured time ourselves.
        // Asio's own connect waits even on a non-blocking socket, hence the system call.
        const int fd = FSocket.native_handle();
        FSocket.native_non_blocking(true, ec);
        if (!ec && ::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0)
            ec = asio::error_code(errno, asio::system_category());
        if (ec == asio::error::would_block || ec == asio::error::in_progress) {
            // Zero has to become -1 here, because poll would take it as "do not wait".
            if (!WaitReady(fd, POLLOUT, timeoutMs > 0 ? timeoutMs : -1))
                return asio::error::timed_out;
            // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            ec = err ? asio::error_code(err, asio::system_category()) : asio::error_code();
        }
        if (!ec)
            FSocket.native_non_blocking(false, ec);
        return ec;
    }

    void CheckOpen() const
    {
        if (!FOpen)
            throw ETcpError(NotConnectedText);
    }

    [[noreturn]] void Fail(const asio::error_code& ec)
    {
        // If Disconnect caused the failure, FOpen is already false and this throws "Not connected"
        // instead of blaming the peer. Otherwise FOpen stays true, so a later Disconnect still
        // raises its notifications.
        CheckOpen();
        FLost = true;
        throw ETcpError(ec == asio::error::eof ? ClosedByPeerText : ec.message());
    }

    void Status(TTcpStatus status)
    {
        if (OnStatus)
            OnStatus(status);
    }

    // Declared before FSocket, which is built on it and must be destroyed first.
    asio::io_context FIo;
    asio::ip::tcp::socket FSocket { FIo };
    std::atomic<bool> FOpen { false };
    std::atomic<bool> FLost { false };
    int FReadTimeoutMs = -1;
};

} // namespace

std::unique_ptr<ITcpTransport> MakeAsioTransport()
{
    return std::make_unique<TAsioTcpTransport>();
}

} // namespace oru
