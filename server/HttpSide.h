#pragma once

#include "server/PictureFolder.h"
#include "server/ServerConfig.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace oru {

// What the HTTP side needs of the game server. Calls come from the HTTP threads; the server carries each
// out on its network thread and waits for it.
class IHttpHost {
public:
    enum class TCheck { Member, Guest, Unknown, Blocked, Unavailable };
    struct TMemberCheck {
        TCheck Outcome = TCheck::Unavailable;
        int32_t MemberId = 0;
        std::string Hash; // the stored password hash, to verify on the calling thread
    };

    virtual ~IHttpHost() = default;
    // Looks up a member for a password check from this address (Blocked after too many failures).
    virtual TMemberCheck CheckMember(const std::string& name, const std::string& address) = 0;
    virtual void PasswordFailed(const std::string& name, const std::string& address) = 0;
    // Sets a member's photo address; returns the one it replaces.
    virtual std::string SetPhoto(int32_t memberId, const std::string& url) = 0;
    // Creates a member; empty on success, else the reason shown to the visitor.
    virtual std::string RegisterMember(const std::string& name, const std::string& hash) = 0;
    // The stored form of a password (slow on purpose); safe on any thread.
    virtual std::string HashPassword(const std::string& password) = 0;
};

// The server's HTTP side, on its own threads beside the game port: the address list (/hostsa.txt), the
// round pictures (/pictures/NAME), the members' photos (/photos/NAME), the photo upload
// (/oru/uploadphoto.php) and the registration page (/register).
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

private:
    void Routes();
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
};

} // namespace oru
