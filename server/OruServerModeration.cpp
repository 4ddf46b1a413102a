// Moderation and server control: kicks and bans from the server and from rooms, lifting bans,
// disconnecting everyone, addresses, uptime and the delayed shutdown or restart.
#include "server/OruServer.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "server/Frames.h"
#include "server/LogText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace oru {

namespace {

// The ban list of guests is written and erased with names lowered here, so the case typed by an
// administrator does not matter. The lambda takes unsigned char because tolower is undefined for
// negative values.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

// On false the user has already been told, so the caller just returns. The text in what completes
// the sentence, as in "Only administrators may kick users".
bool TOruServer::RequireAdministrator(TSession& s, const std::string& what)
{
    if (s.User.Kind == akAdministrator)
        return true;
    SendServerText(s, "Only administrators may " + what);
    return false;
}

// Finds the online user named in the command, or returns nullptr after answering why not; a
// malformed command gets no answer. The two forms of the action, such as "kick" and "kicked", fit
// the two refusals.
TSession* TOruServer::ModerationTarget(
    TSession& s, const TOruCommand& c, const std::string& verb, const std::string& done)
{
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return nullptr;
    TSession* target = FindOnline(request->Text);
    if (!target) {
        SendServerText(s, "User " + request->Text + " is not online");
        return nullptr;
    }
    if (target == &s) {
        SendServerText(s, "You cannot " + verb + " yourself");
        return nullptr;
    }
    if (target->User.Kind == akAdministrator) {
        SendServerText(s, "Administrators cannot be " + done);
        return nullptr;
    }
    return target;
}

// The text goes out first, while the session is still logged on, and the connection is closed
// last.
void TOruServer::Disconnect(TSession& target, const std::string& text, const std::string& reason)
{
    SendServerText(target, text);
    LogOff(target);
    target.Conn->Close(reason);
}

// The user stays logged on and connected and is moved to the lobby.
void TOruServer::RemoveFromRoom(TSession& target, const std::string& text)
{
    SendServerText(target, text);
    EnterRoom(target, Lobby());
}

void TOruServer::HandleKick(TSession& s, const TOruCommand& c)
{
    if (!RequireAdministrator(s, "kick users"))
        return;
    TSession* target = ModerationTarget(s, c, "kick", "kicked");
    if (!target)
        return;
    // Copied because the target is logged off and closed before the last message names it.
    const std::string name = target->User.Name;
    Log(Quoted(s.User.Name) + " kicked " + Quoted(name));
    Disconnect(*target, "You have been kicked off the server by " + s.User.Name, "kicked by " + s.User.Name);
    SendServerText(s, name + " has been kicked off the server");
}

// Does not use ModerationTarget, since a member can also be banned while offline.
void TOruServer::HandleBan(TSession& s, const TOruCommand& c)
{
    if (!RequireAdministrator(s, "ban users"))
        return;
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    // The online user is preferred to the stored account: a guest has its address only through its
    // connection.
    TSession* online = FindOnline(request->Text);
    // A copy of the user, so the name and kind outlast the disconnection below.
    const std::optional<TMember> member
        = online ? std::optional(online->User) : FAccounts.Find(request->Text);
    if (!member) {
        SendServerText(s, "There is no user named " + request->Text);
        return;
    }
    const TMember& who = *member;
    // The session is compared first, so administrators naming themselves get the more fitting
    // answer.
    if (online == &s || who.Kind == akAdministrator) {
        SendServerText(s, online == &s ? "You cannot ban yourself" : "Administrators cannot be banned");
        return;
    }
    // Members are banned by account, for good; guests by address, until the server ends.
    if (who.Kind == akGuest)
        FBannedGuests[Lower(who.Name)] = online->Conn->Address();
    else
        FAccounts.SetBanned(who.Id, true);
    // The ban is already in place before the connection is closed, so a quick new logon meets it.
    Log(Quoted(s.User.Name) + " banned " + Quoted(who.Name));
    const std::string name = who.Name;
    if (online)
        Disconnect(
            *online, "You have been banned from this server by " + s.User.Name, "banned by " + s.User.Name);
    SendServerText(s, name + " is banned from the server");
}

// Bans a user from one game room, which any member or administrator may ask for; the user is
// looked up on the whole server and need not be in that room.
void TOruServer::HandleKickBan(TSession& s, const TOruCommand& c)
{
    if (s.User.Kind == akGuest) {
        SendServerText(s, "Only members may kick and ban users from a room");
        return;
    }
    TGameRoom* room = GameRoomFor(s, c);
    if (!room)
        return;
    TSession* target = ModerationTarget(s, c, "ban", "banned");
    if (!target)
        return;
    // The ban is set before the user is moved out, so there is no moment in which they are out of
    // the room and still allowed back.
    room->Ban(*target, s);
    Log(Quoted(s.User.Name) + " banned " + Quoted(target->User.Name) + " from " + room->Config().Name);
    // Only a user who is in this very room is moved to the lobby; one who is elsewhere stays there
    // and just the asker is told.
    if (target->RoomId == room->Id()) {
        const std::string name = target->User.Name;
        RemoveFromRoom(*target,
            "You have been kicked and banned from the room " + room->Config().Name + " by " + s.User.Name
                + " until they leave it");
        // Sent after the move, when the target has left the room.
        SendNotice(*room, name + " was kicked and banned from the room by " + s.User.Name);
    } else {
        SendServerText(s, target->User.Name + " is banned from this room until you leave it");
    }
}

// Tries the asker's current room first and the server's bans second, the latter for administrators
// only. One command lifts one of the two: an administrator whose target is banned from both has to
// send it twice.
void TOruServer::HandleUnban(TSession& s, const TOruCommand& c)
{
    if (s.User.Kind == akGuest) {
        SendServerText(s, "Only members may unban users");
        return;
    }
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    const bool admin = s.User.Kind == akAdministrator;
    TGameRoom* room = FindRoom(s.RoomId);
    // A member passes their own id with the name, an administrator 0 in its place. The lobby is
    // passed over.
    if (room && !room->IsLobby() && room->Unban(request->Text, admin ? 0 : s.User.Id)) {
        Log(Quoted(s.User.Name) + " unbanned " + Quoted(request->Text) + " from " + room->Config().Name);
        SendServerText(s, request->Text + " may join the room " + room->Config().Name + " again");
        return;
    }
    // Administrators also lift bans from the server.
    if (admin) {
        const auto member = FAccounts.Find(request->Text);
        // One name may match both a banned guest and a banned account; both bans are then lifted
        // together.
        const bool guest = FBannedGuests.erase(Lower(request->Text)) > 0;
        if (guest || (member && member->Banned)) {
            if (member && member->Banned)
                FAccounts.SetBanned(member->Id, false);
            Log(Quoted(s.User.Name) + " lifted the server ban of " + Quoted(request->Text));
            SendServerText(s, request->Text + " is no longer banned from the server");
            return;
        }
    }
    SendServerText(s, request->Text + " is not banned by you from this room");
}

void TOruServer::HandleBootAll(TSession& s, const TOruCommand&)
{
    if (!RequireAdministrator(s, "disconnect everyone"))
        return;
    // The targets are collected before anyone is disconnected, so the loop over FSessions cannot
    // be upset by a session that leaves the map as its connection closes. Administrators and
    // connections not logged on are left alone.
    std::vector<TSession*> targets;
    for (auto& [id, other] : FSessions)
        if (other->LoggedOn && other->User.Kind != akAdministrator)
            targets.push_back(other.get());
    Log(Quoted(s.User.Name) + " disconnected " + std::to_string(targets.size()) + " users");
    for (TSession* target : targets)
        Disconnect(
            *target, "The server administrator has disconnected everyone", "boot all by " + s.User.Name);
    SendServerText(s, std::to_string(targets.size()) + " users disconnected");
}

void TOruServer::HandleIpRequest(TSession& s, const TOruCommand& c)
{
    if (!RequireAdministrator(s, "ask for addresses"))
        return;
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    const TSession* target = FindOnline(request->Text);
    if (!target) {
        SendServerText(s, "User " + request->Text + " is not online");
        return;
    }
    const TIpReply reply { target->User.Id, target->User.Name, target->Conn->Address() };
    auto frame = ServerFrame(scIpReply, { .RoomId = s.RoomId }, reply);
    s.Send(frame);
}

void TOruServer::HandleUptime(TSession& s, const TOruCommand&)
{
    // Taken from the monotonic clock, so setting the system time does not change the uptime.
    const int64_t seconds = (Clock().MonotonicMs() - FStartedMs) / 1000;
    char clock[16];
    // The hours wrap at 24 because the days are printed apart: 93784 seconds give "1 day,
    // 02:03:04".
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
        static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    const int64_t days = seconds / 86400;
    SendServerText(s, "Server uptime: " + std::to_string(days) + (days == 1 ? " day, " : " days, ") + clock);
}

// Announces the stop to everyone logged on and starts the timer; the stop itself happens in
// RunServerControl. A delay of 0 goes through the timer as well.
void TOruServer::HandleServerControl(TSession& s, const TOruCommand& c)
{
    if (!RequireAdministrator(s, "restart or shut down the server"))
        return;
    const uint8_t kind = c.Param();
    if (kind != sckRestart && kind != sckShutdown && kind != sckReboot) {
        SendServerText(s, "Unknown server control");
        return;
    }
    constexpr int32_t maxDelay = 86400;
    if (c.Value() < 0 || c.Value() > maxDelay) {
        SendServerText(s, "The delay must be between 0 and " + std::to_string(maxDelay) + " seconds");
        return;
    }
    // The reason is optional: without a readable record the announcement simply ends after the
    // delay. With a delay of 1 and the text "update" it reads "The server will restart in 1
    // second: update".
    const auto request = ReadRecord<TRequestText>(c);
    const std::string what = kind == sckShutdown ? "shut down" : "restart";
    std::string text = "The server will " + what + " in " + std::to_string(c.Value())
        + (c.Value() == 1 ? " second" : " seconds");
    if (request && !request->Text.empty())
        text += ": " + request->Text;
    Log(Quoted(s.User.Name) + " asked the server to "
        + (kind == sckReboot ? "reboot (restarting only)" : what) + " in " + std::to_string(c.Value())
        + " s");
    const TChatPayload chat { "ORU server", "", text };
    auto frame = ServerFrame(scChat, { .RoomId = -1, .Param = mkBroadcast }, chat);
    for (auto& [id, other] : FSessions)
        if (other->LoggedOn)
            other->Send(frame);
    // A later order replaces an earlier one.
    FControlTimer.expires_after(std::chrono::seconds(c.Value()));
    FControlTimer.async_wait([this, kind](std::error_code ec) {
        if (!ec)
            RunServerControl(kind);
    });
}

void TOruServer::RunServerControl(uint8_t kind)
{
    // The server never reboots the machine it runs on: a reboot restarts the server alone.
    FRestart = kind != sckShutdown;
    Log(FRestart ? "restarting" : "shutting down");
    Shutdown();
}

} // namespace oru
