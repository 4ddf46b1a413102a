#pragma once

#include <string>

namespace oru {

// Opens a web address (UTF-8) in the user's default browser. False when no handler took it.
// Needs a QGuiApplication.
bool OpenUrl(const std::string& url);

} // namespace oru
