#include "tests/server/ServerFixture.h"

#include "protocol/Clock.h"

#include <pthread.h>

#include <fstream>
#include <random>

namespace oru::test {

TServerConfig TServerFixture::TestConfig()
{
    TServerConfig c = TServerConfig::Defaults();
    c.GamePort = 0;
    c.HttpPort = 0;
    c.WelcomeText = "Hello from the test server";
    c.LogonFailuresAllowed = 3;
    c.Rooms = {
        { "Open Table", "Anyone may play", 3, 0, 1 },
        { "Members Lounge", "Members only", 20, 1, 1 },
        { "Tiny", "Room for one", 1, 0, 0 },
    };
    // Writing and voting end as soon as everyone has acted, so their lengths only bound a failing test.
    c.Game.Phases = { 30, 5000, 5000, 30, 30 };
    c.Game.RoundsPerGame = 2;
    c.Game.FinalInstructions = { "Final round: rhyme!" };
    return c;
}

void TServerFixture::SetUp()
{
    std::random_device random;
    FDir = std::filesystem::temp_directory_path() / ("oru-server-test-" + std::to_string(random()));
    std::filesystem::create_directories(FDir / "pictures");
    for (const char* name : { "b two.png", "a-one.jpg", "notes.txt" })
        std::ofstream(FDir / "pictures" / name) << "x";
    FConfig = TestConfig();
    FConfig.DataDir = (FDir / "data").string();
    FConfig.PicturesDir = (FDir / "pictures").string();
    std::filesystem::create_directories(FConfig.DataDir);
    FAccounts = std::make_unique<TAccountStore>(
        (std::filesystem::path(FConfig.DataDir) / "accounts.db").string(), TPasswordCost::Minimal());
    for (const char* name : { "Alice", "Bob", "Carol" })
        FAccounts->Add(name, Password, akMember, Clock().Now(), -60);
    FAccounts->Add("Root", Password, akAdministrator, Clock().Now(), 0);
    StartServer();
}

void TServerFixture::TearDown()
{
    StopServer();
    FAccounts.reset();
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

void TServerFixture::StartServer()
{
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

void TServerFixture::StopServer()
{
    if (!FServer)
        return;
    FServer->Stop();
    FThread.join();
    FServer.reset();
}

void TServerFixture::Reconfigure(const std::function<void(TServerConfig&)>& change)
{
    StopServer();
    change(FConfig);
    StartServer();
}

void TServerFixture::GiveTokens(const std::string& name, int32_t tokens)
{
    // The store belongs to the server's thread while it runs.
    StopServer();
    FAccounts->AddStats(FAccounts->Find(name)->Id, { .Tokens = tokens });
    StartServer();
}

std::unique_ptr<TTestClient> TServerFixture::Connect()
{
    return std::make_unique<TTestClient>(FServer->Port());
}

std::unique_ptr<TTestClient> TServerFixture::Member(const std::string& name)
{
    auto client = Connect();
    EXPECT_TRUE(client->Logon(akMember, name, Password)) << name;
    return client;
}

std::unique_ptr<TTestClient> TServerFixture::Guest(const std::string& name)
{
    auto client = Connect();
    EXPECT_TRUE(client->Logon(akGuest, name, "")) << name;
    return client;
}

std::vector<std::string> TServerFixture::LogLines()
{
    std::lock_guard lock(FLogLock);
    return FLog;
}

std::string TServerFixture::PictureUrl(const std::string& file) const
{
    return FConfig.PictureUrlBase + file;
}

} // namespace oru::test
