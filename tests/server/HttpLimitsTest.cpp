// The HTTP side against clients that send their requests slowly or hold many connections.
#include "tests/server/ServerFixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace oru;
using namespace oru::test;

namespace {

// A raw client that sends the start of a request and then holds the connection.
class TRawHttp {
public:
    explicit TRawHttp(uint16_t port)
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FConnected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TRawHttp() { ::close(FSocket); }
    TRawHttp(const TRawHttp&) = delete;
    TRawHttp& operator=(const TRawHttp&) = delete;

    bool Connected() const { return FConnected; }
    bool Send(const std::string& bytes)
    {
        return ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
    }
    // True when the server closed the connection within timeoutMs (whatever it sent before).
    bool Closed(int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p { FSocket, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
            if (n <= 0)
                return true;
            FReceived.append(chunk, static_cast<size_t>(n));
        }
    }
    const std::string& Received() const { return FReceived; }

private:
    int FSocket;
    bool FConnected = false;
    std::string FReceived;
};

class HttpLimits : public TServerFixture {
protected:
    httplib::Client Client() { return httplib::Client("127.0.0.1", FServer->HttpPort()); }
};

} // namespace

TEST_F(HttpLimits, ARequestSentByteByByteIsCutOffAtItsDeadline)
{
    FServer->Reconfigure([](TServerConfig& c) { c.HttpRequestSeconds = 1; });
    TRawHttp slow(FServer->HttpPort());
    ASSERT_TRUE(slow.Connected());
    ASSERT_TRUE(slow.Send("GET /hostsa.txt HTTP/1.1\r\n"));
    // One byte each 200 ms is well within the time-out of each read; the request's deadline ends it.
    const std::string header = "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    size_t sent = 0;
    bool closed = false;
    while (!closed && sent < header.size()) {
        slow.Send(header.substr(sent++, 1));
        closed = slow.Closed(200);
    }
    EXPECT_TRUE(closed);
    // At the deadline, after about five bytes, and not after a second request's deadline.
    EXPECT_LE(sent, 8u);
    const auto lines = FServer->LogLines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "HTTP request from 127.0.0.1 cut off: not done within 1 s"),
        1);
    // A request sent whole is answered.
    const auto reply = Client().Get("/hostsa.txt");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(HttpLimits, OneAddressHasALimitedNumberOfConnectionsServed)
{
    FServer->Reconfigure([](TServerConfig& c) { c.HttpConnectionsPerAddress = 2; });
    std::vector<std::unique_ptr<TRawHttp>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<TRawHttp>(FServer->HttpPort()));
        ASSERT_TRUE(held.back()->Send("GET /hostsa.txt HTTP/1.1\r\nHost: x\r\n"));
    }
    // Both are being served (waiting for the rest of their headers) before the third comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TRawHttp third(FServer->HttpPort());
    EXPECT_TRUE(third.Closed(3000));
    EXPECT_EQ(third.Received().substr(0, 12), "HTTP/1.1 503");
    EXPECT_NE(
        third.Received().find("Too many connections from your address; try again later"), std::string::npos);

    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto reply = Client().Get("/hostsa.txt");
        status = reply ? reply->status : -1;
    }
    EXPECT_EQ(status, 200);
    const auto lines = FServer->LogLines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "refusing HTTP connections from 127.0.0.1: 2 are served"), 1);
}
