/*
 * Checks how configuration text becomes a TServerConfig, and how the picture folder hands out
 * addresses. Most cases pass a string to ParseServerConfig and compare fields, or match part of
 * the exception text, which names the file and line of the mistake. The table of BadConfig entries
 * runs through one parameterised test. Other cases cover the change of text encoding between file,
 * game and web page, the data folder that stays fixed over a reconfiguration, and the name order
 * and wrap-around of TPictureFolder.
 */
#include "server/PictureFolder.h"
#include "server/ServerConfig.h"
#include "server/WebPages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace oru;

TEST(ServerConfig, DefaultsServeLoopbackWithRooms)
{
    // Empty text leaves the defaults in place, so the values below are what a server without
    // settings runs with.
    const TServerConfig c = ParseServerConfig("");
    EXPECT_EQ(c.BindAddress, "127.0.0.1");
    EXPECT_EQ(c.GamePort, 8781);
    EXPECT_EQ(c.HttpPort, 8780);
    EXPECT_EQ(c.PictureUrlBase, "http://127.0.0.1:8780/pictures/");
    EXPECT_EQ(c.ClientVersion, "1.5");
    EXPECT_EQ(c.Rooms.at(0).Bots, 3);
    EXPECT_FALSE(c.Rooms.empty());
    EXPECT_FALSE(c.Game.FinalInstructions.empty());
}

TEST(ServerConfig, FileOverridesDefaultsAndReplacesRooms)
{
    const TServerConfig c = ParseServerConfig(R"(
# comment
[server]
bind_address = 0.0.0.0
game_port = 9000
welcome_text =  Hi there
idle_timeout_seconds = 5
client_ver = 1.6
max_photo_bytes = 4096
bot_program = /opt/oru/oru-bot
[game]
picture_ms = 250
rounds_per_game = 3
end_early = no
final_instruction = One
final_instruction = Two
[room]
name = First
max_users = 4
publicity = members
cleanness = clean
[ROOM]
name = Second
description = The second room
bots = 2
)");
    EXPECT_EQ(c.BindAddress, "0.0.0.0");
    EXPECT_EQ(c.GamePort, 9000);
    // The text has two spaces after the equals sign; the value starts at its first letter.
    EXPECT_EQ(c.WelcomeText, "Hi there");
    // The file gives seconds and the field holds milliseconds: 5 becomes 5000.
    EXPECT_EQ(c.IdleTimeoutMs, 5000);
    EXPECT_EQ(c.Game.Phases.PictureMs, 250);
    // Setting picture_ms leaves the other phase lengths of the same section at their defaults.
    EXPECT_EQ(c.Game.Phases.VotingMs, TPhaseLengths {}.VotingMs);
    EXPECT_EQ(c.Game.RoundsPerGame, 3);
    EXPECT_FALSE(c.Game.EndEarly);
    // The key may be repeated and adds a line each time, but the default instructions are dropped,
    // not kept in front.
    EXPECT_EQ(c.Game.FinalInstructions, (std::vector<std::string> { "One", "Two" }));
    // The two rooms replace the default ones. The second header is written [ROOM], so section
    // names ignore case.
    ASSERT_EQ(c.Rooms.size(), 2u);
    EXPECT_EQ(c.Rooms[0].Name, "First");
    EXPECT_EQ(c.Rooms[0].MaxUsers, 4);
    EXPECT_EQ(c.Rooms[0].Publicity, 1);
    EXPECT_EQ(c.Rooms[0].Cleanness, 1);
    EXPECT_EQ(c.Rooms[1].Description, "The second room");
    EXPECT_EQ(c.Rooms[1].Publicity, 0);
    // The default first room has 3 bots, but a room from the file starts at 0 and has to ask for
    // them.
    EXPECT_EQ(c.Rooms[0].Bots, 0);
    EXPECT_EQ(c.Rooms[1].Bots, 2);
    EXPECT_EQ(c.ClientVersion, "1.6");
    // client_ver changes just the client's version; the server's keeps its default.
    EXPECT_EQ(c.ServerVersion, "1.5");
    EXPECT_EQ(c.MaxPhotoBytes, 4096);
    EXPECT_EQ(c.BotProgram, "/opt/oru/oru-bot");
}

TEST(ServerConfig, PictureAndPhotoAddressesFollowTheHttpPortUnlessGiven)
{
    const TServerConfig moved = ParseServerConfig("[server]\nhttp_port = 9090\npublic_host = game.lan\n");
    EXPECT_EQ(moved.PictureUrlBase, "http://game.lan:9090/pictures/");
    EXPECT_EQ(moved.PhotoUrlBase, "http://game.lan:9090/photos/");
    const TServerConfig given = ParseServerConfig(
        "[server]\nbind_address = 0.0.0.0\nhttp_port = 9090\npicture_url_base = http://cdn/p/\n");
    EXPECT_EQ(given.PictureUrlBase, "http://cdn/p/");
    EXPECT_EQ(given.PhotoUrlBase, "http://127.0.0.1:9090/photos/");
}

TEST(ServerConfig, RefusesMoreRoomsThanTheRoomsListCarries)
{
    const auto rooms = [](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += "[room]\nname = Room" + std::to_string(i) + "\n";
        return text;
    };
    EXPECT_EQ(ParseServerConfig(rooms(MaxListedRooms)).Rooms.size(), MaxListedRooms);
    // Caught by hand because the whole message is compared, line number included; EXPECT_THROW
    // would check just the type.
    try {
        ParseServerConfig(rooms(MaxListedRooms + 1), "test.ini");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
            "test.ini:" + std::to_string(2 * MaxListedRooms + 1) + ": at most "
                + std::to_string(MaxListedRooms) + " rooms fit the rooms list");
    }
}

// One row of the error table. The name becomes part of the test's name, so it must be unique and
// hold just letters, digits and underscores.
struct BadConfig {
    const char* name;
    const char* text;
    const char* message; // part of the error
};

TEST(ServerConfig, PasswordAndRegistrationLimitsAreRead)
{
    const TServerConfig c
        = ParseServerConfig("[server]\npassword_threads = 4\npassword_checks_per_address = 2\n"
                            "password_queue_per_address = 8\n"
                            "registrations_per_address_per_hour = 0\n");
    EXPECT_EQ(c.PasswordThreads, 4);
    EXPECT_EQ(c.PasswordChecksPerAddress, 2);
    EXPECT_EQ(c.PasswordQueuePerAddress, 8);
    // Zero is accepted for the registration limit, while zero password threads and a negative
    // limit are refused below.
    EXPECT_EQ(c.RegistrationsPerAddressPerHour, 0);
    EXPECT_THROW(ParseServerConfig("[server]\npassword_threads = 0\n"), std::runtime_error);
    EXPECT_THROW(
        ParseServerConfig("[server]\nregistrations_per_address_per_hour = -1\n"), std::runtime_error);
}

// The game's texts travel in Windows-1252: a file saved as UTF-8 reaches the players as the letters it
// shows, one saved in Windows-1252 as it is, and the lengths count letters either way.
TEST(ServerConfig, TextsWrittenInUtf8TravelInWindows1252)
{
    std::string longName;
    for (int i = 0; i < 64; ++i)
        longName += "\xC3\xA9"; // 64 letters, 128 bytes of UTF-8
    // The last room name ends in a lone E9 byte, which is not valid UTF-8, so it is kept as it is.
    // The other texts are converted in the same parse, so one such name does not settle the
    // encoding for the whole input.
    const TServerConfig c = ParseServerConfig("[server]\nwelcome_text = Caf\xC3\xA9 \xE2\x82\xAC\n"
                                              "server_name = Caf\xC3\xA9\n"
                                              "[game]\nfinal_instruction = Na\xC3\xAFve\n"
                                              "[room]\nname = Cr\xC3\xA8me\ndescription = \xC3\xBC"
                                              "ber\n"
                                              "[room]\nname = "
        + longName + "\n[room]\nname = Caf\xE9\n");
    // The two bytes of the accented letter become E9, and the three of the euro sign become 80.
    EXPECT_EQ(c.WelcomeText, "Caf\xE9 \x80");
    EXPECT_EQ(c.Game.FinalInstructions.back(), "Na\xEFve");
    ASSERT_EQ(c.Rooms.size(), 3u);
    EXPECT_EQ(c.Rooms[0].Name, "Cr\xE8me");
    // The literal is split because a hex escape takes in all hex digits that follow, and b and e
    // are hex digits.
    EXPECT_EQ(c.Rooms[0].Description,
        "\xFC"
        "ber");
    EXPECT_EQ(c.Rooms[1].Name, std::string(64, '\xE9'));
    EXPECT_EQ(c.Rooms[2].Name, "Caf\xE9");
    // The web page goes the other way: E9 in the configuration is C3 A9 again in the heading.
    EXPECT_NE(HomePage(c, nullptr, "127.0.0.1").find("<h1>Caf\xC3\xA9</h1>"), std::string::npos);
    // The limit is 64 letters after conversion. longName just fits although it has 128 bytes; one
    // more letter makes 65 and is refused.
    EXPECT_THROW(ParseServerConfig("[room]\nname = " + longName + "x\n"), std::runtime_error);
}

TEST(ServerConfig, ARestartKeepsTheDataFolderTheAccountsAreOpenIn)
{
    struct TCase {
        const char* Next;
        bool Warned;
    };
    // The second path spells the running folder differently but means the same one, so no warning
    // is due.
    for (const TCase c :
        { TCase { "srv/data", false }, TCase { "srv/./data", false }, TCase { "elsewhere", true } }) {
        TServerConfig running = TServerConfig::Defaults();
        running.DataDir = "srv/data";
        TServerConfig next
            = ParseServerConfig(std::string("[server]\ndata_dir = ") + c.Next + "\nwelcome_text = new\n");
        // Writes the running folder into next and returns the warning, or an empty string if both
        // name the same folder.
        const std::string warning = KeepDataFolder(running, next);
        EXPECT_EQ(next.DataDir, "srv/data") << c.Next;
        EXPECT_EQ(next.WelcomeText, "new") << "the rest of the new configuration is taken";
        EXPECT_EQ(warning.empty(), !c.Warned) << c.Next;
        if (c.Warned) {
            // The warning has to name the folder that was asked for and not taken.
            EXPECT_NE(warning.find("elsewhere"), std::string::npos) << warning;
        }
    }
}

class ServerConfigErrors : public ::testing::TestWithParam<BadConfig> { };

TEST_P(ServerConfigErrors, NameTheLineAndTheMistake)
{
    try {
        ParseServerConfig(GetParam().text, "test.ini");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        // Looks for a part of the message, so a row may leave out the file and line and check just
        // the reason.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Parse, ServerConfigErrors,
    ::testing::Values(BadConfig { "UnknownKey", "[server]\nport = 1\n", "test.ini:2: unknown key \"port\"" },
        BadConfig { "UnknownSection", "[servers]\n", "test.ini:1: unknown section" },
        BadConfig { "KeyBeforeSection", "game_port = 1\n", "before any section" },
        BadConfig {
            "NotANumber", "[server]\ngame_port = 80x\n", "test.ini:2: \"game_port\" needs a whole number" },
        BadConfig { "OutOfRange", "[server]\ngame_port = 70000\n", "between 0 and 65535" },
        BadConfig { "NoEquals", "[game]\nrounds_per_game\n", "expected \"key = value\"" },
        BadConfig { "BadChoice", "[room]\nname = A\npublicity = secret\n", "needs open or members" },
        BadConfig { "RoomWithoutName", "[room]\nmax_users = 3\n", "test.ini:1: a [room] needs a name" },
        BadConfig { "BadVersion", "[server]\nclient_ver = 1,5\n", "\"client_ver\" needs a decimal number" },
        BadConfig { "BotsInAMembersRoom", "[room]\nname = A\npublicity = members\nbots = 1\n",
            "the members-only room \"A\" cannot have bots" },
        BadConfig {
            "BotsFillTheRoom", "[room]\nname = A\nmax_users = 3\nbots = 3\n", "needs room for a player" },
        BadConfig { "DuplicateRoom", "[room]\nname = A\n[room]\nname = a\n", "two rooms are named" },
        BadConfig { "LongWelcome",
            "[server]\nwelcome_text = "
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
            "longer than 255" }),
    [](const auto& info) { return info.param.name; });

TEST(PictureFolder, TakesPictureFilesInNameOrderAndStartsOver)
{
    const test::TTempFolder folderOnDisk("oru-picture-folder-");
    const auto& dir = folderOnDisk.Path();
    // A folder whose name ends like a picture's must not be listed.
    std::filesystem::create_directories(dir / "sub.jpg");
    // Written out of order and with one extension in capitals, so the list below shows sorting,
    // extension matching without regard to case, and the text file left out.
    for (const char* name : { "c.GIF", "a b.jpg", "readme.txt", "b.bmp", "d.jpeg", "e.png" })
        std::ofstream(dir / name) << "x";
    TPictureFolder folder(dir.string(), "http://h/p/");
    EXPECT_EQ(folder.Files(), (std::vector<std::string> { "a b.jpg", "b.bmp", "c.GIF", "d.jpeg", "e.png" }));
    EXPECT_EQ(folder.NextUrl(), "http://h/p/a%20b.jpg");
    // With the call above these four use up the five files, so the next call starts over at the
    // first. The space in that name travels as %20.
    for (int i = 0; i < 4; ++i)
        folder.NextUrl();
    EXPECT_EQ(folder.NextUrl(), "http://h/p/a%20b.jpg");
    // A folder that cannot be read gives an empty address, not an exception.
    EXPECT_EQ(TPictureFolder("/nonexistent/folder", "x").NextUrl(), "");
}
