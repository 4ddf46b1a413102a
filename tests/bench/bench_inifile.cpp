// A 50 MB oru.ini with 500,000 keys in [SERVERIPS], loaded and saved by the profile, against the floor
// of any line-preserving editor in the same run: cutting the text into lines and joining them again.
// Prints the ratio; the index keeps it a small constant, where a scan per lookup made it grow with the
// square of the keys (minutes at this size).
#include "profile/IniFile.h"
#include "profile/UserProfile.h"

#include "tests/bench/TimeReporter.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace oru;

namespace {

constexpr int Keys = 500'000;

struct TFixture {
    std::string Text;
    test::TTempFolder FolderOnDisk { "oru-bench-ini-" };
    std::string Folder = FolderOnDisk.Path().string() + "/";
    TFixture()
    {
        Text = TUserProfile::DefaultText();
        const std::string padding(64, 'p');
        std::string servers;
        for (int i = 0; i < Keys; ++i)
            servers += "server " + std::to_string(i) + " " + padding + "=10." + std::to_string(i % 250)
                + ".0.1:5000\r\n";
        Text += servers;
        test::WriteFile(Folder + ProfileFileName, Text);
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void SplitAndJoinLines(benchmark::State& state)
{
    const std::string& text = Fixture().Text;
    for (auto _ : state) {
        std::vector<std::string> lines;
        for (size_t pos = 0, lf; pos < text.size(); pos = lf + 1) {
            lf = text.find('\n', pos);
            if (lf == std::string::npos)
                lf = text.size();
            lines.emplace_back(text, pos, lf - pos);
        }
        std::string out;
        out.reserve(text.size());
        for (const std::string& line : lines)
            out += line + '\n';
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ProfileLoadAndSave(benchmark::State& state)
{
    TUserProfile profile;
    profile.StoreFolder = Fixture().Folder;
    for (auto _ : state) {
        profile.Load(ProfileFileName);
        profile.Save(ProfileFileName, false);
        benchmark::DoNotOptimize(profile.ServerNames.data());
    }
    if (profile.ServerNames.size() != static_cast<size_t>(Keys))
        state.SkipWithError("the profile did not read every key");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Fixture().Text.size()));
}

BENCHMARK(SplitAndJoinLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ProfileLoadAndSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("oru.ini of %.1f MB with %d keys in [SERVERIPS]\n", Fixture().Text.size() / 1e6, Keys);
    bench::TTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Times["SplitAndJoinLines"];
    const double profile = reporter.Times["ProfileLoadAndSave"];
    if (floor > 0 && profile > 0)
        std::printf("profile load and save / splitting and joining the lines: %.1f\n", profile / floor);
    return 0;
}
