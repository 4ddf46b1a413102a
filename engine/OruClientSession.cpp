// Logon, logout, the user accessors and the builders of the session's client frames.
#include "engine/OruClient.h"

#include "base/Clock.h"
#include "protocol/Records.h"

#include <stdexcept>

namespace oru {

namespace {
constexpr int64_t ReplyTimeoutMs = 20000;
constexpr const char* NotConnected = "<not connected>";

TOruCommandHeader Header(
    uint8_t code, int32_t roomId = 0, uint8_t param = 0, int32_t userId = 0, int32_t value = 0)
{
    return FrameHeader(code, { .RoomId = roomId, .UserId = userId, .Value = value, .Param = param });
}
} // namespace

double TOruClient::Queue(TOruCommandHeader header, const std::vector<uint8_t>& payload, bool pause)
{
    auto command = std::make_unique<TOruCommand>();
    // The length field has 16 bits, so a payload must not exceed 65535 bytes.
    header.PayloadLength = static_cast<uint16_t>(payload.size());
    command->SetHeader(header, true);
    command->SetPayload(payload.data());
    // The stamp is read before the command is moved away. Logout compares it with LastConfirmed()
    // to learn that its frame has arrived.
    const double stamp = command->StampValue();
    if (pause)
        Clock().SleepMs(100);
    SendCommand(std::move(command));
    return stamp;
}

void TOruClient::CheckWait()
{
    if (Stopped()) {
        // This wait answers the windows' request; a later wait must not end by it.
        FShared.CancelRequested = false;
        // The end of the connection stops the reader as well; it reports its own error, and only the
        // windows' Cancel and Exit are a cancel.
        if (!FDisconnectReason.empty())
            throw std::runtime_error(FDisconnectReason);
        throw std::runtime_error(UserCancelText);
    }
    // The stop is tested first, so a lost connection or a cancel is reported ahead of an error
    // noted by the session.
    if (const std::string error = LastError(); !error.empty())
        throw std::runtime_error(error);
}

void TOruClient::BeginLogon(const std::string& userName, const std::string& password, uint8_t accountKind)
{
    // FUser still names the previous user here, so that user's list goes under the right key. The
    // logout comes next, and the queues are cleared before the logon frame is queued, or
    // ClearOutgoing would drop it too. The method does not wait for the reply: Logon and
    // ReconnectStep each watch FLoggedOn in their own way.
    SaveIgnoreList();
    if (FLoggedOn)
        Logout();
    Clock().SleepMs(100);
    ClearReceived();
    ClearOutgoing();
    TLogonRequest request;
    request.AccountKind = accountKind;
    request.UserName = userName;
    request.Password = password;
    Queue(Header(csLogon), WriteRecord(request), false);
}

void TOruClient::FinishLogon()
{
    // A Cancel that came too late to stop the logon must not end the next wait.
    FShared.CancelRequested = false;
    // Both lists are looked up by the name in FUser, so this has to run after the logon has
    // succeeded.
    LoadIgnoreList();
    LoadBuddyList();
}

void TOruClient::Logon(const std::string& userName, const std::string& password, uint8_t accountKind)
{
    if (!IsConnected())
        return;
    BeginLogon(userName, password, accountKind);
    const int64_t start = Clock().MonotonicMs();
    while (!FLoggedOn) {
        Clock().SleepMs(10);
        if (OnWork)
            OnWork(0, 0);
        // OnWork may have brought the logon to its end. Testing again before CheckWait keeps a
        // late cancel or the timeout from turning that success into an error.
        if (FLoggedOn)
            break;
        CheckWait();
        if (Clock().MonotonicMs() - start >= ReplyTimeoutMs)
            throw std::runtime_error("Logon reply timeout");
    }
    FinishLogon();
    // Reached after a successful logon; a refused, cancelled or timed-out one throws earlier, so
    // its password is not remembered here.
    RememberLogon(userName, password, accountKind);
}

void TOruClient::Logout()
{
    if (!IsConnected() || !FLoggedOn)
        return;
    SaveIgnoreList();
    Clock().SleepMs(100);
    const double stamp = Queue(Header(csLogout), {}, false);
    const int64_t start = Clock().MonotonicMs();
    // The wait ends when the server has confirmed exactly the logout frame, known by its stamp. A
    // cancel, an error or the timeout throws from the loop and leaves FLoggedOn set.
    while (LastConfirmed() != stamp) {
        Clock().SleepMs(50);
        if (OnWork)
            OnWork(0, 0);
        if (LastConfirmed() == stamp)
            break;
        CheckWait();
        if (Clock().MonotonicMs() - start > ReplyTimeoutMs)
            throw std::runtime_error("Logout reply timeout");
    }
    FLoggedOn = false;
}

std::string TOruClient::UserName() const
{
    // FUser is not consulted without a connection, so a name left from an earlier session does not
    // show. The list methods read FUser directly and have to recognise placeholder names
    // themselves.
    return IsConnected() ? FUser.UserName() : NotConnected;
}

uint8_t TOruClient::AccountKind() const
{
    return IsConnected() ? FUser.AccountKind() : 0;
}

std::string TOruClient::MyRankName() const
{
    return IsConnected() ? FUser.RankName() : NotConnected;
}

std::string TOruClient::MyPhotoUrl() const
{
    return IsConnected() ? FUser.ToFullRecord().PhotoUrl : std::string();
}

void TOruClient::RequestRoomsList()
{
    if (FLoggedOn)
        Queue(Header(csRoomsRequest), {});
}

void TOruClient::JoinRoom(int32_t roomId)
{
    if (!FLoggedOn || FindRoom(roomId) == nullptr || (FRoom && roomId == FRoom->RoomId()) || IsQueued(csJoin))
        return;
    // The leave is queued ahead of the join. From the lobby LeaveRoom queues nothing, because room
    // 0 cannot be left, and just the join goes out.
    if (FRoom)
        LeaveRoom(FRoom->RoomId());
    Queue(Header(csJoin, roomId), {});
}

void TOruClient::LeaveRoom(int32_t roomId)
{
    if (!FLoggedOn)
        return;
    // -1 stands for the current room and is replaced by its id before the tests below.
    if (roomId == -1) {
        if (!FRoom)
            return;
        roomId = FRoom->RoomId();
    }
    if (!FRoom || roomId != FRoom->RoomId() || roomId == 0 || IsQueued(csLeave))
        return;
    Queue(Header(csLeave, roomId), {});
}

void TOruClient::RequestUsers(int32_t roomId)
{
    if (FLoggedOn && !IsQueued(csUsersRequest))
        Queue(Header(csUsersRequest, roomId), {});
}

void TOruClient::RequestUserInfo(const std::string& userName)
{
    SendNameRequest(csWhois, userName);
}

void TOruClient::SendNameRequest(uint8_t code, const std::string& userName)
{
    if (FLoggedOn)
        Queue(Header(code, CurrentRoomId()), WriteRecord(TRequestText { userName }));
}

void TOruClient::SendServerControl(uint8_t kind, int32_t delay, const std::string& announcement)
{
    // The kind travels in the header's param byte and the delay in its value field; room -1 ties
    // the request to no room.
    if (FLoggedOn)
        Queue(Header(csServerControl, -1, kind, 0, delay), WriteRecord(TRequestText { announcement }));
}

void TOruClient::SendRoomRequest(uint8_t code)
{
    if (FLoggedOn)
        Queue(Header(code, CurrentRoomId()), {});
}

void TOruClient::SendAway(bool away)
{
    if (FLoggedOn)
        Queue(Header(csAway, CurrentRoomId(), away ? 1 : 0), {});
}

void TOruClient::SendCaption(const std::string& text, int64_t typingMs)
{
    // A second caption is dropped without a message while the first is still queued.
    if (!FLoggedOn || !FRoom || IsQueued(csCaption))
        return;
    TCaptionRecord record;
    record.RoundId = FRoom->RoundId();
    record.AuthorId = MyUserId();
    record.AuthorName = FUser.UserName();
    record.Text = text.substr(0, TCaptionRecord::MaxText);
    // The rate is worked out from the text after cutting, so it matches what is sent: text longer
    // than MaxText counts as MaxText characters.
    record.Rate = WritingRate(typingMs, record.Text.size());
    Queue(Header(csCaption, FRoom->RoomId(), 0, MyUserId(), FRoom->RoundId()), WriteRecord(record));
}

void TOruClient::RetractCaption()
{
    if (FLoggedOn && FRoom && !IsQueued(csRetractCaption))
        Queue(Header(csRetractCaption, FRoom->RoomId(), 0, MyUserId(), FRoom->RoundId()), {});
}

void TOruClient::SendVote(int captionIndex)
{
    // The index travels in one byte; a larger one would name another caption.
    if (captionIndex < 0 || captionIndex > 255 || ReconnectDropsVote(captionIndex))
        return;
    // A vote made during a reconnect was already given back by ReconnectDropsVote, so it does not
    // vanish silently here.
    if (!FLoggedOn || !FRoom)
        return;
    Queue(Header(csVote, FRoom->RoomId(), static_cast<uint8_t>(captionIndex), MyUserId(), FRoom->RoundId()),
        {});
}

void TOruClient::SubmitProfile(const TProfileUpdate& profile)
{
    // The header takes the user id from the profile itself, not from MyUserId().
    if (FLoggedOn)
        Queue(Header(csProfile, 0, 0, profile.UserId), WriteRecord(profile));
}

} // namespace oru
