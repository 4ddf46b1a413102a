#pragma once

#include "profile/TogetherOptions.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace oru {

class TSounds;
class TZPackage;

// A colour in the Windows layout: 0x00BBGGRR for an explicit colour (red in the low byte), negative for
// the platform's system colours. Written in the settings file as a signed decimal.
using TColor = int32_t;

enum class TFontStyle : uint8_t { Bold = 0, Italic = 1, Underline = 2, StrikeOut = 3 };

class TFontStyles {
public:
    TFontStyles() = default;
    TFontStyles(std::initializer_list<TFontStyle> styles);
    bool Has(TFontStyle style) const { return (FBits >> static_cast<int>(style)) & 1; }
    void Include(TFontStyle style) { FBits |= static_cast<uint8_t>(1u << static_cast<int>(style)); }
    void Exclude(TFontStyle style) { FBits &= static_cast<uint8_t>(~(1u << static_cast<int>(style))); }
    bool Empty() const { return FBits == 0; }
    bool operator==(const TFontStyles&) const = default;

private:
    uint8_t FBits = 0;
};

// A font as plain values; the interface makes a QFont of it. An empty Name and Size 0 stand for the
// platform's default font.
struct TProfileFont {
    std::string Name;
    int32_t Size = 0;
    TColor Color = 0;
    TFontStyles Style;
    bool operator==(const TProfileFont&) const = default;
};

// "#RRGGBB" (any first character, any letter case) to a colour; black for anything not 7 characters
// long, 0 for a character that is not a hexadecimal digit.
TColor ParseHexColor(const std::string& text);
// Style numbers present, ascending, joined by "," ("0,1" for bold italic, empty for none).
std::string FontStyleToText(TFontStyles style);
// The inverse; items that are not integers, and numbers that name no style, are skipped.
TFontStyles TextToFontStyle(const std::string& text);

// The questions the profile puts to the user; the interface answers them with dialogs. Texts are UTF-8.
class IProfileQuestions {
public:
    virtual ~IProfileQuestions() = default;
    // A confirmation box with Yes and No buttons; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // The folder-choice dialog, opened at Current; empty when the user cancels.
    virtual std::optional<std::string> ChooseFolder(const std::string& current) = 0;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
};

inline constexpr char ProfileFileName[] = "oru.ini";

// Everything the client remembers between runs for the person at this computer, kept in oru.ini in
// StoreFolder. Fields are read and changed in memory by the windows; the file is written by Save only.
// Texts are Windows-1252 bytes, StoreFolder a native path.
class TUserProfile {
public:
    TUserProfile();

    // Questions are answered No when none are set. Not owned.
    void SetQuestions(IProfileQuestions* questions) { FQuestions = questions; }

    // Reads StoreFolder + FileName into the fields, writing the default file first when it is missing.
    // Throws std::runtime_error when the file cannot be read.
    void Load(const std::string& fileName);
    // True once a Load has read the file.
    bool Loaded() const { return FLoaded; }
    // Writes the fields into StoreFolder + FileName. Never throws; with AskOnError a failure offers to
    // choose another folder and retries there.
    void Save(const std::string& fileName, bool askOnError);
    // Creates StoreFolder + FileName with the default text; a failure offers another folder.
    void WriteDefaultFile(const std::string& fileName);
    // Lets the user choose another store folder and remembers it for this user; false when cancelled.
    bool ChangeStoreFolder();

    void SetLastUserName(const std::string& name);
    // Sorts the older names without regard to case and appends Name unless it is there in any case.
    void AddLoginName(const std::string& name);

    // Pushes the volumes and mute switches to the sound engine as factors 0..1.
    void ApplyVolumes(TSounds& sounds) const;
    // NewMusicPacks := the engine's music packages (in its order) missing from MusicPacks, compared
    // case-sensitively; then MusicPacks := the engine's list.
    void UpdateMusicPacks(const TSounds& sounds);
    // Appends every entry name of Package to Tracks in directory order, duplicates included; nothing
    // when there is no package.
    void AddTracksFromPackage(const TZPackage* package);

    // The exact texts of the two confirmation boxes.
    static std::string SaveErrorText(
        const std::string& fileName, const std::string& folder, const std::string& message);
    static std::string CreateErrorText(const std::string& path, const std::string& message);
    // The default text of oru.ini, CR LF line ends.
    static const std::string& DefaultText();

    std::string StoreFolder;
    std::string LastUserName;
    std::string Password;
    bool RememberPassword = false;
    std::vector<std::string> LoginNames;
    std::vector<std::string> ServerAddresses;
    std::vector<std::string> ServerNames;
    std::string CurrentServerIpName;
    TProfileFont ChatFont;
    TProfileFont UsersListFont;
    TColor AwayColor = 0;
    TColor JoinLeaveColor = 0;
    TColor PrivateToColor = 0;
    TColor PrivateFromColor = 0;
    TColor MeColor = 0;
    TColor ServerColor = 0;
    TColor ErrorsColor = 0;
    bool MeItalic = true;
    bool HideTaskbar = false;
    bool AlwaysOnTop = false;
    bool IncludeTimeBeforeName = false;
    bool ShowConnectedTime = false;
    bool ShowSendButton = false;
    bool AutoHeightGameArea = true;
    bool AutoJumpCaret = true;
    // Picture fades and the update page's animation become instant changes. Kept under its own key,
    // which older versions neither read nor remove.
    bool ReduceMotion = false;
    // A lost connection is logged on again and the room rejoined by itself; under its own key too.
    bool ReconnectAutomatically = false;
    int32_t MusicVolume = 255;
    int32_t SoundVolume = 255;
    bool MuteMusic = false;
    bool MuteSound = false;
    bool MuteAll = false;
    // Attention, notifications and mentions ([TOGETHER]).
    TTogetherOptions Together;
    std::vector<std::string> Tracks;
    std::vector<std::string> MusicPacks;
    std::vector<std::string> NewMusicPacks;
    std::string Skin;
    TColor PanelColor;
    TColor DkPanelColor;
    TColor ContentColor;
    TColor TextColor;
    TColor Text2Color;
    TColor WinnerColor;

private:
    bool Confirm(const std::string& text);
    void ReadSkinColours();

    IProfileQuestions* FQuestions = nullptr;
    bool FLoaded = false;
};

// The one profile of the running client.
extern std::unique_ptr<TUserProfile> UserProfile;

// Start-up of the profile: creates UserProfile in the chosen store folder (else ExeFolder, or the user's
// data folder when ExeFolder cannot be written), loads oru.ini and saves it back at once with the
// folder-change prompt. False when loading failed: the error has been shown, nothing was saved, and the
// client should quit.
bool StartUserProfile(IProfileQuestions* questions, const std::string& exeFolder);
// At application end: saves oru.ini without any prompt (unless it was never loaded) and frees UserProfile.
void ShutdownUserProfile();

} // namespace oru
