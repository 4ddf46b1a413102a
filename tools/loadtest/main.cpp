/*
 * Turns the command line into load test options, runs the test and prints its report. Arguments
 * are checked as they are read, so a bad option or abuse pattern ends the run before a server or
 * client starts. The file descriptor limit is then raised to fit the number of sockets, which has
 * to happen before RunLoadTest opens them. Errors from either stage arrive as exceptions and are
 * printed together with the usage text.
 */
#include "tools/loadtest/Abuse.h"
#include "tools/loadtest/LoadTest.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

using namespace oru;

namespace {

const char* Usage
    = "usage: oru-loadtest [--clients N] [--seconds S] [--room-size R] [--threads T] [--chat-interval MS]\n"
      "                    [--port PORT --http-port PORT] [--abuse PATTERN[:COUNT],...] [--abuse-count N]\n"
      "                    [--abuse-warmup S] [--lobby 1]\n"
      "Starts N scripted guests (at most 10000) on loopback that log on, join rooms of R players, chat and\n"
      "play for S seconds (at most 300), then reports connections held, frames per second and the chat\n"
      "fan-out latency. With --lobby 1 they all log on at once and stay in the lobby (a mass reconnect),\n"
      "and the run reports how long it took until every one was there.\n"
      "Without --port it runs its own server in this process; with it, the clients use\n"
      "the server on 127.0.0.1:PORT. --abuse runs hostile clients (COUNT of each pattern, else\n"
      "--abuse-count, 16) beside the honest ones, from S seconds (2) before the counting to its end;\n"
      "the patterns are:\n";

// The whole text must be used up: "12x" stops after two of three characters and is refused. Text
// without digits and numbers too large for an int make stoi throw, and they end in the same
// message.
int Number(const std::string& option, const char* value)
{
    try {
        size_t used = 0;
        const int n = std::stoi(value, &used);
        if (used == std::string(value).size())
            return n;
    } catch (const std::exception&) {
    }
    throw std::runtime_error(option + " needs a whole number");
}

// Each client needs a socket, and so does each of its own server's connections. The hard limit is
// raised too where the process may (with CAP_SYS_RESOURCE), within the system's nr_open.
void RaiseFileLimit(int clients, bool ownServer)
{
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The extra 256 covers everything else the process opens. 1000 clients with an own server ask
    // for 2256 descriptors, without one for 1256.
    const rlim_t wanted = static_cast<rlim_t>(clients) * (ownServer ? 2 : 1) + 256;
    if (limit.rlim_max < wanted) {
        // Tries to raise both limits at once. If that is refused, the soft limit still goes up as
        // far as the hard limit allows, and a shortfall is only a warning.
        rlimit raised { wanted, wanted };
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < wanted)
        std::fprintf(stderr, "oru-loadtest: only %llu file descriptors allowed; some clients may fail\n",
            static_cast<unsigned long long>(limit.rlim_cur));
}

} // namespace

int main(int argc, char** argv)
{
    try {
        TLoadOptions o;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::fputs(Usage, stdout);
                for (const TAbusePattern& p : AbusePatterns())
                    std::printf("  %-10s %s\n", p.Name, p.Description);
                return 0;
            }
            // Every option from here on takes a value, so one standing last is incomplete whatever
            // its name.
            if (i + 1 >= argc)
                throw std::runtime_error("unknown or incomplete option " + arg);
            if (arg == "--abuse") {
                std::string list = argv[++i];
                // The end of the list counts as a comma. "a:8,b" gives "a:8" from 0, then "b" from
                // 4, and the next start of 6 is past the length of 5. A trailing comma leaves an
                // empty name, which goes through the same lookup.
                for (size_t start = 0; start <= list.size();) {
                    const size_t comma = std::min(list.find(',', start), list.size());
                    const std::string pattern = list.substr(start, comma - start);
                    const std::string name = pattern.substr(0, pattern.find(':'));
                    const auto& known = AbusePatterns();
                    if (std::none_of(known.begin(), known.end(),
                            [&](const TAbusePattern& p) { return name == p.Name; }))
                        throw std::runtime_error("unknown abuse pattern \"" + name + "\"");
                    // Called only for its exception. The count stays in the pattern as text and is
                    // converted again where it is needed, by then known to be a number.
                    if (pattern.find(':') != std::string::npos)
                        Number("--abuse " + name, pattern.c_str() + pattern.find(':') + 1);
                    o.Abuse.push_back(pattern);
                    start = comma + 1;
                }
                continue;
            }
            const int value = Number(arg, argv[++i]);
            // Ports and abuse settings are tested here as part of the match, so --port 70000
            // matches nothing and reaches the final error before it could be cut to 16 bits. The
            // ranges of clients, seconds and room size are left to RunLoadTest. A short chat
            // interval is raised to 100, which also keeps the mean gap above zero.
            if (arg == "--clients")
                o.Clients = value;
            else if (arg == "--seconds")
                o.Seconds = value;
            else if (arg == "--room-size")
                o.RoomSize = value;
            else if (arg == "--lobby")
                o.LobbyOnly = value != 0;
            else if (arg == "--threads")
                o.Threads = value;
            else if (arg == "--chat-interval")
                o.ChatIntervalMs = std::max(100, value);
            else if (arg == "--port" && value > 0 && value < 65536)
                o.Port = static_cast<uint16_t>(value);
            else if (arg == "--http-port" && value > 0 && value < 65536)
                o.HttpPort = static_cast<uint16_t>(value);
            else if (arg == "--abuse-count" && value > 0 && value <= 5000)
                o.AbuseCount = value;
            else if (arg == "--abuse-warmup" && value >= 0 && value <= 300)
                o.AbuseWarmupSeconds = value;
            else
                throw std::runtime_error("unknown or out-of-range option " + arg);
        }
        // The same sum the own server makes for its limit per address; here it adds the hostile
        // clients' sockets to the descriptors wanted.
        int abusers = 0;
        for (const std::string& pattern : o.Abuse)
            abusers += pattern.find(':') == std::string::npos
                ? o.AbuseCount
                : std::stoi(pattern.substr(pattern.find(':') + 1));
        RaiseFileLimit(o.Clients + abusers, o.Port == 0);
        const TLoadReport r = RunLoadTest(o);
        std::printf("clients            %d (connected %d, logged on %d, joined %d in %.1f s)\n", o.Clients,
            r.Connected, r.LoggedOn, r.Joined, r.ConnectSeconds);
        std::printf("in the lobby       %d in %.2f s\n", r.InLobby, r.LobbySeconds);
        std::printf("held at the end    %d of %d\n", r.HeldAtEnd, o.Clients);
        std::printf(
            "play               %.1f s: %llu chat lines, %llu captions, %llu votes, %llu round results\n",
            r.PlaySeconds, static_cast<unsigned long long>(r.ChatsSent),
            static_cast<unsigned long long>(r.CaptionsSent), static_cast<unsigned long long>(r.VotesSent),
            static_cast<unsigned long long>(r.RoundsSeen));
        // PlaySeconds is not zero here, since a run lasts at least one second.
        std::printf("frames per second  %.0f received, %.0f sent\n", double(r.FramesReceived) / r.PlaySeconds,
            double(r.FramesSent) / r.PlaySeconds);
        std::printf("chat fan-out       %zu deliveries: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            r.FanOutMicros.size(), r.Percentile(50), r.Percentile(99), r.Percentile(100));
        if (r.QueueSampled)
            std::printf("queued output      %.1f KiB first quarter, %.1f KiB last quarter, peak %.1f KiB\n",
                r.QueuedFirstQuarterKiB, r.QueuedLastQuarterKiB, r.QueuedPeakKiB);
        for (const std::string& line : r.AbuseLines)
            std::printf("abuse              %s\n", line.c_str());
        if (!o.Abuse.empty()) {
            // The nearest-rank rule of TLoadReport::Percentile, applied to the HTTP times: with
            // 100 answers, p50 is index 49. No answers give 0.
            const auto at = [&](double p) {
                if (r.HttpMicros.empty())
                    return 0.0;
                const size_t i = std::min(r.HttpMicros.size() - 1,
                    static_cast<size_t>(std::ceil(p / 100.0 * double(r.HttpMicros.size()))) - 1);
                return double(r.HttpMicros[i]) / 1000.0;
            };
            std::printf("honest HTTP        %llu of %llu answered: p50 %.2f ms, p99 %.2f ms\n",
                static_cast<unsigned long long>(r.HttpAnswered), static_cast<unsigned long long>(r.HttpAsked),
                at(50), at(99));
        }
        // Against a foreign server and without abuse the figure would cover only the honest
        // clients, so it is left out.
        if (o.Port == 0 || !o.Abuse.empty())
            std::printf("peak memory        %lld MiB (this process)\n",
                static_cast<long long>(r.PeakMemoryKiB / 1024));
        // Scripts can tell the outcomes apart: 0 when every client was still held at the end, 1
        // when some were not, 2 when the run could not be made.
        return r.HeldAtEnd == o.Clients ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oru-loadtest: %s\n%s", e.what(), Usage);
        return 2;
    }
}
