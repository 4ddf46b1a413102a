/*
 * Plays a whole game between one human test client and three bot processes in the same room. SetUp
 * reconfigures the fixture's server with the bot program, the seats and shorter phases. The test
 * then waits for the first round of a game and takes each round in message order: picture,
 * caption, voting list, vote, results, winner. Caption authors are gathered over all rounds and
 * compared with the bots' names at the end.
 */
#include "tests/server/ServerFixture.h"

#include <filesystem>
#include <set>

using namespace oru;
using namespace oru::test;

namespace {

class BotGame : public TServerFixture {
protected:
    void SetUp() override
    {
        TServerFixture::SetUp();
        FServer->Reconfigure([](TServerConfig& c) {
            c.BotProgram = ORU_BOT_PROGRAM;
            // Three bots in four seats leave exactly one for Alice.
            c.Rooms[0].MaxUsers = 4;
            c.Rooms[0].Bots = 3;
            // Short enough that the bots write and vote half a second into the phase.
            c.Game.Phases.PictureMs = 3500;
            c.Game.Phases.VotingMs = 2500;
        });
    }
};

} // namespace

TEST_F(BotGame, ABotFilledRoomPlaysAWholeGameWithOneHuman)
{
    auto alice = Member("Alice");
    ASSERT_TRUE(alice->Join(OpenRoom));
    const std::vector<std::string> bots = TBotKeeper::Names(3);

    // The bots may be in the middle of a game: Alice plays from the first round of the next one.
    std::optional<TRoomState> state;
    // Leaves the loop at a picture phase of round 0 with RoundFlag set. A player who joins in
    // mid-round gets flag 0 for that round, so the flag rules out a first round that was already
    // running.
    do {
        state = alice->WaitPhase(gpPicture, 30000);
        ASSERT_TRUE(state);
    } while (state->RoundIndex != 0 || !state->RoundFlag);

    std::set<std::string> authors;
    for (int round = 0; round < FServer->Config().Game.RoundsPerGame; ++round) {
        // The loop above has already taken round 0's picture state; another wait here would take
        // the next round's.
        if (round > 0) {
            state = alice->WaitPhase(gpPicture, 30000);
            ASSERT_TRUE(state);
        }
        EXPECT_EQ(state->RoundIndex, round);
        TCaptionRecord caption;
        caption.Text = "Alice's caption " + std::to_string(round);
        alice->SendRecord(
            csCaption, { .RoomId = OpenRoom, .UserId = alice->UserId(), .Value = state->RoundId }, caption);
        ASSERT_TRUE(alice->WaitFor(scCaptionAccepted));

        const auto list = alice->WaitRecord<TCaptionList>(scVotingCaptions, 30000);
        ASSERT_TRUE(list);
        // Ends as the position of the last caption that is not Alice's. The assertion below must
        // come before the cast to uint8_t, which would turn -1 into 255.
        int botCaption = -1;
        for (size_t i = 0; i < list->Captions.size(); ++i) {
            authors.insert(list->Captions[i].AuthorName);
            if (list->Captions[i].AuthorName != "Alice")
                botCaption = static_cast<int>(i);
        }
        ASSERT_GE(botCaption, 0) << "no bot wrote a caption";
        alice->Send(csVote,
            { .RoomId = OpenRoom, .Value = state->RoundId, .Param = static_cast<uint8_t>(botCaption) });
        EXPECT_TRUE(alice->WaitFor(scVoteAccepted));
        const auto results = alice->WaitRecord<TCaptionList>(scResultCaptions, 30000);
        ASSERT_TRUE(results);
        int votes = 0;
        for (const auto& c : results->Captions)
            votes += c.Votes;
        // Alice's own vote makes one, so a total of two needs at least one vote from a bot.
        EXPECT_GE(votes, 2) << "the bots did not vote";
        const auto winner = alice->WaitRecord<TRoundWinner>(scRoundWinner, 30000);
        ASSERT_TRUE(winner);
        EXPECT_FALSE(winner->WinnerName.empty());
        // Before the last round GameWon must be 0. In the last round it must agree with whether a
        // game winner is named, since a game in which nobody scored has none.
        EXPECT_EQ(winner->GameWon != 0,
            round + 1 == FServer->Config().Game.RoundsPerGame && !winner->GameWinnerName.empty());
    }
    // One caption in the whole game is enough; a bot may miss a round.
    for (const std::string& bot : bots)
        EXPECT_TRUE(authors.count(bot)) << bot << " wrote no caption";
    EXPECT_EQ(FServer->Server().BotsRunning(), 3u);
    // The server's bots keep no round history in their stores.
    for (const std::string& bot : bots)
        EXPECT_FALSE(std::filesystem::exists(FServer->Config().DataDir + "/bots/" + bot + "/history.db"))
            << bot;
}
