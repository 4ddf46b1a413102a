#pragma once

#include <filesystem>
#include <string_view>

namespace oru {

// The server's data (the account database with its password hashes, the photos, the bots' settings)
// is for the user the server runs as alone: its folders are made 0700 and its files 0600.

// Creates the folder and every missing parent with mode 0700; a folder that exists keeps its mode.
// Throws std::filesystem::filesystem_error on failure.
void CreatePrivateFolder(const std::filesystem::path& folder);

// Writes bytes to a file of mode 0600, created or replaced at once (AtomicWriteFile): a failed write
// leaves the file as it was. False on failure.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// Takes the rights of the group and of others away from a file, when it exists; false when they
// remain (the file belongs to another user).
bool MakePrivate(const std::filesystem::path& file);

} // namespace oru
