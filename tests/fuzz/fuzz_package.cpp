// Package files are outside bytes: Load and Extract must fail cleanly on anything.
#include "media/ZPackage.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one file serves the whole run and is removed at exit; the process id keeps
    // parallel fuzzers apart.
    static const struct TScratch {
        std::string Path = "/tmp/oru_fuzz_package_" + std::to_string(getpid()) + ".dat";
        ~TScratch() { std::remove(Path.c_str()); }
    } scratch;
    const std::string& path = scratch.Path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (const bool onDemand : { false, true }) {
        oru::TZPackage package;
        try {
            package.Load(path, onDemand);
        } catch (const std::runtime_error&) {
            // Only runtime_error counts as a clean refusal; another exception type leaves the
            // function and ends the run.
            continue;
        }
        // Stops at 64 entries so that a large count cannot make one input slow.
        for (int i = 0; i < package.EntryCount() && i < 64; ++i) {
            std::vector<uint8_t> out;
            try {
                package.Extract(package.EntryName(i), out);
            } catch (const std::runtime_error&) {
            }
        }
    }
    return 0;
}
