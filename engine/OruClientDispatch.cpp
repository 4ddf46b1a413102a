// Dispatch of the server's frames, the room list and the current room.
#include "engine/OruClient.h"

#include "base/Clock.h"
#include "protocol/Records.h"

#include <string>

namespace oru {

void TOruClient::DroppedPayload(const TOruCommand& command)
{
    LogError("dropped " + std::string(ScCodeName(DispatchCode(command.Code()))) + ": payload of "
        + std::to_string(command.PayloadLength()) + " bytes does not hold its record");
}

// Id 0 is the lobby, which is held apart from FRooms. The client keeps ownership of the result,
// and a pointer into FRooms dies when the next rooms list replaces the entries.
TOruClientRoom* TOruClient::FindRoom(int32_t roomId)
{
    if (roomId == 0)
        return FLobby.get();
    for (const auto& room : FRooms)
        if (room->RoomId() == roomId)
            return room.get();
    return nullptr;
}

// Being in no room gives -1, since 0 is already the lobby's id.
int32_t TOruClient::CurrentRoomId() const
{
    return FRoom ? FRoom->RoomId() : -1;
}

// Matches the current room only: a frame for another listed room gives null, and handlers relying
// on this then leave the room's state alone.
TOruClientRoom* TOruClient::RoomOf(const TOruCommand& command) const
{
    return FRoom && command.RoomId() == FRoom->RoomId() ? FRoom.get() : nullptr;
}

// OnDispatch runs before the frame changes any state, FRecorder and FStandings after it has been
// applied. The cases end in break rather than return so that both of these also get frames that
// were ignored or whose payload could not be read.
void TOruClient::Dispatch(const TOruCommand& command)
{
    if (OnDispatch)
        OnDispatch(command);
    const double stamp = command.StampValue();
    const int32_t roomId = command.RoomId();
    // Serves the events that take just the frame's room and stamp; an event with no handler is
    // skipped.
    auto raise = [&](const std::function<void(int32_t, double)>& event) {
        if (event)
            event(roomId, stamp);
    };
    switch (DispatchCode(command.Code())) {
    case scLogonReply:
        ApplyLogonReply(command);
        break;
    case scServerText:
        HandleServerText(command);
        break;
    case scCode4:
        if (OnCode4)
            OnCode4(0);
        break;
    case scRoomsList:
        HandleRoomsList(command);
        break;
    case scUserJoined:
        // A join carrying our own id means that we changed rooms, so it goes to EnterRoom and its
        // payload is not read. Anyone else's join only matters in the current room.
        if (command.UserId() == MyUserId()) {
            EnterRoom(roomId, stamp);
        } else if (TOruClientRoom* room = RoomOf(command)) {
            if (const auto user = ReadPayload<TRoomUser>(command)) {
                room->AddUser(*user);
                raise(OnUserChanged);
            }
        }
        break;
    case scUserLeft:
        if (command.UserId() == MyUserId()) {
            // When the reconnect logic claims this departure, the current room is kept and
            // OnRoomLeft is not raised.
            if (!ReconnectPassesRoom(roomId))
                RoomLeftHandling(stamp);
        } else if (TOruClientRoom* room = RoomOf(command)) {
            room->RemoveUser(command.UserId());
            raise(OnUserChanged);
        }
        break;
    case scUserStatus:
        if (TOruClientRoom* room = RoomOf(command)) {
            if (const auto user = ReadPayload<TRoomUser>(command)) {
                room->SetUserStatus(user->UserId, user->Status);
                raise(OnUserChanged);
            }
        }
        break;
    case scUsersList:
        if (TOruClientRoom* room = RoomOf(command)) {
            if (const auto list = ReadPayload<TUsersList>(command)) {
                // Cleared only once the payload has been read, so a malformed list leaves the old
                // users in place.
                room->ClearUsers();
                for (const auto& user : list->Users)
                    room->AddUser(user);
                raise(OnUsersList);
            }
        }
        break;
    case scUserInfo:
        if (const auto record = ReadPayload<TFullUserRecord>(command); record && OnUserInfo)
            OnUserInfo(*record);
        break;
    case scIpReply:
        if (const auto reply = ReadPayload<TIpReply>(command)) {
            // The notices go to the chat before the event, so they appear even when no handler is
            // set.
            AddNotice("REQUEST USER IP:", "ip");
            AddNotice("user: " + reply->UserName + " from ip: " + reply->Address + " now", "ip");
            if (OnUserIp)
                OnUserIp(*reply);
        }
        break;
    case scWhereIsReply:
        if (const auto reply = ReadPayload<TWhereIsReply>(command)) {
            AddNotice("WHEREIS:", "whereis");
            if (reply->Online)
                AddNotice("ONLINE: " + reply->UserName + " is in room " + reply->RoomName + ".", "whereis");
            else
                AddNotice(reply->UserName + " is not online.", "whereis");
            if (OnWhereIs)
                OnWhereIs(*reply);
        }
        break;
    case scProfileSaved:
        if (OnProfileSaved)
            OnProfileSaved();
        break;
    case scCode15:
        if (const auto text = ReadPayload<TNoticeText>(command); text && OnCode15)
            OnCode15(text->Text);
        break;
    case scChat:
        HandleChat(command);
        break;
    case scRoomState:
        if (TOruClientRoom* room = RoomOf(command)) {
            if (const auto state = ReadPayload<TRoomState>(command)) {
                room->SetState(*state);
                raise(OnRoomState);
            }
        }
        break;
    case scVotingCaptions:
        HandleCaptionList(command, false);
        break;
    case scCaptionAccepted:
        if (OnCaptionAccepted)
            OnCaptionAccepted(roomId, 0, command.Value());
        break;
    case scCaptionRetracted:
        if (OnCaptionRetracted)
            OnCaptionRetracted(roomId, command.Value());
        break;
    case scVoteAccepted:
        HandleVoteAccepted(command);
        break;
    case scVoteRejected:
        if (OnVoteResult)
            OnVoteResult(roomId, 0, command.Param(), command.Value());
        break;
    case scResultCaptions:
        HandleCaptionList(command, true);
        break;
    case scRoundWinner:
        if (FRoom) {
            if (const auto winner = ReadPayload<TRoundWinner>(command)) {
                FRoom->SetWinner(*winner);
                raise(OnRoundWinner);
            }
        }
        break;
    case scCode26:
        if (OnCode26)
            OnCode26(0);
        break;
    default:
        break;
    }
    FRecorder.Dispatched(command);
    FStandings.Dispatched(command);
}

void TOruClient::ApplyLogonReply(const TOruCommand& command)
{
    const auto reply = ReadPayload<TLogonReply>(command);
    if (!reply)
        return;
    // Set before OnLogon so that a handler can already send chat, which SendMessage refuses while
    // logged off. FNeverLoggedOn is cleared only afterwards, so during the first logon's event it
    // has not been reset yet.
    FLoggedOn = true;
    FUser.ReadLogonReply(*reply);
    FServerBias = reply->ServerBias;
    FWelcomeText = reply->WelcomeText;
    if (OnLogon)
        OnLogon();
    FNeverLoggedOn = false;
}

void TOruClient::HandleServerText(const TOruCommand& command)
{
    const auto notice = ReadPayload<TNoticeText>(command);
    if (!notice)
        return;
    const std::string& text = notice->Text;
    LogError(text);
    // A logon or logout wait in progress ends with the server's text.
    SetLastError(text);
    // Among a server's last words, its text says why it ended the connection.
    if (FEndPending) {
        // After an overflow the disconnect reason already held is kept, yet the text still decides
        // below whether the server refuses a reconnect.
        if (!FEndOverflow) {
            FDisconnectReason = text;
            FDisconnectServerText = text;
        }
        FDisconnectRefused = RefusesReconnect(text);
    }
    FLastDispatchedServerText = text;
    TOruMessage* message = nullptr;
    // Outside a room the text is not stored, but OnMessage still delivers it with a null message
    // and room -1.
    if (FRoom)
        message = FRoom->AddMessage("ORU server", "", command.StampValue(), command.UserId(), mkError, text);
    if (OnMessage)
        OnMessage(mkError, message, text, "ORU server", CurrentRoomId());
}

void TOruClient::HandleRoomsList(const TOruCommand& command)
{
    const auto list = ReadPayload<TRoomsList>(command);
    if (!list)
        return;
    // Replacing the list does not disturb the current room, because EnterRoom gives FRoom its own
    // copy rather than a pointer into FRooms.
    FRooms.clear();
    for (const auto& listed : list->Rooms) {
        auto room = std::make_unique<TOruClientRoom>(this, false, listed.Info);
        room->SetState(listed.State);
        FRooms.push_back(std::move(room));
    }
    if (OnRoomsList)
        OnRoomsList();
    // Runs last, when the new list is complete and OnRoomsList handlers have seen it.
    ReconnectRoomsListed();
}

// Voting and result captions fill the same list in the room, each replacing the other; the flag
// only selects which event is raised. The payload is read before clearing, so a bad one keeps the
// captions already shown.
void TOruClient::HandleCaptionList(const TOruCommand& command, bool results)
{
    TOruClientRoom* room = RoomOf(command);
    if (!room)
        return;
    const auto list = ReadPayload<TCaptionList>(command);
    if (!list)
        return;
    room->ClearCaptions();
    for (const auto& caption : list->Captions)
        room->AddCaption(caption, command.StampValue());
    const auto& event = results ? OnResultCaptions : OnVotingCaptions;
    if (event)
        event(command.RoomId(), command.StampValue());
}

void TOruClient::HandleVoteAccepted(const TOruCommand& command)
{
    const int index = command.Param();
    // The index refers to the caption list last received. With five captions, 4 is looked up while
    // 5 is logged and dropped, without raising OnVoteResult.
    if (!FRoom || index >= FRoom->CaptionCount()) {
        LogError("dropped scVoteAccepted: caption " + std::to_string(index) + " is not in the caption list");
        return;
    }
    FRoom->SetVotedAuthor(FRoom->Captions(index).Author());
    if (OnVoteResult)
        OnVoteResult(command.RoomId(), 1, index, command.Value());
}

// The reconnect logic is asked first and may take over the entry entirely. A room that is not in
// the list is ignored, which leaves the current room as it was.
void TOruClient::EnterRoom(int32_t roomId, double stamp)
{
    if (ReconnectEntersRoom(roomId, stamp))
        return;
    TOruClientRoom* found = FindRoom(roomId);
    if (!found)
        return;
    // Copied before leaving the old room, because OnRoomLeft handlers run in between and the
    // listed entry is not touched after them. Handlers therefore see the old room's departure
    // before the new room's arrival.
    auto room = TOruClientRoom::CreateCopy(this, *found);
    RoomLeftHandling(stamp);
    FRoom = std::move(room);
    FRoom->SetHasUserList(true);
    if (OnRoomJoined)
        OnRoomJoined(roomId, stamp);
}

void TOruClient::RoomLeftHandling(double stamp)
{
    if (!FRoom)
        return;
    // The id is saved before the room is destroyed. The event comes after the reset, so a handler
    // that asks for CurrentRoomId gets -1.
    const int32_t id = FRoom->RoomId();
    FRoom.reset();
    if (OnRoomLeft)
        OnRoomLeft(id, stamp);
}

// Shows a line made on this side, stamped with the local clock and our own user id instead of a
// frame's values. Nothing is sent to the server, and outside a room only OnMessage carries the
// line.
void TOruClient::AddLocalLine(uint8_t kind, const std::string& text, const std::string& source)
{
    TOruMessage* message = nullptr;
    if (FRoom)
        message = FRoom->AddMessage(source, "", Clock().Now(), MyUserId(), kind, text);
    if (OnMessage)
        OnMessage(kind, message, text, source, CurrentRoomId());
}

void TOruClient::AddNotice(const std::string& text, const std::string& source)
{
    AddLocalLine(mkInfo, text, source);
}

void TOruClient::AddError(const std::string& text, const std::string& source)
{
    AddLocalLine(mkError, text, source);
}

} // namespace oru
