#pragma once

#include "server/PictureFolder.h"
#include "server/ServerConfig.h"
#include "server/WebPages.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace httplib {
class Server;
}

namespace oru {

// What the HTTP side needs of the game server. Calls come from the HTTP threads; the server carries each
// out on its network thread or its password threads and waits for it. Every call that answers nullopt
// (or Unavailable) has done nothing.
class IHttpHost {
public:
    enum class TCheck { Member, Guest, Refused, Blocked, Unavailable };
    struct TMemberCheck {
        TCheck Outcome = TCheck::Unavailable;
        int32_t MemberId = 0;
    };

    virtual ~IHttpHost() = default;
    // Checks a member's password given from this address, as a logon would: Refused for a wrong
    // password (which counts as a failed logon of the member from the address) or a name that is no
    // member, Guest for the name of a guest online, Blocked after too many failures.
    virtual TMemberCheck CheckMember(
        const std::string& name, const std::string& password, const std::string& address)
        = 0;
    // Sets a member's photo address; returns the one it replaces, nullopt when nothing was set.
    virtual std::optional<std::string> SetPhoto(int32_t memberId, const std::string& url) = 0;
    // True when a member or a user online has the name.
    virtual std::optional<bool> NameTaken(const std::string& name) = 0;
    // The stored form of a valid password, made on the password threads as a job of the address.
    virtual std::optional<std::string> HashPassword(const std::string& password, const std::string& address)
        = 0;
    // Creates a member; empty when created, else the reason shown to the visitor.
    virtual std::optional<std::string> RegisterMember(const std::string& name, const std::string& hash) = 0;
    // The rooms, their players and whether the game side takes connections, for the home page, /metrics
    // and /healthz; nullopt when the server did not answer in time.
    virtual std::optional<TServerView> View() { return std::nullopt; }
};

// The server's HTTP side, on its own threads beside the game port: the address list (/hostsa.txt), the
// round pictures (/pictures/NAME), the members' photos (/photos/NAME), the photo upload
// (/oru/uploadphoto.php), the registration page (/register), and the server's public face: the home
// page (/), its counters (/metrics) and its health (/healthz).
class THttpSide {
public:
    THttpSide(const TServerConfig& config, const TPictureFolder& pictures, IHttpHost& host,
        std::function<void(const std::string&)> log);
    ~THttpSide();
    THttpSide(const THttpSide&) = delete;
    THttpSide& operator=(const THttpSide&) = delete;

    // Binds the HTTP port (0 picks a free one) and starts serving; the address list names gamePort.
    // Throws on failure.
    void Start(uint16_t gamePort);
    uint16_t Port() const { return FPort; }
    // Stops accepting; requests under way finish. Joins the threads.
    void Stop();

    // The folder of the uploaded photos.
    std::filesystem::path PhotoFolder() const;
    // True for a file name the server could have chosen for a photo.
    static bool IsPhotoName(const std::string& name);

    // Carries out one raw HTTP request from this address through the routes, without a socket, and
    // returns the raw response; the routes exist once Start has run.
    std::string Serve(const std::string& request, const std::string& remoteAddress);

private:
    // Registrations of each address within the last hour, those under way included.
    class TRegistrationLimit {
    public:
        // Takes a place for a registration from the address; false when the hour's are taken.
        bool Take(const std::string& address, int32_t perHour, int64_t nowMs);
        // Gives back a place taken for a registration that did not happen.
        void GiveBack(const std::string& address);

    private:
        std::mutex FLock;
        std::unordered_map<std::string, std::deque<int64_t>> FTaken;
        uint32_t FSinceSweep = 0;
    };

    void Routes();
    // The home page, /metrics and /healthz (WebSide.cpp).
    void WebRoutes(httplib::Server& server);
    // The status and the text of the answer to a photo upload.
    std::pair<int, std::string> Upload(const std::string& name, const std::string& password,
        const std::string* photo, const std::string& address);
    // The status and the message shown on the registration page; the message is empty when the member
    // was created.
    std::pair<int, std::string> Register(const std::string& name, const std::string& password,
        const std::string& again, const std::string& address);
    std::string AddressList(const std::string& requestHost) const;

    const TServerConfig& FConfig;
    const TPictureFolder& FPictures;
    IHttpHost& FHost;
    std::function<void(const std::string&)> FLog;
    class TGuardedServer;
    std::unique_ptr<TGuardedServer> FServer;
    std::thread FThread;
    std::atomic<bool> FListenEnded = false;
    uint16_t FPort = 0;
    uint16_t FGamePort = 0;
    TRegistrationLimit FRegistrations;
};

} // namespace oru
