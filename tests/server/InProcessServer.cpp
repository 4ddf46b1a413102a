#include "tests/server/InProcessServer.h"

#include "tests/support/FreePort.h"

#include <pthread.h>

#include <random>

namespace oru::test {

namespace {
TServerConfig WindowConfig()
{
    TServerConfig config = TServerConfig::Defaults();
    config.GamePort = 0;
    // Never the fixed port of a real server on this machine, nor the one of a test running beside.
    config.HttpPort = FreeLoopbackPort();
    const std::string base = "http://127.0.0.1:" + std::to_string(config.HttpPort) + "/";
    config.PictureUrlBase = base + "pictures/";
    config.PhotoUrlBase = base + "photos/";
    config.Rooms = { { "Open Table", "Anyone may play", 4, 0, 1 } };
    config.Game.Phases = { 50, 10000, 10000, 300, 300 };
    config.Game.RoundsPerGame = 1;
    return config;
}
} // namespace

TInProcessServer::TInProcessServer(const std::string& folderPrefix)
    : TInProcessServer(folderPrefix, WindowConfig())
{
}

TInProcessServer::TInProcessServer(
    const std::string& folderPrefix, TServerConfig config, const TPrepare& prepare)
    : FConfig(std::move(config))
{
    std::random_device random;
    FDir = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(random()));
    FConfig.DataDir = (FDir / "data").string();
    std::filesystem::create_directories(FConfig.DataDir);
    FAccounts
        = std::make_unique<TAccountStore>((FDir / "data" / "accounts.db").string(), TPasswordCost::Minimal());
    if (prepare)
        prepare(FDir, FConfig, *FAccounts);
    Start();
}

TInProcessServer::~TInProcessServer()
{
    Stop();
    FAccounts.reset();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
}

std::vector<std::string> TInProcessServer::LogLines() const
{
    std::lock_guard lock(FLogLock);
    return FLog;
}

void TInProcessServer::Start()
{
    Stop();
    FServer = std::make_unique<TOruServer>(FConfig, *FAccounts);
    FServer->OnLog = [this](const std::string& line) {
        std::lock_guard lock(FLogLock);
        FLog.push_back(line);
    };
    FServer->Start();
    FThread = std::thread([server = FServer.get()] {
        pthread_setname_np(pthread_self(), "oru-server");
        server->Run();
    });
}

void TInProcessServer::Stop()
{
    if (FThread.joinable()) {
        FServer->Stop();
        FThread.join();
    }
    FServer.reset();
}

void TInProcessServer::Reconfigure(const std::function<void(TServerConfig&)>& change)
{
    Stop();
    change(FConfig);
    Start();
}

void TInProcessServer::WaitEnded()
{
    if (FThread.joinable())
        FThread.join();
}

} // namespace oru::test
