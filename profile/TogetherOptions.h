#pragma once

#include <cstdint>

namespace oru {

class TIniFile;
using TColor = int32_t;

// The options of playing together: the window asking for attention while it is in the background,
// desktop notifications, and mentions of the player's name in the chat. They live in their own section
// of oru.ini, [TOGETHER]; a key is written only once its value differs from the default or the file
// already has it, so a file that never changed them stays as it was (older versions leave the section
// alone).
struct TTogetherOptions {
    static constexpr char Section[] = "TOGETHER";
    // 0x00BBGGRR: a light amber band; every look draws the line's text on it in a shade that reads.
    static constexpr TColor DefaultMentionColor = 0x008AE3FF;

    // While the game window is not active, a new writing phase, voting, a private message or a mention
    // asks for attention (the task bar's urgency hint): key attention.
    bool Attention = true;
    // ... and sends a desktop notification too: key desktop_notifications.
    bool DesktopNotifications = true;
    // A line from another user that names the player is drawn on MentionColor and counted in the
    // window title while the window is inactive: keys mentions, mention_color.
    bool Mentions = true;
    TColor MentionColor = DefaultMentionColor;
    // The mention cue, at MentionVolume (0..255) of the effects volume: keys mention_sound,
    // mention_volume.
    bool MentionSound = true;
    int32_t MentionVolume = 255;

    void Read(const TIniFile& ini);
    void Write(TIniFile& ini) const;
    bool operator==(const TTogetherOptions&) const = default;
};

} // namespace oru
