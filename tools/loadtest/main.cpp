#include "tools/loadtest/LoadTest.h"

#include <sys/resource.h>

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace oru;

namespace {

const char* Usage
    = "usage: oru-loadtest [--clients N] [--seconds S] [--room-size R] [--threads T] [--chat-interval MS]\n"
      "                    [--port PORT]\n"
      "Starts N scripted guests (at most 5000) on loopback that log on, join rooms of R players, chat and\n"
      "play for S seconds (at most 300), then reports connections held, frames per second and the chat\n"
      "fan-out latency. Without --port it runs its own server in this process; with it, the clients use\n"
      "the server on 127.0.0.1:PORT.\n";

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

// Each client needs a socket, and so does each of its server's connections.
void RaiseFileLimit(int clients)
{
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = static_cast<rlim_t>(clients) * 2 + 256;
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
                return 0;
            }
            if (i + 1 >= argc)
                throw std::runtime_error("unknown or incomplete option " + arg);
            const int value = Number(arg, argv[++i]);
            if (arg == "--clients")
                o.Clients = value;
            else if (arg == "--seconds")
                o.Seconds = value;
            else if (arg == "--room-size")
                o.RoomSize = value;
            else if (arg == "--threads")
                o.Threads = value;
            else if (arg == "--chat-interval")
                o.ChatIntervalMs = std::max(100, value);
            else if (arg == "--port" && value > 0 && value < 65536)
                o.Port = static_cast<uint16_t>(value);
            else
                throw std::runtime_error("unknown or out-of-range option " + arg);
        }
        RaiseFileLimit(o.Clients);
        const TLoadReport r = RunLoadTest(o);
        std::printf("clients            %d (connected %d, logged on %d, joined %d in %.1f s)\n", o.Clients,
            r.Connected, r.LoggedOn, r.Joined, r.ConnectSeconds);
        std::printf("held at the end    %d of %d\n", r.HeldAtEnd, o.Clients);
        std::printf(
            "play               %.1f s: %llu chat lines, %llu captions, %llu votes, %llu round results\n",
            r.PlaySeconds, static_cast<unsigned long long>(r.ChatsSent),
            static_cast<unsigned long long>(r.CaptionsSent), static_cast<unsigned long long>(r.VotesSent),
            static_cast<unsigned long long>(r.RoundsSeen));
        std::printf("frames per second  %.0f received, %.0f sent\n", double(r.FramesReceived) / r.PlaySeconds,
            double(r.FramesSent) / r.PlaySeconds);
        std::printf("chat fan-out       %zu deliveries: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            r.FanOutMicros.size(), r.Percentile(50), r.Percentile(99), r.Percentile(100));
        return r.HeldAtEnd == o.Clients ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oru-loadtest: %s\n%s", e.what(), Usage);
        return 2;
    }
}
