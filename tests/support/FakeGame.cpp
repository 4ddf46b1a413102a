/*
 * Plays the server's side of the protocol for tests, turning each client frame into the list of
 * frames to send back. Answer remembers the id and name from the last accepted logon and uses them
 * in later join, leave and user list answers. An unknown code or an unreadable logon yields an
 * empty list, so the client hears nothing.
 */
#include "tests/support/FakeGame.h"

#include "tests/support/LoopbackServer.h"

namespace oru::test {

TOruCommand Frame(uint8_t code, const std::vector<uint8_t>& payload, int32_t roomId, int32_t userId,
    uint8_t param, int32_t value, double stamp)
{
    // Designated initializers must follow the order of the fields, so the value precedes the param
    // here, the reverse of the parameter list.
    return MakeFrame(
        code, { .RoomId = roomId, .UserId = userId, .Value = value, .Param = param }, payload, stamp);
}

TRoomUser RoomUser(int32_t id, const std::string& name)
{
    TRoomUser u;
    u.UserId = id;
    u.UserName = name;
    u.RankAbbrev = "N";
    u.AccountKind = 1;
    return u;
}

TRoomsList TwoRooms()
{
    TRoomsList list;
    for (auto [id, name] : { std::pair { RoomA, "Main Hall" }, std::pair { RoomB, "Quiet Corner" } }) {
        TListedRoom room;
        room.Info.RoomId = id;
        room.Info.Name = name;
        room.Info.Description = std::string("About ") + name;
        room.Info.MaxUsers = 12;
        room.Info.Cleanness = 1;
        room.State.UserCount = 2;
        list.Rooms.push_back(room);
    }
    return list;
}

std::vector<TOruCommand> TFakeGame::Answer(const TOruCommand& frame)
{
    switch (frame.Code()) {
    case csLogon: {
        const auto request = ReadRecord<TLogonRequest>(frame);
        if (!request || request->UserName == "silent")
            return {};
        // Returns before the identity is stored, so a refused logon leaves the previous user in
        // place.
        if (request->UserName == "refused")
            return { Frame(scServerText, WriteRecord(TNoticeText { "Wrong password" })) };
        TLogonReply reply;
        reply.UserId = request->UserName == "ann" ? OwnId + 1 : OwnId;
        reply.AccountKind = request->UserName == "root" ? uint8_t(akAdministrator) : request->AccountKind;
        reply.UserName = request->UserName;
        reply.RankName = "Newbie";
        // Read at logon, so a later change of the setting reaches a client only with its next
        // logon reply.
        reply.ServerBias = ServerBias;
        reply.WelcomeText = "Welcome!";
        FUserId = reply.UserId;
        FUserName = reply.UserName;
        return { Frame(scLogonReply, WriteRecord(reply)) };
    }
    case csRoomsRequest:
        return { Frame(scRoomsList, WriteRecord(TwoRooms())) };
    case csJoin:
        return { Frame(scUserJoined, {}, frame.RoomId(), FUserId) };
    case csLeave:
        return { Frame(scUserLeft, {}, frame.RoomId(), FUserId) };
    case csUsersRequest: {
        TUsersList list;
        list.Users = { RoomUser(FUserId, FUserName), RoomUser(20, "carl") };
        return { Frame(scUsersList, WriteRecord(list), frame.RoomId()) };
    }
    case SyncCode:
        // Returning the same value lets a client tell which of its sync frames was answered.
        return { Frame(SyncCode, {}, 0, 0, 0, frame.Value()) };
    default:
        return {};
    }
}

} // namespace oru::test
