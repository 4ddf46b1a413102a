// Two oru-bot players against the reference server: they join a room and play a round.
#include "tests/server/ServerFixture.h"
#include "tests/tools/BotProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace oru;
using namespace oru::test;

namespace {

class BotAgainstServer : public TServerFixture {
protected:
    // Both players ask for the same room and use --play, so the test itself types no caption or
    // vote.
    std::unique_ptr<TBotProcess> Player(const std::string& name)
    {
        return std::make_unique<TBotProcess>(
            std::vector<std::string> { "--server", "127.0.0.1:" + std::to_string(FServer->Port()), "--user",
                name, "--room", "open table", "--play", "--script" },
            Password);
    }
};

TEST_F(BotAgainstServer, TwoPlayersWriteVoteAndSeeTheRoundWinner)
{
    auto alice = Player("Alice");
    auto bob = Player("Bob");
    // The bots are read one after the other, and Bob's output waits in his pipe meanwhile. The
    // order of the checks matters because ReadUntil consumes the lines it passes.
    for (TBotProcess* bot : { alice.get(), bob.get() }) {
        EXPECT_NE(bot->ReadUntil("\"RoomJoined\""), "");
        EXPECT_NE(bot->ReadUntil("\"CaptionAccepted\""), "");
        EXPECT_NE(bot->ReadUntil("\"VotingCaptions\""), "");
        EXPECT_NE(bot->ReadUntil(R"("event":"VoteResult","room":1,"accepted":true)"), "");
        const std::string winner = bot->ReadUntil("\"RoundWinner\"");
        // Either player may win the round, so both names are accepted.
        EXPECT_TRUE(winner.find("\"winnerName\":\"Alice\"") != std::string::npos
            || winner.find("\"winnerName\":\"Bob\"") != std::string::npos)
            << winner;
    }
    // One bot is ended by the directive and the other by the end of its input, and both have to
    // exit with 0.
    alice->Write("!quit");
    bob->CloseInput();
    EXPECT_EQ(alice->Wait(), 0);
    EXPECT_EQ(bob->Wait(), 0);
}

} // namespace
