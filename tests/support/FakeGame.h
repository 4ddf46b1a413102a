#pragma once

#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace oru::test {

constexpr int32_t OwnId = 7;
constexpr int32_t RoomA = 3;
constexpr int32_t RoomB = 4;
// A client frame the fake game answers with the same code and Value: once the answer has been
// dispatched, everything sent before it has been answered and dispatched too.
constexpr uint8_t SyncCode = 99;
// The stamp of the fake game's frames: 06:00 of a day in 2025.
constexpr double GameStamp = 46000.25;

// A frame as a game server sends it.
TOruCommand Frame(uint8_t code, const std::vector<uint8_t>& payload = {}, int32_t roomId = 0,
    int32_t userId = 0, uint8_t param = 0, int32_t value = 0, double stamp = GameStamp);

TRoomUser RoomUser(int32_t id, const std::string& name);
// "Main Hall" (3) and "Quiet Corner" (4), room for 12, clean, 2 users each, idle.
TRoomsList TwoRooms();

// A small game server for the loopback test server's responder. It answers logon ("ann" gets id 8,
// "root" is an administrator, "refused" gets "Wrong password", "silent" gets nothing, everyone else
// id 7), the room list, join and leave (the server's report of the own move), the user list (the
// user and "carl"), and the sync frame. Its settings may change while a client talks to it.
class TFakeGame {
public:
    std::vector<TOruCommand> Answer(const TOruCommand& frame);

    std::atomic<int32_t> ServerBias { 0 };

private:
    std::atomic<int32_t> FUserId { OwnId };
    std::string FUserName; // touched on the server thread only
};

} // namespace oru::test
