#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oru {

constexpr int MaxLoadClients = 10000;

struct TLoadOptions {
    int Clients = 1000;
    int Seconds = 20; // of steady play after every client has joined
    int RoomSize = 20;
    int Threads = 2; // client threads
    int ChatIntervalMs = 2000; // mean time between two lines of one client
    // The clients log on all at once and stay in the lobby (a mass reconnect), instead of connecting in
    // paced batches and playing in rooms.
    bool LobbyOnly = false;
    uint16_t Port = 0; // 0: start a server in this process
    uint16_t HttpPort = 0; // of the server given by Port
    // Hostile clients run beside the honest ones while they play: pattern names, each with an optional
    // ":count" (AbuseCount otherwise).
    std::vector<std::string> Abuse;
    int AbuseCount = 16;
    int AbuseWarmupSeconds = 2; // between the start of the abuse and the start of the counting
    std::string MemberName = "loadmember"; // an existing member (made in the own server) for wrong passwords
};

struct TLoadReport {
    int Connected = 0;
    int LoggedOn = 0;
    int Joined = 0;
    int HeldAtEnd = 0; // still open and in their room when the run ended
    double ConnectSeconds = 0; // until every client had joined (or gave up)
    int InLobby = 0; // clients that had entered the lobby
    double LobbySeconds = 0; // until every client had entered the lobby (or gave up)
    double PlaySeconds = 0;
    uint64_t FramesSent = 0; // during play
    uint64_t FramesReceived = 0; // during play
    uint64_t ChatsSent = 0;
    uint64_t CaptionsSent = 0;
    uint64_t VotesSent = 0;
    uint64_t RoundsSeen = 0; // round winners received
    std::vector<int64_t> FanOutMicros; // one per chat line delivered, sorted
    double Percentile(double p) const;
    // With abuse: what each pattern did, and the honest HTTP requests made meanwhile.
    std::vector<std::string> AbuseLines;
    uint64_t HttpAsked = 0;
    uint64_t HttpAnswered = 0;
    std::vector<int64_t> HttpMicros; // sorted
    int64_t PeakMemoryKiB = 0; // of this process (with the own server in it)
    // The own server's queued output, sampled every 100 ms during play: the mean of the first and the
    // last quarter of the samples (equal, or the last lower, when the queues do not grow) and the peak.
    bool QueueSampled = false;
    double QueuedFirstQuarterKiB = 0;
    double QueuedLastQuarterKiB = 0;
    double QueuedPeakKiB = 0;
};

// Starts the scripted clients against a server on loopback (its own, unless a port is given): each
// logs on as a guest, joins its room, chats, writes a caption every round and votes. Bounded in count
// and time; throws std::runtime_error on a setup failure.
TLoadReport RunLoadTest(const TLoadOptions& options);

} // namespace oru
