#include "tests/server/InProcessServer.h"

#include "server/PrivateFiles.h"
#include "tests/support/FreePort.h"

#include <pthread.h>

namespace oru::test {

namespace {
// The HTTP port and the addresses that name it.
void FollowHttpPort(TServerConfig& config, uint16_t port)
{
    config.HttpPort = port;
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    config.PictureUrlBase = base + "pictures/";
    config.PhotoUrlBase = base + "photos/";
}

TServerConfig WindowConfig()
{
    TServerConfig config = TServerConfig::Defaults();
    config.GamePort = 0;
    // Never the fixed port of a real server on this machine, nor the one of a test running beside.
    FollowHttpPort(config, FreeLoopbackPort());
    config.Rooms = { { "Open Table", "Anyone may play", 4, 0, 1 } };
    config.Game.Phases = { 50, 10000, 10000, 300, 300 };
    config.Game.RoundsPerGame = 1;
    return config;
}
} // namespace

TInProcessServer::TInProcessServer(const std::string& folderPrefix)
    : TInProcessServer(folderPrefix, WindowConfig(), {}, true)
{
}

TInProcessServer::TInProcessServer(
    const std::string& folderPrefix, TServerConfig config, const TPrepare& prepare)
    : TInProcessServer(folderPrefix, std::move(config), prepare, false)
{
}

TInProcessServer::TInProcessServer(
    const std::string& folderPrefix, TServerConfig config, const TPrepare& prepare, bool ownHttpPort)
    : FFolder(folderPrefix)
    , FConfig(std::move(config))
    , FOwnHttpPort(ownHttpPort)
{
    FConfig.DataDir = (FFolder / "data").string();
    CreatePrivateFolder(FConfig.DataDir);
    FAccounts = std::make_unique<TAccountStore>(
        (FFolder / "data" / "accounts.db").string(), TPasswordCost::Minimal());
    if (prepare)
        prepare(FFolder.Path(), FConfig, *FAccounts);
    // Should the start fail, the members go in reverse order: the server, the store, then the folder.
    Start();
}

TInProcessServer::~TInProcessServer()
{
    Stop();
    FAccounts.reset();
}

std::vector<std::string> TInProcessServer::LogLines() const
{
    std::lock_guard lock(FLogLock);
    return FLog;
}

void TInProcessServer::PrintLog(std::ostream& out) const
{
    out << "The server's log:\n";
    for (const std::string& line : LogLines())
        out << "  " << line << "\n";
}

void TInProcessServer::Start()
{
    Stop();
    for (int attempt = 1;; ++attempt) {
        FServer = std::make_unique<TOruServer>(FConfig, *FAccounts);
        FServer->OnLog = [this](const std::string& line) {
            std::lock_guard lock(FLogLock);
            FLog.push_back(line);
        };
        try {
            FServer->Start();
            break;
        } catch (const std::exception&) {
            FServer.reset();
            // A port chosen free can be taken by another process before the server listens on it.
            if (!FOwnHttpPort || attempt == 5)
                throw;
            FollowHttpPort(FConfig, FreeLoopbackPort());
        }
    }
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
