// Extract of a 32 MiB ciphered entry from a skin package on disk against plain zlib inflate of the
// same compressed bytes from memory, in the same run. Prints the ratio (goal: at least 0.9).
#include "media/ZPackage.h"

#include "tests/bench/TimeReporter.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace oru;

namespace {

constexpr size_t EntryBytes = 32u << 20;

// Sound-like data: a few mixed tones with noise as 16-bit samples, compressing to about half.
std::vector<uint8_t> Samples()
{
    std::vector<uint8_t> bytes(EntryBytes);
    uint32_t noise = 12345;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        noise = noise * 1103515245u + 12345u;
        const double t = static_cast<double>(i / 2) / 44100.0;
        const double v = 9000 * std::sin(2 * M_PI * 220 * t) + 4000 * std::sin(2 * M_PI * 331 * t)
            + static_cast<double>((noise >> 16) % 512) - 256;
        const auto s = static_cast<int16_t>(v);
        bytes[i] = static_cast<uint8_t>(s);
        bytes[i + 1] = static_cast<uint8_t>(s >> 8);
    }
    return bytes;
}

struct TFixture {
    std::vector<uint8_t> Compressed;
    test::TTempFolder Folder { "oru_bench_package_" };
    std::string Path;
    TFixture()
    {
        const std::vector<uint8_t> samples = Samples();
        uLongf size = compressBound(static_cast<uLong>(samples.size()));
        Compressed.resize(size);
        compress2(Compressed.data(), &size, samples.data(), static_cast<uLong>(samples.size()), 6);
        Compressed.resize(size);
        Path = (Folder / "oru_bench_package.dat").string();
        TZPackageWriter writer;
        writer.AddRaw("track.raw", Compressed);
        writer.Save(Path, true, SkinPackageKey, 0x0123456789ABCDEF);
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void PlainInflate(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Fixture().Compressed;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        z_stream z {};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        size_t filled = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            if (filled == out.size())
                out.resize(std::max<size_t>(64 * 1024, 2 * filled));
            z.next_out = out.data() + filled;
            z.avail_out = static_cast<uInt>(out.size() - filled);
            const uInt before = z.avail_out;
            rc = inflate(&z, Z_NO_FLUSH);
            filled += before - z.avail_out;
        }
        inflateEnd(&z);
        out.resize(filled);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * EntryBytes));
}

void ExtractCiphered(benchmark::State& state)
{
    TZPackage package;
    package.SetPackageKey(SkinPackageKey);
    package.Load(Fixture().Path, state.range(0) != 0);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        package.Extract("track.raw", out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * EntryBytes));
}

BENCHMARK(PlainInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ExtractCiphered)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Fixture();
    bench::TTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.Times["PlainInflate"];
    for (const char* name : { "ExtractCiphered/1", "ExtractCiphered/0" }) {
        if (plain > 0 && reporter.Times[name] > 0) {
            std::printf(
                "%s speed / plain inflate speed: %.3f (goal >= 0.9)\n", name, plain / reporter.Times[name]);
        }
    }
    return 0;
}
