#pragma once

#include "server/AccountStore.h"
#include "server/BotKeeper.h"
#include "server/GameRoom.h"
#include "server/HttpSide.h"
#include "server/LogonGuard.h"
#include "server/OnlineUsers.h"
#include "server/PasswordPool.h"
#include "server/PictureFolder.h"
#include "server/ServerConfig.h"
#include "server/Session.h"
#include "server/WriterPool.h"

#include <asio.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace oru {

// The game server: accepts connections, logs users on, keeps the rooms and runs their games, and serves
// its HTTP side. Everything runs on the one thread that calls Run(); password checks run on the password
// threads and HTTP requests on the HTTP side's threads, and both hand their results back to it. The
// writer threads only write the frames the network thread has queued (TServerConnection).
class TOruServer final : private IGameHost, private IHttpHost {
public:
    TOruServer(TServerConfig config, TAccountStore& accounts);
    ~TOruServer() override;
    TOruServer(const TOruServer&) = delete;
    TOruServer& operator=(const TOruServer&) = delete;

    // Binds the game port and the HTTP port (0 picks a free one) and starts accepting; throws on failure.
    void Start();
    uint16_t Port() const { return FPort; }
    uint16_t HttpPort() const { return FHttp.Port(); }
    // The bytes queued for every client together and not yet written (any thread).
    size_t QueuedOutputBytes() const { return FOutputBudget.QueuedBytes.load(std::memory_order_relaxed); }
    // Thread-safe: the number of bot processes running.
    size_t BotsRunning();
    // Runs the network thread until Stop. Stops on SIGINT and SIGTERM when handleSignals is set, and
    // restarts (RestartRequested) on SIGHUP, so the configuration is read again.
    void Run(bool handleSignals = false);
    // Thread-safe: ends every game, says goodbye to every client and makes Run return.
    void Stop();
    // After Run has returned: an administrator asked for a restart.
    bool RestartRequested() const { return FRestart; }

    // One line per connection, logon and error; never a password, never a control character.
    // Standard error unless replaced.
    std::function<void(const std::string&)> OnLog;

private:
    using THandler = void (TOruServer::*)(TSession&, const TOruCommand&);
    struct TCommandEntry {
        THandler Handler;
        bool NeedsLogon;
    };
    static const std::map<uint8_t, TCommandEntry>& Commands();

    // In OruServer.cpp: the network loop and dispatch, then rooms, chat, the game, profiles and the HTTP
    // side; logon and moderation follow, each in a file of its own.
    void Accept();
    // After a failed accept: tries again at once, or after a pause growing while descriptors are short.
    void AcceptFailed(const std::error_code& ec);
    // The connections from one address have reached the limit: tells the client and closes it.
    void RefuseConnection(asio::ip::tcp::socket socket, const std::string& address, size_t open);
    void ConnectionEnded(const std::string& address);
    // The output queued for every client together is above its budget: closes the connections that have
    // taken least of theirs until it is back within it.
    void RelieveOutput();
    void Log(const std::string& line) override;
    void OnFrame(TServerConnection& conn, const TOruCommand& command);
    void OnClosed(TServerConnection& conn, const std::string& reason);
    void Shutdown();

    // Room and user requests.
    void HandleAway(TSession& s, const TOruCommand& c);
    void HandleRoomsRequest(TSession& s, const TOruCommand& c);
    void HandleJoin(TSession& s, const TOruCommand& c);
    void HandleLeave(TSession& s, const TOruCommand& c);
    void HandleUsersRequest(TSession& s, const TOruCommand& c);
    void SendUsersListTo(TSession& s, const TGameRoom& room);
    void HandleWhois(TSession& s, const TOruCommand& c);
    void HandleWhereIs(TSession& s, const TOruCommand& c);
    // Chat and the game.
    void HandleChat(TSession& s, const TOruCommand& c);
    void HandleCaption(TSession& s, const TOruCommand& c);
    void HandleRetractCaption(TSession& s, const TOruCommand& c);
    void HandleVote(TSession& s, const TOruCommand& c);
    // Profiles.
    void HandleProfile(TSession& s, const TOruCommand& c);
    void SaveProfile(TSession& s, const TProfileUpdate& update, const std::string& newHash);
    // The session a profile check was made for, while it is still logged on as that user.
    TSession* ProfileSession(uint64_t connId, int32_t userId);
    void ProfileNotSaved(TSession& s, const std::string& why);

    // Rooms.
    TGameRoom* FindRoom(int32_t id);
    TGameRoom& Lobby();
    TGameRoom* GameRoomFor(TSession& s, const TOruCommand& c);
    void EnterRoom(TSession& s, TGameRoom& room);
    void LeaveRoom(TSession& s);
    void SendNotice(TGameRoom& room, const std::string& text);

    TSession* FindOnline(const std::string& name);
    TSession* FindOnline(int32_t id);
    TRoomUser RoomUserOf(const TSession& s, const TGameRoom& room) const;
    TFullUserRecord FullRecordOf(const TMember& m, bool online) const;
    void SendServerText(TSession& to, const std::string& text) override;

    // IGameHost
    std::string NextPictureUrl() override;
    int32_t NextRoundId() override;
    std::string NextFinalInstruction() override;
    bool AddStats(int32_t userId, const TStatsDelta& delta) override;
    void SendUsersList(TGameRoom& room) override;

    // IHttpHost
    TMemberCheck CheckMember(
        const std::string& name, const std::string& password, const std::string& address) override;
    std::optional<std::string> SetPhoto(int32_t memberId, const std::string& url) override;
    std::optional<bool> NameTaken(const std::string& name) override;
    std::optional<std::string> HashPassword(const std::string& password, const std::string& address) override;
    std::optional<std::string> RegisterMember(const std::string& name, const std::string& hash) override;
    std::optional<TServerView> View() override; // OruServerWeb.cpp
    // Runs f on the network thread and waits for its result; nullopt when the server does not start it
    // within 2 s, and then it never runs.
    template <class F> auto OnNetworkThread(F f) -> std::optional<decltype(f())>;

    // Logon and logout (OruServerLogon.cpp).
    void HandleLogon(TSession& s, const TOruCommand& c);
    void HandleLogout(TSession& s, const TOruCommand& c);
    void LogonFailed(TSession& s, const std::string& name);
    void CompleteLogon(TSession& s, TMember user);
    void LogOff(TSession& s);
    // Checks a member's password on the password threads, as a job of the address, counting a failure
    // against the account from the address; then done runs on the network thread with the outcome
    // (nullopt: the check could not be queued). The caller has seen FLogonGuard allow the check.
    void CheckPassword(const TCredentials& member, const std::string& address, const std::string& password,
        std::function<void(std::optional<bool>)> done);

    // Moderation and server control (OruServerModeration.cpp).
    void HandleKick(TSession& s, const TOruCommand& c);
    void HandleBan(TSession& s, const TOruCommand& c);
    void HandleKickBan(TSession& s, const TOruCommand& c);
    void HandleUnban(TSession& s, const TOruCommand& c);
    void HandleBootAll(TSession& s, const TOruCommand& c);
    void HandleIpRequest(TSession& s, const TOruCommand& c);
    void HandleUptime(TSession& s, const TOruCommand& c);
    void HandleServerControl(TSession& s, const TOruCommand& c);
    bool RequireAdministrator(TSession& s, const std::string& what);
    // The online user named by a moderation command, or nullptr after telling the sender why not.
    TSession* ModerationTarget(
        TSession& s, const TOruCommand& c, const std::string& verb, const std::string& done);
    void Disconnect(TSession& target, const std::string& text, const std::string& reason);
    void RemoveFromRoom(TSession& target, const std::string& text);
    void RunServerControl(uint8_t kind);

    TServerConfig FConfig;
    TAccountStore& FAccounts;
    TOutputBudget FOutputBudget; // outlives every connection, which FIo's handlers may hold
    asio::io_context FIo;
    TWriterPool FWriters; // destroyed before FIo, whose sockets the writers' pending work may hold
    asio::ip::tcp::acceptor FAcceptor;
    asio::steady_timer FAcceptPause;
    int64_t FAcceptFailures = 0; // in a row, while the descriptors are short
    std::unordered_map<std::string, size_t> FConnectionsFrom; // address -> open game connections
    std::unordered_map<std::string, uint64_t> FRefusedFrom; // address -> refused since it reached the limit
    std::string FBotAddress; // the server's own bots connect from here, beside the limit per address
    size_t FBotCount = 0;
    bool FRoomsListCutLogged = false;
    // A room's users list as last built for everyone alike (a room small enough to list whole), with
    // what it was built from: answered again while every listed field is as it was, for a moment.
    struct TListedFields {
        int32_t Id = 0;
        uint8_t Kind = 0;
        int32_t Tokens = 0;
        int32_t Points = 0;
        uint8_t Status = 0;
        std::string Name;
        bool operator==(const TListedFields&) const = default;
    };
    struct TSharedUsersList {
        std::vector<TListedFields> From; // what each listed user's entry was made of, in order
        TFrameBytes Bytes;
        int64_t BuiltAtMs = 0;
    };
    std::unordered_map<int32_t, TSharedUsersList> FSharedUsersLists; // room id ->
    asio::signal_set FSignals;
    asio::steady_timer FShutdownDeadline;
    asio::steady_timer FControlTimer;
    TPasswordPool FPasswords;
    TLogonGuard FLogonGuard;
    uint16_t FPort = 0;
    bool FStopping = false;
    std::atomic<bool> FRestart = false;
    int64_t FStartedMs = 0;
    int32_t FServerBias = 0;

    uint64_t FNextConnectionId = 1;
    std::unordered_map<uint64_t, std::unique_ptr<TSession>> FSessions;
    std::map<int32_t, std::unique_ptr<TGameRoom>> FRooms; // id 0 is the lobby
    TPictureFolder FPictures;
    int32_t FNextRoundId = 1;
    size_t FNextInstruction = 0;
    TOnlineUsers FOnline;
    std::map<std::string, std::string> FBannedGuests; // lower-case name -> address, until the server ends
    THttpSide FHttp;
    TBotKeeper FBots;
};

} // namespace oru
