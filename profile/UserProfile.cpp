/*
 * Carries the user's settings between the fields of one shared object and an ini file in the store
 * folder. Start-up creates the object, gives it its questions and folder, loads the file and saves
 * it back; shutdown saves again and frees it. Loading and saving walk the same key tables for chat
 * colours and switches, so the two directions stay in step. A failed write can lead to a question
 * and a new store folder, after which the loop builds its path again and retries there. Shutdown
 * saves only if a load got as far as reading the file.
 */
#include "profile/UserProfile.h"

#include "base/ApplicationFolder.h"
#include "media/Sounds.h"
#include "media/ZPackage.h"
#include "platform/DataProtection.h"
#include "platform/Notice.h"
#include "platform/StoreFolder.h"
#include "profile/IniFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

namespace oru {

std::unique_ptr<TUserProfile> UserProfile;

namespace {

const char Login[] = "LOGIN";
const char LoginNamesSection[] = "LOGINNAMES";
const char ServerIps[] = "SERVERIPS";
const char SoundsSection[] = "SOUNDS";
const char Fonts[] = "FONTS";
const char Gui[] = "GUI";
const char Colours[] = "COLOURS";
const char ReduceMotionKey[] = "reduce_motion";
const char ReconnectKey[] = "reconnect_automatically";

// The default is text, not a colour, so that it can stand in for a missing key and pass through
// the same ParseHexColor as a value from the skin file.
struct TSkinColour {
    const char* Key;
    const char* Default;
    TColor TUserProfile::*Field;
};
const TSkinColour SkinColours[] = {
    { "panel", "#D4D2D1", &TUserProfile::PanelColor },
    { "dkpanel", "#B7B9BC", &TUserProfile::DkPanelColor },
    { "content", "#EEEDED", &TUserProfile::ContentColor },
    { "text", "#000000", &TUserProfile::TextColor },
    { "text2", "#6E6E6E", &TUserProfile::Text2Color },
    { "winner", "#FFFFDD", &TUserProfile::WinnerColor },
};

// The [GUI] switches in the order they are read and written, with the value of a missing key.
struct TSwitch {
    const char* Key;
    bool TUserProfile::*Field;
    bool Default;
};
const TSwitch GuiSwitches[] = {
    { "hide_taskbar", &TUserProfile::HideTaskbar, false },
    { "always_on_top", &TUserProfile::AlwaysOnTop, false },
    { "include_time_before_name", &TUserProfile::IncludeTimeBeforeName, false },
    { "show_connected_time", &TUserProfile::ShowConnectedTime, false },
    { "show_send_button", &TUserProfile::ShowSendButton, false },
    { "auto_height_game_area", &TUserProfile::AutoHeightGameArea, true },
    { "auto_jump_caret", &TUserProfile::AutoJumpCaret, true },
};

// The seven chat colours of [FONTS] in the order of the file, with the value of a missing key.
struct TChatColour {
    const char* Key;
    TColor TUserProfile::*Field;
    TColor Default;
};
const TChatColour ChatColours[] = {
    { "font_away_color", &TUserProfile::AwayColor, 8388608 },
    { "font_joinleave_color", &TUserProfile::JoinLeaveColor, 0 },
    { "font_private_to_color", &TUserProfile::PrivateToColor, 0 },
    { "font_private_from_color", &TUserProfile::PrivateFromColor, 0 },
    { "font_me_color", &TUserProfile::MeColor, 0 },
    { "font_server_color", &TUserProfile::ServerColor, 0 },
    { "font_errors_color", &TUserProfile::ErrorsColor, 0 },
};

// The protected password; false when it cannot be protected: then it is stored as not remembered, the
// log says why, and the rest of the profile is saved all the same.
bool WritePassword(TIniFile& ini, const std::string& password)
{
    // Stays empty when ProtectPassword throws, so the write below replaces whatever password the
    // file held before with an empty value. Save combines the result with remember_password, which
    // keeps the file from claiming a password it does not hold.
    std::string stored;
    bool protectedOk = true;
    try {
        stored = ProtectPassword(password);
    } catch (const std::exception& e) {
        Notice(std::string("The password could not be stored protected and is not remembered: ") + e.what());
        protectedOk = false;
    }
    ini.WriteString(Login, "password", stored);
    return protectedOk;
}

// Follows links and is true for a folder of that name too. Any failure of stat counts as missing,
// also a parent folder that may not be searched.
bool FileExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// The prefix names a group of four keys: "font_chat" reads font_chat_name, font_chat_size,
// font_chat_color and font_chat_style. WriteFont must build the same names, or a saved font would
// not be found again.
TProfileFont ReadFont(const TIniFile& ini, const std::string& prefix)
{
    TProfileFont font;
    font.Name = ini.ReadString(Fonts, prefix + "_name", "Arial");
    font.Size = ini.ReadInteger(Fonts, prefix + "_size", 10);
    font.Color = ini.ReadInteger(Fonts, prefix + "_color", 0);
    font.Style = TextToFontStyle(ini.ReadString(Fonts, prefix + "_style", ""));
    return font;
}

void WriteFont(TIniFile& ini, const std::string& prefix, const TProfileFont& font)
{
    ini.WriteString(Fonts, prefix + "_name", font.Name);
    ini.WriteInteger(Fonts, prefix + "_size", font.Size);
    ini.WriteInteger(Fonts, prefix + "_color", font.Color);
    ini.WriteString(Fonts, prefix + "_style", FontStyleToText(font.Style));
}

std::string Join(const std::vector<std::string>& names, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? separator : "") + names[i];
    return out;
}

// Knows upper-case digits only; ParseHexColor folds the text before it asks.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

TFontStyles::TFontStyles(std::initializer_list<TFontStyle> styles)
{
    for (TFontStyle s : styles)
        Include(s);
}

TColor ParseHexColor(const std::string& text)
{
    std::string t = Trim(text);
    if (t.size() != 7)
        return 0;
    // Folds ASCII letters for HexDigit, which would read a lower-case digit as 0.
    std::transform(t.begin(), t.end(), t.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    auto byte = [&](size_t at) { return HexDigit(t[at]) * 16 + HexDigit(t[at + 1]); };
    // The pairs start at 1 because the first character is skipped. Red goes to the low byte, the
    // reverse of the text's order: "#FFFFDD" gives 255 + 255 * 256 + 221 * 65536, which is
    // 0x00DDFFFF.
    return byte(1) + byte(3) * 256 + byte(5) * 65536;
}

std::string FontStyleToText(TFontStyles style)
{
    std::string out;
    // The bound is the highest TFontStyle number. A style added to the enum needs it raised here
    // and in TextToFontStyle, or it would be lost on saving or loading.
    for (int n = 0; n <= 3; ++n)
        if (style.Has(static_cast<TFontStyle>(n)))
            out += std::to_string(n) + ",";
    // Drops the comma after the last number. With no style set there is none, and pop_back on an
    // empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

TFontStyles TextToFontStyle(const std::string& text)
{
    TFontStyles styles;
    std::string item;
    // The added comma closes the last item, so "0,1" runs as "0,1," and sets Bold, then Italic.
    // Without it the final number would be collected but not used.
    for (char c : text + ",") {
        if (c != ',') {
            item += c;
            continue;
        }
        int32_t n;
        // n has no value until TryParseInt succeeds, so the range tests must stay behind it. They
        // also keep the shift in Include within the known styles.
        if (TryParseInt(item, n) && n >= 0 && n <= 3)
            styles.Include(static_cast<TFontStyle>(n));
        item.clear();
    }
    return styles;
}

// The skin colours are the fields without an initialiser in the class, and Load leaves them alone
// when no skin is named, so they must get their values here.
TUserProfile::TUserProfile()
{
    for (const TSkinColour& c : SkinColours)
        this->*c.Field = ParseHexColor(c.Default);
}

// These are the contents of a new file, not the fallbacks for keys an existing file lacks; those
// are in the tables and in Load. For example, music_volume is 156 here but reads as 255 when the
// key is missing.
const std::string& TUserProfile::DefaultText()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::string text = [] {
        const char* lines[] = { "[MAIN]", "[PROXY_PARAMS]", "use_proxy=0", "proxy_server=", "proxy_port=3128",
            "proxy_username=", "proxy_password=", "[TCP_PARAMS]", "connect_timeout=0", "read_timeout=-1",
            "[FONTS]", "font_chat_name=Arial", "font_chat_size=10", "font_chat_color=0",
            "font_chat_style=", "font_userslist_name=Arial", "font_userslist_size=10",
            "font_userslist_color=0", "font_userslist_style=", "font_away_color=8388608",
            "font_joinleave_color=8421504", "font_private_to_color=16744576", "font_private_from_color=32768",
            "font_me_color=10223772", "font_server_color=8421504", "font_errors_color=255",
            "font_me_italic=0", "[GUI]", "hide_taskbar=0", "include_time_before_name=0",
            "show_connected_time=0", "always_on_top=0", "show_send_button=1", "auto_height_game_area=0",
            "auto_jump_caret=1", "[SOUNDS]", "music_volume=156", "sound_volume=255", "mute_music=0",
            "mute_sound=0", "mute_all=0", "[LOGIN]", "[LOGINNAMES]", "[SERVERIPS]" };
        std::string out;
        for (const char* line : lines)
            out += std::string(line) + "\r\n";
        return out;
    }();
    return text;
}

std::string TUserProfile::SaveErrorText(
    const std::string& fileName, const std::string& folder, const std::string& message)
{
    return "Error while saving " + fileName + " to folder " + folder + " with message: \r\n\"" + message
        + "\"\r\nDo you want to change folder for saving?";
}

std::string TUserProfile::CreateErrorText(const std::string& path, const std::string& message)
{
    return "Error while creating " + path + " with message: \r\n\"" + message
        + "\"\r\nDo you want to change folder for saving?";
}

bool TUserProfile::Confirm(const std::string& text)
{
    // The null test comes first, so without an interface the answer is No and the retry loops end
    // instead of spinning.
    return FQuestions && FQuestions->Confirm(text);
}

void TUserProfile::Load(const std::string& fileName)
{
    // WriteDefaultFile may move StoreFolder, so the path is put together again below. It may also
    // give up without a file; the ini then reads as empty and the fields take their fallbacks.
    if (!FileExists(StoreFolder + fileName))
        WriteDefaultFile(fileName);
    const TIniFile ini(StoreFolder + fileName);
    // Set only once the constructor above has returned. If reading throws, the flag keeps its
    // earlier value, and ShutdownUserProfile relies on it to leave an unread file alone.
    FLoaded = true;

    LastUserName = ini.ReadString(Login, "username", "");
    // The stored form is kept beside the opened one because the check below needs both to tell an
    // unreadable password from one that was never saved.
    const std::string storedPassword = ini.ReadString(Login, "password", "");
    Password = UnprotectPassword(storedPassword);
    RememberPassword = ini.ReadBool(Login, "remember_password", false);
    // A protected value always holds a password, so an empty result is one this user's key cannot open.
    if (IsProtectedPassword(storedPassword) && Password.empty()) {
        RememberPassword = false;
        Notice("The remembered password in " + StoreFolder + fileName
            + " cannot be read with this user's key; it is taken as not remembered.");
    }
    LoginNames.clear();
    // Counting stops at the first missing number: with user1, user2 and user4 in the file, two
    // names are read. An existing key with an empty value does not stop it, unlike in the track
    // list.
    for (int i = 1; ini.ValueExists(LoginNamesSection, "user" + std::to_string(i)); ++i)
        LoginNames.push_back(ini.ReadString(LoginNamesSection, "user" + std::to_string(i), ""));
    CurrentServerIpName = ini.ReadString(Login, "current_server_ipname", "");
    ServerNames.clear();
    ServerAddresses.clear();
    // Names and addresses are parallel lists: the same index must mean the same server in both, so
    // they are cleared and filled together.
    for (const std::string& name : ini.ReadSection(ServerIps)) {
        ServerNames.push_back(name);
        ServerAddresses.push_back(ini.ReadString(ServerIps, name, ""));
    }

    Tracks.clear();
    for (int i = 1;; ++i) {
        // A missing key and an empty value both end the list. Save depends on this when it writes
        // an empty key after the last track.
        const std::string track = ini.ReadString(SoundsSection, "track" + std::to_string(i), "");
        if (track.empty())
            break;
        Tracks.push_back(track);
    }

    MuteAll = ini.ReadBool(SoundsSection, "mute_all", false);
    MuteMusic = ini.ReadBool(SoundsSection, "mute_music", false);
    MuteSound = ini.ReadBool(SoundsSection, "mute_sound", false);
    MusicVolume = ini.ReadInteger(SoundsSection, "music_volume", 255);
    SoundVolume = ini.ReadInteger(SoundsSection, "sound_volume", 255);

    MusicPacks.clear();
    std::string packs = ini.ReadString(SoundsSection, "music_packs", "");
    // Without this test an empty value would become a list holding one empty name.
    if (!packs.empty()) {
        // The closing comma lets the loop treat the last name like the others: "a, b" becomes "a,
        // b," and yields "a" and "b", Trim taking off the blank that Save puts after each comma.
        packs += ",";
        for (size_t start = 0, comma; (comma = packs.find(',', start)) != std::string::npos;
             start = comma + 1)
            MusicPacks.push_back(Trim(std::string_view(packs).substr(start, comma - start)));
    }

    ChatFont = ReadFont(ini, "font_chat");
    UsersListFont = ReadFont(ini, "font_userslist");
    for (const TChatColour& c : ChatColours)
        this->*c.Field = ini.ReadInteger(Fonts, c.Key, c.Default);
    MeItalic = ini.ReadBool(Fonts, "font_me_italic", true);

    Skin = ini.ReadString(Gui, "skin", "");
    for (const TSwitch& s : GuiSwitches)
        this->*s.Field = ini.ReadBool(Gui, s.Key, s.Default);
    ReduceMotion = ini.ReadBool(Gui, ReduceMotionKey, false);
    ReconnectAutomatically = ini.ReadBool(Gui, ReconnectKey, false);

    // With no skin named the colour fields keep what they hold, which on a first load is what the
    // constructor set.
    if (!Skin.empty())
        ReadSkinColours();
    Together.Read(ini);
}

void TUserProfile::ReadSkinColours()
{
    // An installed copy keeps its store folder in the user's data folder, which has no skins of
    // its own: the colour file shipped beside the skin package serves then.
    const std::string fileName = Skin + ".ini";
    std::string path = StoreFolder + "skins/" + fileName;
    std::error_code error;
    // The error_code form reports trouble as "not found" instead of throwing, so a folder that
    // cannot be examined does not stop the load. If neither place has the file, path still names
    // the one in the store folder, which then reads as empty.
    if (!std::filesystem::exists(path, error)) {
        const std::filesystem::path shipped = ApplicationFile("skins") / fileName;
        if (std::filesystem::exists(shipped, error))
            path = shipped.string();
    }
    // Optional because the ini can only be made from a file or a text, and which of them is known
    // only after the attempt. An unreadable skin file ends as an empty ini, so each colour falls
    // back to its default and the load goes on.
    std::optional<TIniFile> skin;
    try {
        skin.emplace(path);
    } catch (const std::exception&) {
        skin = TIniFile::FromText("");
    }
    for (const TSkinColour& c : SkinColours)
        this->*c.Field = ParseHexColor(skin->ReadString(Colours, c.Key, c.Default));
}

// Each attempt reads the file again and lays the fields over it, so lines the profile does not
// know survive. After a change of folder the next attempt starts from the file found there, not
// from the text built for the old one.
void TUserProfile::Save(const std::string& fileName, bool askOnError)
{
    for (;;) {
        std::string message;
        try {
            if (!FileExists(StoreFolder + fileName))
                WriteDefaultFile(fileName);
            TIniFile ini(StoreFolder + fileName);

            ini.WriteString(Login, "username", LastUserName);
            const bool passwordStored = WritePassword(ini, Password);
            ini.WriteBool(Login, "remember_password", RememberPassword && passwordStored);
            for (size_t i = 0; i < LoginNames.size(); ++i)
                ini.WriteString(LoginNamesSection, "user" + std::to_string(i + 1), LoginNames[i]);
            ini.WriteString(Login, "current_server_ipname", CurrentServerIpName);
            // The list of names decides how many servers are written; a name without a matching
            // address gets an empty one instead of an access past the end.
            for (size_t i = 0; i < ServerNames.size(); ++i)
                ini.WriteString(
                    ServerIps, ServerNames[i], i < ServerAddresses.size() ? ServerAddresses[i] : "");

            WriteFont(ini, "font_chat", ChatFont);
            WriteFont(ini, "font_userslist", UsersListFont);
            for (const TChatColour& c : ChatColours)
                ini.WriteInteger(Fonts, c.Key, this->*c.Field);
            ini.WriteBool(Fonts, "font_me_italic", MeItalic);

            Together.Write(ini);
            ini.WriteString(Gui, "skin", Skin);
            for (const TSwitch& s : GuiSwitches)
                ini.WriteBool(Gui, s.Key, this->*s.Field);
            // Written once it has been switched on, so a file that never used it stays as it was.
            if (ReduceMotion || ini.ValueExists(Gui, ReduceMotionKey))
                ini.WriteBool(Gui, ReduceMotionKey, ReduceMotion);
            // Same rule as for reduced motion: the key appears when first switched on, and from
            // then on is also written when off, so that switching off reaches the file.
            if (ReconnectAutomatically || ini.ValueExists(Gui, ReconnectKey))
                ini.WriteBool(Gui, ReconnectKey, ReconnectAutomatically);

            ini.WriteInteger(SoundsSection, "music_volume", MusicVolume);
            ini.WriteInteger(SoundsSection, "sound_volume", SoundVolume);
            ini.WriteBool(SoundsSection, "mute_all", MuteAll);
            ini.WriteBool(SoundsSection, "mute_music", MuteMusic);
            ini.WriteBool(SoundsSection, "mute_sound", MuteSound);
            // A name that contains a comma would come back as two, since Load splits at commas.
            ini.WriteString(SoundsSection, "music_packs", Join(MusicPacks, ", "));
            for (size_t i = 0; i < Tracks.size(); ++i)
                ini.WriteString(SoundsSection, "track" + std::to_string(i + 1), Tracks[i]);
            // The empty key ends the list for the reader, so keys left from a longer playlist are ignored.
            ini.WriteString(SoundsSection, "track" + std::to_string(Tracks.size() + 1), "");

            // The lines above changed only the copy in memory, so an exception in any of them
            // leaves the settings already on disk as they were.
            ini.UpdateFile();
            return;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown error";
        }
        // The order of the tests matters: no save question appears unless asked for, and the
        // folder dialog opens only after a Yes. Falling through means StoreFolder is new, and the
        // loop tries again.
        if (!askOnError || !Confirm(SaveErrorText(fileName, StoreFolder, message)) || !ChangeStoreFolder())
            return;
    }
}

// Returns in the same way whether the file was written or the user gave up. Load and Save can
// carry on either way, since a missing file reads as an empty ini.
void TUserProfile::WriteDefaultFile(const std::string& fileName)
{
    for (;;) {
        // Built inside the loop because ChangeStoreFolder alters StoreFolder between attempts.
        const std::string path = StoreFolder + fileName;
        try {
            WriteFileAtomically(path, DefaultText());
            return;
        } catch (const std::exception& e) {
            if (!Confirm(CreateErrorText(path, e.what())) || !ChangeStoreFolder())
                return;
        }
    }
}

bool TUserProfile::ChangeStoreFolder()
{
    if (!FQuestions)
        return false;
    const std::optional<std::string> chosen = FQuestions->ChooseFolder(StoreFolder);
    if (!chosen)
        return false;
    const std::string folder = Trim(*chosen);
    // A blank answer counts as a cancel, so StoreFolder keeps its old value.
    if (folder.empty())
        return false;
    // Paths are made as StoreFolder + name with nothing in between, so the value stored here must
    // bring its own closing separator. It is set before the setting is written, so the new folder
    // counts even if that write fails.
    StoreFolder = StoreFolderPath(folder);
    try {
        WriteStoreFolderSetting(StoreFolder);
    } catch (const std::exception& e) {
        // The folder serves this run all the same; only remembering it for the next start failed.
        FQuestions->ShowError(e.what());
    }
    return true;
}

void TUserProfile::ApplyVolumes(TSounds& sounds) const
{
    // Either mute switch brings the factor to 0 and leaves the stored volume alone, so unmuting
    // restores it: 156 gives about 0.61, and 0 while muted. The divisor must stay a floating-point
    // number, as whole-number division would turn every volume from 0 to 254 into silence.
    auto factor = [this](int32_t volume, bool muted) {
        return static_cast<float>(volume / 255.0 * (muted ? 0 : 1) * (MuteAll ? 0 : 1));
    };
    sounds.SetSfxVolume(factor(SoundVolume, MuteSound));
    sounds.SetMusicVolume(factor(MusicVolume, MuteMusic));
}

void TUserProfile::UpdateMusicPacks(const TSounds& sounds)
{
    // Collected apart from MusicPacks, because the comparison below still needs the old list. It
    // replaces that list only at the end.
    std::vector<std::string> found;
    for (int i = 0; i < sounds.MusicPackCount(); ++i)
        found.push_back(sounds.GetMusicPackName(i));
    // Cleared on each call, so the list holds just the latest newcomers: a second call with the
    // same engine list leaves it empty.
    NewMusicPacks.clear();
    for (const std::string& name : found)
        if (std::find(MusicPacks.begin(), MusicPacks.end(), name) == MusicPacks.end())
            NewMusicPacks.push_back(name);
    MusicPacks = std::move(found);
}

void TUserProfile::AddTracksFromPackage(const TZPackage* package)
{
    if (!package)
        return;
    for (int i = 0; i < package->EntryCount(); ++i)
        Tracks.push_back(package->EntryName(i));
}

void TUserProfile::SetLastUserName(const std::string& name)
{
    LastUserName = name;
    AddLoginName(name);
}

// Sorting comes before the append, so the new name stands last until the next call: "Bob", "anna"
// plus "Carl" gives "anna", "Bob", "Carl". Adding "ANNA" then sorts but appends nothing, and the
// spelling already in the list stays.
void TUserProfile::AddLoginName(const std::string& name)
{
    std::stable_sort(LoginNames.begin(), LoginNames.end(),
        [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    if (std::none_of(
            LoginNames.begin(), LoginNames.end(), [&](const std::string& n) { return SameText(n, name); }))
        LoginNames.push_back(name);
}

bool StartUserProfile(IProfileQuestions* questions, const std::string& exeFolder)
{
    UserProfile = std::make_unique<TUserProfile>();
    // Must come before Load, which may have to ask about a folder when it writes the default file.
    UserProfile->SetQuestions(questions);
    const std::optional<std::string> chosen = ReadStoreFolderSetting();
    // A remembered folder wins; FirstStoreFolder is called only when there is none.
    UserProfile->StoreFolder = chosen ? *chosen : FirstStoreFolder(exeFolder);
    try {
        UserProfile->Load(ProfileFileName);
    } catch (const std::exception& e) {
        if (questions)
            questions->ShowError(e.what());
        // UserProfile stays allocated here. If the file could not be read, Loaded is still false,
        // so a later ShutdownUserProfile frees it without saving.
        return false;
    }
    // Also fills in keys the file lacks: the default text has no music_packs, for example, and
    // this save adds it.
    UserProfile->Save(ProfileFileName, true);
    return true;
}

void ShutdownUserProfile()
{
    // Makes a second call, or one without a start, do nothing.
    if (!UserProfile)
        return;
    // Fields that never came from the file must not overwrite the user's settings.
    if (UserProfile->Loaded())
        UserProfile->Save(ProfileFileName, false);
    UserProfile.reset();
}

} // namespace oru
