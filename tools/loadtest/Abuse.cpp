#include "tools/loadtest/Abuse.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <asio.hpp>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace oru {

namespace {

using TSteady = std::chrono::steady_clock;

std::vector<uint8_t> Frame(uint8_t code, std::span<const uint8_t> payload, int32_t roomId = 0)
{
    static std::atomic<int64_t> next = 0;
    return MakeFrame(code, { .RoomId = roomId }, payload, Clock().Now() + MsToDays(double(++next)))
        .BuildBytes();
}

// What one pattern met, counted across its clients.
struct TTally {
    std::atomic<uint64_t> Connections = 0; // opened
    std::atomic<uint64_t> ClosedByServer = 0;
    std::atomic<uint64_t> Sent = 0; // frames or requests
    std::atomic<uint64_t> Answered = 0; // HTTP answers of any status
    std::map<int, uint64_t> Statuses; // HTTP status -> count, under StatusLock
    std::mutex StatusLock;

    void Status(int status)
    {
        const std::lock_guard lock(StatusLock);
        ++Statuses[status];
    }
};

// A raw connection to one of the server's ports that runs a script of writes and notices the close.
class TRawClient : public std::enable_shared_from_this<TRawClient> {
public:
    // First: written after connecting. Each tick: written every periodMs (empty: nothing). read: take and
    // drop what arrives (else nothing is read at all).
    TRawClient(asio::io_context& io, uint16_t port, TTally& tally,
        std::function<std::vector<uint8_t>()> first, std::function<std::vector<uint8_t>()> tick, int periodMs,
        bool read)
        : FSocket(io)
        , FTimer(io)
        , FPort(port)
        , FTally(tally)
        , FFirst(std::move(first))
        , FTick(std::move(tick))
        , FPeriodMs(periodMs)
        , FRead(read)
    {
    }

    void Start()
    {
        auto self = shared_from_this();
        FSocket = asio::ip::tcp::socket(FSocket.get_executor());
        FSocket.async_connect({ asio::ip::make_address("127.0.0.1"), FPort }, [self](std::error_code ec) {
            if (self->FStopped)
                return;
            if (ec) {
                self->Again();
                return;
            }
            ++self->FTally.Connections;
            if (self->FFirst)
                self->Write(self->FFirst());
            self->Watch();
            self->Tick();
        });
    }

    void Stop()
    {
        FStopped = true;
        FTimer.cancel();
        std::error_code ec;
        FSocket.close(ec);
    }

private:
    void Write(std::vector<uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        ++FTally.Sent;
        auto buffer = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        auto self = shared_from_this();
        asio::async_write(FSocket, asio::buffer(*buffer),
            [self, buffer, round = FRound](std::error_code ec, size_t) { self->Ended(ec, round); });
    }

    // Reads, dropping the bytes, when asked to; a client that reads nothing notices the end when a
    // write fails.
    void Watch()
    {
        if (!FRead)
            return;
        auto self = shared_from_this();
        FSocket.async_read_some(asio::buffer(FChunk), [self, round = FRound](std::error_code ec, size_t) {
            if (!ec) {
                self->Watch();
                return;
            }
            self->Ended(ec, round);
        });
    }

    void Ended(const std::error_code& ec, uint64_t round)
    {
        if (!ec || FStopped || round != FRound)
            return;
        ++FRound;
        ++FTally.ClosedByServer;
        Again();
    }

    void Tick()
    {
        if (!FTick)
            return;
        auto self = shared_from_this();
        FTimer.expires_after(std::chrono::milliseconds(FPeriodMs));
        FTimer.async_wait([self](std::error_code ec) {
            if (ec || self->FStopped)
                return;
            self->Write(self->FTick());
            self->Tick();
        });
    }

    // A connection the server ended is opened again a little later, so the pressure stays.
    void Again()
    {
        FTimer.cancel();
        std::error_code ec;
        FSocket.close(ec);
        auto self = shared_from_this();
        auto retry
            = std::make_shared<asio::steady_timer>(FSocket.get_executor(), std::chrono::milliseconds(200));
        retry->async_wait([self, retry](std::error_code waitError) {
            if (!waitError && !self->FStopped)
                self->Start();
        });
    }

    asio::ip::tcp::socket FSocket;
    asio::steady_timer FTimer;
    uint16_t FPort;
    TTally& FTally;
    std::function<std::vector<uint8_t>()> FFirst;
    std::function<std::vector<uint8_t>()> FTick;
    int FPeriodMs;
    bool FRead;
    bool FStopped = false;
    uint64_t FRound = 0; // connections made so far; handlers of an earlier one are ignored
    std::array<uint8_t, 16384> FChunk {};
};

} // namespace

const std::vector<TAbusePattern>& AbusePatterns()
{
    static const std::vector<TAbusePattern> patterns {
        { "idle", "game connections that never log on (opened again when closed)" },
        { "lists", "guests that never read and ask for the lobby users list 55 times every 3 s" },
        { "relogon", "clients that log on again as a guest 15 times a second" },
        { "passwords", "member logons with a wrong password, one a second per client" },
        { "flood", "clients sending 100 frames a second, past the rate limit" },
        { "slowhttp", "HTTP clients sending one header byte every 4 s" },
        { "uploads", "photo uploads with a wrong password, one a second per client" },
        { "register", "registrations of new nicknames, one a second per client" },
    };
    return patterns;
}

struct TAbuse::TImpl {
    TAbuseOptions Options;
    asio::io_context Io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> Guard;
    std::thread IoThread;
    std::vector<std::thread> HttpThreads;
    std::atomic<bool> Stopping = false;
    std::vector<std::shared_ptr<TRawClient>> Raw;
    std::map<std::string, TTally> Tallies;
    std::atomic<uint64_t> Serial = 0;
    std::mutex ProbeLock;
    TAbuseReport Probe;

    std::vector<uint8_t> GuestLogon(const std::string& prefix)
    {
        return Frame(csLogon, WriteRecord(TLogonRequest { akGuest, prefix + std::to_string(++Serial), "" }));
    }

    // Runs f about every periodMs on a thread of its own until Stop.
    void Every(int periodMs, std::function<void()> f)
    {
        HttpThreads.emplace_back([this, periodMs, f] {
            while (!Stopping) {
                const auto next = TSteady::now() + std::chrono::milliseconds(periodMs);
                f();
                while (!Stopping && TSteady::now() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    httplib::Client Http() const
    {
        httplib::Client client("127.0.0.1", Options.HttpPort);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        client.set_write_timeout(5);
        return client;
    }

    void StartPattern(const std::string& name, int count)
    {
        TTally& tally = Tallies[name];
        const auto raw = [&](uint16_t port, std::function<std::vector<uint8_t>()> first,
                             std::function<std::vector<uint8_t>()> tick, int periodMs, bool read) {
            for (int i = 0; i < count; ++i)
                Raw.push_back(std::make_shared<TRawClient>(Io, port, tally, first, tick, periodMs, read));
        };
        const uint16_t game = Options.GamePort;
        if (name == "idle") {
            raw(game, {}, {}, 0, true); // the server sends nothing before closing it
        } else if (name == "lists") {
            const auto lists = [] {
                std::vector<uint8_t> burst;
                for (int i = 0; i < 55; ++i) {
                    const auto frame = Frame(csUsersRequest, {}, 0);
                    burst.insert(burst.end(), frame.begin(), frame.end());
                }
                return burst;
            };
            raw(
                game,
                [this, lists] {
                    auto bytes = GuestLogon("hog");
                    const auto burst = lists();
                    bytes.insert(bytes.end(), burst.begin(), burst.end());
                    return bytes;
                },
                lists, 3000, false);
        } else if (name == "relogon") {
            raw(
                game, [this] { return GuestLogon("again"); }, [this] { return GuestLogon("again"); }, 66,
                true);
        } else if (name == "passwords") {
            const auto wrong = [this] {
                return Frame(csLogon, WriteRecord(TLogonRequest { akMember, Options.MemberName, "wrong" }));
            };
            raw(game, wrong, wrong, 1000, true);
        } else if (name == "flood") {
            raw(
                game, [this] { return GuestLogon("flood"); }, [] { return Frame(csRoomsRequest, {}); }, 10,
                true);
        } else if (name == "slowhttp") {
            const std::string start = "GET /hostsa.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            raw(
                Options.HttpPort, [start] { return std::vector<uint8_t>(start.begin(), start.end()); },
                [] { return std::vector<uint8_t> { 'X' }; }, 4000, true);
        } else if (name == "uploads") {
            for (int i = 0; i < count; ++i)
                Every(1000, [this, &tally] {
                    const httplib::MultipartFormDataItems form {
                        { "username", Options.MemberName, "", "" },
                        { "password", "wrong", "", "" },
                        { "photo", "not a picture", "photo.jpg", "image/jpeg" },
                    };
                    ++tally.Sent;
                    if (const auto reply = Http().Post("/oru/uploadphoto.php", form)) {
                        ++tally.Answered;
                        tally.Status(reply->status);
                    }
                });
        } else if (name == "register") {
            for (int i = 0; i < count; ++i)
                Every(1000, [this, &tally] {
                    const std::string nick
                        = "reg" + std::to_string(::getpid() % 1000) + "x" + std::to_string(++Serial);
                    const httplib::Params form { { "username", nick }, { "password", "pw" },
                        { "password2", "pw" } };
                    ++tally.Sent;
                    if (const auto reply = Http().Post("/register", form)) {
                        ++tally.Answered;
                        tally.Status(reply->status);
                    }
                });
        } else {
            throw std::runtime_error("unknown abuse pattern \"" + name + "\"");
        }
    }
};

TAbuse::TAbuse(TAbuseOptions options)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Options = std::move(options);
}

TAbuse::~TAbuse()
{
    if (FImpl->IoThread.joinable())
        Stop();
}

void TAbuse::Start()
{
    TImpl& d = *FImpl;
    for (const std::string& pattern : d.Options.Patterns) {
        const auto colon = pattern.find(':');
        const std::string name = pattern.substr(0, colon);
        const int count = colon == std::string::npos ? d.Options.Count : std::stoi(pattern.substr(colon + 1));
        d.StartPattern(name, std::clamp(count, 1, 5000));
    }
    // An honest visitor of the HTTP side beside them: the address list every 200 ms.
    d.Every(200, [&d] {
        const auto begun = TSteady::now();
        const auto reply = d.Http().Get("/hostsa.txt");
        const std::lock_guard lock(d.ProbeLock);
        ++d.Probe.HttpAsked;
        if (reply && reply->status == 200) {
            ++d.Probe.HttpAnswered;
            d.Probe.HttpMicros.push_back(
                std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now() - begun).count());
        }
    });
    d.Guard.emplace(asio::make_work_guard(d.Io));
    for (auto& client : d.Raw)
        asio::post(d.Io, [client] { client->Start(); });
    d.IoThread = std::thread([&d] { d.Io.run(); });
}

TAbuseReport TAbuse::Stop()
{
    TImpl& d = *FImpl;
    d.Stopping = true;
    for (auto& client : d.Raw)
        asio::post(d.Io, [client] { client->Stop(); });
    d.Guard.reset();
    for (auto& thread : d.HttpThreads)
        thread.join();
    d.HttpThreads.clear();
    d.Io.stop();
    d.IoThread.join();
    d.Raw.clear();

    TAbuseReport report;
    {
        const std::lock_guard lock(d.ProbeLock);
        report = d.Probe;
    }
    std::sort(report.HttpMicros.begin(), report.HttpMicros.end());
    for (auto& [name, tally] : d.Tallies) {
        std::string line = name + ": " + std::to_string(tally.Connections) + " connections, "
            + std::to_string(tally.ClosedByServer) + " closed by the server, " + std::to_string(tally.Sent)
            + " sends";
        if (!tally.Statuses.empty()) {
            line += ", answers";
            for (const auto& [status, n] : tally.Statuses)
                line += " " + std::to_string(n) + "x" + std::to_string(status);
        }
        report.Lines.push_back(line);
    }
    return report;
}

} // namespace oru
