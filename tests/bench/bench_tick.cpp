// The engine tick's dispatch of received chat lines: the one-frame path of a short queue beside the
// drain of a long backlog. Both dispatch the same frames into the lobby; the backlog runs whole ticks
// on the real clock, so each of them stops at the threshold or at its time budget. The program ends
// with the frames a backlog tick dispatches and the dispatch rate of both paths, and their ratio.
#include "engine/OruClient.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace oru;

namespace {

std::unique_ptr<TOruCommand> Frame(
    uint8_t code, int32_t roomId, int32_t userId, uint8_t param, const std::vector<uint8_t>& payload = {})
{
    return std::make_unique<TOruCommand>(
        MakeFrame(code, { .RoomId = roomId, .UserId = userId, .Param = param }, payload, 46000.25));
}

std::unique_ptr<TOruCommand> ChatLine()
{
    static const std::vector<uint8_t> payload
        = WriteRecord(TChatPayload { "carl", "", "a line of chat as long as most lines in a busy lobby" });
    return Frame(scChat, 0, 20, mkPublic, payload);
}

// An engine in the lobby (the own join of room 0 enters it), counting the lines shown. A window that
// takes viewUs microseconds to show a line is stood in for by a busy wait of that length.
struct TLobbyEngine {
    TOruClient Client;
    int64_t Shown = 0;
    explicit TLobbyEngine(int64_t viewUs = 0)
    {
        Client.Dispatch(*Frame(scUserJoined, 0, Client.MyUserId(), 0));
        Client.OnMessage
            = [this, viewUs](uint8_t, TOruMessage* message, const std::string&, const std::string&, int32_t) {
                  Shown += message != nullptr;
                  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(viewUs);
                  while (viewUs > 0 && std::chrono::steady_clock::now() < until) { }
              };
    }
};

void BM_TickOneFrame(benchmark::State& state)
{
    TLobbyEngine engine;
    for (auto _ : state) {
        engine.Client.AddReceived(ChatLine());
        engine.Client.tmMainTimer();
    }
    if (engine.Shown != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("lines shown");
    state.SetItemsProcessed(engine.Shown);
}

// range(0): frames queued; range(1): microseconds the window takes per line.
void BM_TickBacklog(benchmark::State& state)
{
    const size_t queued = static_cast<size_t>(state.range(0));
    TLobbyEngine engine(state.range(1));
    int64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.Client.ClearReceived();
        for (size_t i = 0; i < queued; ++i)
            engine.Client.AddReceived(ChatLine());
        state.ResumeTiming();
        while (engine.Client.ReceivedCount() > TOruClient::BacklogThreshold) {
            engine.Client.tmMainTimer();
            ++ticks;
        }
    }
    const int64_t dispatched
        = static_cast<int64_t>(state.iterations() * (queued - TOruClient::BacklogThreshold));
    if (engine.Shown != dispatched)
        state.SkipWithError("lines shown");
    state.SetItemsProcessed(dispatched);
    state.counters["frames_per_tick"] = static_cast<double>(dispatched) / static_cast<double>(ticks);
}

BENCHMARK(BM_TickOneFrame);
BENCHMARK(BM_TickBacklog)
    ->Args({ 1000, 0 })
    ->Args({ TOruClient::MaxReceivedFrames, 0 })
    ->Args({ 1000, 50 })
    ->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Rate;
    std::map<std::string, double> PerTick;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (const auto it = run.counters.find("items_per_second"); it != run.counters.end())
                Rate[run.benchmark_name()] = it->second;
            if (const auto it = run.counters.find("frames_per_tick"); it != run.counters.end())
                PerTick[run.benchmark_name()] = it->second;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto one = reporter.Rate.find("BM_TickOneFrame");
    if (one != reporter.Rate.end())
        std::printf("one-frame path: %.0f frames/s dispatching; %.1f frames/s at one tick every %d ms\n",
            one->second, 1000.0 / TOruClient::MainTimerIntervalMs, TOruClient::MainTimerIntervalMs);
    for (const auto& [name, rate] : reporter.Rate) {
        if (name.rfind("BM_TickBacklog/", 0) != 0)
            continue;
        const double perTick = reporter.PerTick[name];
        std::printf(
            "%-24s %.0f frames/s dispatching, %.1f frames per tick = %.0f frames/s at the tick's pace",
            name.c_str(), rate, perTick, perTick * 1000.0 / TOruClient::MainTimerIntervalMs);
        // The same dispatch work per frame as the one-frame path only without a window's cost.
        if (name.ends_with("/0") && one != reporter.Rate.end() && one->second > 0)
            std::printf("; dispatching backlog/one-frame %.2f", rate / one->second);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
