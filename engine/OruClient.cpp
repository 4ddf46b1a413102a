#include "engine/OruClient.h"

#include "base/Clock.h"
#include "engine/Discovery.h"
#include "engine/OruTcpThread.h"
#include "platform/DataProtection.h"
#include "profile/IniFile.h"
#include "profile/UserProfile.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace oru {

namespace {

// The text that the tick recognises as the end of the connection in the reader's error.
const char* const ConnectionResetText = "Connection reset by peer";

int SystemTimeZoneBias()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return static_cast<int>(-local.tm_gmtoff / 60);
}

} // namespace

// ---- TOruClient: life ---------------------------------------------------------------------------

TOruClient::TOruClient()
    : FLocalBias(SystemTimeZoneBias())
{
}

TOruClient::~TOruClient()
{
    FMainTimerEnabled = false;
    FShared.Stopped = true;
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
        [this] { return FShared.CancelRequested.exchange(false); });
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

TOruGetHttpThread* TOruClient::LoadRoundPicture(int tries, QSize fit)
{
    const TOruClientRoom* room = CurrentRoom();
    return room ? FHttpTransfers.StartHttpGet(room->PictureUrl(), true, tries, ProxySettings(), fit)
                : nullptr;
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
    const std::string stale = FShared.LastError.Get();
    if (!stale.empty()) {
        FShared.LastError.Set({});
        LogError(stale);
    }

    // Frames and the end of the previous connection mean nothing to the new one.
    FShared.Received.Clear();
    FEndPending = false;
    FEndOverflow = false;
    FDisconnectReason.clear();
    FDisconnectServerText.clear();
    FDisconnectRefused = false;
    FLastDispatchedServerText.clear();

    FTcp = MakeAsioTransport();
    FTcp->OnConnected = [this] { tcpConnected(); };
    FTcp->OnDisconnected = [this] { tcpDisconnected(); };
    FTcp->OnStatus = [this](TTcpStatus status) { tcpStatus(status); };
    FFrames.Clear();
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
    StopReconnect();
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
    FShared.Stopped = false;
    FShared.CancelRequested = false;
    if (!FReader)
        FReader = std::make_unique<TOruTcpThread>(FShared, FFrames, FTcp.get());
    FMainTimerEnabled = true;
}

void TOruClient::Stop()
{
    FShared.Stopped = true;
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
    const bool wasLoggedOn = FLoggedOn;
    FEndPending = false;
    FEndOverflow = false;
    FShared.Received.Clear();
    FDisconnectedAt = Clock().Now();
    FLoggedOn = false;
    Stop();
    if (ReconnectKeepsSession(wasLoggedOn))
        return;
    RoomLeftHandling(Clock().Now());
    if (OnDisconnected)
        OnDisconnected();
}

void TOruClient::FreeReader()
{
    FReader.reset();
}

// ---- Main timer ---------------------------------------------------------------------------------

bool TOruClient::EndsConnection(const std::string& error) const
{
    // A reset says so in its text; a peer that closed cleanly leaves the connection dead; a full queue
    // means the client ends it.
    return error.find(ConnectionResetText) != std::string::npos || !IsConnected() || FShared.Received.Full()
        || error == ResendLimitText;
}

void TOruClient::tmMainTimer()
{
    if (ReconnectStep())
        return;
    FMainTimerEnabled = false;
    if (FReader && FReader->Terminated()) {
        FreeReader();
        // The frames the server sent before it ended the connection are still to be dispatched.
        if (!FEndPending)
            return;
    }

    try {
        const std::string error = FShared.LastError.Get();
        if (!error.empty()) {
            const bool ends = !FEndPending && EndsConnection(error);
            // A full queue is the reason even when a server text dispatched meanwhile took the error's
            // place: the refused frames said nothing yet.
            const bool overflow = ends && FShared.Received.Full();
            // The reader stops before the error is cleared: a reader that found the error gone would read
            // the dead connection again and report its end a second time.
            if (ends && FReader)
                FReader->Terminate();
            FShared.LastError.Set({});
            if (!overflow || error != ReceivedOverflowText)
                LogError(error);
            if (ends) {
                // Nothing more is read. What the server sent before the end is dispatched first, at the
                // tick's pace, so its last words (a kick, a ban, a shutdown notice) reach the windows.
                FEndPending = true;
                FEndOverflow = overflow;
                if (overflow) {
                    FDisconnectReason = ReceivedOverflowText;
                } else {
                    FDisconnectReason = FLastDispatchedServerText.empty() ? error : FLastDispatchedServerText;
                    FDisconnectServerText = FLastDispatchedServerText;
                }
                FDisconnectRefused = RefusesReconnect(FLastDispatchedServerText);
            }
        }
    } catch (...) {
    }

    DispatchReceived();

    // A server text dispatched last is logged by the next tick before the end is reported.
    if (FEndPending && FShared.Received.Count() == 0 && FShared.LastError.Get().empty()) {
        // Logged after the queued frames' own lines, so that a flood of texts cannot push it out of the
        // log before it is read.
        if (FEndOverflow)
            LogError(ReceivedOverflowText);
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
            && (FShared.Received.Count() <= BacklogThreshold
                || Clock().MonotonicMs() - start >= BacklogBudgetMs))
            return;
        auto command = FShared.Received.TakeFirst();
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
