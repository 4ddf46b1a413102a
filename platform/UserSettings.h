#pragma once

#include <optional>
#include <string>

namespace oru {

// The per-user settings store of the organisation "Oru": the registry key Software\Oru on Windows, an
// ini file in the user's config folder elsewhere. Keys are "group/name": "config/StoreFolder",
// "FormMain/Left". Texts are UTF-8.
std::optional<std::string> ReadUserSetting(const std::string& key);
// Writes and flushes one value; throws std::runtime_error when the store cannot be written.
void WriteUserSetting(const std::string& key, const std::string& value);

} // namespace oru
