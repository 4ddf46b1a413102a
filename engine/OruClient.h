#pragma once

#include "engine/OruGetHttpThread.h"
#include "engine/TcpTransport.h"
#include "protocol/OruCommand.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace oru {

class TOruTcpThread;

// A list of commands shared between the reader thread and the interface thread. Every operation holds
// the lock for itself alone; a command belongs to whoever took it out.
class TCommandQueue {
public:
    void Add(std::unique_ptr<TOruCommand> command);
    std::unique_ptr<TOruCommand> TakeFirst();
    // True when a command whose whole code byte equals code is in the list.
    bool ContainsCode(uint8_t code) const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::deque<std::unique_ptr<TOruCommand>> FItems;
};

// A value read and written whole under its own lock.
template <typename T> class TLockedValue {
public:
    T Get() const
    {
        std::lock_guard lock(FLock);
        return FValue;
    }
    void Set(T value)
    {
        std::lock_guard lock(FLock);
        FValue = std::move(value);
    }

private:
    mutable std::mutex FLock;
    T FValue {};
};

// The client engine: one per process. It owns the game connection, the reader thread, the outgoing
// and received queues, and everything the interface thread reads about the session.
class TOruClient {
public:
    TOruClient();
    ~TOruClient();
    TOruClient(const TOruClient&) = delete;
    TOruClient& operator=(const TOruClient&) = delete;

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

    // ---- Connection (interface thread) ----------------------------------------------------------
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

    // ---- Server discovery (interface thread) ----------------------------------------------------
    // Fetches the server-address list (AddressListUrl) and takes host, port and versions from it,
    // calling OnWork every 10 ms while it waits. True when the list had a line; throws
    // std::runtime_error with the reception error's text when it cannot be fetched.
    bool ResolveServerAddress();
    double LatestClientVersion() const { return FLatestClientVersion; }
    double ServerVersion() const { return FServerVersion; }

    // ---- Proxy of the HTTP transfers; each transfer copies them when it starts ------------------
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

    // ---- Connection parameters in oru.ini of the profile's StoreFolder (interface thread) -------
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

    // ---- HTTP transfers (interface thread); a handle stays valid until it is released ----------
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
    void ReleaseHttp(TOruGetHttpThread* handle) { FHttpTransfers.ReleaseHttp(handle); }
    void ReleaseAllHttp() { FHttpTransfers.ReleaseAllHttp(); }
    static std::string EncodeUrlSpaces(std::string_view text) { return oru::EncodeUrlSpaces(text); }

    // ---- Stop flag and error channel (any thread) -----------------------------------------------
    // Sets the stop flag and asks the reader thread to end.
    void Stop();
    // Sets or clears the stop flag only: while set, the reader neither sends nor reads.
    void SetStopped(bool stopped) { FStopped = stopped; }
    bool Stopped() const { return FStopped; }
    std::string LastError() const { return FLastError.Get(); }
    void SetLastError(const std::string& text) { FLastError.Set(text); }
    // Stamp of the most recent confirmation that matched a frame waiting for one.
    double LastConfirmed() const { return FLastConfirmed; }
    void SetLastConfirmed(double stamp) { FLastConfirmed = stamp; }
    // Appends "[E] <date-time>: <text>" to the in-memory error log.
    void LogError(const std::string& text);
    std::vector<std::string> LogLines() const;

    // ---- Queues ---------------------------------------------------------------------------------
    // Queues a command for sending; the queue owns it from now on.
    void SendCommand(std::unique_ptr<TOruCommand> command);
    // True while a command with exactly this code byte waits in the outgoing queue (not yet sent).
    bool IsQueued(uint8_t code) const { return FOutgoing.ContainsCode(code); }
    void ClearReceived() { FReceived.Clear(); }
    void ClearOutgoing() { FOutgoing.Clear(); }
    size_t ReceivedCount() const { return FReceived.Count(); }

    // ---- Reader side (reader thread only) -------------------------------------------------------
    std::unique_ptr<TOruCommand> TakeOutgoing() { return FOutgoing.TakeFirst(); }
    void AddReceived(std::unique_ptr<TOruCommand> command) { FReceived.Add(std::move(command)); }
    // Returns at most one received frame, waiting up to timeoutMs for bytes when none is buffered.
    std::unique_ptr<TOruCommand> ReadCommand(int timeoutMs);
    // Serialises the command and writes it in one write.
    void WriteCommand(TOruCommand& command);
    // Bytes held for parsing; read it only while no reader thread runs.
    size_t ReceiveBufferSize() const { return FReceiveBuffer.Size(); }

    // ---- Main timer (interface thread) ----------------------------------------------------------
    // One 61 ms tick: frees a finished reader, reports the reader's error, dispatches one frame.
    void tmMainTimer();
    // The application's timer ticks only while this is true.
    bool MainTimerEnabled() const { return FMainTimerEnabled; }
    static constexpr int MainTimerIntervalMs = 61;
    bool HasReader() const { return FReader != nullptr; }

    // ---- Session ----------------------------------------------------------------------------------
    bool LoggedOn() const { return FLoggedOn; }
    bool NeverLoggedOn() const { return FNeverLoggedOn; }

    // ---- Dispatch of received frames (interface thread) -----------------------------------------
    void Dispatch(const TOruCommand& command);

private:
    void tcpConnected();
    void tcpDisconnected();
    void tcpStatus(TTcpStatus status);
    // What every end of the connection does on the interface thread.
    void ConnectionEnded();
    // Leaves the current room as if the server had said so, with the given time as stamp.
    void RoomLeftHandling(double stamp);
    // Writes the ignore lists to the settings file; the lists arrive with the name-list work.
    void SaveIgnoreList();
    void FreeReader();
    TProxySettings ProxySettings() const
    {
        return { FUseProxy, FProxyServer, FProxyPort, FProxyUsername, FProxyPassword };
    }

    // Transport state.
    std::unique_ptr<TOruTcpThread> FReader;
    std::string FServerHost = "localhost";
    int FServerPort = 0;
    bool FLoggedOn = false;
    TOruCommand FParser;
    std::atomic<bool> FStopped { false };
    TCommandQueue FReceived;
    TCommandQueue FOutgoing;
    std::atomic<double> FLastConfirmed { 0 };
    mutable std::mutex FLogLock;
    std::vector<std::string> FLog;
    TLockedValue<std::string> FLastError;
    bool FNeverLoggedOn = true;
    double FConnectedAt = 0;
    double FDisconnectedAt = 0;
    int FLocalBias = 0;
    TMemoryStream FReceiveBuffer;
    size_t FReceiveOffset = 0;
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

    std::unique_ptr<ITcpTransport> FTcp;
    bool FMainTimerEnabled = false;
};

} // namespace oru
