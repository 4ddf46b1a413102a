// Extract of a 32 MiB entry from a package on disk against raw inflate of the same deflate data from
// memory, in the same run and with equal work: the baseline skips the zlib header and checks no Adler-32
// value (as the extract does), and fills its output the same way. The entry compresses to about half, as
// the sound and music packages do, so the keystream's share is not hidden behind a cheap inflate.
// ExtractCiphered/1 deciphers piece by piece from the file; ExtractCiphered/0 deciphers the whole file
// once at load and extracts from memory; ExtractPlain reads an unciphered package the same way, so the
// difference to ExtractCiphered/1 is the keystream alone. Prints each ratio (goal: at least 0.95).
#include "media/ZPackage.h"

#include "tests/bench/TimeReporter.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

using namespace oru;

namespace {

constexpr size_t EntryBytes = 32u << 20;

// A stream of twelve symbols at random: Huffman-coded to about half its size with few matches, which
// keeps inflate near its slowest (per byte) and the keystream's share at its largest.
std::vector<uint8_t> Content()
{
    std::vector<uint8_t> bytes(EntryBytes);
    uint64_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<uint8_t>(32 + 7 * ((state >> 33) % 12));
    }
    return bytes;
}

struct TFixture {
    std::vector<uint8_t> Compressed;
    test::TTempFolder Folder { "oru_bench_package_" };
    std::string CipheredPath;
    std::string PlainPath;
    TFixture()
    {
        const std::vector<uint8_t> content = Content();
        uLongf size = compressBound(static_cast<uLong>(content.size()));
        Compressed.resize(size);
        if (compress2(Compressed.data(), &size, content.data(), static_cast<uLong>(content.size()), 6)
            != Z_OK)
            throw std::runtime_error("cannot compress the entry");
        Compressed.resize(size);
        CipheredPath = (Folder / "ciphered.dat").string();
        PlainPath = (Folder / "plain.dat").string();
        TZPackageWriter writer;
        writer.AddRaw("track.raw", Compressed);
        writer.Save(CipheredPath, true, SkinPackageKey, 0x0123456789ABCDEF);
        writer.Save(PlainPath, false, SkinPackageKey, 0x0123456789ABCDEF);
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void RawInflate(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Fixture().Compressed;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        z_stream z {};
        inflateInit2(&z, -MAX_WBITS);
        // Past the two-byte zlib header, to the end of the deflate data; the Adler-32 value is not read.
        z.next_in = const_cast<Bytef*>(in.data() + 2);
        z.avail_in = static_cast<uInt>(in.size() - 2);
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
        if (rc != Z_STREAM_END || filled != EntryBytes)
            state.SkipWithError("raw inflate failed");
        out.resize(filled);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * EntryBytes));
}

void Extract(benchmark::State& state, const std::string& path, bool onDemand)
{
    TZPackage package;
    package.SetPackageKey(SkinPackageKey);
    package.Load(path, onDemand);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!package.Extract("track.raw", out) || out.size() != EntryBytes)
            state.SkipWithError("extract failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * EntryBytes));
}

void ExtractCiphered(benchmark::State& state)
{
    Extract(state, Fixture().CipheredPath, state.range(0) != 0);
}

void ExtractPlain(benchmark::State& state)
{
    Extract(state, Fixture().PlainPath, true);
}

BENCHMARK(RawInflate)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(ExtractCiphered)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(ExtractPlain)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A fixed threshold for the allocator's own mappings (it also switches off their adjustment): every
    // output buffer of either side comes from fresh pages, as for a one-off extract in the client, where
    // a threshold raised by an earlier run would let one side reuse warm memory and the other not.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const TFixture& fixture = Fixture();
    // Rounds of every benchmark in turn, each ratio taken within its round, so that a change in the
    // machine's load touches both sides of a ratio alike.
    const char* const names[] = { "ExtractCiphered/1", "ExtractCiphered/0", "ExtractPlain" };
    std::map<std::string, std::vector<double>> ratios;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        bench::TTimeReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double raw = reporter.Times["RawInflate"];
        for (const char* name : names) {
            if (raw > 0 && reporter.Times[name] > 0)
                ratios[name].push_back(raw / reporter.Times[name]);
        }
    }
    std::printf("entry: %zu bytes, compressed to %.2f of that\n", EntryBytes,
        static_cast<double>(fixture.Compressed.size()) / static_cast<double>(EntryBytes));
    for (const char* name : names) {
        std::vector<double>& r = ratios[name];
        if (r.empty())
            continue;
        std::sort(r.begin(), r.end());
        std::printf(
            "%s speed / raw inflate speed: min %.3f / median %.3f / max %.3f of %zu rounds (goal >= 0.95)\n",
            name, r.front(), r[r.size() / 2], r.back(), r.size());
    }
    return 0;
}
