/*
 * Plays real data through the SDL output without needing a sound card or shipped clips. A short
 * MP3 is encoded in memory by libsndfile and a tiny module is assembled byte by byte. The fixture
 * picks SDL's dummy driver, starts the sound system on it and packs both clips into a package,
 * from which the tests play by entry name. Time is the wall clock here, so the limits on durations
 * are wide. The last test does without the fixture, because it judges the standard error and exit
 * code of a whole child process.
 */
#include "media/SdlAudioOutput.h"
#include "media/Sounds.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace oru;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for a file on disk: libsndfile hands its address back to each callback as the user
// pointer. The library may seek back while writing, so Position can lie before the end.
struct TMemoryFile {
    std::vector<uint8_t> Bytes;
    sf_count_t Position = 0;
};

// 0.3 s of a 440 Hz tone at 44.1 kHz, encoded to MP3 by libsndfile in memory.
std::vector<uint8_t> MakeMp3()
{
    // The callbacks are matched by position: length, seek, read, write, tell. They capture
    // nothing, which lets them convert to plain C function pointers.
    SF_VIRTUAL_IO io {
        [](void* user) { return static_cast<sf_count_t>(static_cast<TMemoryFile*>(user)->Bytes.size()); },
        [](sf_count_t offset, int whence, void* user) {
            auto* f = static_cast<TMemoryFile*>(user);
            const sf_count_t base = whence == SEEK_CUR ? f->Position
                : whence == SEEK_END                   ? static_cast<sf_count_t>(f->Bytes.size())
                                                       : 0;
            return f->Position = base + offset;
        },
        [](void* buffer, sf_count_t count, void* user) {
            auto* f = static_cast<TMemoryFile*>(user);
            // Gives a short read near the end, and 0 instead of a negative count when Position
            // lies past it.
            const sf_count_t n
                = std::clamp<sf_count_t>(static_cast<sf_count_t>(f->Bytes.size()) - f->Position, 0, count);
            std::memcpy(buffer, f->Bytes.data() + f->Position, static_cast<size_t>(n));
            f->Position += n;
            return n;
        },
        [](const void* buffer, sf_count_t count, void* user) {
            auto* f = static_cast<TMemoryFile*>(user);
            const size_t end = static_cast<size_t>(f->Position + count);
            // Grows only for a write that runs past the end. With 100 bytes held, 20 bytes at
            // position 90 make it 110, while 20 bytes at position 0 overwrite and leave it at 100.
            if (f->Bytes.size() < end)
                f->Bytes.resize(end);
            std::memcpy(f->Bytes.data() + f->Position, buffer, static_cast<size_t>(count));
            f->Position += count;
            return count;
        },
        [](void* user) { return static_cast<TMemoryFile*>(user)->Position; },
    };
    TMemoryFile file;
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    EXPECT_NE(out, nullptr) << sf_strerror(nullptr);
    // EXPECT_NE records the failure but goes on, so the null handle has to be caught here before
    // it is written to.
    if (!out)
        return {};
    // 13230 mono frames. The order of the factors matters in integers: 3 / 10 taken first would be
    // 0.
    std::vector<float> tone(44100 * 3 / 10);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    sf_writef_float(out, tone.data(), static_cast<sf_count_t>(tone.size()));
    // The encoder can hold back its last frames until it is closed, so Bytes is complete only
    // after this call.
    sf_close(out);
    return file.Bytes;
}

// A four-channel ProTracker module: one square-wave sample, one pattern whose first row sets speed 3
// and whose second row breaks out of the only order, so the song ends after two rows (120 ms).
std::vector<uint8_t> MakeMod()
{
    // The title field is 20 bytes, padded with zeros. All later parts are appended in file order,
    // so the inserts below cannot be rearranged.
    std::vector<uint8_t> mod(20, 0);
    std::memcpy(mod.data(), "oru test", 8);
    const uint16_t sampleWords = 500;
    // The format has room for exactly 31 sample headers; the unused ones stay in place with length
    // 0.
    for (int sample = 0; sample < 31; ++sample) {
        uint8_t header[30] = {};
        if (sample == 0) {
            // Lengths count 16-bit words, high byte first: 500 is 0x01F4, stored as 01 F4. That
            // promises 1000 bytes of sample data, which the last loop delivers.
            header[22] = sampleWords >> 8;
            header[23] = sampleWords & 0xFF;
            header[25] = 64; // volume
        }
        header[29] = 1; // repeat length 1 word: no loop
        mod.insert(mod.end(), header, header + 30);
    }
    mod.push_back(1); // song length
    mod.push_back(127);
    mod.insert(mod.end(), 128, 0); // order list: pattern 0
    mod.insert(mod.end(), { 'M', '.', 'K', '.' });
    // 64 rows of 4 channels at 4 bytes a note are 1024 bytes. One row is therefore 16 bytes, the
    // offset of row1 below.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const uint16_t period = 428;
    uint8_t* row0 = pattern.data();
    // The sample number is split: its high half shares this byte with the top of the period, its
    // low half sits above the effect in the third byte. Sample 1, period 428 (0x1AC) and speed 3
    // give 01 AC 1F 03.
    row0[0] = static_cast<uint8_t>((1 & 0xF0) | (period >> 8));
    row0[1] = period & 0xFF;
    row0[2] = static_cast<uint8_t>((1 & 0x0F) << 4 | 0x0F); // effect F: speed
    row0[3] = 3;
    uint8_t* row1 = pattern.data() + 16;
    row1[2] = 0x0D; // effect D: pattern break
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    // Module samples are signed bytes, so 0xA0 is -96 and 0x60 is +96, swapping every 16 bytes.
    for (int i = 0; i < sampleWords * 2; ++i)
        mod.push_back((i / 16) % 2 ? 0x60 : 0xA0);
    return mod;
}

class SdlOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when it chooses a driver, so it must be set before InitSound.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetAudioOutput(&FOutput);
        InitSound(nullptr, false);
        TZPackageWriter writer;
        writer.Add("tone.mp3", MakeMp3());
        writer.Add("tune.mod", MakeMod());
        FPath = (FFolder / "oru_sdl_test.dat").string();
        writer.Save(FPath, true, 0);
        FBadPath = (FFolder / "oru_sdl_bad.dat").string();
        FSounds = std::make_unique<TSounds>();
        FSounds->AddPackage(FPath, false);
    }
    void TearDown() override
    {
        // The sounds go first, while the output that holds their handles still runs. FOutput dies
        // with the fixture, so it is unregistered at the end.
        FSounds.reset();
        ShutdownSound();
        SetAudioOutput(nullptr);
    }
    // Milliseconds until the sound stops playing, or -1 after five seconds.
    static int64_t MsUntilEnd(TSound* sound)
    {
        // Counts from this call, not from the start of the sound, and can be late by one 10 ms
        // sleep or a little more.
        const auto start = Clock::now();
        while (sound->IsPlaying()) {
            if (Clock::now() - start > std::chrono::seconds(5))
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }

    TSdlAudioOutput FOutput;
    test::TTempFolder FFolder { "oru_sdl_test_" };
    std::string FPath;
    std::string FBadPath;
    std::unique_ptr<TSounds> FSounds;
};

TEST_F(SdlOutput, Mp3AndModulePlayUntilTheirDataEnds)
{
    EXPECT_EQ(FOutput.DriverName(), "dummy");
    EXPECT_GT(FOutput.DeviceRate(), 0);
    TSound* tone = FSounds->PlaySound("tone.mp3", SoundKind::Sfx);
    ASSERT_NE(tone, nullptr);
    EXPECT_NE(tone->Stream(), 0u);
    TSound* tune = FSounds->PlaySound("tune.mod", SoundKind::Music);
    ASSERT_NE(tune, nullptr);
    ASSERT_NE(tune->Song(), 0u);
    EXPECT_EQ(FOutput.SongType(tune->Song()), TModuleType::Mod);
    EXPECT_TRUE(tone->IsPlaying());
    EXPECT_TRUE(tune->IsPlaying());
    const int64_t tuneMs = MsUntilEnd(tune);
    // The tone was already sounding while the tune was awaited, so that wait is added: 120 ms for
    // the tune and 180 ms more make 300.
    const int64_t toneMs = MsUntilEnd(tone) + tuneMs;
    EXPECT_GE(tuneMs, 50);
    EXPECT_GE(toneMs, 200);
    EXPECT_LT(toneMs, 2000);
}

TEST_F(SdlOutput, LoopingGoesOnPastTheEndUntilStopped)
{
    TSound* tune = FSounds->PlaySound("tune.mod", SoundKind::Sfx, true);
    TSound* tone = FSounds->PlaySound("tone.mp3", SoundKind::Sfx, true);
    // Longer than either clip (120 ms and 300 ms), so a sound still playing must have started
    // over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(tune->IsPlaying());
    EXPECT_TRUE(tone->IsPlaying());
    FSounds->StopAll();
    EXPECT_FALSE(tune->IsPlaying());
    EXPECT_FALSE(tone->IsPlaying());
}

TEST_F(SdlOutput, NotAudioDataIsALoadError)
{
    TZPackageWriter writer;
    // An MPEG frame begins with a 0xFF byte, so a run of 0x42 holds no frame to decode.
    writer.Add("noise.mp3", std::vector<uint8_t>(1000, 0x42));
    writer.Save(FBadPath, false, 0);
    FSounds->AddPackage(FBadPath, false);
    try {
        FSounds->PlaySound("noise.mp3", SoundKind::Sfx);
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Load error"), std::string::npos) << e.what();
    }
}

TEST_F(SdlOutput, TheProgramStillEndsOnInterruptAndTerminate)
{
    // The output is running (the fixture started it); Ctrl+C and a session's SIGTERM keep their effect.
    ASSERT_NE(FOutput.DeviceRate(), 0);
    // SDL can install handlers of its own for these two signals and turn them into quit events,
    // which would go unseen in a program without an SDL event loop.
    for (const int signal : { SIGINT, SIGTERM }) {
        struct sigaction current { };
        // A null new action only asks for the current handler and changes nothing.
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

// Without a sound device the output falls back to the silent driver and says so in one sentence;
// nothing of the sound library's own reports reaches standard error. ALSA is given a configuration
// without devices, so the machine's own sound card plays no part.
TEST(SdlOutputFallback, NoSoundDeviceIsOneSentenceOnStandardError)
{
    // The child starts the test program afresh instead of forking it as it stands, so audio
    // threads of earlier tests cannot leave it with locked mutexes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path config
        = fs::temp_directory_path() / ("oru-no-alsa-" + std::to_string(::getpid()) + ".conf");
    {
        std::FILE* f = std::fopen(config.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The environment changes stay in the child. The pattern is anchored at both ends, so a stray
    // library message or a second fallback sentence from the second Init makes the test fail.
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "alsa", 1);
            ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
            TSdlAudioOutput output;
            const bool running = output.Init(44100, 32);
            output.Close();
            // A second start in the same run (the exit sound restarts the output) says nothing more.
            const bool again = output.Init(44100, 32);
            std::fprintf(
                stderr, "%s %s\n", running && again ? "running" : "failed", output.DriverName().c_str());
            output.Close();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^No sound device: playing silently\nrunning dummy\n$");
    fs::remove(config);
}

} // namespace
