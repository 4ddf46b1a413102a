// Feeds arbitrary commands to the server's frame handlers: a real server on loopback, two clients that
// log on (as guests, a member or the administrator, as the input's first byte says) and then send the
// input's frames, each with any code, header fields and payload. The input is done when the server has
// confirmed a last frame sent after it. Orders that would stop the server are left out.
//
// Each frame: 1 byte client (bit 0) | 1 byte code | 1 byte param | 1 byte room id (signed) |
// 2 bytes value (signed) | 2 bytes payload length (at most 2048) | the payload.
#include "base/Clock.h"
#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"
#include "server/ServerConfig.h"
#include "tests/server/InProcessServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

using namespace oru;

namespace {

constexpr const char* Password = "secret";
oru::test::TInProcessServer* Server = nullptr; // runs until the process ends

double NextStamp()
{
    static double stamp = Clock().Now();
    stamp += MsToDays(1);
    return stamp;
}

std::vector<uint8_t> FrameBytes(uint8_t code, uint8_t param, int32_t roomId, int32_t value,
    std::span<const uint8_t> payload, double stamp)
{
    return MakeFrame(code, { .RoomId = roomId, .Value = value, .Param = param }, payload, stamp).BuildBytes();
}

// One blocking loopback connection that reads whatever the server sends and keeps the confirmations.
class TClient {
public:
    TClient()
        : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(Server->Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            std::abort(); // the server is gone
        const int yes = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~TClient() { ::close(FSocket); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    void Send(const std::vector<uint8_t>& bytes)
    {
        for (size_t sent = 0; sent < bytes.size() && !FClosed;) {
            Pump(0); // the server's answers must not back up while this client writes
            const ssize_t n = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                FClosed = true;
            else
                sent += static_cast<size_t>(n);
        }
    }

    // Reads until the stamp is confirmed, the connection ends or two seconds pass.
    void WaitFor(double stamp)
    {
        WaitUntil([&] { return FConfirmed.count(stamp) > 0; });
    }
    // Reads until a frame with one of the codes arrives (or the connection ends, or two seconds pass).
    void WaitForAny(std::initializer_list<uint8_t> codes)
    {
        WaitUntil([&] {
            return std::any_of(codes.begin(), codes.end(), [&](uint8_t c) { return FCodes.count(c); });
        });
    }

private:
    template <class F> void WaitUntil(F done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!FClosed && !done() && std::chrono::steady_clock::now() < until)
            Pump(20);
    }

    void Pump(int timeoutMs)
    {
        pollfd p { FSocket, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMs) <= 0)
            return;
        uint8_t chunk[16384];
        const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
        if (n <= 0) {
            FClosed = true;
            return;
        }
        FBuffer.Append(chunk, static_cast<size_t>(n));
        FBuffer.SetPosition(0);
        size_t consumed = 0;
        TOruCommand frame;
        while (frame.ReadFrom(FBuffer)) {
            consumed = FBuffer.Position();
            if (frame.IsCode(scConfirm))
                FConfirmed.insert(frame.RefStamp());
            FCodes.insert(frame.Code());
        }
        FBuffer.DropFront(consumed);
    }

    int FSocket;
    bool FClosed = false;
    TMemoryStream FBuffer;
    std::set<double> FConfirmed;
    std::set<uint8_t> FCodes;
};

void LogOn(TClient& client, uint8_t kind, const std::string& guestName)
{
    static const char* const names[] = { "Alice", "Bob", "Root" };
    const bool guest = kind == 0 || kind == 3;
    const TLogonRequest request { guest ? akGuest : akMember, guest ? guestName : names[kind - 1],
        guest ? "" : Password };
    client.Send(FrameBytes(csLogon, 0, 0, 0, WriteRecord(request), NextStamp()));
    client.WaitForAny({ scLogonReply, scServerText });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TServerConfig c = TServerConfig::Defaults();
    c.GamePort = 0;
    c.HttpPort = 0;
    c.RateLimitBurst = 100000;
    c.RateLimitPerSecond = 100000;
    c.Rooms = { { "Open", "", 4, 0, 0 }, { "Members", "", 20, 1, 0 }, { "Tiny", "", 1, 0, 0 } };
    c.Game.Phases = { 5, 40, 40, 5, 5 };
    c.Game.RoundsPerGame = 2;
    Server = new oru::test::TInProcessServer("oru-fuzz-server-", c,
        [](const std::filesystem::path& dir, TServerConfig& config, TAccountStore& accounts) {
            config.PicturesDir = (dir / "pictures").string();
            std::filesystem::create_directories(config.PicturesDir);
            accounts.Add("Alice", Password, akMember, Clock().Now(), 0);
            accounts.Add("Bob", Password, akMember, Clock().Now(), 0);
            accounts.Add("Root", Password, akAdministrator, Clock().Now(), 0);
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TClient clients[2];
    LogOn(clients[0], data[0] & 3, "FuzzA");
    LogOn(clients[1], (data[0] >> 2) & 3, "FuzzB");
    for (size_t at = 1; at + 8 <= size;) {
        const uint8_t who = data[at] & 1;
        uint8_t code = data[at + 1];
        const uint8_t param = data[at + 2];
        const auto roomId = static_cast<int8_t>(data[at + 3]);
        int16_t value = 0;
        std::memcpy(&value, data + at + 4, 2);
        uint16_t length = 0;
        std::memcpy(&length, data + at + 6, 2);
        at += 8;
        length = static_cast<uint16_t>(std::min<size_t>({ length, 2048, size - at }));
        // Shutting the server down or disconnecting everyone would end the run, not test a handler.
        if (DispatchCode(code) == csServerControl || DispatchCode(code) == csBootAll)
            code = csUptime;
        clients[who].Send(
            FrameBytes(code, param, roomId, value, std::span<const uint8_t>(data + at, length), NextStamp()));
        at += length;
    }
    for (TClient& client : clients) {
        const double last = NextStamp();
        client.Send(FrameBytes(csUptime, 0, 0, 0, {}, last));
        client.WaitFor(last);
    }
    return 0;
}
