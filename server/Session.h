#pragma once

#include "server/AccountStore.h"
#include "server/Connection.h"

#include <memory>

namespace oru {

// One client as the server knows it: its connection and, once logged on, who it is and where.
struct TSession {
    std::shared_ptr<TServerConnection> Conn;
    bool LoggedOn = false;
    bool LogonPending = false; // a password check is running
    bool ProfilePending = false; // a profile is being checked and saved
    // The account: read from the database for members, made up for guests (kind 2).
    TMember User;
    int32_t RoomId = -1;
    uint8_t Status = 0; // 1 away

    void Send(TOruCommand& command) { Conn->Send(command); }
    void Send(const TFrameBytes& bytes) { Conn->Send(bytes); }
};

} // namespace oru
