/*
 * Moves these options between memory and their settings section through two tables, each pairing a
 * key with a member pointer. Read and Write walk the same tables, so an entry added there is both
 * loaded and saved. Defaults come from a freshly built object, which leaves the header's
 * initialisers as their one source.
 */
#include "profile/TogetherOptions.h"

#include "profile/IniFile.h"

#include <algorithm>

namespace oru {

namespace {

struct TSwitch {
    const char* Key;
    bool TTogetherOptions::*Field;
};
constexpr TSwitch Switches[] = {
    { "attention", &TTogetherOptions::Attention },
    { "desktop_notifications", &TTogetherOptions::DesktopNotifications },
    { "mentions", &TTogetherOptions::Mentions },
    { "mention_sound", &TTogetherOptions::MentionSound },
};
struct TNumber {
    const char* Key;
    int32_t TTogetherOptions::*Field;
};
constexpr TNumber Numbers[] = {
    { "mention_color", &TTogetherOptions::MentionColor },
    { "mention_volume", &TTogetherOptions::MentionVolume },
};

} // namespace

void TTogetherOptions::Read(const TIniFile& ini)
{
    const TTogetherOptions defaults;
    for (const TSwitch& s : Switches)
        this->*s.Field = ini.ReadBool(Section, s.Key, defaults.*s.Field);
    for (const TNumber& n : Numbers)
        this->*n.Field = ini.ReadInteger(Section, n.Key, defaults.*n.Field);
    // A colour is a plain 0x00BBGGRR value here: the platform's system colours have no meaning for it.
    if (MentionColor < 0 || MentionColor > 0xFFFFFF)
        MentionColor = DefaultMentionColor;
    // A volume out of range goes to the nearer end: 300 becomes 255 and -5 becomes 0.
    MentionVolume = std::clamp(MentionVolume, 0, 255);
}

void TTogetherOptions::Write(TIniFile& ini) const
{
    const TTogetherOptions defaults;
    // The second test lets a switch return to its default: skipping a key already in the file
    // would leave the old value to be read next time.
    for (const TSwitch& s : Switches)
        if (this->*s.Field != defaults.*s.Field || ini.ValueExists(Section, s.Key))
            ini.WriteBool(Section, s.Key, this->*s.Field);
    for (const TNumber& n : Numbers)
        if (this->*n.Field != defaults.*n.Field || ini.ValueExists(Section, n.Key))
            ini.WriteInteger(Section, n.Key, this->*n.Field);
}

} // namespace oru
