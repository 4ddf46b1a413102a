#pragma once

#include "engine/GameStandings.h"
#include "engine/NameList.h"
#include "engine/OruClientRoom.h"
#include "engine/OruGetHttpThread.h"
#include "engine/OruMessage.h"
#include "engine/OruSharedState.h"
#include "engine/OruTcpThread.h"
#include "engine/Reconnect.h"
#include "engine/RoundRecorder.h"
#include "engine/TcpTransport.h"
#include "protocol/OruCommand.h"
#include "protocol/Records.h"
#include "protocol/UserInfo.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oru {

// The error of a blocking wait that the windows' Cancel or Exit ended.
inline constexpr const char* UserCancelText = "User cancel";

// The client engine: one per process. It owns the game connection, the reader thread, the outgoing
// and received queues, and everything the interface thread reads about the session.
class TOruClient {
public:
    TOruClient();
    ~TOruClient();
    TOruClient(const TOruClient&) = delete;
    TOruClient& operator=(const TOruClient&) = delete;

    // The groups below name the file that implements each.

    // ---- Events: empty when unassigned, raised only on the interface thread ----------------------
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    // Raised before each connect attempt and while blocking waits spin, so the window stays alive.
    // Also reports the photo upload's progress, between OnWorkBegin and OnWorkEnd.
    TWorkEvent OnWork;
    TWorkBeginEvent OnWorkBegin;
    TWorkEndEvent OnWorkEnd;
    // Sees every received frame as the tick hands it to Dispatch.
    std::function<void(const TOruCommand&)> OnDispatch;

    // ---- Connection (interface thread; OruClient.cpp) -------------------------------------------
    // Connects to host, or to ServerHost() when host is empty, at ServerPort(); throws ETcpError.
    void Connect(const std::string& host = {});
    void Disconnect();
    // Clears the stop flag and runs the reader thread and the main timer.
    void Start();
    bool IsConnected() const;

    const std::string& ServerHost() const { return FServerHost; }
    void SetServerHost(const std::string& host) { FServerHost = host; }
    int ServerPort() const { return FServerPort; }
    void SetServerPort(int port) { FServerPort = port; }
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int ms) { FReadTimeout = ms; }
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int ms) { FConnectTimeout = ms; }
    double ConnectedAt() const { return FConnectedAt; }
    double DisconnectedAt() const { return FDisconnectedAt; }
    int LocalBias() const { return FLocalBias; }

    // ---- Server discovery (interface thread; OruClient.cpp over Discovery.cpp) ------------------
    // Fetches the server-address list (AddressListUrl) and takes host, port and versions from it,
    // calling OnWork every 10 ms while it waits. True when the list had a line; throws
    // std::runtime_error with the reception error's text when it cannot be fetched.
    bool ResolveServerAddress();
    double LatestClientVersion() const { return FLatestClientVersion; }
    double ServerVersion() const { return FServerVersion; }

    // ---- Proxy of the HTTP transfers; each transfer copies them when it starts (OruHttpCurl.cpp) -
    bool UseProxy() const { return FUseProxy; }
    void SetUseProxy(bool use) { FUseProxy = use; }
    const std::string& ProxyServer() const { return FProxyServer; }
    void SetProxyServer(const std::string& server) { FProxyServer = server; }
    int ProxyPort() const { return FProxyPort; }
    void SetProxyPort(int port) { FProxyPort = port; }
    const std::string& ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const std::string& name) { FProxyUsername = name; }
    const std::string& ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const std::string& password) { FProxyPassword = password; }
    // Copies the proxy fields onto an HTTP client.
    void ApplyProxySettings(CURL* http) const { oru::ApplyProxySettings(http, ProxySettings()); }

    // ---- Connection parameters in oru.ini of the profile's StoreFolder (OruClient.cpp) ----------
    // Reads the TCP time-outs and the proxy settings, writing the profile's default file first when
    // there is none. The start-up calls it once, right after creating the engine; throws
    // std::runtime_error when the file cannot be read.
    void LoadConnectionSettings();
    // Writes the five proxy keys, the password in its protected form. The shutdown calls it once,
    // right before destroying the engine. Never throws: a failure goes to OnSettingsError (the error
    // log when unassigned). Does nothing unless LoadConnectionSettings has read the file.
    void SaveProxySettings();
    // Raised with the message when the proxy settings cannot be written; the interface shows it.
    std::function<void(const std::string&)> OnSettingsError;

    // ---- HTTP transfers (interface thread; OruGetHttpThread.cpp, OruPhotoUpload.cpp) ------------
    // A handle stays valid until it is released. LoadRoundPicture and UploadPhoto are in OruClient.cpp.
    TOruGetHttpThread* StartHttpGet(const std::string& url, bool convert, int tries)
    {
        return FHttpTransfers.StartHttpGet(url, convert, tries, ProxySettings());
    }
    bool HttpDone(const TOruGetHttpThread* handle) const { return FHttpTransfers.HttpDone(handle); }
    std::string HttpError(const TOruGetHttpThread* handle) const { return FHttpTransfers.HttpError(handle); }
    const std::string* HttpResult(const TOruGetHttpThread* handle) const
    {
        return FHttpTransfers.HttpResult(handle);
    }
    const QImage* HttpImage(const TOruGetHttpThread* handle) const
    {
        return FHttpTransfers.HttpImage(handle);
    }
    void ReleaseHttp(TOruGetHttpThread* handle) { FHttpTransfers.ReleaseHttp(handle); }
    void ReleaseAllHttp() { FHttpTransfers.ReleaseAllHttp(); }
    // The stall limit of the downloads started from now on (HttpLowSpeedSeconds); tests shorten it.
    void SetHttpLowSpeedLimit(long bytesPerSecond, long seconds)
    {
        FHttpTransfers.SetLowSpeedLimit(bytesPerSecond, seconds);
    }
    static std::string EncodeUrlSpaces(std::string_view text) { return oru::EncodeUrlSpaces(text); }
    // Starts the download of the current room's picture, decoded on its thread into an image fitted to
    // `fit` (HttpImage); none outside a room.
    TOruGetHttpThread* LoadRoundPicture(int tries, QSize fit);
    // Uploads the picture as the user's photo under UserName with the given password. Returns the
    // server's reply, or the error's message when the post failed; empty for a picture without width
    // or height. Blocks the interface thread; progress goes to OnWorkBegin, OnWork and OnWorkEnd.
    std::string UploadPhoto(const QImage& picture, const std::string& password);

    // ---- Stop flag, error channel and log (any thread; the shared state, OruSharedState.cpp) ---
    // Sets the stop flag and asks the reader thread to end (OruClient.cpp).
    void Stop();
    // Sets or clears the stop flag only: while set, the reader neither sends nor reads. Setting it is
    // also the windows' request (Cancel, Exit) that a blocking wait end with "User cancel".
    void SetStopped(bool stopped)
    {
        FShared.Stopped = stopped;
        FShared.CancelRequested = stopped;
    }
    bool Stopped() const { return FShared.Stopped; }
    std::string LastError() const { return FShared.LastError.Get(); }
    void SetLastError(const std::string& text) { FShared.LastError.Set(text); }
    // Stamp of the most recent confirmation that matched a frame waiting for one.
    double LastConfirmed() const { return FShared.LastConfirmed; }
    void SetLastConfirmed(double stamp) { FShared.LastConfirmed = stamp; }
    // Appends "[E] <date-time>: <text>" to the in-memory error log, which keeps the newest MaxLogLines.
    void LogError(const std::string& text) { FShared.LogError(text); }
    std::vector<std::string> LogLines() const { return FShared.LogLines(); }
    static constexpr size_t MaxLogLines = TOruSharedState::MaxLogLines;

    // Why the server's side ended the last connection: the last server text among the frames it sent
    // before the end, else the error that ended it. Empty after an end the client chose, and from the
    // next Connect until the next end.
    const std::string& DisconnectReason() const { return FDisconnectReason; }
    // True when DisconnectReason is the server's own text (a kick, a ban, a shutdown notice) rather than
    // an error of the connection or of a reconnect.
    bool DisconnectReasonIsServerText() const
    {
        return !FDisconnectReason.empty() && FDisconnectReason == FDisconnectServerText;
    }

    // ---- Queues (the shared state, OruSharedState.cpp) ------------------------------------------
    // Queues a command for sending; the queue owns it from now on. Nothing is queued for nullptr.
    void SendCommand(std::unique_ptr<TOruCommand> command)
    {
        if (command)
            FShared.Outgoing.Add(std::move(command));
    }
    // True while a command with exactly this code byte waits in the outgoing queue (not yet sent).
    bool IsQueued(uint8_t code) const { return FShared.Outgoing.ContainsCode(code); }
    void ClearReceived() { FShared.Received.Clear(); }
    void ClearOutgoing() { FShared.Outgoing.Clear(); }
    size_t ReceivedCount() const { return FShared.Received.Count(); }
    size_t ReceivedBytes() const { return FShared.Received.Bytes(); }

    // The most the received queue holds, in frames and in frame bytes (see TOruSharedState).
    static constexpr size_t MaxReceivedFrames = TOruSharedState::MaxReceivedFrames;
    static constexpr size_t MaxReceivedBytes = TOruSharedState::MaxReceivedBytes;
    // Other limits, for tests; 0 means none.
    void SetReceivedLimits(size_t maxFrames, size_t maxBytes)
    {
        FShared.Received.SetLimits(maxFrames, maxBytes);
    }

    // ---- Reader side (the reader thread's, OruTcpThread.cpp) ------------------------------------
    // The thread itself works on the shared state, the frame reader and the connection; these are the
    // same steps for callers that stand in for it while no reader thread runs.
    std::unique_ptr<TOruCommand> TakeOutgoing() { return FShared.Outgoing.TakeFirst(); }
    // Queues a received frame; when the queue is full, the frame is dropped and the connection is to end
    // with ReceivedOverflowText.
    void AddReceived(std::unique_ptr<TOruCommand> command) { FShared.AddReceived(std::move(command)); }
    // Returns at most one received frame, waiting up to timeoutMs for bytes when none is buffered.
    std::unique_ptr<TOruCommand> ReadCommand(int timeoutMs)
    {
        return FFrames.ReadCommand(FTcp.get(), timeoutMs);
    }
    // Serialises the command and writes it in one write.
    void WriteCommand(TOruCommand& command) { oru::WriteCommand(FTcp.get(), command); }
    // Bytes held for parsing; read it only while no reader thread runs.
    size_t ReceiveBufferSize() const { return FFrames.BufferSize(); }

    // ---- Main timer (interface thread; OruClient.cpp) -------------------------------------------
    // One 61 ms tick: frees a finished reader, reports the reader's error, dispatches one frame, or
    // more while a backlog is waiting. When the server has ended the connection, the frames it sent
    // before are dispatched first, then the room is left and OnDisconnected raised.
    void tmMainTimer();
    // While more frames than this wait, a tick goes on dispatching, until BacklogBudgetMs are spent.
    static constexpr size_t BacklogThreshold = 16;
    static constexpr int64_t BacklogBudgetMs = 5;
    // The application's timer ticks only while this is true.
    bool MainTimerEnabled() const { return FMainTimerEnabled; }
    static constexpr int MainTimerIntervalMs = 61;
    bool HasReader() const { return FReader != nullptr; }

    // ---- Dispatch of received frames (interface thread; OruClientDispatch.cpp) ------------------
    // Applies one server frame to the model and raises the events it calls for.
    void Dispatch(const TOruCommand& command);

    // ---- Session: logon and logout (OruClientSession.cpp) ---------------------------------------
    // Sends csLogon and waits, running OnWork, until the reply is applied. Throws std::runtime_error with
    // "User cancel", "Logon reply timeout" or the server's text. Does nothing when not connected.
    void Logon(const std::string& userName, const std::string& password, uint8_t accountKind);
    // Sends csLogout and waits for the confirmation of its own stamp. Throws "User cancel", "Logout reply
    // timeout" or the server's text. Does nothing when not connected or not logged on.
    void Logout();
    std::string UserName() const;
    int32_t MyUserId() const { return FUser.UserId(); }
    uint8_t AccountKind() const;
    std::string MyRankName() const;
    std::string MyPhotoUrl() const;
    const TORUUserInfo& User() const { return FUser; }
    bool LoggedOn() const { return FLoggedOn; }
    bool NeverLoggedOn() const { return FNeverLoggedOn; }
    int32_t ServerBias() const { return FServerBias; }
    const std::string& WelcomeText() const { return FWelcomeText; }

    std::function<void()> OnLogon;

    // ---- Reconnect after a lost connection (OruClientReconnect.cpp) ------------------------------
    // The automatic mode: a logged-on session whose connection is lost without a refusal from the
    // server logs on again on the schedule of ReconnectDelayMs and goes back to its room; until then
    // the session keeps its room and no end is reported. Off, a loss ends the session at once.
    // In this mode a frame left unconfirmed after its last resend ends the connection as lost.
    void SetAutoReconnect(bool on)
    {
        FReconnect.Automatic = on;
        FShared.EndOnResendLimit = on;
    }
    bool AutoReconnect() const { return FReconnect.Automatic; }
    // True from the loss until the session is back in its room or the reconnect gives up.
    bool Reconnecting() const { return FReconnect.Phase != TReconnectPhase::Idle; }
    TReconnectPhase ReconnectPhase() const { return FReconnect.Phase; }
    int ReconnectTry() const { return FReconnect.Try; }
    // Milliseconds until the awaited try; 0 while a try runs.
    int64_t ReconnectDueInMs() const;
    // Ends a reconnect; the session ends as a lost one always has (OnRoomLeft, OnDisconnected), and
    // DisconnectReason keeps the loss.
    void CancelReconnect() { StopReconnect(); }
    // True while no connection runs and the logon of the last session, lost rather than ended by the
    // client, can be repeated by LogonAgain.
    bool CanLogonAgain() const;
    // Logs on as the lost session did (as Logon: blocks, throws), then brings the user back to the room
    // of the lost session. Connect and Start first, as for Logon.
    void LogonAgain();
    // Raised when the wait for a try begins, with its number and its delay.
    std::function<void(int tryNumber, int64_t delayMs)> OnReconnecting;
    // Raised once the session is back in its room (or in none, when that room is gone).
    std::function<void()> OnReconnected;

    // ---- Session: rooms (OruClientDispatch.cpp) and requests (OruClientSession.cpp) -------------
    int RoomCount() const { return static_cast<int>(FRooms.size()); }
    const TOruClientRoom& Rooms(int index) const { return *FRooms.at(static_cast<size_t>(index)); }
    // 0 gives the lobby; otherwise the listed room with the id, or nullptr.
    TOruClientRoom* FindRoom(int32_t roomId);
    TOruClientRoom* CurrentRoom() const { return FRoom.get(); }
    int32_t CurrentRoomId() const;
    bool IsCurrentRoom(int32_t roomId) const { return roomId == CurrentRoomId(); }
    TOruClientRoom& Lobby() { return *FLobby; }

    void RequestRoomsList();
    // Leaves the current room first; the model switches rooms when the server reports the join.
    void JoinRoom(int32_t roomId);
    // -1 stands for the current room. The room is dropped when the server answers.
    void LeaveRoom(int32_t roomId);
    void RequestUsers(int32_t roomId);
    void RequestUserInfo(const std::string& userName);
    // typingMs: whole milliseconds since the caption editor opened for this round.
    void SendCaption(const std::string& text, int64_t typingMs);
    void RetractCaption();
    void SendVote(int captionIndex);
    void SubmitProfile(const TProfileUpdate& profile);
    // The name requests of the slash commands: csWhois, csWhereIs, csIpRequest, csKick, csBan, csKickBan,
    // csUnban.
    void SendNameRequest(uint8_t code, const std::string& userName);
    void SendServerControl(uint8_t kind, int32_t delay, const std::string& announcement);
    // csUptime and csBootAll.
    void SendRoomRequest(uint8_t code);
    void SendAway(bool away);

    // A local kind-6 line, stored in the current room when there is one, and announced.
    void AddNotice(const std::string& text, const std::string& source);
    // A local kind-5 error line, the same way.
    void AddError(const std::string& text, const std::string& source);

    std::function<void()> OnRoomsList;
    std::function<void(int32_t room, double stamp)> OnRoomJoined, OnRoomLeft, OnUserChanged, OnUsersList,
        OnRoomState, OnVotingCaptions, OnResultCaptions, OnRoundWinner;
    // kind is the frame's whole Param byte; message is nullptr when the line was not stored.
    std::function<void(
        uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender, int32_t room)>
        OnMessage;
    std::function<void(int32_t room, int32_t zero, int32_t value)> OnCaptionAccepted;
    std::function<void(int32_t room, int32_t value)> OnCaptionRetracted;
    std::function<void(int32_t room, int accepted, int captionIndex, int32_t value)> OnVoteResult;
    std::function<void(const TFullUserRecord& record)> OnUserInfo;
    std::function<void(const TWhereIsReply& reply)> OnWhereIs;
    std::function<void(const TIpReply& reply)> OnUserIp;
    std::function<void()> OnProfileSaved, OnChatCleared, OnExit;
    std::function<void(int32_t zero)> OnCode4, OnCode26;
    std::function<void(const std::string& text)> OnCode15;

    // ---- Session: chat (OruClientChat.cpp; slash commands in SlashCommands.cpp) -----------------
    void SendMessage(uint8_t kind, const std::string& text, const std::string& recipient, int32_t roomId);
    void HandleChat(const TOruCommand& command);
    std::string DisplayText(const TOruMessage& message) const;
    // One line of the chat input: a public line or a slash command; never throws.
    void ParseInput(const std::string& text, int32_t roomId);
    void ClearChat();
    const std::string& LastPrivateSender() const { return FLastPrivateSender; }
    // Keeps the newest MaxHistoryLines.
    void AddHistory(const std::string& text);
    static constexpr size_t MaxHistoryLines = 500;
    std::string HistoryNext();
    std::string HistoryPrev();

    // ---- Session: ignore and buddy lists (OruClientLists.cpp) -----------------------------------
    void LoadIgnoreList();
    void SaveIgnoreList();
    // Replies as the chat shows them; a name that the list file could not hold is refused with an error.
    std::string IgnoreUser(const std::string& userName);
    std::string UnignoreUser(const std::string& userName);
    bool IsIgnored(const std::string& userName) const { return FIgnoreList.Contains(userName); }
    // The stored list of owner, or of the logged-on user when owner is empty.
    void LoadBuddyList(const std::string& owner = {});
    void SaveBuddyList();
    std::string AddBuddy(const std::string& userName);
    std::string RemoveBuddy(const std::string& userName);
    bool IsBuddy(const std::string& userName) const { return FBuddyList.Contains(userName); }
    const std::vector<std::string>& IgnoreList() const { return FIgnoreList.Names(); }
    const std::vector<std::string>& BuddyList() const { return FBuddyList.Names(); }

    // ---- Round history and the final standings notice (RoundRecorder.cpp, GameStandings.cpp) ----
    // Both watch every frame after it is applied; both are off until configured.
    TRoundRecorder& Recorder() { return FRecorder; }
    TGameStandings& Standings() { return FStandings; }

private:
    // ---- Connection, main timer and settings (OruClient.cpp) ------------------------------------
    void tcpConnected();
    void tcpDisconnected();
    void tcpStatus(TTcpStatus status);
    // What every end of the connection does on the interface thread.
    void ConnectionEnded();
    // Runs a list's save; a failure goes to OnSettingsError when shown and assigned, else to the log.
    void SaveListReported(void (TOruClient::*save)(), bool shown);
    // Dispatches the first received frame, and more while a backlog waits and the budget lasts.
    void DispatchReceived();
    // True when the reader's error means the connection is over.
    bool EndsConnection(const std::string& error) const;
    void FreeReader();
    TProxySettings ProxySettings() const
    {
        return { FUseProxy, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword };
    }

    // ---- Reconnect (OruClientReconnect.cpp): hooks of the connection, logon, dispatch and chat ----
    void RememberLogon(const std::string& userName, const std::string& password, uint8_t accountKind);
    // At the end of a connection: true when the reconnect keeps the session (nothing is reported).
    bool ReconnectKeepsSession(bool wasLoggedOn);
    // At the start of a tick: true when the tick is the reconnect's alone.
    bool ReconnectStep();
    // True when the reconnect entered the room itself.
    bool ReconnectEntersRoom(int32_t roomId, double stamp);
    void ReconnectRoomsListed();
    // True when the own leave of a room is the lobby passed on the way back: the kept room stays.
    bool ReconnectPassesRoom(int32_t roomId) const;
    // True when a chat line is not to be sent (and has been reported) because the session is away.
    bool ReconnectDropsChat(const std::string& text);
    // A vote cast while away, or queued when the connection was lost, is refused with a notice.
    bool ReconnectDropsVote(int captionIndex);
    void GiveBackVote(int32_t roomId, int captionIndex);
    void StopReconnect();
    void ReconnectWait(int tryNumber);
    void RunReconnectTry();
    void ReconnectFailed(const std::string& error);
    void GiveUpReconnect(const std::string& reason, bool refused);
    void BeginRejoin();
    void RejoinWithoutRoom(const std::string& notice);
    void ReconnectDone();
    void DropQueuedFrames();

    // ---- Session (OruClientSession.cpp) ---------------------------------------------------------
    // Stamps the frame, pauses 100 ms when asked (every builder does) and queues it; returns the stamp.
    double Queue(TOruCommandHeader header, const std::vector<uint8_t>& payload, bool pause = true);
    // Throws the error that ends a logon or logout wait, if there is one.
    void CheckWait();
    // The steps of Logon before its wait (queues csLogon) and after it.
    void BeginLogon(const std::string& userName, const std::string& password, uint8_t accountKind);
    void FinishLogon();

    // ---- Dispatch (OruClientDispatch.cpp) -------------------------------------------------------
    // The record of a received frame; a payload too short for it is dropped and logged.
    template <class T> std::optional<T> ReadPayload(const TOruCommand& command)
    {
        auto record = ReadRecord<T>(command);
        if (!record)
            DroppedPayload(command);
        return record;
    }
    void DroppedPayload(const TOruCommand& command);
    TOruClientRoom* RoomOf(const TOruCommand& command) const;
    void ApplyLogonReply(const TOruCommand& command);
    void HandleServerText(const TOruCommand& command);
    void HandleRoomsList(const TOruCommand& command);
    void HandleCaptionList(const TOruCommand& command, bool results);
    void HandleVoteAccepted(const TOruCommand& command);
    void EnterRoom(int32_t roomId, double stamp);
    // Leaves the current room as if the server had said so, with the given time as stamp.
    void RoomLeftHandling(double stamp);
    void AddLocalLine(uint8_t kind, const std::string& text, const std::string& source);

    // ---- Lists (OruClientLists.cpp) -------------------------------------------------------------
    bool IncludeTimeBeforeName() const;
    std::string ReadList(const char* file, const char* prefix, const std::string& owner) const;
    void WriteList(const char* file, const char* prefix, const TNameList& list) const;

    // ---- State shared with the reader thread ----------------------------------------------------
    // The queues, the stop flag, the error channel, the confirmations and the log: the only state that
    // the interface thread and the reader thread both touch.
    TOruSharedState FShared;

    // ---- The reader thread's own state (OruTcpThread.cpp) ---------------------------------------
    // The connection: replaced by Connect and closed by the interface thread, read and written only by
    // the reader thread, and never replaced while a reader runs.
    std::unique_ptr<ITcpTransport> FTcp;
    // The reader's parser and receive buffer; they outlive a reader so that a stopped reader loses no
    // partial frame.
    TOruFrameReader FFrames;
    // Declared after what it uses, so that it is gone before them.
    std::unique_ptr<TOruTcpThread> FReader;

    // ---- Connection and main timer (interface thread) -------------------------------------------
    std::string FServerHost = "localhost";
    int FServerPort = 0;
    bool FLoggedOn = false;
    bool FNeverLoggedOn = true;
    double FConnectedAt = 0;
    double FDisconnectedAt = 0;
    int FLocalBias = 0;
    bool FMainTimerEnabled = false;
    // The server's side ended the connection; the tick dispatches what it sent before reporting it.
    bool FEndPending = false;
    // The client ends the connection because the received queue is full: that is its reason, whatever
    // the server's texts among the queued frames say, and it is logged as the end is reported.
    bool FEndOverflow = false;
    std::string FDisconnectReason;
    // The text of the last frame dispatched when that frame was a server text: a server that ends the
    // connection right after its text gives its reason, even when the text was dispatched first.
    std::string FLastDispatchedServerText;
    // The server text DisconnectReason was last taken from; a later reason of another kind replaces it.
    std::string FDisconnectServerText;
    // The server's text ended the last connection: a refusal, which no reconnect follows.
    bool FDisconnectRefused = false;
    TReconnectState FReconnect;

    // ---- Connection parameters, discovery and HTTP transfers (interface thread) -----------------
    int FReadTimeout = -1;
    int FConnectTimeout = 0;
    double FLatestClientVersion = 0;
    double FServerVersion = 0;
    bool FUseProxy = false;
    std::string FProxyServer;
    int FProxyPort = 0;
    std::string FProxyUsername;
    std::string FProxyPassword;
    bool FSettingsLoaded = false;
    TOruHttpTransfers FHttpTransfers;

    // ---- Session, rooms, chat and lists (interface thread) --------------------------------------
    TORUUserInfo FUser;
    int32_t FServerBias = 0;
    std::string FWelcomeText;
    std::vector<std::unique_ptr<TOruClientRoom>> FRooms;
    std::unique_ptr<TOruClientRoom> FLobby
        = std::make_unique<TOruClientRoom>(this, true, TOruClientRoom::LobbyRecord());
    std::unique_ptr<TOruClientRoom> FRoom;
    std::string FLastPrivateSender;
    std::deque<std::string> FHistory;
    int32_t FHistoryIndex = -1;
    TNameList FIgnoreList;
    TNameList FBuddyList;

    // Last, so that the recorder's thread has ended before anything else goes.
    TGameStandings FStandings { *this };
    TRoundRecorder FRecorder { *this };
};

} // namespace oru
