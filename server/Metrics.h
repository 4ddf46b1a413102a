#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace oru {

// The server's counters for /metrics, shared by every server of the process so that they run on over a
// restart. Every hook is one relaxed atomic add (the HTTP tally takes a lock: it is not on the game's
// path). What is true only of the running server (connections open, rooms and their players) is read
// from it when the page is asked for.
class TMetrics {
public:
    enum class TLogon { Guest, Member, Administrator };
    enum class TRefusal {
        ConnectionsPerAddress, // a game connection beyond connections_per_address
        NoLogonInTime, // closed after logon_deadline_seconds without a logon
        OutputBudget, // closed while the frames queued for every client passed output_budget_mib
        LogonRefused, // wrong name or password
        LogonBlocked, // too many failed password checks from the address
        HttpConnectionsPerAddress, // an HTTP connection beyond http_connections_per_address
        RegistrationsPerHour, // a registration beyond registrations_per_address_per_hour
    };
    static constexpr size_t RefusalCount = 7;
    // Upper bounds of the chat fan-out histogram, in microseconds.
    static constexpr std::array<int64_t, 10> FanOutBoundsUs { 10, 25, 50, 100, 250, 500, 1000, 2500, 10000,
        100000 };

    void ConnectionAccepted() { Add(FConnections); }
    void LoggedOn(TLogon kind) { Add(FLogons[static_cast<size_t>(kind)]); }
    void Refused(TRefusal cause) { Add(FRefusals[static_cast<size_t>(cause)]); }
    void GamePlayed() { Add(FGames); }
    void RoundPlayed() { Add(FRounds); }
    void FrameIn() { Add(FFramesIn); }
    void FrameOut() { Add(FFramesOut); }
    void ChatFannedOut(std::chrono::nanoseconds took);
    // One answered HTTP request; the path is counted under the route that served it.
    void HttpRequest(const std::string& path, int status);

    // Times the handling of one chat line, its fan-out included, to the end of the scope.
    class TFanOutTimer {
    public:
        explicit TFanOutTimer(TMetrics& metrics)
            : FMetrics(metrics)
        {
        }
        ~TFanOutTimer() { FMetrics.ChatFannedOut(std::chrono::steady_clock::now() - FStart); }
        TFanOutTimer(const TFanOutTimer&) = delete;
        TFanOutTimer& operator=(const TFanOutTimer&) = delete;

    private:
        TMetrics& FMetrics;
        std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    };

    // What the running server says of itself when /metrics is asked for.
    struct TRoomPlayers {
        int32_t Id = 0;
        std::string Name;
        int32_t Players = 0;
    };
    struct TLive {
        size_t ConnectionsOpen = 0;
        std::vector<TRoomPlayers> Rooms;
    };
    // The Prometheus text exposition of the counters and of live (no live figures when it is null).
    std::string Text(const TLive* live) const;

    // The route a request path is counted under: the server's own routes, else "other".
    static std::string Route(const std::string& path);

private:
    static void Add(std::atomic<uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<uint64_t> FConnections = 0;
    std::array<std::atomic<uint64_t>, 3> FLogons {};
    std::array<std::atomic<uint64_t>, RefusalCount> FRefusals {};
    std::atomic<uint64_t> FGames = 0;
    std::atomic<uint64_t> FRounds = 0;
    std::atomic<uint64_t> FFramesIn = 0;
    std::atomic<uint64_t> FFramesOut = 0;
    std::array<std::atomic<uint64_t>, FanOutBoundsUs.size() + 1> FFanOutBuckets {}; // the last: above all
    std::atomic<uint64_t> FFanOutCount = 0;
    std::atomic<uint64_t> FFanOutSumNs = 0;
    mutable std::mutex FHttpLock;
    std::map<std::pair<std::string, int>, uint64_t> FHttp; // (route, status) -> requests
};

// The process's counters.
TMetrics& ServerMetrics();

} // namespace oru
