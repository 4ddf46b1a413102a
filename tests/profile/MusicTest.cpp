/*
 * Checks two things a profile does with sound: turning volumes and mute switches into factors for
 * TSounds, and extending the playlist when new music packages turn up. The volume cases come from
 * a table and need no files. The playlist test writes small packages into a fresh folder and runs
 * the start-up steps twice on the same profile, with changes in between, to see what counts as
 * new.
 */
#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "profile/UserProfile.h"
#include "tests/platform/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace oru;

namespace {

// Volumes are given on the profile's scale, where 255 is full, and the expected factors on the
// engine's scale from 0 to 1.
struct TVolumeCase {
    const char* name;
    int32_t music, sound;
    bool muteMusic, muteSound, muteAll;
    float musicFactor, sfxFactor;
};
void PrintTo(const TVolumeCase& c, std::ostream* os)
{
    *os << c.name;
}
class ApplyVolumes : public ::testing::TestWithParam<TVolumeCase> { };

TEST_P(ApplyVolumes, PushesFactorsToTheSoundEngine)
{
    const TVolumeCase& c = GetParam();
    TUserProfile profile;
    profile.MusicVolume = c.music;
    profile.SoundVolume = c.sound;
    profile.MuteMusic = c.muteMusic;
    profile.MuteSound = c.muteSound;
    profile.MuteAll = c.muteAll;
    TSounds sounds;
    profile.ApplyVolumes(sounds);
    EXPECT_FLOAT_EQ(sounds.MusicVolume(), c.musicFactor);
    EXPECT_FLOAT_EQ(sounds.SfxVolume(), c.sfxFactor);
}

// A factor is the volume divided by 255, so 51 gives 0.2. Muting one kind sets its factor to 0 and
// leaves the other as it was; muteAll silences both.
INSTANTIATE_TEST_SUITE_P(Switches, ApplyVolumes,
    ::testing::Values(TVolumeCase { "full", 255, 255, false, false, false, 1.0f, 1.0f },
        TVolumeCase { "scaled", 156, 51, false, false, false, 156 / 255.0f, 0.2f },
        TVolumeCase { "music muted", 200, 100, true, false, false, 0.0f, 100 / 255.0f },
        TVolumeCase { "sound muted", 200, 100, false, true, false, 200 / 255.0f, 0.0f },
        TVolumeCase { "all muted", 200, 100, false, false, true, 0.0f, 0.0f }));

void WritePackage(const std::string& path, const std::vector<std::string>& entries)
{
    TZPackageWriter writer;
    // The three bytes stand for a track; the playlist works with entry names, so the contents need
    // not be music.
    for (const std::string& name : entries)
        writer.Add(name, { 1, 2, 3 });
    writer.Save(path, false, 0);
}

// What the main window does at start-up: new packages have their tracks appended to the playlist.
void StartMainWindow(TUserProfile& profile, const std::string& musicFolder)
{
    TSounds sounds;
    sounds.AddPackagesFromFolder(musicFolder, "*.dat", true);
    // Fills NewMusicPacks by comparing the packages found with those the profile knows, so it must
    // come before the loop. Clearing the list afterwards keeps the next start from adding the same
    // tracks again.
    profile.UpdateMusicPacks(sounds);
    for (const std::string& name : profile.NewMusicPacks)
        profile.AddTracksFromPackage(sounds.FindPackage(name));
    profile.NewMusicPacks.clear();
}

TEST(MusicPacks, FirstStartTakesEveryTrackAndLaterOnlyNewPackagesAreAdded)
{
    const std::string music = test::NewFolder();
    WritePackage(music + "a.dat", { "one.mod", "two.mod" });
    WritePackage(music + "b.dat", { "three.xm", "one.mod" });

    TUserProfile profile;
    StartMainWindow(profile, music);
    EXPECT_EQ(profile.Tracks, (std::vector<std::string> { "one.mod", "two.mod", "three.xm", "one.mod" }));
    EXPECT_EQ(profile.MusicPacks, (std::vector<std::string> { "a.dat", "b.dat" }));

    // The user's shortened playlist is kept and extended. a.dat counts as new and brings "one.mod"
    // and "two.mod" once more, b.dat is known and adds nothing, and c.dat adds "four.it". Tracks
    // that are already listed are not filtered out.
    profile.Tracks = { "two.mod" };
    profile.MusicPacks = { "A.dat", "b.dat" };
    WritePackage(music + "c.dat", { "four.it" });
    StartMainWindow(profile, music);
    EXPECT_EQ(profile.Tracks, (std::vector<std::string> { "two.mod", "one.mod", "two.mod", "four.it" }))
        << "names compare case-sensitively, so a.dat is new beside A.dat";
    EXPECT_EQ(profile.MusicPacks, (std::vector<std::string> { "a.dat", "b.dat", "c.dat" }));

    // FindPackage may have no package to give; a null one must leave the four tracks as they are.
    profile.AddTracksFromPackage(nullptr);
    EXPECT_EQ(profile.Tracks.size(), 4u);
}

} // namespace
