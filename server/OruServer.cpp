// The server's core: the network thread's accept, read and write loop, the dispatch of frames by the
// command table, rooms, chat, the game's host, profiles and the HTTP side's calls. Logon and moderation
// have files of their own (OruServerLogon.cpp, OruServerModeration.cpp).
#include "server/OruServer.h"

#include "base/Clock.h"
#include "protocol/Codes.h"
#include "server/Frames.h"
#include "server/LogText.h"
#include "server/Metrics.h"
#include "server/NetworkCall.h"
#include "server/Ranks.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <iostream>

namespace oru {

namespace {

// The tag of a list frame: a list asked for again while the one before is still queued is not sent twice.
uint64_t ListTag(uint8_t code, int32_t roomId)
{
    // The code sits above bit 31 and the room id in the low 32 bits, so lists of different rooms
    // or kinds get different tags. The cast to unsigned keeps a negative id from spreading its
    // sign bits over the code.
    return (uint64_t(code) << 32) | static_cast<uint32_t>(roomId);
}

// The users one users list frame carries; the lobby may hold more.
constexpr size_t ListedUsers = (MaxPayloadLength - 8) / TRoomUser::Size;

// Raises the soft limit of open files to the hard one; returns the limit in effect.
rlim_t RaiseFileLimit()
{
    // A limit that cannot be read is reported as 0, and nothing is changed then.
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        // Changed in a copy, so that limit still holds the value in effect if setrlimit refuses.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

} // namespace

// Maps a command code to its handler and to whether a logon must come first; only csLogon is open
// to a session that is not logged on. The table is built on the first call. OnFrame answers a code
// that has no entry with a text, so a new command works only once it is listed here.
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
        { csProfile, { &TOruServer::HandleProfile, true } },
        { csServerControl, { &TOruServer::HandleServerControl, true } },
        { csIpRequest, { &TOruServer::HandleIpRequest, true } },
        { csKick, { &TOruServer::HandleKick, true } },
        { csBan, { &TOruServer::HandleBan, true } },
        { csUptime, { &TOruServer::HandleUptime, true } },
        { csBootAll, { &TOruServer::HandleBootAll, true } },
        { csKickBan, { &TOruServer::HandleKickBan, true } },
        { csUnban, { &TOruServer::HandleUnban, true } },
    };
    return table;
}

TOruServer::TOruServer(TServerConfig config, TAccountStore& accounts)
    : FConfig(std::move(config))
    , FAccounts(accounts)
    , FWriters(FIo, static_cast<size_t>(FConfig.WriteThreads))
    , FAcceptor(FIo)
    , FAcceptPause(FIo)
    , FSignals(FIo)
    , FShutdownDeadline(FIo)
    , FControlTimer(FIo)
    , FPasswords({ static_cast<size_t>(FConfig.PasswordThreads),
          static_cast<size_t>(FConfig.PasswordChecksPerAddress),
          static_cast<size_t>(FConfig.PasswordQueuePerAddress) })
    , FLogonGuard(FConfig.LogonFailuresAllowed, int64_t(FConfig.LogonFailureWindowSeconds) * 1000)
    , FServerBias(LocalTimeBias())
    , FPictures(
          FConfig.PicturesDir.empty() ? DefaultPicturesDir() : FConfig.PicturesDir, FConfig.PictureUrlBase)
    , FHttp(
          FConfig, FPictures, static_cast<IHttpHost&>(*this), [this](const std::string& line) { Log(line); })
    , FBots(FIo, [this](const std::string& line) { Log(line); })
{
    // Widened to size_t before the multiplication: 2048 MiB are 2147483648 bytes, one more than a
    // 32-bit int can hold.
    FOutputBudget.LimitBytes = size_t(FConfig.OutputBudgetMiB) * 1024 * 1024;
    FOutputBudget.OnOver = [this] { RelieveOutput(); };
    IGameHost& host = *this;
    // The lobby has the fixed id 0, which Lobby and HandleLeave rely on. The configured rooms
    // follow as 1, 2, 3 in the order of the configuration, so reordering them there changes their
    // ids.
    FRooms[0] = std::make_unique<TGameRoom>(
        FIo, host, 0, TRoomConfig { "Lobby", "Lobby", 99999, 0, 0 }, FConfig.Game);
    int32_t id = 1;
    for (const TRoomConfig& room : FConfig.Rooms) {
        FRooms[id] = std::make_unique<TGameRoom>(FIo, host, id, room, FConfig.Game);
        ++id;
    }
}

// Stops the helpers while the members they use still exist: the HTTP side holds this object as its
// host, and password jobs read FAccounts. The rooms come last.
TOruServer::~TOruServer()
{
    FHttp.Stop();
    FWriters.Stop();
    FBots.Stop();
    FBots.Reap(std::chrono::seconds(2));
    FPasswords.Stop();
    for (auto& [id, room] : FRooms)
        room->Stop();
}

void TOruServer::Log(const std::string& line)
{
    // Many lines carry texts from outside: none of them may forge a line of its own.
    const std::string safe = LogLine(line);
    // A handler set in OnLog replaces the standard error output; both get the escaped line.
    if (OnLog)
        OnLog(safe);
    else
        std::cerr << "oru-server: " << safe << std::endl;
}

// Opens the game port, then the HTTP side, and starts the bots last. Connections are handled only
// once Run turns FIo; until then they wait in the listening socket's queue. A failure to open,
// bind or listen reaches the caller as an exception.
void TOruServer::Start()
{
    const auto address = asio::ip::make_address(FConfig.BindAddress);
    const asio::ip::tcp::endpoint endpoint(address, FConfig.GamePort);
    FAcceptor.open(endpoint.protocol());
    // Lets a restarted server bind its port while old connections from it are still in TIME_WAIT.
    FAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    FAcceptor.bind(endpoint);
    FAcceptor.listen();
    // Read back from the socket, because with a configured port of 0 the system picks one. The
    // HTTP side, the log and the bots all need the real number.
    FPort = FAcceptor.local_endpoint().port();
    FHttp.Start(FPort);
    FStartedMs = Clock().MonotonicMs();
    Log("listening on " + FConfig.BindAddress + ":" + std::to_string(FPort) + ", HTTP on port "
        + std::to_string(FHttp.Port()) + ", " + std::to_string(FConfig.Rooms.size()) + " rooms, "
        + std::to_string(FPictures.Count()) + " pictures");
    // The limit is raised inside this call, so dropping the log line would drop the raise too.
    Log("open files allowed: " + std::to_string(RaiseFileLimit()));
    std::vector<TBotSeat> bots;
    size_t count = 0;
    for (const TRoomConfig& room : FConfig.Rooms)
        count += static_cast<size_t>(room.Bots);
    const auto names = TBotKeeper::Names(count);
    // The size of the list so far is the index of the next name, running on over the rooms: with 2
    // bots in the first room and 3 in the second, the rooms take names 0 to 1 and 2 to 4.
    for (const TRoomConfig& room : FConfig.Rooms)
        for (int32_t i = 0; i < room.Bots; ++i)
            bots.push_back({ names[bots.size()], room.Name });
    const bool everyAddress = FConfig.BindAddress == "0.0.0.0" || FConfig.BindAddress == "::";
    // A wildcard address is for listening, not for connecting, so the bots then come in over
    // loopback. Accept compares callers with this address to grant the bots their extra
    // connections.
    FBotAddress = everyAddress ? "127.0.0.1" : FConfig.BindAddress;
    // Taken before the list is moved into FBots.Start below.
    FBotCount = bots.size();
    Accept();
    FBots.Start(FConfig.BotProgram.empty() ? DefaultBotProgram() : FConfig.BotProgram, FBotAddress, FPort,
        FConfig.DataDir + "/bots", std::move(bots));
}

// Runs the network thread's loop on the calling thread and returns when FIo is stopped, which
// Shutdown or the close of the last session brings about.
void TOruServer::Run(bool handleSignals)
{
    if (handleSignals) {
        FSignals.add(SIGINT);
        FSignals.add(SIGTERM);
        FSignals.add(SIGHUP);
        // Waits for one signal only: Shutdown cancels the set, and that cancellation arrives here
        // as an error and is ignored. FRestart must be set before Shutdown, which picks its
        // farewell text by it.
        FSignals.async_wait([this](std::error_code ec, int signal) {
            if (!ec) {
                FRestart = signal == SIGHUP;
                Log(signal == SIGHUP
                        ? std::string("restarting on SIGHUP")
                        : std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
                Shutdown();
            }
        });
    }
    FIo.run();
}

// May be called from another thread: the shutdown is only posted to the network thread, so it has
// not yet happened when this returns.
void TOruServer::Stop()
{
    asio::post(FIo, [this] { Shutdown(); });
}

// Takes no new work, says goodbye to the users and closes each connection. The loop then ends in
// one of three ways: here at once when no session is open, in OnClosed when the last one goes, or
// at the deadline below.
void TOruServer::Shutdown()
{
    if (FStopping)
        return;
    // Set before anything is cancelled, so that handlers still to run, such as AcceptFailed, see
    // it and do not start anew.
    FStopping = true;
    std::error_code ec;
    FAcceptor.close(ec);
    FAcceptPause.cancel();
    FSignals.cancel(ec);
    FControlTimer.cancel();
    FBots.Stop();
    for (auto& [id, room] : FRooms)
        room->Stop();
    // Without sessions there is no OnClosed to come that would stop the loop.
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
    // The connections are collected first because a close may lead to OnClosed, which erases from
    // FSessions and would break a loop over it. For the same reason each session is looked up
    // again below.
    std::vector<std::shared_ptr<TServerConnection>> open;
    for (auto& [id, session] : FSessions)
        open.push_back(session->Conn);
    for (auto& conn : open) {
        if (auto it = FSessions.find(conn->Id()); it != FSessions.end() && it->second->LoggedOn)
            SendServerText(*it->second, FRestart ? RestartNoticeText : "The server is shutting down");
        conn->Close("server shutdown");
    }
}

// Keeps one accept pending and handles its outcome. Every way out of the handler must lead to
// another Accept, directly or through AcceptFailed, or the server would stop taking connections;
// only a shutdown ends the chain.
void TOruServer::Accept()
{
    FAcceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
        if (ec) {
            AcceptFailed(ec);
            return;
        }
        if (FAcceptFailures > 0) {
            Log("accepting again after " + std::to_string(FAcceptFailures) + " failed accepts");
            FAcceptFailures = 0;
        }
        // The peer may already be gone, which makes this fail; such connections are counted
        // together under one name.
        std::error_code peerError;
        const auto peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string("unknown") : peer.address().to_string();
        // A new address starts at 0 here. The reference stays valid while other addresses are
        // added, as the maps of the standard library do not move their elements.
        size_t& open = FConnectionsFrom[address];
        // The bots share one address, so their number is added to its limit: with 8 connections
        // per address and 12 bots, that address may hold 20 and any other 8.
        const size_t allowed
            = static_cast<size_t>(FConfig.ConnectionsPerAddress) + (address == FBotAddress ? FBotCount : 0);
        // A configured limit of 0 turns the check off.
        if (FConfig.ConnectionsPerAddress > 0 && open >= allowed) {
            RefuseConnection(std::move(socket), address, open);
            Accept();
            return;
        }
        ++open;
        ServerMetrics().ConnectionAccepted();
        TConnectionLimits limits;
        limits.MaxFrameBytes = static_cast<size_t>(FConfig.MaxFrameBytes);
        limits.RatePerSecond = FConfig.RateLimitPerSecond;
        limits.RateBurst = FConfig.RateLimitBurst;
        limits.IdleTimeoutMs = FConfig.IdleTimeoutMs;
        limits.Budget = &FOutputBudget;
        limits.Writers = &FWriters;
        auto conn = std::make_shared<TServerConnection>(std::move(socket), limits, FNextConnectionId++);
        auto session = std::make_unique<TSession>();
        session->Conn = conn;
        // Stored before Start, because the callbacks given there find the session by its
        // connection id.
        FSessions[conn->Id()] = std::move(session);
        Log("connection " + std::to_string(conn->Id()) + " from " + conn->Address());
        conn->Start([this](TServerConnection& c, const TOruCommand& cmd) { OnFrame(c, cmd); },
            [this](TServerConnection& c, const std::string& text) {
                Log("connection " + std::to_string(c.Id()) + ": " + text);
                if (auto it = FSessions.find(c.Id()); it != FSessions.end())
                    SendServerText(*it->second, text);
            },
            [this](TServerConnection& c, const std::string& reason) { OnClosed(c, reason); });
        // A connection that has not logged on holds a descriptor for nothing.
        if (FConfig.LogonDeadlineMs > 0)
            conn->SetDeadline(FConfig.LogonDeadlineMs, [this, id = conn->Id()] {
                // Looked up when the time comes, not captured: by then the session may be gone or
                // logged on, and in both cases there is nothing to do.
                const auto it = FSessions.find(id);
                if (it == FSessions.end() || it->second->LoggedOn)
                    return;
                ServerMetrics().Refused(TMetrics::TRefusal::NoLogonInTime);
                SendServerText(*it->second, "No logon in time: the connection is closed");
                it->second->Conn->Close("no logon in time");
            });
        Accept();
    });
}

// Decides whether accepting goes on at once, after a pause, or not at all. An ordinary failure
// concerns a single connection and is retried directly; a shortage of resources goes through the
// timer.
void TOruServer::AcceptFailed(const std::error_code& ec)
{
    if (ec == asio::error::operation_aborted || FStopping)
        return;
    // Short of descriptors (or memory) the pending connection stays queued, so an accept at once fails
    // again at once: wait, say so once, and try again until one succeeds.
    const bool shortOfResources = ec == asio::error::no_descriptors || ec.value() == ENFILE
        || ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
    if (!shortOfResources) {
        Log("accept failed: " + ec.message());
        Accept();
        return;
    }
    if (FAcceptFailures++ == 0)
        Log("accept failed: " + ec.message() + " (" + std::to_string(FSessions.size())
            + " connections open); accepting again after a pause");
    // The count is already raised above, so the pauses run 50, 100, 200, 400 and 800 ms and then
    // stay at 1000. Limiting the shift to 6 keeps it in range however long the shortage lasts.
    const int64_t pauseMs = std::min<int64_t>(1000, int64_t(25) << std::min<int64_t>(FAcceptFailures, 6));
    FAcceptPause.expires_after(std::chrono::milliseconds(pauseMs));
    // Shutdown cancels the timer, but a wait that had already ended may still arrive, hence the
    // second test.
    FAcceptPause.async_wait([this](std::error_code waitError) {
        if (!waitError && !FStopping)
            Accept();
    });
}

// Turns a connection away without making a session or counting it as open, so ConnectionEnded must
// not be called for it.
void TOruServer::RefuseConnection(asio::ip::tcp::socket socket, const std::string& address, size_t open)
{
    ServerMetrics().Refused(TMetrics::TRefusal::ConnectionsPerAddress);
    // Only the first refusal is logged, so a flood from one address does not flood the log;
    // ConnectionEnded reports the total.
    if (FRefusedFrom[address]++ == 0)
        Log("refusing connections from " + address + ": " + std::to_string(open) + " are open");
    // Told why, so a client shows more than a lost connection; the connection is not read.
    auto conn = std::make_shared<TServerConnection>(std::move(socket), TConnectionLimits {}, 0);
    auto text = ServerFrame(scServerText, { .RoomId = -1 },
        TNoticeText { "Too many connections from your address; close one and try again" });
    conn->Send(text);
    conn->Close("too many connections from " + address);
}

// Takes back the count that Accept made for the address. It must run once for each session that
// ends, or the address would slowly use up its limit.
void TOruServer::ConnectionEnded(const std::string& address)
{
    const auto it = FConnectionsFrom.find(address);
    if (it == FConnectionsFrom.end())
        return;
    // Erased at zero, so the map holds only addresses with connections open and does not grow with
    // every caller.
    if (--it->second == 0)
        FConnectionsFrom.erase(it);
    // A place is free again. Forgetting the refusals here makes the next refusal log its line
    // anew.
    if (const auto refused = FRefusedFrom.find(address); refused != FRefusedFrom.end()) {
        Log("accepting connections from " + address + " again after refusing "
            + std::to_string(refused->second));
        FRefusedFrom.erase(refused);
    }
}

// Called when the frames queued for all clients pass the budget. Closes the connection with the
// most queued bytes, then the next, until the total fits. With queues of 5, 40 and 20 MiB and a
// budget of 30, closing the second is enough once its bytes are released.
void TOruServer::RelieveOutput()
{
    while (FOutputBudget.Over()) {
        TSession* worst = nullptr;
        // Connections already closing are passed over, so the same one is not picked twice. Of
        // equal queues the first found is taken.
        for (auto& [id, session] : FSessions)
            if (session->Conn->IsOpen()
                && (!worst || session->Conn->QueuedBytes() > worst->Conn->QueuedBytes()))
                worst = session.get();
        // Nothing is left whose closing would free output, so going on would loop without end.
        if (!worst || worst->Conn->QueuedBytes() == 0)
            break;
        ServerMetrics().Refused(TMetrics::TRefusal::OutputBudget);
        std::string who = worst->LoggedOn ? " (" + worst->User.Name + ")" : "";
        Log("connection " + std::to_string(worst->Conn->Id()) + who + " closed: "
            + std::to_string(worst->Conn->QueuedBytes()) + " bytes of frames not taken, the output of every "
            + "client together is above " + std::to_string(FConfig.OutputBudgetMiB) + " MiB");
        // Built before LogOff, so the frame carries the room and user the session has now,
        // whatever LogOff changes.
        auto text = ServerFrame(scServerText, { .RoomId = worst->RoomId, .UserId = worst->User.Id },
            TNoticeText { "Your connection is closed: it has not taken the frames sent to it" });
        // The session is logged off but stays in FSessions; OnClosed erases it when the connection
        // has ended.
        LogOff(*worst);
        worst->Conn->CloseAfter(text, "output budget spent");
    }
    FOutputBudget.Relieved();
}

// The last step of every connection that has a session: gives back its place in the address count,
// logs the user off and destroys the session. Nothing may use the TSession after the erase.
void TOruServer::OnClosed(TServerConnection& conn, const std::string& reason)
{
    const auto it = FSessions.find(conn.Id());
    if (it == FSessions.end())
        return;
    // The name is read before LogOff, while the session still counts as logged on.
    std::string who = it->second->LoggedOn ? " (" + it->second->User.Name + ")" : "";
    Log("connection " + std::to_string(conn.Id()) + who + " closed: " + reason);
    ConnectionEnded(conn.Address());
    // Also reached by sessions that did not log on and by those RelieveOutput has logged off
    // already, so LogOff must cope with both.
    LogOff(*it->second);
    FSessions.erase(it);
    if (FStopping && FSessions.empty())
        FIo.stop();
}

// Entry point of each frame: finds the session, then the command's entry, checks the logon and
// calls the handler. A handler can therefore count on an existing session and, where its entry
// asks for it, on a user who is logged on.
void TOruServer::OnFrame(TServerConnection& conn, const TOruCommand& command)
{
    ServerMetrics().FrameIn();
    const auto sit = FSessions.find(conn.Id());
    // Frames may still arrive after the session is gone; they are dropped without an answer.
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
    // An exception that left this function would pass out of FIo.run and end the loop for
    // everyone, so a failed command costs only its sender an error text.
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

// ---- rooms
// -------------------------------------------------------------------------------------------------

TGameRoom* TOruServer::FindRoom(int32_t id)
{
    const auto it = FRooms.find(id);
    return it == FRooms.end() ? nullptr : it->second.get();
}

// The constructor creates room 0 before all others, so at does not throw here.
TGameRoom& TOruServer::Lobby()
{
    return *FRooms.at(0);
}

TSession* TOruServer::FindOnline(const std::string& name)
{
    return FOnline.Find(name);
}

TSession* TOruServer::FindOnline(int32_t id)
{
    return FOnline.Find(id);
}

// What an entry is made of is what TListedFields holds: a shared users list is answered again only while
// those are unchanged, so a field read here must be held there too.
TRoomUser TOruServer::RoomUserOf(const TSession& s, const TGameRoom& room) const
{
    const TRank rank = RankFor(s.User.Tokens, s.User.Kind);
    TRoomUser u;
    u.UserId = s.User.Id;
    u.UserName = s.User.Name;
    u.Tokens = s.User.Tokens;
    // A game room lists the points of its running game; the lobby, which plays none, the lifetime ones.
    u.Points = room.IsLobby() ? s.User.Points : room.GamePoints(s.User.Id);
    u.RankIndex = rank.Index;
    u.RankAbbrev = rank.Abbrev;
    u.AccountKind = s.User.Kind;
    u.Status = s.Status;
    return u;
}

// Takes a member from either source, the session of a user online or the account store, so both
// give the same record. The rank is worked out from the tokens each time and not stored.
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

// Every user passes through the lobby, so it carries no join and leave notices: with n users there
// each arrival would be a chat line for all of them. Its presence follows the users its list shows
// (the first ListedUsers members): an arrival beyond them is not announced, so a mass logon costs each
// member at most ListedUsers arrival frames rather than one for every other user.
void TOruServer::EnterRoom(TSession& s, TGameRoom& room)
{
    // Leaves the old room first, so a user is in one room at most and the old room's members see
    // the departure before the arrival.
    LeaveRoom(s);
    auto frame = ServerFrame(scUserJoined, { .RoomId = room.Id(), .UserId = s.User.Id }, RoomUserOf(s, room));
    // Encoded once; every recipient's queue then shares the same bytes.
    const TFrameBytes joined = SharedFrameBytes(frame);
    // Sent before the join, so the size does not yet count the newcomer: with fewer than
    // ListedUsers members, the newcomer gets a place the list shows.
    if (!room.IsLobby() || room.Members().size() < ListedUsers)
        room.Broadcast(joined);
    // The newcomer is not a member yet and misses the broadcast, so gets a copy here as
    // confirmation.
    s.Send(joined);
    room.Join(s);
    // After the join, so the newcomer sees this notice as well.
    if (!room.IsLobby())
        SendNotice(room, "Joins: " + s.User.Name);
}

void TOruServer::LeaveRoom(TSession& s)
{
    TGameRoom* room = FindRoom(s.RoomId);
    // A session in no room (RoomId -1) has nothing to leave, which lets EnterRoom call this in any
    // state.
    if (!room)
        return;
    auto frame = ServerFrame(scUserLeft, { .RoomId = room->Id(), .UserId = s.User.Id });
    const TFrameBytes left = SharedFrameBytes(frame);
    // Sent while s is still a member; the broadcast after the leave no longer reaches it.
    s.Send(left);
    // A reference, so after Leave it shows the remaining members.
    const auto& members = room->Members();
    // The position must be taken before Leave, since it tells whether the others had s in their
    // lists. A session not found gives the size of the list.
    const auto at = static_cast<size_t>(std::find(members.begin(), members.end(), &s) - members.begin());
    room->Leave(s);
    if (!room->IsLobby() || at < ListedUsers)
        room->Broadcast(left);
    // The first member the lists did not show now has the place that became free in them.
    if (room->IsLobby() && at < ListedUsers && members.size() >= ListedUsers) {
        // Say ListedUsers were 3 and the second of five members left: four remain, and the one who
        // was fourth now stands at index 2, the last place shown. Its arrival was not announced
        // when it came, so it is announced now. It gets no copy itself, as its own list already
        // had it.
        TSession& moved = *members[ListedUsers - 1];
        auto shown = ServerFrame(
            scUserJoined, { .RoomId = room->Id(), .UserId = moved.User.Id }, RoomUserOf(moved, *room));
        const TFrameBytes bytes = SharedFrameBytes(shown);
        for (TSession* member : members)
            if (member != &moved)
                member->Send(bytes);
    }
    if (!room->IsLobby())
        SendNotice(*room, "Leave: " + s.User.Name);
}

void TOruServer::HandleJoin(TSession& s, const TOruCommand& c)
{
    TGameRoom* room = FindRoom(c.RoomId());
    if (!room) {
        SendServerText(s, "There is no such room");
        return;
    }
    // Joining the room one is in does nothing; otherwise EnterRoom would announce a departure and
    // an arrival.
    if (s.RoomId == room->Id())
        return;
    if (room->Config().Publicity == 1 && s.User.Kind == akGuest) {
        SendServerText(s, "The room " + room->Config().Name + " is for members only");
        return;
    }
    // BannedBy gives the name of whoever set the ban, or null when there is none. The pointer is
    // used at once and not kept.
    if (const std::string* by = room->BannedBy(s)) {
        SendServerText(
            s, "You are banned from the room " + room->Config().Name + " until " + *by + " leaves it");
        return;
    }
    // Checked last, so a guest or a banned user learns the lasting reason rather than that the
    // room is full.
    if (room->IsFull()) {
        SendServerText(s, "The room " + room->Config().Name + " is full");
        return;
    }
    EnterRoom(s, *room);
}

// A user who leaves a game room goes back to the lobby; leaving the lobby itself (on the way to a room)
// leaves the user in no room until the join.
void TOruServer::HandleLeave(TSession& s, const TOruCommand& c)
{
    // A leave for a room the user is no longer in, such as one that crossed with a move, is
    // ignored and does not throw the user out of the present room.
    if (s.RoomId == -1 || c.RoomId() != s.RoomId)
        return;
    if (s.RoomId == 0)
        LeaveRoom(s);
    else
        EnterRoom(s, Lobby());
}

// A list asked for again while the answer before is still queued for the client gets no second copy:
// the one queued is on its way, and joins and leaves follow it as they happen.
void TOruServer::HandleRoomsRequest(TSession& s, const TOruCommand&)
{
    // There is one rooms list for the whole server, so 0 stands in for the room id.
    const uint64_t tag = ListTag(scRoomsList, 0);
    if (s.Conn->Unsent(tag))
        return;
    TRoomsList list;
    for (auto& [id, room] : FRooms)
        if (!room->IsLobby())
            list.Rooms.push_back({ room->Record(), room->StateFor(nullptr) });
    // ListFrame sets this to the number of rooms it had to leave out for the frame to fit.
    size_t cut = 0;
    auto frame = ListFrame(scRoomsList, {}, std::move(list), &TRoomsList::Rooms, cut);
    // Logged once for the life of the server: every later request would be cut in the same way.
    // The lobby is not in the list, hence the total less one.
    if (cut > 0 && !FRoomsListCutLogged) {
        FRoomsListCutLogged = true;
        Log("the rooms list was cut: " + std::to_string(cut) + " of " + std::to_string(FRooms.size() - 1)
            + " rooms do not fit one frame");
    }
    s.Conn->Send(frame, tag);
}

void TOruServer::HandleUsersRequest(TSession& s, const TOruCommand& c)
{
    TGameRoom* room = FindRoom(c.RoomId());
    // An unknown room and a list still queued are both passed over without an answer.
    if (room && !s.Conn->Unsent(ListTag(scUsersList, room->Id())))
        SendUsersListTo(s, *room);
}

// Answers one asker in one of two ways: a list of its own when the room is too big for one frame,
// else the bytes shared by all askers of that room. Both carry the tag by which HandleUsersRequest
// sees a list still queued.
void TOruServer::SendUsersListTo(TSession& s, const TGameRoom& room)
{
    const uint64_t tag = ListTag(scUsersList, room.Id());
    // The lobby may hold more users than one frame carries; each asker's list then has the asker in it.
    if (room.Members().size() > ListedUsers) {
        TUsersList list;
        for (const TSession* member : ListedMembers(room.Members(), s, ListedUsers))
            list.Users.push_back(RoomUserOf(*member, room));
        auto frame = ServerFrame(scUsersList, { .RoomId = room.Id() }, list);
        s.Conn->Send(frame, tag);
        return;
    }
    // Everyone is listed alike: many askers at once (a crowded lobby, or clients asking again and again)
    // share one list's bytes while nothing it shows has changed. Its stamp stays within a second.
    std::vector<TListedFields> from;
    // Records what a list built now would show. Comparing it with the record kept from the last
    // build finds a change without each place that alters a user having to say so.
    from.reserve(room.Members().size());
    for (const TSession* member : room.Members())
        from.push_back({ member->User.Id, member->User.Kind, member->User.Tokens,
            room.IsLobby() ? member->User.Points : room.GamePoints(member->User.Id), member->Status,
            member->User.Name });
    const int64_t now = Clock().MonotonicMs();
    TSharedUsersList& shared = FSharedUsersLists[room.Id()];
    // Built at 5000 ms, a list is used again at 5999 if nothing changed, and built anew at 6000 in
    // any case.
    if (!shared.Bytes || shared.From != from || now - shared.BuiltAtMs >= 1000) {
        TUsersList list;
        for (const TSession* member : room.Members())
            list.Users.push_back(RoomUserOf(*member, room));
        auto frame = ServerFrame(scUsersList, { .RoomId = room.Id() }, list);
        shared.Bytes = SharedFrameBytes(frame);
        // Moved only after the comparison above; from is empty of use afterwards.
        shared.From = std::move(from);
        shared.BuiltAtMs = now;
    }
    s.Conn->Send(shared.Bytes, tag);
}

// Sends the list to every member unasked, so a copy still queued does not hold it back as it does
// for a request. It encodes the list afresh and leaves the one kept for askers alone.
void TOruServer::SendUsersList(TGameRoom& room)
{
    if (room.Members().size() > ListedUsers) {
        // Each member's list then has the member in it, so the lists differ.
        for (TSession* member : room.Members())
            SendUsersListTo(*member, room);
        return;
    }
    TUsersList list;
    for (const TSession* member : room.Members())
        list.Users.push_back(RoomUserOf(*member, room));
    auto frame = ServerFrame(scUsersList, { .RoomId = room.Id() }, list);
    // Everyone gets the same list here, so it is encoded once.
    const TFrameBytes bytes = SharedFrameBytes(frame);
    for (TSession* member : room.Members())
        member->Conn->Send(bytes, ListTag(scUsersList, room.Id()));
}

void TOruServer::HandleAway(TSession& s, const TOruCommand& c)
{
    // Any nonzero parameter counts as away and is stored as 1. A user in no room keeps the status,
    // which is shown on entering the next one.
    s.Status = c.Param() ? 1 : 0;
    if (TGameRoom* room = FindRoom(s.RoomId)) {
        auto frame
            = ServerFrame(scUserStatus, { .RoomId = room->Id(), .UserId = s.User.Id }, RoomUserOf(s, *room));
        room->Broadcast(frame);
    }
}

void TOruServer::HandleWhois(TSession& s, const TOruCommand& c)
{
    const auto request = ReadRecord<TRequestText>(c);
    if (!request)
        return;
    std::optional<TFullUserRecord> record;
    // Sessions come first: guests exist only there, and a member's session holds the figures of
    // the running games. The store is asked only for members who are offline.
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
    // A name that is not online still gets a reply, with the name as it was asked and no room, so
    // the client need not wait for a time-out.
    TWhereIsReply reply;
    reply.UserName = request->Text;
    if (const TSession* online = FindOnline(request->Text)) {
        reply.UserId = online->User.Id;
        reply.UserName = online->User.Name;
        reply.Online = 1;
        const TGameRoom* room = FindRoom(online->RoomId);
        // A user may be online and in no room, between leaving the lobby and joining a room.
        reply.RoomName = room ? room->Config().Name : "no room";
    }
    auto frame = ServerFrame(scWhereIsReply, { .RoomId = s.RoomId }, reply);
    s.Send(frame);
}

// ---- chat
// --------------------------------------------------------------------------------------------------

void TOruServer::HandleChat(TSession& s, const TOruCommand& c)
{
    // Declared first, so its destructor counts every way out of the function, refused lines
    // included.
    const TMetrics::TFanOutTimer fanOut(ServerMetrics());
    auto chat = ReadRecord<TChatPayload>(c);
    if (!chat)
        return;
    if (static_cast<int32_t>(chat->Text.size()) > FConfig.MaxChatLength) {
        SendServerText(
            s, "That line is too long (at most " + std::to_string(FConfig.MaxChatLength) + " characters)");
        return;
    }
    // The top bit is dropped, so 0x82 is handled as 2. Frames are sent with this masked value and
    // not with the client's own.
    const uint8_t kind = c.Param() & 0x7F;
    // Whatever the client wrote as the sender, a line is always sent under its author's own name.
    chat->Sender = s.User.Name;
    switch (kind) {
    case mkPublic:
    case mkAction: {
        TGameRoom* room = FindRoom(s.RoomId);
        // The room comes from the session, not from the command, so nobody can speak in a room
        // they are not in.
        if (!room) {
            SendServerText(s, "You are not in a room");
            return;
        }
        // A public line has no recipient; whatever the client put there is not passed on.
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
        // Lookup ignores letter case, so the name is replaced by the one the target logged on
        // with: a line to ANNA goes out to Anna.
        chat->Recipient = target->User.Name;
        auto frame
            = ServerFrame(scChat, { .RoomId = target->RoomId, .UserId = s.User.Id, .Param = kind }, *chat);
        target->Send(frame);
        // The author of a private line gets a copy, marked with the sender "self" and naming the
        // recipient. A private notice is sent without one.
        if (kind == mkPrivate) {
            TChatPayload echo { "self", target->User.Name, chat->Text };
            auto copy = ServerFrame(scChat, { .RoomId = s.RoomId, .UserId = s.User.Id, .Param = kind }, echo);
            s.Send(copy);
        }
        return;
    }
    case mkBroadcast: {
        // The right is read from the session's account kind, which the command cannot influence.
        if (s.User.Kind != akAdministrator) {
            SendServerText(s, "Only administrators may broadcast");
            return;
        }
        chat->Recipient.clear();
        auto frame = ServerFrame(scChat, { .RoomId = -1, .UserId = s.User.Id, .Param = kind }, *chat);
        const TFrameBytes bytes = SharedFrameBytes(frame);
        // Goes over all sessions and not the rooms, so users in no room are reached too, and the
        // sender as well.
        for (auto& [id, other] : FSessions)
            if (other->LoggedOn)
                other->Send(bytes);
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
    // Finds the room by the session and tells the user when there is none, so callers simply
    // return on null without a message of their own.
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
    // Takes the instructions in turn: with three of them the indices run 0, 1, 2, 0. The empty
    // list is handled above, as a remainder by zero is undefined.
    return list[FNextInstruction++ % list.size()];
}

// Adds the change to the session if the user is online and to the store if the user is a member.
// Returns true when the new tokens lift an online user to a higher rank; for a user offline it is
// false.
bool TOruServer::AddStats(int32_t userId, const TStatsDelta& d)
{
    TSession* online = FindOnline(userId);
    bool rankUp = false;
    if (online) {
        TMember& u = online->User;
        // The rank must be read before the tokens change, as it is worked out from them.
        const int32_t before = RankFor(u.Tokens, u.Kind).Index;
        u.Tokens += d.Tokens;
        u.Points += d.Points;
        u.Statistic += d.Statistic;
        u.CaptionsSent += d.CaptionsSent;
        u.CaptionsWon += d.CaptionsWon;
        rankUp = RankFor(u.Tokens, u.Kind).Index > before;
        // A guest has no account, so the figures live and end with the session.
        if (u.Kind == akGuest)
            return rankUp;
    }
    // A failing store is logged and not passed on, so the game that reported the result goes on;
    // the session keeps the new figures.
    try {
        FAccounts.AddStats(userId, d);
    } catch (const std::exception& e) {
        Log("could not store the statistics of user " + std::to_string(userId) + ": " + e.what());
    }
    return rankUp;
}

// ---- profiles
// ----------------------------------------------------------------------------------------------

void TOruServer::HandleProfile(TSession& s, const TOruCommand& c)
{
    const auto update = ReadRecord<TProfileUpdate>(c);
    if (!update) {
        SendServerText(s, "Profile not saved: the profile command is malformed");
        return;
    }
    if (s.User.Kind == akGuest) {
        SendServerText(s, "Guests cannot change a profile; register a nickname to have one");
        return;
    }
    // The user id comes from the client, so it must match the session's own before anything is
    // done with it.
    if (update->UserId != s.User.Id) {
        SendServerText(s, "Profile not saved: you can only change your own profile");
        return;
    }
    // One save at a time: the flag is raised below and lowered by SaveProfile, ProfileNotSaved or
    // ProfileSession. A path that ended without one of them would block the user's later saves.
    if (s.ProfilePending) {
        SendServerText(s, "Profile not saved: the profile sent before is still being saved");
        return;
    }
    const std::string& address = s.Conn->Address();
    // Wrong passwords here count together with those at logon, so the profile command cannot be
    // used to go on guessing once the limit is reached.
    if (!FLogonGuard.Allowed(s.User.Id, address, Clock().MonotonicMs())) {
        SendServerText(s, "Profile not saved: too many wrong passwords from your address; try again later");
        return;
    }
    const auto member = FAccounts.Credentials(s.User.Name);
    if (!member) {
        SendServerText(s, "Profile not saved: your account no longer exists");
        return;
    }
    s.ProfilePending = true;
    // A new password is hashed only after the current one has passed, as a job of its own.
    CheckPassword(*member, address, update->Password,
        [this, connId = s.Conn->Id(), update = *update, address](std::optional<bool> ok) {
            // The check ends some time after the command, when the client may have gone, so the
            // session is found again by its connection id and not captured.
            TSession* session = ProfileSession(connId, update.UserId);
            if (!session)
                return;
            // Three outcomes: no value when the check could not be run, false for a wrong
            // password, true when it passed. Only a wrong password is logged.
            if (!ok || !*ok) {
                if (ok)
                    Log("profile of " + Quoted(session->User.Name) + " not saved: wrong password");
                ProfileNotSaved(
                    *session, ok ? "the current password is wrong" : "the server is busy; try again later");
                return;
            }
            // Without a new password no second job is needed; the empty hash tells SaveProfile so.
            if (update.NewPassword.empty()) {
                SaveProfile(*session, update, {});
                return;
            }
            // Runs on a password thread, so it works on copies and touches no session. The result
            // goes back through FIo, because sessions belong to the network thread.
            const bool queued = FPasswords.Submit(address, [this, connId, update] {
                std::string hash;
                std::string problem;
                try {
                    hash = FAccounts.Hash(update.NewPassword);
                } catch (const std::exception& e) {
                    problem = e.what();
                }
                asio::post(FIo, [this, connId, update, hash, problem] {
                    if (TSession* session = ProfileSession(connId, update.UserId))
                        problem.empty() ? SaveProfile(*session, update, hash)
                                        : ProfileNotSaved(*session, problem);
                });
            });
            // The job was not taken, so its answer will not come; without this the save would stay
            // pending.
            if (!queued)
                ProfileNotSaved(*session, "the server is busy; try again later");
        });
}

// Finds the session a finished password job belongs to, or null when its result no longer matters:
// the connection is gone, the server is stopping, or another user is on it.
TSession* TOruServer::ProfileSession(uint64_t connId, int32_t userId)
{
    const auto it = FSessions.find(connId);
    if (it == FSessions.end() || FStopping)
        return nullptr;
    TSession& session = *it->second;
    // The connection is still open but the user who asked has left it. The flag is lowered so that
    // whoever logs on next can save a profile.
    if (!session.LoggedOn || session.User.Id != userId) {
        session.ProfilePending = false;
        return nullptr;
    }
    return &session;
}

void TOruServer::ProfileNotSaved(TSession& session, const std::string& why)
{
    session.ProfilePending = false;
    SendServerText(session, "Profile not saved: " + why);
}

void TOruServer::SaveProfile(TSession& session, const TProfileUpdate& update, const std::string& newHash)
{
    // Lowered before the store is called, so an exception there does not leave the save pending
    // for good.
    session.ProfilePending = false;
    const TProfileChange change { update.FullName, update.ContactInfo, update.About, update.TimeBias,
        newHash };
    // The store comes first: if it throws, the session keeps the old values and still agrees with
    // it.
    FAccounts.UpdateProfile(session.User.Id, change);
    session.User.FullName = change.FullName;
    session.User.Contact = change.Contact;
    session.User.About = change.About;
    session.User.TimeBias = change.TimeBias;
    Log("profile of " + Quoted(session.User.Name) + " saved" + (newHash.empty() ? "" : ", new password"));
    auto frame = ServerFrame(scProfileSaved, { .RoomId = session.RoomId, .UserId = session.User.Id });
    session.Send(frame);
}

size_t TOruServer::BotsRunning()
{
    // Asked of the network thread; when it does not answer in time, the result is 0.
    return OnNetworkThread([this] { return FBots.Running(); }).value_or(0);
}

// ---- the HTTP side
// -----------------------------------------------------------------------------------------

template <class F> auto TOruServer::OnNetworkThread(F f) -> std::optional<decltype(f())>
{
    // For other threads only: called on the network thread it would wait two seconds for a task
    // that cannot start meanwhile, and return nullopt.
    return CallOn(FIo, std::chrono::seconds(2), std::move(f));
}

// Checks a name and password for the HTTP side in three steps: the account and the limit on the
// network thread, the slow password check on a password thread, and the outcome posted back to the
// guard. The calling thread waits for the first two.
IHttpHost::TMemberCheck TOruServer::CheckMember(
    const std::string& name, const std::string& password, const std::string& address)
{
    // The task may outlive this call when the server is slow to answer, so it holds copies.
    const auto lookup = OnNetworkThread(
        [this, name, address]() -> std::pair<TCheck, std::optional<TCredentials>> {
            if (FStopping)
                return { TCheck::Unavailable, std::nullopt };
            if (auto member = FAccounts.Credentials(name)) {
                // Allowed and Started run within one task, so two requests at once cannot both
                // take the last try.
                if (!FLogonGuard.Allowed(member->Id, address, Clock().MonotonicMs()))
                    return { TCheck::Blocked, std::nullopt };
                // Counted as under way until the outcome is back.
                FLogonGuard.Started(member->Id, address);
                return { TCheck::Member, std::move(member) };
            }
            // No such member: a guest online under the name is told apart from a name nobody has.
            const TSession* online = FindOnline(name);
            return { online && online->User.Kind == akGuest ? TCheck::Guest : TCheck::Refused, std::nullopt };
        });
    // No value means the network thread did not answer in time and nothing was counted.
    if (!lookup)
        return {};
    // Without credentials the first step has already settled the answer, and Started was not
    // called.
    if (!lookup->second)
        return { lookup->first };
    const TCredentials member = *lookup->second;
    // An empty password is wrong without spending a job on it, but it still goes through Finished
    // below like any other failure.
    const std::optional<bool> ok
        = password.empty() ? std::optional(false) : FPasswords.Run(address, [hash = member.Hash, password] {
              return TAccountStore::CheckPassword(hash, password);
          });
    // Posted before the test of ok, because Started must be matched in every case or the pending
    // check would use up one try for good. The guard is used on the network thread only, hence the
    // post.
    asio::post(FIo, [this, id = member.Id, address, passed = ok.value_or(false)] {
        FLogonGuard.Finished(id, address, passed, Clock().MonotonicMs());
    });
    if (!ok)
        return {};
    return { *ok ? TCheck::Member : TCheck::Refused, member.Id };
}

// Returns the URL the member had before. No value comes back both when there is no such member and
// when the network thread did not answer.
std::optional<std::string> TOruServer::SetPhoto(int32_t memberId, const std::string& url)
{
    const auto previous = OnNetworkThread([this, memberId, url]() -> std::optional<std::string> {
        const auto member = FAccounts.FindById(memberId);
        if (!member)
            return std::nullopt;
        FAccounts.SetPhotoUrl(memberId, url);
        // The session has its own copy of the member, which whois reads while the user is online.
        if (TSession* online = FindOnline(memberId))
            online->User.PhotoUrl = url;
        return member->PhotoUrl;
    });
    return previous ? *previous : std::nullopt;
}

// A name counts as taken by a member or by anyone online, guests included. No value means the
// question could not be asked, which is not the same as free.
std::optional<bool> TOruServer::NameTaken(const std::string& name)
{
    return OnNetworkThread(
        [this, name] { return FAccounts.PasswordHash(name).has_value() || FindOnline(name); });
}

// Hashing is slow by design, so it runs on a password thread under the address's share of the
// queue, and not on the network thread, where it would hold up the game.
std::optional<std::string> TOruServer::HashPassword(const std::string& password, const std::string& address)
{
    return FPasswords.Run(address, [this, password] { return FAccounts.Hash(password); });
}

// An empty text means registered, any other text is the reason to show, and no value means the
// network thread did not answer in time, in which case nothing was stored.
std::optional<std::string> TOruServer::RegisterMember(const std::string& name, const std::string& hash)
{
    return OnNetworkThread([this, name, hash]() -> std::string {
        if (FStopping)
            return "The server is shutting down; the nickname was not registered";
        // Asked again although NameTaken may have said free: the name could have gone while the
        // password was hashed. Test and insertion share one task on the network thread, so two
        // requests for the same name cannot both pass.
        if (FAccounts.Find(name) || FindOnline(name))
            return "The nickname " + name + " is taken";
        try {
            FAccounts.AddHashed(name, hash, akMember, Clock().Now(), FServerBias);
        } catch (const std::exception& e) {
            Log("could not register " + Quoted(name) + ": " + e.what());
            return "The nickname could not be registered; try again later";
        }
        return {};
    });
}

} // namespace oru
