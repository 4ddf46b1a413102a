/*
 * Drives the caption game on a running server through real client connections and checks what each
 * player is sent. Most cases seat Alice and Bob with SeatTwo, which returns in the prepare phase
 * of a new game; whole games then call PlayRound once per round, in order from 0. PlayRound takes
 * both players through picture, captions, voting, results and winner, and checks each message on
 * the way. The other cases shorten a phase and step through it by hand, to cover refused captions,
 * a late joiner and a room that empties.
 */
#include "server/Metrics.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/PromText.h"

using namespace oru;
using namespace oru::test;

namespace {

// Index in the voting list of the caption whose author is not this player.
int OtherCaption(const TCaptionList& list, const std::string& self)
{
    // The position in the list is what a vote carries as its Param, so the index can be sent as it
    // is.
    for (size_t i = 0; i < list.Captions.size(); ++i)
        if (list.Captions[i].AuthorName != self)
            return static_cast<int>(i);
    // Callers cast the result to uint8_t, where -1 would become 255, so they rely on the other
    // player having written.
    return -1;
}

// Finds the caption a player must not vote for, so that PlayRound can try it and expect the
// refusal.
int OwnCaption(const TCaptionList& list, const std::string& self)
{
    for (size_t i = 0; i < list.Captions.size(); ++i)
        if (list.Captions[i].AuthorName == self)
            return static_cast<int>(i);
    return -1;
}

// Owns the player's connection. Resetting Client closes it, which is how the tests make a player
// leave; the unique_ptr also means a TPlayer can be moved but not copied.
struct TPlayer {
    std::unique_ptr<TTestClient> Client;
    std::string Name;
};

class Game : public TServerFixture {
protected:
    // Both players write (Alice first), then each votes for the other's caption unless told not to.
    // Returns the round winner as Bob sees it.
    TRoundWinner PlayRound(TPlayer& first, TPlayer& second, int round, bool firstVotes = true)
    {
        const auto state = first.Client->WaitPhase(gpPicture);
        EXPECT_TRUE(state);
        EXPECT_TRUE(second.Client->WaitPhase(gpPicture));
        const int32_t roundId = state->RoundId;
        EXPECT_EQ(state->RoundIndex, round);
        // Round 0 shows the first picture and any other round the second, so this helper fits
        // rounds 0 and 1 of the first game after a start.
        EXPECT_EQ(state->PictureUrl, PictureUrl(round == 0 ? "a-one.jpg" : "b%20two.png"));
        // The closing text belongs to the last round alone: with two rounds it is empty in round 0
        // (1 < 2) and filled in round 1 (2 < 2 is false).
        EXPECT_EQ(state->FinalRoundText.empty(), round + 1 < FServer->Config().Game.RoundsPerGame);
        EXPECT_EQ(state->RoundFlag, 1);
        EXPECT_EQ(state->CaptionSent, 0);

        // Each caption is accepted before the next player sends, which fixes their order. The tie
        // between one vote each depends on it.
        for (TPlayer* p : { &first, &second }) {
            TCaptionRecord caption;
            caption.Text = p->Name + "'s caption " + std::to_string(round);
            p->Client->SendRecord(
                csCaption, { .RoomId = OpenRoom, .UserId = p->Client->UserId(), .Value = roundId }, caption);
            const auto accepted = p->Client->WaitFor(scCaptionAccepted);
            EXPECT_TRUE(accepted);
            EXPECT_EQ(accepted->Value(), roundId);
        }
        for (TPlayer* p : { &first, &second }) {
            const auto voting = p->Client->WaitPhase(gpVoting);
            EXPECT_TRUE(voting);
            EXPECT_EQ(voting->CaptionSent, 1);
        }
        TCaptionList list = *first.Client->WaitRecord<TCaptionList>(scVotingCaptions);
        EXPECT_EQ(list.Captions.size(), 2u);
        for (const auto& c : list.Captions) {
            EXPECT_EQ(c.Votes, 0);
            EXPECT_EQ(c.RoundId, roundId);
        }
        // One's own caption cannot be voted for.
        const int own = OwnCaption(list, first.Name);
        // A refused vote does not use up the player's vote: the same client votes again below and
        // is accepted.
        first.Client->Send(
            csVote, { .RoomId = OpenRoom, .Value = roundId, .Param = static_cast<uint8_t>(own) });
        EXPECT_TRUE(first.Client->WaitFor(scVoteRejected));

        // The index comes from the list this player was sent, not from the first player's.
        const TCaptionList secondList = *second.Client->WaitRecord<TCaptionList>(scVotingCaptions);
        second.Client->Send(csVote,
            { .RoomId = OpenRoom,
                .Value = roundId,
                .Param = static_cast<uint8_t>(OtherCaption(secondList, second.Name)) });
        EXPECT_TRUE(second.Client->WaitFor(scVoteAccepted));
        // If the first player does not vote, voting lasts until its time is up, so callers that
        // pass false shorten VotingMs.
        if (firstVotes) {
            const int other = OtherCaption(list, first.Name);
            first.Client->Send(
                csVote, { .RoomId = OpenRoom, .Value = roundId, .Param = static_cast<uint8_t>(other) });
            const auto accepted = first.Client->WaitFor(scVoteAccepted);
            EXPECT_TRUE(accepted);
            EXPECT_EQ(accepted->Param(), other);
            const auto results = first.Client->WaitPhase(gpCaptions);
            EXPECT_TRUE(results);
            EXPECT_EQ(results->VotedAuthor, second.Name);
        }
        const auto counted = first.Client->WaitRecord<TCaptionList>(scResultCaptions, 6000);
        EXPECT_TRUE(counted);
        // Reads as (author is first, or firstVotes) ? 1 : 0. The first player's caption has the
        // second's vote in any case; the second's has one just when the first voted.
        for (const auto& c : counted->Captions)
            EXPECT_EQ(c.Votes, c.AuthorName == first.Name || firstVotes ? 1 : 0) << c.AuthorName;
        EXPECT_TRUE(second.Client->WaitPhase(gpEnding, 6000));
        const auto winner = second.Client->WaitRecord<TRoundWinner>(scRoundWinner);
        EXPECT_TRUE(winner);
        // GoogleTest's ASSERT macros need a void function, so this helper uses EXPECT and carries
        // on after a failure. An empty record then lets the caller's own checks fail without
        // reading an empty optional.
        return winner.value_or(TRoundWinner {});
    }

    std::pair<TPlayer, TPlayer> SeatTwo()
    {
        TPlayer alice { Member("Alice"), "Alice" };
        TPlayer bob { Member("Bob"), "Bob" };
        EXPECT_TRUE(alice.Client->Join(OpenRoom));
        EXPECT_TRUE(bob.Client->Join(OpenRoom));
        // The game starts once the second player is seated, so both joins must come before this
        // wait.
        const auto prepare = alice.Client->WaitPhase(gpPrepare);
        EXPECT_TRUE(prepare);
        EXPECT_EQ(prepare->NewGame, 1);
        return { std::move(alice), std::move(bob) };
    }
};

} // namespace

TEST_F(Game, TwoRoundsEndWithATokenForTheGameWinnerAndStatisticsSurviveARestart)
{
    // The counters belong to the process, not to one server or game, so the test compares
    // differences, never absolute values.
    const auto played = [] {
        const TPromText page = ParsePromText(ServerMetrics().Text(nullptr));
        return std::pair { page.Value("oru_rounds_played_total"), page.Value("oru_games_played_total") };
    };
    const auto before = played();
    // Named references rather than a structured binding: clang 14 cannot capture those in a lambda.
    auto seated = SeatTwo();
    auto& alice = seated.first;
    auto& bob = seated.second;
    // After every round the players' users lists follow the scores.
    const auto expectListed = [&](int32_t points, int32_t tokens) {
        const auto users = bob.Client->WaitRecord<TUsersList>(scUsersList);
        ASSERT_TRUE(users);
        const auto listed = std::find_if(users->Users.begin(), users->Users.end(),
            [](const TRoomUser& u) { return u.UserName == "Alice"; });
        ASSERT_NE(listed, users->Users.end());
        EXPECT_EQ(listed->Points, points);
        EXPECT_EQ(listed->Tokens, tokens);
    };
    // Both captions get one vote each: the tie goes to the earlier caption, Alice's.
    const TRoundWinner first = PlayRound(alice, bob, 0);
    EXPECT_EQ(first.WinnerName, "Alice");
    EXPECT_EQ(first.WinnerVoted, 1);
    EXPECT_EQ(first.GameWon, 0);
    EXPECT_EQ(first.Caption, "Alice's caption 0");
    // One vote on the winning caption brings one point; the token comes with the game, after round
    // 1.
    expectListed(1, 0);
    const TRoundWinner last = PlayRound(alice, bob, 1);
    EXPECT_EQ(last.WinnerName, "Alice");
    EXPECT_EQ(played().first - before.first, 2) << "both rounds counted for /metrics";
    EXPECT_EQ(played().second - before.second, 1) << "one game counted";
    EXPECT_EQ(last.GameWon, 1);
    EXPECT_EQ(last.GameWinnerName, "Alice");
    // Going from 0 tokens to 1 stays below the first threshold of 20.
    EXPECT_EQ(last.RankUp, 0);
    expectListed(2, 1);
    // The next game starts at once.
    const auto next = bob.Client->WaitPhase(gpPrepare);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->NewGame, 1);
    EXPECT_EQ(next->RoundIndex, 0);

    // Both connections close before the restart, so the logons below are new sessions that read
    // what was stored.
    alice.Client.reset();
    bob.Client.reset();
    FServer->Stop();
    FServer->Start();
    struct Expected {
        const char* name;
        int32_t tokens, sent, won, games;
    };
    // After the name come tokens, captions sent, captions won and games. Both players wrote twice,
    // but the ties went to Alice, so Bob has no win in spite of a vote in each round.
    for (const Expected& e : { Expected { "Alice", 1, 2, 2, 1 }, Expected { "Bob", 0, 2, 0, 1 } }) {
        auto client = Connect();
        const auto reply = client->Logon(akMember, e.name, Password);
        ASSERT_TRUE(reply) << e.name;
        EXPECT_EQ(reply->Tokens, e.tokens) << e.name;
        EXPECT_EQ(reply->CaptionsSent, e.sent) << e.name;
        EXPECT_EQ(reply->CaptionsWon, e.won) << e.name;
        EXPECT_EQ(reply->Statistic, e.games) << e.name;
        EXPECT_GT(reply->LastLogged, 0.0) << e.name;
    }
    // One point from each of the two rounds.
    EXPECT_EQ(FServer->Accounts().Find("Alice")->Points, 2);
}

TEST_F(Game, GameWinnerRanksUpAtTheThreshold)
{
    // One below the threshold, so the single token for this game makes 20 and changes the rank.
    GiveTokens("Alice", 19);
    auto [alice, bob] = SeatTwo();
    PlayRound(alice, bob, 0);
    const TRoundWinner last = PlayRound(alice, bob, 1);
    EXPECT_EQ(last.GameWinnerName, "Alice");
    EXPECT_EQ(last.RankUp, 1);
    // Bob asks, so the answer shows what the server holds for Alice, not what her own client was
    // told.
    bob.Client->SendRecord(csWhois, {}, TRequestText { "Alice" });
    const auto info = bob.Client->WaitRecord<TFullUserRecord>(scUserInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Tokens, 20);
    EXPECT_EQ(info->RankName, "Mortal");
}

TEST_F(Game, AWinnerWhoDidNotVoteGetsNoPoints)
{
    // Alice does not vote in this test, so each voting phase runs its full length; 300 ms keeps
    // that short.
    FServer->Reconfigure([](TServerConfig& c) { c.Game.Phases.VotingMs = 300; });
    auto [alice, bob] = SeatTwo();
    // Bob votes for Alice, so her caption wins by 1 to 0, yet WinnerVoted 0 means the vote brings
    // her no point.
    const TRoundWinner round = PlayRound(alice, bob, 0, false);
    EXPECT_EQ(round.WinnerName, "Alice");
    EXPECT_EQ(round.WinnerVoted, 0);
    EXPECT_EQ(PlayRound(alice, bob, 1, false).GameWon, 0);
    // Nobody scored, so the game has no winner and no token is given.
    EXPECT_EQ(FServer->Accounts().Find("Alice")->Points, 0);
}

TEST_F(Game, CaptionsAreTakenOncePerRoundOnlyWhileThePictureIsShown)
{
    // Bob writes nothing, so the phase has to run out by itself. It must still be long enough for
    // all of Alice's exchanges below, which need the picture phase to be open.
    FServer->Reconfigure([](TServerConfig& c) { c.Game.Phases.PictureMs = 400; });
    auto [alice, bob] = SeatTwo();
    // SeatTwo returns in the prepare phase, before any caption is taken.
    alice.Client->SendRecord(
        csCaption, { .RoomId = OpenRoom, .Value = 0 }, TCaptionRecord { .Text = "too early" });
    EXPECT_EQ(alice.Client->WaitServerText(), "Captions are not being taken now");

    const auto state = alice.Client->WaitPhase(gpPicture);
    ASSERT_TRUE(state);
    const TFields fields { .RoomId = OpenRoom, .Value = state->RoundId };
    // The phase is right but the round number is not; the answer is the same as for a caption sent
    // too early.
    alice.Client->SendRecord(
        csCaption, { .RoomId = OpenRoom, .Value = state->RoundId + 100 }, TCaptionRecord { .Text = "stale" });
    EXPECT_EQ(alice.Client->WaitServerText(), "Captions are not being taken now");
    // 301 characters are one too many. The refusal does not count as this round's caption, since
    // 300 are accepted next.
    alice.Client->SendRecord(csCaption, fields, TCaptionRecord { .Text = std::string(301, 'x') });
    EXPECT_EQ(alice.Client->WaitServerText(), "A caption has 1 to 300 characters");
    alice.Client->SendRecord(
        csCaption, fields, TCaptionRecord { .AuthorName = "Bob", .Text = std::string(300, 'x') });
    EXPECT_TRUE(alice.Client->WaitFor(scCaptionAccepted));
    alice.Client->SendRecord(csCaption, fields, TCaptionRecord { .Text = "second" });
    EXPECT_EQ(alice.Client->WaitServerText(), "You have already sent a caption for this round");
    // Taking the caption back frees the round's one place, so the next caption is accepted where
    // "second" was refused.
    alice.Client->Send(csRetractCaption, fields);
    EXPECT_TRUE(alice.Client->WaitFor(scCaptionRetracted));
    alice.Client->SendRecord(csCaption, fields, TCaptionRecord { .Text = "after all" });
    EXPECT_TRUE(alice.Client->WaitFor(scCaptionAccepted));

    // Bob writes nothing: the writing time runs out and the one caption is offered under its real author.
    const auto list = bob.Client->WaitRecord<TCaptionList>(scVotingCaptions);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Captions.size(), 1u);
    EXPECT_EQ(list->Captions[0].AuthorName, "Alice");
    EXPECT_EQ(list->Captions[0].AuthorId, alice.Client->UserId());
    EXPECT_EQ(list->Captions[0].Text, "after all");
}

TEST_F(Game, AJoinerGetsTheRunningStateWithItsOwnFlags)
{
    auto [alice, bob] = SeatTwo();
    const auto state = alice.Client->WaitPhase(gpPicture);
    ASSERT_TRUE(state);
    alice.Client->SendRecord(
        csCaption, { .RoomId = OpenRoom, .Value = state->RoundId }, TCaptionRecord { .Text = "mine" });
    ASSERT_TRUE(alice.Client->WaitFor(scCaptionAccepted));
    // Bob has not written, so the picture phase is still running when Carol arrives.
    auto carol = Member("Carol");
    ASSERT_TRUE(carol->Join(OpenRoom));
    const auto seen = carol->WaitPhase(gpPicture);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->RoundId, state->RoundId);
    EXPECT_EQ(seen->UserCount, 3);
    // Carol's flags are her own: she came after the round began, so RoundFlag is 0 where seated
    // players get 1, and CaptionSent stays 0 although Alice has sent hers.
    EXPECT_EQ(seen->RoundFlag, 0);
    EXPECT_EQ(seen->CaptionSent, 0);
    // The time left is what remains of the running phase, so it may not exceed the phase's full
    // length.
    EXPECT_GT(seen->TimeLeft, 0);
    EXPECT_LE(seen->TimeLeft, FServer->Config().Game.Phases.PictureMs);
}

TEST_F(Game, ARoomBelowTwoPlayersGoesIdle)
{
    // Nobody writes in this round, so it ends by time alone; 200 ms keeps the wait short.
    FServer->Reconfigure([](TServerConfig& c) { c.Game.Phases.PictureMs = 200; });
    auto [alice, bob] = SeatTwo();
    ASSERT_TRUE(alice.Client->WaitPhase(gpPicture));
    bob.Client.reset();
    // The filter takes just a departure from this room and passes over one that carries another
    // room's number.
    EXPECT_TRUE(
        alice.Client->WaitFor(scUserLeft, 3000, [](const auto& c) { return c.RoomId() == OpenRoom; }));
    // The round runs out with no caption and no winner, and the next one does not start with one player.
    const auto winner = alice.Client->WaitRecord<TRoundWinner>(scRoundWinner);
    // The winner record is sent even when there is none, with an empty name.
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->WinnerName, "");
    EXPECT_TRUE(alice.Client->WaitPhase(gpIdle));
}
