// Frame parsing throughput against memcpy of the same bytes. The parse is the reader's: ReadFrom at the
// saved offset, then the payload moved out into a new command. Buffers of growing size show that no step
// grows with the buffer; the program ends with the ratio of each parse size to memcpy of that size.
#include "protocol/Codes.h"
#include "protocol/OruCommand.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

using namespace oru;

namespace {

constexpr size_t FrameSize = 1024;

std::vector<uint8_t> Frames(size_t count)
{
    TOruCommand c = MakeFrame(scChat, {}, std::vector<uint8_t>(FrameSize - HeaderSize, 'x'), 0);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < count; ++i) {
        const auto& bytes = c.BuildBytes();
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

void BM_ParseFrames(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const auto bytes = Frames(count);
    TMemoryStream buffer;
    buffer.Append(bytes.data(), bytes.size());
    TOruCommand parser;
    for (auto _ : state) {
        size_t offset = 0, frames = 0;
        for (;;) {
            buffer.SetPosition(offset);
            if (!parser.ReadFrom(buffer))
                break;
            offset = buffer.Position();
            TOruCommand taken(std::move(parser));
            benchmark::DoNotOptimize(taken.Payload());
            ++frames;
        }
        if (frames != count)
            state.SkipWithError("frame count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Memcpy(benchmark::State& state)
{
    const auto bytes = Frames(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ParseFrames)->RangeMultiplier(8)->Range(8, 4096);
BENCHMARK(BM_Memcpy)->RangeMultiplier(8)->Range(8, 4096);

// Keeps the throughput of every run so that main can print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Throughput;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                Throughput[run.benchmark_name()] = it->second;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, rate] : reporter.Throughput) {
        if (name.rfind("BM_ParseFrames/", 0) != 0)
            continue;
        const std::string floor = "BM_Memcpy/" + name.substr(std::strlen("BM_ParseFrames/"));
        const auto it = reporter.Throughput.find(floor);
        if (it != reporter.Throughput.end() && it->second > 0)
            std::printf("parse/memcpy %-22s ratio %.3f (goal >= 0.25)\n", name.c_str(), rate / it->second);
    }
    benchmark::Shutdown();
    return 0;
}
