/*
 * Gives each test its own server with known rooms, pictures and accounts, and hands out clients
 * connected to it. SetUp() starts from TestConfig() and adds the data; Connect() gives a bare
 * connection, over which Member() and Guest() log on.
 */
#include "tests/server/ServerFixture.h"

#include "base/Clock.h"

#include <fstream>
#include <iostream>

namespace oru::test {

TServerConfig TServerFixture::TestConfig()
{
    TServerConfig c = TServerConfig::Defaults();
    // Port 0 lets the system pick a free port, so servers do not collide; Connect() asks the
    // server for the real one.
    c.GamePort = 0;
    c.HttpPort = 0;
    c.WelcomeText = "Hello from the test server";
    c.LogonFailuresAllowed = 3;
    // Order matters: a room's id is its position counted from 1, which OpenRoom, MembersRoom and
    // TinyRoom rely on.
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
    FServer = std::make_unique<TInProcessServer>("oru-server-test-", TestConfig(),
        [](const std::filesystem::path& dir, TServerConfig& config, TAccountStore& accounts) {
            std::filesystem::create_directories(dir / "pictures");
            for (const char* name : { "b two.png", "a-one.jpg", "notes.txt" })
                std::ofstream(dir / "pictures" / name) << "x";
            config.PicturesDir = (dir / "pictures").string();
            for (const char* name : { "Alice", "Bob", "Carol" })
                accounts.Add(name, Password, akMember, Clock().Now(), -60);
            accounts.Add("Root", Password, akAdministrator, Clock().Now(), 0);
        });
}

void TServerFixture::TearDown()
{
    // The log has to be printed before the reset destroys the server that holds it.
    if (HasFailure())
        FServer->PrintLog(std::cerr);
    FServer.reset();
}

void TServerFixture::GiveTokens(const std::string& name, int32_t tokens)
{
    // Tokens are added while the server is stopped, so it is not running on the accounts
    // meanwhile. The name must be an existing account.
    FServer->Stop();
    FServer->Accounts().AddStats(FServer->Accounts().Find(name)->Id, { .Tokens = tokens });
    FServer->Start();
}

std::unique_ptr<TTestClient> TServerFixture::Connect()
{
    return std::make_unique<TTestClient>(FServer->Port());
}

std::unique_ptr<TTestClient> TServerFixture::Member(const std::string& name)
{
    auto client = Connect();
    // EXPECT and not ASSERT, which returns without a value and so cannot be used in this function;
    // after a failed logon the client is still returned.
    EXPECT_TRUE(client->Logon(akMember, name, Password)) << name;
    return client;
}

std::unique_ptr<TTestClient> TServerFixture::Guest(const std::string& name)
{
    auto client = Connect();
    EXPECT_TRUE(client->Logon(akGuest, name, "")) << name;
    return client;
}

std::string TServerFixture::PictureUrl(const std::string& file) const
{
    return FServer->Config().PictureUrlBase + file;
}

} // namespace oru::test
