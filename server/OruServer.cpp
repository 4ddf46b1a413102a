#include "server/OruServer.h"

#include "protocol/Clock.h"
#include "protocol/Codes.h"
#include "server/Frames.h"
#include "server/Ranks.h"

#include <algorithm>
#include <iostream>

namespace oru {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool SameName(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

std::string KindText(uint8_t kind)
{
    return kind == akGuest ? "guest" : kind == akAdministrator ? "administrator" : "member";
}

} // namespace

const std::map<uint8_t, TOruServer::TCommandEntry>& TOruServer::Commands()
{
    static const std::map<uint8_t, TCommandEntry> table {
        { csLogon, { &TOruServer::HandleLogon, false } },
        { csLogout, { &TOruServer::HandleLogout, true } },
        { csAway, { &TOruServer::HandleAway, true } },
        { csRoomsRequest, { &TOruServer::HandleRoomsRequest, true } },
        { csJoin, { &TOruServer::HandleJoin, true } },
        { csLeave, { &TOruServer::HandleLeave, true } },
        { csUsersRequest, { &TOruServer::HandleUsersRequest, true } },
        { csWhois, { &TOruServer::HandleWhois, true } },
        { csWhereIs, { &TOruServer::HandleWhereIs, true } },
        { csChat, { &TOruServer::HandleChat, true } },
        { csCaption, { &TOruServer::HandleCaption, true } },
        { csRetractCaption, { &TOruServer::HandleRetractCaption, true } },
        { csVote, { &TOruServer::HandleVote, true } },
    };
    return table;
}

TOruServer::TOruServer(TServerConfig config, TAccountStore& accounts)
    : FConfig(std::move(config))
    , FAccounts(accounts)
    , FAcceptor(FIo)
    , FSignals(FIo)
    , FShutdownDeadline(FIo)
    , FServerBias(LocalTimeBias())
    , FPictures(
          FConfig.PicturesDir.empty() ? DefaultPicturesDir() : FConfig.PicturesDir, FConfig.PictureUrlBase)
{
    IGameHost& host = *this;
    FRooms[0] = std::make_unique<TGameRoom>(
        FIo, host, 0, TRoomConfig { "Lobby", "Lobby", 99999, 0, 0 }, FConfig.Game);
    int32_t id = 1;
    for (const TRoomConfig& room : FConfig.Rooms) {
        FRooms[id] = std::make_unique<TGameRoom>(FIo, host, id, room, FConfig.Game);
        ++id;
    }
}

TOruServer::~TOruServer()
{
    FWorkers.join();
    for (auto& [id, room] : FRooms)
        room->Stop();
}

void TOruServer::Log(const std::string& line)
{
    if (OnLog)
        OnLog(line);
    else
        std::cerr << "oru-server: " << line << std::endl;
}

void TOruServer::Start()
{
    const auto address = asio::ip::make_address(FConfig.BindAddress);
    const asio::ip::tcp::endpoint endpoint(address, FConfig.GamePort);
    FAcceptor.open(endpoint.protocol());
    FAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    FAcceptor.bind(endpoint);
    FAcceptor.listen();
    FPort = FAcceptor.local_endpoint().port();
    Log("listening on " + FConfig.BindAddress + ":" + std::to_string(FPort) + ", "
        + std::to_string(FConfig.Rooms.size()) + " rooms, " + std::to_string(FPictures.Count())
        + " pictures");
    Accept();
}

void TOruServer::Run(bool handleSignals)
{
    if (handleSignals) {
        FSignals.add(SIGINT);
        FSignals.add(SIGTERM);
        FSignals.async_wait([this](std::error_code ec, int signal) {
            if (!ec) {
                Log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
                Shutdown();
            }
        });
    }
    FIo.run();
}

void TOruServer::Stop()
{
    asio::post(FIo, [this] { Shutdown(); });
}

void TOruServer::Shutdown()
{
    if (FStopping)
        return;
    FStopping = true;
    std::error_code ec;
    FAcceptor.close(ec);
    FSignals.cancel(ec);
    for (auto& [id, room] : FRooms)
        room->Stop();
    if (FSessions.empty()) {
        FIo.stop();
        return;
    }
    // A client that does not read its last frames must not hold the shutdown up.
    FShutdownDeadline.expires_after(std::chrono::seconds(2));
    FShutdownDeadline.async_wait([this](std::error_code ec) {
        if (!ec)
            FIo.stop();
    });
    std::vector<std::shared_ptr<TServerConnection>> open;
    for (auto& [id, session] : FSessions)
        open.push_back(session->Conn);
    for (auto& conn : open) {
        if (auto it = FSessions.find(conn->Id()); it != FSessions.end() && it->second->LoggedOn)
            SendServerText(*it->second, "The server is shutting down");
        conn->Close("server shutdown");
    }
}

void TOruServer::Accept()
{
    FAcceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
        if (ec) {
            if (!FStopping)
                Log("accept failed: " + ec.message());
            if (ec == asio::error::operation_aborted || FStopping)
                return;
            Accept();
            return;
        }
        TConnectionLimits limits;
        limits.MaxFrameBytes = static_cast<size_t>(FConfig.MaxFrameBytes);
        limits.RatePerSecond = FConfig.RateLimitPerSecond;
        limits.RateBurst = FConfig.RateLimitBurst;
        limits.IdleTimeoutMs = FConfig.IdleTimeoutMs;
        auto conn = std::make_shared<TServerConnection>(std::move(socket), limits, FNextConnectionId++);
        auto session = std::make_unique<TSession>();
        session->Conn = conn;
        FSessions[conn->Id()] = std::move(session);
        Log("connection " + std::to_string(conn->Id()) + " from " + conn->Address());
        conn->Start([this](TServerConnection& c, const TOruCommand& cmd) { OnFrame(c, cmd); },
            [this](TServerConnection& c, const std::string& text) {
                Log("connection " + std::to_string(c.Id()) + ": " + text);
                if (auto it = FSessions.find(c.Id()); it != FSessions.end())
                    SendServerText(*it->second, text);
            },
            [this](TServerConnection& c, const std::string& reason) { OnClosed(c, reason); });
        Accept();
    });
}

void TOruServer::OnClosed(TServerConnection& conn, const std::string& reason)
{
    const auto it = FSessions.find(conn.Id());
    if (it == FSessions.end())
        return;
    std::string who = it->second->LoggedOn ? " (" + it->second->User.Name + ")" : "";
    Log("connection " + std::to_string(conn.Id()) + who + " closed: " + reason);
    LogOff(*it->second);
    FSessions.erase(it);
    if (FStopping && FSessions.empty())
        FIo.stop();
}

void TOruServer::OnFrame(TServerConnection& conn, const TOruCommand& command)
{
    const auto sit = FSessions.find(conn.Id());
    if (sit == FSessions.end())
        return;
    TSession& session = *sit->second;
    const auto it = Commands().find(DispatchCode(command.Code()));
    if (it == Commands().end()) {
        SendServerText(session, "This server does not know that command");
        return;
    }
    if (it->second.NeedsLogon && !session.LoggedOn) {
        SendServerText(session, "Log on first");
        return;
    }
    try {
        (this->*it->second.Handler)(session, command);
    } catch (const std::exception& e) {
        Log("error handling " + std::string(CsCodeName(command.Code())) + " from connection "
            + std::to_string(conn.Id()) + ": " + e.what());
        SendServerText(session, "The server could not carry out that command");
    }
}

void TOruServer::SendServerText(TSession& to, const std::string& text)
{
    auto frame
        = ServerFrame(scServerText, { .RoomId = to.RoomId, .UserId = to.User.Id }, TNoticeText { text });
    to.Send(frame);
}

// ---- logon
// -------------------------------------------------------------------------------------------------

bool TOruServer::LogonBlocked(const std::string& address)
{
    auto it = FFailedLogons.find(address);
    if (it == FFailedLogons.end())
        return false;
    const int64_t now = Clock().MonotonicMs();
    auto& times = it->second;
    while (!times.empty() && now - times.front() > int64_t(FConfig.LogonFailureWindowSeconds) * 1000)
        times.pop_front();
    if (times.empty()) {
        FFailedLogons.erase(it);
        return false;
    }
    return static_cast<int32_t>(times.size()) >= FConfig.LogonFailuresAllowed;
}

void TOruServer::LogonFailed(TSession& s, const std::string& name)
{
    FFailedLogons[s.Conn->Address()].push_back(Clock().MonotonicMs());
    Log("logon failed for \"" + name + "\" from " + s.Conn->Address());
    SendServerText(s, "Logon failed: wrong user name or password");
}

void TOruServer::HandleLogon(TSession& s, const TOruCommand& c)
{
    if (s.LogonPending)
        return;
    const auto request = ReadRecord<TLogonRequest>(c);
    if (!request) {
        SendServerText(s, "Logon refused: the logon command is malformed");
        return;
    }
    if (LogonBlocked(s.Conn->Address())) {
        Log("logon refused for \"" + request->UserName + "\" from " + s.Conn->Address()
            + ": too many failures");
        SendServerText(s, "Too many failed logons from your address; try again later");
        return;
    }
    if (s.LoggedOn)
        LogOff(s);

    if (request->AccountKind == akGuest) {
        TMember guest;
        guest.Id = FNextGuestId++;
        guest.Kind = akGuest;
        guest.Name = FreeGuestName(request->UserName);
        guest.Registered = Clock().Now();
        guest.TimeBias = FServerBias;
        CompleteLogon(s, std::move(guest));
        return;
    }
    const auto hash = FAccounts.PasswordHash(request->UserName);
    if (!hash || request->Password.empty()) {
        LogonFailed(s, request->UserName);
        return;
    }
    // The hash check takes a noticeable time on purpose; it runs on the worker so the games go on.
    s.LogonPending = true;
    const uint64_t connId = s.Conn->Id();
    asio::post(
        FWorkers, [this, connId, hash = *hash, password = request->Password, name = request->UserName] {
            const bool ok = TAccountStore::CheckPassword(hash, password);
            asio::post(FIo, [this, connId, ok, name] {
                const auto it = FSessions.find(connId);
                if (it == FSessions.end() || FStopping)
                    return;
                TSession& session = *it->second;
                session.LogonPending = false;
                std::optional<TMember> member = ok ? FAccounts.Find(name) : std::nullopt;
                if (!member) {
                    LogonFailed(session, name);
                    return;
                }
                FFailedLogons.erase(session.Conn->Address());
                CompleteLogon(session, std::move(*member));
            });
        });
}

std::string TOruServer::FreeGuestName(const std::string& wanted)
{
    const auto isFree = [this](const std::string& name) {
        return TAccountStore::IsValidName(name) && !FindOnline(name) && !FAccounts.Find(name);
    };
    if (isFree(wanted))
        return wanted;
    for (int n = 1;; ++n) {
        const std::string name = "Guest" + std::to_string(n);
        if (isFree(name))
            return name;
    }
}

void TOruServer::CompleteLogon(TSession& s, TMember user)
{
    if (user.Kind != akGuest) {
        if (TSession* old = FindOnline(user.Id); old && old != &s) {
            Log("\"" + user.Name + "\" logged on again from " + s.Conn->Address() + "; connection "
                + std::to_string(old->Conn->Id()) + " taken over");
            SendServerText(*old, "You have logged on from another place");
            LogOff(*old);
            old->Conn->Close("taken over by a new logon");
        }
        FAccounts.RecordLogon(user.Id, Clock().Now());
    }
    s.User = std::move(user);
    s.LoggedOn = true;
    s.Status = 0;
    Log("logon \"" + s.User.Name + "\" (" + KindText(s.User.Kind) + ") from " + s.Conn->Address());

    const TRank rank = RankFor(s.User.Tokens, s.User.Kind);
    TLogonReply reply;
    reply.UserId = s.User.Id;
    reply.AccountKind = s.User.Kind;
    reply.UserName = s.User.Name;
    reply.FullName = s.User.FullName;
    reply.PhotoUrl = s.User.PhotoUrl;
    reply.Tokens = s.User.Tokens;
    reply.RankAbbrev = rank.Abbrev;
    reply.RankName = rank.Name;
    reply.Statistic = s.User.Statistic;
    reply.CaptionsSent = s.User.CaptionsSent;
    reply.CaptionsWon = s.User.CaptionsWon;
    reply.Registered = s.User.Registered;
    reply.LastLogged = s.User.LastLogon; // the one before this logon
    reply.ServerBias = FServerBias;
    reply.WelcomeText = FConfig.WelcomeText;
    auto frame = ServerFrame(scLogonReply, { .UserId = s.User.Id }, reply);
    s.Send(frame);
}

void TOruServer::LogOff(TSession& s)
{
    if (!s.LoggedOn)
        return;
    LeaveRoom(s);
    s.LoggedOn = false;
}

void TOruServer::HandleLogout(TSession& s, const TOruCommand&)
{
    Log("logout \"" + s.User.Name + "\"");
    LogOff(s);
}

// ---- rooms
// -------------------------------------------------------------------------------------------------

TGameRoom* TOruServer::FindRoom(int32_t id)
{
    const auto it = FRooms.find(id);
    return it == FRooms.end() ? nullptr : it->second.get();
}

TSession* TOruServer::FindOnline(const std::string& name)
{
    for (auto& [id, s] : FSessions)
        if (s->LoggedOn && SameName(s->User.Name, name))
            return s.get();
    return nullptr;
}

TSession* TOruServer::FindOnline(int32_t id)
{
    for (auto& [connId, s] : FSessions)
        if (s->LoggedOn && s->User.Id == id)
            return s.get();
    return nullptr;
}

TRoomUser TOruServer::RoomUserOf(const TSession& s) const
{
    const TRank rank = RankFor(s.User.Tokens, s.User.Kind);
    TRoomUser u;
    u.UserId = s.User.Id;
    u.UserName = s.User.Name;
    u.Tokens = s.User.Tokens;
    u.Points = s.User.Points;
    u.RankIndex = rank.Index;
    u.RankAbbrev = rank.Abbrev;
    u.AccountKind = s.User.Kind;
    u.Status = s.Status;
    return u;
}

TFullUserRecord TOruServer::FullRecordOf(const TMember& m, bool online) const
{
    const TRank rank = RankFor(m.Tokens, m.Kind);
    TFullUserRecord r;
    r.UserId = m.Id;
    r.AccountKind = m.Kind;
    r.UserName = m.Name;
    r.FullName = m.FullName;
    r.ContactInfo = m.Contact;
    r.About = m.About;
    r.PhotoUrl = m.PhotoUrl;
    r.Tokens = m.Tokens;
    r.Points = m.Points;
    r.RankIndex = rank.Index;
    r.RankAbbrev = rank.Abbrev;
    r.RankName = rank.Name;
    r.Online = online;
    r.Statistic = m.Statistic;
    r.CaptionsSent = m.CaptionsSent;
    r.CaptionsWon = m.CaptionsWon;
    r.Registered = m.Registered;
    r.LastLogged = m.LastLogon;
    r.TimeBias = m.TimeBias;
    return r;
}

void TOruServer::SendNotice(TGameRoom& room, const std::string& text)
{
    TChatPayload chat { "ORU server", "", text };
    auto frame = ServerFrame(scChat, { .RoomId = room.Id(), .Param = mkNotice }, chat);
    room.Broadcast(frame);
}

void TOruServer::EnterRoom(TSession& s, TGameRoom& room)
{
    LeaveRoom(s);
    auto joined = ServerFrame(scUserJoined, { .RoomId = room.Id(), .UserId = s.User.Id }, RoomUserOf(s));
    room.Broadcast(joined);
    s.Send(joined);
    room.Join(s);
    SendNotice(room, "Joins: " + s.User.Name);
}

void TOruServer::LeaveRoom(TSession& s)
{
    TGameRoom* room = FindRoom(s.RoomId);
    if (!room)
        return;
    auto left = ServerFrame(scUserLeft, { .RoomId = room->Id(), .UserId = s.User.Id });
    s.Send(left);
    room->Leave(s);
    room->Broadcast(left);
    SendNotice(*room, "Leave: " + s.User.Name);
}

void TOruServer::HandleJoin(TSession& s, const TOruCommand& c)
{
    TGameRoom* room = FindRoom(c.RoomId());
    if (!room) {
        SendServerText(s, "There is no such room");
        return;
    }
    if (s.RoomId == room->Id())
        return;
    if (room->Config().Publicity == 1 && s.User.Kind == akGuest) {
        SendServerText(s, "The room " + room->Config().Name + " is for members only");
        return;
    }
    if (room->IsFull()) {
        SendServerText(s, "The room " + room->Config().Name + " is full");
        return;
    }
    EnterRoom(s, *room);
}

void TOruServer::HandleLeave(TSession& s, const TOruCommand& c)
{
    if (s.RoomId == -1 || c.RoomId() != s.RoomId)
        return;
    LeaveRoom(s);
}

void TOruServer::HandleRoomsRequest(TSession& s, const TOruCommand&)
{
    TRoomsList list;
    for (auto& [id, room] : FRooms)
        if (!room->IsLobby())
            list.Rooms.push_back({ room->Record(), room->StateFor(nullptr) });
    auto frame = ServerFrame(scRoomsList, {}, list);
    s.Send(frame);
}

void TOruServer::HandleUsersRequest(TSession& s, const TOruCommand& c)
{
    TGameRoom* room = FindRoom(c.RoomId());
    if (!room)
        return;
    TUsersList list;
    for (const TSession* member : room->Members())
        list.Users.push_back(RoomUserOf(*member));
    auto frame = ServerFrame(scUsersList, { .RoomId = room->Id() }, list);
    s.Send(frame);
}

void TOruServer::HandleAway(TSession& s, const TOruCommand& c)
{
    s.Status = c.Param() ? 1 : 0;
    if (TGameRoom* room = FindRoom(s.RoomId)) {
        auto frame = ServerFrame(scUserStatus, { .RoomId = room->Id(), .UserId = s.User.Id }, RoomUserOf(s));
        room->Broadcast(frame);
    }
}

void TOruServer::HandleWhois(TSession& s, const TOruCommand& c)
{
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    std::optional<TFullUserRecord> record;
    if (const TSession* online = FindOnline(request->Text))
        record = FullRecordOf(online->User, true);
    else if (const auto member = FAccounts.Find(request->Text))
        record = FullRecordOf(*member, false);
    if (!record) {
        SendServerText(s, "There is no user named " + request->Text);
        return;
    }
    auto frame = ServerFrame(scUserInfo, { .RoomId = s.RoomId }, *record);
    s.Send(frame);
}

void TOruServer::HandleWhereIs(TSession& s, const TOruCommand& c)
{
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    TWhereIsReply reply;
    reply.UserName = request->Text;
    if (const TSession* online = FindOnline(request->Text)) {
        reply.UserId = online->User.Id;
        reply.UserName = online->User.Name;
        reply.Online = 1;
        const TGameRoom* room = FindRoom(online->RoomId);
        reply.RoomName = room ? room->Config().Name : "no room";
    }
    auto frame = ServerFrame(scWhereIsReply, { .RoomId = s.RoomId }, reply);
    s.Send(frame);
}

// ---- chat
// --------------------------------------------------------------------------------------------------

void TOruServer::HandleChat(TSession& s, const TOruCommand& c)
{
    auto chat = ReadRecord<TChatPayload>(c);
    if (!chat)
        return;
    if (static_cast<int32_t>(chat->Text.size()) > FConfig.MaxChatLength) {
        SendServerText(
            s, "That line is too long (at most " + std::to_string(FConfig.MaxChatLength) + " characters)");
        return;
    }
    const uint8_t kind = c.Param() & 0x7F;
    // Whatever the client wrote as the sender, a line is always sent under its author's own name.
    chat->Sender = s.User.Name;
    switch (kind) {
    case mkPublic:
    case mkAction: {
        TGameRoom* room = FindRoom(s.RoomId);
        if (!room) {
            SendServerText(s, "You are not in a room");
            return;
        }
        chat->Recipient.clear();
        auto frame = ServerFrame(scChat, { .RoomId = room->Id(), .UserId = s.User.Id, .Param = kind }, *chat);
        room->Broadcast(frame);
        return;
    }
    case mkPrivate:
    case mkPrivateNotice: {
        TSession* target = FindOnline(chat->Recipient);
        if (!target) {
            SendServerText(s, "User " + chat->Recipient + " is not online");
            return;
        }
        chat->Recipient = target->User.Name;
        auto frame
            = ServerFrame(scChat, { .RoomId = target->RoomId, .UserId = s.User.Id, .Param = kind }, *chat);
        target->Send(frame);
        if (kind == mkPrivate) {
            TChatPayload echo { "self", target->User.Name, chat->Text };
            auto copy = ServerFrame(scChat, { .RoomId = s.RoomId, .UserId = s.User.Id, .Param = kind }, echo);
            s.Send(copy);
        }
        return;
    }
    case mkBroadcast: {
        if (s.User.Kind != akAdministrator) {
            SendServerText(s, "Only administrators may broadcast");
            return;
        }
        chat->Recipient.clear();
        auto frame = ServerFrame(scChat, { .RoomId = -1, .UserId = s.User.Id, .Param = kind }, *chat);
        for (auto& [id, other] : FSessions)
            if (other->LoggedOn)
                other->Send(frame);
        return;
    }
    default:
        SendServerText(s, "That kind of message cannot be sent");
    }
}

// ---- the game
// ----------------------------------------------------------------------------------------------

TGameRoom* TOruServer::GameRoomFor(TSession& s, const TOruCommand&)
{
    TGameRoom* room = FindRoom(s.RoomId);
    if (!room || room->IsLobby()) {
        SendServerText(s, "You are not in a game room");
        return nullptr;
    }
    return room;
}

void TOruServer::HandleCaption(TSession& s, const TOruCommand& c)
{
    TGameRoom* room = GameRoomFor(s, c);
    if (!room)
        return;
    const auto caption = ReadRecord<TCaptionRecord>(c);
    if (!caption)
        return;
    room->SubmitCaption(s, c.Value(), *caption);
}

void TOruServer::HandleRetractCaption(TSession& s, const TOruCommand& c)
{
    if (TGameRoom* room = GameRoomFor(s, c))
        room->RetractCaption(s, c.Value());
}

void TOruServer::HandleVote(TSession& s, const TOruCommand& c)
{
    if (TGameRoom* room = GameRoomFor(s, c))
        room->Vote(s, c.Param(), c.Value());
}

std::string TOruServer::NextPictureUrl()
{
    return FPictures.NextUrl();
}

int32_t TOruServer::NextRoundId()
{
    return FNextRoundId++;
}

std::string TOruServer::NextFinalInstruction()
{
    const auto& list = FConfig.Game.FinalInstructions;
    if (list.empty())
        return "Final round!";
    return list[FNextInstruction++ % list.size()];
}

bool TOruServer::AddStats(int32_t userId, const TStatsDelta& d)
{
    TSession* online = FindOnline(userId);
    bool rankUp = false;
    if (online) {
        TMember& u = online->User;
        const int32_t before = RankFor(u.Tokens, u.Kind).Index;
        u.Tokens += d.Tokens;
        u.Points += d.Points;
        u.Statistic += d.Statistic;
        u.CaptionsSent += d.CaptionsSent;
        u.CaptionsWon += d.CaptionsWon;
        rankUp = RankFor(u.Tokens, u.Kind).Index > before;
        if (u.Kind == akGuest)
            return rankUp;
    }
    try {
        FAccounts.AddStats(userId, d);
    } catch (const std::exception& e) {
        Log("could not store the statistics of user " + std::to_string(userId) + ": " + e.what());
    }
    return rankUp;
}

} // namespace oru
