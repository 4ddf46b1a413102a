#pragma once

#include "server/AccountStore.h"
#include "server/OruServer.h"
#include "server/ServerConfig.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace oru::test {

// A reference server on a loopback port with a folder of its own (removed with the object), running on
// a thread named "oru-server" from construction until it is stopped or destroyed.
class TInProcessServer {
public:
    // Runs before the first start on the fresh folder and account store; it may add files and members
    // and point the configuration at them.
    using TPrepare = std::function<void(
        const std::filesystem::path& dir, TServerConfig& config, TAccountStore& accounts)>;

    // One room, "Open Table" (four players), one round a game, and phases short enough to play a round
    // through a window in seconds.
    explicit TInProcessServer(const std::string& folderPrefix);
    // The caller's configuration, its data folder replaced by dir/data.
    TInProcessServer(const std::string& folderPrefix, TServerConfig config, const TPrepare& prepare = {});
    ~TInProcessServer();
    TInProcessServer(const TInProcessServer&) = delete;
    TInProcessServer& operator=(const TInProcessServer&) = delete;

    uint16_t Port() const { return FServer->Port(); }
    uint16_t HttpPort() const { return FServer->HttpPort(); }
    TOruServer& Server() { return *FServer; }
    // The store belongs to the server's thread while it runs: change it only when stopped.
    TAccountStore& Accounts() { return *FAccounts; }
    const TServerConfig& Config() const { return FConfig; }
    const std::filesystem::path& Dir() const { return FFolder.Path(); }
    // Every line the server has logged since construction, across restarts.
    std::vector<std::string> LogLines() const;
    // Writes those lines, for the record of a failed test.
    void PrintLog(std::ostream& out) const;

    // Start runs a new server on the same data; Stop ends it and waits for its thread.
    void Start();
    void Stop();
    // Stops the server, changes the configuration and starts it again on the same data.
    void Reconfigure(const std::function<void(TServerConfig&)>& change);
    // Waits for the server to end on its own (a shutdown or restart ordered by an administrator),
    // keeping it for a look at its state.
    void WaitEnded();

private:
    // ownHttpPort: the HTTP port was chosen here and may be chosen again when it is taken at a start.
    TInProcessServer(
        const std::string& folderPrefix, TServerConfig config, const TPrepare& prepare, bool ownHttpPort);

    TTempFolder FFolder;
    TServerConfig FConfig;
    bool FOwnHttpPort = false;
    std::unique_ptr<TAccountStore> FAccounts;
    std::unique_ptr<TOruServer> FServer;
    std::thread FThread;
    mutable std::mutex FLogLock;
    std::vector<std::string> FLog;
};

} // namespace oru::test
