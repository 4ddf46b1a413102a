// Getting a lost session back: the schedule of tries, each a full logon on a new connection, then the
// way back into the room the session was in. Nothing queued on the lost connection goes out on the new
// one, and the logon it repeats is kept in memory only.
#include "engine/OruClient.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"

#include <stdexcept>

namespace oru {

namespace {

const char* const ReconnectSource = "reconnect";
const char* const NotSentPrefix = "*** Not sent, the connection is being restored: ";
const char* const VoteNotSentText = "your vote";

} // namespace

int64_t ReconnectDelayMs(int tryNumber)
{
    // 1, 2, 4, 8, 16 seconds, then every 30.
    if (tryNumber < 1)
        return 1000;
    if (tryNumber > 5)
        return 30000;
    return int64_t { 1000 } << (tryNumber - 1);
}

bool RefusesReconnect(const std::string& serverText)
{
    return !serverText.empty() && serverText != RestartNoticeText;
}

void TReconnectState::ForgetPassword()
{
    // The text is overwritten before it goes, so the freed memory does not keep it.
    for (char& c : Password)
        reinterpret_cast<volatile char&>(c) = 0;
    Password.clear();
}

void TReconnectState::ForgetLogon()
{
    ForgetPassword();
    HasLogon = false;
    UserName.clear();
    AccountKind = 0;
    RoomId = -1;
    RoomName.clear();
}

// ---- State and requests -------------------------------------------------------------------------

int64_t TOruClient::ReconnectDueInMs() const
{
    if (FReconnect.Phase != TReconnectPhase::Waiting)
        return 0;
    return std::max<int64_t>(0, FReconnect.DueAtMs - Clock().MonotonicMs());
}

bool TOruClient::CanLogonAgain() const
{
    return FReconnect.HasLogon && !IsConnected() && !Reconnecting();
}

void TOruClient::RememberLogon(const std::string& userName, const std::string& password, uint8_t accountKind)
{
    TReconnectState& r = FReconnect;
    if (&userName != &r.UserName) {
        // A guest asks for the name the server gave it.
        r.UserName = accountKind == akGuest && !FUser.UserName().empty() ? FUser.UserName() : userName;
    }
    if (&password != &r.Password) {
        r.ForgetPassword();
        r.Password = password;
    }
    r.AccountKind = accountKind;
    r.HasLogon = true;
}

void TOruClient::LogonAgain()
{
    TReconnectState& r = FReconnect;
    if (!r.HasLogon)
        throw std::runtime_error("There is no session to restore");
    const int32_t room = r.RoomId;
    const std::string roomName = r.RoomName;
    Logon(r.UserName, r.Password, r.AccountKind);
    if (!FLoggedOn)
        return;
    r.RoomId = room;
    r.RoomName = roomName;
    r.KeptRoom = false;
    r.Try = 0;
    BeginRejoin();
}

// ---- The loss and the schedule ------------------------------------------------------------------

bool TOruClient::ReconnectKeepsSession(bool wasLoggedOn)
{
    TReconnectState& r = FReconnect;
    if (r.Quiet)
        return true;
    if (r.Ending)
        return false;
    const bool lost = !FDisconnectReason.empty();
    switch (r.Phase) {
    case TReconnectPhase::Idle:
        if (!lost) {
            // The client chose the end (Back, Exit, another logon): nothing is to be restored.
            r.ForgetLogon();
            return false;
        }
        if (!wasLoggedOn)
            return false;
        r.RoomId = FRoom ? FRoom->RoomId() : -1;
        r.RoomName = FRoom ? FRoom->Name() : std::string();
        if (FDisconnectRefused || !r.Automatic || !r.HasLogon)
            return false;
        r.LossReason = FDisconnectReason;
        r.LastFailure = FDisconnectReason;
        r.KeptRoom = FRoom != nullptr;
        r.LobbyOnTheWay = false;
        r.JoinSent = false;
        DropQueuedFrames();
        ReconnectWait(1);
        return true;
    case TReconnectPhase::Waiting:
        // The connection of a failed try closing: the next try is already planned.
        return true;
    case TReconnectPhase::LoggingOn:
    case TReconnectPhase::Rejoining:
        if (FDisconnectRefused)
            GiveUpReconnect(FDisconnectReason, true);
        else
            ReconnectFailed(FDisconnectReason);
        return true;
    }
    return false;
}

void TOruClient::DropQueuedFrames()
{
    // What the lost connection never sent is not sent on the next: the log says so for a chat line
    // and a caption, and a vote is given back so the captions can be voted for again.
    while (auto command = FShared.Outgoing.TakeFirst()) {
        if (command->IsCode(csChat)) {
            if (const auto chat = ReadRecord<TChatPayload>(*command))
                AddNotice(NotSentPrefix + chat->Text, ReconnectSource);
        } else if (command->IsCode(csCaption)) {
            if (const auto caption = ReadRecord<TCaptionRecord>(*command))
                AddNotice(NotSentPrefix + caption->Text, ReconnectSource);
        } else if (command->IsCode(csVote)) {
            GiveBackVote(command->RoomId(), command->Param());
        }
    }
}

void TOruClient::GiveBackVote(int32_t roomId, int captionIndex)
{
    AddNotice(std::string(NotSentPrefix) + VoteNotSentText, ReconnectSource);
    if (OnVoteResult)
        OnVoteResult(roomId, 0, captionIndex, 0);
}

void TOruClient::ReconnectWait(int tryNumber)
{
    TReconnectState& r = FReconnect;
    r.Phase = TReconnectPhase::Waiting;
    r.Try = tryNumber;
    const int64_t delay = ReconnectDelayMs(tryNumber);
    r.DueAtMs = Clock().MonotonicMs() + delay;
    FMainTimerEnabled = true;
    if (OnReconnecting)
        OnReconnecting(tryNumber, delay);
}

bool TOruClient::ReconnectStep()
{
    TReconnectState& r = FReconnect;
    switch (r.Phase) {
    case TReconnectPhase::Idle:
        return false;
    case TReconnectPhase::Waiting:
        FMainTimerEnabled = true;
        if (Clock().MonotonicMs() >= r.DueAtMs)
            RunReconnectTry();
        return true;
    case TReconnectPhase::LoggingOn:
        if (FLoggedOn) {
            FinishLogon();
            RememberLogon(r.UserName, r.Password, r.AccountKind);
            BeginRejoin();
            return false;
        }
        // A server text in answer to the logon is a refusal: a wrong password does not get righter.
        if (!FLastDispatchedServerText.empty()) {
            GiveUpReconnect(FLastDispatchedServerText, true);
            return true;
        }
        if (Clock().MonotonicMs() - r.LogonStartMs >= ReconnectLogonTimeoutMs) {
            ReconnectFailed("Logon reply timeout");
            return true;
        }
        return false;
    case TReconnectPhase::Rejoining:
        // The server would not take the user back into the room.
        if (!FLastDispatchedServerText.empty() && r.JoinSent)
            RejoinWithoutRoom(FLastDispatchedServerText);
        return false;
    }
    return false;
}

void TOruClient::RunReconnectTry()
{
    TReconnectState& r = FReconnect;
    r.Phase = TReconnectPhase::LoggingOn;
    // The logon's time runs from here: a tick inside the connect's OnWork must not find it over.
    r.LogonStartMs = Clock().MonotonicMs();
    const int configured = FConnectTimeout;
    if (configured <= 0 || configured > ReconnectConnectTimeoutMs)
        FConnectTimeout = ReconnectConnectTimeoutMs;
    try {
        Connect();
        FConnectTimeout = configured;
        // Cancel, pressed while the connection was made, ends the reconnect.
        if (r.Phase != TReconnectPhase::LoggingOn) {
            r.Quiet = true;
            FTcp->Disconnect();
            r.Quiet = false;
            return;
        }
        Start();
        BeginLogon(r.UserName, r.Password, r.AccountKind);
    } catch (const std::exception& e) {
        FConnectTimeout = configured;
        r.Quiet = false;
        if (r.Phase == TReconnectPhase::LoggingOn)
            ReconnectFailed(e.what());
    }
}

void TOruClient::ReconnectFailed(const std::string& error)
{
    TReconnectState& r = FReconnect;
    r.LastFailure = error;
    LogError("reconnect try " + std::to_string(r.Try) + " failed: " + error);
    if (r.Try >= ReconnectTries) {
        GiveUpReconnect(
            "Could not reconnect after " + std::to_string(ReconnectTries) + " tries: " + error, false);
        return;
    }
    ReconnectWait(r.Try + 1);
    // The try's connection goes; its end is the one planned for.
    if (IsConnected())
        FTcp->Disconnect();
    if (FReader)
        FReader->Terminate();
}

void TOruClient::GiveUpReconnect(const std::string& reason, bool refused)
{
    TReconnectState& r = FReconnect;
    r.Phase = TReconnectPhase::Idle;
    r.KeptRoom = false;
    r.LobbyOnTheWay = false;
    FDisconnectReason = reason;
    FDisconnectRefused = refused;
    if (IsConnected()) {
        // Closing the connection reports the end.
        r.Ending = true;
        FTcp->Disconnect();
        r.Ending = false;
        return;
    }
    FLoggedOn = false;
    Stop();
    RoomLeftHandling(Clock().Now());
    if (OnDisconnected)
        OnDisconnected();
}

void TOruClient::StopReconnect()
{
    TReconnectState& r = FReconnect;
    if (r.Phase == TReconnectPhase::Idle)
        return;
    // The loss stays the reason, so that the wizard offers the one-click reconnect.
    GiveUpReconnect(r.LossReason, false);
}

// ---- Back into the room -------------------------------------------------------------------------

void TOruClient::BeginRejoin()
{
    TReconnectState& r = FReconnect;
    r.Phase = TReconnectPhase::Rejoining;
    r.JoinSent = false;
    if (r.RoomId < 0) {
        ReconnectDone();
        return;
    }
    RequestRoomsList();
}

void TOruClient::ReconnectRoomsListed()
{
    TReconnectState& r = FReconnect;
    if (r.Phase != TReconnectPhase::Rejoining || r.JoinSent)
        return;
    if (r.RoomId == 0) {
        // The server places a logged-on user in the lobby by itself; this asks for it in case it did not.
        r.JoinSent = true;
        if (CurrentRoomId() != 0 || r.KeptRoom)
            Queue(FrameHeader(csJoin, { .RoomId = 0 }), {});
        return;
    }
    const TOruClientRoom* found = FindRoom(r.RoomId);
    // A server started again may list the room under another number.
    for (int i = 0; !found && i < RoomCount(); ++i)
        if (Rooms(i).Name() == r.RoomName)
            found = &Rooms(i);
    if (!found) {
        RejoinWithoutRoom("The room \"" + r.RoomName + "\" is not open any more");
        return;
    }
    r.RoomId = found->RoomId();
    r.JoinSent = true;
    Queue(FrameHeader(csJoin, { .RoomId = r.RoomId }), {});
}

bool TOruClient::ReconnectEntersRoom(int32_t roomId, double stamp)
{
    TReconnectState& r = FReconnect;
    if (r.Phase != TReconnectPhase::Rejoining)
        return false;
    TOruClientRoom* found = FindRoom(roomId);
    if (!found)
        return false;
    if (roomId != r.RoomId) {
        // On the way back to another room the server passes through the lobby; the window goes on
        // showing the room.
        if (roomId == 0 && r.KeptRoom) {
            r.LobbyOnTheWay = true;
            return true;
        }
        return false;
    }
    auto room = TOruClientRoom::CreateCopy(this, *found);
    if (r.KeptRoom && FRoom) {
        room->TakeMessages(*FRoom);
        FRoom.reset();
    } else {
        RoomLeftHandling(stamp);
    }
    FRoom = std::move(room);
    FRoom->SetHasUserList(true);
    if (OnRoomJoined)
        OnRoomJoined(roomId, stamp);
    ReconnectDone();
    return true;
}

bool TOruClient::ReconnectPassesRoom(int32_t roomId) const
{
    const TReconnectState& r = FReconnect;
    return r.Phase == TReconnectPhase::Rejoining && r.KeptRoom && FRoom && roomId != FRoom->RoomId();
}

void TOruClient::RejoinWithoutRoom(const std::string& notice)
{
    TReconnectState& r = FReconnect;
    const bool inLobby = r.LobbyOnTheWay;
    r.KeptRoom = false;
    r.LobbyOnTheWay = false;
    r.Phase = TReconnectPhase::Idle;
    // Where the server has put the user is where the session goes on.
    if (inLobby)
        EnterRoom(0, Clock().Now());
    else if (CurrentRoomId() != 0)
        RoomLeftHandling(Clock().Now());
    AddNotice("*** " + notice, ReconnectSource);
    ReconnectDone();
}

void TOruClient::ReconnectDone()
{
    TReconnectState& r = FReconnect;
    r.Phase = TReconnectPhase::Idle;
    r.KeptRoom = false;
    r.LobbyOnTheWay = false;
    r.JoinSent = false;
    AddNotice(ReconnectedText, ReconnectSource);
    if (OnReconnected)
        OnReconnected();
}

// ---- Chat while away ----------------------------------------------------------------------------

bool TOruClient::ReconnectDropsChat(const std::string& text)
{
    if (FReconnect.Phase == TReconnectPhase::Idle)
        return false;
    AddNotice(NotSentPrefix + text, ReconnectSource);
    return true;
}

bool TOruClient::ReconnectDropsVote(int captionIndex)
{
    if (FReconnect.Phase == TReconnectPhase::Idle)
        return false;
    GiveBackVote(FRoom ? FRoom->RoomId() : 0, captionIndex);
    return true;
}

} // namespace oru
