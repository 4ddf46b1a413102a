#pragma once

#include "protocol/Records.h"
#include "server/AccountStore.h"
#include "server/ServerConfig.h"
#include "server/Session.h"

#include <asio.hpp>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace oru {

class TGameRoom;

// What a room needs from the server around it.
class IGameHost {
public:
    virtual ~IGameHost() = default;
    virtual std::string NextPictureUrl() = 0;
    virtual int32_t NextRoundId() = 0;
    virtual std::string NextFinalInstruction() = 0;
    // Adds to a user's statistics (stored at once for members); true when the user's rank went up.
    virtual bool AddStats(int32_t userId, const TStatsDelta& delta) = 0;
    virtual void SendServerText(TSession& to, const std::string& text) = 0;
    // Sends every member the room's users list again (after a round changed points, tokens or ranks).
    virtual void SendUsersList(TGameRoom& room) = 0;
    // One line of the server's log.
    virtual void Log(const std::string& line) = 0;
};

// The members a users list of at most limit entries shows: the first ones in the room's order, always
// with the asker when it is one of them.
std::vector<const TSession*> ListedMembers(
    const std::vector<TSession*>& members, const TSession& asker, size_t limit);

// One room: its members and, unless it is the lobby, its game with its own phase timer.
// Rounds: prepare -> picture (captions written) -> voting -> captions with votes -> ending.
class TGameRoom {
public:
    TGameRoom(asio::io_context& io, IGameHost& host, int32_t id, TRoomConfig config, const TGameConfig& game);

    int32_t Id() const { return FId; }
    bool IsLobby() const { return FId == 0; }
    const TRoomConfig& Config() const { return FConfig; }
    const std::vector<TSession*>& Members() const { return FMembers; }
    bool IsFull() const { return static_cast<int32_t>(FMembers.size()) >= FConfig.MaxUsers; }

    // Membership. Join sends the joiner the game state at once and starts a game when enough players
    // are in; the server sends the join and leave notices.
    void Join(TSession& session);
    void Leave(TSession& session);
    // Stops the game and its timer (shutdown).
    void Stop();

    // The frame's bytes are built once for every member.
    void Broadcast(TOruCommand& command);
    void Broadcast(const TFrameBytes& bytes);
    // The room's state as this member sees it (nullptr: as listed, without a member's own flags).
    TRoomState StateFor(const TSession* viewer) const;
    TRoomRecord Record() const;

    // Bans placed by members ("kban"): each lasts until its banner leaves the room or lifts it.
    void Ban(const TSession& target, const TSession& by);
    // The name of the member who banned this user, or nullptr when the user may enter.
    const std::string* BannedBy(const TSession& user) const;
    // Lifts the bans on the named user placed by byId (any ban when byId is 0); true when one was lifted.
    bool Unban(const std::string& name, int32_t byId);

    // The points this user scored in the running game (0 before a game's first scoring round).
    int32_t GamePoints(int32_t userId) const;

    void SubmitCaption(TSession& author, int32_t roundId, const TCaptionRecord& caption);
    void RetractCaption(TSession& author, int32_t roundId);
    void Vote(TSession& voter, uint8_t index, int32_t roundId);

private:
    struct TCaption {
        int32_t AuthorId;
        std::string AuthorName;
        std::string Text;
        float Rate;
        int32_t Votes = 0;
    };
    struct TBan {
        int32_t UserId;
        std::string UserName;
        int32_t ById;
        std::string ByName;
    };
    struct TGameScore {
        std::string Name;
        int32_t Points = 0;
    };

    void StartGame();
    // Forgets the game's points; the members' users lists show 0 again when any had scored.
    void ClearScores();
    void EnterPrepare();
    void EnterPicture();
    void EnterVoting();
    void EnterCaptions();
    void EnterEnding();
    void AfterRound();
    void GoIdle();
    void SetPhase(uint8_t phase, int32_t lengthMs, void (TGameRoom::*next)());
    void SendStateToAll();
    void SendState(TSession& to);
    void SendCaptions(uint8_t code, TSession* to);
    TCaptionList CaptionList(bool withVotes) const;
    bool EveryoneHasWritten() const;
    bool EveryoneHasVoted() const;
    const TCaption* OwnCaption(int32_t userId) const;
    bool IsMember(int32_t userId) const;
    void Reply(TSession& to, uint8_t code, uint8_t param);

    IGameHost& FHost;
    int32_t FId;
    TRoomConfig FConfig;
    const TGameConfig& FGame;
    std::vector<TSession*> FMembers;
    std::vector<TBan> FBans;

    asio::steady_timer FTimer;
    std::chrono::steady_clock::time_point FPhaseEnds {};
    uint8_t FPhase = gpIdle;
    int32_t FRoundId = 0;
    int32_t FRoundIndex = 0;
    std::string FPictureUrl;
    std::string FFinalText;
    std::vector<int32_t> FRoundPlayers; // user ids with the round flag
    std::vector<TCaption> FCaptions; // in the order they were sent
    std::vector<size_t> FOrder; // the voting list: indexes into FCaptions, shuffled
    std::map<int32_t, size_t> FVotes; // voter id -> index in the voting list
    std::vector<std::pair<int32_t, TGameScore>> FScores; // in the order points were first won
    std::mt19937 FRandom;
};

} // namespace oru
