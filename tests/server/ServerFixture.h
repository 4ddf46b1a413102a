#pragma once

#include "server/ServerConfig.h"
#include "tests/server/InProcessServer.h"
#include "tests/server/TestClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    // Members Alice, Bob and Carol and administrator Root exist from the start, all with Password.
    // Gives a member tokens (restarting the server, so before any client connects).
    void GiveTokens(const std::string& name, int32_t tokens);
    std::unique_ptr<TTestClient> Connect();
    // A client logged on as the given member (password Password) or guest.
    std::unique_ptr<TTestClient> Member(const std::string& name);
    std::unique_ptr<TTestClient> Guest(const std::string& name);
    std::string PictureUrl(const std::string& file) const;

    std::unique_ptr<TInProcessServer> FServer;
};

} // namespace oru::test
