#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace oru {

// True when text holds name as a whole word in any letter case: neither side of the match touches a
// letter, a digit or an underscore. An empty name is never found.
bool NamesPlayer(const QString& text, const QString& name);

// A chat line that mentions the player: a public or action line from another user whose text names
// ownName. Lines the player sent, private lines and notices never count.
bool IsMention(uint8_t kind, const std::string& sender, const std::string& text, const std::string& ownName);

} // namespace oru
