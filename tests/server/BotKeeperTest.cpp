/*
 * Runs the bot keeper against small shell scripts in place of the real bot program, and checks
 * what it starts, restarts, stops and logs. Each keeper works on the fixture's io_context and
 * reports through a callback that appends to Lines, so the tests judge it by those lines, by
 * Running() and by files the scripts leave behind. A keeper is shut down in two steps, Stop and
 * then Reap with a time limit.
 */
#include "server/BotKeeper.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace oru;

namespace {

// A stand-in bot program: a shell script that ignores the bot's arguments.
class BotKeeper : public ::testing::Test {
protected:
    std::string Script(const std::string& name, const std::string& body)
    {
        const auto path = FDir / name;
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete before it is made executable and started.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path.string();
    }

    std::vector<std::string> Lines;
    test::TTempFolder FDir { "oru-bot-keeper-" };
    asio::io_context FIo;
};

} // namespace

TEST_F(BotKeeper, NamesAreValidUniqueAndStable)
{
    const auto names = TBotKeeper::Names(30);
    EXPECT_EQ(names.front(), "PixelBot");
    // The thirteenth name is the first one again with a 2 put before "Bot".
    EXPECT_EQ(names[12], "Pixel2Bot");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string& name : names)
        EXPECT_LE(name.size(), 20u) << name;
    // Repeated calls must agree, because the bot game test calls Names itself to learn which bots
    // to expect.
    EXPECT_EQ(TBotKeeper::Names(30), names);
}

TEST_F(BotKeeper, RestartsABotThatEndsAfterAPause)
{
    const std::string marker = (FDir / "runs").string();
    TBotKeeper keeper(FIo, [this](const std::string& line) { Lines.push_back(line); });
    keeper.Start(Script("bot", "echo \"$@\" >> " + marker), "127.0.0.1", 8781, FDir.Path().string(),
        { { "PixelBot", "Room A" } });
    // Long enough for the run at 0 s and the one after the 1 s pause, and too short for a third,
    // which could not come before about 2 s.
    FIo.run_for(std::chrono::milliseconds(1600));
    keeper.Stop();
    keeper.Reap(std::chrono::milliseconds(500));
    std::ifstream runs(marker);
    std::vector<std::string> args;
    for (std::string line; std::getline(runs, line);)
        args.push_back(line);
    ASSERT_EQ(args.size(), 2u); // at once, then after the first pause of a second
    // echo joins its arguments with spaces, so the room name shows without quotes.
    EXPECT_EQ(args[0],
        "--server 127.0.0.1:8781 --guest PixelBot --room Room A --store " + FDir.Path().string()
            + "/PixelBot --play --no-history");
    EXPECT_TRUE(std::filesystem::is_directory(FDir / "PixelBot"));
    ASSERT_GE(Lines.size(), 2u);
    EXPECT_EQ(Lines[1], "bot PixelBot ended (exit status 0); starting it again in 1 s");
}

TEST_F(BotKeeper, StopEndsBotsAndKillsOnesThatDoNotEnd)
{
    TBotKeeper keeper(FIo, [this](const std::string& line) { Lines.push_back(line); });
    // A bot reads its input to the end; closing it ends the bot.
    keeper.Start(
        Script("polite", "exec cat"), "127.0.0.1", 1, FDir.Path().string(), { { "A", "R" }, { "B", "R" } });
    EXPECT_EQ(keeper.Running(), 2u);
    keeper.Stop();
    keeper.Reap(std::chrono::seconds(5));
    EXPECT_EQ(keeper.Running(), 0u);
    // Counted before the next keeper runs, since that one logs its "killing" line into the same
    // Lines.
    EXPECT_EQ(std::count_if(
                  Lines.begin(), Lines.end(), [](auto& l) { return l.find("killing") != std::string::npos; }),
        0);

    TBotKeeper stubborn(FIo, [this](const std::string& line) { Lines.push_back(line); });
    // sleep does not read its input, so closing that has no effect; the 200 ms run out and the
    // keeper has to kill it.
    stubborn.Start(
        Script("stubborn", "exec sleep 30"), "127.0.0.1", 1, FDir.Path().string(), { { "C", "R" } });
    stubborn.Stop();
    stubborn.Reap(std::chrono::milliseconds(200));
    EXPECT_EQ(stubborn.Running(), 0u);
    EXPECT_EQ(Lines.back(), "bot C did not end; killing it");
}

TEST_F(BotKeeper, AMissingProgramMeansNoBots)
{
    TBotKeeper keeper(FIo, [this](const std::string& line) { Lines.push_back(line); });
    keeper.Start((FDir / "nothing").string(), "127.0.0.1", 1, FDir.Path().string(), { { "A", "R" } });
    EXPECT_EQ(keeper.Running(), 0u);
    // A single line: a missing program is reported once for the whole start.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].find("not found; the rooms run without bots"), std::string::npos);
}
