#pragma once

#include "protocol/Records.h"
#include "tools/bot/BotOptions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>

namespace oru {

class TOruClient;
class TJsonLine;

// The headless client: connects, logs on, then runs the engine's tick while it reads commands from a
// file descriptor (standard input) and prints the engine's events.
class TOruBot {
public:
    TOruBot(TBotOptions options, std::ostream& out, std::ostream& err);
    ~TOruBot();
    // Runs the whole session; returns the exit status (0 after !quit, the end of input or /bye; 1 when
    // the connection or the logon fails or the connection is lost).
    int Run(int inputFd);

private:
    void WireEvents();
    void Emit(const TJsonLine& line);
    void Say(const std::string& cp1252);
    void Fail(const std::string& text);
    bool ConnectAndLogon();
    void Tick();
    void HandleInput(const std::string& line);
    void Directive(const std::string& line);
    void JoinWantedRoom();
    // The users-list line of an arrival, a departure or a change: only what differs from the list last
    // printed, so that a room of n users does not cost n users of output per arrival.
    void EmitUserChanged(int32_t room, double stamp);
    void PlayStep();
    void Finish();

    TBotOptions FOptions;
    std::ostream& FOut;
    std::ostream& FErr;
    std::unique_ptr<TOruClient> FClient;
    // The current room's users as last printed, by user id.
    std::map<int32_t, TRoomUser> FPrintedUsers;
    std::string FTempStore; // made by the bot, removed at the end
    std::mt19937 FRandom;
    bool FQuit = false;
    bool FLost = false;
    bool FJoinWanted = false;
    int64_t FNextTick = 0;
    int64_t FPictureStartedAt = -1; // monotonic ms when the picture phase of the current round began
    // --play schedule
    int32_t FCaptionRound = -1; // round whose caption is planned or sent
    int64_t FCaptionDue = -1;
    std::string FCaptionText;
    int32_t FVoteRound = -1;
    int64_t FVoteDue = -1;
    int FVoteIndex = -1;
};

} // namespace oru
