#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oru {

struct TLoadOptions {
    int Clients = 1000;
    int Seconds = 20; // of steady play after every client has joined
    int RoomSize = 20;
    int Threads = 2; // client threads
    int ChatIntervalMs = 2000; // mean time between two lines of one client
    uint16_t Port = 0; // 0: start a server in this process
};

struct TLoadReport {
    int Connected = 0;
    int LoggedOn = 0;
    int Joined = 0;
    int HeldAtEnd = 0; // still open and in their room when the run ended
    double ConnectSeconds = 0; // until every client had joined (or gave up)
    double PlaySeconds = 0;
    uint64_t FramesSent = 0; // during play
    uint64_t FramesReceived = 0; // during play
    uint64_t ChatsSent = 0;
    uint64_t CaptionsSent = 0;
    uint64_t VotesSent = 0;
    uint64_t RoundsSeen = 0; // round winners received
    std::vector<int64_t> FanOutMicros; // one per chat line delivered, sorted
    double Percentile(double p) const;
};

// Starts the scripted clients against a server on loopback (its own, unless a port is given): each
// logs on as a guest, joins its room, chats, writes a caption every round and votes. Bounded in count
// and time; throws std::runtime_error on a setup failure.
TLoadReport RunLoadTest(const TLoadOptions& options);

} // namespace oru
