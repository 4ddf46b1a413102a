/*
 * Checks the sound collection on a null output and a manual clock, so no test waits and every time
 * is exact. A test moves time with FClock.Advance, calls FSounds.Tick to let queue and playlist
 * react, then reads the sounds or the output's voices. Clock and output are registered globally,
 * so the fixture sets them before InitSound and withdraws them after ShutdownSound. The tests at
 * the end do without the fixture and cover start-up errors, rounding and the search for packages.
 */
#include "media/Sounds.h"
#include "base/Clock.h"
#include "media/NullAudioOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace oru;
namespace fs = std::filesystem;

namespace {

// The prefix counts towards the length: Clip(400, "MOD:") is 4 bytes of prefix and 396 of filler.
// The larger of the two sizes is used so that a short clip never cuts its prefix: Clip(2, "IT:")
// has 3 bytes.
std::vector<uint8_t> Clip(size_t ms, const std::string& prefix = "")
{
    std::vector<uint8_t> bytes(prefix.begin(), prefix.end());
    bytes.resize(std::max(ms, prefix.size()), 0x55);
    return bytes;
}

// Each test process works in its own folder: ctest runs the cases of this file in parallel.
fs::path TestFolder()
{
    // Made at the first call and kept until the process ends. Tests that share a process share the
    // folder, so none may expect to find it empty.
    static const test::TTempFolder folder("oru_sounds_tests_");
    return folder.Path();
}

// The null output plays one byte per millisecond: "a.mp3" lasts 100 ms, "b.mp3" 200 ms and so on.
class SoundEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetClock(&FClock);
        SetAudioOutput(&FOutput);
        InitSound(nullptr, false);
        TZPackageWriter writer;
        writer.Add("effect.mp3", Clip(300));
        writer.Add("a.mp3", Clip(100));
        writer.Add("b.mp3", Clip(200));
        writer.Add("c.mp3", Clip(300));
        writer.Add("song.mod", Clip(400, "MOD:"));
        writer.Add("song.s3m", Clip(400, "S3M:"));
        writer.Add("song.xm", Clip(400, "XM:"));
        writer.Add("song.it", Clip(400, "IT:"));
        // Present in the package but without a byte to play. Asking for it is an error, while
        // asking for a name that is in no package gives null.
        writer.Add("empty.mp3", {});
        FPackagePath = (TestFolder() / "sfx_test.dat").string();
        writer.Save(FPackagePath, true, 0);
        FSounds.AddPackage(FPackagePath, false);
    }
    void TearDown() override
    {
        FSounds.StopAll();
        // Makes every test of this fixture a check for stale handles too. StopAll runs first so
        // that handles still held at the end are used once more before the count is read.
        EXPECT_EQ(FOutput.UnknownHandleCalls(), 0);
        ShutdownSound();
        SetAudioOutput(nullptr);
        SetClock(nullptr);
    }
    const TNullAudioOutput::TVoice* Voice(const TSound* sound) const
    {
        // A sound has either a song handle or a stream handle, and 0 means none. The voice belongs
        // to the output, so ask again after anything that may reopen the sound.
        return sound->Song() ? FOutput.Song(sound->Song()) : FOutput.Stream(sound->Stream());
    }
    // The dash for no current music is the same mark the playlist cases use in their expected
    // lists.
    std::string CurrentName() const { return FSounds.CurrentMusic() ? FSounds.CurrentMusic()->Name : "-"; }

    // Members are destroyed from the last to the first, so the sounds go before the output and the
    // clock they were used with.
    TManualClock FClock;
    TNullAudioOutput FOutput;
    std::string FPackagePath;
    TSounds FSounds;
};

TEST_F(SoundEngine, EffectAlreadyPlayingIsNotRestartedAndStaysLoaded)
{
    TSound* sound = FSounds.PlaySound("effect.mp3", SoundKind::Sfx);
    ASSERT_NE(sound, nullptr);
    const int channel = sound->Channel();
    FClock.Advance(100);
    // At 100 of 300 ms the clip is still playing, so the same object comes back on the same
    // channel and Plays stays 1. The space and the capitals show that lookup trims the name and
    // ignores case.
    EXPECT_EQ(FSounds.PlaySound(" EFFECT.mp3", SoundKind::Sfx), sound);
    EXPECT_EQ(sound->Channel(), channel);
    EXPECT_EQ(Voice(sound)->Plays, 1);
    // Now exactly 300 ms in: a clip has ended at its full length, not one millisecond later. The
    // next request therefore plays it again, without loading a second copy.
    FClock.Advance(200);
    EXPECT_FALSE(FSounds.IsSoundPlaying("effect.mp3"));
    FSounds.PlaySound("effect.mp3", SoundKind::Sfx);
    EXPECT_EQ(Voice(sound)->Plays, 2);
    EXPECT_EQ(FSounds.LoadedCount(), 1u);
    EXPECT_EQ(FSounds.PlaySound("nothing.mp3", SoundKind::Sfx), nullptr);
}

TEST_F(SoundEngine, QueuedSoundsPlayOneAfterAnother)
{
    TSound* a = FSounds.QueueSound("a.mp3", SoundKind::Sfx);
    TSound* b = FSounds.QueueSound("b.mp3", SoundKind::Sfx);
    TSound* c = FSounds.QueueSound("c.mp3", SoundKind::Sfx);
    // A name that is not found takes no place in the queue, so the times below have no gap for it.
    EXPECT_EQ(FSounds.QueueSound("missing.mp3", SoundKind::Sfx), nullptr);
    // Milliseconds from the start at which each sound must be playing (and the others not).
    struct Step {
        int64_t at;
        bool a, b, c;
    };
    // Each change is checked on both sides. The clips last 100, 200 and 300 ms, so b starts at
    // 100, c at 100 + 200 = 300, and all is quiet at 600.
    const Step steps[] = {
        { 0, true, false, false },
        { 99, true, false, false },
        { 100, false, true, false },
        { 299, false, true, false },
        { 300, false, false, true },
        { 599, false, false, true },
        { 600, false, false, false },
    };
    int64_t now = 0;
    for (const Step& step : steps) {
        // The steps hold absolute times but Advance wants a difference: from 299 to 300 it moves 1
        // ms. Tick has to follow before the checks, to give the queue its turn.
        FClock.Advance(step.at - now);
        now = step.at;
        FSounds.Tick();
        EXPECT_EQ(a->IsPlaying(), step.a) << "a at " << step.at;
        EXPECT_EQ(b->IsPlaying(), step.b) << "b at " << step.at;
        EXPECT_EQ(c->IsPlaying(), step.c) << "c at " << step.at;
    }
    EXPECT_EQ(FSounds.QueueLength(), 0u);
}

struct PlaylistCase {
    const char* name;
    std::vector<std::string> tracks;
    std::vector<std::string> expected; // the current track after StartPlaylist, then after each tick
};

// GoogleTest finds this overload through the namespace of the type and prints the case by name in
// failure messages, not as raw bytes.
void PrintTo(const PlaylistCase& c, std::ostream* os)
{
    *os << c.name;
}

class Playlists : public SoundEngine, public ::testing::WithParamInterface<PlaylistCase> { };

TEST_P(Playlists, PlayInOrderWrapAndSkipMissing)
{
    const PlaylistCase& c = GetParam();
    for (const std::string& track : c.tracks)
        FSounds.AddToPlaylist(track);
    FSounds.StartPlaylist();
    std::vector<std::string> seen { CurrentName() };
    // The length of the expected list sets the number of ticks, so a playlist that wraps for ever
    // still ends the loop.
    while (seen.size() < c.expected.size()) {
        FClock.Advance(1000); // longer than any track
        FSounds.Tick();
        seen.push_back(CurrentName());
        EXPECT_LE(FSounds.LoadedCount(), 1u) << "finished tracks are freed";
    }
    EXPECT_EQ(seen, c.expected);
}

// A missing track costs one whole tick of silence and is not jumped over within the tick: a.mp3,
// then a dash, then song.xm. With all tracks missing, each tick still returns and the list simply
// stays silent.
INSTANTIATE_TEST_SUITE_P(SoundEngine, Playlists,
    ::testing::Values(PlaylistCase { "OrderAndWrap", { "a.mp3", "b.mp3", "c.mp3" },
                          { "a.mp3", "b.mp3", "c.mp3", "a.mp3", "b.mp3" } },
        PlaylistCase {
            "MissingSkipped", { "a.mp3", "nope.mp3", "song.xm" }, { "a.mp3", "-", "song.xm", "a.mp3" } },
        PlaylistCase { "AllMissing", { "x.mp3", "y.mp3" }, { "-", "-", "-", "-" } },
        PlaylistCase { "OneTrackRepeats", { "b.mp3" }, { "b.mp3", "b.mp3", "b.mp3" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundEngine, ClearPlaylistThenStartBeginsWithTheFirstTrack)
{
    for (const char* track : { "a.mp3", "b.mp3", "c.mp3" })
        FSounds.AddToPlaylist(track);
    FSounds.StartPlaylist();
    FClock.Advance(1000);
    FSounds.Tick();
    EXPECT_EQ(CurrentName(), "b.mp3");
    FSounds.StopPlaylist();
    FSounds.ClearPlaylist();
    for (const char* track : { "c.mp3", "a.mp3" })
        FSounds.AddToPlaylist(track);
    // The old list had reached index 1. Had that index survived the clearing, the new list would
    // start with a.mp3.
    FSounds.StartPlaylist();
    EXPECT_EQ(CurrentName(), "c.mp3");
    EXPECT_EQ(FSounds.PlaylistIndex(), 0);
}

TEST_F(SoundEngine, StoppedPlaylistDoesNotAdvance)
{
    FSounds.AddToPlaylist("a.mp3");
    FSounds.StartPlaylist();
    FSounds.StopPlaylist();
    // Far beyond the 100 ms of the track, so a playlist still active would start it again at the
    // next tick.
    FClock.Advance(1000);
    FSounds.Tick();
    EXPECT_FALSE(FSounds.IsMusicPlaying());
    EXPECT_EQ(FSounds.CurrentMusic(), nullptr);
}

TEST_F(SoundEngine, PurgingFinishedCurrentMusicClearsIt)
{
    FSounds.AddToPlaylist("a.mp3");
    FSounds.StartPlaylist();
    EXPECT_TRUE(FSounds.IsMusicPlaying());
    // The 100 ms track is over, but no Tick has run since, so nothing has yet reacted to its end.
    // The purge inside the next PlaySound must clear the current music along with it, or
    // CurrentMusic would point at a freed sound.
    FClock.Advance(150);
    FSounds.PlaySound("effect.mp3", SoundKind::Sfx); // purges idle music
    EXPECT_EQ(FSounds.CurrentMusic(), nullptr);
    EXPECT_FALSE(FSounds.IsMusicPlaying());
    EXPECT_EQ(FSounds.LoadedCount(), 1u);
}

TEST_F(SoundEngine, QueuedMusicIsNotPurgedWhileWaiting)
{
    FSounds.QueueSound("a.mp3", SoundKind::Sfx);
    TSound* waiting = FSounds.QueueSound("b.mp3", SoundKind::Music);
    // This purges idle music while b.mp3 is loaded but not yet playing. Its place in the queue has
    // to protect it; otherwise the pointer in waiting would dangle.
    FSounds.PlaySound("effect.mp3", SoundKind::Sfx);
    FClock.Advance(100);
    FSounds.Tick();
    EXPECT_TRUE(waiting->IsPlaying());
}

// Runs once for a module and once for an MP3, because the output keeps songs and streams apart and
// a volume change has to reach both.
class MusicVolume : public SoundEngine, public ::testing::WithParamInterface<const char*> { };

TEST_P(MusicVolume, ZeroSilencesAtOnceAndTrackGoesOn)
{
    FSounds.AddToPlaylist(GetParam());
    FSounds.StartPlaylist();
    TSound* track = FSounds.CurrentMusic();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(Voice(track)->Volume, 255);
    FSounds.SetMusicVolume(0.5f);
    EXPECT_EQ(Voice(track)->Volume, 128); // 127.5, halves to even
    FSounds.SetMusicVolume(0.0f);
    EXPECT_EQ(Voice(track)->Volume, 0);
    EXPECT_TRUE(FSounds.IsMusicPlaying());
    // The track's own volume is scaled by the music volume: 253 * 0.5 = 126.5 gives 126, while
    // 127.5 above gave 128. Cutting off would fail the first check and rounding halves up would
    // fail this one.
    track->SetVolume(253);
    FSounds.SetMusicVolume(0.5f);
    EXPECT_EQ(Voice(track)->Volume, 126); // 126.5, halves to even
}

// Test names allow no dots, so only the last three characters are used: mod and mp3.
INSTANTIATE_TEST_SUITE_P(SoundEngine, MusicVolume, ::testing::Values("song.mod", "a.mp3"),
    [](const auto& info) { return std::string(info.param).substr(std::string(info.param).size() - 3); });

TEST_F(SoundEngine, SfxVolumeScalesEffectsOnly)
{
    // Set before anything is loaded, so this also shows that a later sound starts with the volume
    // already applied: 255 * 0.25 = 63.75, rounded to 64.
    FSounds.SetSfxVolume(0.25f);
    TSound* effect = FSounds.PlaySound("effect.mp3", SoundKind::Sfx);
    TSound* music = FSounds.PlaySound("c.mp3", SoundKind::Music);
    EXPECT_EQ(Voice(effect)->Volume, 64); // 63.75
    EXPECT_EQ(Voice(music)->Volume, 255);
    EXPECT_EQ(Voice(effect)->Pan, StereoPan);
}

TEST_F(SoundEngine, ModAndS3mGetNarrowStereo)
{
    const std::pair<const char*, float> cases[] = {
        { "song.mod", 0.15f },
        { "song.s3m", 0.15f },
        { "song.xm", 1.0f },
        { "song.it", 1.0f },
    };
    // The clips are equally long and are played in the same way, so only the format can account
    // for a different separation.
    for (const auto& [name, separation] : cases) {
        TSound* sound = FSounds.PlaySound(name, SoundKind::Sfx, true);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(Voice(sound)->Separation, separation) << name;
        EXPECT_TRUE(Voice(sound)->Loop) << name;
    }
}

TEST_F(SoundEngine, UnopenableEntryRaisesLoadError)
{
    try {
        FSounds.PlaySound("empty.mp3", SoundKind::Sfx);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The reason and the failed step are joined without a separator, and the comparison is
        // exact, so a space added between them fails here.
        EXPECT_STREQ(e.what(), "Unknown file formatLoad error");
    }
    // A sound that failed to open must not stay behind in the collection, where a later request
    // would find it.
    EXPECT_EQ(FSounds.FindSound("empty.mp3"), nullptr);
}

// Sounds loaded before a restart of the output reopen from their data; their old handles never
// reach the output (TearDown checks that the output saw no unknown handle).
TEST_F(SoundEngine, HandlesFromBeforeReinitNeverReachTheOutput)
{
    TSound* sound = FSounds.PlaySound("effect.mp3", SoundKind::Sfx);
    FSounds.AddToPlaylist("song.xm");
    FSounds.StartPlaylist();
    // The output forgets all it had open, but FSounds keeps its sounds. The volume change and
    // StopAll below pass over them on purpose: one old handle handed on would raise the count that
    // TearDown reads.
    ReinitSound(nullptr);
    EXPECT_EQ(FOutput.OpenCount(), 0u);
    EXPECT_FALSE(FSounds.IsSoundPlaying("effect.mp3"));
    EXPECT_FALSE(FSounds.IsMusicPlaying());
    FSounds.SetMusicVolume(0.5f);
    FSounds.StopAll();
    // The same object is opened again from its data and gets a new voice, so Plays is 1 and not 2.
    EXPECT_EQ(FSounds.PlaySound("effect.mp3", SoundKind::Sfx), sound);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(Voice(sound)->Plays, 1);
}

TEST(SoundInit, ErrorTexts)
{
    TNullAudioOutput output;
    SetAudioOutput(&output);
    output.SetVersion(3.5);
    try {
        InitSound(nullptr, false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "API version 3.75 is newer than DLL version 3.50Version mismatch");
    }
    // The version is put right first, so that the second failure can only come from the output's
    // own start.
    output.SetVersion(AudioApiVersion);
    output.SetFailInit(true);
    try {
        InitSound(nullptr, false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error initializing output device.FSOUND_Init");
    }
    EXPECT_FALSE(SoundInitialized());
    output.SetFailInit(false);
    // Shows that the two failed attempts left nothing behind that blocks a normal start.
    InitSound(nullptr, false);
    EXPECT_TRUE(SoundInitialized());
    ShutdownSound();
    EXPECT_FALSE(SoundInitialized());
    SetAudioOutput(nullptr);
}

TEST(SoundRounding, HalvesToEven)
{
    // A half goes to the even neighbour. The values 0.5 and 2.5 tell this from std::round, which
    // would give 1 and 3; 126.4 is no half and simply goes to the nearest.
    const std::pair<double, int> cases[]
        = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 127.5, 128 }, { 126.4, 126 } };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RoundVolume(in), out) << in;
}

TEST(SoundPackages, FolderSearchAndLookup)
{
    const fs::path root = TestFolder() / "music";
    fs::remove_all(root);
    fs::create_directories(root / "more");
    TZPackageWriter writer;
    writer.Add("tune.mp3", Clip(10));
    writer.Save((root / "b.dat").string(), true, 0);
    // Saved after b.dat though expected before it, so the order has to come from sorting. The
    // capital extension must still match the pattern, while notes.txt is a valid package that is
    // left out for its name alone.
    writer.Save((root / "a.DAT").string(), true, 0);
    writer.Save((root / "more" / "c.dat").string(), false, 0);
    writer.Save((root / "notes.txt").string(), false, 0);
    TSounds sounds;
    sounds.AddPackagesFromFolder(root.string(), "*.dat", true);
    ASSERT_EQ(sounds.MusicPackCount(), 3);
    EXPECT_EQ(sounds.GetMusicPackName(0), "a.DAT");
    EXPECT_EQ(sounds.GetMusicPackName(1), "b.dat");
    EXPECT_EQ(sounds.GetMusicPackName(2), "c.dat");
    EXPECT_EQ(sounds.FindPackage("c.dat"), sounds.Package(2));
    // Lookup by package name respects case, unlike the search pattern.
    EXPECT_EQ(sounds.FindPackage("C.dat"), nullptr);
    // Adding a path already known returns the existing package, so the count stays at 3.
    EXPECT_EQ(sounds.AddPackage((root / "b.dat").string(), true), sounds.Package(1));
    EXPECT_EQ(sounds.PackageCount(), 3);

    // A broken package stops the search: it and the packages after it are not added.
    fs::create_directories(root / "broken");
    std::FILE* bad = std::fopen((root / "broken" / "a.dat").string().c_str(), "wb");
    std::fputs("not a package", bad);
    std::fclose(bad);
    // A valid package placed after the broken one: had the search gone on, it would be counted as
    // a third.
    writer.Save((root / "broken" / "b.dat").string(), false, 0);
    TSounds again;
    EXPECT_THROW(again.AddPackagesFromFolder(root.string(), "*.dat", true), std::runtime_error);
    EXPECT_EQ(again.PackageCount(), 2); // a.DAT and b.dat; broken/ comes before more/
    EXPECT_EQ(again.MusicPackCount(), 2);
}

// A bare package name missing from the working folder is found in the application's folder.
TEST(SoundPackages, BareNameFallsBackToTheApplicationFolder)
{
    std::error_code error;
    const fs::path exeFolder = fs::read_symlink("/proc/self/exe", error).parent_path();
    ASSERT_FALSE(error);
    // The program's folder is shared by test processes running in parallel, so the process number
    // keeps their files apart.
    const std::string name = "oru_test_fallback_" + std::to_string(getpid()) + ".dat";
    TZPackageWriter writer;
    writer.Add("x.mp3", Clip(5));
    writer.Save((exeFolder / name).string(), false, 0);
    const fs::path previous = fs::current_path();
    const fs::path elsewhere = TestFolder() / "cwd";
    fs::create_directories(elsewhere);
    // The bare name must not exist in the working folder, or the fallback would never be tried.
    fs::current_path(elsewhere);
    TSounds sounds;
    TZPackage* package = nullptr;
    // Only an EXPECT, so that after an exception the working folder is still restored and the file
    // removed. The assertion waits until both are done.
    EXPECT_NO_THROW(package = sounds.AddPackage(name, false));
    fs::current_path(previous);
    fs::remove(exeFolder / name);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->FileName(), (exeFolder / name).string());
    EXPECT_EQ(sounds.FindPackage(name), package);
}

} // namespace
