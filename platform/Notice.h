#pragma once

#include <functional>
#include <string>

namespace oru {

// What the user should learn from the program's log although the program goes on (a damaged key file
// moved aside, a password that could not be stored). Written as one line to standard error unless a
// sink is set. Safe from any thread.
void Notice(const std::string& text);

using TNoticeSink = std::function<void(const std::string& text)>;
// Sends every notice to Sink instead (an empty sink restores standard error); returns the previous one.
TNoticeSink SetNoticeSink(TNoticeSink sink);

} // namespace oru
