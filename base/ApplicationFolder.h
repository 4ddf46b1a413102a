#pragma once

#include <filesystem>
#include <string>

namespace oru {

// The folder of the running program; empty when the system does not say.
std::filesystem::path ApplicationFolder();

// Where a program finds one of its own files or folders ("sfx.dat", "music", "skins", "pictures"):
// beside its executable, as in a build tree or an unpacked copy; else, for an installed copy whose
// data lie apart from the programs, in the data folder ../share/<program's file name> seen from the
// executable's folder. When neither holds it, the path beside the executable.
std::filesystem::path ApplicationFile(const std::string& name);
// The same for the executable at exe.
std::filesystem::path ApplicationFile(const std::filesystem::path& exe, const std::string& name);

} // namespace oru
