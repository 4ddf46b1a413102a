// What the round history costs. On the interface thread: dispatching one whole round (states, results,
// winner) with the recorder on, against the same round with it off (the floor). On the recorder's own
// thread: storing one round with ten captions into a history that keeps its newest 1000, against
// storing it into an empty one (the floor). The program ends with the figures and their ratios.
#include "engine/OruClient.h"
#include "engine/RoundHistory.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using namespace oru;

namespace {

// The header goes in before the payload because SetPayload gets a bare pointer, so the length can
// only come from PayloadLength. That field has 16 bits: a payload above 65535 bytes would be cut
// to its length modulo 65536.
TOruCommand Frame(uint8_t code, int32_t roomId, int32_t userId, const std::vector<uint8_t>& payload = {})
{
    TOruCommandHeader h;
    h.Code = code;
    h.RoomId = roomId;
    h.UserId = userId;
    h.PayloadLength = static_cast<uint16_t>(payload.size());
    h.Stamp = 46000.25;
    TOruCommand command;
    command.SetHeader(h, false);
    command.SetPayload(payload.data());
    return command;
}

std::string TempFolder()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal. The returned string is a copy that outlives it; the caller
    // removes the folder.
    char pattern[] = "/tmp/oru-bench-history-XXXXXX";
    return mkdtemp(pattern);
}

// A round as the server sends it: five states, the results with ten captions, the winner.
std::vector<TOruCommand> RoundFrames(int32_t room, int32_t round)
{
    std::vector<TOruCommand> frames;
    TRoomState s;
    s.RoundId = round;
    s.PictureUrl = ""; // no download: the interface thread's share alone
    // One state record is reused and only its phase changes. The fifth state, gpEnding, follows
    // the results below, which makes seven frames a round.
    for (uint8_t phase : { gpPrepare, gpPicture, gpVoting, gpCaptions }) {
        s.Phase = phase;
        frames.push_back(Frame(scRoomState, room, 0, WriteRecord(s)));
    }
    TCaptionList list;
    for (int i = 0; i < 10; ++i) {
        TCaptionRecord c;
        c.RoundId = round;
        c.AuthorName = "player" + std::to_string(i);
        c.Text = "a caption of an ordinary length for a round picture " + std::to_string(i);
        // Votes run 0, 1, 2, 0 and so on, so caption 2 is the first with the highest count. The
        // winner record below names the same player and text.
        c.Votes = i % 3;
        list.Captions.push_back(c);
    }
    frames.push_back(Frame(scResultCaptions, room, 0, WriteRecord(list)));
    s.Phase = gpEnding;
    frames.push_back(Frame(scRoomState, room, 0, WriteRecord(s)));
    TRoundWinner w;
    w.WinnerName = "player2";
    w.Caption = list.Captions[2].Text;
    w.WinnerVoted = 1;
    frames.push_back(Frame(scRoundWinner, room, 0, WriteRecord(w)));
    return frames;
}

// Runs the same rounds with the recorder on or off, so the difference between the two times is
// what recording costs the dispatching thread.
void DispatchRound(benchmark::State& state, bool recording)
{
    const std::string folder = TempFolder();
    TOruClient client;
    TRoomsList rooms;
    TListedRoom listed;
    listed.Info.RoomId = 3;
    listed.Info.Name = "Main";
    rooms.Rooms.push_back(listed);
    // The client first learns of room 3 and then sees its own user join it, so that the round
    // frames address a room it is in.
    client.Dispatch(Frame(scRoomsList, 0, 0, WriteRecord(rooms)));
    client.Dispatch(Frame(scUserJoined, 3, client.MyUserId()));
    client.Recorder().Configure(folder, recording, 1000);
    int32_t round = 1;
    for (auto _ : state) {
        // The frames are built inside the timed loop, so both variants pay for that too and their
        // ratio lies nearer to 1 than that of dispatching alone. A new round number each time
        // keeps rounds from looking like repeats.
        for (const TOruCommand& frame : RoundFrames(3, round++))
            client.Dispatch(frame);
    }
    // Flushed outside the timed loop, and before the folder it writes to is removed.
    client.Recorder().Flush();
    std::filesystem::remove_all(folder);
}

void BM_DispatchRoundRecorderOff(benchmark::State& state)
{
    DispatchRound(state, false);
}
void BM_DispatchRoundRecorderOn(benchmark::State& state)
{
    DispatchRound(state, true);
}

// The index sets the end time and the server's round number, so each stored round is distinct and
// later ones are newer: 5 gives 1790000005 and round 5.
THistoryRound TenCaptions(int i)
{
    THistoryRound r;
    r.RoomId = 3;
    r.Room = "Main";
    r.EndedAt = 1'790'000'000 + i;
    r.ServerRound = i;
    r.PictureUrl = "http://127.0.0.1/pictures/a.png";
    r.Winner = "player2";
    r.WinnerCaption = "a caption";
    r.Player = "bob";
    for (int c = 0; c < 10; ++c)
        r.Captions.push_back(
            { "player" + std::to_string(c), "a caption of an ordinary length " + std::to_string(c), c % 3 });
    return r;
}

// The full variant stores 1000 rounds before timing starts, so each timed Add goes over the limit
// and must drop the oldest. The other starts empty with a limit of 1000000, which its 300
// iterations never reach.
void StoreRound(benchmark::State& state, bool full)
{
    const std::string folder = TempFolder();
    TRoundHistory history(folder);
    history.Open();
    int i = 0;
    if (full)
        for (; i < 1000; ++i)
            history.Add(TenCaptions(i), 1000);
    for (auto _ : state)
        history.Add(TenCaptions(i++), full ? 1000 : 1000000);
    std::filesystem::remove_all(folder);
}

void BM_StoreRoundIntoEmptyHistory(benchmark::State& state)
{
    StoreRound(state, false);
}
void BM_StoreRoundKeepingTheNewest1000(benchmark::State& state)
{
    StoreRound(state, true);
}

// Fixed iteration counts give both sides of a ratio equal work. They also keep the "empty" history
// at no more than 300 rounds.
BENCHMARK(BM_DispatchRoundRecorderOff)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_DispatchRoundRecorderOn)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_StoreRoundIntoEmptyHistory)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_StoreRoundKeepingTheNewest1000)->Unit(benchmark::kMicrosecond)->Iterations(300);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Fixed iterations add a suffix such as "/iterations:2000" to the name; cutting at the
        // first slash leaves the plain function name that Finalize looks up.
        for (const Run& run : runs)
            FTimes[run.benchmark_name().substr(0, run.benchmark_name().find('/'))]
                = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Called by the library after the last run, when every time has been collected. The times are
    // in microseconds because each benchmark is registered with that unit. For example, 30 us
    // recording against 20 us not gives a ratio of 1.50.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // A benchmark left out by a command-line filter has no entry, and operator[] then yields
        // 0. The checks before each division print 0.00 in that case.
        const double off = FTimes["BM_DispatchRoundRecorderOff"], on = FTimes["BM_DispatchRoundRecorderOn"];
        const double empty = FTimes["BM_StoreRoundIntoEmptyHistory"],
                     full = FTimes["BM_StoreRoundKeepingTheNewest1000"];
        std::printf("interface thread, one whole round: %.1f us recording, %.1f us not (ratio %.2f)\n", on,
            off, off > 0 ? on / off : 0.0);
        std::printf("recorder thread, storing one round: %.0f us keeping the newest 1000, %.0f us into an "
                    "empty history (ratio %.2f)\n",
            full, empty, empty > 0 ? full / empty : 0.0);
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    // The closing figures are printed from within this call, through the reporter's Finalize.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
