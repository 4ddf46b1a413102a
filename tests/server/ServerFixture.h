#pragma once

#include "server/AccountStore.h"
#include "server/OruServer.h"
#include "server/ServerConfig.h"
#include "tests/server/TestClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace oru::test {

constexpr int32_t OpenRoom = 1; // "Open Table", three players at most
constexpr int32_t MembersRoom = 2; // "Members Lounge", members only
constexpr int32_t TinyRoom = 3; // "Tiny", one user at most
constexpr const char* Password = "secret";

// A real oru-server on a loopback port with its own data and picture folders, running on a thread
// ("oru-server" in the thread list) for the duration of one test.
class TServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static TServerConfig TestConfig();
    void StartServer();
    void StopServer();
    // Stops the server, lets the test change the configuration and starts it again on the same data.
    void Reconfigure(const std::function<void(TServerConfig&)>& change);
    // Members Alice, Bob and Carol and administrator Root exist from the start, all with Password.
    // Gives a member tokens (restarting the server, so before any client connects).
    void GiveTokens(const std::string& name, int32_t tokens);
    std::unique_ptr<TTestClient> Connect();
    // A client logged on as the given member (password Password) or guest.
    std::unique_ptr<TTestClient> Member(const std::string& name);
    std::unique_ptr<TTestClient> Guest(const std::string& name);
    std::vector<std::string> LogLines();
    std::string PictureUrl(const std::string& file) const;

    std::filesystem::path FDir;
    TServerConfig FConfig;
    std::unique_ptr<TAccountStore> FAccounts;
    std::unique_ptr<TOruServer> FServer;
    std::thread FThread;
    std::mutex FLogLock;
    std::vector<std::string> FLog;
};

} // namespace oru::test
