#pragma once

#include "protocol/OruCommand.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace oru {

// A failure of the game connection; what() is the text shown to the user and logged.
class ETcpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TTcpStatus { Resolving, Connecting, Connected, Disconnecting, Disconnected };

// What the engine needs from a TCP client, and nothing more. Connect, Disconnect and the destructor
// belong to the interface thread and must not overlap a reader still using the connection, except that
// Disconnect may be called while the reader waits or reads: the reader then fails with "Not connected".
// Readable, ReadExact, Buffered and Write belong to the one reader thread.
class ITcpTransport {
public:
    virtual ~ITcpTransport() = default;

    // Notifications, raised on the thread that calls Connect or Disconnect.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    std::function<void(TTcpStatus)> OnStatus;

    // Blocks until connected or failed (ETcpError). connectTimeoutMs 0 waits as long as the system
    // does; readTimeoutMs -1 lets a read wait for ever.
    virtual void Connect(const std::string& host, int port, int connectTimeoutMs, int readTimeoutMs) = 0;
    virtual void Disconnect() = 0;
    // True while connected and neither side has ended the connection.
    virtual bool Connected() const = 0;

    // True when bytes (or the end of the connection) can be read within timeoutMs.
    virtual bool Readable(int timeoutMs) = 0;
    // Appends exactly count bytes to the end of the stream, waiting for them.
    virtual void ReadExact(TMemoryStream& stream, size_t count) = 0;
    // Bytes received and readable without waiting.
    virtual size_t Buffered() = 0;
    // Writes all the bytes as one write.
    virtual void Write(const std::vector<uint8_t>& bytes) = 0;
};

// The real transport: an IPv4 Asio socket.
std::unique_ptr<ITcpTransport> MakeAsioTransport();

} // namespace oru
