#pragma once

#include "server/AccountStore.h"
#include "server/OruServer.h"
#include "server/ServerConfig.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace oru::test {

// A reference server on a loopback port with a data folder of its own, running on its own thread for
// as long as the object lives: one room, "Open Table" (four players), one round a game, and phases
// short enough to play a round through a window in seconds.
class TInProcessServer {
public:
    explicit TInProcessServer(const std::string& folderPrefix)
    {
        std::random_device random;
        FDir = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(random()));
        std::filesystem::create_directories(FDir / "data");
        TServerConfig config = TServerConfig::Defaults();
        config.GamePort = 0;
        config.DataDir = (FDir / "data").string();
        config.Rooms = { { "Open Table", "Anyone may play", 4, 0, 1 } };
        config.Game.Phases = { 50, 10000, 10000, 300, 300 };
        config.Game.RoundsPerGame = 1;
        FAccounts = std::make_unique<TAccountStore>(
            (FDir / "data" / "accounts.db").string(), TPasswordCost::Minimal());
        FServer = std::make_unique<TOruServer>(config, *FAccounts);
        FServer->OnLog = [](const std::string&) {};
        FServer->Start();
        FThread = std::thread([this] { FServer->Run(); });
    }
    ~TInProcessServer()
    {
        FServer->Stop();
        FThread.join();
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    TInProcessServer(const TInProcessServer&) = delete;
    TInProcessServer& operator=(const TInProcessServer&) = delete;

    uint16_t Port() const { return FServer->Port(); }

private:
    std::filesystem::path FDir;
    std::unique_ptr<TAccountStore> FAccounts;
    std::unique_ptr<TOruServer> FServer;
    std::thread FThread;
};

} // namespace oru::test
