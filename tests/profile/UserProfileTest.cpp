/*
 * Drives TUserProfile through loading, saving and failing, and compares the settings file with the
 * fields. Most tests use the Profile fixture: a fresh store folder, a profile that points to it,
 * and scripted answers in place of dialogs. A usual test writes a settings text, loads it, changes
 * fields, saves, and then reads the file or loads it into a second profile. The start-up tests use
 * the global UserProfile instead and must shut it down again. Later tables cover the colour and
 * font style conversions.
 */
#include "profile/UserProfile.h"
#include "base/ApplicationFolder.h"
#include "platform/DataProtection.h"
#include "platform/Notice.h"
#include "platform/StoreFolder.h"
#include "profile/IniFile.h"
#include "tests/platform/PlainUser.h"
#include "tests/platform/TempHome.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oru;

namespace {

// Initialised before main runs, so HOME and the XDG folders already point to the temporary home
// when the first test reads a setting.
const auto& GHome = test::TempHome();

using test::ReadFile;
using test::WriteFile;

// Answers the profile's questions from a script and records what was asked.
class TScriptedQuestions : public IProfileQuestions {
public:
    std::deque<bool> Answers;
    std::deque<std::optional<std::string>> Folders;
    std::vector<std::string> Asked, Errors;

    // Answers are used up in order. With none left the answer is no, so an unexpected question
    // cannot start another round of retries, and it still shows up in Asked.
    bool Confirm(const std::string& text) override
    {
        Asked.push_back(text);
        const bool yes = !Answers.empty() && Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        return yes;
    }
    // An empty script stands for a user who cancels the folder dialog.
    std::optional<std::string> ChooseFolder(const std::string&) override
    {
        if (Folders.empty())
            return std::nullopt;
        auto folder = Folders.front();
        Folders.pop_front();
        return folder;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
};

// Makes every file write beyond a few bytes fail, as a full disk would.
class TFullDisk {
public:
    // The signal must be ignored first, or the first write past the limit would end the test
    // program. Only the soft limit goes down to 64 bytes, so the destructor can raise it again.
    TFullDisk()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit small = FSaved;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Lifts the limit even when a test leaves its block early; otherwise later tests could not
    // write their files.
    ~TFullDisk() { ::setrlimit(RLIMIT_FSIZE, &FSaved); }

private:
    rlimit FSaved {};
};

// Gives each test its own folder and profile, so no settings file is carried over from one test to
// the next.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = test::NewFolder();
        FProfile.StoreFolder = FFolder;
        FProfile.SetQuestions(&FQuestions);
    }
    std::string File() const { return FFolder + "oru.ini"; }
    // May be called several times in a test: it replaces the file and loads it into the same
    // profile, so fields that a load leaves alone keep their earlier values.
    void LoadText(const std::string& text)
    {
        WriteFile(File(), text);
        FProfile.Load("oru.ini");
    }
    std::string FFolder;
    // Declared before FProfile, which holds a pointer to it, so it is destroyed after the profile.
    TScriptedQuestions FQuestions;
    TUserProfile FProfile;
};

TEST_F(Profile, FirstStartWritesTheDefaultTextAndTheImmediateSaveAddsItsKeys)
{
    TScriptedQuestions questions;
    // Start-up on an empty folder writes the default text, loads it and saves at once. The file
    // checked below is therefore the result of both writes.
    ASSERT_TRUE(StartUserProfile(&questions, FFolder));
    EXPECT_EQ(UserProfile->StoreFolder, FFolder);
    EXPECT_EQ(UserProfile->MusicVolume, 156);
    EXPECT_TRUE(UserProfile->ShowSendButton);
    EXPECT_FALSE(UserProfile->AutoHeightGameArea);
    EXPECT_FALSE(UserProfile->MeItalic);
    EXPECT_EQ(UserProfile->ChatFont, (TProfileFont { "Arial", 10, 0, {} }));
    EXPECT_TRUE(questions.Asked.empty() && questions.Errors.empty());

    // The default text line for line; "+" marks the keys that the immediate save adds.
    const char* lines[] = { "[MAIN]", "[PROXY_PARAMS]", "use_proxy=0", "proxy_server=", "proxy_port=3128",
        "proxy_username=", "proxy_password=", "[TCP_PARAMS]", "connect_timeout=0", "read_timeout=-1",
        "[FONTS]", "font_chat_name=Arial", "font_chat_size=10", "font_chat_color=0",
        "font_chat_style=", "font_userslist_name=Arial", "font_userslist_size=10", "font_userslist_color=0",
        "font_userslist_style=", "font_away_color=8388608", "font_joinleave_color=8421504",
        "font_private_to_color=16744576", "font_private_from_color=32768", "font_me_color=10223772",
        "font_server_color=8421504", "font_errors_color=255", "font_me_italic=0", "[GUI]", "hide_taskbar=0",
        "include_time_before_name=0", "show_connected_time=0", "always_on_top=0", "show_send_button=1",
        "auto_height_game_area=0", "auto_jump_caret=1", "+skin=", "[SOUNDS]", "music_volume=156",
        "sound_volume=255", "mute_music=0", "mute_sound=0", "mute_all=0",
        "+music_packs=", "+track1=", "[LOGIN]", "+username=", "+password=", "+remember_password=0",
        "+current_server_ipname=", "[LOGINNAMES]", "[SERVERIPS]" };
    std::string expected;
    // Drops the mark: "+skin=" is expected as "skin=". The added keys stand at the end of their
    // sections because a new key goes after the last one.
    for (const char* line : lines)
        expected += std::string(line[0] == '+' ? line + 1 : line) + "\r\n";
    EXPECT_EQ(ReadFile(File()), expected);

    // Shutting down saves once more. The text must come out the same, so a session without changes
    // leaves the file as it was.
    ShutdownUserProfile();
    EXPECT_EQ(UserProfile, nullptr);
    EXPECT_EQ(ReadFile(File()), expected);
}

TEST_F(Profile, StartUpUsesTheFolderTheUserChose)
{
    const std::string chosen = test::NewFolder();
    // The chosen folder is kept outside the profile and wins over the folder passed to
    // StartUserProfile. It outlives this test, so it is emptied again at the end.
    WriteStoreFolderSetting(chosen);
    TScriptedQuestions questions;
    ASSERT_TRUE(StartUserProfile(&questions, FFolder));
    EXPECT_EQ(UserProfile->StoreFolder, chosen);
    EXPECT_FALSE(ReadFile(chosen + "oru.ini").empty());
    ShutdownUserProfile();
    WriteStoreFolderSetting("");
}

TEST_F(Profile, UnreadableFileAtStartUpGivesOneErrorBox)
{
    // A folder in place of the file makes reading fail for any user, even root, which permission
    // bits would not do.
    std::filesystem::create_directory(File());
    TScriptedQuestions questions;
    EXPECT_FALSE(StartUserProfile(&questions, FFolder));
    ASSERT_EQ(questions.Errors.size(), 1u);
    EXPECT_EQ(questions.Errors[0].rfind("Unable to read " + File(), 0), 0u) << questions.Errors[0];
    EXPECT_TRUE(questions.Asked.empty()) << "fields that were never loaded are not saved";
    // Shutdown must not save either, because the profile holds nothing that came from a file.
    ShutdownUserProfile();
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

// Both columns of the key table: the default text's value, and the value when the key is absent.
struct TDefaultCase {
    // Also the name under which a failing case is shown.
    const char* key;
    // Reads the field as an int, so that numbers, switches and colours fit into one table.
    std::function<int(const TUserProfile&)> field;
    int inDefaultText;
    int whenAbsent;
};
void PrintTo(const TDefaultCase& c, std::ostream* os)
{
    *os << c.key;
}
// Combines the folder and profile of the fixture with the table's parameter; the fixture already
// derives from Test, so only the parameter interface is added.
class ProfileDefaults : public Profile, public ::testing::WithParamInterface<TDefaultCase> { };

TEST_P(ProfileDefaults, DefaultTextAndReaderDefaultDiffer)
{
    const TDefaultCase& c = GetParam();
    // No file exists yet, so Load writes the default text and reads it back. The second load finds
    // a file without the key, and the reader's own default applies.
    FProfile.Load("oru.ini");
    EXPECT_EQ(c.field(FProfile), c.inDefaultText) << "first start";
    LoadText("[MAIN]\r\n");
    EXPECT_EQ(c.field(FProfile), c.whenAbsent) << "key missing from an existing file";
}

// The two defaults are separate and must not be merged. A first start gives music_volume 156,
// while an older file without the key gives 255; auto_height_game_area even goes from off to on.
// Some keys, such as font_away_color, have the same value both ways.
INSTANTIATE_TEST_SUITE_P(Keys, ProfileDefaults,
    ::testing::Values(TDefaultCase { "music_volume", [](auto& p) { return p.MusicVolume; }, 156, 255 },
        TDefaultCase { "sound_volume", [](auto& p) { return p.SoundVolume; }, 255, 255 },
        TDefaultCase { "show_send_button", [](auto& p) { return int(p.ShowSendButton); }, 1, 0 },
        TDefaultCase { "auto_height_game_area", [](auto& p) { return int(p.AutoHeightGameArea); }, 0, 1 },
        TDefaultCase { "auto_jump_caret", [](auto& p) { return int(p.AutoJumpCaret); }, 1, 1 },
        TDefaultCase { "font_me_italic", [](auto& p) { return int(p.MeItalic); }, 0, 1 },
        TDefaultCase { "font_away_color", [](auto& p) { return p.AwayColor; }, 8388608, 8388608 },
        TDefaultCase { "font_joinleave_color", [](auto& p) { return p.JoinLeaveColor; }, 8421504, 0 },
        TDefaultCase { "font_private_to_color", [](auto& p) { return p.PrivateToColor; }, 16744576, 0 },
        TDefaultCase { "font_private_from_color", [](auto& p) { return p.PrivateFromColor; }, 32768, 0 },
        TDefaultCase { "font_me_color", [](auto& p) { return p.MeColor; }, 10223772, 0 },
        TDefaultCase { "font_server_color", [](auto& p) { return p.ServerColor; }, 8421504, 0 },
        TDefaultCase { "font_errors_color", [](auto& p) { return p.ErrorsColor; }, 255, 0 },
        TDefaultCase { "font_chat_size", [](auto& p) { return p.ChatFont.Size; }, 10, 10 }));

TEST_F(Profile, ListsReadTheWayOlderFilesWroteThem)
{
    // Numbered lists end at the first gap: user2 is missing, so carol is not read, and the blank
    // track2 hides track3. Package names are trimmed, but the empty one between two commas stays.
    // In the style list the unreadable "x" is skipped and 3 still counts.
    LoadText("[LOGINNAMES]\r\nuser1=alice\r\nuser3=carol\r\n"
             "[SOUNDS]\r\ntrack1=a.mod\r\ntrack2=  \r\ntrack3=c.mod\r\nmusic_packs= x.dat ,y.dat,, z.dat \r\n"
             "[SERVERIPS]\r\n  Second = 10.0.0.2 \r\nfirst=10.0.0.1\r\n"
             "[FONTS]\r\nfont_chat_style=0,1\r\nfont_userslist_style=1,x,3\r\n");
    EXPECT_EQ(FProfile.LoginNames, (std::vector<std::string> { "alice" }));
    EXPECT_EQ(FProfile.Tracks, (std::vector<std::string> { "a.mod" }));
    EXPECT_EQ(FProfile.MusicPacks, (std::vector<std::string> { "x.dat", "y.dat", "", "z.dat" }));
    EXPECT_EQ(FProfile.ServerNames, (std::vector<std::string> { "Second", "first" }));
    EXPECT_EQ(FProfile.ServerAddresses, (std::vector<std::string> { "10.0.0.2", "10.0.0.1" }));
    EXPECT_EQ(FProfile.ChatFont.Style, (TFontStyles { TFontStyle::Bold, TFontStyle::Italic }));
    EXPECT_EQ(FProfile.UsersListFont.Style, (TFontStyles { TFontStyle::Italic, TFontStyle::StrikeOut }));

    FProfile.Save("oru.ini", false);
    EXPECT_NE(ReadFile(File()).find("user3=carol\r\n"), std::string::npos) << "keys are never removed";
    // A blank value means no packages, not a list with one empty name.
    LoadText("[SOUNDS]\r\nmusic_packs=  \r\n");
    EXPECT_TRUE(FProfile.MusicPacks.empty());
}

TEST_F(Profile, ShrunkPlaylistEndsAtTheEmptyKey)
{
    LoadText("[SOUNDS]\r\ntrack1=1\r\ntrack2=2\r\ntrack3=3\r\ntrack4=4\r\ntrack5=5\r\n");
    ASSERT_EQ(FProfile.Tracks.size(), 5u);
    // Three tracks replace five. Saving writes track1 to track3 and an empty track4, which ends
    // the list for the reader; track5 keeps its old value in the file and is not reached. Without
    // the empty key the old tracks 4 and 5 would come back.
    FProfile.Tracks = { "one", "two", "three" };
    FProfile.Save("oru.ini", false);
    EXPECT_NE(ReadFile(File()).find("track1=one\r\ntrack2=two\r\ntrack3=three\r\ntrack4=\r\ntrack5=5\r\n"),
        std::string::npos);
    FProfile.Load("oru.ini");
    EXPECT_EQ(FProfile.Tracks, (std::vector<std::string> { "one", "two", "three" }));
}

TEST_F(Profile, SaveAndLoadRoundTrip)
{
    FProfile.Load("oru.ini");
    FProfile.LastUserName = "Bob";
    FProfile.LoginNames = { "alice", "Bob" };
    FProfile.ServerNames = { "ORU Server 1" };
    FProfile.ServerAddresses = { "host:6000" };
    FProfile.ChatFont = { "Verdana", 12, 255, { TFontStyle::Underline } };
    FProfile.MusicPacks = { "a.dat", "b.dat" };
    FProfile.Tracks = { "x.mod" };
    // More than the full volume of 255, to show that neither saving nor loading cuts it down.
    FProfile.MusicVolume = 300;
    FProfile.MuteAll = true;
    FProfile.AlwaysOnTop = true;
    FProfile.Save("oru.ini", false);
    EXPECT_NE(ReadFile(File()).find("music_packs=a.dat, b.dat\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(File()).find("font_chat_style=2\r\n"), std::string::npos);

    // A second profile starts without these values, so what it holds after Load must have come
    // from the file.
    TUserProfile again;
    again.StoreFolder = FFolder;
    again.Load("oru.ini");
    EXPECT_EQ(again.LastUserName, "Bob");
    EXPECT_EQ(again.LoginNames, FProfile.LoginNames);
    EXPECT_EQ(again.ServerNames, FProfile.ServerNames);
    EXPECT_EQ(again.ServerAddresses, FProfile.ServerAddresses);
    EXPECT_EQ(again.ChatFont, FProfile.ChatFont);
    EXPECT_EQ(again.MusicPacks, FProfile.MusicPacks);
    EXPECT_EQ(again.Tracks, FProfile.Tracks);
    EXPECT_EQ(again.MusicVolume, 300) << "volumes are taken as read";
    EXPECT_TRUE(again.MuteAll);
    EXPECT_TRUE(again.AlwaysOnTop);
}

// The switches kept under keys of their own, which older versions neither read nor remove.
TEST_F(Profile, OptInSwitchesAreOffByDefaultAndTheirKeysAppearOnlyOnceSwitchedOn)
{
    // Pointers to members let one loop run the same steps on each switch.
    const struct {
        const char* Key;
        bool TUserProfile::*Field;
    } switches[] = {
        { "reduce_motion", &TUserProfile::ReduceMotion },
        { "reconnect_automatically", &TUserProfile::ReconnectAutomatically },
    };
    for (const auto& [key, field] : switches) {
        SCOPED_TRACE(key);
        LoadText("[GUI]\r\nhide_taskbar=0\r\n");
        EXPECT_FALSE(FProfile.*field);
        // The switch is off and its key is absent, so saving writes nothing for it. A key is
        // written once the switch is on or the key is already there.
        FProfile.Save("oru.ini", false);
        EXPECT_EQ(ReadFile(File()).find(key), std::string::npos)
            << "a file that never used it stays as it was";

        FProfile.*field = true;
        FProfile.Save("oru.ini", false);
        TUserProfile reread;
        reread.StoreFolder = FFolder;
        reread.Load("oru.ini");
        EXPECT_TRUE(reread.*field);
        EXPECT_NE(ReadFile(File()).find("[GUI]\r\nhide_taskbar=0\r\n"), std::string::npos);

        // Now the key exists, so switching off has to write 0. Leaving the key out would keep the
        // old 1 in the file, and the switch would come back on.
        reread.*field = false;
        reread.Save("oru.ini", false);
        EXPECT_NE(ReadFile(File()).find(std::string(key) + "=0"), std::string::npos);
        FProfile.Load("oru.ini");
        EXPECT_FALSE(FProfile.*field);
    }
}

TEST_F(Profile, PasswordIsNeverWrittenInClear)
{
    // A password without the protected form is accepted as it stands, and the next save replaces
    // it with a protected one. Loading that again must give the same password.
    LoadText("[LOGIN]\r\nusername=bob\r\npassword=oldsecret\r\nremember_password=1\r\n");
    EXPECT_EQ(FProfile.Password, "oldsecret") << "clear text of an older version";
    FProfile.Save("oru.ini", false);
    const std::string stored = TIniFile(File()).ReadString("LOGIN", "password", "");
    EXPECT_TRUE(IsProtectedPassword(stored)) << stored;
    EXPECT_EQ(ReadFile(File()).find("oldsecret"), std::string::npos);
    FProfile.Load("oru.ini");
    EXPECT_EQ(FProfile.Password, "oldsecret");

    std::string tampered = stored;
    // Picks a letter that differs from the present one, so the stored text is certain to change. A
    // protected password that does not check out is read as empty, not passed on in its stored
    // form.
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    LoadText("[LOGIN]\r\npassword=" + tampered + "\r\n");
    EXPECT_EQ(FProfile.Password, "");
}

// A key file left damaged (a crash while it was made) or set up so that it cannot protect anything: the
// remembered password counts as not remembered, and every other setting of the session is saved.
class ProfileKeyFile : public Profile {
protected:
    void SetUp() override
    {
        // The base must run first, because it creates FFolder, which the key path is built from.
        Profile::SetUp();
        SetDataProtectionKeyFile(FFolder + "keys/wimblo.key");
        // The sink holds a pointer to this fixture, so TearDown has to put the previous one back
        // before the fixture is destroyed.
        FPrevious = SetNoticeSink([this](const std::string& text) { FNotices.push_back(text); });
    }
    void TearDown() override
    {
        SetNoticeSink(FPrevious);
        // The key file is set for the whole process; it is reset here so that later tests do not
        // look for a key in this test's folder.
        SetDataProtectionKeyFile("");
    }
    std::vector<std::string> FNotices;
    TNoticeSink FPrevious;
};

TEST_F(ProfileKeyFile, DamagedKeyForgetsThePasswordAndKeepsEverythingElse)
{
    FProfile.Load("oru.ini");
    FProfile.RememberPassword = true;
    FProfile.Password = "secret";
    FProfile.Save("oru.ini", false);
    // The settings file now holds a password protected with a key that no longer exists, because
    // ten characters have taken its place.
    WriteFile(FFolder + "keys/wimblo.key", "0123456789");

    FProfile.Load("oru.ini");
    EXPECT_EQ(FProfile.Password, "");
    EXPECT_FALSE(FProfile.RememberPassword) << "a password that cannot be read is not remembered";
    ASSERT_FALSE(FNotices.empty());
    // Asking is allowed here, so an empty Asked shows that this save went through without an
    // error.
    FProfile.Save("oru.ini", true);
    EXPECT_TRUE(FQuestions.Asked.empty());
    FProfile.MusicVolume = 42;
    FProfile.Password = "typed again";
    FProfile.RememberPassword = true;
    // Saving a new password makes a new key. The damaged one is moved aside and not deleted, hence
    // two files in the folder at the end.
    FProfile.Save("oru.ini", false);

    TUserProfile again;
    again.StoreFolder = FFolder;
    again.Load("oru.ini");
    EXPECT_EQ(again.MusicVolume, 42);
    EXPECT_EQ(again.Password, "typed again");
    EXPECT_TRUE(again.RememberPassword);
    EXPECT_EQ(KeyFileProblem(FFolder + "keys/wimblo.key"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder + "keys"), {}), 2)
        << "the damaged key is kept beside the new one";
}

TEST_F(ProfileKeyFile, PasswordThatCannotBeProtectedStillSavesTheRest)
{
    // A plain file where the key's folder should be: no key can be made.
    WriteFile(FFolder + "keys", "");
    FProfile.Load("oru.ini");
    FProfile.MusicVolume = 42;
    FProfile.Password = "secret";
    FProfile.RememberPassword = true;
    // The failure concerns the password alone, so it is told as a notice. The question about
    // another folder is kept for a settings file that cannot be written.
    FProfile.Save("oru.ini", true);
    EXPECT_TRUE(FQuestions.Asked.empty()) << "the settings file itself was written";

    // The defaults passed below differ from the expected values. Getting "" instead of "?" and
    // false instead of true shows that both keys were written, not left out.
    const TIniFile saved(File());
    EXPECT_EQ(saved.ReadInteger("SOUNDS", "music_volume", -1), 42);
    EXPECT_EQ(saved.ReadString("LOGIN", "password", "?"), "");
    EXPECT_FALSE(saved.ReadBool("LOGIN", "remember_password", true));
    EXPECT_EQ(ReadFile(File()).find("secret"), std::string::npos);
    ASSERT_EQ(FNotices.size(), 1u);
    EXPECT_THAT(FNotices[0], ::testing::HasSubstr("not remembered"));
}

TEST_F(Profile, AddLoginNameSortsOlderNamesAndIgnoresCase)
{
    FProfile.LoginNames = { "carol", "Bob", "alice" };
    // The older names are sorted, and "bob" matches "Bob", so nothing is added and the first
    // spelling stays.
    FProfile.AddLoginName("bob");
    EXPECT_EQ(FProfile.LoginNames, (std::vector<std::string> { "alice", "Bob", "carol" }));
    // A name not yet known goes to the end after the others are sorted. "Aaron" therefore comes
    // last although it would sort first.
    FProfile.SetLastUserName("Aaron");
    EXPECT_EQ(FProfile.LastUserName, "Aaron");
    EXPECT_EQ(FProfile.LoginNames, (std::vector<std::string> { "alice", "Bob", "carol", "Aaron" }));
}

TEST_F(Profile, SkinColoursComeFromTheSkinsFolderOfTheStoreFolder)
{
    std::filesystem::create_directory(FFolder + "skins");
    // TColor keeps red in the lowest byte, so "#ff0000" becomes 0x0000FF. A malformed colour gives
    // black, while one that is absent, like the winner colour, gets its built-in default.
    WriteFile(FFolder + "skins/Blue.ini", "[COLOURS]\r\npanel=#ff0000\r\ntext=bad\r\n");
    LoadText("[GUI]\r\nskin=Blue\r\n");
    EXPECT_EQ(FProfile.PanelColor, 0x0000FF);
    EXPECT_EQ(FProfile.TextColor, 0) << "malformed gives black";
    EXPECT_EQ(FProfile.WinnerColor, ParseHexColor("#FFFFDD"));

    FProfile.PanelColor = 42;
    LoadText("[GUI]\r\nskin=\r\n");
    EXPECT_EQ(FProfile.PanelColor, 42) << "no skin keeps the present colours";
    // A skin that is named but has no file is not the same as no skin: the colours go to the
    // built-in defaults, and the 42 set above is lost.
    LoadText("[GUI]\r\nskin=Missing\r\n");
    EXPECT_EQ(FProfile.PanelColor, ParseHexColor("#D4D2D1"));
}

// An installed copy's store folder has no skins: the colour file shipped with the program serves, and
// one in the store folder still comes first.
TEST_F(Profile, SkinColoursFallBackToTheFileShippedWithTheProgram)
{
    const std::filesystem::path shipped = ApplicationFolder() / "skins";
    // The process id keeps the name apart from real skins and from a second run of the tests,
    // since this file goes into the program's own folder.
    const std::string skin = "OruTestSkin" + std::to_string(::getpid());
    std::filesystem::create_directories(shipped);
    WriteFile((shipped / (skin + ".ini")).string(), "[COLOURS]\r\npanel=#00ff00\r\n");
    LoadText("[GUI]\r\nskin=" + skin + "\r\n");
    EXPECT_EQ(FProfile.PanelColor, 0x00FF00);

    std::filesystem::create_directory(FFolder + "skins");
    // Now both places have a file for the skin. Blue, 0xFF0000 in TColor order, shows that the one
    // in the store folder was taken.
    WriteFile(FFolder + "skins/" + skin + ".ini", "[COLOURS]\r\npanel=#0000ff\r\n");
    LoadText("[GUI]\r\nskin=" + skin + "\r\n");
    EXPECT_EQ(FProfile.PanelColor, 0xFF0000);
    std::filesystem::remove(shipped / (skin + ".ini"));
    std::error_code notEmpty;
    // Removes the folder only if it is empty. The error code takes the failure when real skins are
    // in it, where the other form of remove would throw.
    std::filesystem::remove(shipped, notEmpty);
}

TEST_F(Profile, UnwritableFolderOffersAnotherAndRetriesThere)
{
    // Nobody can create a folder under /proc, so the first save fails for root too.
    FProfile.StoreFolder = "/proc/no-such-folder/";
    const std::string other = test::NewFolder();
    FQuestions.Answers = { true };
    // Given with blanks around it and without the final separator. The profile must store it
    // trimmed and with the separator, because file names are simply appended to it.
    FQuestions.Folders = { "  " + other.substr(0, other.size() - 1) + " " };
    // One call runs the whole way: the save fails, the user agrees and picks a folder, the choice
    // is stored as the new setting, and the save is repeated there.
    FProfile.Save("oru.ini", true);

    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    const std::string& asked = FQuestions.Asked[0];
    EXPECT_EQ(asked.rfind("Error while creating /proc/no-such-folder/oru.ini with message: \r\n\"", 0), 0u)
        << asked;
    EXPECT_TRUE(asked.ends_with("\"\r\nDo you want to change folder for saving?")) << asked;
    EXPECT_EQ(FProfile.StoreFolder, other);
    EXPECT_EQ(ReadStoreFolderSetting().value_or(""), other);
    EXPECT_NE(ReadFile(other + "oru.ini").find("username="), std::string::npos);
    // The retry stored the new folder for later starts; it is emptied so that other start-up tests
    // use the folder they pass in.
    WriteStoreFolderSetting("");
}

TEST_F(Profile, FailedSaveAsksOnlyWhenToldAndKeepsThePreviousFile)
{
    FProfile.Load("oru.ini");
    const std::string before = ReadFile(File());
    // Fifty names make the text far longer than the 64 bytes that TFullDisk lets through.
    FProfile.Tracks.assign(50, "a-long-track-name.mod");
    {
        // The block ends the shortage before the file is read and compared below.
        TFullDisk full;
        FProfile.Save("oru.ini", false);
        EXPECT_TRUE(FQuestions.Asked.empty()) << "a failed save at the end stays silent";
        // Saying no gives up after one question; agreeing would lead on to choosing a folder.
        FQuestions.Answers = { false };
        FProfile.Save("oru.ini", true);
    }
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    const std::string prefix
        = "Error while saving oru.ini to folder " + FFolder + " with message: \r\n\"Unable to write ";
    EXPECT_EQ(FQuestions.Asked[0].rfind(prefix, 0), 0u) << FQuestions.Asked[0];
    EXPECT_EQ(ReadFile(File()), before);
}

// A settings file the user may not write fails its save like a plain write would, with the prompt; a
// settings file that is a symbolic link is saved through the link, which stays.
TEST_F(Profile, ReadOnlyFileGivesTheSavePromptAndALinkIsWrittenThrough)
{
    FProfile.Load("oru.ini");
    const std::string before = ReadFile(File());
    ::chmod(File().c_str(), 0444);
    // Gives the save something to write, so the test covers a real change; the same 42 is looked
    // for behind the link at the end.
    FProfile.MusicVolume = 42;
    // Root would get past the read-only mode and no question would be asked.
    test::AsPlainUser([&] { FProfile.Save("oru.ini", true); });
    ASSERT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_EQ(FQuestions.Asked[0],
        TUserProfile::SaveErrorText("oru.ini", FFolder, "Unable to write " + File() + ": Permission denied"));
    EXPECT_EQ(ReadFile(File()), before);

    const std::string elsewhere = test::NewFolder();
    ::chmod(File().c_str(), 0644);
    // The file moves to another folder and a link takes its place, as for a user who keeps the
    // settings elsewhere.
    std::filesystem::rename(File(), elsewhere + "oru.ini");
    std::filesystem::create_symlink(elsewhere + "oru.ini", File());
    FProfile.Save("oru.ini", true);
    // Still the one question from the read-only attempt, so the save through the link went without
    // an error.
    EXPECT_EQ(FQuestions.Asked.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(TIniFile(elsewhere + "oru.ini").ReadInteger("SOUNDS", "music_volume", -1), 42);
}

// The text uses the order red, green, blue, while the expected number has blue in the highest of
// its three bytes.
struct TColourCase {
    const char* text;
    TColor colour;
};
void PrintTo(const TColourCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}
class HexColour : public ::testing::TestWithParam<TColourCase> { };
TEST_P(HexColour, Parses)
{
    EXPECT_EQ(ParseHexColor(GetParam().text), GetParam().colour) << GetParam().text;
}
// "#D4D2D1" has red D4, green D2 and blue D1, which gives 0xD1D2D4. After trimming the text must
// have seven characters, but the first may be anything, so "x123456" works and "123456" gives 0. A
// wrong digit counts as zero: "#1G2H3Z" is read as 10, 20, 30 and becomes 0x302010.
INSTANTIATE_TEST_SUITE_P(Texts, HexColour,
    ::testing::Values(TColourCase { "#D4D2D1", 0xD1D2D4 }, TColourCase { "#d4d2d1", 0xD1D2D4 },
        TColourCase { " x123456 ", 0x563412 }, TColourCase { "#12345", 0 }, TColourCase { "123456", 0 },
        TColourCase { "#1G2H3Z", 0x302010 }, TColourCase { "", 0 }));

// The text written back is listed apart from the text read, because the two can differ.
struct TStyleCase {
    const char* text;
    TFontStyles styles;
    const char* written;
};
void PrintTo(const TStyleCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}
class FontStyleText : public ::testing::TestWithParam<TStyleCase> { };
TEST_P(FontStyleText, ConvertsBothWays)
{
    EXPECT_EQ(TextToFontStyle(GetParam().text), GetParam().styles) << GetParam().text;
    EXPECT_EQ(FontStyleToText(GetParam().styles), GetParam().written);
}
// Reading ignores the order and skips what is not a style number, so "2,,9,-1" leaves Underline
// alone. Writing lists the numbers in ascending order, which turns "3,2,1,0" into "0,1,2,3".
INSTANTIATE_TEST_SUITE_P(Lists, FontStyleText,
    ::testing::Values(TStyleCase { "0,1", { TFontStyle::Bold, TFontStyle::Italic }, "0,1" },
        TStyleCase { "0,x", { TFontStyle::Bold }, "0" }, TStyleCase { "", {}, "" },
        TStyleCase { "3,2,1,0",
            { TFontStyle::Bold, TFontStyle::Italic, TFontStyle::Underline, TFontStyle::StrikeOut },
            "0,1,2,3" },
        TStyleCase { "2,,9,-1", { TFontStyle::Underline }, "2" }));

} // namespace

namespace {

TEST_F(Profile, TogetherOptionsAreOnByDefaultTheirKeysAppearOnceChangedAndBadValuesFallBack)
{
    // Has no [TOGETHER] section and carries a comment of the user's, so both an unwanted section
    // and a lost line would be noticed.
    const std::string own = "[GUI]\r\nhide_taskbar=0\r\n; my own note\r\n";
    LoadText(own);
    EXPECT_EQ(FProfile.Together, TTogetherOptions());
    EXPECT_TRUE(FProfile.Together.Attention && FProfile.Together.DesktopNotifications
        && FProfile.Together.Mentions && FProfile.Together.MentionSound);
    FProfile.Save("oru.ini", false);
    EXPECT_EQ(ReadFile(File()).find("TOGETHER"), std::string::npos)
        << "a file that never changed them stays as it was";

    FProfile.Together.Attention = false;
    // Written as a decimal number: 0x123456 is 1193046.
    FProfile.Together.MentionColor = 0x00123456;
    FProfile.Together.MentionVolume = 100;
    FProfile.Save("oru.ini", false);
    const std::string saved = ReadFile(File());
    EXPECT_NE(saved.find("[TOGETHER]\r\nattention=0\r\nmention_color=1193046\r\nmention_volume=100\r\n"),
        std::string::npos)
        << saved;
    // Only the three changed options get a key; one still at its default is left out.
    EXPECT_EQ(saved.find("desktop_notifications"), std::string::npos);
    EXPECT_NE(saved.find("; my own note\r\n"), std::string::npos);
    TUserProfile reread;
    reread.StoreFolder = FFolder;
    reread.Load("oru.ini");
    EXPECT_EQ(reread.Together, FProfile.Together);

    // Back to a default value: the key stays, with the default.
    reread.Together.Attention = true;
    reread.Save("oru.ini", false);
    EXPECT_NE(ReadFile(File()).find("attention=1"), std::string::npos);

    // As 32 bits the colour is 0xFF00000F. Its top byte is set, so it is not a plain colour value
    // and the default is used. The volume 999 comes back as 255, unlike the music volume, which is
    // taken as read. A bad value does not affect its neighbours: mentions=0 still counts.
    LoadText("[TOGETHER]\r\nmention_color=-16777201\r\nmention_volume=999\r\nmentions=0\r\n");
    EXPECT_EQ(FProfile.Together.MentionColor, TTogetherOptions::DefaultMentionColor)
        << "a system colour means nothing for the band";
    EXPECT_EQ(FProfile.Together.MentionVolume, 255);
    EXPECT_FALSE(FProfile.Together.Mentions);
}

} // namespace
