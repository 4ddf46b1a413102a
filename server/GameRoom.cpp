/*
 * Keeps the members and bans of one room and drives its game as a chain of phases. SetPhase arms a
 * timer whose handler enters the next phase; a caption, a vote or a departure may enter it sooner.
 * The round's data is linked by position: FVotes holds places in FOrder, and FOrder holds places
 * in FCaptions, so the three are cleared together and no caption is removed once FOrder is filled.
 * Scores outlast the rounds and are cleared when a game starts or the room goes idle.
 */
#include "server/GameRoom.h"

#include "server/Frames.h"
#include "server/Metrics.h"

#include <algorithm>

namespace oru {

// reserved keeps one place free until the asker has been reached, which is why the loop skips
// members rather than stopping. With limit 2, members A, B, C and asker C, A is listed (0 + 1 <
// 2), B is skipped (1 + 1 >= 2) and C is added. The asker is not tested against limit, so a limit
// of 0 still lists a member who asks.
std::vector<const TSession*> ListedMembers(
    const std::vector<TSession*>& members, const TSession& asker, size_t limit)
{
    size_t reserved = std::find(members.begin(), members.end(), &asker) != members.end() ? 1 : 0;
    std::vector<const TSession*> listed;
    for (const TSession* member : members) {
        if (member == &asker)
            reserved = 0;
        else if (listed.size() + reserved >= limit)
            continue;
        listed.push_back(member);
    }
    return listed;
}

// host and game are kept as references and must outlive the room.
TGameRoom::TGameRoom(
    asio::io_context& io, IGameHost& host, int32_t id, TRoomConfig config, const TGameConfig& game)
    : FHost(host)
    , FId(id)
    , FConfig(std::move(config))
    , FGame(game)
    , FTimer(io)
    , FRandom(std::random_device {}())
{
}

void TGameRoom::Join(TSession& session)
{
    FMembers.push_back(&session);
    session.RoomId = FId;
    if (IsLobby())
        return;
    // The state goes out before the captions, so the joiner knows the phase when a list arrives.
    // In the ending of a round without captions that list is empty.
    SendState(session);
    if (FPhase == gpVoting)
        SendCaptions(scVotingCaptions, &session);
    else if (FPhase == gpCaptions || FPhase == gpEnding)
        SendCaptions(scResultCaptions, &session);
    if (FPhase == gpIdle && static_cast<int32_t>(FMembers.size()) >= FGame.MinPlayers)
        StartGame();
}

void TGameRoom::Leave(TSession& session)
{
    std::erase(FMembers, &session);
    // Erased before the early return, so bans end in the lobby too. The leaver's caption and vote
    // stay in the round, and that caption can still win it.
    std::erase_if(FBans, [&](const TBan& b) { return b.ById == session.User.Id; });
    session.RoomId = -1;
    if (IsLobby())
        return;
    // The empty room is tested first because EveryoneHasWritten and EveryoneHasVoted are true for
    // no members. Otherwise the leaver may have been the last one awaited, and the phase ends now.
    // A room merely below MinPlayers plays on until EnterPicture or AfterRound counts the members.
    if (FMembers.empty())
        GoIdle();
    else if (FGame.EndEarly && FPhase == gpPicture && !FCaptions.empty() && EveryoneHasWritten())
        EnterVoting();
    else if (FGame.EndEarly && FPhase == gpVoting && EveryoneHasVoted())
        EnterCaptions();
}

void TGameRoom::Ban(const TSession& target, const TSession& by)
{
    // While a user's first ban stands, a second member's ban is not recorded.
    if (!BannedBy(target))
        FBans.push_back({ target.User.Id, target.User.Name, by.User.Id, by.User.Name });
}

const std::string* TGameRoom::BannedBy(const TSession& user) const
{
    for (const TBan& b : FBans)
        if (b.UserId == user.User.Id)
            return &b.ByName;
    return nullptr;
}

bool TGameRoom::Unban(const std::string& name, int32_t byId)
{
    // The lengths are compared first, since std::equal reads as many characters of UserName as
    // name has.
    const auto lifted = std::erase_if(FBans, [&](const TBan& b) {
        return (byId == 0 || b.ById == byId) && b.UserName.size() == name.size()
            && std::equal(name.begin(), name.end(), b.UserName.begin(),
                [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
    });
    return lifted > 0;
}

void TGameRoom::Stop()
{
    // cancel cannot recall a handler already queued with success; the idle phase makes that one do
    // nothing. Unlike GoIdle, this sends no state.
    FTimer.cancel();
    FPhase = gpIdle;
}

void TGameRoom::Broadcast(TOruCommand& command)
{
    Broadcast(SharedFrameBytes(command));
}

void TGameRoom::Broadcast(const TFrameBytes& bytes)
{
    for (TSession* member : FMembers)
        member->Send(bytes);
}

TRoomRecord TGameRoom::Record() const
{
    TRoomRecord r;
    r.RoomId = FId;
    r.Name = FConfig.Name;
    r.Description = FConfig.Description;
    r.MaxUsers = FConfig.MaxUsers;
    r.Publicity = FConfig.Publicity;
    r.Cleanness = FConfig.Cleanness;
    return r;
}

TRoomState TGameRoom::StateFor(const TSession* viewer) const
{
    TRoomState s;
    s.Phase = FPhase;
    s.UserCount = static_cast<int32_t>(FMembers.size());
    if (FPhase == gpIdle)
        return s;
    s.PictureUrl = FPictureUrl;
    s.FinalRoundText = FFinalText;
    s.RoundId = FRoundId;
    s.RoundIndex = static_cast<uint8_t>(FRoundIndex);
    s.NewGame = FRoundIndex == 0 && FPhase == gpPrepare;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        FPhaseEnds - std::chrono::steady_clock::now());
    // The phase's end may have passed before the timer's handler runs; the time left is then 0,
    // not negative.
    s.TimeLeft = static_cast<int32_t>(std::max<int64_t>(0, left.count()));
    if (!viewer)
        return s;
    const int32_t id = viewer->User.Id;
    s.RoundFlag = std::find(FRoundPlayers.begin(), FRoundPlayers.end(), id) != FRoundPlayers.end();
    s.CaptionSent = OwnCaption(id) != nullptr;
    // The vote is a place in FOrder, which gives the caption: with FOrder { 2, 0, 1 } a vote of 1
    // means FCaptions[0].
    if (const auto vote = FVotes.find(id); vote != FVotes.end())
        s.VotedAuthor = FCaptions[FOrder[vote->second]].AuthorName;
    return s;
}

void TGameRoom::SendState(TSession& to)
{
    auto frame = ServerFrame(scRoomState, { .RoomId = FId }, StateFor(&to));
    to.Send(frame);
}

void TGameRoom::SendStateToAll()
{
    for (TSession* member : FMembers)
        SendState(*member);
}

TCaptionList TGameRoom::CaptionList(bool withVotes) const
{
    TCaptionList list;
    list.Lead = FRoundId;
    // The list follows FOrder, so a caption's place in it is the index that Vote expects.
    for (size_t index : FOrder) {
        const TCaption& c = FCaptions[index];
        TCaptionRecord r;
        r.RoundId = FRoundId;
        r.AuthorId = c.AuthorId;
        r.AuthorName = c.AuthorName;
        r.Votes = withVotes ? c.Votes : 0;
        r.Rate = c.Rate;
        r.Text = c.Text;
        list.Captions.push_back(std::move(r));
    }
    return list;
}

void TGameRoom::SendCaptions(uint8_t code, TSession* to)
{
    size_t cut = 0;
    // The code decides whether votes are shown. Captions that do not fit are cut from the end, so
    // the places of those sent still match FOrder.
    auto frame = ListFrame(code, { .RoomId = FId, .Value = FRoundId }, CaptionList(code == scResultCaptions),
        &TCaptionList::Captions, cut);
    if (cut > 0)
        FHost.Log("the captions list of " + FConfig.Name + " was cut: " + std::to_string(cut) + " of "
            + std::to_string(FOrder.size()) + " captions do not fit one frame");
    if (to)
        to->Send(frame);
    else
        Broadcast(frame);
}

// FRoundId must already be that of the new round, as the handler compares the one captured here.
// The state goes out from here, so what a caller sends after SetPhase reaches members who have
// been told the phase.
void TGameRoom::SetPhase(uint8_t phase, int32_t lengthMs, void (TGameRoom::*next)())
{
    FPhase = phase;
    FPhaseEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(lengthMs);
    FTimer.expires_at(FPhaseEnds);
    // expires_at has aborted the wait of the phase before. Its handler gets an error, which is
    // tested ahead of the room's fields.
    FTimer.async_wait([this, next, round = FRoundId, phase](std::error_code ec) {
        // A phase that was ended early has moved on; its old timer must not end the new one.
        if (!ec && FPhase == phase && FRoundId == round)
            (this->*next)();
    });
    SendStateToAll();
}

void TGameRoom::StartGame()
{
    FRoundIndex = 0;
    ClearScores();
    EnterPrepare();
}

void TGameRoom::ClearScores()
{
    if (FScores.empty())
        return;
    // Cleared before the host is called, so GamePoints already returns 0 by then.
    FScores.clear();
    if (!FMembers.empty())
        FHost.SendUsersList(*this);
}

int32_t TGameRoom::GamePoints(int32_t userId) const
{
    for (const auto& [id, score] : FScores)
        if (id == userId)
            return score.Points;
    return 0;
}

void TGameRoom::EnterPrepare()
{
    // With the new id, late captions, votes and timers of the round before fail their comparison
    // with FRoundId.
    FRoundId = FHost.NextRoundId();
    FCaptions.clear();
    FOrder.clear();
    FVotes.clear();
    FRoundPlayers.clear();
    FPictureUrl = FHost.NextPictureUrl();
    // Rounds count from 0: with RoundsPerGame 3 the instruction is taken when FRoundIndex is 2.
    FFinalText = FRoundIndex == FGame.RoundsPerGame - 1 ? FHost.NextFinalInstruction() : std::string();
    SetPhase(gpPrepare, FGame.Phases.PrepareMs, &TGameRoom::EnterPicture);
}

void TGameRoom::EnterPicture()
{
    // Members may have left during the prepare phase; going idle also drops the game's scores.
    if (static_cast<int32_t>(FMembers.size()) < FGame.MinPlayers) {
        GoIdle();
        return;
    }
    // Those present now get the round flag; SubmitCaption adds later joiners who write.
    for (TSession* member : FMembers)
        FRoundPlayers.push_back(member->User.Id);
    SetPhase(gpPicture, FGame.Phases.PictureMs, &TGameRoom::EnterVoting);
}

void TGameRoom::EnterVoting()
{
    // The round then ends without a winner but still counts as played.
    if (FCaptions.empty()) {
        EnterEnding();
        return;
    }
    // Counted when writing is over, so a retracted caption adds nothing.
    for (const TCaption& c : FCaptions)
        FHost.AddStats(c.AuthorId, { .CaptionsSent = 1 });
    FOrder.resize(FCaptions.size());
    for (size_t i = 0; i < FOrder.size(); ++i)
        FOrder[i] = i;
    std::shuffle(FOrder.begin(), FOrder.end(), FRandom);
    SetPhase(gpVoting, FGame.Phases.VotingMs, &TGameRoom::EnterCaptions);
    SendCaptions(scVotingCaptions, nullptr);
    // True at once when one member is left and the captions are all their own.
    if (FGame.EndEarly && EveryoneHasVoted())
        EnterCaptions();
}

void TGameRoom::EnterCaptions()
{
    // Votes are summed here rather than as they come in, so a changed vote counts once. The sums
    // must be ready before the result list is built.
    for (auto& c : FCaptions)
        c.Votes = 0;
    for (const auto& [voter, index] : FVotes)
        ++FCaptions[FOrder[index]].Votes;
    SetPhase(gpCaptions, FGame.Phases.CaptionsMs, &TGameRoom::EnterEnding);
    SendCaptions(scResultCaptions, nullptr);
}

void TGameRoom::EnterEnding()
{
    TRoundWinner winner;
    // Most votes wins; FCaptions is in sending order, so a tie goes to the earlier caption.
    const TCaption* best = nullptr;
    for (const TCaption& c : FCaptions)
        if (!best || c.Votes > best->Votes)
            best = &c;
    // Authors score the votes they received if they voted themselves: 3 votes without a vote of
    // their own give 0 points, though the win still goes into their statistics. A caption nobody
    // voted for can win too, also with 0 points.
    if (best) {
        const bool voted = FVotes.count(best->AuthorId) > 0;
        const int32_t points = voted ? best->Votes : 0;
        winner.WinnerName = best->AuthorName;
        winner.WinnerVoted = voted;
        winner.Caption = best->Text;
        FHost.AddStats(best->AuthorId, { .Points = points, .CaptionsWon = 1 });
        auto score = std::find_if(
            FScores.begin(), FScores.end(), [&](auto& s) { return s.first == best->AuthorId; });
        // A user enters FScores with their first points, which gives the order that the game
        // winner's tie rule relies on.
        if (points > 0) {
            if (score == FScores.end())
                FScores.push_back({ best->AuthorId, { best->AuthorName, points } });
            else
                score->second.Points += points;
        }
    }
    ServerMetrics().RoundPlayed();
    if (FRoundIndex == FGame.RoundsPerGame - 1) {
        ServerMetrics().GamePlayed();
        // The game winner has the most points of the game among the players still here; on a tie the one
        // who scored first.
        const std::pair<int32_t, TGameScore>* top = nullptr;
        for (const auto& s : FScores)
            if (IsMember(s.first) && (!top || s.second.Points > top->second.Points))
                top = &s;
        for (TSession* member : FMembers)
            FHost.AddStats(member->User.Id, { .Statistic = 1 });
        if (top) {
            winner.GameWon = 1;
            winner.GameWinnerName = top->second.Name;
            winner.RankUp = FHost.AddStats(top->first, { .Tokens = 1 });
        }
    }
    SetPhase(gpEnding, FGame.Phases.EndingMs, &TGameRoom::AfterRound);
    auto frame = ServerFrame(scRoundWinner, { .RoomId = FId, .Value = FRoundId }, winner);
    Broadcast(frame);
    FHost.SendUsersList(*this);
}

void TGameRoom::AfterRound()
{
    // With RoundsPerGame 3, FRoundIndex goes from 2 to 3 and the game is over. Between the rounds
    // of a game the members are counted in EnterPicture, not here.
    ++FRoundIndex;
    if (FRoundIndex >= FGame.RoundsPerGame) {
        if (static_cast<int32_t>(FMembers.size()) >= FGame.MinPlayers)
            StartGame();
        else
            GoIdle();
        return;
    }
    EnterPrepare();
}

void TGameRoom::GoIdle()
{
    FTimer.cancel();
    // Noted before the phase is overwritten, so a room already idle sends no state.
    const bool changed = FPhase != gpIdle;
    FPhase = gpIdle;
    FCaptions.clear();
    FOrder.clear();
    FVotes.clear();
    FRoundPlayers.clear();
    ClearScores();
    if (changed)
        SendStateToAll();
}

const TGameRoom::TCaption* TGameRoom::OwnCaption(int32_t userId) const
{
    // The pointer leads into FCaptions and is invalid once a caption is added or erased.
    for (const TCaption& c : FCaptions)
        if (c.AuthorId == userId)
            return &c;
    return nullptr;
}

bool TGameRoom::IsMember(int32_t userId) const
{
    return std::any_of(FMembers.begin(), FMembers.end(), [&](TSession* s) { return s->User.Id == userId; });
}

bool TGameRoom::EveryoneHasWritten() const
{
    // Members are asked, not FRoundPlayers, so someone who joined during the phase is awaited too.
    return std::all_of(FMembers.begin(), FMembers.end(), [&](TSession* s) { return OwnCaption(s->User.Id); });
}

bool TGameRoom::EveryoneHasVoted() const
{
    // A member who could only vote for their own caption has nothing to vote for.
    return std::all_of(FMembers.begin(), FMembers.end(), [&](TSession* s) {
        const bool canVote = std::any_of(
            FCaptions.begin(), FCaptions.end(), [&](const TCaption& c) { return c.AuthorId != s->User.Id; });
        return !canVote || FVotes.count(s->User.Id);
    });
}

void TGameRoom::Reply(TSession& to, uint8_t code, uint8_t param)
{
    auto frame = ServerFrame(code, { .RoomId = FId, .Value = FRoundId, .Param = param });
    to.Send(frame);
}

void TGameRoom::SubmitCaption(TSession& author, int32_t roundId, const TCaptionRecord& caption)
{
    if (FPhase != gpPicture || roundId != FRoundId) {
        FHost.SendServerText(author, "Captions are not being taken now");
        return;
    }
    if (OwnCaption(author.User.Id)) {
        FHost.SendServerText(author, "You have already sent a caption for this round");
        return;
    }
    if (caption.Text.empty() || static_cast<int32_t>(caption.Text.size()) > FGame.MaxCaptionLength) {
        FHost.SendServerText(
            author, "A caption has 1 to " + std::to_string(FGame.MaxCaptionLength) + " characters");
        return;
    }
    if (std::find(FRoundPlayers.begin(), FRoundPlayers.end(), author.User.Id) == FRoundPlayers.end())
        FRoundPlayers.push_back(author.User.Id);
    FCaptions.push_back({ author.User.Id, author.User.Name, caption.Text, caption.Rate });
    // Sent before EnterVoting, so the author gets the acceptance ahead of the new phase.
    Reply(author, scCaptionAccepted, 0);
    if (FGame.EndEarly && EveryoneHasWritten())
        EnterVoting();
}

void TGameRoom::RetractCaption(TSession& author, int32_t roundId)
{
    const TCaption* own = OwnCaption(author.User.Id);
    if (FPhase != gpPicture || roundId != FRoundId || !own) {
        FHost.SendServerText(author, "There is no caption of yours to retract");
        return;
    }
    // The pointer's distance from the first element gives the iterator. FOrder and FVotes are
    // empty in this phase, so no stored index shifts, and the author may write again.
    FCaptions.erase(FCaptions.begin() + (own - FCaptions.data()));
    Reply(author, scCaptionRetracted, 0);
}

void TGameRoom::Vote(TSession& voter, uint8_t index, int32_t roundId)
{
    // index must be checked against FOrder.size() before it is used to look up the author.
    const bool valid = FPhase == gpVoting && roundId == FRoundId && index < FOrder.size()
        && FCaptions[FOrder[index]].AuthorId != voter.User.Id;
    if (!valid) {
        Reply(voter, scVoteRejected, index);
        return;
    }
    // A second vote replaces the first.
    FVotes[voter.User.Id] = index;
    Reply(voter, scVoteAccepted, index);
    if (FGame.EndEarly && EveryoneHasVoted())
        EnterCaptions();
}

} // namespace oru
