#include "engine/OruClient.h"

#include "engine/Discovery.h"
#include "engine/OruTcpThread.h"
#include "platform/DataProtection.h"
#include "profile/IniFile.h"
#include "profile/UserProfile.h"
#include "protocol/Clock.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace oru {

namespace {

// The text that the tick recognises as the end of the connection in the reader's error.
const char* const ConnectionResetText = "Connection reset by peer";
// Once this much of the receive buffer is parsed, the parsed bytes are dropped even though a partial
// frame follows, so a peer that never pauses cannot make the buffer grow without bound.
constexpr size_t ConsumedPrefixLimit = 64 * 1024;

std::string FormatDateTime(double dateTime)
{
    const double seconds = std::floor(DateTimeToUnix(dateTime) + 0.0005);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

int SystemTimeZoneBias()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return static_cast<int>(-local.tm_gmtoff / 60);
}

} // namespace

// ---- TCommandQueue ------------------------------------------------------------------------------

namespace {
size_t FrameBytes(const TOruCommand& command)
{
    return HeaderSize + command.PayloadLength();
}
} // namespace

void TCommandQueue::SetLimits(size_t maxCount, size_t maxBytes)
{
    std::lock_guard lock(FLock);
    FMaxCount = maxCount;
    FMaxBytes = maxBytes;
}

TCommandQueue::TAddResult TCommandQueue::Add(std::unique_ptr<TOruCommand> command)
{
    std::lock_guard lock(FLock);
    if (FFull)
        return TAddResult::Refused;
    const size_t bytes = FrameBytes(*command);
    if ((FMaxCount != 0 && FItems.size() + 1 > FMaxCount) || (FMaxBytes != 0 && FBytes + bytes > FMaxBytes)) {
        FFull = true;
        return TAddResult::Overflowed;
    }
    FBytes += bytes;
    FItems.push_back(std::move(command));
    return TAddResult::Added;
}

std::unique_ptr<TOruCommand> TCommandQueue::TakeFirst()
{
    std::lock_guard lock(FLock);
    if (FItems.empty())
        return nullptr;
    auto command = std::move(FItems.front());
    FItems.pop_front();
    FBytes -= FrameBytes(*command);
    return command;
}

bool TCommandQueue::ContainsCode(uint8_t code) const
{
    std::lock_guard lock(FLock);
    for (const auto& command : FItems)
        if (command->IsCode(code))
            return true;
    return false;
}

size_t TCommandQueue::Count() const
{
    std::lock_guard lock(FLock);
    return FItems.size();
}

size_t TCommandQueue::Bytes() const
{
    std::lock_guard lock(FLock);
    return FBytes;
}

bool TCommandQueue::Full() const
{
    std::lock_guard lock(FLock);
    return FFull;
}

void TCommandQueue::Clear()
{
    std::lock_guard lock(FLock);
    FItems.clear();
    FBytes = 0;
    FFull = false;
}

// ---- TOruClient: life ---------------------------------------------------------------------------

TOruClient::TOruClient()
    : FLocalBias(SystemTimeZoneBias())
{
    FReceived.SetLimits(MaxReceivedFrames, MaxReceivedBytes);
}

TOruClient::~TOruClient()
{
    FMainTimerEnabled = false;
    FStopped = true;
    // A list that cannot be written must not end the process: the shutdown goes on with the profile.
    SaveListReported(&TOruClient::SaveBuddyList, true);
    SaveListReported(&TOruClient::SaveIgnoreList, true);
    ReleaseAllHttp();
    FreeReader();
    ClearReceived();
    ClearOutgoing();
    // The transport's notifications must not reach a half-destroyed engine.
    if (FTcp) {
        FTcp->OnConnected = nullptr;
        FTcp->OnDisconnected = nullptr;
        FTcp->OnStatus = nullptr;
    }
}

// ---- Server discovery ---------------------------------------------------------------------------

bool TOruClient::ResolveServerAddress()
{
    FServerHost.clear();
    const std::string url = AddressListUrl();
    const std::string text = FetchAddressList(
        FHttpTransfers, url, ProxySettings(),
        [this] {
            if (OnWork)
                OnWork(0, 0);
        },
        // Exit during a slow download must not leave the process waiting for it.
        [this] { return FCancelRequested.exchange(false); });
    const TAddressList list = ParseAddressList(text);
    if (const std::string error = AddressListPortError(list); !error.empty())
        throw std::runtime_error(AddressListError(url, EncodeUrlSpaces(url), error));
    return ApplyAddressList(list, FServerHost, FServerPort, FLatestClientVersion, FServerVersion);
}

// ---- Connection parameters -----------------------------------------------------------------------

namespace {

const char* const TcpSection = "TCP_PARAMS";
const char* const ProxySection = "PROXY_PARAMS";
// The proxy keys go under this spelling; sections match without regard to case, so it is the
// same section as the one the default file names.
const char* const ProxyWriteSection = "proxy_params";

TUserProfile& Profile()
{
    if (!UserProfile)
        throw std::runtime_error("The profile is not loaded");
    return *UserProfile;
}

} // namespace

void TOruClient::LoadConnectionSettings()
{
    TUserProfile& profile = Profile();
    if (!std::filesystem::exists(profile.StoreFolder + ProfileFileName))
        profile.WriteDefaultFile(ProfileFileName);
    // The default file may have gone to another folder the user chose.
    const TIniFile ini(profile.StoreFolder + ProfileFileName);
    FReadTimeout = ini.ReadInteger(TcpSection, "read_timeout", -1);
    FConnectTimeout = ini.ReadInteger(TcpSection, "connect_timeout", 0);
    FUseProxy = ini.ReadBool(ProxySection, "use_proxy", false);
    FProxyServer = ini.ReadString(ProxySection, "proxy_server", "");
    FProxyPort = ini.ReadInteger(ProxySection, "proxy_port", 3128);
    FProxyUsername = ini.ReadString(ProxySection, "proxy_username", "");
    FProxyPassword = UnprotectPassword(ini.ReadString(ProxySection, "proxy_password", ""));
    FSettingsLoaded = true;
}

void TOruClient::SaveProxySettings()
{
    // Fields that never came from the file must not overwrite the user's settings.
    if (!FSettingsLoaded)
        return;
    try {
        TIniFile ini(Profile().StoreFolder + ProfileFileName);
        ini.WriteBool(ProxyWriteSection, "use_proxy", FUseProxy);
        ini.WriteString(ProxyWriteSection, "proxy_server", FProxyServer);
        ini.WriteInteger(ProxyWriteSection, "proxy_port", FProxyPort);
        ini.WriteString(ProxyWriteSection, "proxy_username", FProxyUsername);
        ini.WriteString(ProxyWriteSection, "proxy_password", ProtectPassword(FProxyPassword));
        ini.UpdateFile();
    } catch (const std::exception& e) {
        if (OnSettingsError)
            OnSettingsError(e.what());
        else
            LogError(e.what());
    }
}

// ---- Round picture and photo upload -------------------------------------------------------------

TOruGetHttpThread* TOruClient::LoadRoundPicture(int tries)
{
    const TOruClientRoom* room = CurrentRoom();
    return room ? StartHttpGet(room->PictureUrl(), true, tries) : nullptr;
}

std::string TOruClient::UploadPhoto(const QImage& picture, const std::string& password)
{
    return oru::UploadPhoto(picture, UserName(), password, Profile().StoreFolder, PhotoUploadUrl(),
        TWorkEvents { OnWorkBegin, OnWork, OnWorkEnd });
}

// ---- Connection ---------------------------------------------------------------------------------

void TOruClient::Connect(const std::string& host)
{
    if (IsConnected())
        FTcp->Disconnect();
    // The transport is replaced below, so a reader of the previous connection must be gone first.
    FreeReader();
    // An error left by that reader belongs to the closed connection, not to the new one.
    const std::string stale = FLastError.Get();
    if (!stale.empty()) {
        FLastError.Set({});
        LogError(stale);
    }

    // Frames and the end of the previous connection mean nothing to the new one.
    FReceived.Clear();
    FEndPending = false;
    FDisconnectReason.clear();
    FLastDispatchedServerText.clear();

    FTcp = MakeAsioTransport();
    FTcp->OnConnected = [this] { tcpConnected(); };
    FTcp->OnDisconnected = [this] { tcpDisconnected(); };
    FTcp->OnStatus = [this](TTcpStatus status) { tcpStatus(status); };
    FReceiveBuffer.Clear();
    FReceiveOffset = 0;
    if (OnWork)
        OnWork(0, 0);
    FTcp->Connect(host.empty() ? FServerHost : host, FServerPort, FConnectTimeout, FReadTimeout);
}

void TOruClient::SaveListReported(void (TOruClient::*save)(), bool shown)
{
    try {
        (this->*save)();
    } catch (const std::exception& e) {
        if (shown && OnSettingsError)
            OnSettingsError(e.what());
        else
            LogError(e.what());
    }
}

void TOruClient::Disconnect()
{
    // The connection closes even when the list cannot be written.
    SaveListReported(&TOruClient::SaveIgnoreList, false);
    if (IsConnected())
        FTcp->Disconnect();
    if (FReader) {
        FReader->Terminate();
        FMainTimerEnabled = true;
    }
}

void TOruClient::Start()
{
    FStopped = false;
    FCancelRequested = false;
    if (!FReader)
        FReader = std::make_unique<TOruTcpThread>(*this);
    FMainTimerEnabled = true;
}

void TOruClient::Stop()
{
    FStopped = true;
    if (FReader)
        FReader->Terminate();
}

bool TOruClient::IsConnected() const
{
    try {
        return FTcp && FTcp->Connected();
    } catch (...) {
        return false;
    }
}

void TOruClient::tcpConnected()
{
    FConnectedAt = Clock().Now();
    if (OnConnected)
        OnConnected();
}

void TOruClient::tcpDisconnected()
{
    ConnectionEnded();
}

void TOruClient::tcpStatus(TTcpStatus status)
{
    // The Asio transport reports every end of the connection through OnDisconnected; a transport
    // that reports it as a status gets the same handling.
    if (status != TTcpStatus::Disconnected)
        return;
    Disconnect();
    ConnectionEnded();
}

void TOruClient::ConnectionEnded()
{
    // Whatever ended the connection, its frames are no longer dispatched.
    FEndPending = false;
    FReceived.Clear();
    FDisconnectedAt = Clock().Now();
    FLoggedOn = false;
    Stop();
    RoomLeftHandling(Clock().Now());
    if (OnDisconnected)
        OnDisconnected();
}

void TOruClient::FreeReader()
{
    FReader.reset();
}

// ---- Error log ----------------------------------------------------------------------------------

void TOruClient::LogError(const std::string& text)
{
    std::string line = "[E] " + FormatDateTime(Clock().Now()) + ": " + text;
    std::lock_guard lock(FLogLock);
    FLog.push_back(std::move(line));
    if (FLog.size() > MaxLogLines)
        FLog.pop_front();
}

std::vector<std::string> TOruClient::LogLines() const
{
    std::lock_guard lock(FLogLock);
    return { FLog.begin(), FLog.end() };
}

// ---- Queues -------------------------------------------------------------------------------------

void TOruClient::SendCommand(std::unique_ptr<TOruCommand> command)
{
    if (command)
        FOutgoing.Add(std::move(command));
}

// ---- Reader side --------------------------------------------------------------------------------

void TOruClient::AddReceived(std::unique_ptr<TOruCommand> command)
{
    // Only the first refused frame says so; the reader pauses until the tick has taken the text.
    if (FReceived.Add(std::move(command)) == TCommandQueue::TAddResult::Overflowed)
        SetLastError(ReceivedOverflowText);
}

std::unique_ptr<TOruCommand> TOruClient::ReadCommand(int timeoutMs)
{
    if (!FTcp)
        throw ETcpError("Not connected");
    FReceiveBuffer.SetPosition(FReceiveOffset);
    bool parsed = FParser.ReadFrom(FReceiveBuffer);
    if (parsed) {
        FReceiveOffset = FReceiveBuffer.Position();
    } else if (FTcp->Readable(timeoutMs)) {
        FTcp->ReadExact(FReceiveBuffer, 1);
        if (const size_t more = FTcp->Buffered())
            FTcp->ReadExact(FReceiveBuffer, more);
        FReceiveBuffer.SetPosition(FReceiveOffset);
        parsed = FParser.ReadFrom(FReceiveBuffer);
        if (parsed)
            FReceiveOffset = FReceiveBuffer.Position();
    }

    std::unique_ptr<TOruCommand> command;
    // The parsed payload moves into the queued command instead of being copied a second time; the
    // parser is refilled by the next ReadFrom.
    if (parsed)
        command = std::make_unique<TOruCommand>(std::move(FParser));
    if (FReceiveOffset == FReceiveBuffer.Size()) {
        FReceiveBuffer.Clear();
        FReceiveOffset = 0;
    } else if (FReceiveOffset > ConsumedPrefixLimit) {
        FReceiveBuffer.DropFront(FReceiveOffset);
        FReceiveOffset = 0;
    }
    return command;
}

void TOruClient::WriteCommand(TOruCommand& command)
{
    if (!FTcp)
        throw ETcpError("Not connected");
    FTcp->Write(command.BuildBytes());
}

// ---- Main timer ---------------------------------------------------------------------------------

bool TOruClient::EndsConnection(const std::string& error) const
{
    // A reset says so in its text; a peer that closed cleanly leaves the connection dead; a full queue
    // means the client ends it.
    return error.find(ConnectionResetText) != std::string::npos || !IsConnected() || FReceived.Full();
}

void TOruClient::tmMainTimer()
{
    FMainTimerEnabled = false;
    if (FReader && FReader->Terminated()) {
        FreeReader();
        // The frames the server sent before it ended the connection are still to be dispatched.
        if (!FEndPending)
            return;
    }

    try {
        const std::string error = FLastError.Get();
        if (!error.empty()) {
            FLastError.Set({});
            LogError(error);
            if (!FEndPending && EndsConnection(error)) {
                // Nothing more is read. What the server sent before the end is dispatched first, at the
                // tick's pace, so its last words (a kick, a ban, a shutdown notice) reach the windows.
                FEndPending = true;
                FDisconnectReason = FLastDispatchedServerText.empty() ? error : FLastDispatchedServerText;
                if (FReader)
                    FReader->Terminate();
            }
        }
    } catch (...) {
    }

    DispatchReceived();

    // A server text dispatched last is logged by the next tick before the end is reported.
    if (FEndPending && FReceived.Count() == 0 && FLastError.Get().empty()) {
        try {
            // A connection the client gives up is closed here; closing it reports the end.
            if (IsConnected())
                FTcp->Disconnect();
            else
                ConnectionEnded();
        } catch (...) {
        }
        FEndPending = false;
        if (!FReader)
            return;
    }
    FMainTimerEnabled = true;
}

void TOruClient::DispatchReceived()
{
    const int64_t start = Clock().MonotonicMs();
    for (bool first = true;; first = false) {
        // One frame per tick, as long as the queue is short.
        if (!first
            && (FReceived.Count() <= BacklogThreshold || Clock().MonotonicMs() - start >= BacklogBudgetMs))
            return;
        auto command = FReceived.TakeFirst();
        if (!command)
            return;
        FLastDispatchedServerText.clear();
        try {
            Dispatch(*command);
        } catch (...) {
        }
    }
}

} // namespace oru
